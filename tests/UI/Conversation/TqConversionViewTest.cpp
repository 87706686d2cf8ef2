#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include <chrono>

#include "Business/TqBuzEvents.h"
#include "Controls/TqKitActivityIndicator.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Contacts/TqSearchPanelFakes.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Conversation/TqConversationRowDelegate.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqGroupChatFakes.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

const QTimeZone kZone(8 * 3600);
// Tuesday 15 December 2026, 10:00 at +8.
const std::int64_t kNow = QDateTime(QDate(2026, 12, 15), QTime(10, 0), kZone).toMSecsSinceEpoch();

std::uint64_t minutesAgo(int minutes) {
    return static_cast<std::uint64_t>(kNow - std::int64_t{minutes} * 60'000);
}

TqResourceImage pngOf(QColor color) {
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    TqResourceImage picture;
    picture.bytes = std::make_shared<const tq::Bytes>(bytes.begin(), bytes.end());
    picture.size = {96, 96};
    return picture;
}

std::shared_ptr<const TqModelUserMessage> message(std::uint64_t time, const char* text,
                                                  std::int32_t sendingState = 0,
                                                  std::int32_t direction = 1) {
    TqModelUserMessage m = *tqMessageAt(time);
    m.message = text;
    m.sendingState = sendingState;
    m.direction = direction;
    return std::make_shared<const TqModelUserMessage>(m);
}

// The rows of the review screenshot, in list order.
std::vector<TqModelConversation> reviewRows() {
    std::vector<TqModelConversation> rows;
    auto pinned = tqConversation("pinned@a.example", 1, minutesAgo(30), 2);
    pinned.name = "置顶的项目组";
    pinned.photoResId = "blue_1";
    pinned.lastMsg = message(minutesAgo(30), "今天下午三点开会");
    rows.push_back(pinned);

    auto selected = tqConversation("selected@a.example", 0, minutesAgo(60), 0);
    selected.name = "王小明";
    selected.lastMsg = message(minutesAgo(60), "好的，收到");
    rows.push_back(selected);

    auto muted = tqConversation("Qun-7@a.example", 0, minutesAgo(60 * 24), 3, 0);
    muted.name = "免打扰的群";
    muted.group = tqGroup(1);
    muted.lastMsg = message(minutesAgo(60 * 24), "周报已上传");
    rows.push_back(muted);

    auto many = tqConversation("many@a.example", 0, minutesAgo(60 * 24 * 3), 120);
    many.name = "未读很多的人";
    many.photoResId = "green_1";
    many.lastMsg =
        message(minutesAgo(60 * 24 * 3), "这是一条很长很长的消息，长到一行放不下需要截断");
    rows.push_back(many);

    auto draft = tqConversation("Qun-8@a.example", 0, minutesAgo(60 * 24 * 10), 0, 0);
    draft.name = "有草稿的群";
    draft.group = tqGroup(0, {55, 1});
    draft.lastMsg = message(minutesAgo(60 * 24 * 12), "旧消息");
    draft.draftMsg = message(minutesAgo(60 * 24 * 10), "还没写完的话", -1);
    rows.push_back(draft);

    auto failed = tqConversation("failed@a.example", 0, minutesAgo(60 * 24 * 400), 0);
    failed.name = "发送失败";
    failed.lastMsg = message(minutesAgo(60 * 24 * 400), "没有发出去", -2);
    rows.push_back(failed);

    auto outer = tqConversation("u9@b.example", 0, minutesAgo(60 * 24 * 401), 1);
    outer.name = "外单位联系人";
    outer.lastMsg = message(minutesAgo(60 * 24 * 401), "你好");
    rows.push_back(outer);
    return rows;
}

class ConversionViewTest : public ::testing::Test {
protected:
    void build(std::vector<TqModelConversation> rows) {
        holderFake.stored = std::move(rows);
        services->imageAnswer = [](const std::string& key) -> std::optional<TqResourceImage> {
            if (key == "blue_96") {
                return pngOf(QColor(70, 130, 220));
            }
            if (key == "green_96") {
                return pngOf(QColor(60, 170, 110));
            }
            return std::nullopt;
        };
        controller = std::make_unique<TqConversionViewController>(
            services, holderFake.make(), paneServices, std::make_shared<TqFakeGroupChatServices>());
        controller->setSvrOrg(tqMakeAccount("a.example", "me"));
        window.resize(700, 560);
        QWidget* view = controller->view();
        view->setParent(&window);
        view->setGeometry(window.rect());
        controller->listModel()->setNow([] { return kNow; });
        controller->listModel()->setTimeZone(kZone);
        ASSERT_TRUE(tqUiShowWindow(window));
    }

    QImage grabbed() { return window.grab().toImage(); }
    // The window drawn with every glyph blended by the painter, none of the
    // rows' kept pixels used.
    QImage drawnGlyphByGlyph() {
        controller->rowDelegate()->setKeepsPixels(false);
        const QImage image = grabbed().convertToFormat(QImage::Format_RGB32);
        controller->rowDelegate()->setKeepsPixels(true);
        return image;
    }
    // A point of row `row` in the window.
    QPoint rowPoint(int row, int x, int y) const {
        return QPoint(x, TqConversionViewController::kSearchHeight + row * 72 + y);
    }

    std::shared_ptr<TqFakeConversationServices> services =
        std::make_shared<TqFakeConversationServices>();
    std::shared_ptr<TqFakeChatPaneServices> paneServices =
        std::make_shared<TqFakeChatPaneServices>();
    TqFakeHolder holderFake;
    QWidget window;
    std::unique_ptr<TqConversionViewController> controller;
};

TEST_F(ConversionViewTest, RowsShowTheirStatesInTheReviewScreenshot) {
    build(reviewRows());
    controller->conversationTable()->setCurrentIndex(controller->listModel()->index(1));
    // The group member lookup answers for a received group message later.
    tqUiDrain();
    const QImage image = grabbed();
    image.save(tqUiScreenshotPath("conversation", "list"));

    // Pinned shade, selection, white rows and the divider from x 12.
    EXPECT_EQ(image.pixelColor(rowPoint(0, 200, 66)), QColor(242, 242, 242));
    const QColor selectedFill = image.pixelColor(rowPoint(1, 200, 66));
    EXPECT_LT(selectedFill.red(), 255);
    EXPECT_EQ(image.pixelColor(rowPoint(2, 200, 66)), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(rowPoint(2, 20, 71)), QColor(235, 235, 239));
    EXPECT_EQ(image.pixelColor(rowPoint(2, 6, 71)), QColor(Qt::white));
    // Downloaded avatars fill their square.
    EXPECT_EQ(image.pixelColor(rowPoint(0, 34, 40)), QColor(70, 130, 220));
    EXPECT_EQ(image.pixelColor(rowPoint(3, 34, 40)), QColor(60, 170, 110));
    EXPECT_EQ(services->imageKeys, (std::vector<std::string>{"blue_96", "green_96"}));
    // The right side shows the chosen conversation's pane: its header line
    // and its body.
    EXPECT_EQ(image.pixelColor(500, 49), QColor(234, 234, 239));
    EXPECT_EQ(image.pixelColor(500, 300), QColor(Qt::white));
}

TEST_F(ConversionViewTest, ARightClickRingAndANewMessageRedrawOnlyTheirRow) {
    build(reviewRows());
    auto* model = controller->listModel();
    std::vector<int> changed;
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int row = from.row(); row <= to.row(); ++row) {
                             changed.push_back(row);
                         }
                     });
    int resets = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    model->setRightSelected(controller->conversationList()->entryAt(2));
    EXPECT_EQ(changed, std::vector<int>{2});
    tqUiDrain();
    const QImage ring = grabbed();
    EXPECT_EQ(ring.pixelColor(rowPoint(2, 125, 4)), QColor(0xE2, 0xE2, 0xE2));

    changed.clear();
    // A moved row keeps its persistent index: the model told the move.
    const QPersistentModelIndex failedRow(model->index(5));
    const QPersistentModelIndex outerRow(model->index(6));
    TqNotification::post("a.example", TqUpdateConversationEvent{
                                          {tqConversation("failed@a.example", 0, minutesAgo(1), 4)},
                                          TqConversationUpdate::newMessages});
    EXPECT_EQ(changed, std::vector<int>{1});
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(model->index(1).data().toString(), "发送失败");
    EXPECT_EQ(failedRow.row(), 1);
    EXPECT_EQ(outerRow.row(), 6);
}

TEST_F(ConversionViewTest, ASenderPrefixArrivesLateOnlyForTheMessageStillShown) {
    auto group = tqConversation("Qun-9@a.example", 0, minutesAgo(5), 1, 0);
    group.group = tqGroup(0);
    TqModelUserMessage received = *message(minutesAgo(5), "大家好", 0, 2);
    received.sender = "u2";
    received.dialogId = "Qun-9@a.example";
    received.messageType = 2;
    group.lastMsg = std::make_shared<const TqModelUserMessage>(received);
    build({group});
    auto* model = controller->listModel();
    auto entry = controller->conversationList()->entryAt(0);
    ASSERT_EQ(services->senderQueries.size(), 1u);
    EXPECT_EQ(services->senderQueries[0].userUniId, "u2");
    EXPECT_TRUE(model->summary(*entry).empty());

    TqModelGroupMember member;
    member.name = "李雷";
    services->senderQueries[0].cb(member);
    ASSERT_FALSE(model->summary(*entry).empty());
    EXPECT_EQ(model->summary(*entry).back().text, "李雷: 大家好");

    // A newer message arrives; the answer for it comes after another one.
    TqModelUserMessage newer = received;
    newer.sendTime = minutesAgo(1);
    newer.message = "第二条";
    auto update = tqConversation("Qun-9@a.example", 0, 0, -1, 0);
    update.lastMsg = std::make_shared<const TqModelUserMessage>(newer);
    TqNotification::post("a.example",
                         TqUpdateConversationEvent{{update}, TqConversationUpdate::newMessages});
    // Until its answer the row keeps the previous summary.
    EXPECT_EQ(model->summary(*entry).back().text, "李雷: 大家好");
    ASSERT_EQ(services->senderQueries.size(), 2u);
    TqNotification::post(
        "a.example",
        TqUpdateConversationEvent{{tqConversation("Qun-9@a.example", 0, minutesAgo(0), -1, 0)},
                                  TqConversationUpdate::newMessages});
    // The late answer belongs to a message no longer shown.
    member.name = "韩梅梅";
    services->senderQueries[1].cb(member);
    EXPECT_EQ(model->summary(*entry).back().text, "text");
}

// The row keeps what it drew while nothing changes: a changed row must
// paint as a fresh list would paint it, and a text far longer than its
// field as its beginning does.
TEST_F(ConversionViewTest, ARowPaintsWhatItShowsNowAndAVeryLongTextAsItsBeginning) {
    const auto rowImage = [this] {
        // A list built again into the shown window shows once it is shown.
        controller->view()->show();
        tqUiDrain();
        return grabbed().copy(QRect(rowPoint(0, 0, 0), QSize(250, 72)));
    };
    const auto conversation = [](const QString& name, const QString& text) {
        auto row = tqConversation("long@a.example", 0, minutesAgo(5), 3);
        row.name = name.toStdString();
        row.lastMsg = message(minutesAgo(5), text.toStdString().c_str());
        return row;
    };
    const QString longName = QStringLiteral("名字很长的同事").repeated(40);
    const QString longText = QStringLiteral("这是一条很长的消息, ").repeated(800);

    build({conversation(longName, longText)});
    const QImage longRow = rowImage();
    build({conversation(longName.left(60), longText.left(100))});
    EXPECT_EQ(rowImage(), longRow);

    // Chinese text is shaped only as far as a beginning that runs past the
    // field: the row shows what a text of just that beginning shows.
    const QString wideText = QStringLiteral("明天上午十点的会议改到三楼会议室").repeated(50);
    build({conversation(QStringLiteral("王小明"), wideText)});
    const QImage wideRow = rowImage();
    build({conversation(QStringLiteral("王小明"), wideText.left(15))});
    EXPECT_EQ(rowImage(), wideRow);

    build({conversation(longName, longText)});
    rowImage();
    const auto changed = conversation(QStringLiteral("王小明"), QStringLiteral("好的"));
    TqNotification::post("a.example",
                         TqUpdateConversationEvent{{changed}, TqConversationUpdate::newMessages});
    TqNotification::post("a.example",
                         TqUpdateConversationEvent{{changed}, TqConversationUpdate::dialogRecords});
    const QImage changedRow = rowImage();
    build({changed});
    EXPECT_EQ(rowImage(), changedRow);
    EXPECT_NE(changedRow, longRow);
}

// A line shown again is copied from the pixels it drew at the same place
// over the same row colour: the window repainted from them shows what
// drawing every glyph shows.
TEST_F(ConversionViewTest, RowsRepaintedFromTheirKeptLinesShowWhatTheirGlyphsDraw) {
    build(reviewRows());
    controller->conversationTable()->setCurrentIndex(controller->listModel()->index(1));
    tqUiDrain();
    for (int paint = 0; paint < 3; ++paint) {
        window.repaint();
    }
    const QImage shown = static_cast<const QImage&>(*window.backingStore()->paintDevice())
                             .copy(window.rect())
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, drawnGlyphByGlyph());
}

// A line drawn for the first time is put together from its glyphs' kept
// pixels, and where glyphs reach the same pixels (touching letters, stacked
// accents) the later one is drawn over the earlier: the window shows what
// drawing every glyph shows, in every row colour and pen.
TEST_F(ConversionViewTest, LinesPutTogetherFromTheirGlyphsShowWhatTheirGlyphsDraw) {
    struct Row {
        const char* name;
        const char* text;
        int pinned;
        int unread;
    };
    const Row texts[] = {
        {"AVAWAY Today", "To WAVE: fi fl ffi 1234567890", 1, 0},
        {"第1234号", "第1234号：明天上午十点的会议改到三楼会议室。", 0, 2},
        {"Zoë Ångström", "Stacked e\u0301\u0301\u0301 and a\u0308\u0323 marks", 0, 0},
        {"表情 \U0001F44D", "好的 \U0001F600 收到 \u263A", 1, 1},
        {"مرحبا", "שלום עולם 123 mixed", 0, 0},
        {"ภาษาไทย", "ที่นี่ มีน้ำ Ελληνικά Кириллица", 0, 5},
    };
    std::vector<TqModelConversation> rows;
    int minutes = 1;
    for (const Row& row : texts) {
        auto conversation = tqConversation("row" + std::to_string(minutes) + "@a.example",
                                           row.pinned, minutesAgo(minutes), row.unread);
        conversation.name = QString::fromUtf8(row.name).toStdString();
        conversation.lastMsg = message(minutesAgo(minutes), row.text);
        rows.push_back(conversation);
        minutes += 7;
    }
    build(rows);
    controller->conversationTable()->setCurrentIndex(controller->listModel()->index(2));
    tqUiDrain();
    window.repaint();
    const auto shown = [this] {
        return static_cast<const QImage&>(*window.backingStore()->paintDevice())
            .copy(window.rect())
            .convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(shown(), drawnGlyphByGlyph());
    EXPECT_GE(controller->rowDelegate()->composedLineCount(), 8u);

    // Accents stacked on one letter, and strokes through letters, reach the
    // same pixels as their letter: each is drawn over what the glyphs before
    // it left there.
    auto stacked = tqConversation("stacked@a.example", 0, minutesAgo(3), 0);
    stacked.name = "e\u0301\u0301\u0301";
    stacked.lastMsg = message(minutesAgo(3), "a\u0308\u0323 s\u0336t\u0336 o\u0338 \u5FC3\u20E0");
    build({stacked});
    controller->view()->show();
    tqUiDrain();
    window.repaint();
    EXPECT_EQ(shown(), drawnGlyphByGlyph());
    EXPECT_EQ(controller->rowDelegate()->composedLineCount(), 3u);
}

// The current day is worked out once and again when the clock leaves it,
// forwards or backwards.
TEST_F(ConversionViewTest, TimeTextsFollowTheClockAcrossMidnight) {
    const std::int64_t evening =
        QDateTime(QDate(2026, 12, 15), QTime(23, 50), kZone).toMSecsSinceEpoch();
    auto row = tqConversation("clock@a.example", 0, static_cast<std::uint64_t>(evening), 0);
    row.lastMsg = message(static_cast<std::uint64_t>(evening), "晚上好");
    build({row});
    std::int64_t now = evening + 5 * 60'000;
    TqConversationListModel* model = controller->listModel();
    model->setNow([&now] { return now; });
    TqConversationItemUIModel* entry = TqConversationListModel::entryOf(model->index(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(model->timeText(*entry), QStringLiteral("23:50"));
    now += 20 * 60'000;  // 00:15 the next day
    EXPECT_EQ(model->timeText(*entry), QStringLiteral("昨天"));
    now -= 20 * 60'000;
    EXPECT_EQ(model->timeText(*entry), QStringLiteral("23:50"));
    now += 10 * 24 * 3600'000LL;
    EXPECT_EQ(model->timeText(*entry), QStringLiteral("12/15"));
}

TEST_F(ConversionViewTest, TenThousandRowsPaintOnlyWhatIsVisible) {
    std::vector<TqModelConversation> rows;
    for (int i = 0; i < 10000; ++i) {
        rows.push_back(tqConversation("d" + std::to_string(i), 0, minutesAgo(i), i % 3));
    }
    build(std::move(rows));
    auto* table = controller->conversationTable();
    const auto before = controller->rowDelegate()->paintCount();
    table->verticalScrollBar()->setValue(72 * 5000);
    table->viewport()->repaint();
    const auto painted = controller->rowDelegate()->paintCount() - before;
    const int visible = table->viewport()->height() / 72 + 2;
    EXPECT_GT(painted, 0u);
    EXPECT_LE(painted, static_cast<std::uint64_t>(visible));
}

TEST_F(ConversionViewTest, TheSpinnerShowsUntilTheFirstLoad) {
    holderFake.immediate = false;
    build({tqConversation("a", 0, minutesAgo(1))});
    EXPECT_TRUE(controller->progressIndicator()->isAnimating());
    EXPECT_EQ(controller->listModel()->rowCount(), 0);
    holderFake.answer();
    EXPECT_FALSE(controller->progressIndicator()->isAnimating());
    EXPECT_EQ(controller->listModel()->rowCount(), 1);
}

}  // namespace

namespace {

// An avatar whose fetch failed is asked again when a row needs it next,
// but not more than once a minute; one under way is not asked twice.
TEST_F(ConversionViewTest, AFailedAvatarIsAskedAgainAtMostOnceAMinute) {
    TqScopedVirtualClock clock;
    build({});
    TqConversationListModel& model = *controller->listModel();
    bool serverHasIt = false;
    services->imageAnswer = [&](const std::string&) -> std::optional<TqResourceImage> {
        if (serverHasIt) {
            return pngOf(QColor(200, 60, 60));
        }
        return std::nullopt;
    };
    services->imageKeys.clear();
    const std::optional<std::string> red("red");
    EXPECT_TRUE(model.avatar(red).isNull());
    EXPECT_TRUE(model.avatar(red).isNull());
    EXPECT_EQ(services->imageKeys, std::vector<std::string>{"red_96"});

    clock->advance(TqConversationListModel::kAvatarRetryInterval - std::chrono::seconds(1));
    EXPECT_TRUE(model.avatar(red).isNull());
    EXPECT_EQ(services->imageKeys.size(), 1u);
    clock->advance(std::chrono::seconds(1));
    serverHasIt = true;
    model.avatar(red);
    EXPECT_EQ(services->imageKeys.size(), 2u);
    EXPECT_EQ(model.avatar(red).pixelColor(10, 10), QColor(200, 60, 60));
    clock->advance(TqConversationListModel::kAvatarRetryInterval * 2);
    model.avatar(red);
    EXPECT_EQ(services->imageKeys.size(), 2u) << "an avatar that came is kept";

    // No answer yet: not asked again, however long it takes.
    services->imageAnswer = nullptr;
    const std::optional<std::string> slow("slow");
    model.avatar(slow);
    clock->advance(TqConversationListModel::kAvatarRetryInterval * 3);
    model.avatar(slow);
    EXPECT_EQ(services->imageKeys, (std::vector<std::string>{"red_96", "red_96", "slow_96"}));
}

}  // namespace

namespace {

TEST_F(ConversionViewTest, TypingIntoTheStripHidesTheListAndClearingChoosesItsRowAgain) {
    // A recording popup in place of the application's.
    TqFTSResultView::install([] { return std::make_unique<TqFakeFTSResultView>(); });
    struct PopupUninstall {
        ~PopupUninstall() { TqFTSResultView::install(nullptr); }
    } popupUninstall;
    build(reviewRows());
    TqSearchView* panel = controller->searchPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), controller->searchStrip());
    EXPECT_EQ(panel->geometry(), QRect(0, 0, TqConversionViewController::kLeftColumnWidth,
                                       TqConversionViewController::kSearchHeight));
    controller->conversationTable()->setCurrentIndex(controller->listModel()->index(1));
    tqUiDrain();

    window.activateWindow();
    ASSERT_TRUE(tqUiRunUntil([&] { return window.isActiveWindow(); }));
    panel->searchField()->textField()->setFocus(Qt::MouseFocusReason);
    tqUiDrain();
    QTest::keyClicks(panel->searchField()->textField(), QStringLiteral("wang"));
    tqUiDrain();
    EXPECT_TRUE(controller->conversationTable()->isHidden());
    QWidget* results = panel->searchResultView();
    EXPECT_FALSE(results->isHidden());
    EXPECT_EQ(results->geometry(),
              QRect(0, TqConversionViewController::kSearchHeight,
                    TqConversionViewController::kLeftColumnWidth,
                    window.height() - TqConversionViewController::kSearchHeight));
    grabbed().save(tqUiScreenshotPath("conversation", "list-searching"));

    // The cleared search gives the list back with its current row chosen.
    panel->cancelSearch();
    tqUiDrain();
    EXPECT_FALSE(controller->conversationTable()->isHidden());
    EXPECT_TRUE(results->isHidden());
    EXPECT_EQ(controller->conversationTable()->currentIndex().row(), 1);
    EXPECT_TRUE(controller->conversationTable()->selectionModel()->isRowSelected(1));
}

}  // namespace
