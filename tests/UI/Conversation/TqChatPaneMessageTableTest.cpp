/*
 * Drives a chat pane's message table over fake services: paging, sending, the jump to unread
 * messages, ticking rows with a drag rectangle, and which attachment drops the pane takes. Pane
 * builds the controller inside a shown window; loading the view asks for the first page, which a
 * test answers with newestFirst() before draining events so that the list can settle. The fake
 * records open questions in asks and outgoing messages in sent, so the tests read what the table
 * wanted and then check model, list and widgets.
 */
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "Controls/TqDraggingView.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqChatPaneMessageTable.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Conversation/TqConversationMgr.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Builds ids counting down from newest: (100, 15) gives 100 to 86. Server ids are 1000 higher and
// times grow by 45'000 per id, so both order like the ids. The ids are unsigned, so count must not
// exceed newest + 1.
TqMessagePage newestFirst(std::uint64_t newest, int count) {
    TqMessagePage page;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t id = newest - static_cast<std::uint64_t>(i);
        page.items.push_back(tqChatMessage(id, 1'700'000'000'000 + id * 45'000, 1000 + id));
    }
    return page;
}

// A pane body over fake services whose message table shows its rows.
struct Pane {
    Pane() {
        // Must be in place before the view loads, as a pane whose services have no messages gets
        // no message table.
        services->messages = messages;
        auto model = tqConversation("u2@a.example", 0, 100, 0, TqModelConversation::kSinglePerson);
        model.name = "王小明";
        pane = std::make_unique<TqChatDetailViewController>(
            std::make_shared<TqConversationItemUIModel>(model), services);
        pane->setSvrOrg(tqMakeAccount("a.example", "me"));
        window.resize(520, 600);
        pane->view()->setParent(&window);
        pane->view()->setGeometry(window.rect());
        pane->view()->show();
        tqUiShowWindow(window);
    }
    // The window would delete the view as its child, so the controller goes first.
    ~Pane() { pane.reset(); }

    std::shared_ptr<TqFakeChatPaneServices> services = std::make_shared<TqFakeChatPaneServices>();
    std::shared_ptr<TqFakeChatMessageServices> messages =
        std::make_shared<TqFakeChatMessageServices>();
    QWidget window;
    std::unique_ptr<TqChatDetailViewController> pane;
};

TEST(ChatPaneMessageTable, ThePaneLoadsItsNewestPageAtTheBottomAndOlderOnesAtTheTop) {
    Pane p;
    auto* table = p.pane->paneMessageTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(p.messages->asks.size(), 1u) << "the first page, asked when the view loads";
    EXPECT_EQ(p.messages->asks[0].kind, "history");
    EXPECT_EQ(p.messages->asks[0].time, 0);
    p.messages->answer(newestFirst(100, 15));
    tqUiDrain();
    TqMessageListView* list = table->listView();
    EXPECT_EQ(list->parentWidget(), p.pane->messageArea());
    // One row more than the 15 messages, after the last of them: row numbers equal message
    // indexes, and the bottom row is 15.
    EXPECT_EQ(list->numberOfRows(), 16);
    EXPECT_EQ(list->rowsInView().second, 15) << "opened at its bottom";
    p.window.grab().save(
        tqUiScreenshotPath(QStringLiteral("conversation"), QStringLiteral("message-table")));

    emit list->wheelScrolledToTop();
    ASSERT_EQ(p.messages->asks.size(), 1u);
    // Answering took the first question off the list, so this is the new one. It names the oldest
    // message held, 86, by its server id 1000 + 86.
    EXPECT_EQ(p.messages->asks[0].serverId, 1086u);
    p.messages->answer(newestFirst(85, 15));
    EXPECT_EQ(table->model().numberOfData(), 30);
}

TEST(ChatPaneMessageTable, ASentMessageGoesThroughTheTableAndShowsAtTheBottom) {
    Pane p;
    p.messages->answer(newestFirst(100, 15));
    tqUiDrain();
    p.pane->setInputMessage("晚上好");
    p.pane->sendMsgFromButton();
    // The message may reach the fake only after events have run, hence the wait.
    ASSERT_TRUE(tqUiRunUntil([&] { return !p.messages->sent.empty(); }));
    EXPECT_TRUE(p.services->sent.empty()) << "not the stand-in's way";
    auto& model = p.pane->paneMessageTable()->model();
    ASSERT_EQ(model.numberOfData(), 16);
    EXPECT_EQ(model.dataArray().back()->userMsg->message, "晚上好");
    tqUiDrain();
    // With 16 messages the extra row has moved on to 16.
    EXPECT_EQ(p.pane->paneMessageTable()->listView()->rowsInView().second, 16);
}

TEST(ChatPaneMessageTable, PanesWithoutMessageServicesKeepTheStandIn) {
    auto services = std::make_shared<TqFakeChatPaneServices>();
    TqChatDetailViewController pane(
        std::make_shared<TqConversationItemUIModel>(tqConversation("u2@a.example", 0, 1, 0, 2)),
        services);
    pane.setSvrOrg(tqMakeAccount("a.example", "me"));
    // The view is loaded first, so that a null table doesn't merely mean one not built yet.
    pane.view();
    EXPECT_EQ(pane.paneMessageTable(), nullptr);
}

}  // namespace

namespace {

TEST(ChatPaneMessageTable, OpenedWithManyUnreadTheTopButtonJumpsToTheFirstOfThem) {
    const auto holder = TqConversationMgr::forDomain("a.example");
    ASSERT_NE(holder, nullptr);
    Pane p;
    p.messages->answer(newestFirst(100, 15));
    tqUiDrain();
    auto* table = p.pane->paneMessageTable();
    holder->lastMsg = table->model().dataArray().back()->userMsg;
    holder->unreadCount = 12;
    holder->btnAtTop = 2;
    table->becomeCurrentMsgView();
    tqUiDrain();
    auto* button = p.pane->messageArea()->findChild<QPushButton*>(QStringLiteral("btnViewMsg"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("12条新消息"));
    EXPECT_EQ(button->geometry().top(), 10);
    // QRect::right() is the last column inside, hence the 1; the button ends 20 short of the
    // area's right edge.
    EXPECT_EQ(button->geometry().right() + 1, p.pane->messageArea()->width() - 20);
    p.window.grab().save(
        tqUiScreenshotPath(QStringLiteral("conversation"), QStringLiteral("jump-top-pane")));

    // The click may delete the button or just hide it; the guarded pointer turns null in the first
    // case, so the check below allows both.
    const QPointer<QPushButton> shown = button;
    button->click();
    tqUiDrain();
    // The twelfth message back from the newest (89) carries the divider and
    // is the first row in view; the jump is used up.
    const auto& rows = table->model().dataArray();
    // Counting 100 as the first, the twelfth is 100 - 11 = 89. The page starts at 86, so it has
    // index 89 - 86 = 3.
    ASSERT_TRUE(rows[3]->showBelowView);
    EXPECT_EQ(rows[3]->userMsg->msgId, 89u);
    EXPECT_EQ(table->listView()->rowsInView().first, 3);
    EXPECT_EQ(holder->unreadCount, 0);
    EXPECT_TRUE(shown.isNull() || !shown->isVisible());
    p.window.grab().save(
        tqUiScreenshotPath(QStringLiteral("conversation"), QStringLiteral("new-message-divider")));
    // This state is looked up by domain and not held by the pane's fixture, so a jump or divider
    // left on it could show in later panes of the same domain.
    holder->clearJump();
    holder->showBelowMsg.reset();
}

}  // namespace

namespace {

TEST(ChatPaneMessageTable, APressAndDragBesideTheMessagesTicksTheRowsTheRectangleCovers) {
    Pane p;
    p.messages->answer(newestFirst(100, 15));
    tqUiDrain();
    auto* table = p.pane->paneMessageTable();
    QWidget* viewport = table->listView()->viewport();
    TqUiPointer pointer(&p.window);
    const QPoint start(viewport->width() - 30, 120);
    const QPoint end(viewport->width() - 200, 380);
    pointer.moveTo(viewport, start);
    pointer.press(viewport, start);
    pointer.moveTo(viewport, start + QPoint(-20, 40));
    pointer.moveTo(viewport, end);
    auto* rect = p.pane->messageArea()->findChild<QWidget*>(QStringLiteral("dragRectView"));
    ASSERT_NE(rect, nullptr);
    EXPECT_TRUE(rect->isVisible());
    // The drag runs down and to the left, so the corner takes x from the end and y from the start;
    // the size is 200 - 30 = 170 by 380 - 120 = 260.
    const QPoint topLeft = viewport->mapTo(p.pane->messageArea(), QPoint(end.x(), start.y()));
    EXPECT_EQ(rect->geometry(), QRect(topLeft, QSize(170, 260)));
    p.window.grab().save(
        tqUiScreenshotPath(QStringLiteral("conversation"), QStringLiteral("selection-rectangle")));
    pointer.release(viewport, end);
    tqUiDrain();
    EXPECT_FALSE(rect->isVisible());
    auto& model = table->model();
    EXPECT_TRUE(model.isMultipeSelMode());
    const int first = table->listView()->rowAt(start);
    // The rectangle's bottom edge is left out: its last line is y = 379, so a row starting at 380
    // isn't expected.
    const int last = table->listView()->rowAt(end - QPoint(0, 1));
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    std::vector<int> ticked;
    for (const auto& row : model.arraySelection()) {
        // A ticked row that isn't in the model would give the index one past the end and fail the
        // comparison.
        ticked.push_back(
            static_cast<int>(std::find(model.dataArray().begin(), model.dataArray().end(), row) -
                             model.dataArray().begin()));
    }
    std::sort(ticked.begin(), ticked.end());
    std::vector<int> expected(static_cast<std::size_t>(last - first + 1));
    std::iota(expected.begin(), expected.end(), first);
    EXPECT_EQ(ticked, expected);
}

}  // namespace

namespace {

// The pane's view takes drops for the pane: an attachment dragged out of the
// pane's own list is taken only below the list (on the input area), never
// over the list it came from; one of another table anywhere.
TEST(ChatPaneMessageTable, ThePanesOwnRowsAreNotTakenBackOverItsList) {
    Pane p;
    p.messages->answer(newestFirst(100, 15));
    tqUiDrain();
    auto* view = qobject_cast<TqDraggingView*>(p.pane->view());
    ASSERT_NE(view, nullptr);
    TqMessageListView* list = p.pane->paneMessageTable()->listView();
    ASSERT_EQ(view->draggingDelegate()->getTableView(), list);

    TqMessageListView otherList;
    QMimeData attachment;
    tq::setAttachmentDragData(
        attachment,
        TqModelAttachmentFile(std::string("a.png"), std::string("r-1"), std::string("image/png")));
    // Drops are judged by position in the pane view's coordinates, so both points are mapped to
    // it.
    const QPointF overList = list->mapTo(view, list->rect().center());
    const QPointF onInput = p.pane->inputArea()->mapTo(view, p.pane->inputArea()->rect().center());
    struct Case {
        const char* name;
        const QObject* source;
        QPointF at;
        bool entering;
        bool copies;
    };
    const std::vector<Case> cases = {
        {"own list entering", list, overList, true, false},
        {"own list over itself", list, overList, false, false},
        {"own list on the input", list, onInput, false, true},
        {"another list over this one", &otherList, overList, false, true},
        {"another list on the input", &otherList, onInput, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view->copies(c.source, Qt::CopyAction, &attachment, c.at, c.entering), c.copies)
            << c.name;
    }
}

}  // namespace
