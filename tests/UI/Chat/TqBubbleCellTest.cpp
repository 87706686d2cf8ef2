/*
 * Builds message rows against fake services and a fake delegate, and checks what a rebuild adds,
 * moves and removes and where clicks lead. A row is measured first and built second, since the
 * bubble takes its height from the row. After a change of state a test calls
 * genBubbleCellViewWithConversation() on the same bubble, whose getters return null for a part
 * that is gone. The fake services record queries, resends and links, and a test gives the answers
 * to queries itself. The plain TEST cases cover static helpers that need no installed services.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QEnterEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <cmath>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "UI/Chat/Bubble/TqBubbleServices.h"
#include "UI/Chat/Bubble/TqBubbleSmallViews.h"
#include "UI/Chat/Bubble/TqTextBubble.h"
#include "UI/Chat/RichText/TqHyperString.h"
#include "UI/Chat/RichText/TqHyperTextView.h"
#include "UI/Chat/TqBubbleFakes.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqBusyIndicator.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// Puts the fake in the place from which bubbles get their services, and puts the former services
// back at the end, so no fake is left for the next test. Bubbles are locals of a test body and are
// therefore destroyed before the destructor here runs.
class BubbleCellTest : public ::testing::Test {
protected:
    BubbleCellTest() : services(std::make_shared<TqFakeBubbleServices>()) {
        previous = TqBubbleServices::install(services);
    }
    ~BubbleCellTest() override { TqBubbleServices::install(previous); }

    // A row of a text message, measured by the bubble base like a table's.
    std::shared_ptr<TqUserMsgUIModel> textRow(const std::string& text, std::int32_t direction,
                                              TqFakeBubbleDelegate& delegate) {
        auto row = tqMessageRow(TqModelUserMessage::kContentText, direction);
        row->userMsg->message = text;
        // Gives each row of a test its own id, counted from 1, so a recorded query or resend can
        // be matched to its message.
        row->userMsg->msgId = ++nextId;
        TqBubbleView::calcHeightWithTableView(600.0, *row, nullptr, &delegate);
        return row;
    }
    // The row must be measured already, because its msgHeight becomes the height of the widget.
    // The caller owns the bubble; the delegate is passed by address and has to outlive it.
    std::unique_ptr<TqBubbleView> build(const std::shared_ptr<TqUserMsgUIModel>& row,
                                        TqFakeBubbleDelegate& delegate) {
        std::unique_ptr<TqBubbleView> bubble(TqBubbleView::bubbleViewWithTableView(
            row, delegate.conversation(), nullptr, &delegate));
        bubble->resize(600, static_cast<int>(row->msgHeight));
        // Shown, as a table shows its rows: the new size is laid out.
        bubble->show();
        return bubble;
    }

    std::shared_ptr<TqFakeBubbleServices> services;
    std::shared_ptr<TqBubbleServices> previous;
    std::uint64_t nextId = 0;
};

}  // namespace

// Takes one bubble through several states without building a new one. For sendingState, -2 shows
// the failure mark, 1 the spinner and 0 neither, so the two marks replace each other.
TEST_F(BubbleCellTest, ARebuildMakesWhatIsMissingAndRemovesWhatTheStateNoLongerNeeds) {
    TqFakeBubbleDelegate delegate;
    auto row = textRow("你好", 2, delegate);
    row->showTime = true;
    // textRow() measured the row before showTime was set. That height is dropped and the row
    // measured again, now with the header.
    row->msgHeight = 0;
    TqBubbleView::calcHeightWithTableView(600.0, *row, nullptr, &delegate);
    auto bubble = build(row, delegate);
    ASSERT_NE(bubble->timeLabel(), nullptr);
    ASSERT_NE(bubble->headerView(), nullptr);
    ASSERT_NE(bubble->nameLabel(), nullptr);  // a received group message
    // Expected at 47: the 9 above the first part of a chat row plus the 38 of the time header.
    const int avatarTop = bubble->headerView()->y();
    EXPECT_EQ(avatarTop, 47);
    // A received chat bubble is drawn from its picture.
    ASSERT_NE(bubble->bkImageView(), nullptr);
    EXPECT_FALSE(bubble->bkImageView()->bubbleImage().isNull());

    row->showTime = false;
    // The flag changes first, then this call brings the row's height in line with it; the divider
    // below follows the same order. A rebuild after only one of the two would lay out a row whose
    // height does not fit its parts.
    TqBubbleView::calcHeightShowTimeWithData(*row);
    row->showBelowView = true;
    row->userMsg->sendingState = -2;
    TqBubbleView::calcHeightShowBelowViewWithData(*row);
    bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    tqUiDrain();
    EXPECT_EQ(bubble->timeLabel(), nullptr);
    ASSERT_NE(bubble->dividerView(), nullptr);
    // The header's 38 are gone and the divider's 46 are added: 47 - 38 + 46 = 55.
    EXPECT_EQ(bubble->headerView()->y(), avatarTop - 38 + 46);
    ASSERT_NE(bubble->sendFailedButton(), nullptr);
    // Received: the mark right of the bubble.
    EXPECT_EQ(bubble->sendFailedButton()->x(), bubble->bkImageView()->geometry().right() + 1 + 5);

    // Sending again: the mark goes, the spinner comes on the same side.
    row->userMsg->sendingState = 1;
    bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    EXPECT_EQ(bubble->sendFailedButton(), nullptr);
    ASSERT_NE(bubble->progressIndicator(), nullptr);
    EXPECT_TRUE(bubble->progressIndicator()->isAnimating());
    EXPECT_GT(bubble->progressIndicator()->x(), bubble->bkImageView()->geometry().right());
    row->userMsg->sendingState = 0;
    bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    EXPECT_EQ(bubble->progressIndicator(), nullptr);
}

// Multi-select is on from the start, which would give another row a check box. A system row keeps
// to its header, divider and text.
TEST_F(BubbleCellTest, ASystemMessageHasOnlyItsTimeHeaderAndDivider) {
    TqFakeBubbleDelegate delegate;
    delegate.multiSelect = true;
    auto row = tqMessageRow(TqModelUserMessage::kContentGroupSystem, 2, "system");
    row->userMsg->message = "王芳 邀请 李娜 加入了群聊";
    row->showTime = true;
    row->showBelowView = true;
    TqBubbleView::calcHeightWithTableView(600.0, *row, nullptr, &delegate);
    auto bubble = build(row, delegate);
    EXPECT_NE(bubble->timeLabel(), nullptr);
    EXPECT_NE(bubble->dividerView(), nullptr);
    EXPECT_EQ(bubble->checkImage(), nullptr);
    EXPECT_EQ(bubble->headerView(), nullptr);
    EXPECT_EQ(bubble->nameLabel(), nullptr);
    EXPECT_EQ(bubble->bkImageView(), nullptr);
    // The cast is not checked at run time. It holds because the row's content type is
    // kContentGroupSystem.
    auto* notice = static_cast<TqGroupSystemBubble*>(bubble.get())->lblText();
    ASSERT_NE(notice, nullptr);
    // Centred under the divider, not selectable while picking rows.
    EXPECT_EQ(notice->y(), 47 + 46);
    EXPECT_NEAR(notice->geometry().center().x(), 300, 1);
    EXPECT_FALSE(notice->isSelectable());
    delegate.multiSelect = false;
    bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    // The rebuild kept the same label and only changed its state, so the pointer taken earlier
    // still serves.
    EXPECT_TRUE(notice->isSelectable());

    // The text emptied: the label left from the earlier build goes.
    row->userMsg->message = "";
    bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    // The label is asked for again here, since the earlier pointer may no longer lead to an object
    // once the text is empty.
    EXPECT_EQ(static_cast<TqGroupSystemBubble*>(bubble.get())->lblText(), nullptr);
}

// The size is that of the text wrapped at the given limit of 200, plus 4 in width and 10 in
// height. The expected value is measured with the same font, so the test does not depend on the
// metrics of one machine.
TEST_F(BubbleCellTest, AGroupSystemNoticeIsMeasuredWrappedWithItsMargins) {
    TqFakeBubbleDelegate delegate;
    auto row = tqMessageRow(TqModelUserMessage::kContentGroupSystem, 2, "system");
    row->userMsg->message = std::string(300, 'a') + " 这是一条很长很长的系统通知，会折成几行";
    double width = 0;
    double height = 0;
    TqGroupSystemBubble::calcMsgCellHeight(*row, &delegate, 200, width, height, nullptr);
    const QSizeF text = TqUIUtils::textSizeWithFont(
        tq::kitFont(12), QString::fromStdString(*row->userMsg->message), 200);
    // Checks the sample itself: a text that fitted on one line would make the sums below say
    // nothing about wrapping.
    EXPECT_GT(text.height(), 2 * tq::kitFont(12).pixelSize());
    EXPECT_DOUBLE_EQ(width, text.width() + 4);
    EXPECT_DOUBLE_EQ(height, text.height() + 10);
}

// The label belongs to sent messages in a group or a single chat and needs a positive allCount. In
// a group 10 - 7 = 3 are unread, shown in blue; with 10 of 10 it turns grey but still opens the
// details. In a single chat it cannot be clicked. Counts of 0 or -1, a received message and a
// broadcast group give no label.
TEST(TqBubbleReadState, LabelByConversationAndCounts) {
    struct Case {
        std::int32_t dialogType;
        std::int32_t allCount;
        std::int32_t readedCount;
        std::int32_t direction;
        std::optional<QString> title;
        QColor color;
        bool clickable;
    };
    const QColor grey(153, 153, 153);
    const QColor blue(6, 124, 235);
    const Case cases[] = {
        {TqModelConversation::kGroup, 10, 7, 1, QStringLiteral("3人未读"), blue, true},
        {TqModelConversation::kGroup, 10, 10, 1, QStringLiteral("已读"), grey, true},
        {TqModelConversation::kSinglePerson, 1, 0, 1, QStringLiteral("未读"), grey, false},
        {TqModelConversation::kSinglePerson, 1, 1, 1, QStringLiteral("已读"), grey, false},
        {TqModelConversation::kGroup, 0, 0, 1, std::nullopt, {}, false},
        {TqModelConversation::kGroup, -1, 0, 1, std::nullopt, {}, false},
        {TqModelConversation::kGroup, 10, 3, 2, std::nullopt, {}, false},
        {TqModelConversation::kBroadcastGroup, 10, 3, 1, std::nullopt, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialogType << " " << c.allCount << "/" << c.readedCount
                                        << " dir " << c.direction);
        TqModelUserMessage message;
        message.direction = c.direction;
        message.readStatus = 1;
        message.allCount = c.allCount;
        message.readedCount = c.readedCount;
        const auto state = TqBubbleView::readStateFor(message, kMessageSourceChat, c.dialogType);
        // Ends the test on a mismatch, so *c.title is read below only when both sides have a
        // value.
        ASSERT_EQ(state.has_value(), c.title.has_value());
        if (state) {
            EXPECT_EQ(state->title, *c.title);
            EXPECT_EQ(state->color, c.color);
            EXPECT_EQ(state->clickable, c.clickable);
        }
    }
    // Lists never show it.
    TqModelUserMessage message;
    message.direction = 1;
    message.readStatus = 1;
    message.allCount = 3;
    EXPECT_FALSE(TqBubbleView::readStateFor(message, kMessageSourceHistory, 0).has_value());
}

// The answer to a click comes later, through services->pending, and the cell may show another
// message by then. Code 0 opens the window with both member lists, 11 with dropped counts takes
// the label away, and 5 stands for a code that does neither.
TEST_F(BubbleCellTest, ReadDetailClickActsOnlyForTheMessageStillShown) {
    TqFakeBubbleDelegate delegate;
    auto row = textRow("大家看一下", 1, delegate);
    row->userMsg->readStatus = 1;
    row->userMsg->allCount = 10;
    row->userMsg->readedCount = 7;
    auto bubble = build(row, delegate);
    ASSERT_NE(bubble->readLabel(), nullptr);
    EXPECT_EQ(bubble->readLabel()->text(), "3人未读");
    // Left of the bubble, 8 off, its bottom 9 above the bubble's.
    EXPECT_EQ(bubble->readLabel()->geometry().right() + 1, bubble->bkImageView()->x() - 8);
    EXPECT_EQ(bubble->readLabel()->geometry().bottom() + 1,
              bubble->bkImageView()->geometry().bottom() + 1 - 9);

    const TqBubbleServices::Members two(2);
    const TqBubbleServices::Members seven(7);
    // Code 0: the window with both lists.
    bubble->readLabel()->click();
    ASSERT_EQ(services->queried, std::vector<std::uint64_t>{row->userMsg->msgId});
    services->pending(two, seven, 0, "");
    EXPECT_EQ(services->windows, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 7}}));
    // Another code changes nothing.
    bubble->readLabel()->click();
    services->pending(two, seven, 5, "fail");
    EXPECT_EQ(services->windows.size(), 1u);
    ASSERT_NE(bubble->readLabel(), nullptr);
    // An answer for a cell that shows another message meanwhile is dropped.
    bubble->readLabel()->click();
    auto other = textRow("别的消息", 1, delegate);
    bubble->setUiModelMsg(other);
    // With the counts dropped, an answer that was acted on would remove the label. Finding it
    // afterwards shows that the answer was ignored.
    row->userMsg->allCount = -1;
    services->pending(two, seven, 11, "");
    bubble->setUiModelMsg(row);
    EXPECT_NE(bubble->readLabel(), nullptr);
    // Code 11: the bus dropped the counts (allCount -1), the label goes.
    bubble->readLabel()->click();
    // allCount is still -1 from the step above. The cell shows the asked message again, so the
    // same code now takes effect, and without member lists no window opens.
    services->pending(std::nullopt, std::nullopt, 11, "");
    EXPECT_EQ(bubble->readLabel(), nullptr);
    EXPECT_EQ(services->windows.size(), 1u);
}

TEST_F(BubbleCellTest, TheFailureMarkResendsTheMessage) {
    TqFakeBubbleDelegate delegate;
    auto row = textRow("没发出去", 1, delegate);
    row->userMsg->sendingState = -2;
    auto bubble = build(row, delegate);
    ASSERT_NE(bubble->sendFailedButton(), nullptr);
    // Sent: left of the bubble.
    EXPECT_EQ(bubble->sendFailedButton()->geometry().right() + 1, bubble->bkImageView()->x() - 5);
    bubble->sendFailedButton()->click();
    // The recorded id shows that the message of this row is sent again, and that one click does it
    // once.
    EXPECT_EQ(services->resent, std::vector<std::uint64_t>{row->userMsg->msgId});
}

// A click on the avatar is held back for up to 100 ms so that a double click can replace it. The
// virtual clock steps over the wait without real time passing, and the drain after each step lets
// due callbacks run before delegate.asked is read.
TEST_F(BubbleCellTest, AvatarClicksWaitForADoubleClick) {
    TqScopedVirtualClock clock;
    TqFakeBubbleDelegate delegate;
    auto row = textRow("头像", 2, delegate);
    auto bubble = build(row, delegate);
    ASSERT_NE(bubble->headerView(), nullptr);
    bubble->headerView()->click();
    tqUiDrain();
    EXPECT_TRUE(delegate.asked.empty());
    clock->advance(100ms);
    tqUiDrain();
    EXPECT_EQ(delegate.asked, std::vector<std::string>{"head"});

    delegate.asked.clear();
    bubble->headerView()->click();
    // Calls the double click handler directly while the first click is still held. After 200 ms
    // that click would have been reported, so a lone "head twice" shows that it was cancelled.
    bubble->onDoubleClickHeaderView();
    clock->advance(200ms);
    tqUiDrain();
    EXPECT_EQ(delegate.asked, std::vector<std::string>{"head twice"});

    // While rows are picked the avatar's clicks go to the row.
    delegate.asked.clear();
    delegate.multiSelect = true;
    bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    // Forwarding has to be on as well as the own reaction off; otherwise a click on the avatar
    // would be lost instead of reaching the row.
    EXPECT_TRUE(bubble->headerView()->mouseEventForward());
    bubble->headerView()->click();
    clock->advance(200ms);
    tqUiDrain();
    EXPECT_TRUE(delegate.asked.empty());
}

// Enter and leave events are sent to the label directly, so no real pointer is involved. The @
// belongs to the shown text only while hovered, and leaving must bring back both the bare name and
// its grey.
TEST_F(BubbleCellTest, HoveringTheNameShowsTheMentionAndGivesTheWholeNameBack) {
    TqFakeBubbleDelegate delegate;
    auto row = textRow("在吗", 2, delegate);
    auto bubble = build(row, delegate);
    bubble->updateMsgHeader("", "张三丰", nullptr, delegate.conversation());
    TqBubbleNameTextField* name = bubble->nameLabel();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "张三丰");
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(name, &enter);
    EXPECT_EQ(name->text(), "@张三丰");
    bubble->handleNameClickGuesture();
    EXPECT_EQ(delegate.asked, std::vector<std::string>{"at @张三丰"});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(name, &leave);
    EXPECT_EQ(name->text(), "张三丰");
    EXPECT_EQ(name->palette().color(QPalette::WindowText), QColor(153, 153, 153));
}

// A name longer than its field shows cut; the mention a click inserts
// names the member in full, hovered or not.
TEST_F(BubbleCellTest, AMentionFromACutNameTakesTheWholeName) {
    TqFakeBubbleDelegate delegate;
    auto row = textRow("在吗", 2, delegate);
    auto bubble = build(row, delegate);
    // 3 + 5 * 12 = 63 characters. The check for a trailing ellipsis, U+2026, confirms that this is
    // too long for the field, as otherwise nothing would be cut and the test would prove nothing.
    const QString whole = QStringLiteral("张三丰") + QStringLiteral("的名字很长").repeated(12);
    bubble->updateMsgHeader("", whole.toStdString(), nullptr, delegate.conversation());
    TqBubbleNameTextField* name = bubble->nameLabel();
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    const std::vector<std::string> expected{"at @" + whole.toStdString()};
    bubble->handleNameClickGuesture();
    EXPECT_EQ(delegate.asked, expected);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(name, &enter);
    ASSERT_TRUE(name->text().startsWith(QStringLiteral("@张三丰")));
    ASSERT_TRUE(name->text().endsWith(QChar(0x2026)));
    delegate.asked.clear();
    bubble->handleNameClickGuesture();
    // Hovered, the field shows an @ and a cut name. A mention built from that text would lose the
    // end of the name or carry a second @, so it has to come from the name that was set.
    EXPECT_EQ(delegate.asked, expected);
}

// A chat bubble is at least 34 high, and a single line is centred in that height. Longer text
// starts at a fixed 8, and a history row, which has no bubble picture, starts its text at 0.
TEST_F(BubbleCellTest, TextSitsCentredOnOneLineAndEightDownOnMore) {
    TqFakeBubbleDelegate chat;
    TqFakeBubbleDelegate history(kMessageSourceHistory);
    struct Case {
        const char* text;
        TqFakeBubbleDelegate* delegate;
        bool oneLine;
    };
    const Case cases[] = {
        {"好的", &chat, true},
        {"第一行\n第二行\n第三行", &chat, false},
        {"好的", &history, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto row = textRow(c.text, 1, *c.delegate);
        auto bubble = build(row, *c.delegate);
        TqHyperTextView* text = static_cast<TqTextBubble*>(bubble.get())->lblText();
        ASSERT_NE(text, nullptr);
        // The expected place is worked out from the height of this row's laid out text and not
        // from a fixed number, because it changes with the installed fonts.
        const qreal height = row->dispHyperString->curSize().height();
        EXPECT_EQ(row->dispHyperString->isOneLine(), c.oneLine);
        const int expected =
            c.delegate == &history
                ? 0
                : (c.oneLine ? static_cast<int>(std::floor((34 - height) / 2)) : 8);
        EXPECT_EQ(text->y(), expected);
        EXPECT_EQ(text->x(), bubble->contentLeftOffset());
        if (c.delegate == &chat && c.oneLine) {
            EXPECT_EQ(bubble->bkImageView()->height(), 34);
        }
    }
}

// A range is a start and a length in UTF-16 units; the sample has 3 + 1 + 4 = 8. The own mention
// is marked only in a chat, for message type 2 and direction 2. Of several found ranges the first
// in the list counts, so {4, 2} wins although {0, 1} lies further left. {6, 5} would end at 11,
// past the 8 units, and the whole text is marked instead.
TEST(TqTextBubble, HighlightsTheFirstFoundRangeAndTheOwnMentionInReceivedGroupChat) {
    struct Case {
        const char* name;
        int source;
        std::int32_t messageType;
        std::int32_t direction;
        std::vector<TqTextRange> found;
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
    };
    // "@李娜 明天开会" : the mention is 3 units at 0.
    const Case cases[] = {
        {"received group", kMessageSourceChat, 2, 2, {}, {{0, 3}}},
        {"sent group", kMessageSourceChat, 2, 1, {}, {}},
        {"received single", kMessageSourceChat, 1, 2, {}, {}},
        {"received group in history", kMessageSourceHistory, 2, 2, {}, {}},
        {"first range only", kMessageSourceHistorySearch, 2, 1, {{4, 2}, {0, 1}}, {{4, 2}}},
        {"past the end: all", kMessageSourceHistorySearch, 2, 1, {{6, 5}}, {{0, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqModelUserMessage message;
        message.message = "@李娜 明天开会";
        message.messageType = c.messageType;
        message.direction = c.direction;
        message.searchHighlight = c.found;
        EXPECT_EQ(TqTextBubble::highlightRanges(message, c.source, "李娜"), c.ranges);
    }
    TqModelUserMessage message;
    message.message = "@李娜 明天开会";
    message.direction = 2;
    EXPECT_TRUE(TqTextBubble::highlightRanges(message, kMessageSourceChat, "").empty());
}

TEST_F(BubbleCellTest, TheTextIsHighlightedAndNotSelectableWhilePicking) {
    TqFakeBubbleDelegate delegate;
    delegate.org = std::make_shared<LocalOrganization>(nullptr);
    // The mention is looked up by this name, so it must be set before the bubble is built. The
    // expected range {0, 3} covers the @ and the two characters of the name.
    delegate.org->setUserMyName("李娜");
    delegate.multiSelect = true;
    auto row = textRow("@李娜 明天开会", 2, delegate);
    auto bubble = build(row, delegate);
    TqHyperTextView* text = static_cast<TqTextBubble*>(bubble.get())->lblText();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->isSelectable());
    using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;
    EXPECT_EQ(text->highlights(), (Ranges{{0, 3}}));
    delegate.multiSelect = false;
    bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    EXPECT_TRUE(text->isSelectable());
}

// Each label is followed by the same request to look at the message on the phone. Type 0 is told
// apart by its category. Type 27 takes the title from the JSON in the extra content and adds a
// comma; an empty title, one that is not a string, text that is not JSON and missing content lead
// to the fallback, as does the unknown type 77.
TEST(TqUnsupportedBubble, LabelsByContentType) {
    struct Case {
        std::int32_t contentType;
        std::int32_t category;
        const char* extra;
        const char* label;
    };
    const char* const fallback = "当前版本暂不支持此消息类型，";
    const Case cases[] = {
        {0, 9, nullptr, "[位置上报]"},
        {0, 8, nullptr, "[位置共享]"},
        {4, 0, nullptr, "[Bizphone]"},
        {7, 0, nullptr, "[群名片]"},
        {19, 0, nullptr, "[Bizcard]"},
        {25, 0, nullptr, "[通知]"},
        {27, 0, R"({"title":"周报提醒","body":"x"})", "周报提醒，"},
        {27, 0, R"({"title":""})", fallback},
        {27, 0, R"({"title":5})", fallback},
        {27, 0, "not json", fallback},
        {27, 0, nullptr, fallback},
        {29, 0, nullptr, "[Bizchart报表]"},
        {30, 0, nullptr, "[视频通话]"},
        {31, 0, nullptr, "[Tuqora红包]"},
        {33, 0, nullptr, "[转账]"},
        {35, 0, nullptr, "[语音通话]"},
        {103, 0, nullptr, "[开会]"},
        {77, 0, nullptr, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        auto row = tqMessageRow(c.contentType, 2, "u2", {}, c.category);
        // nullptr stands for a message without extra content. It must not reach the std::string
        // constructor, for which a null pointer is undefined behaviour.
        if (c.extra != nullptr) {
            row->userMsg->setExtraContent(std::string(c.extra));
        }
        EXPECT_EQ(TqUnsupportedBubble::unsupprotedString(*row),
                  QString::fromUtf8(c.label) + QStringLiteral("请在手机上查看"));
    }
}

TEST_F(BubbleCellTest, LinksOpenOnlyOverHttpAfterTheHostWasConfirmed) {
    struct Case {
        const char* url;
        bool asked;
        bool answer;
        bool opened;
    };
    const Case cases[] = {
        {"https://docs.tuqora.test/guide?a=1", true, true, true},
        {"HTTP://Example.COM/x", true, true, true},
        {"https://docs.tuqora.test/guide", true, false, false},
        {"ftp://files.tuqora.test/a", false, false, false},
        {"file:///etc/passwd", false, false, false},
        {"javascript:alert(1)", false, false, false},
        {"http://", false, false, false},
        {"http://www.", false, false, false},
        {"https://a..tuqora.test/x", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The lists belong to the fixture and live through the whole loop. Without clearing them
        // the counts would add up from case to case.
        services->confirmations.clear();
        services->opened.clear();
        services->confirmAnswer = c.answer;
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(tq::openMessageLink(url, nullptr, *services), c.asked);
        ASSERT_EQ(services->confirmations.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            // QUrl turns the host into lower case, so for Example.COM the question has to contain
            // example.com. front() can be read because the check above found exactly one entry.
            EXPECT_TRUE(services->confirmations.front().contains(url.host()));
        }
        EXPECT_EQ(services->opened.size(), c.opened ? 1u : 0u);
    }
}

TEST(TqBelowNewMsgView, TextCentredBetweenTwoShortLines) {
    // A 600 x 46 row, a text 72 x 17.
    const auto geometry = TqBelowNewMsgView::geometryFor(QSizeF(600, 46), QSizeF(72, 17));
    EXPECT_EQ(geometry.text, QRectF(0, 46 - 15 - 17, 600, 17));
    // 14 off the text on either side, 36 long, at the text's middle.
    EXPECT_EQ(geometry.leftLine, QRectF(264 - 14 - 36, 46 - 23.5, 36, 1));
    EXPECT_EQ(geometry.rightLine, QRectF(336 + 14, 46 - 23.5, 36, 1));
}

// The same steps run for both kinds of list, and only search results get the icon; the history
// pass stops once its absence is checked. Leaving removes the icon instead of hiding it, so the
// getter returns null again.
TEST_F(BubbleCellTest, SearchResultsShowTheLocateIconWhileThePointerIsInside) {
    TqFakeBubbleDelegate search(kMessageSourceHistorySearch);
    TqFakeBubbleDelegate history(kMessageSourceHistory);
    for (auto* delegate : {&search, &history}) {
        auto row = textRow("搜索结果", 2, *delegate);
        auto bubble = build(row, *delegate);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(bubble.get(), &enter);
        if (delegate == &history) {
            EXPECT_EQ(bubble->locateIcon(), nullptr);
            continue;
        }
        ASSERT_NE(bubble->locateIcon(), nullptr);
        EXPECT_EQ(bubble->locateIcon()->toolTip(), "查看上下文");
        // Under the time, flush with its right end.
        EXPECT_EQ(bubble->locateIcon()->geometry().right(),
                  bubble->timeLabel()->geometry().right());
        // The + 1 turns bottom() into the real lower edge of the time, and the icon follows 4
        // below it.
        EXPECT_EQ(bubble->locateIcon()->y(), bubble->timeLabel()->geometry().bottom() + 1 + 4);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(bubble.get(), &leave);
        EXPECT_EQ(bubble->locateIcon(), nullptr);
    }
}
