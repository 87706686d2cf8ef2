#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Platform/TqAppShell.h"

// A table that records what the model asked of it, in order.
class TqRecordingMessageTable final : public TqChatMessageTableView {
public:
    // Operations are stored as a word followed by the arguments, separated by spaces:
    // insertRows(3, 2) becomes "insert 3 2". A test can so compare a whole sequence of calls as
    // strings. Nothing is applied to a real table, and changing a word breaks the tests that
    // compare it.
    void reloadData() override { ops.push_back("reload"); }
    void insertRows(int row, int count) override {
        ops.push_back("insert " + std::to_string(row) + " " + std::to_string(count));
    }
    void removeRow(int row) override { ops.push_back("remove " + std::to_string(row)); }
    void moveRow(int from, int to) override {
        ops.push_back("move " + std::to_string(from) + " " + std::to_string(to));
    }
    void noteHeightOfRowChanged(int row) override {
        ops.push_back("height " + std::to_string(row));
    }
    // Answers with what the test has set, whatever rows were inserted or removed before; a test
    // that depends on the visible range must update it itself.
    std::pair<int, int> rowsInView() const override { return inView; }
    std::vector<int> rowsWithViews() const override { return withViews; }
    void scrollToBottom() override { ops.push_back("bottom"); }
    void keepPlaceAfterInsertAbove(int count) override {
        ops.push_back("keep " + std::to_string(count));
    }
    void scrollRowToVisible(int row) override { ops.push_back("visible " + std::to_string(row)); }
    void scrollRowToTop(int row) override { ops.push_back("top " + std::to_string(row)); }
    void refreshRowView(int row) override { ops.push_back("refresh " + std::to_string(row)); }
    void updateRowUnRead(int row) override { ops.push_back("unread " + std::to_string(row)); }
    // The photo is written even when it is empty, which leaves two spaces in a row: row 4 with no
    // photo and the name "Li" gives "header 4  Li".
    void updateRowHeader(int row, const std::string& photo, const std::string& name) override {
        ops.push_back("header " + std::to_string(row) + " " + photo + " " + name);
    }
    void updateRowTime(int row) override { ops.push_back("time " + std::to_string(row)); }
    bool isActiveVisible() const override { return activeVisible; }
    void showToast(const QString& text) override { toasts.push_back(text.toStdString()); }
    void setLoading(bool on) override { loading = on; }

    // The ops recorded since the last call, and forgets them.
    std::vector<std::string> take() { return std::exchange(ops, {}); }

    std::vector<std::string> ops;
    // Kept apart from ops, so take() does not clear the toasts and their place among the
    // operations is not recorded.
    std::vector<std::string> toasts;
    // The last row lies before the first, which stands for an empty range until a test sets
    // another.
    std::pair<int, int> inView{0, -1};
    std::vector<int> withViews;
    bool activeVisible = true;
    // Holds the latest state only; switching loading on and off again leaves no trace.
    bool loading = false;
};

// Business answers held until a test gives them.
class TqFakeChatMessageServices final : public TqChatMessageServices {
public:
    // One shape for five kinds of page request, so that they wait in a single queue in the order
    // they were made. The meaning of the number fields depends on `kind`.
    struct PageAsk {
        std::string kind;  // "history", "new", "newFav", "historyFav", "record"
        // The send time for "history" and "new", the favourite's id for the two favourite kinds,
        // and the combined message's id for "record".
        std::int64_t time = 0;
        // The page number for "record", and 0 for the favourite kinds, which have no server id.
        std::uint64_t serverId = 0;
        std::int32_t count = 0;
        // One of the two callbacks is filled in, according to the kind; the other stays empty, and
        // calling an empty std::function throws std::bad_function_call.
        std::function<void(TqMessagePage)> answer;
        std::function<void(TqFavoritePage)> answerFavorites;
    };

    void getHistoryMsgs(const std::string&, std::int64_t sendTime, std::uint64_t serverId,
                        std::int32_t count, const Org&, PageCallback<TqMessagePage> cb) override {
        // The conversation's string argument and the organisation are not kept, so a test cannot
        // check them through the queue.
        asks.push_back({"history", sendTime, serverId, count, std::move(cb), {}});
    }
    void getNewMsgs(const std::string&, std::int64_t sendTime, std::uint64_t serverId,
                    std::int32_t count, const Org&, PageCallback<TqMessagePage> cb) override {
        asks.push_back({"new", sendTime, serverId, count, std::move(cb), {}});
    }
    void getNewFavorites(std::int64_t id, std::int32_t count, const Org&,
                         PageCallback<TqFavoritePage> cb) override {
        asks.push_back({"newFav", id, 0, count, {}, std::move(cb)});
    }
    void getHistoryFavorites(std::int64_t id, std::int32_t count, const Org&,
                             PageCallback<TqFavoritePage> cb) override {
        asks.push_back({"historyFav", id, 0, count, {}, std::move(cb)});
    }
    void queryCombinedMessage(std::uint64_t id, std::int32_t page, std::int32_t count, const Org&,
                              PageCallback<TqMessagePage> cb) override {
        // The id and page are cast to fit the shared fields: page 2 is read back as serverId 2. A
        // negative page would wrap to a very large number.
        asks.push_back({"record",
                        static_cast<std::int64_t>(id),
                        static_cast<std::uint64_t>(page),
                        count,
                        std::move(cb),
                        {}});
    }
    void modifyMessageBeenReadList(std::vector<TqModelUserMessage> messages, const std::string&,
                                   const Org&) override {
        // One entry per call, so a test can tell how the messages were grouped into reports.
        reported.push_back(std::move(messages));
    }
    void queryMessageUnreadCount(
        std::vector<TqModelUserMessage> messages, const std::string&, const Org&,
        std::function<void(std::optional<std::vector<TqModelUserMessage>>)> cb) override {
        // Keeps the messages beside the callback, so a test can alter them and hand them back as
        // the answer, or pass nullopt for a query without a result.
        countAsks.emplace_back(std::move(messages), std::move(cb));
    }
    void sendMessage(TqModelUserMessage& message, const std::optional<TqModelConversation>&,
                     const Org&) override {
        // Writes the id into the caller's message, which comes by reference, before taking the
        // copy. The caller and `sent` therefore agree on it. The number is the count so far plus
        // one: "c-1" for the first message, "c-2" for the second.
        message.clientRecordId = "c-" + std::to_string(sent.size() + 1);
        sent.push_back(message);
    }
    void getOrgCard(const std::string& userUniId, const Org&,
                    std::function<void(std::optional<TqModelOrgCard>)> cb) override {
        cardAsks.emplace_back(userUniId, std::move(cb));
    }
    void groupMemberByUserUniId(
        const std::string& userUniId, const std::string&, const Org&,
        std::function<void(std::optional<TqModelGroupMember>)> cb) override {
        memberAsks.emplace_back(userUniId, std::move(cb));
    }

    void revokeMessage(const TqModelUserMessage& message, const Org&, StateCallback cb) override {
        // The callback waits beside the message, so the outcome of a revoke is open until the test
        // calls it. Removing a favourite works the same way.
        revokes.emplace_back(message, std::move(cb));
    }
    void removeFavorite(std::int64_t favoriteId, const Org&, StateCallback cb) override {
        favoriteRemovals.emplace_back(favoriteId, std::move(cb));
    }
    void openChatWithInfo(const TqOpenConversationEvent& request, const Org&) override {
        opened.push_back(request);
    }
    void showImages(const std::vector<TqModelAttachmentFile>& pictures, std::size_t index,
                    const std::string& title, const Org&) override {
        viewer.push_back({pictures, index, title});
    }
    void showCard(const std::string& userId, const std::string& name, const std::string&,
                  const QRect&, QWidget*, const Org&) override {
        // Keeps the user id and the name; the remaining arguments, among them the rectangle and
        // the widget, are dropped.
        cards.push_back(userId + " " + name);
    }
    void forwardMessage(const TqModelUserMessage& message, const Org&, QWidget*) override {
        forwarded.push_back(message);
    }

    // Answers the oldest waiting page request.
    void answer(TqMessagePage page) {
        // The request leaves the queue before its callback runs, so a request made from within the
        // callback joins a queue that no longer holds the answered one. The queue must not be
        // empty, and its front must be of a message kind: "history", "new" or "record".
        auto ask = std::move(asks.front());
        asks.pop_front();
        ask.answer(std::move(page));
    }
    void answerFavorites(TqFavoritePage page) {
        // The counterpart for favourites: the front must be "newFav" or "historyFav", since the
        // other kinds leave this callback empty.
        auto ask = std::move(asks.front());
        asks.pop_front();
        ask.answerFavorites(std::move(page));
    }

    std::deque<PageAsk> asks;
    std::vector<std::vector<TqModelUserMessage>> reported;
    std::vector<std::pair<std::vector<TqModelUserMessage>,
                          std::function<void(std::optional<std::vector<TqModelUserMessage>>)>>>
        countAsks;
    std::vector<TqModelUserMessage> sent;
    std::vector<std::pair<std::string, std::function<void(std::optional<TqModelOrgCard>)>>>
        cardAsks;
    std::vector<std::pair<std::string, std::function<void(std::optional<TqModelGroupMember>)>>>
        memberAsks;
    std::vector<std::pair<TqModelUserMessage, StateCallback>> revokes;
    std::vector<std::pair<std::int64_t, StateCallback>> favoriteRemovals;
    std::vector<TqOpenConversationEvent> opened;
    struct ViewerAsk {
        std::vector<TqModelAttachmentFile> pictures;
        std::size_t index = 0;
        std::string title;
    };
    std::vector<ViewerAsk> viewer;
    std::vector<std::string> cards;
    std::vector<TqModelUserMessage> forwarded;
};

// An owner of one organisation ("a.example", signed in as "me").
class TqFakeChatMessageOwner final : public TqChatMessageDelegate {
public:
    // Builds the organisation in order: the profile for the domain, then its session with the user
    // id "me", and last the local organisation made from that profile. The conversation may be
    // null, as it is for favourites and chat records.
    explicit TqFakeChatMessageOwner(TqConversationItem conversation)
        : conversation(std::move(conversation)) {
        auto profile = TqOrganization::organizationWithDomain("a.example");
        TqOrgSession session;
        session.userUniId = "me";
        profile->setSession(session);
        org = std::make_shared<LocalOrganization>(profile);
    }
    std::shared_ptr<LocalOrganization> serverOrg() override { return org; }
    TqConversationItem conversationModel() override { return conversation; }
    void loadMessageFinished(std::size_t rows, bool hasMore) override {
        // Keeps the arguments of each call, so both the number of calls and the reported row
        // counts can be checked.
        finished.emplace_back(rows, hasMore);
    }
    void showMsgSelectToolView(bool show) override { toolBar.push_back(show); }
    bool hasInput() const override { return withInput; }
    // Replaces the text, whereas the append below adds to it: setting "a" and then appending "b"
    // leaves "ab".
    void setInputMessage(const std::string& text) override { input = text; }
    void appendInputMessageContent(const std::string& text) override { input += text; }
    void clickRow(int row, const std::shared_ptr<TqUserMsgUIModel>&) override {
        // Stores the row index and ignores the row's model. A repeated click adds a repeated
        // entry, which lets tests count clicks.
        clicked.push_back(row);
    }
    bool isCurrentMsgView() const override { return current; }

    std::shared_ptr<LocalOrganization> org;
    TqConversationItem conversation;
    std::vector<std::pair<std::size_t, bool>> finished;
    std::vector<bool> toolBar;
    // Set by the test to choose what hasInput() reports; it is not tied to the text in `input`.
    bool withInput = true;
    bool current = true;
    std::string input;
    std::vector<int> clicked;
};

// A conversation entry of one dialog.
inline TqConversationItem tqChatConversation(std::string dialogId, std::int32_t dialogType,
                                             std::string name = {}) {
    TqModelConversation model;
    model.dialogId = std::move(dialogId);
    model.dialogType = dialogType;
    // Without a name both the name and the photo id stay unset. With "Li" the photo id becomes
    // "p-Li"; it is built from model.name because the parameter has just been moved from.
    if (!name.empty()) {
        model.name = std::move(name);
        model.photoResId = "p-" + *model.name;
    }
    return std::make_shared<TqConversationItemUIModel>(std::move(model));
}

// A message of the dialog.
inline TqModelUserMessage tqChatMessage(std::uint64_t msgId, std::uint64_t sendTime,
                                        std::uint64_t serverId = 0, std::int32_t direction = 2,
                                        std::string dialogId = "u2@a.example") {
    TqModelUserMessage message;
    message.msgId = msgId;
    message.sendTime = sendTime;
    message.serverId = serverId;
    message.direction = direction;
    message.dialogId = std::move(dialogId);
    // Direction 1 gives "me", the user the fake owner is signed in as; other values give the other
    // side of the dialog.
    message.sender = direction == 1 ? "me" : "u2";
    message.message = "m" + std::to_string(msgId);
    return message;
}

// A message table model over the fakes, for a conversation of one dialog
// (none for the favourites and the chat-record window).
struct TqChatMessageTableFixture {
    // The model gets plain pointers to `table` and `owner`. Both are declared before it, so they
    // exist when it is built and are still there when it is destroyed. Keep `model` as the last
    // member.
    explicit TqChatMessageTableFixture(std::int32_t dialogType = TqModelConversation::kSinglePerson,
                                       int source = kMessageSourceChat, std::string name = "Li")
        : conversation(source == kMessageSourceFavorites || source == kMessageSourceChatRecord
                           ? nullptr
                           : tqChatConversation("u2@a.example", dialogType, std::move(name))),
          owner(conversation),
          services(std::make_shared<TqFakeChatMessageServices>()),
          model(std::make_unique<TqChatMessageView>(&table, conversation, source, &owner,
                                                    services)) {}

    // Message ids in the model's row order, which lets a test compare order and content in one
    // step.
    std::vector<std::uint64_t> ids() const {
        std::vector<std::uint64_t> out;
        for (const auto& row : model->dataArray()) {
            out.push_back(row->userMsg->msgId);
        }
        return out;
    }
    // Tells for each row whether it shows its time, in the same order as ids(), so the two lists
    // can be read side by side.
    std::vector<bool> headers() const {
        std::vector<bool> out;
        for (const auto& row : model->dataArray()) {
            out.push_back(row->showTime);
        }
        return out;
    }
    // Adds the messages as one batch.
    void add(std::vector<TqModelUserMessage> messages) {
        // Takes the messages by value and moves each into a shared pointer of its own. They reach
        // the model in a single call, which is not the same as adding them one at a time when a
        // test looks at the recorded table operations.
        std::vector<TqChatMessageView::Message> list;
        for (auto& message : messages) {
            list.push_back(std::make_shared<TqModelUserMessage>(std::move(message)));
        }
        model->dataAddMessages(list, 0);
    }

    TqConversationItem conversation;
    TqFakeChatMessageOwner owner;
    TqRecordingMessageTable table;
    std::shared_ptr<TqFakeChatMessageServices> services;
    std::unique_ptr<TqChatMessageView> model;
};
