#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "UI/Chat/Table/TqChatJumpButton.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr std::uint64_t kT0 = 1765770000000;

class FakeJumpButton final : public TqChatJumpButtonView {
public:
    bool exists() const override { return shown; }
    void place(bool top) override {
        shown = true;
        atTop = top;
    }
    void setTitle(const QString& text, bool) override { title = text.toStdString(); }
    void remove() override {
        shown = false;
        title.clear();
    }
    bool shown = false;
    bool atTop = false;
    std::string title;
};

// A table of `count` received messages (msgId and serverId 1..count, a
// minute apart) with the jump button over it.
struct JumpFixture {
    explicit JumpFixture(int count, std::int32_t dialogType = TqModelConversation::kSinglePerson,
                         std::string name = "Li")
        : table(dialogType, kMessageSourceChat, std::move(name)) {
        std::vector<TqModelUserMessage> messages;
        for (int i = 1; i <= count; ++i) {
            messages.push_back(tqChatMessage(i, kT0 + i * 60000, i));
        }
        table.add(messages);
        table.table.inView = {std::max(count - 5, 0), count};
        table.table.take();
    }
    TqChatMessageView& model() { return *table.model; }
    // The conversation was opened with `unread` unread messages up to the
    // newest row and these marks.
    void open(std::int32_t unread, std::vector<std::int64_t> marks = {}) {
        state.lastMsg = model().dataArray().back()->userMsg;
        state.unreadCount = unread;
        state.atReplyMeArray = std::move(marks);
        state.btnAtTop = 2;
        model().becomeCurrentMsgView();
    }
    std::vector<int> dividers() const {
        std::vector<int> rows;
        for (int i = 0; i < table.model->numberOfData(); ++i) {
            if (table.model->dataArray()[static_cast<std::size_t>(i)]->showBelowView) {
                rows.push_back(i);
            }
        }
        return rows;
    }

    TqChatMessageTableFixture table;
    TqChatJumpState state;
    FakeJumpButton button;
    TqChatJumpButton jump{*table.model, &table.table, &state, &button};
};

// An older page of received messages below msgId/serverId `below`, newest
// first, `count` of them.
TqMessagePage olderPage(int below, int count) {
    TqMessagePage page;
    for (int i = 1; i <= count; ++i) {
        const auto id = static_cast<std::uint64_t>(below - i);
        page.items.push_back(tqChatMessage(id, kT0 + id * 60000, id));
    }
    return page;
}

TEST(TqChatJumpButton, OpeningDecidesTheTopButtonAndItsTitle) {
    struct Case {
        const char* what;
        std::int32_t unread;
        std::vector<std::int64_t> marks;
        std::string name;
        bool shown;
        std::string title;
        std::size_t marksLeft;
    };
    const std::vector<Case> cases = {
        {"eight unread are seen", 8, {}, "Li", false, "", 0},
        {"eleven unread", 11, {}, "Li", true, "11条新消息", 0},
        {"a mention named by its sender", 12, {15, 1}, "Li", true, "Li@我", 2},
        {"a reply of a nameless sender", 12, {15, 2}, "", true, "有人回复我", 2},
        {"the last pair names the top button", 12, {14, 1, 16, 3}, "Li", true, "Li@全体成员", 4},
        {"a mention among few unread is dropped", 3, {15, 1}, "Li", false, "", 0},
        {"a mention alone keeps the button", 0, {15, 1}, "Li", true, "Li@我", 2},
    };
    for (const auto& c : cases) {
        JumpFixture f(20, TqModelConversation::kSinglePerson, c.name);
        f.open(c.unread, c.marks);
        EXPECT_EQ(f.button.shown, c.shown) << c.what;
        EXPECT_EQ(f.button.title, c.title) << c.what;
        EXPECT_EQ(f.state.atReplyMeArray.size(), c.marksLeft) << c.what;
        if (c.shown) {
            EXPECT_TRUE(f.button.atTop) << c.what;
            EXPECT_EQ(f.state.btnAtTop, 1) << c.what;
        }
    }
}

TEST(TqChatJumpButton, ALateNameIsDroppedWhenItsMarkWasUsed) {
    JumpFixture f(20, TqModelConversation::kGroup, "研发部");
    f.open(12, {15, 1});
    ASSERT_EQ(f.table.services->memberAsks.size(), 1u);
    EXPECT_EQ(f.button.title, "");
    f.state.atReplyMeArray.clear();
    TqModelGroupMember member;
    member.name = "Wang";
    f.table.services->memberAsks[0].second(member);
    EXPECT_EQ(f.button.title, "");

    JumpFixture g(20, TqModelConversation::kGroup, "研发部");
    g.open(12, {15, 1});
    g.table.services->memberAsks[0].second(member);
    EXPECT_EQ(g.button.title, "Wang@我");
}

TEST(TqChatJumpButton, TopClickOnLoadedTargetMarksAndScrolls) {
    JumpFixture f(20);
    f.open(12);
    // The table shows the target once it scrolled there.
    f.table.table.inView = {8, 13};
    f.jump.onClickButtonViewMsg();
    // The 12th received row counted back from row 19.
    EXPECT_EQ(f.dividers(), std::vector<int>{8});
    ASSERT_TRUE(f.state.showBelowMsg);
    EXPECT_EQ(f.state.showBelowMsg->msgId, 9u);
    EXPECT_FALSE(f.button.shown);
    EXPECT_EQ(f.state.unreadCount, 0);
    const auto ops = f.table.table.take();
    EXPECT_NE(std::find(ops.begin(), ops.end(), "top 8"), ops.end());
    EXPECT_TRUE(f.table.services->asks.empty());
}

TEST(TqChatJumpButton, TopClickLoadsOnlyTheMissingPart) {
    struct Case {
        std::int32_t unread;
        std::vector<std::int32_t> asked;
    };
    // 20 rows shown: the rest is asked for, in pages of at most 200.
    for (const Case& c : std::vector<Case>{{25, {5}}, {230, {200, 10}}}) {
        JumpFixture f(20);
        // Server ids above the shown ones leave room for older pages.
        TqChatMessageTableFixture& t = f.table;
        t.model->clearAllData();
        std::vector<TqModelUserMessage> shown;
        for (int i = 1; i <= 20; ++i) {
            shown.push_back(tqChatMessage(1000 + i, kT0 + (1000 + i) * 60000, 1000 + i));
        }
        t.add(shown);
        t.table.inView = {15, 20};
        f.open(c.unread);
        // Where the table is once it scrolled to the oldest row.
        t.table.inView = {0, 5};
        f.jump.onClickButtonViewMsg();
        std::vector<std::int32_t> asked;
        int below = 1001;
        while (!t.services->asks.empty()) {
            const std::int32_t count = t.services->asks.front().count;
            asked.push_back(count);
            t.services->answer(olderPage(below, count));
            below -= count;
        }
        EXPECT_EQ(asked, c.asked) << c.unread;
        EXPECT_EQ(f.dividers(), std::vector<int>{0}) << c.unread;
        EXPECT_EQ(t.model->numberOfData(), c.unread) << c.unread;
        EXPECT_FALSE(t.model->isHistoryMsgFetching());
    }
}

TEST(TqChatJumpButton, TopClickStopsAtTheOlderEnd) {
    JumpFixture f(20);
    f.table.table.inView = {15, 20};
    f.open(40);
    f.jump.onClickButtonViewMsg();
    ASSERT_EQ(f.table.services->asks.size(), 1u);
    f.table.services->answer(TqMessagePage{});
    EXPECT_TRUE(f.table.services->asks.empty());
    EXPECT_FALSE(f.table.model->isHistoryMsgFetching());
    const auto ops = f.table.table.take();
    EXPECT_NE(std::find(ops.begin(), ops.end(), "top 0"), ops.end());
}

// Scrolled up in an active table: received messages raise a bottom button.
struct ScrolledUp : JumpFixture {
    ScrolledUp() : JumpFixture(20) { table.table.inView = {2, 8}; }
    void arrive(std::uint64_t from, int count, std::vector<std::int64_t> marks = {}) {
        std::vector<TqChatMessageView::Message> list;
        for (std::uint64_t id = from; id < from + static_cast<std::uint64_t>(count); ++id) {
            list.push_back(
                std::make_shared<TqModelUserMessage>(tqChatMessage(id, kT0 + id * 60000, id)));
        }
        model().dataAddMessages(list, 0, marks);
    }
};

TEST(TqChatJumpButton, NewMessagesCountAtTheBottomUntilScrolledDown) {
    ScrolledUp f;
    f.arrive(21, 3);
    EXPECT_TRUE(f.button.shown);
    EXPECT_FALSE(f.button.atTop);
    EXPECT_EQ(f.button.title, "3条新消息");
    f.arrive(24, 2);
    EXPECT_EQ(f.button.title, "5条新消息");
    EXPECT_EQ(f.state.lastMsg->msgId, 21u);

    // A step down that does not reach the first new message keeps it.
    f.table.table.inView = {10, 18};
    f.jump.doScrollOffsetChanged(false);
    EXPECT_TRUE(f.button.shown);
    f.table.table.inView = {15, 21};
    f.jump.doScrollOffsetChanged(false);
    EXPECT_FALSE(f.button.shown);
    EXPECT_EQ(f.state.unreadCount, 0);
}

TEST(TqChatJumpButton, BottomClickMarksTheFirstNewMessage) {
    ScrolledUp f;
    f.arrive(21, 3);
    f.table.table.take();
    f.jump.onClickButtonViewMsg();
    EXPECT_EQ(f.dividers(), std::vector<int>{20});
    EXPECT_FALSE(f.button.shown);
    const auto ops = f.table.table.take();
    EXPECT_NE(std::find(ops.begin(), ops.end(), "top 20"), ops.end());
}

TEST(TqChatJumpButton, BottomMentionIsNamedAndJumpedToFirst) {
    ScrolledUp f;
    f.arrive(21, 3, {22, 1});
    EXPECT_EQ(f.button.title, "Li@我");
    f.table.table.take();
    f.jump.onClickButtonViewMsg();
    const auto ops = f.table.table.take();
    EXPECT_NE(std::find(ops.begin(), ops.end(), "top 21"), ops.end());
    // The last mark used up the state.
    EXPECT_FALSE(f.button.shown);
    EXPECT_EQ(f.state.unreadCount, 0);
}

TEST(TqChatJumpButton, SendingHidesOnlyABottomButton) {
    struct Case {
        bool bottom;
        bool shownAfter;
    };
    for (const Case& c : std::vector<Case>{{true, false}, {false, true}}) {
        ScrolledUp f;
        if (c.bottom) {
            f.arrive(21, 3);
        } else {
            f.table.table.inView = {15, 20};
            f.open(12);
        }
        ASSERT_TRUE(f.button.shown);
        f.model().sendViewModelUserMessage(tqChatMessage(0, kT0 + 100 * 60000, 0, 1));
        EXPECT_EQ(f.button.shown, c.shownAfter) << c.bottom;
    }
}

TEST(TqChatJumpButton, RemovalsMoveThePointerAndTheCount) {
    struct Case {
        const char* what;
        std::uint64_t removed;
        std::int32_t unread;
        std::uint64_t lastMsg;
        std::vector<std::int64_t> marks;
    };
    // Three new messages 21..23, marks (22 mention) and (1 reply): the kind
    // of the first pair equals the server id 1 of the second.
    const std::vector<Case> cases = {
        {"the pointed message", 21, 2, 22, {22, 1, 1, 2}},
        {"a marked message", 22, 2, 21, {1, 2}},
        {"a mark whose id is another's kind", 1, 2, 21, {22, 1}},
        {"another unseen message", 23, 2, 21, {22, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        ScrolledUp f;
        f.arrive(21, 3, {22, 1, 1, 2});
        f.model().dataRemoveMessages(
            {tqChatMessage(c.removed, kT0 + c.removed * 60000, c.removed)});
        EXPECT_EQ(f.state.unreadCount, c.unread) << c.what;
        ASSERT_TRUE(f.state.lastMsg) << c.what;
        EXPECT_EQ(f.state.lastMsg->msgId, c.lastMsg) << c.what;
        EXPECT_EQ(f.state.atReplyMeArray, c.marks) << c.what;
    }
}

// The jump state is the organisation's: the first page of a pane kept
// hidden meanwhile (its conversation was left before the page came) leaves
// it to the pane on show.
TEST(TqChatJumpButton, OnlyThePaneOnShowTakesTheStateWithItsFirstPage) {
    for (const bool shown : {false, true}) {
        TqChatMessageTableFixture table;
        table.owner.current = shown;
        TqChatJumpState state;
        state.lastMsg =
            std::make_shared<TqModelUserMessage>(tqChatMessage(20, kT0 + 20 * 60000, 20));
        state.unreadCount = 12;
        state.atReplyMeArray = {15, 1};
        state.btnAtTop = 2;
        FakeJumpButton button;
        TqChatJumpButton jump{*table.model, &table.table, &state, &button};
        table.model->fetchHistoryMsg();
        table.services->answer(olderPage(21, 20));
        ASSERT_EQ(table.model->numberOfData(), 20);
        EXPECT_EQ(button.shown, shown) << shown;
        EXPECT_EQ(state.btnAtTop, shown ? 1 : 2) << shown;
        EXPECT_EQ(state.unreadCount, 12) << shown;
        EXPECT_EQ(state.atReplyMeArray.size(), 2u) << shown;
    }
}

TEST(TqChatJumpButton, LeavingThePaneHidesButtonAndDivider) {
    JumpFixture f(20);
    f.open(12);
    f.table.table.inView = {8, 13};
    f.jump.onClickButtonViewMsg();
    ASSERT_EQ(f.dividers().size(), 1u);
    f.button.place(true);
    f.state.unreadCount = 12;
    f.model().resignCurrentMsgView();
    EXPECT_FALSE(f.button.shown);
    EXPECT_TRUE(f.dividers().empty());
    EXPECT_EQ(f.state.unreadCount, 12);
}

TEST(TqChatJumpButtonWidget, SitsAtTheTopOrTheBottomRight) {
    QWidget parent;
    parent.resize(480, 320);
    TqChatJumpButtonWidget widget(&parent);
    widget.place(true);
    widget.setTitle(QStringLiteral("11条新消息"), true);
    QPushButton* button = widget.button();
    ASSERT_NE(button, nullptr);
    const int width = QFontMetrics(button->font()).horizontalAdvance(QStringLiteral("11条新消息")) +
                      12 + 2 * 12 + 2;
    EXPECT_EQ(button->geometry(), QRect(480 - 20 - width, 10, width, 24));
    ASSERT_TRUE(tqUiShowWindow(parent));
    tqUiDrain();
    ASSERT_TRUE(parent.grab().save(tqUiScreenshotPath(QStringLiteral("chat"), "jump-top")));

    widget.place(false);
    widget.setTitle(QStringLiteral("Li@我"), false);
    const int bottomWidth =
        QFontMetrics(button->font()).horizontalAdvance(QStringLiteral("Li@我")) + 12 + 2 * 12 + 2;
    EXPECT_EQ(button->geometry(), QRect(480 - 20 - bottomWidth, 320 - 10 - 24, bottomWidth, 24));
    parent.resize(600, 400);
    EXPECT_EQ(button->geometry().bottomRight(), QPoint(600 - 20 - 1, 400 - 10 - 1));
    tqUiDrain();
    ASSERT_TRUE(parent.grab().save(tqUiScreenshotPath(QStringLiteral("chat"), "jump-bottom")));

    widget.remove();
    EXPECT_FALSE(widget.exists());
}

}  // namespace
