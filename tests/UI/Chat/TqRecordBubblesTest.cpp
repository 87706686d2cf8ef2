/*
 * Checks three kinds of message bubble: the business card, the merged chat record and the notice
 * with a link for inviting a contact. The fixture installs a fake for the services that the
 * bubbles call outside their table, stacks the built bubbles in one window and lets tests click in
 * it. Tests that click build their bubbles first, then show or save the window, then click and
 * read what the fake noted down. Page and invite callbacks are held until the test calls them, so
 * it decides when an answer arrives, even after the bubble is deleted.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "UI/Chat/Bubble/TqRecordBubbleServices.h"
#include "UI/Chat/Bubble/TqRecordBubbles.h"
#include "UI/Chat/TqBubbleFakes.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiShownText.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Used for measuring, for each bubble's geometry and for the window, so that text wraps on screen
// as it did when the height was worked out.
constexpr int kRecordWidth = 560;

// What the bubbles asked outside their table; page answers held.
class TqFakeRecordServices final : public TqRecordBubbleServices {
public:
    // Keeps the callback with the request, so that a test can answer an invite with the code it
    // wants.
    struct Invite {
        std::string name, photoResId, userUniId;
        InviteCallback cb;
    };
    struct Card {
        std::string userUniId, name, photoResId;
        // In the window's coordinates, as the click test compares it with the card's background
        // mapped to the window.
        QRect rect;
    };
    struct Opened {
        std::uint64_t id;
        QString title;
        bool bNew;
    };

    void queryCombinedMessage(std::uint64_t id, std::int32_t pageNo, std::int32_t pageSize,
                              const Org&,
                              TqChatMessageServices::PageCallback<TqMessagePage> cb) override {
        // The request and its callback go in together, so one index finds both as long as the two
        // lists are cleared together.
        pages.push_back({id, pageNo, pageSize});
        pageAnswers.push_back(std::move(cb));
    }
    void inviteContact(const Org&, const std::string& name, const std::string& photoResId,
                       const std::string& userUniId, InviteCallback cb) override {
        invites.push_back({name, photoResId, userUniId, std::move(cb)});
    }
    void showCardDetail(const Org&, QWidget*, const std::string& userUniId, const std::string& name,
                        const std::string& photoResId, const QRect& rect) override {
        cards.push_back({userUniId, name, photoResId, rect});
    }
    void openChatRecord(std::uint64_t id, const QString& title, bool bNew, const Org&) override {
        opened.push_back({id, title, bNew});
    }
    // Points into the fake itself and is valid only while the fake lives; the fixture holds a
    // shared pointer of its own for the whole test.
    TqResImageSource* imageSource() override { return &images; }

    // Pictures are asked and never come.
    TqRecordingImageSource images;

    // Id, page number and page size in that order: the first page of record 77 is (77, 1, 15).
    std::vector<std::tuple<std::uint64_t, std::int32_t, std::int32_t>> pages;
    std::vector<TqChatMessageServices::PageCallback<TqMessagePage>> pageAnswers;
    std::vector<Invite> invites;
    std::vector<Card> cards;
    std::vector<Opened> opened;
};

// Members are destroyed in reverse order, so the window goes before the services pointer and takes
// the bubbles it owns with it. The bubbles live longer than the delegates local to a test body, so
// clicks and draining belong inside the test.
class RecordBubblesTest : public ::testing::Test {
protected:
    void SetUp() override {
        services = std::make_shared<TqFakeRecordServices>();
        // Installed before any bubble is built, since bubbles reach the services through this
        // shared place and not through an argument.
        TqRecordBubbleServices::install(services);
        window.resize(kRecordWidth, 400);
        window.setAutoFillBackground(true);
        // palette() gives a const reference, so a copy is changed and set back. White with
        // auto-fill gives saved pictures a background that does not depend on the system's
        // colours.
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
    }
    // What is installed outlasts the test object, so it is taken out again; otherwise a test
    // without this fixture would still reach this fake.
    void TearDown() override { TqRecordBubbleServices::install(nullptr); }

    // A received message of the type, measured and built in the window
    // below the ones before.
    TqBubbleView* build(TqFakeBubbleDelegate& delegate, std::int32_t contentType,
                        const std::function<void(TqModelUserMessage&)>& set) {
        auto row = tqMessageRow(contentType, 2, "u2");
        // Ids start at 1 and follow the rows, so messages of one test get different ones. The set
        // function runs after these defaults and may replace them, but before measuring, which
        // needs the final content.
        row->userMsg->msgId = rows.size() + 1;
        // The invite test expects this same id as the userUniId of its invite.
        row->userMsg->dialogId = "peer";
        set(*row->userMsg);
        TqBubbleView::calcHeightWithTableView(kRecordWidth, *row, nullptr, &delegate);
        TqBubbleView* bubble =
            TqBubbleView::bubbleViewWithTableView(row, delegate.conversation(), nullptr, &delegate);
        // The window takes over ownership here. setParent also hides a widget, which is why show()
        // has to come after it.
        bubble->setParent(&window);
        bubble->setGeometry(0, top, kRecordWidth, static_cast<int>(row->msgHeight));
        bubble->show();
        // Adds the same whole-pixel height that the geometry used, so the next bubble starts
        // exactly where this one ends.
        top += static_cast<int>(row->msgHeight);
        rows.push_back(row);
        return bubble;
    }
    void show() {
        // The height comes from the bubbles stacked so far, so they are built before this call.
        // With little or nothing built, the window is still 100 high.
        window.resize(kRecordWidth, std::max(top, 100));
        // ASSERT in a helper leaves only the helper; after a failure here the calling test goes
        // on.
        ASSERT_TRUE(tqUiShowWindow(window));
        tqUiDrain();
    }
    void click(QWidget* widget, QPoint at) {
        // The point is in the widget's own coordinates. Events go through the window, so tests
        // show it before clicking.
        TqUiPointer pointer(&window);
        pointer.pause();
        pointer.click(widget, at);
    }
    void save(const QString& name) {
        show();
        // The picture is not compared with anything; only a failed save fails the test.
        ASSERT_TRUE(window.grab().save(tqUiScreenshotPath(QStringLiteral("chat"), name)));
    }

    std::shared_ptr<TqFakeRecordServices> services;
    QWidget window;
    int top = 0;
    std::vector<std::shared_ptr<TqUserMsgUIModel>> rows;
};

std::string cardJson(const std::string& branchPath, const std::string& position) {
    // Joined without escaping, so the arguments must not contain quotes or backslashes. The field
    // called extra is one the parser has to pass over.
    return R"({"name":"李娜","photoResId":"res-li","branchPath":")" + branchPath +
           R"(","position":")" + position +
           R"(","orgName":"图科技","userUniId":"li.na","extra":1})";
}

}  // namespace

// The part after the last dash is followed by a blank and the position: A-B-C with P gives "C P".
// A path without a dash, or with nothing after it, gives an empty line even when there is a
// position. Only an empty path lets the position stand alone.
TEST(TqCardBubble, PositionLine) {
    struct Case {
        std::string branchPath, position, expected;
    };
    const std::vector<Case> cases{
        {"A-B-C", "P", "C P"}, {"A-B-C", "", "C"}, {"A", "P", ""},
        {"", "P", "P"},        {"", "", ""},       {"A-", "P", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TqCardBubble::positionLine(c.branchPath, c.position), c.expected)
            << c.branchPath << " / " << c.position;
    }
}

// Each field fails by itself: the array in branchPath counts as an empty path, so P stands alone,
// and orgName still comes through. Text that is not JSON, or JSON that is no object, gives empty
// fields instead of an error.
TEST(TqCardBubble, FieldsOfTheWrongTypeAreEmpty) {
    const auto card = TqCardBubble::parseCard(
        R"({"name":5,"photoResId":null,"branchPath":["A","B"],"position":"P","orgName":"O",
            "userUniId":{"id":1}})");
    EXPECT_EQ(card.name, "");
    EXPECT_EQ(card.photoResId, "");
    EXPECT_EQ(card.positionLine, "P");
    EXPECT_EQ(card.orgName, "O");
    EXPECT_EQ(card.userUniId, "");
    EXPECT_EQ(TqCardBubble::parseCard("not json").name, "");
    EXPECT_EQ(TqCardBubble::parseCard("[1,2]").orgName, "");
}

// Width and height go in and come out. The width is raised to 230 when it is smaller, so 100
// becomes 230 and 300 stays, while the height is added to; starting at 10 tells adding from
// overwriting.
TEST(TqCardBubble, SizeIsAtLeastTheLeastWidthAndTheLinePlus72) {
    TqUserMsgUIModel row;
    const double lineAnd72 = TqUIUtils::fontHeightWithFontSize(13) + 72;
    for (const double before : {0.0, 100.0, 300.0}) {
        double width = before;
        double height = 10;
        TqCardBubble::calcMsgCellHeight(row, nullptr, 400, width, height, nullptr);
        EXPECT_EQ(width, std::max(before, 230.0));
        EXPECT_DOUBLE_EQ(height, 10 + lineAnd72);
    }
}

// One full card, one with markup but neither name nor position, and one without content. The
// markup has to stay visible as typed, and a missing position leaves no blank behind the
// department: x-y gives just "y".
TEST_F(RecordBubblesTest, CardShowsItsContentAsPlainText) {
    TqFakeBubbleDelegate delegate(kMessageSourceChat, TqModelConversation::kSinglePerson);
    struct Case {
        std::string content;
        QString name, position, org;
    };
    const std::vector<Case> cases{
        {cardJson("总部-研发中心-客户端组", "高级工程师"), "李娜", "客户端组 高级工程师", "图科技"},
        {R"({"orgName":"<b>图科技</b>","branchPath":"x-y"})", "", "y", "<b>图科技</b>"},
        {"", "", "", ""},
    };
    std::vector<TqCardBubble*> bubbles;
    for (const auto& c : cases) {
        auto* bubble = dynamic_cast<TqCardBubble*>(
            build(delegate, TqModelUserMessage::kContentBizcard,
                  [&](TqModelUserMessage& m) { m.setExtraContent(c.content); }));
        ASSERT_NE(bubble, nullptr);
        bubbles.push_back(bubble);
    }
    save(QStringLiteral("bubble-cards"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto* bubble = bubbles[i];
        EXPECT_EQ(bubble->lblTitle()->text(), "Bizcard");
        EXPECT_EQ(bubble->lblCardName()->property("tqFullText").toString(), cases[i].name);
        EXPECT_EQ(bubble->lblCardName()->toolTip(), cases[i].name);
        EXPECT_EQ(bubble->lblCardPosition()->toolTip(), cases[i].position);
        EXPECT_EQ(bubble->lblCardPath()->text(), cases[i].org);
        EXPECT_EQ(bubble->lblCardPath()->textFormat(), Qt::PlainText);
        // Qt shows a tooltip that looks like HTML as rich text, which would swallow the tags. The
        // check is therefore on the text a reader would see, not on the raw string.
        EXPECT_EQ(tqShownToolTip(bubble->lblCardPath()->toolTip()), cases[i].org);
        EXPECT_EQ(bubble->btnCardIcon()->size(), QSize(56, 56));
        EXPECT_GE(bubble->bkImageView()->width(), 230);
    }
    // Three cards but one request: only the first has a photoResId, and the key is that id with
    // _96 added.
    EXPECT_EQ(services->images.keys, std::vector<std::string>{"res-li_96"});
    // Without content: the placeholder avatar.
    EXPECT_FALSE(bubbles[2]->btnCardIcon()->image().isNull());
}

TEST_F(RecordBubblesTest, CardClickOpensThePopupOutsideMultiSelect) {
    TqFakeBubbleDelegate chat(kMessageSourceChat, TqModelConversation::kSinglePerson);
    TqFakeBubbleDelegate selecting(kMessageSourceChat, TqModelConversation::kSinglePerson);
    selecting.multiSelect = true;
    const std::string content = cardJson("A-B", "P");
    auto* card = dynamic_cast<TqCardBubble*>(build(chat, TqModelUserMessage::kContentBizcard,
                                                   [&](auto& m) { m.setExtraContent(content); }));
    auto* empty =
        dynamic_cast<TqCardBubble*>(build(chat, TqModelUserMessage::kContentBizcard, [](auto&) {}));
    auto* ticked = dynamic_cast<TqCardBubble*>(build(selecting, TqModelUserMessage::kContentBizcard,
                                                     [&](auto& m) { m.setExtraContent(content); }));
    show();

    // The two cards that must stay silent, one without content and one in multi-select, are
    // clicked first, so the empty list speaks for both before the real clicks add to it.
    click(empty->bkImageView(), {20, 20});
    click(ticked->bkImageView(), {20, 20});
    EXPECT_TRUE(services->cards.empty());

    // The avatar passes its press on: a click on it is a click on the card.
    click(card->btnCardIcon(), {10, 10});
    click(card->lblCardName(), {2, 2});
    ASSERT_EQ(services->cards.size(), 2U);
    EXPECT_EQ(services->cards[0].userUniId, "li.na");
    EXPECT_EQ(services->cards[0].name, "李娜");
    EXPECT_EQ(services->cards[0].photoResId, "res-li");
    // The click fell on the avatar, yet the rect is that of the whole card background.
    EXPECT_EQ(services->cards[0].rect,
              QRect(card->bkImageView()->mapTo(&window, QPoint()), card->bkImageView()->size()));
}

// Ten lines go in and four are shown, the last ending in an ellipsis. The extra content already
// holds a title for the subtitle, so no page is asked for although the message has a record id.
TEST_F(RecordBubblesTest, RecordPreviewShowsFourLinesAndTheRowIsSizedForFour) {
    TqFakeBubbleDelegate delegate;
    QStringList lines;
    for (int i = 1; i <= 10; ++i) {
        lines << QStringLiteral("张伟：第%1条消息").arg(i);
    }
    auto* bubble = dynamic_cast<TqMsgRecordBubble*>(
        build(delegate, TqModelUserMessage::kContentMerged, [&](TqModelUserMessage& m) {
            m.message = ("\n" + lines.join('\n') + "\n").toStdString();
            m.setExtraContent(R"({"userInfos":{"title":"张伟和李娜"},"userMessages":[]})");
            m.extraProp = R"({"combinedMessageId":9001})";
        }));
    ASSERT_NE(bubble, nullptr);
    save(QStringLiteral("bubble-record"));

    const QStringList shown = bubble->lblContent()->text().split('\n');
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown[3].endsWith(QChar(0x2026))) << shown[3].toStdString();
    EXPECT_EQ(bubble->subTitle(), "张伟和李娜的消息记录");
    EXPECT_EQ(bubble->lblTitle()->text(), "消息记录");
    EXPECT_TRUE(services->pages.empty());

    const qreal t13 = TqUIUtils::fontHeightWithFont(tq::kitFont(13));
    const qreal t14 = TqUIUtils::fontHeightWithFont(tq::kitFont(14));
    const auto stored = rows.back()->displaySizeValue();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->width(), 230);
    // Five lines of the 13 font, one of the 14 and 6 + 1 + 6 + 6 = 19 between them. With line
    // heights of 18 and 20, say, that would be 90 + 20 + 19 = 129.
    EXPECT_NEAR(stored->height(), t13 + 6 + 1 + 6 + t14 + 6 + 4 * t13, 0.01);
    // Rounded up because a widget's height is a whole number while four font lines may not be.
    EXPECT_LE(bubble->lblContent()->height(), std::ceil(4 * t13));
}

// Measuring answers from the stored size without looking at the message again;
// updateMsgRecordContentSize measures anew. When the size is the same it returns false and asks
// nothing; when it differs it stores the new size, zeroes msgHeight and asks the delegate for a
// re-measure.
TEST_F(RecordBubblesTest, RecordSizeIsKeptUntilItChanges) {
    TqFakeBubbleDelegate delegate;
    auto row = tqMessageRow(TqModelUserMessage::kContentMerged);
    row->userMsg->message = "一行";
    double width = 0;
    double height = 0;
    TqMsgRecordBubble::calcMsgCellHeight(*row, &delegate, 400, width, height, nullptr);
    const auto first = row->displaySize;
    EXPECT_EQ(width, 230);
    EXPECT_FALSE(TqMsgRecordBubble::updateMsgRecordContentSize(row, &delegate));
    row->userMsg->message = "一行\n两行\n三行";
    // Given a value other than 0, so that the reset to 0 further down can be seen.
    row->msgHeight = 80;
    // The stored size answers until it is measured again.
    double again = 0;
    TqMsgRecordBubble::calcMsgCellHeight(*row, &delegate, 400, width, again, nullptr);
    // Both started from 0, so equal results mean that the size of one line was used for a message
    // that now has three.
    EXPECT_EQ(again, height);
    EXPECT_TRUE(TqMsgRecordBubble::updateMsgRecordContentSize(row, &delegate));
    EXPECT_NE(row->displaySize, first);
    EXPECT_EQ(row->msgHeight, 0);
    EXPECT_EQ(delegate.asked, std::vector<std::string>{"size"});
}

// Without a title in the message, the bubble shows the plain subtitle and asks for page 1 with 15
// messages. The answer changes the subtitle only when its stateCode is 0 and its userInfos has a
// title; an entry such as u1 does not stand in for it.
TEST_F(RecordBubblesTest, RecordSubtitleFromTheAnswerForItsFirstPage) {
    TqFakeBubbleDelegate delegate;
    struct Case {
        std::int32_t stateCode;
        std::map<std::string, std::string> userInfos;
        QString expected;
    };
    const std::vector<Case> cases{
        {0, {{"title", "王芳"}, {"u1", "王芳|p1"}}, "王芳的消息记录"},
        {0, {{"u1", "王芳|p1"}}, "消息记录"},
        {-3, {{"title", "王芳"}}, "消息记录"},
    };
    for (const auto& c : cases) {
        // Both lists are emptied so that index 0 is the request made by this round's bubble.
        services->pages.clear();
        services->pageAnswers.clear();
        auto* bubble = dynamic_cast<TqMsgRecordBubble*>(
            build(delegate, TqModelUserMessage::kContentMerged, [](TqModelUserMessage& m) {
                m.message = "王芳：你好";
                m.extraProp = R"({"combinedMessageId":77})";
            }));
        EXPECT_EQ(bubble->subTitle(), "消息记录");
        ASSERT_EQ(services->pages.size(), 1U);
        EXPECT_EQ(services->pages[0], std::make_tuple(std::uint64_t{77}, 1, 15));
        TqMessagePage page;
        page.stateCode = c.stateCode;
        page.userInfos = c.userInfos;
        services->pageAnswers[0](page);
        EXPECT_EQ(bubble->subTitle(), c.expected);
        EXPECT_EQ(bubble->lblSubTitle()->property("tqFullText").toString(), c.expected);
    }
    // An answer for a bubble that is gone is dropped.
    services->pageAnswers.clear();
    auto* gone = build(delegate, TqModelUserMessage::kContentMerged,
                       [](auto& m) { m.extraProp = R"({"combinedMessageId":78})"; });
    // Deleting a child widget also takes it off its parent's list, so the window will not delete
    // it again.
    delete gone;
    TqMessagePage late;
    late.userInfos = {{"title", "x"}};
    // at(0) throws if the bubble had asked for nothing, where [0] would read past the end.
    services->pageAnswers.at(0)(late);
}

// bNew is true from a chat and false from inside a record window. The bubble in multi-select and
// the one without a combinedMessageId open nothing, so four clicks leave two entries, in the order
// of the clicks.
TEST_F(RecordBubblesTest, RecordClickOpensAnewFromAChatAndPushesInsideTheWindow) {
    TqFakeBubbleDelegate chat;
    TqFakeBubbleDelegate inRecord(kMessageSourceChatRecord);
    TqFakeBubbleDelegate selecting;
    selecting.multiSelect = true;
    const auto record = [](TqModelUserMessage& m) {
        m.message = "李娜：方案";
        m.setExtraContent(R"({"userInfos":{"title":"李娜"}})");
        m.extraProp = R"({"combinedMessageId":9001})";
    };
    auto* fromChat = build(chat, TqModelUserMessage::kContentMerged, record);
    auto* inside = build(inRecord, TqModelUserMessage::kContentMerged, record);
    auto* ticked = build(selecting, TqModelUserMessage::kContentMerged, record);
    // The title is a number here, not a string, so the subtitle stays the plain one.
    auto* noId = build(chat, TqModelUserMessage::kContentMerged,
                       [](auto& m) { m.setExtraContent(R"({"userInfos":{"title":3}})"); });
    show();
    for (auto* bubble : {fromChat, inside, ticked, noId}) {
        click(bubble->bkImageView(), {30, 30});
    }
    ASSERT_EQ(services->opened.size(), 2U);
    EXPECT_EQ(services->opened[0].id, 9001U);
    EXPECT_EQ(services->opened[0].title, "李娜的消息记录");
    EXPECT_TRUE(services->opened[0].bNew);
    EXPECT_FALSE(services->opened[1].bNew);
    EXPECT_EQ(dynamic_cast<TqMsgRecordBubble*>(noId)->subTitle(), "消息记录");
}

// The shown text ends in the four characters 发送验证, which the message itself does not contain, and
// only they are a link. The invite carries the name and photo set on the conversation below.
TEST_F(RecordBubblesTest, LinkNoticeInvitesOnlyFromItsFourCharacters) {
    TqFakeBubbleDelegate single(kMessageSourceChat, TqModelConversation::kSinglePerson);
    single.conversation()->conversationModel.name = "李娜";
    single.conversation()->conversationModel.photoResId = "res-li";
    auto* bubble = dynamic_cast<TqLinkTextBubble*>(
        build(single, TqModelUserMessage::kContentSystemLinks, [](TqModelUserMessage& m) {
            m.message = "对方开启了好友验证，你还不是他（她）好友。请先";
        }));
    auto* emptyNotice = dynamic_cast<TqLinkTextBubble*>(
        build(single, TqModelUserMessage::kContentSystemLinks, [](auto&) {}));
    save(QStringLiteral("bubble-link-notice"));
    ASSERT_NE(bubble, nullptr);
    // An empty notice has no text field at all, so lblText() can be null.
    EXPECT_EQ(emptyNotice->lblText(), nullptr);
    // rows[0] belongs to the notice with text, which was built first. The row has to be at least 4
    // wider than the wrapped text.
    EXPECT_GE(rows[0]->msgWidth,
              TqUIUtils::textSizeWithFont(
                  tq::kitFont(12), TqLinkTextBubble::displayText(*rows[0]->userMsg), kRecordWidth)
                      .width() +
                  4);

    TqLinkTextField* field = bubble->lblText();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->toPlainText().endsWith("发送验证"));
    const auto links = field->hyperlinkInfos();
    ASSERT_FALSE(links.empty());
    EXPECT_EQ(links.front().length, 4);
    // The link's rect is fractional; toAlignedRect gives the smallest whole rect around it, whose
    // centre is then clicked.
    const QRect link = links.front().rect.toAlignedRect();
    // Both misses are at the height of the link, so they show that being on the same line is not
    // enough.
    click(field, {link.left() - 30, link.center().y()});
    click(field, {2, link.center().y()});
    EXPECT_TRUE(services->invites.empty());
    click(field, link.center());
    ASSERT_EQ(services->invites.size(), 1U);
    EXPECT_EQ(services->invites[0].name, "李娜");
    EXPECT_EQ(services->invites[0].photoResId, "res-li");
    EXPECT_EQ(services->invites[0].userUniId, "peer");
}

// The notice is shown as it was measured: plain, its line breaks and blanks
// kept, so the text fills the rows it was given and no more.
TEST_F(RecordBubblesTest, LinkNoticeKeepsItsLineBreaksAsMeasured) {
    TqFakeBubbleDelegate single(kMessageSourceChat, TqModelConversation::kSinglePerson);
    auto* bubble = dynamic_cast<TqLinkTextBubble*>(
        build(single, TqModelUserMessage::kContentSystemLinks,
              [](TqModelUserMessage& m) { m.message = "第一行\n<b>第二行</b>  两个空格\n请先"; }));
    save(QStringLiteral("bubble-link-notice-lines"));
    ASSERT_NE(bubble, nullptr);
    TqLinkTextField* field = bubble->lblText();
    ASSERT_NE(field, nullptr);
    // Rich text would lose the tags and fold the two blanks into one, so equality with this text
    // shows that nothing was interpreted.
    const QString text = TqLinkTextBubble::displayText(*rows[0]->userMsg);
    EXPECT_EQ(field->toPlainText(), text);
    const QSizeF measured = TqUIUtils::textSizeWithFont(tq::kitFont(12), text, kRecordWidth);
    const qreal line = TqUIUtils::fontHeightWithFont(tq::kitFont(12));
    // Half a line either way leaves room for rounding, while a whole row more or less than
    // measured would fail.
    EXPECT_NEAR(field->heightForWidth(field->width()), measured.height(), line / 2);
    EXPECT_GE(field->height(), measured.height());
    // The link is still the last four characters, on the last line.
    const auto links = field->hyperlinkInfos();
    ASSERT_EQ(links.size(), 1U);
    EXPECT_EQ(links.front().length, 4);
    // The link is on the third line, so two whole lines lie above it, less 1 for rounding.
    EXPECT_GT(links.front().rect.top(), 2 * line - 1);
}

// Code 0 gives the success text. Any other code here shows its description if there is one, as
// 1103 does; an empty or absent description falls back to the general failure text.
TEST_F(RecordBubblesTest, LinkNoticeToastsTheOutcome) {
    TqFakeBubbleDelegate single(kMessageSourceChat, TqModelConversation::kSinglePerson);
    auto* bubble = dynamic_cast<TqLinkTextBubble*>(build(
        single, TqModelUserMessage::kContentSystemLinks, [](auto& m) { m.message = "请先"; }));
    show();
    struct Case {
        std::int32_t code;
        std::optional<std::string> desc;
        QString toast;
    };
    const std::vector<Case> cases{
        {0, std::nullopt, "联系人邀请已经发送，等待对方验证中，可在新联系人中查看"},
        {1103, std::string("对方已经是你的联系人"), "对方已经是你的联系人"},
        {5, std::string(), "联系人邀请发送失败"},
        {-14, std::nullopt, "联系人邀请发送失败"},
    };
    for (const auto& c : cases) {
        services->invites.clear();
        bubble->addContactClicked();
        ASSERT_EQ(services->invites.size(), 1U);
        services->invites[0].cb(c.code, c.desc);
        // findChild returns a single toast even if several exist, so the text check also demands
        // that the one found belongs to this round.
        const auto* toast = window.findChild<TqToastGeneralView*>();
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->text(), c.toast);
        EXPECT_EQ(toast->type(), TqToastGeneralView::kNormal);
    }
}

TEST_F(RecordBubblesTest, LinkNoticeWithoutAConversationAsksNothing) {
    TqFakeBubbleDelegate single(kMessageSourceChat, TqModelConversation::kSinglePerson);
    // Set before the build, which asks the delegate for its conversation and hands it to the
    // bubble. The click must then come back without an invite.
    single.withoutConversation = true;
    auto* bubble = dynamic_cast<TqLinkTextBubble*>(build(
        single, TqModelUserMessage::kContentSystemLinks, [](auto& m) { m.message = "请先"; }));
    ASSERT_NE(bubble, nullptr);
    bubble->addContactClicked();
    EXPECT_TRUE(services->invites.empty());
}
