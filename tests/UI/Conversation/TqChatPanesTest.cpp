/*
 * Tests the right side of the chat tab, first pane by pane and then as a whole. ChatPaneTest
 * places a single, group or welcome pane in a window under a virtual clock; its tests show a chat
 * with setCurrentChat(), advance the clock until a question for the online state is due, answer it
 * through the fake services and read the header. The tab tests build the whole controller over
 * fakes, click rows by position and post removal events, then check which pane is shown, what was
 * marked read and which drafts were stored.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <chrono>

#include "Business/TqBuzEvents.h"
#include "Controls/TqKit.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqGroupChatFakes.h"
#include "UI/Conversation/TqGroupChatViewController.h"
#include "UI/Conversation/TqSingleChatViewController.h"
#include "UI/Conversation/TqWelcomeViewController.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

void click(QWidget& widget, QPoint at) { TqUiPointer(widget.window()).click(&widget, at); }

// A state code other than 0 stands for a refusal, as the 7 below does; the default is a good
// answer.
TqOnlineState online(std::vector<std::int64_t> types, std::string lastLoginTime = {},
                     std::int32_t stateCode = 0) {
    return {stateCode, std::move(types), std::move(lastLoginTime)};
}

// One pane in a window the size of the chat tab's right side.
class ChatPaneTest : public ::testing::Test {
protected:
    // Builds a pane for one person unless another type is given and puts it in place. The
    // reference stays good after the move, since only ownership passes to the fixture, but the
    // next single() or place() destroys the pane behind it. The model is kept in entry so that a
    // test can change it while the pane is shown.
    TqSingleChatViewController& single(std::string dialogId, std::int32_t dialogType = 2,
                                       std::string name = "王小明") {
        auto model = tqConversation(dialogId, 0, 100, 0, dialogType);
        model.name = name;
        model.photoResId = "p1";
        entry = std::make_shared<TqConversationItemUIModel>(model);
        auto made = std::make_unique<TqSingleChatViewController>(entry, services);
        auto& pane = *made;
        place(std::move(made));
        return pane;
    }
    void place(std::unique_ptr<TqBaseChatViewController> made) {
        pane = std::move(made);
        // The organisation is set before the view loads; its domain decides whether a person's
        // online state is shown.
        pane->setSvrOrg(tqMakeAccount("a.example", "me"));
        window.resize(560, 520);
        QWidget* view = pane->view();
        view->setParent(&window);
        view->setGeometry(window.rect());
        view->show();
        ASSERT_TRUE(tqUiShowWindow(window));
    }
    // Moves the virtual clock and runs what became due.
    void advance(std::chrono::milliseconds by) {
        clock->advance(by);
        tqUiDrain();
    }
    // Valid only while the fixture holds a single chat; the cast isn't checked.
    QLabel& state() { return *static_cast<TqSingleChatViewController&>(*pane).btnOnlineState(); }

    // Declared first and so destroyed last: the pane, declared last, goes while the clock, the
    // services and the window still exist.
    TqScopedVirtualClock clock;
    std::shared_ptr<TqFakeChatPaneServices> services = std::make_shared<TqFakeChatPaneServices>();
    TqConversationItem entry;
    QWidget window;
    std::unique_ptr<TqBaseChatViewController> pane;
};

TEST_F(ChatPaneTest, TheOnlineStateFollowsTheAnswersTable) {
    struct Case {
        const char* what;
        TqOnlineState answer;
        const QImage* image;
        QString text, toolTip;
    };
    // Type 3 counts as a computer and 1 as a phone, beside other types too: {1, 2} is a phone
    // alone. With neither, as in {2, 4}, the text says offline and the last login, if given, goes
    // to the tool tip.
    const std::vector<Case> cases = {
        {"both", online({3, 1}), &tq::images::imgPersonalOnlineAll(), "", "手机电脑在线"},
        // (The three pictures differ, so the table tells them apart.)
        {"computer", online({3}), &tq::images::imgPersonalOnlinePc(), "", "电脑在线"},
        {"phone", online({1, 2}), &tq::images::imgPersonalOnlinePhone(), "", "手机在线"},
        {"others count as offline", online({2, 4}, "2026-12-14 18:00"), nullptr, "[离线]",
         "最后在线时间 2026-12-14 18:00"},
        {"offline without a time", online({}), nullptr, "[离线]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& chat = single("u2@a.example");
        chat.setCurrentChat();
        EXPECT_TRUE(state().isVisibleTo(pane->view()));
        advance(1s);
        // The services are shared by the panes of this loop; the fake drops a question once
        // answered, so each round starts with none and finds its own here.
        ASSERT_EQ(services->onlineQueries.size(), 1u);
        EXPECT_EQ(services->onlineQueries[0].userUniId, "u2@a.example");
        services->answer(c.answer);
        if (c.image) {
            EXPECT_EQ(chat.onlineStateImage(), *c.image);
            // The image may hold more pixels than points, so the label is compared with its size
            // in points.
            EXPECT_EQ(state().size(), c.image->deviceIndependentSize().toSize());
        } else {
            EXPECT_TRUE(chat.onlineStateImage().isNull());
            EXPECT_EQ(state().palette().color(QPalette::WindowText), QColor(153, 153, 153));
        }
        EXPECT_EQ(state().text(), c.text);
        EXPECT_EQ(state().toolTip(), c.toolTip);
        // Nine points right of the name, on its centre line.
        EXPECT_EQ(state().x(), chat.name()->geometry().right() + 1 + 9);
        EXPECT_LE(std::abs(state().geometry().center().y() - chat.name()->geometry().center().y()),
                  1);

        // A refusal keeps what is shown.
        advance(60s);
        services->answer(online({}, "", 7));
        EXPECT_EQ(state().text(), c.text);
        chat.killCurrentChat(nullptr);
    }
}

TEST_F(ChatPaneTest, TheStateIsAskedOneSecondAfterShowingThenAMinuteAfterEachAnswer) {
    auto& chat = single("u2@a.example");
    chat.setCurrentChat();
    // The clock stops one millisecond short of the due time and then reaches it, which fixes the
    // delay at exactly 1 s; the minute below is bounded the same way by 59999 + 1.
    advance(999ms);
    EXPECT_TRUE(services->onlineQueries.empty());
    advance(1ms);
    ASSERT_EQ(services->onlineQueries.size(), 1u);
    // No second question while the first is out.
    advance(5min);
    EXPECT_EQ(services->onlineQueries.size(), 1u);
    services->answer(online({3}));
    // The five minutes spent waiting don't count: the minute starts with the answer.
    advance(59999ms);
    EXPECT_TRUE(services->onlineQueries.empty());
    advance(1ms);
    ASSERT_EQ(services->onlineQueries.size(), 1u);

    // Leaving: the late answer shows nothing and starts nothing.
    chat.killCurrentChat(nullptr);
    EXPECT_FALSE(chat.isPolling());
    // The question had gone out before the pane was left. The image stays at the computer of the
    // earlier answer although this one says phone.
    services->answer(online({1}));
    EXPECT_EQ(chat.onlineStateImage(), tq::images::imgPersonalOnlinePc());
    advance(10min);
    EXPECT_TRUE(services->onlineQueries.empty());

    // Shown again: one second, then the same rhythm.
    chat.setCurrentChat();
    advance(1s);
    ASSERT_EQ(services->onlineQueries.size(), 1u);
    // Shown once more while that question is out: its answer is stale and
    // the new question follows it.
    chat.setCurrentChat();
    advance(1s);
    EXPECT_EQ(services->onlineQueries.size(), 1u);
    services->answer(online({1}));
    EXPECT_EQ(chat.onlineStateImage(), tq::images::imgPersonalOnlinePc());
    // No time passes between the stale answer and this check: the follow-up is asked as soon as
    // that answer arrives, without waiting another second or minute.
    ASSERT_EQ(services->onlineQueries.size(), 1u);
    services->answer(online({1}));
    EXPECT_EQ(chat.onlineStateImage(), tq::images::imgPersonalOnlinePhone());
}

TEST_F(ChatPaneTest, OnlyPeopleOfTheOrganisationShowAStateAndOnlyPeopleGetTheButtonAndCard) {
    struct Case {
        std::string dialogId;
        std::int32_t dialogType;
        bool state, addButton;
    };
    const std::vector<Case> cases = {
        {"u2@a.example", 2, true, true},   {"u2@b.example", 2, false, true},
        {"m1@a.example", 1, false, false}, {"s1@a.example", 3, false, false},
        {"s2@a.example", 4, false, false}, {"n1@a.example", -3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialogId + " " + std::to_string(c.dialogType));
        services->cards.clear();
        services->pickers.clear();
        auto& chat = single(c.dialogId, c.dialogType);
        chat.setCurrentChat();
        // Two seconds are past the one-second delay, so an empty list means the pane didn't ask,
        // not that it is too early.
        advance(2s);
        EXPECT_EQ(services->onlineQueries.size(), c.state ? 1u : 0u);
        EXPECT_EQ(state().isVisibleTo(pane->view()), c.state);
        EXPECT_EQ(chat.btnAddPerson()->isVisibleTo(pane->view()), c.addButton);
        // The question is left unanswered, so it is taken out by hand; otherwise the next case
        // would count it too.
        services->onlineQueries.clear();

        click(*chat.name(), QPoint(4, 4));
        if (c.dialogType == 2) {
            ASSERT_EQ(services->cards.size(), 1u);
            EXPECT_EQ(services->cards[0].userUniId, c.dialogId);
            EXPECT_EQ(services->cards[0].name, "王小明");
            EXPECT_EQ(services->cards[0].photoResId, "p1");
            EXPECT_EQ(services->cards[0].rect, chat.name()->geometry());
            chat.btnAddPersonClicked();
            EXPECT_EQ(services->pickers, std::vector<std::vector<std::string>>{{c.dialogId}});
        } else {
            EXPECT_TRUE(services->cards.empty());
        }
        chat.killCurrentChat(nullptr);
    }
}

// A dialog listed from a message alone has no kind until the server's
// record of it comes, which may be after its pane was shown: then the
// person's button and online state come with it.
TEST_F(ChatPaneTest, APaneShownBeforeItsDialogsKindGetsThePersonsToolsWhenItComes) {
    auto& chat = single("u2@a.example", TqModelConversation::kPlaceholder);
    chat.setCurrentChat();
    advance(2s);
    EXPECT_FALSE(chat.btnAddPerson()->isVisibleTo(pane->view()));
    EXPECT_TRUE(services->onlineQueries.empty());
    // Without button and state the name has more room; the value is kept to show that it shrinks
    // when they come.
    const int nameRoom = chat.name()->maximumWidth();

    // entry is the model the pane holds, so the new type is there at once, but the header takes it
    // up through updateHeaderAndName().
    entry->conversationModel.dialogType = TqModelConversation::kSinglePerson;
    chat.updateHeaderAndName();
    EXPECT_TRUE(chat.btnAddPerson()->isVisibleTo(pane->view()));
    EXPECT_GT(chat.btnAddPerson()->width(), 0);
    EXPECT_LT(chat.name()->maximumWidth(), nameRoom);
    EXPECT_TRUE(state().isVisibleTo(pane->view()));
    // The update itself starts the asking, with the usual delay of one second; setCurrentChat()
    // isn't called again.
    advance(1s);
    ASSERT_EQ(services->onlineQueries.size(), 1u);
    // Updates of a hidden pane ask nothing.
    chat.killCurrentChat(nullptr);
    services->onlineQueries.clear();
    chat.updateHeaderAndName();
    advance(2min);
    EXPECT_TRUE(services->onlineQueries.empty());
}

TEST_F(ChatPaneTest, TheNameIsCutToTheRoomTheButtonsLeave) {
    const QFont stateFont = tq::kitFont(12);
    // Room is set aside for the offline text even though no answer has come yet, so its width is
    // measured here to be taken off below.
    const int offlineWidth =
        static_cast<int>(TqUIUtils::textSizeWithFont(stateFont, tq::uiText("[离线]"), 200).width());
    const std::string longName(200, 'W');
    auto& chat = single("u2@a.example", 2, longName);
    const int addWidth = chat.btnAddPerson()->imgNormal().deviceIndependentSize().toSize().width();
    ASSERT_GT(addWidth, 0);
    // In a view 560 wide 502 remain after the fixed 40 and 18, less the button and the offline
    // text. The 200 letters need more, so the name fills this room and ends in an ellipsis.
    const int room = chat.view()->width() - addWidth - 40 - 18 - offlineWidth;
    EXPECT_LE(std::abs(chat.name()->width() - room), 1);
    EXPECT_TRUE(chat.name()->text().endsWith(QChar(0x2026)));

    auto& shortOne = single("u3@a.example", 2, "李");
    EXPECT_LT(shortOne.name()->width(), 60);
    EXPECT_EQ(shortOne.name()->text(), "李");
    auto& nameless = single("u4@a.example", 2, "");
    EXPECT_EQ(nameless.name()->text(), "...");
    // The body lies under the 50-point header and takes what the frame hands it.
    const QSize size = nameless.view()->size();
    EXPECT_EQ(nameless.detailViewController()->view()->geometry(),
              QRect(0, 50, size.width(), size.height() - 50));
    nameless.setInputMessage("草稿");
    EXPECT_EQ(nameless.detailViewController()->inputEditor()->toPlainText(), "草稿");
}

TEST_F(ChatPaneTest, TheWelcomeBlockSitsAtFortyPercentOfTheFreeHeight) {
    auto welcome = std::make_unique<TqWelcomeViewController>(services);
    auto* page = welcome.get();
    place(std::move(welcome));
    EXPECT_FALSE(page->detailViewController());
    EXPECT_EQ(page->lblWelcomeTip()->text(), "小贴士：聊天记录永久保存，多端实时同步~");
    const int imageHeight = page->imageView()->height();
    ASSERT_GT(imageHeight, 0);
    const qreal texts =
        TqUIUtils::fontHeightWithFontSize(18) + TqUIUtils::fontHeightWithFontSize(12);
    for (const int height : {520, 700, 400}) {
        SCOPED_TRACE(height);
        window.resize(560, height);
        pane->view()->setGeometry(window.rect());
        tqUiDrain();
        // The image, a fixed 6 and two lines of text, one of size 18 and one of 12, count as used
        // height. If image and texts took 214 of 520, the gap would be 0.4 * (520 - 214 - 6) =
        // 120.
        const qreal gap = 0.4 * (height - imageHeight - 6 - texts);
        EXPECT_DOUBLE_EQ(page->imageTopGap(), gap);
        EXPECT_EQ(page->imageView()->y(), std::lround(gap));
        // The centre of a QRect is rounded down: an image 100 wide centred in 560 covers columns
        // 230 to 329, whose middle is (230 + 329) / 2 = 279.
        EXPECT_EQ(page->imageView()->geometry().center().x(), 280 - (560 % 2 == 0 ? 1 : 0));
    }
    // Only the width changes: the gap stays as it was.
    const int changes = page->imageTopGapChanges();
    window.resize(700, 400);
    pane->view()->setGeometry(window.rect());
    tqUiDrain();
    EXPECT_EQ(page->imageTopGapChanges(), changes);

    window.resize(560, 520);
    pane->view()->setGeometry(window.rect());
    tqUiDrain();
    window.grab().save(tqUiScreenshotPath("conversation", "welcome"));
}

TEST_F(ChatPaneTest, ScreenshotsOfAPersonOnlineAndOffline) {
    auto& chat = single("u2@a.example", 2, "王小明");
    chat.setCurrentChat();
    advance(1s);
    services->answer(online({3}));
    tqUiDrain();
    QImage shot = window.grab().toImage();
    shot.save(tqUiScreenshotPath("conversation", "single-online"));
    // y = 49 is the last line of the 50-point header, where the dividing line runs; y = 300 is in
    // the body.
    EXPECT_EQ(shot.pixelColor(300, 49), QColor(234, 234, 239));
    EXPECT_EQ(shot.pixelColor(300, 300), QColor(Qt::white));

    advance(60s);
    services->answer(online({}, "2026-12-14 18:00"));
    tqUiDrain();
    shot = window.grab().toImage();
    shot.save(tqUiScreenshotPath("conversation", "single-offline"));
    chat.killCurrentChat(nullptr);

    auto model = tqConversation("Qun-3@a.example", 0, 100, 0, 0);
    model.name = "项目组";
    place(std::make_unique<TqGroupChatViewController>(
        std::make_shared<TqConversationItemUIModel>(model), services,
        std::make_shared<TqFakeGroupChatServices>()));
    EXPECT_EQ(static_cast<TqGroupChatViewController&>(*pane).name()->text(), "项目组");
}

// The chat tab: the welcome pane first, the chosen row's pane on the right,
// the row menu.
TEST(ChatTabTest, TheRightSideFollowsTheChosenRowAndTheRowMenuOffersPinAndRemove) {
    auto services = std::make_shared<TqFakeConversationServices>();
    auto paneServices = std::make_shared<TqFakeChatPaneServices>();
    TqFakeHolder holderFake;
    auto group = tqConversation("Qun-1@a.example", 1, 300, 0, 0);
    group.group = tqGroup(0);
    holderFake.stored = {group, tqConversation("u2@a.example", 0, 200)};
    TqConversionViewController controller(services, holderFake.make(), paneServices,
                                          std::make_shared<TqFakeGroupChatServices>());
    controller.setSvrOrg(tqMakeAccount("a.example", "me"));
    QWidget window;
    window.resize(800, 560);
    controller.view()->setParent(&window);
    controller.view()->setGeometry(window.rect());
    ASSERT_TRUE(tqUiShowWindow(window));
    tqUiDrain();
    auto* selection = controller.selection();
    ASSERT_TRUE(selection->welcomeView());
    EXPECT_FALSE(controller.currChatWidget());
    auto* welcome = dynamic_cast<TqWelcomeViewController*>(selection->welcomeView());
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->view()->parentWidget(), controller.rightView());
    EXPECT_EQ(welcome->view()->geometry(), controller.rightView()->rect());
    window.grab().save(tqUiScreenshotPath("conversation", "tab-welcome"));

    QListView* table = controller.conversationTable();
    // With rows 72 high, 72 + 36 is the middle of row 1, where u2 is, and 36 that of row 0, the
    // group.
    click(*table->viewport(), QPoint(120, 72 + 36));
    auto* chat = dynamic_cast<TqSingleChatViewController*>(controller.currChatWidget());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->view()->parentWidget(), controller.rightView());
    EXPECT_FALSE(welcome->view()->isVisible());
    EXPECT_EQ(services->markedRead, std::vector<std::string>{"u2@a.example"});

    click(*table->viewport(), QPoint(120, 36));
    EXPECT_TRUE(dynamic_cast<TqGroupChatViewController*>(controller.currChatWidget()));
    // The replaced pane is only taken out of the right side, not destroyed; the same object comes
    // back as the current one after the removal below.
    EXPECT_FALSE(chat->view()->parentWidget());
    window.grab().save(tqUiScreenshotPath("conversation", "tab-group"));

    // The signal is emitted directly with a point in row 0, so no right click has to be simulated.
    emit table->customContextMenuRequested(QPoint(120, 36));
    QMenu* menu = controller.rowMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(controller.listModel()->rightSelected(), controller.conversationList()->entryAt(0));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "取消置顶");
    EXPECT_EQ(menu->actions()[1]->text(), "移除");
    // Choosing this asks the services to remove the dialog; the switch to the neighbour is checked
    // after the event posted further down.
    menu->actions()[1]->trigger();
    menu->close();
    tqUiDrain();
    EXPECT_EQ(services->removed, std::vector<std::string>{"Qun-1@a.example"});
    EXPECT_FALSE(controller.listModel()->rightSelected());

    // The store removed it: the neighbour becomes current at once, without
    // the welcome pane between and without a read mark for the removed one.
    services->markedRead.clear();
    // No drain follows, so the checks hold only if the switch is made within the post itself.
    TqNotification::post("a.example", TqRemoveConversationEvent{{"Qun-1@a.example"}});
    EXPECT_EQ(controller.currChatWidget(), chat);
    EXPECT_TRUE(chat->view()->isVisible());
    EXPECT_FALSE(welcome->view()->isVisible());
    EXPECT_EQ(services->markedRead, std::vector<std::string>{"u2@a.example"});
    EXPECT_EQ(table->selectionModel()->selectedIndexes().size(), 1);
    // With the group gone u2 has moved from row 1 to row 0, and the selection with it.
    EXPECT_EQ(table->selectionModel()->selectedIndexes().front().row(), 0);
}

}  // namespace

namespace {

// What the input of a removed conversation's pane holds is no draft: the
// pane on show leaves without storing one, while leaving a conversation
// still stores its draft.
TEST(ChatTabTest, ARemovedConversationStoresNoDraft) {
    auto services = std::make_shared<TqFakeConversationServices>();
    auto paneServices = std::make_shared<TqFakeChatPaneServices>();
    TqFakeHolder holderFake;
    auto group = tqConversation("Qun-1@a.example", 0, 300, 0, 0);
    group.group = tqGroup(0);
    holderFake.stored = {group, tqConversation("u2@a.example", 0, 200)};
    TqConversionViewController controller(services, holderFake.make(), paneServices,
                                          std::make_shared<TqFakeGroupChatServices>());
    controller.setSvrOrg(tqMakeAccount("a.example", "me"));
    QWidget window;
    window.resize(800, 560);
    controller.view()->setParent(&window);
    controller.view()->setGeometry(window.rect());
    ASSERT_TRUE(tqUiShowWindow(window));
    tqUiDrain();
    QListView* table = controller.conversationTable();
    // Counts the drafts rather than asking whether there is one, so a draft stored twice would
    // fail too.
    const auto drafted = [&](const std::string& dialogId) {
        return std::count_if(paneServices->drafts.begin(), paneServices->drafts.end(),
                             [&](const auto& draft) { return draft.dialogId == dialogId; });
    };

    // u2 is left with text in its input: its draft is stored.
    click(*table->viewport(), QPoint(120, 72 + 36));
    controller.currChatWidget()->setInputMessage("写了一半");
    click(*table->viewport(), QPoint(120, 36));
    ASSERT_EQ(drafted("u2@a.example"), 1);

    // The group, on show with text in its input, is removed.
    controller.currChatWidget()->setInputMessage("也写了一半");
    TqNotification::post("a.example", TqRemoveConversationEvent{{"Qun-1@a.example"}});
    // Events are drained before counting, so a draft stored late by the removed pane would be seen
    // as well.
    tqUiDrain();
    EXPECT_EQ(drafted("Qun-1@a.example"), 0);
    // The neighbour is current by now, so the group's pane has really been left and the count of 0
    // isn't due to it still being on show.
    ASSERT_NE(controller.currChatWidget(), nullptr);
    EXPECT_EQ(controller.currChatWidget()->cvsUIModel()->conversationModel.dialogId,
              "u2@a.example");
}

}  // namespace
