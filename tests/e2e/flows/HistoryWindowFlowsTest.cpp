/*
 * Drives the chat history window end to end: it signs in through the shared fixture, posts group
 * messages over the server's HTTP interface, then works the window by clicks and typing. The steps
 * form one chain and can't be reordered: the search needs the posted texts, the locate and forward
 * steps need the search hits, and the last step needs the group's window still open. Effects are
 * read in two places, the window's controllers for what is on screen and the server's message
 * store for what was really sent. Work that finishes later is polled with `waitFor`.
 */
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Controls/TqKitActivityIndicator.h"
#include "Controls/TqKitButton.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/ChatHistory/TqChatDocViewController.h"
#include "UI/ChatHistory/TqChatHistoryMessageTable.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/Conversation/TqMsgSelectToolsViewController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kHistoryWindowDomain = "alpha.tuqora.test";
constexpr const char* kHistoryWindowGroup = "Qun-5001@alpha.tuqora.test";
constexpr const char* kHistoryWindowPeer = "u20002@alpha.tuqora.test";

}  // namespace

class HistoryWindowFlowTest : public TqFlowTest {
protected:
    void TearDown() override {
        tq::forwardPicker::install({});
        TqFlowTest::TearDown();
    }

    // Chooses the conversation as a user would; answers its pane's tool of
    // that name once shown.
    TqKitButton* chooseUntilShown(const std::string& dialogId, const char* tool) {
        // Stays null when the conversation can't be clicked or its tool doesn't show in time, so
        // callers have to check the answer before they click it.
        TqKitButton* found = nullptr;
        if (clickConversation(kHistoryWindowDomain, dialogId)) {
            waitFor([&] { return (found = paneTool(dialogId, tool)) != nullptr; });
        }
        return found;
    }

    // 王芳 (20003) says something in the group.
    void groupSays(const std::string& text, const std::string& clientRecordId) {
        // The text travels as base64 of its UTF-8 bytes, the same encoding `storedWithPeer`
        // searches for. Message type 2 goes with a group dialog here; the copies forwarded to a
        // person carry 1.
        api("POST", "/messages",
            {{"domain", kHistoryWindowDomain},
             {"from", 20003},
             {"userMessage",
              {{"dialogId", kHistoryWindowGroup},
               {"messageType", 2},
               {"contentType", 0},
               {"message", QByteArray::fromStdString(text).toBase64().toStdString()},
               {"clientRecordId", clientRecordId}}}});
    }

    // Null covers four cases: no window, a hidden one, one without a conversation model yet, and
    // one on another conversation. It can therefore be polled from the moment of the click, and an
    // older window on a different dialog doesn't end the wait early.
    static TqChatHistoryWindowController* windowOf(const std::string& dialogId) {
        auto* open = TqChatHistoryWindowController::current();
        return open != nullptr && open->window()->isVisible() && open->cvsUIModel() &&
                       open->cvsUIModel()->conversationModel.dialogId == dialogId
                   ? open
                   : nullptr;
    }

    // Whether the server holds the text in the person's chat (texts travel
    // in base64).
    bool storedWithPeer(const std::string& text) {
        // A chat between two people is asked for by both numbers, 20001 and 20002, not by the
        // `u20002@...` id that messages carry. The encoded text is looked up in the dumped answer,
        // which works because base64 has no characters that JSON would escape.
        const auto answer = api(
            "GET", std::string("/messages?domain=") + kHistoryWindowDomain + "&dialog=20001:20002");
        return answer.dump().find(QByteArray::fromStdString(text).toBase64().toStdString()) !=
               std::string::npos;
    }
};

// From the group's pane: the history button opens the group's history and
// the documents button its documents; a keyword finds what a colleague
// said, located among its neighbours; two hits ticked and forwarded one by
// one reach the person's chat; another conversation's history replaces
// the window.
TEST_F(HistoryWindowFlowTest, AGroupsHistorySearchedLocatedForwardedAndReplaced) {
    startServer("history-window");
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")).size(), 2);
    chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
    login(QStringLiteral("demo1234"));
    QListView* table = nullptr;
    ASSERT_TRUE(waitFor([&] {
        table = conversationTable();
        return table != nullptr && rowOf(table, kHistoryWindowGroup) >= 0;
    })) << "the group never listed";
    waitServerQuiet();

    // Two of the four texts, the second and the fourth, contain the keyword searched for below.
    // The other two give the located hit its neighbours.
    groupSays("下周一开会", "flow-history-1");
    groupSays("里程碑一已经完成", "flow-history-2");
    groupSays("辛苦大家", "flow-history-3");
    groupSays("里程碑二下月开始", "flow-history-4");
    ASSERT_TRUE(waitFor([&] {
        const auto stored = api("GET", std::string("/messages?domain=") + kHistoryWindowDomain +
                                           "&dialog=" + kHistoryWindowGroup);
        // At least four, not exactly four, so messages the group already held don't break the
        // wait.
        return stored["messages"].size() >= 4;
    }));
    waitServerQuiet();
    TqKitButton* history = chooseUntilShown(kHistoryWindowGroup, "btnHistoryMsg");
    ASSERT_NE(history, nullptr) << "the group's pane never showed";
    click(history);
    TqChatHistoryWindowController* window = nullptr;
    ASSERT_TRUE(waitFor([&] { return (window = windowOf(kHistoryWindowGroup)) != nullptr; }))
        << "the history button opened no window on the group: "
        << (TqChatHistoryWindowController::current() == nullptr
                ? std::string("none open")
                : TqChatHistoryWindowController::current()
                      ->cvsUIModel()
                      ->conversationModel.dialogId.value_or("?"));
    // A QPointer turns null once its object is destroyed. The last step uses that to tell that
    // this controller is gone, which the raw `window` pointer couldn't show.
    QPointer<TqChatHistoryWindowController> first(window);
    // Rows alone aren't enough: the fetch must also have ended, or the screenshot and the next
    // steps could run in the middle of loading.
    ASSERT_TRUE(waitFor([&] {
        return window->allMessageView() != nullptr &&
               window->allMessageView()->numberOfData() >= 4 &&
               !window->allMessageView()->isHistoryMsgFetching();
    })) << "the first page never came";
    shoot(window->window(), QStringLiteral("all-messages"));

    // The documents button of the group's pane: the same window, on its
    // documents.
    auto* documents = shownAs<TqStateButton>("btnGroupDocument");
    ASSERT_NE(documents, nullptr);
    click(documents);
    // The click has to switch the tab of the controller already held in `window`; the pointer
    // comparison below fails if a second controller had been opened instead.
    ASSERT_TRUE(waitFor([&] {
        return window->selectedTab() == TqChatHistoryWindowController::Tab::documents &&
               window->docViewController() != nullptr &&
               window->docViewController()->view()->isVisible();
    }));
    EXPECT_EQ(windowOf(kHistoryWindowGroup), window) << "the pane's entry: the window kept";
    shoot(window->window(), QStringLiteral("documents"));

    // A keyword on the all-messages tab: the colleague's two messages.
    window->onBtnAllClicked();
    click(window->searchField()->textField());
    typeWide(window->searchField()->textField(), QStringLiteral("里程碑"));
    // The count is trusted only once the progress indicator is gone, so a list still being filled
    // can't pass.
    ASSERT_TRUE(waitFor([&] {
        const auto* results = window->searchResults();
        return results != nullptr && results->searchHitCount() == 2 &&
               window->allSearchViewController()->progressIndicator() == nullptr;
    })) << "the search never listed both messages";
    shoot(window->window(), QStringLiteral("search-results"));

    // A click on the first hit: it shows highlighted among its neighbours.
    TqChatHistoryMessageResults* results = window->searchResults();
    TqMessageListView* hits = results->table().listView();
    // The click point is taken from the row's rectangle, so the row is scrolled into view and its
    // rectangle awaited first.
    hits->scrollRowToVisible(0);
    ASSERT_TRUE(waitFor([&] { return hits->rectOfRow(0).isValid(); }));
    // Remembered before the click, because the locate view has its own rows and the hit is found
    // there by server id. Reading it from row 0 also leaves open which of the two messages is
    // listed first.
    const std::uint64_t chosen = results->model().dataArray()[0]->userMsg->serverId;
    click(hits->viewport(), hits->rectOfRow(0).center());
    // Three rows mean the hit and at least two neighbours.
    ASSERT_TRUE(waitFor([&] {
        auto* locate = window->locateViewController();
        return locate != nullptr && locate->getMessageView()->numberOfData() >= 3 &&
               !locate->getMessageView()->isHistoryMsgFetching();
    })) << "the locate view never showed the hit with its neighbours";
    // Stays false both when the hit isn't among the rows and when it is there without a highlight,
    // so the one check covers both.
    bool highlighted = false;
    for (const auto& row : window->locateViewController()->getMessageView()->dataArray()) {
        if (row->userMsg->serverId == chosen) {
            highlighted = !row->userMsg->searchHighlight.empty();
        }
    }
    EXPECT_TRUE(highlighted) << "the located message is marked";
    window->finishSlides();
    shoot(window->window(), QStringLiteral("locate"));
    window->locateViewController()->btnBack()->click();
    // The back slide is brought to its end before the locate controller is expected to be gone.
    window->finishSlides();
    ASSERT_EQ(window->locateViewController(), nullptr);

    // Both hits ticked and forwarded one by one: the picker stands in with
    // the person as the chosen target.
    tq::forwardPicker::install([](std::vector<TqModelUserMessage> messages, bool oneByOne,
                                  const tq::forwardPicker::Org& org, QWidget*) {
        ASSERT_TRUE(oneByOne);
        TqModelConversation target;
        target.dialogId = kHistoryWindowPeer;
        target.dialogType = TqModelConversation::kSinglePerson;
        for (TqModelUserMessage message : messages) {
            // Clears the ids of the original so that the copy goes out as a new message, then
            // points it at the person: dialog id, type 1 in place of the group's 2, and no search
            // highlight.
            message.msgId = 0;
            message.serverId = 0;
            message.clientRecordId.reset();
            message.dialogId = kHistoryWindowPeer;
            message.messageType = 1;
            message.searchHighlight.clear();
            TqBuzManager::share().userMsgBuz().sendMessage(message, target, org,
                                                           [](const auto&) {});
        }
    });
    // Multi-select mode comes before the ticking, and the tool bar must be visible at once, as
    // this check doesn't wait.
    TqChatMessageView& model = window->searchResults()->model();
    model.enterMultiSelectMode();
    ASSERT_TRUE(window->msgSelectToolsView()->view()->isVisible());
    for (const auto& row : model.dataArray()) {
        model.selectRow(row);
    }
    shoot(window->window(), QStringLiteral("tool-bar"));
    click(window->msgSelectToolsView()->btnPieceFoward());
    EXPECT_TRUE(waitFor([&] {
        return storedWithPeer("里程碑一已经完成") && storedWithPeer("里程碑二下月开始");
    })) << "the forwarded messages never reached the person's chat";

    // Another conversation's history replaces the window.
    TqKitButton* peerHistory = chooseUntilShown(kHistoryWindowPeer, "btnHistoryMsg");
    ASSERT_NE(peerHistory, nullptr) << "the person's pane never showed";
    click(peerHistory);
    // The new window is awaited first, then the end of the old controller, which may be destroyed
    // a little later and is therefore polled as well.
    ASSERT_TRUE(waitFor([&] { return windowOf(kHistoryWindowPeer) != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return first.isNull(); })) << "the group's window was replaced";
    shoot(TqChatHistoryWindowController::current()->window(), QStringLiteral("replaced"));
}
