#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/TqSubscription.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/Conversation/TqConversationItemUIModel.h"

class LocalOrganization;
class QWidget;

// The owner of a message table (a chat pane body, the chat-record window,
// the history and favourites windows). Only serverOrg and
// conversationModel must be answered.
class TqChatMessageDelegate {
public:
    virtual ~TqChatMessageDelegate() = default;
    virtual std::shared_ptr<LocalOrganization> serverOrg() = 0;
    // The owner's conversation; null for the chat-record window.
    virtual TqConversationItem conversationModel() = 0;
    // Replaces the input's text (a reply).
    virtual void setInputMessage(const std::string& /*text*/) {}
    // Appends to the input's text (a mention).
    virtual void appendInputMessageContent(const std::string& /*text*/) {}
    // A load ended: the row count and whether more may come (per kind of
    // page).
    virtual void loadMessageFinished(std::size_t /*rows*/, bool /*hasMore*/) {}
    virtual void showMsgSelectToolView(bool /*show*/) {}
    // The owner has an input that takes a reply's quote (the chat pane).
    virtual bool hasInput() const { return false; }
    // A row was clicked outside multi-select mode.
    virtual void clickRow(int /*row*/, const std::shared_ptr<TqUserMsgUIModel>& /*data*/) {}
    // The window the owner's popups and sheets belong to.
    virtual QWidget* parentWindow() const { return nullptr; }
    // The owner is the pane on show (a chat pane may be kept hidden while
    // another one shows); owners of one table only always are.
    virtual bool isCurrentMsgView() const { return true; }
};

// What the model asks of the table that shows its rows: the message list
// view in the application, a recording fake in tests. Row indexes are the
// model's; the table has one row more than the model (the closing row).
class TqChatMessageTableView {
public:
    virtual ~TqChatMessageTableView() = default;

    // The model is ending: no row of the table may reach it afterwards
    // (its bubbles call it as they hide).
    virtual void modelEnding() {}
    virtual void reloadData() = 0;
    virtual void insertRows(int row, int count) = 0;
    virtual void removeRow(int row) = 0;
    virtual void moveRow(int from, int to) = 0;
    virtual void noteHeightOfRowChanged(int row) = 0;
    // The first and last row in view; {0, -1} when none is.
    virtual std::pair<int, int> rowsInView() const = 0;
    // The rows that have a view at present (in view and the margin).
    virtual std::vector<int> rowsWithViews() const = 0;
    // Scrolls the closing row into view.
    virtual void scrollToBottom() = 0;
    // `count` rows came in above what was shown: the rows shown before stay
    // where they were on screen.
    virtual void keepPlaceAfterInsertAbove(int count) = 0;
    virtual void scrollRowToVisible(int row) = 0;
    virtual void scrollRowToTop(int row) = 0;

    // A row view that exists is rebuilt for its row (never made for this);
    // its read count, its sender's picture and name, or its time redrawn.
    virtual void refreshRowView(int row) = 0;
    virtual void updateRowUnRead(int row) = 0;
    virtual void updateRowHeader(int row, const std::string& photoResId,
                                 const std::string& name) = 0;
    virtual void updateRowTime(int row) = 0;

    // The table, its ancestors and its window are shown and the application
    // is active.
    virtual bool isActiveVisible() const = 0;
    // The frame of the row's avatar in its window's coordinates (empty
    // when the row has no view or no avatar).
    virtual QRect avatarRectOfRow(int /*row*/) const { return {}; }
    // A critical toast over the table.
    virtual void showToast(const QString& text) = 0;
    // The spinner at the table's top while a page loads.
    virtual void setLoading(bool loading) = 0;
};

// The jump button's part in the table (filled by the jump button's area;
// unset parts do nothing).
struct TqChatJumpHooks {
    // The button exists and shows.
    std::function<bool()> isButtonShown;
    // Received messages came while the table was on screen but not at its
    // bottom: how many, the earliest, the batch's @-reply pairs.
    std::function<void(int count, const TqModelUserMessage& earliest,
                       const std::vector<std::int64_t>& atReplys)>
        newUnseenMessages;
    // A message shown at `index` went (only while the button shows), and
    // then the removals ended.
    std::function<void(const TqModelUserMessage& message, int index)> messageRemoved;
    std::function<void()> removalsEnded;
    // The user sent a message.
    std::function<void()> messageSent;
    std::function<void()> becameCurrent;
    std::function<void()> resignedCurrent;
};

// The model behind every table of messages: the rows of one table, one
// TqUserMsgUIModel per message, in send-time order (favourites newest
// first) while pages arrive and while the business layer announces added,
// updated, removed and read-counted messages. It places time headers,
// follows the newest row, reports reads of received messages, asks for the
// read counts of own messages, shows an outgoing message at once, and loads
// pages (one request at a time, older and newer ends, favourites, chat
// records, a highlighted message with its neighbours).
//
// No widget: it drives a TqChatMessageTableView. Main thread only. Every
// business answer comes back through a token the model owns, so an answer
// for a model that is gone is dropped.
class TqChatMessageView : public TqBubbleDelegate {
public:
    using Message = std::shared_ptr<TqModelUserMessage>;
    using Row = std::shared_ptr<TqUserMsgUIModel>;

    static constexpr std::int32_t kPageSize = 15;
    // The closing row under the last message.
    static constexpr int kClosingRowHeight = 2;

    // `services` null: the business manager's.
    TqChatMessageView(TqChatMessageTableView* table, TqConversationItem conversation, int source,
                      TqChatMessageDelegate* delegate,
                      std::shared_ptr<TqChatMessageServices> services = {});
    ~TqChatMessageView() override;
    TqChatMessageView(const TqChatMessageView&) = delete;
    TqChatMessageView& operator=(const TqChatMessageView&) = delete;

    // --- State ---
    const std::vector<Row>& dataArray() const { return dataArray_; }
    int numberOfData() const { return static_cast<int>(dataArray_.size()); }
    int msgSource() const { return msgSource_; }
    bool isHistoryMsgFetching() const { return historyMsgFetching_; }
    bool hideMore() const { return hideMore_; }
    bool hideBottomMore() const { return hideBottomMore_; }
    std::int64_t correctMsgTime() const { return correctMsgTime_; }
    std::uint64_t correctServerId() const { return correctServerId_; }
    std::int64_t lastMsgTime() const { return lastMsgTime_; }
    void setJumpHooks(TqChatJumpHooks hooks) { jumpHooks_ = std::move(hooks); }
    void setTableView(TqChatMessageTableView* table) { tableView_ = table; }

    // --- Rows from the business layer ---
    void dataAddMessages(const std::vector<Message>& messages, std::int32_t mute,
                         const std::vector<std::int64_t>& atReplys = {});
    void dataRemoveMessages(const std::vector<TqModelUserMessage>& messages);
    void dataUnreadMessages(const std::vector<TqModelUserMessage>& messages);
    // Sends the message and shows its row at the bottom.
    void sendViewModelUserMessage(TqModelUserMessage message);

    // --- Position and lookup ---
    // Where the message goes (after every row of equal send time); `srcIndex`
    // gets the row holding it (equal time and msgId) or -1.
    int destIndexByTime(const TqModelUserMessage& message, int& srcIndex) const;
    // From the newest row; -1 when none.
    int srcIndexByMsgId(std::uint64_t msgId) const;
    int srcIndexByServerId(std::uint64_t serverId) const;
    // Sets the row's time header against `lastTime` (0: the newest header so
    // far) and answers the reference for the next row.
    std::int64_t updateLastMsg(TqUserMsgUIModel& row, std::int64_t lastTime);

    // --- Scrolling and reads ---
    bool needScrollToBottom() const;
    void doScrollToBottom();
    void dealBeenReadScrollOffset();
    // The table came forward in its pane, or left.
    void becomeCurrentMsgView();
    void resignCurrentMsgView();

    // The sender's picture and name, answered exactly once (maybe later).
    void headerNameWithMsg(const Row& row,
                           std::function<void(std::string photoResId, std::string name)> cb);

    // --- Pages ---
    void fetchHistoryMsg();
    void fetchNewMsg();
    void fetchNewFavorite();
    void fetchHistoryFavorite();
    void resetNewFavorite();
    void clearChatRecord();
    void fetchChatRecord(std::uint64_t combinedId, std::int32_t page);
    // Rows handed in as an older page, newest first.
    void insertDataArray(const std::vector<Message>& messages);
    void clearAllData();
    void makeMessageHighlight(const TqUserMsgUIModel& hit);
    // An older page of `count` before (sendTime, serverId); `done` hears
    // whether more may come (the jump button uses it too).
    void loadHistoryMsg(std::int64_t sendTime, std::uint64_t serverId, std::int32_t count,
                        std::function<void(bool more)> done);

    // --- Multi-select ---
    // The ticked rows in the order they were ticked; a row is in it once.
    const std::vector<Row>& arraySelection() const { return arraySelection_; }
    // Ticks the row unless it shows a system message; answers whether it is
    // ticked now (a row ticked already stays so, and counts once).
    bool selectRow(const Row& row);
    void unselectRow(const Row& row);
    // The mode on: the owner shows its tool bar and the rows take their
    // tick boxes.
    void enterMultiSelectMode();
    // Every row unticked; the mode off, the tool bar hidden.
    void quitMessageMultiSelect();

    // --- Clicks and menus on rows ---
    static constexpr std::size_t kSelectionLimit = 100;
    // The mouse-up that ends a drag out of the table comes as a click too.
    void noteDragEnded();
    // A click on a row of the table (the closing row included).
    void clickRow(int row);
    // A press and release on the picture of that index in the row's grid,
    // without a drag between them: the viewer opens on the table's
    // pictures (not in multi-select mode, where the press ticked the row).
    void clickPicture(int row, int index);
    // The row's avatar menu commands.
    void onMenuItemAtPerson(const Row& data);
    void onMenuItemSendMessage(const Row& data);
    void onMenuItemShowCard(const Row& data);
    void onMenuItemForward(const Row& data);
    void onMenuItemCancelFavorite(const Row& data);
    void onMenuItemCopyAll(const Row& data);
    // The reply quote is put into the owner's input, or else the chat of
    // the table's conversation opens with it.
    void placeReplyQuote(const std::string& quote);

    // --- TqBubbleDelegate ---
    void imageClicked(const TqBubbleDelegate::Row& data, qsizetype resIndex) override;
    void messageContentSizeChanged(const TqBubbleDelegate::Row& data) override;
    void replyMessage(const TqBubbleDelegate::Row& data) override;
    void revokeMessage(const TqBubbleDelegate::Row& data) override;
    void multiSelectMessage(const TqBubbleDelegate::Row& data) override;
    QMenu* menuForMessageHead(const TqBubbleDelegate::Row& data) override;
    void messageHeadClicked(const TqBubbleDelegate::Row& data, bool doubleClicked) override;
    void atMessageSender(const TqBubbleDelegate::Row& data, const std::string& name) override;
    int messageSourceType() const override { return msgSource_; }
    std::shared_ptr<TqConversationItemUIModel> conversation() const override;
    std::shared_ptr<LocalOrganization> serverOrg() const override;
    bool isMultipeSelMode() const override { return multipeSelMode_; }

private:
    // The jump button shows the spinner while it loads towards its target.
    friend class TqChatJumpButton;

    // No rows, and both ends open again.
    void clearRowsAndEnds();
    // The table learns of `count` rows put in at `row`: inserted, or the
    // whole table loaded when it had none before.
    void showInsertedRows(int row, int count, bool hadRows);
    // The rows with views whose message has that direction take the
    // sender's picture and name.
    void updateShownHeaders(std::int32_t direction, const std::string& photoResId,
                            const std::string& name);
    // The messages as the rows hold them.
    static std::vector<Message> sharedMessages(std::vector<TqModelUserMessage> items);
    // Runs `fn` only while this model lives.
    template <class Fn>
    auto guarded(Fn fn);
    // Runs `fn` only while this model lives and its rows were not cleared
    // since: the answer of a page asked before a clear belongs to what the
    // table showed then.
    template <class Fn>
    auto pageGuarded(Fn fn);
    // A clear: no page asked so far may reach the rows, and none is loading.
    void startPageGeneration();

    void observe();
    std::string currDialogId() const;
    std::int32_t dialogType() const;
    bool enableUnRead() const;
    bool onCheckChatCurrent() const;
    // A click on the row counts: a message row with a view, not right
    // after a drag ended.
    bool isClickable(int row) const;
    // The row showing the message (by time and msgId, else msgId, else a
    // row not stored yet with its client record id) or -1; `destIndex` gets
    // where the message goes by time.
    int indexOfShown(const TqModelUserMessage& message, int& destIndex) const;
    Row makeRow(Message message) const;
    void moveModel(int from, int to);
    void reloadRow(int index, bool oldShowTime);
    void checkQueryUnreadMsg(const TqModelUserMessage& message,
                             std::vector<TqModelUserMessage>& array) const;
    void queryUnreadMsgs(std::vector<TqModelUserMessage> array);
    // Rows already shown of a page's messages at the edge time `edge`
    // (the first or last row's): the rows of that time hold it by msgId,
    // else by a non-zero serverId.
    bool shownAtEdge(const TqModelUserMessage& message, bool atTop) const;
    // The page's messages not shown yet: past the edge row (the first or the
    // last) on the shown side (newer or older) go, and those of the edge's
    // send time already shown.
    std::vector<Message> unshownOf(const std::vector<Message>& page, bool atTop,
                                   bool newerShown) const;
    bool updateFirstMsg(const TqModelUserMessage& message);

    void setFetchHistoryMsgWaitting(bool fetching, bool more);
    void setFetchBottomMsgWaitting(bool fetching, bool more);
    void onloadFinished();
    void chatRecordLoadFinished(bool arrived);
    void showError(std::int32_t code, const std::optional<std::string>& desc);
    void dealInsertHistoryUserMsgs(const std::vector<Message>& page);
    void dealInsertNewUserMsgs(const std::vector<Message>& page, bool more);
    void dealInsertNewFavorites(const std::vector<Message>& page, bool more);
    void dealInsertHistoryFavorites(const std::vector<Message>& page, bool more);

    TqChatMessageTableView* tableView_;
    std::weak_ptr<TqConversationItemUIModel> conversation_;
    int msgSource_;
    TqChatMessageDelegate* delegate_;
    std::shared_ptr<TqChatMessageServices> services_;
    std::shared_ptr<char> life_ = std::make_shared<char>();
    std::vector<TqSubscription> subscriptions_;
    TqChatJumpHooks jumpHooks_;

    std::vector<Row> dataArray_;
    // Moves on at every clear; each page request carries the one it was
    // asked in.
    std::uint64_t pageGeneration_ = 0;
    bool historyMsgFetching_ = false;
    bool hideMore_ = false;
    bool hideBottomMore_ = false;
    std::uint64_t correctServerId_ = 0;
    std::int64_t correctMsgTime_ = 0;
    std::int64_t lastMsgTime_ = 0;
    bool multipeSelMode_ = false;
    std::vector<Row> arraySelection_;
    std::optional<std::chrono::steady_clock::time_point> dragEndTime_;
};

template <class Fn>
auto TqChatMessageView::guarded(Fn fn) {
    return [life = std::weak_ptr<char>(life_), fn = std::move(fn)](auto&&... args) mutable {
        if (life.lock()) {
            fn(std::forward<decltype(args)>(args)...);
        }
    };
}

template <class Fn>
auto TqChatMessageView::pageGuarded(Fn fn) {
    return [this, life = std::weak_ptr<char>(life_), generation = pageGeneration_,
            fn = std::move(fn)](auto&&... args) mutable {
        if (life.lock() && generation == pageGeneration_) {
            fn(std::forward<decltype(args)>(args)...);
        }
    };
}
