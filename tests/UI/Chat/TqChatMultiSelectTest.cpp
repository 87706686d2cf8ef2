/*
 * Checks the multi-select actions of the chat table: ticking rows by dragging a rectangle, then
 * forwarding, combining, favouriting or deleting them. SelectFixture ties the selection code to a
 * table of six messages and to fake services. A test ticks rows, clicks an action and looks at
 * what reached the fakes. Two toast lists are in play: messages left out of an action are
 * announced on the table, the outcome of favouriting through the services.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/TqNotification.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Chat/TqChatMessageFakes.h"

namespace {

// 2026-12-15 12:00 local time.
const std::uint64_t kNoon =
    static_cast<std::uint64_t>(QDateTime(QDate(2026, 12, 15), QTime(12, 0)).toMSecsSinceEpoch());
// Kept in 64 bits by the ull suffix, since multiples of it are added to millisecond timestamps.
constexpr std::uint64_t kDay = 24ull * 3600 * 1000;

// Records what the selection code asks for. ownCard and confirmDelete answer inside the call, so
// their effects can be checked right after a click; createFavorite keeps its callback, so a test
// decides when each answer comes.
class FakeMultiSelectServices final : public TqChatMultiSelectServices {
public:
    void showWindowMultiForward(std::vector<TqModelUserMessage> messages, const Org&) override {
        forwarded.push_back(std::move(messages));
    }
    void showWindowForwardMessage(TqModelUserMessage message, const Org&) override {
        records.push_back(std::move(message));
    }
    void createFavorite(std::uint64_t serverId, const std::string&, const Org&,
                        std::function<void(bool, std::optional<std::string>)> cb) override {
        favorites.emplace_back(serverId, std::move(cb));
    }
    void ownCard(const Org&, std::function<void(std::optional<TqModelOrgCard>)> cb) override {
        TqModelOrgCard card;
        card.name = ownName;
        cb(card);
    }
    void confirmDelete(std::function<void(bool)> cb) override { cb(agree); }
    void removeMessage(const TqModelUserMessage& message, const Org&) override {
        removed.push_back(message.msgId);
    }
    void markDialogBeenRead(const std::string& dialogId, const Org&) override {
        markedRead.push_back(dialogId);
    }
    void showToast(const QString& text) override { toasts.push_back(text.toStdString()); }

    std::vector<std::vector<TqModelUserMessage>> forwarded;
    std::vector<TqModelUserMessage> records;
    std::vector<std::pair<std::uint64_t, std::function<void(bool, std::optional<std::string>)>>>
        favorites;
    std::string ownName = "Me";
    bool agree = true;
    std::vector<std::uint64_t> removed;
    std::vector<std::string> markedRead;
    std::vector<std::string> toasts;
};

// A table of six rows: 1 a system notice, 2..6 received texts an hour
// apart; a rectangle touches the rows `touched`.
struct SelectFixture {
    explicit SelectFixture(std::int32_t dialogType = TqModelConversation::kSinglePerson,
                           std::string name = "Li")
        : table(dialogType, kMessageSourceChat, std::move(name)) {
        std::vector<TqModelUserMessage> messages;
        // Row index and id differ by one: row 3 holds message 4. The last message is sent at
        // 18:00, so the whole table falls on one day.
        for (std::uint64_t i = 1; i <= 6; ++i) {
            auto message = tqChatMessage(i, kNoon + i * 3600000, i);
            if (i == 1) {
                message.contentType = TqModelUserMessage::kContentGroupSystem;
                message.sender = "system";
            }
            messages.push_back(message);
        }
        table.add(messages);
    }
    TqChatMessageView& model() { return *table.model; }
    // Returns the live message of the row, not a copy, so a test can change its type or state in
    // place after the table is filled.
    TqModelUserMessage& message(int row) {
        return *model().dataArray()[static_cast<std::size_t>(row)]->userMsg;
    }
    // Ticks in the order given, which need not be the table's order; several tests rely on that to
    // show that an action sorts by itself. A refusal by selectRow goes unnoticed here.
    void tick(std::initializer_list<int> rows) {
        for (int row : rows) {
            model().selectRow(model().dataArray()[static_cast<std::size_t>(row)]);
        }
    }
    // Plays a whole drag: the press fixes the corner at (10, 10), the move stretches the rectangle
    // to 190 by `height`, and the call with false ends it. The zero points of that last call must
    // not reset the rectangle, as dragRect is read afterwards.
    void drag(int height) {
        select.showDrawRectView({10, 10}, {0, 0}, true);
        select.showDrawRectView({10, 10}, {200, 10 + height}, true);
        select.showDrawRectView({0, 0}, {0, 0}, false);
    }
    std::vector<std::uint64_t> selected() {
        std::vector<std::uint64_t> ids;
        for (const auto& row : model().arraySelection()) {
            ids.push_back(row->userMsg->msgId);
        }
        return ids;
    }

    TqChatMessageTableFixture table;
    std::shared_ptr<FakeMultiSelectServices> services = std::make_shared<FakeMultiSelectServices>();
    // Row range, both ends included, that the rectangle is said to touch. Index 6 lies one past
    // the six messages, on the table's closing row.
    std::pair<int, int> touched{0, 6};
    // Declared last because it is built from the table and the services above. The lambda reads
    // `touched` at the time of the call, so tests may set it later; it holds `this`, so a copied
    // fixture would still consult the original.
    TqChatMultiSelect select{*table.model, &table.table, services,
                             [this](const QRect&) { return touched; }};
};

TEST(TqChatMultiSelect, RectangleTicksRowsOnceWhenTallerThan100) {
    // The limit is exclusive: a height of 100 does nothing, 101 enters the mode. In the last case
    // the mode is entered although the one row touched is the system notice and nothing gets
    // ticked.
    struct Case {
        int height;
        std::pair<int, int> touched;
        std::vector<std::uint64_t> selected;
        bool mode;
    };
    const std::vector<Case> cases = {
        {100, {0, 6}, {}, false},
        // The topmost row too; the system row and the closing row never.
        {101, {0, 6}, {2, 3, 4, 5, 6}, true},
        {101, {0, 0}, {}, true},
    };
    for (const auto& c : cases) {
        SelectFixture f;
        f.touched = c.touched;
        f.drag(c.height);
        EXPECT_EQ(f.select.dragRect(), QRect(10, 10, 190, c.height));
        EXPECT_EQ(f.selected(), c.selected) << c.height;
        EXPECT_EQ(f.model().isMultipeSelMode(), c.mode) << c.height;
    }
    // A second rectangle over ticked rows ticks none twice.
    SelectFixture f;
    f.tick({3});
    f.touched = {2, 4};
    f.drag(150);
    // The selection keeps tick order. Message 4 was ticked by hand; the rectangle over rows 2 to 4
    // then adds 3 and 5 and passes over 4.
    EXPECT_EQ(f.selected(), (std::vector<std::uint64_t>{4, 3, 5}));
}

TEST(TqChatMultiSelect, ActionsToastWhatTheyLeaveOut) {
    // `spoil` alters one message so that the action must leave it out, and `toast` is the text
    // that tells the user.
    struct Case {
        const char* what;
        unsigned action;
        std::function<void(TqModelUserMessage&)> spoil;
        std::string toast;
    };
    const std::vector<Case> cases = {
        {"a message still sending is not forwarded", TqChatMultiSelect::kForward,
         [](TqModelUserMessage& m) { m.sendingState = 1; }, "选择的消息中有消息样式不支持转发"},
        {"a voice message is not forwarded", TqChatMultiSelect::kForward,
         [](TqModelUserMessage& m) {
             m.contentType = TqModelUserMessage::kContentFile;
             m.mimeType = "voice";
         },
         "选择的消息中有消息样式不支持转发"},
        {"a message still sending is not favourited", TqChatMultiSelect::kFavorite,
         [](TqModelUserMessage& m) { m.sendingState = 1; }, "选择的消息中有消息样式不支持收藏"},
        {"a mail notice is not deleted", TqChatMultiSelect::kDelete,
         [](TqModelUserMessage& m) { m.contentType = 5; }, "有消息类型不支持删除"},
    };
    for (const auto& c : cases) {
        SelectFixture f;
        // Row 3 is spoiled before ticking: such a message can still be selected, and it is the
        // action that turns it down.
        c.spoil(f.message(3));
        f.tick({4, 3, 2});
        f.select.msgButtonClicked(c.action);
        // One toast per click, naming the action that had to leave something out.
        EXPECT_EQ(f.table.table.toasts, std::vector<std::string>{c.toast}) << c.what;
    }
}

TEST(TqChatMultiSelect, ForwardOneByOneOldestFirst) {
    SelectFixture f;
    // Ticked as messages 5, 3, 4, but the forward below must hand them over as 3, 4, 5.
    f.tick({4, 2, 3});
    f.select.msgButtonClicked(TqChatMultiSelect::kForward);
    ASSERT_EQ(f.services->forwarded.size(), 1u);
    std::vector<std::uint64_t> ids;
    for (const auto& m : f.services->forwarded[0]) {
        ids.push_back(m.msgId);
    }
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 4, 5}));
    // The mode stays until the picker reports a forward.
    EXPECT_EQ(f.selected().size(), 3u);
}

TEST(TqChatMultiSelect, CombinedForwardOfOneSendableRowForwardsItAlone) {
    SelectFixture f;
    // With the voice message dropped, one text remains. A record of a single message would be
    // pointless, so it goes out as a plain forward and no record is made.
    f.message(3).contentType = TqModelUserMessage::kContentFile;
    f.message(3).mimeType = "voice";
    f.tick({2, 3});
    f.select.msgButtonClicked(TqChatMultiSelect::kForwardCombined);
    ASSERT_EQ(f.services->forwarded.size(), 1u);
    EXPECT_EQ(f.services->forwarded[0].size(), 1u);
    EXPECT_TRUE(f.services->records.empty());
}

TEST(TqChatMultiSelect, CombinedRecordGolden) {
    // The single chat ticks row 3 before row 2 and the group the other way round; both must give
    // the same message order. Its title joins the other side's name with the user's own, while a
    // group uses its conversation name.
    struct Case {
        const char* what;
        std::int32_t dialogType;
        std::string conversation;
        std::vector<int> rows;
        std::string title;
        std::string subtitle;
    };
    const std::vector<Case> cases = {
        {"single chat, one day",
         TqModelConversation::kSinglePerson,
         "Li",
         {3, 2},
         "Li与Me",
         "2026-12-15"},
        {"group, one day", TqModelConversation::kGroup, "研发部", {2, 3}, "研发部", "2026-12-15"},
    };
    for (const auto& c : cases) {
        SelectFixture f(c.dialogType, c.conversation);
        for (int row : c.rows) {
            f.tick({row});
        }
        f.select.msgButtonClicked(TqChatMultiSelect::kForwardCombined);
        // Group senders are looked up; the record waits for every answer.
        for (auto& [user, answer] : f.table.services->memberAsks) {
            EXPECT_TRUE(f.services->records.empty()) << c.what;
            TqModelGroupMember member;
            member.name = "Li";
            member.photoResId = "p-Li";
            answer(member);
        }
        ASSERT_EQ(f.services->records.size(), 1u) << c.what;
        const TqModelUserMessage& record = f.services->records[0];
        EXPECT_EQ(record.contentType, 36);
        EXPECT_EQ(record.dialogId, "u2@a.example");
        // ordered_json keeps the keys as written. The default json type sorts them, which would
        // put userInfos before userMessages and defeat the order check below.
        const auto extra = nlohmann::ordered_json::parse(*record.extraContent());
        std::vector<std::string> keys;
        for (const auto& [key, value] : extra.items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"userMessages", "userInfos"}));
        ASSERT_EQ(extra["userMessages"].size(), 2u);
        EXPECT_TRUE(extra["userMessages"][0]["sendTime"].is_number_unsigned());
        // Rows 2 and 3 hold messages 3 and 4, sent three and four hours after noon. The times must
        // be JSON numbers, not strings.
        EXPECT_EQ(extra["userMessages"][0]["sendTime"].get<std::uint64_t>(), kNoon + 3 * 3600000);
        EXPECT_EQ(extra["userMessages"][1]["sendTime"].get<std::uint64_t>(), kNoon + 4 * 3600000);
        // Sender entries join name and photo id with a bar, keyed by user id. They share one
        // object with title and subtitle.
        EXPECT_EQ(extra["userInfos"]["u2"], "Li|p-Li") << c.what;
        EXPECT_EQ(extra["userInfos"]["title"], c.title) << c.what;
        EXPECT_EQ(extra["userInfos"]["subtitle"], c.subtitle) << c.what;
        // The preview has one line per message, name first, with a line break after the last one
        // too.
        EXPECT_EQ(record.message, "Li: m3\nLi: m4\n") << c.what;
    }
}

TEST(TqChatMultiSelect, CombinedRecordPreviewAndDates) {
    std::vector<TqModelUserMessage> six;
    // Steps of eight hours from noon: 20:00 on the first day, then 04:00, 12:00 and 20:00 on the
    // second, and 04:00 and 12:00 on the third. The subtitle therefore spans three dates.
    for (std::uint64_t i = 1; i <= 6; ++i) {
        six.push_back(tqChatMessage(i, kNoon + i * kDay / 3, i));
    }
    const auto record =
        TqChatMultiSelect::combinedRecord(six, {{"u2", "Li|"}}, "g@a.example", 0, "研发部", "Me");
    // The preview stops after four lines, while the record itself still carries all six messages.
    EXPECT_EQ(record.message, "Li: m1\nLi: m2\nLi: m3\nLi: m4\n");
    const auto extra = nlohmann::ordered_json::parse(*record.extraContent());
    EXPECT_EQ(extra["userInfos"]["subtitle"], "2026-12-15~2026-12-17");
    EXPECT_EQ(extra["userInfos"]["title"], "研发部");
    EXPECT_EQ(extra["userMessages"].size(), 6u);
}

TEST(TqChatMultiSelect, FavouritesToastOnceAfterEveryAnswer) {
    // One failure decides the toast, whichever answer it comes in. Its reason is added when there
    // is one; the last case fails without a reason, and the later success doesn't hide that.
    struct Case {
        std::vector<std::pair<bool, std::optional<std::string>>> answers;
        std::string toast;
    };
    const std::vector<Case> cases = {
        {{{true, {}}, {true, {}}}, "已收藏"},
        {{{true, {}}, {false, "too many"}}, "收藏失败，请稍后重试。原因:too many"},
        {{{false, {}}, {true, {}}}, "收藏失败，请稍后重试"},
    };
    for (const auto& c : cases) {
        SelectFixture f;
        f.tick({2, 3});
        f.model().enterMultiSelectMode();
        f.select.msgButtonClicked(TqChatMultiSelect::kFavorite);
        ASSERT_EQ(f.services->favorites.size(), 2u);
        f.services->favorites[0].second(c.answers[0].first, c.answers[0].second);
        // After one of two answers nothing is announced and the mode stays, since the outcome
        // isn't settled yet.
        EXPECT_TRUE(f.services->toasts.empty());
        EXPECT_TRUE(f.model().isMultipeSelMode());
        f.services->favorites[1].second(c.answers[1].first, c.answers[1].second);
        EXPECT_EQ(f.services->toasts, std::vector<std::string>{c.toast});
        // The mode ends once both answers are in, on failure as well as on success.
        EXPECT_FALSE(f.model().isMultipeSelMode());
    }
}

TEST(TqChatMultiSelect, DeleteOnlyWhenConfirmed) {
    for (bool agree : {true, false}) {
        SelectFixture f;
        f.services->agree = agree;
        // Type 5 can't be deleted. Of the ticked messages 3, 4 and 5 that leaves 3 and 5, and the
        // toast accounts for the one kept.
        f.message(3).contentType = 5;
        f.tick({2, 3, 4});
        f.model().enterMultiSelectMode();
        f.select.msgButtonClicked(TqChatMultiSelect::kDelete);
        if (agree) {
            EXPECT_EQ(f.services->removed, (std::vector<std::uint64_t>{3, 5}));
            EXPECT_EQ(f.services->markedRead, std::vector<std::string>{"u2@a.example"});
            EXPECT_EQ(f.table.table.toasts, std::vector<std::string>{"有消息类型不支持删除"});
            EXPECT_FALSE(f.model().isMultipeSelMode());
        } else {
            EXPECT_TRUE(f.services->removed.empty());
            // Declining comes before anything else: not even the toast about the undeletable
            // message appears, and the ticks survive for another try.
            EXPECT_TRUE(f.table.table.toasts.empty());
            EXPECT_TRUE(f.model().isMultipeSelMode());
            EXPECT_EQ(f.selected().size(), 3u);
        }
    }
}

// The quit button, and the forward picker's event once it sent a forward
// (of this organisation only).
TEST(TqChatMultiSelect, QuitAndHideLeaveTheMode) {
    for (int how : {0, 1}) {
        SelectFixture f;
        f.tick({2});
        f.model().enterMultiSelectMode();
        if (how == 0) {
            f.select.msgButtonClicked(TqChatMultiSelect::kQuit);
        } else {
            // The first argument of post is the organisation's domain. The foreign event must
            // leave the mode alone before the own one ends it.
            TqNotification::post("b.example", TqHideMultiSelectToolsEvent{});
            EXPECT_TRUE(f.model().isMultipeSelMode()) << "another organisation's forward";
            TqNotification::post("a.example", TqHideMultiSelectToolsEvent{});
        }
        EXPECT_FALSE(f.model().isMultipeSelMode());
        EXPECT_TRUE(f.selected().empty());
        // The foreign event added no entry: the bar was shown on entering and hidden once on
        // leaving, by either route.
        EXPECT_EQ(f.table.owner.toolBar, (std::vector<bool>{true, false}));
    }
}

}  // namespace
