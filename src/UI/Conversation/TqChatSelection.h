#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Platform/TqSubscription.h"
#include "TqProtocol/Util/TqDialogIds.h"
#include "UI/Conversation/TqConversationList.h"
#include "UI/Platform/TqAppShell.h"

class LocalOrganization;
class TqConversationServices;

// One chat pane as the conversation list drives it: told when it becomes
// the shown pane again (setCurrentChat) and when another one replaces it
// (killCurrentChat).
class TqChatPane {
public:
    virtual ~TqChatPane() = default;

    // The list entry the pane was made for; none for the welcome pane.
    virtual const TqConversationItem& cvsUIModel() const = 0;
    virtual void setCurrentChat() = 0;
    virtual void killCurrentChat(const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void updateHeaderAndName() = 0;
    virtual void setInputMessage(const std::string& text) = 0;
    // The conversation left the list (removed from the store): nothing of
    // the pane may be stored for it any more, its draft above all.
    virtual void conversationRemoved() {}
};

// The widgets around the selection: the table of the list, the right side
// that shows one pane, the search field and the visibility of a pane.
class TqChatSelectionHost {
public:
    // The table's selected row, -1 for none.
    virtual int selectedRow() const = 0;
    // Selects that row alone (-1: none) and scrolls it into view; the
    // selection change comes back through selectTableRow().
    virtual void selectRowIndex(int row) = 0;
    virtual void scrollRowToVisible(int row) = 0;
    // Scrolls so that the row is the first one in view.
    virtual void scrollRowToTop(int row) = 0;
    // The table is neither hidden nor inside a hidden view.
    virtual bool isTableShown() const = 0;
    virtual void setTableHidden(bool hidden) = 0;
    virtual void cancelSearch() = 0;
    // A new pane for the entry (a group pane or a single one), for the org.
    virtual std::unique_ptr<TqChatPane> makePane(const TqConversationItem& entry, bool group) = 0;
    virtual std::unique_ptr<TqChatPane> makeWelcome() = 0;
    // The right side holds this pane's view alone, filling it.
    virtual void showPane(TqChatPane& pane) = 0;
    // The pane's view leaves the right side and the pane ends, later: the
    // removal may come while a handler of the pane runs a loop of its own
    // (a bubble's menu, a drag).
    virtual void dropPaneView(std::unique_ptr<TqChatPane> pane) = 0;
    // The pane's view and its ancestors are shown, its window is the active
    // one and so is the application.
    virtual bool isActiveVisible(TqChatPane& pane) = 0;
    // The row whose menu is open shows its ring (none: no ring).
    virtual void setRightSelected(const TqConversationItem& entry) = 0;

protected:
    ~TqChatSelectionHost() = default;
};

// Which conversation is current and what the right side shows: selecting a
// row (the old pane told to stop before the new one shows; the old entry
// marked read only when nothing arrived unread meanwhile), the jump state
// for the opening pane in the holder, the panes cached by dialog id until
// their conversation leaves the list, the welcome pane while nothing is
// chosen; requests to open, move to the next or previous, jump to the next
// unread conversation; the row menu's pin and removal.
//
// It answers the list's questions about the current chat (set it as the
// model's pane hooks). Main thread only; business answers are dropped once
// it is gone.
class TqChatSelection final : public TqConversationListView {
public:
    TqChatSelection(TqConversationList& list, std::shared_ptr<TqConversationServices> services,
                    TqChatSelectionHost& host);
    ~TqChatSelection();
    TqChatSelection(const TqChatSelection&) = delete;
    TqChatSelection& operator=(const TqChatSelection&) = delete;

    // Observes the open and next requests of the domain.
    void start();

    // --- Selection ---
    void selectTableRow(int row);
    void onConversationChange(const TqConversationItem& entry, int index);
    void showWelcome() { onConversationChange(nullptr, -1); }
    void reselectCurrentRow();
    int currentConversationIndex() const;
    TqChatPane* chatViewControllerByModel(const TqConversationItem& entry) const;
    void onRemoveConversation(const TqConversationItem& entry);

    TqChatPane* currChatWidget() const { return currChatWidget_; }
    TqChatPane* welcomeView() const { return welcomeView_.get(); }
    const TqConversationItem& currChatUIModel() const { return list_.currChatUIModel(); }

    // --- Read marks ---
    void markChatBeenRead(const TqConversationItem& entry, int index);
    void clearChatUnReadCount(const TqConversationItem& entry, int index, bool modifyModel);
    void killCurrentConversation();

    // --- Visibility of the tab and activation of the application ---
    void visibleChanged(bool visible);
    void applicationDidBecomeActive();
    void applicationDidResignActive();

    // --- Requests ---
    void onNotifyOpenConversation(const TqOpenConversationEvent& request);
    TqConversationItem switchToDialogId(const std::string& dialogId);
    int addNewChatItem(const std::string& dialogId, std::int32_t dialogType,
                       const std::optional<std::string>& name,
                       const std::optional<std::string>& photoResId);
    void openWebUrlDialogId();
    void moveNextConversation(bool next);
    void scrollToUnReadChat();
    const std::string& currUnreadDialogId() const { return currUnreadDialogId_; }

    // --- Row menu ---
    void menuWillOpen(int row);
    void menuDidClose(const std::string& dialogId);
    void onMenuItemChangeTopFlag(const TqConversationItem& entry);
    void onMenuItemDelete(const TqConversationItem& entry);

    // --- Search view ---
    void showSearchResultView(bool hideList, bool reselect);

    // --- The list's questions (TqConversationListView) ---
    void listLoadFinished() override;
    void selectRow(int row) override { selectTableRow(row); }
    void entryWillRemove(const TqConversationItem& entry) override;
    void entryRemoved(const TqConversationItem& entry) override { onRemoveConversation(entry); }
    bool isChatCurrent(const TqConversationItem& entry) override;
    void updateHeaderAndName() override;
    void callDialogBeenRead(const TqConversationItem& entry) override;

private:
    void fillHolder(const TqConversationItem& entry);

    TqConversationList& list_;
    std::shared_ptr<TqConversationServices> services_;
    TqChatSelectionHost& host_;
    std::unordered_map<std::string, std::unique_ptr<TqChatPane>> dictChatViewControllers_;
    std::unique_ptr<TqChatPane> welcomeView_;
    TqChatPane* currChatWidget_ = nullptr;
    std::string currUnreadDialogId_;
    // An open request that came before the list was loaded.
    std::optional<TqOpenConversationEvent> waitingOpen_;
    std::vector<TqSubscription> subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
