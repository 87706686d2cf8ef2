#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/TqSubscription.h"
#include "UI/Conversation/TqConversationMgr.h"

class LocalOrganization;
class TqConversationServices;
struct TqModifyGroupMembersEvent;
struct TqRemoveConversationEvent;
struct TqRemoveMessagesEvent;
struct TqUpdateConversationEvent;

// What shows the conversation list: told around every change of the list
// (before and after, as item models need), and asked about the chat pane of
// the current entry. Every hook has a default that does nothing.
class TqConversationListView {
public:
    virtual void listWillLoad() {}
    virtual void listDidLoad() {}
    // The first load and the replay of what waited for it are done.
    virtual void listLoadFinished() {}
    virtual void rowWillInsert(int /*row*/) {}
    virtual void rowDidInsert() {}
    // The entry at `from` ends at `to` (indexes after the move).
    virtual void rowWillMove(int /*from*/, int /*to*/) {}
    virtual void rowDidMove() {}
    virtual void rowWillRemove(int /*row*/) {}
    virtual void rowDidRemove() {}
    // The entry's row is to be drawn again.
    virtual void rowChanged(int /*row*/) {}
    // A pinned flag changed: the row's background at once.
    virtual void rowTopFlagChanged(int /*row*/) {}
    virtual void scrollRowToVisible(int /*row*/) {}
    // An entry is about to leave the list, before anything else is told
    // (its pane stores nothing more for it, not even when it hides).
    virtual void entryWillRemove(const TqConversationItem& /*entry*/) {}
    // The current entry was removed: select this row (-1: none).
    virtual void selectRow(int /*row*/) {}
    // An entry left the list (its cached pane goes).
    virtual void entryRemoved(const TqConversationItem& /*entry*/) {}
    // Every day-dependent time text is to be made again.
    virtual void timeChanged() {}
    virtual void loadingChanged(bool /*loading*/) {}
    // The chat pane of the current entry.
    virtual bool isChatCurrent(const TqConversationItem& /*entry*/) { return false; }
    virtual void updateHeaderAndName() {}
    virtual void callDialogBeenRead(const TqConversationItem& /*entry*/) {}

protected:
    ~TqConversationListView() = default;
};

// The conversation list of one organisation without its widgets: the
// sorted list (pinned first, then the newest; equal keys keep their order)
// held in the organisation's TqConversationMgr, every change the business
// layer announces applied in place with the row moved, inserted or removed
// (never a reload after the first load), and the unread total of the chat
// tab (muted groups left out). Changes that arrive before the first load
// are held back and replayed in arrival order once it finished.
//
// Main thread only; the business answers are dropped once it is gone.
class TqConversationList {
public:
    using List = TqConversationMgr::List;

    // Server refusals that settle that the user is no member of a group.
    static constexpr std::int32_t kStateNoSuchGroup = 116;
    static constexpr std::int32_t kStateNotGroupMember = 117;

    TqConversationList(std::shared_ptr<LocalOrganization> org,
                       std::shared_ptr<TqConversationMgr> holder,
                       std::shared_ptr<TqConversationServices> services);
    ~TqConversationList();
    TqConversationList(const TqConversationList&) = delete;
    TqConversationList& operator=(const TqConversationList&) = delete;

    void setView(TqConversationListView* view) { view_ = view; }

    // Observes the domain's notifications and loads the list once.
    void start();

    bool isCvsListLoaded() const { return isCvsListLoaded_; }
    // Rows are being removed or the list loaded: a selection the table
    // loses meanwhile is none the user made.
    bool isChangingRows() const { return changingRows_ > 0; }
    // The holder's list; empty rows are shown until the first load.
    const List& conversionList() const { return list_; }
    int rowCount() const { return isCvsListLoaded_ ? static_cast<int>(list_.size()) : 0; }
    const TqConversationItem& entryAt(int row) const { return list_[static_cast<size_t>(row)]; }
    const std::shared_ptr<LocalOrganization>& org() const { return org_; }
    const std::string& domain() const { return domain_; }
    TqConversationMgr& holder() const { return *holder_; }

    const TqConversationItem& currChatUIModel() const { return currChatUIModel_; }
    void setCurrChatUIModel(TqConversationItem entry) { currChatUIModel_ = std::move(entry); }

    // The entry's new place by bisection (see the .cpp); answers its index.
    int sortConversationItem(const TqConversationItem& entry, int from, bool bigger);
    // The first entry with that dialog id and its index (untouched: none).
    TqConversationItem getConversationItemByDialogId(const std::string& dialogId, int* index) const;
    // By identity; -1 when absent.
    int conversationItemIndex(const TqConversationItem& entry) const;

    void refreshConversations(const std::vector<TqModelConversation>& conversations,
                              std::int32_t updateType);
    // Sums the unread counts but those of muted groups; hands the total on.
    void calcConversationUnreadCount();
    std::uint64_t unreadTotal() const;

    // The row is drawn again (when the index is in the list).
    void relaodTableItemWithIndex(int index);
    // No unread messages and no pending mentions for the entry.
    static void clearUnread(TqConversationItemUIModel& entry);

    void removeDialogByDialog(const std::string& dialogId);
    void removeDialogByModel(const TqConversationItem& entry, int index);

    // --- The notifications (public for the replay and for tests) ---
    void onNotifyConversationUpdate(const TqUpdateConversationEvent& event);
    void onNotifyRemoveConversation(const TqRemoveConversationEvent& event);
    void onNotifyRemoveMessages(const TqRemoveMessagesEvent& event);
    void onNotifyModifyGroupMembers(const TqModifyGroupMembersEvent& event);
    void onNotifyTimeChanged();

private:
    enum class Direction { stay, up, down };

    void loadCurrentConversion();
    bool addWaitingNotication(std::function<void()> replay);
    void doWaitingNotications();
    bool moveModelFrom(int from, int to, int count);
    void checkOwnMembership(const TqConversationItem& entry);

    std::shared_ptr<LocalOrganization> org_;
    std::string domain_;
    std::shared_ptr<TqConversationMgr> holder_;
    List& list_;
    std::shared_ptr<TqConversationServices> services_;
    TqConversationListView* view_ = nullptr;
    struct NullView final : TqConversationListView {};
    NullView noView_;

    bool isCvsListLoaded_ = false;
    int changingRows_ = 0;
    TqConversationItem currChatUIModel_;
    std::vector<std::function<void()>> waitingNotications_;
    std::vector<TqSubscription> subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    TqConversationListView& view() { return view_ ? *view_ : noView_; }
};
