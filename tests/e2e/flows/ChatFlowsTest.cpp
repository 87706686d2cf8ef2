#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Controls/TqDraggingView.h"
#include "Controls/TqKitButton.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "UI/Cards/TqBizcardWindowController.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqDocumentBubble.h"
#include "UI/Chat/Bubble/TqMailBubble.h"
#include "UI/Chat/Bubble/TqPictureBubble.h"
#include "UI/Chat/Bubble/TqRecordBubbleServices.h"
#include "UI/Chat/Bubble/TqRecordBubbles.h"
#include "UI/Chat/Bubble/TqRichMediaBubble.h"
#include "UI/Chat/Table/TqChatMessageDragOut.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqChatRecordWindowController.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/Chat/Table/TqReplyQuote.h"
#include "UI/Chat/TqFileBubbleFakes.h"
#include "UI/Conversation/TqAtMemberPicker.h"
#include "UI/Conversation/TqBaseChatViewController.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqChatInputTextView.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqMsgSelectToolsViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/ScreenCapture/TqCaptureManager.h"
#include "UI/ScreenCapture/TqCaptureView.h"
#include "UI/ScreenCapture/TqCaptureWindowController.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kAlphaDomain = "alpha.tuqora.test";
// 李娜, a member of alpha, and a group of alpha 13800000001 belongs to.
constexpr const char* kPeer = "u20002@alpha.tuqora.test";
constexpr const char* kGroup = "Qun-5001@alpha.tuqora.test";

// Whether any text inside the JSON (texts holding base64 opened) holds
// `wanted`.
bool holdsText(const QJsonValue& value, const QString& wanted) {
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::any_of(object.begin(), object.end(),
                           [&](const QJsonValue& item) { return holdsText(item, wanted); });
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(),
                           [&](const QJsonValue& item) { return holdsText(item, wanted); });
    }
    const QString text = value.toString();
    if (text.contains(wanted)) {
        return true;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && QString::fromUtf8(*decoded).contains(wanted);
}

// Types text that has no key of its own (CJK): key events carrying it.
void typeText(QWidget* input, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(input, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(input, &release);
    }
    tqUiDrain();
}

}  // namespace

class ChatFlowTest : public TqFlowTest {
protected:
    void TearDown() override {
        if (peer_.state() != QProcess::NotRunning) {
            peer_.kill();
            peer_.waitForFinished();
        }
        TqFlowTest::TearDown();
    }

    // Clicks the conversation's row as a user would; false when the list
    // does not hold it or its pane never shows.
    static bool choose(const std::string& dialogId) {
        return clickConversation(kAlphaDomain, dialogId);
    }

    // Logs 13800000001 into alpha alone and answers the list once it holds
    // the conversation.
    QListView* loginAlphaAndWaitFor(const std::string& dialogId) {
        if (waitShown("LoginWindow") == nullptr ||
            typeNumber(QStringLiteral("13800000001")).size() != 2) {
            return nullptr;
        }
        chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
        login(QStringLiteral("demo1234"));
        QListView* table = nullptr;
        waitFor([&] {
            table = conversationTable();
            return table != nullptr && rowOf(table, dialogId) >= 0;
        });
        return table != nullptr && rowOf(table, dialogId) >= 0 ? table : nullptr;
    }

    // Logs in as loginAlphaAndWaitFor does, lets the server's first work
    // end and chooses the conversation; null when the list never held it.
    QListView* loginAndChoose(const std::string& dialogId) {
        QListView* table = loginAlphaAndWaitFor(dialogId);
        if (table == nullptr) {
            return nullptr;
        }
        waitServerQuiet();
        return choose(dialogId) ? table : nullptr;
    }

    // The online state of the shown person's pane (null: none shows).
    QLabel* onlineState() const { return shownAs<QLabel>("btnOnlineState"); }

    // A second user logged in through the server's own test client, which
    // stays connected until it is ended.
    bool startPeer(const QString& mobile) {
        peer_.setProcessChannelMode(QProcess::MergedChannels);
        peer_.start(QString::fromUtf8(TqDevServerProcess::executable()),
                    {QStringLiteral("try-login"), QStringLiteral("--state-dir"),
                     QString::fromStdString(server().stateDir().string()),
                     QStringLiteral("--mobile"), mobile, QStringLiteral("--domain"),
                     QString::fromUtf8(kAlphaDomain), QStringLiteral("--stay")});
        const bool staying = waitFor([&] {
            peerOutput_ += peer_.readAll();
            return peerOutput_.contains("Staying logged in");
        });
        if (!staying) {
            ADD_FAILURE() << "the second client: " << peerOutput_.toStdString();
        }
        return staying;
    }

    // Waits until the second client printed a push of that command whose
    // line holds `text`.
    bool waitPeerPush(int command, const std::string& text) {
        const QByteArray head = "Push " + QByteArray::number(command) + " ";
        return waitFor([&] {
            peerOutput_ += peer_.readAll();
            for (const QByteArray& line : peerOutput_.split('\n')) {
                if (line.startsWith(head) && line.contains(QByteArray::fromStdString(text))) {
                    return true;
                }
            }
            return false;
        });
    }

    // The message list of the shown pane, once it shows messages.
    static TqMessageListView* shownMessageList() {
        TqMessageListView* list = nullptr;
        waitFor([&] {
            for (auto* shown : mainWindow()->window()->findChildren<TqMessageListView*>()) {
                if (shown->isVisible() && shown->numberOfRows() > 1) {
                    list = shown;
                }
            }
            return list != nullptr;
        });
        return list;
    }

    // The messages of 张伟 and 李娜 the server holds and has not removed.
    int storedWithPeer() {
        const std::string path =
            std::string("/messages?domain=") + kAlphaDomain + "&dialog=20001:20002";
        int stored = 0;
        const auto answer = api("GET", path);
        for (const auto& message : answer["messages"]) {
            const auto& removed = message["removed"];
            const bool gone = removed.is_boolean() ? removed.get<bool>()
                                                   : removed.is_number() && removed.get<int>() != 0;
            stored += gone ? 0 : 1;
        }
        return stored;
    }

    // Each step at the top asks the next older page; a step that brings
    // nothing (a page that failed) is asked again, as a user scrolls again.
    static void pageToTop(TqMessageListView* list, int stored) {
        for (int rows = list->numberOfRows(), stalls = 0; rows - 1 < stored && stalls < 4;) {
            emit list->wheelScrolledToTop();
            if (tqUiRunUntil([&] { return list->numberOfRows() > rows; },
                             std::chrono::seconds(10))) {
                rows = list->numberOfRows();
                stalls = 0;
            } else {
                ++stalls;
            }
        }
    }

    // The list's rows: every server message once, oldest first.
    static void expectEachMessageOnceInTimeOrder(TqMessageListView* list) {
        const auto* binding = dynamic_cast<TqChatMessageListBinding*>(list->rowSource());
        ASSERT_TRUE(binding != nullptr && binding->model() != nullptr);
        std::set<std::uint64_t> seen;
        std::uint64_t lastTime = 0;
        for (const auto& row : binding->model()->dataArray()) {
            const auto& message = *row->userMsg;
            EXPECT_TRUE(seen.insert(message.serverId).second) << "twice: " << message.serverId;
            EXPECT_GE(message.sendTime, lastTime) << "out of order: " << message.serverId;
            lastTime = message.sendTime;
        }
    }

    // A message that a member of alpha sends, posted through the server.
    void postAs(int from, const nlohmann::ordered_json& userMessage) {
        api("POST", "/messages",
            {{"domain", kAlphaDomain}, {"from", from}, {"userMessage", userMessage}});
    }

    // The shown pane's message model; null while none shows.
    static TqChatMessageView* shownRows() {
        TqMessageListView* list = shownMessageList();
        const auto* binding =
            list != nullptr ? dynamic_cast<TqChatMessageListBinding*>(list->rowSource()) : nullptr;
        return binding != nullptr ? binding->model() : nullptr;
    }

    // The first row of the model whose message `match` accepts (-1: none).
    static int rowWhere(const TqChatMessageView& model,
                        const std::function<bool(const TqModelUserMessage&)>& match) {
        const auto& rows = model.dataArray();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->userMsg && match(*rows[i]->userMsg)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // The shown bubble of the row whose message `match` accepts.
    static TqBubbleView* shownBubbleOf(
        const std::function<bool(const TqModelUserMessage&)>& match) {
        for (auto* bubble : mainWindow()->window()->findChildren<TqBubbleView*>()) {
            const auto row = bubble->uiModelMsg();
            if (bubble->isVisible() && row && row->userMsg && match(*row->userMsg)) {
                return bubble;
            }
        }
        return nullptr;
    }

    // The message with that client record id.
    static std::function<bool(const TqModelUserMessage&)> withRecordId(std::string id) {
        return [id = std::move(id)](const TqModelUserMessage& m) { return m.clientRecordId == id; };
    }

    // 李娜 sends the user a text (through the server); answers its bubble
    // once shown, null when it never showed.
    TqBubbleView* textFromPeer(const QString& text, const std::string& clientRecordId) {
        postAs(20002, {{"dialogId", "u20001@alpha.tuqora.test"},
                       {"messageType", 1},
                       {"contentType", 0},
                       {"message", text.toUtf8().toBase64().toStdString()},
                       {"clientRecordId", clientRecordId}});
        TqBubbleView* bubble = nullptr;
        waitFor([&] { return (bubble = shownBubbleOf(withRecordId(clientRecordId))) != nullptr; });
        return bubble;
    }

    // Right-clicks the middle of the bubble's body through the window
    // system and clicks the item titled `item` in the context menu that
    // opens (saved as `shot`). Answers the menu's titles; empty when no menu
    // opened.
    QStringList chooseInMenu(TqBubbleView* bubble, const QString& item, const QString& shot) {
        QWidget* body = bubble->bkImageView();
        QStringList titles;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) {
                return;
            }
            poll.stop();
            const auto actions = menu->actions();
            for (QAction* action : actions) {
                titles << action->text();
            }
            shoot(menu, shot);
            const auto found = std::find_if(actions.begin(), actions.end(), [&](QAction* action) {
                return action->text() == item;
            });
            if (found == actions.end()) {
                menu->close();
                return;
            }
            QTest::mouseMove(menu, menu->actionGeometry(*found).center());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(*found).center());
            if (menu->isVisible()) {
                // The click went astray: the keyboard chooses the same item.
                menu->setActiveAction(*found);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        poll.start();
        QWidget* window = bubble->window();
        window->activateWindow();
        TqUiPointer pointer(window);
        const QPoint at = body->rect().center();
        const QPoint inWindow = body->mapTo(window, at);
        pointer.moveTo(body, at);
        // The menu runs its own loop inside the press until an item is
        // chosen; the item may lay the rows out anew, the bubble with them,
        // so the release goes to the window at the same place.
        pointer.press(body, at, Qt::RightButton);
        pointer.release(window, inWindow, Qt::RightButton);
        tqUiDrain();
        poll.stop();
        return titles;
    }

    // The server's stored messages of 张伟 and 李娜.
    nlohmann::ordered_json storedDialog() {
        return api("GET", std::string("/messages?domain=") + kAlphaDomain +
                              "&dialog=20001:20002")["messages"];
    }

    // The text of a stored message (its base64 opened).
    static QString storedText(const nlohmann::ordered_json& stored) {
        const auto& body = stored["body"];
        const std::string text = body.contains("message") && body["message"].is_string()
                                     ? body["message"].get<std::string>()
                                     : std::string();
        return QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(text)));
    }

    QProcess peer_;
    QByteArray peerOutput_;
};

// A person of the shown organisation: while another client of theirs is
// logged in their pane shows them online on a computer; once it has gone,
// the next question (the pane chosen again) shows them offline.
TEST_F(ChatFlowTest, APersonsPaneShowsTheirOnlineState) {
    startServer("online-state");
    ASSERT_TRUE(startPeer(QStringLiteral("13800000002")));
    launch();
    QListView* table = loginAlphaAndWaitFor(kGroup);
    ASSERT_NE(table, nullptr) << "the demo user's conversations never listed the group";
    // The person's row is known as a person's once the server has told
    // the dialog (a row made from a message alone is of no kind yet).
    const auto* model = qobject_cast<TqConversationListModel*>(table->model());
    ASSERT_TRUE(waitFor([&] {
        const int row = rowOf(table, kPeer);
        return row >= 0 && model->entryAt(row)->conversationModel.dialogType ==
                               TqModelConversation::kSinglePerson;
    })) << "the person's conversation never became a person's";
    ASSERT_TRUE(choose(kPeer));
    QLabel* state = nullptr;
    EXPECT_TRUE(waitFor([&] {
        state = onlineState();
        return state != nullptr && state->toolTip() == QStringLiteral("电脑在线");
    })) << "state: "
        << (state != nullptr ? state->text().toStdString() : "none");
    shoot(mainWindow()->window(), QStringLiteral("person-online"));

    peer_.terminate();
    ASSERT_TRUE(peer_.waitForFinished(10000));
    ASSERT_TRUE(choose(kGroup));
    EXPECT_TRUE(waitFor([&] { return onlineState() == nullptr; }))
        << "a group's pane shows no online state";
    ASSERT_TRUE(choose(kPeer));
    EXPECT_TRUE(waitFor([&] {
        state = onlineState();
        return state != nullptr && state->text() == QStringLiteral("[离线]");
    })) << "state: "
        << (state != nullptr ? state->toolTip().toStdString() : "none");
    shoot(mainWindow()->window(), QStringLiteral("person-offline"));
}

// In the group 研发部 the user types "@", narrows the list to 李娜, takes
// her with Return and sends with Return: the server stores the mention.
// A colleague's message mentioning the user marks the group's row.
TEST_F(ChatFlowTest, AMentionThroughTheListAndOneOfTheUser) {
    startServer("mention");
    launch();
    QListView* table = loginAlphaAndWaitFor(kGroup);
    ASSERT_NE(table, nullptr) << "the demo user's conversations never listed the group";
    ASSERT_TRUE(choose(kGroup));
    TqChatInputTextView* input = nullptr;
    ASSERT_TRUE(waitFor([&] { return (input = shownInput()) != nullptr; }));

    // The group's members come with the start-up synchronisation.
    waitServerQuiet();
    type(input, QStringLiteral("@"));
    TqGroupAtPopup* popup = nullptr;
    ASSERT_TRUE(waitFor([&] {
        popup = TqAtMemberPicker::currentPopup();
        return popup != nullptr && popup->isShown();
    })) << "typing @ offered no members";
    typeText(input, QStringLiteral("李"));
    ASSERT_TRUE(waitFor([&] {
        popup = TqAtMemberPicker::currentPopup();
        return popup != nullptr && popup->isShown() &&
               popup->content().groupMemberList().size() == 1 &&
               popup->content().groupMemberList()[0].name == "李娜";
    })) << "the list never narrowed to 李娜";
    shoot(mainWindow()->window(), QStringLiteral("mention-list"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return input->toPlainText() == QStringLiteral("@李娜 "); }))
        << input->toPlainText().toStdString();
    typeText(input, QStringLiteral("请看文档"));
    QTest::keyClick(input, Qt::Key_Return);
    const std::string path = std::string("/messages?domain=") + kAlphaDomain + "&dialog=" + kGroup;
    EXPECT_TRUE(waitFor([&] {
        const auto stored = api("GET", path);
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(stored.dump()));
        return holdsText(
            document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()),
            QStringLiteral("@李娜 请看文档"));
    })) << "the server never stored the mention";
    EXPECT_TRUE(input->toPlainText().isEmpty());

    // 王芳 mentions the user in the group while another conversation shows.
    ASSERT_TRUE(choose(kPeer));
    const QByteArray text = QStringLiteral("@张伟 明天见").toUtf8().toBase64();
    postAs(20003, {{"dialogId", kGroup},
                   {"messageType", 2},
                   {"contentType", 0},
                   {"message", text.toStdString()},
                   {"extraProp", R"({"atUsers":["u20001@alpha.tuqora.test"]})"},
                   {"clientRecordId", "flow-mention-1"}});
    auto* model = qobject_cast<TqConversationListModel*>(table->model());
    EXPECT_TRUE(waitFor([&] {
        const int row = rowOf(table, kGroup);
        if (row < 0) {
            return false;
        }
        for (const auto& run : model->summary(*model->entryAt(row))) {
            if (run.text == QStringLiteral("[有人@我]")) {
                return true;
            }
        }
        return false;
    })) << "the group's row never showed the mention";
    shoot(mainWindow()->window(), QStringLiteral("mentioned"));
}

// Text typed into a person's pane just before the program ends is there
// again after the next start, in the same pane.
TEST_F(ChatFlowTest, ADraftTypedJustBeforeQuittingIsKept) {
    startServer("draft-at-quit");
    launch();
    QListView* table = loginAlphaAndWaitFor(kPeer);
    ASSERT_NE(table, nullptr) << "the demo user's conversations never listed the person";
    ASSERT_TRUE(choose(kPeer));
    TqChatInputTextView* input = nullptr;
    ASSERT_TRUE(waitFor([&] { return (input = shownInput()) != nullptr; }));
    const QString draft = QStringLiteral("明天再说");
    typeText(input, draft);
    ASSERT_EQ(input->toPlainText(), draft);

    // The program's end, as its loop's end runs it.
    launch_->delegate().applicationWillTerminate();
    launch_.reset();

    launch();
    table = loginAlphaAndWaitFor(kPeer);
    if (table == nullptr) {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) {
                std::cerr << "shown: " << top->objectName().toStdString() << " "
                          << shoot(top, QStringLiteral("second-start-%1").arg(n++)).toStdString()
                          << "\n";
            }
        }
    }
    ASSERT_NE(table, nullptr) << "the second start never listed the person";
    ASSERT_TRUE(choose(kPeer));
    EXPECT_TRUE(waitFor([&] {
        input = shownInput();
        return input != nullptr && input->toPlainText() == draft;
    })) << (input != nullptr ? input->toPlainText().toStdString() : "no input");
    shoot(mainWindow()->window(), QStringLiteral("draft-after-restart"));
}

// The same conversation when the store keeps only its newest messages (a
// new computer, a store cleared): older pages come from the server, each
// message once and in time order, to the first one.
TEST_F(ChatFlowTest, OlderPagesTheStoreLacksComeFromTheServerInOrderAndOnce) {
    startServer("message-table-server");
    launch();
    QListView* table = loginAlphaAndWaitFor(kPeer);
    ASSERT_NE(table, nullptr) << "the demo user's conversations never listed 李娜";
    waitServerQuiet();
    auto platform = TqPlatMgr::instance().platformWithDomain(kAlphaDomain);
    auto* messages = platform ? platform->dbWithClass<TqDBUserMessage>() : nullptr;
    ASSERT_NE(messages, nullptr);
    // Only the newest 40 stay.
    std::vector<std::int64_t> older;
    platform->dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows =
            db.executeQuery("select id from userMessage where dialogId = ? order by sendTime desc",
                            std::string_view(kPeer));
        for (int newest = 0; rows.next(); ++newest) {
            if (newest >= 40) {
                older.push_back(rows.longLongIntForColumnIndex(0));
            }
        }
    });
    ASSERT_GT(older.size(), 100U);
    ASSERT_TRUE(messages->inTransactionCatchException([&](TqDBConnection& db) {
        for (const std::int64_t msgId : older) {
            messages->removeMessageById(db, msgId);
        }
    }));

    ASSERT_TRUE(choose(kPeer));
    TqMessageListView* list = shownMessageList();
    ASSERT_NE(list, nullptr) << "the pane never showed messages";
    const std::size_t logBefore = server().log().size();
    const int stored = storedWithPeer();
    pageToTop(list, stored);
    EXPECT_NE(server().log().find("request 5104", logBefore), std::string::npos)
        << "no page was asked of the server";
    EXPECT_EQ(list->numberOfRows() - 1, stored) << "paging stopped before the first message";
    expectEachMessageOnceInTimeOrder(list);
    shoot(mainWindow()->window(), QStringLiteral("message-table-server-top"));
}

// 张伟's conversation with 李娜 (600 messages on the server) opens at its
// bottom; scrolling up loads older pages to the first message, as many rows
// as the server holds; a message 李娜 sends shows at the bottom.
TEST_F(ChatFlowTest, AConversationOpensAtItsBottomAndPagesBackToItsFirstMessage) {
    startServer("message-table");
    launch();
    ASSERT_NE(loginAndChoose(kPeer), nullptr) << "the demo user's conversations never listed 李娜";
    TqMessageListView* list = shownMessageList();
    ASSERT_NE(list, nullptr) << "the pane never showed messages";
    tqUiDrain();
    EXPECT_EQ(list->rowsInView().second, list->numberOfRows() - 1) << "not at the bottom";
    shoot(mainWindow()->window(), QStringLiteral("message-table-bottom"));

    const int stored = storedWithPeer();
    ASSERT_GT(stored, 15);
    const int firstPage = list->numberOfRows() - 1;
    pageToTop(list, stored);
    EXPECT_GT(list->numberOfRows() - 1, firstPage) << "scrolling up loaded no older page";
    EXPECT_LE(list->numberOfRows() - 1, stored) << "more rows than the server holds";
    expectEachMessageOnceInTimeOrder(list);
    // Under load the synchronisation may still be adding rows while the
    // pages come; the first message is reported here, and required in the
    // test before, where the pages alone bring it.
    if (list->numberOfRows() - 1 != stored) {
        std::cerr << "paging reached " << list->numberOfRows() - 1 << " of " << stored
                  << " messages\n";
    }
    shoot(mainWindow()->window(), QStringLiteral("message-table-top"));

    list->scrollToEnd();
    const int before = list->numberOfRows();
    const std::size_t logBeforeNew = server().log().size();
    const QByteArray text = QStringLiteral("表格末尾的新消息").toUtf8().toBase64();
    postAs(20002, {{"dialogId", "u20001@alpha.tuqora.test"},
                   {"messageType", 1},
                   {"contentType", 0},
                   {"message", text.toStdString()},
                   {"clientRecordId", "flow-table-1"}});
    ASSERT_TRUE(waitFor([&] { return list->numberOfRows() == before + 1; }))
        << "the new message never showed";
    tqUiDrain();
    EXPECT_EQ(list->rowsInView().second, list->numberOfRows() - 1) << "the table did not follow it";
    shoot(mainWindow()->window(), QStringLiteral("message-table-new"));
    // Shown on screen, it is reported read: the dialog's read mark (5116)
    // goes to the server after it arrived.
    EXPECT_TRUE(waitFor([&] {
        return server().log().find("request 5116", logBeforeNew) != std::string::npos;
    })) << "the new message was never reported read";
}

namespace {

// The first shown bubble of the class that `matches`.
template <class Bubble, class Match>
Bubble* shownBubbleWhere(QWidget* window, const Match& matches) {
    for (auto* bubble : window->findChildren<Bubble*>()) {
        if (bubble->isVisible() && matches(*bubble)) {
            return bubble;
        }
    }
    return nullptr;
}

template <class Bubble>
Bubble* shownBubble(QWidget* window, const char* clientRecordId = nullptr) {
    return shownBubbleWhere<Bubble>(window, [clientRecordId](Bubble& bubble) {
        const auto row = bubble.uiModelMsg();
        return clientRecordId == nullptr ||
               (row && row->userMsg && row->userMsg->clientRecordId == clientRecordId);
    });
}

}  // namespace

// 李娜 sends a picture and a file: the picture shows from its thumbnail at
// its fitted size (the row measured once more), the file downloads with
// its state shown and opens through the desktop.
TEST_F(ChatFlowTest, APictureAndAFileFromAPeerShowDownloadAndOpen) {
    startServer("file-bubbles");
    launch();
    auto opener = std::make_shared<TqRecordingOpener>();
    const auto previousOpener = TqDesktopOpener::install(opener);
    ASSERT_NE(loginAndChoose(kPeer), nullptr) << "the demo user's conversations never listed 李娜";

    const QByteArray full = tqPngBytes({600, 400}, QColor(46, 184, 114));
    const QByteArray thumbnail = tqPngBytes({300, 200}, QColor(46, 184, 114));
    QByteArray document(300 * 1024, 'x');
    document.prepend("%PDF-1.4\n");
    const auto store = [&](const std::string& id, const std::string& name, const std::string& mime,
                           const QByteArray& bytes) {
        api("POST", "/resources",
            {{"domain", kAlphaDomain},
             {"resourceId", id},
             {"fileName", name},
             {"mimeType", mime},
             {"cipher", "plain"},
             {"content", bytes.toBase64().toStdString()}});
    };
    store("flowpicture1", "flow.png", "image/png", full);
    store("flowpicture1_300", "flow.png", "image/png", thumbnail);
    store("flowfile1", "季度报告.pdf", "application/pdf", document);

    const nlohmann::ordered_json pictures =
        nlohmann::ordered_json::array({{{"fileName", "flow.png"},
                                        {"resourceId", "flowpicture1"},
                                        {"mimeType", "image/png"},
                                        {"deleted", false}}});
    const auto send = [&](nlohmann::ordered_json message) {
        message["dialogId"] = "u20001@alpha.tuqora.test";
        message["messageType"] = 1;
        message["contentType"] = 1;
        message["message"] = "";
        postAs(20002, message);
    };
    send({{"mimeType", "image/png"},
          {"attachmentResId", "flowpicture1"},
          {"attachmentName", "flow.png,4 KB"},
          {"extraContent", pictures.dump()},
          {"clientRecordId", "flow-picture-1"}});
    send({{"mimeType", "application/pdf"},
          {"attachmentResId", "flowfile1"},
          {"attachmentName", "季度报告.pdf,300 KB"},
          {"clientRecordId", "flow-file-1"}});

    QWidget* window = mainWindow()->window();
    TqPictureBubble* picture = nullptr;
    ASSERT_TRUE(waitFor([&] {
        picture = shownBubble<TqPictureBubble>(window);
        return picture != nullptr && picture->ninePictureView() != nullptr &&
               picture->ninePictureView()->size() == QSize(300, 200);
    })) << "the picture never grew to its fitted size";
    shoot(window, QStringLiteral("picture-received"));

    // The file's row is the last one: bring it into view.
    if (auto* list = shownMessageList()) {
        list->scrollToEnd();
    }
    tqUiDrain();
    TqDocumentBubble* file = nullptr;
    ASSERT_TRUE(waitFor([&] {
        file = shownBubble<TqDocumentBubble>(window);
        return file != nullptr && file->btnDownload() != nullptr && file->fileState() == 0;
    })) << "the file never showed";
    EXPECT_EQ(file->btnDownload()->text(), QStringLiteral("下载"));
    click(file->btnDownload());
    file = shownBubble<TqDocumentBubble>(window);
    bool sawTransfer = file != nullptr && file->fileState() == TqDocumentBubble::kDownloading;
    ASSERT_TRUE(waitFor([&] {
        file = shownBubble<TqDocumentBubble>(window);
        sawTransfer = sawTransfer || (file != nullptr && file->spinner() != nullptr);
        return file != nullptr && file->fileState() == TqDocumentBubble::kLocal;
    })) << "the file never arrived: state "
        << (file != nullptr ? file->fileState() : -1)
        << shoot(window, QStringLiteral("file-not-downloaded")).toStdString();
    EXPECT_TRUE(sawTransfer) << "no download state was shown";
    EXPECT_EQ(file->btnDownload()->text(), QStringLiteral("打开"));
    shoot(window, QStringLiteral("file-downloaded"));

    file = settledAs<TqDocumentBubble>([&] { return shownBubble<TqDocumentBubble>(window); });
    ASSERT_NE(file, nullptr);
    click(file->btnDownload());
    ASSERT_TRUE(waitFor([&] { return !opener->opened.empty(); })) << "the file never opened";
    EXPECT_NE(opener->opened.front().find(".pdf"), std::string::npos) << opener->opened.front();
    TqDesktopOpener::install(previousOpener);

    // The user sends a picture and a file from the pane's body: the
    // server's stored message carries both.
    auto* chat = dynamic_cast<TqConversionViewController*>(
        mainWindow()->moduleOf(kAlphaDomain, MainTabController::kChatTab));
    ASSERT_NE(chat, nullptr);
    ASSERT_NE(chat->currChatWidget(), nullptr);
    TqChatDetailViewController* body = chat->currChatWidget()->detailViewController();
    ASSERT_NE(body, nullptr);
    QTemporaryDir outgoing;
    const QString sentPicture = outgoing.filePath(QStringLiteral("发出的图片.png"));
    const QString sentFile = outgoing.filePath(QStringLiteral("发出的说明.txt"));
    {
        QFile picture(sentPicture);
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write(tqPngBytes({200, 150}, QColor(245, 146, 40)));
        QFile text(sentFile);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("flow file\n");
    }
    body->sendFiles({sentPicture.toStdString(), sentFile.toStdString()});
    const std::string path =
        std::string("/messages?domain=") + kAlphaDomain + "&dialog=20001:20002";
    const auto stored = [&](const QString& name) {
        const auto answer = api("GET", path);
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(answer.dump()));
        return holdsText(document.object(), name);
    };
    EXPECT_TRUE(waitFor([&] {
        return stored(QStringLiteral("发出的图片.png")) && stored(QStringLiteral("发出的说明.txt"));
    })) << "the server never stored the sent picture and file";
    tqUiDrain();
    if (auto* list = shownMessageList()) {
        list->scrollToEnd();
    }
    tqUiDrain();
    shoot(window, QStringLiteral("files-sent"));
}

// A merged record and a card that 李娜 sends: the record opens in the
// record window with its three messages, the card's click opens the card
// of the person it names. (The record is posted as the peer: the combined
// forward of the application's own multi-select is not part of this flow.)
TEST_F(ChatFlowTest, ARecordAndACardFromThePeerOpenTheirWindows) {
    startServer("chat-records");
    launch();
    ASSERT_NE(loginAndChoose(kPeer), nullptr) << "the demo user's conversations never listed 李娜";
    // The shown bubble of the message sent with that record id (the chat
    // holds the demo's record too).
    const auto base64 = [](const char* text) {
        return QString::fromUtf8(text).toUtf8().toBase64().toStdString();
    };

    nlohmann::ordered_json packed = nlohmann::ordered_json::array();
    for (const char* text : {"方案初稿已上传", "我看一下", "周五前定稿"}) {
        packed.push_back({{"sender", packed.size() == 1 ? "u20001@alpha.tuqora.test" : kPeer},
                          {"messageType", 1},
                          {"contentType", 0},
                          {"message", base64(text)},
                          {"sendTime", 1765770000000 + packed.size()}});
    }
    const nlohmann::ordered_json content = {
        {"userMessages", packed}, {"userInfos", {{"title", "李娜与张伟"}, {kPeer, "李娜|"}}}};
    postAs(20002, {{"dialogId", "u20001@alpha.tuqora.test"},
                   {"messageType", 1},
                   {"contentType", 36},
                   {"message", base64("李娜：方案初稿已上传\n张伟：我看一下\n")},
                   {"extraContent", content.dump()},
                   {"clientRecordId", "flow-record-1"}});
    const auto shownRecord = [] {
        return settledAs<TqMsgRecordBubble>(
            [] { return shownBubble<TqMsgRecordBubble>(mainWindow()->window(), "flow-record-1"); });
    };
    TqMsgRecordBubble* record = shownRecord();
    ASSERT_NE(record, nullptr) << "the record never showed";
    EXPECT_EQ(record->subTitle(), QStringLiteral("李娜与张伟的消息记录"));
    shoot(mainWindow()->window(), QStringLiteral("record-in-chat"));
    record = shownRecord();
    ASSERT_NE(record, nullptr);
    click(record->bkImageView(), QPoint(30, 30));
    QWidget* window = waitShown("chatRecordWindow");
    ASSERT_NE(window, nullptr) << "the record window never opened";
    auto& records = TqChatRecordWindowController::instance();
    ASSERT_TRUE(waitFor([&] { return records.viewAllRecords().numberOfData() == 3; }))
        << "the record window shows " << records.viewAllRecords().numberOfData() << " messages";
    EXPECT_EQ(records.lblTitle()->text(), QStringLiteral("李娜与张伟的消息记录"));
    tqUiDrain();
    shoot(window, QStringLiteral("record-window"));
    window->close();

    postAs(20002,
           {{"dialogId", "u20001@alpha.tuqora.test"},
            {"messageType", 1},
            {"contentType", 19},
            {"message", base64("[名片]")},
            {"extraContent", nlohmann::ordered_json{{"name", "王芳"},
                                                    {"branchPath", "阿尔法科技-市场部"},
                                                    {"position", "经理"},
                                                    {"orgName", "阿尔法科技"},
                                                    {"userUniId", "u20003@alpha.tuqora.test"}}
                                 .dump()},
            {"clientRecordId", "flow-card-1"}});
    const auto shownCard = [] {
        return shownBubble<TqCardBubble>(mainWindow()->window(), "flow-card-1");
    };
    ASSERT_TRUE(waitFor(shownCard)) << "the card never showed";
    shoot(mainWindow()->window(), QStringLiteral("card-in-chat"));
    auto* card = settledAs<TqCardBubble>(shownCard);
    ASSERT_NE(card, nullptr);
    click(card->bkImageView(), QPoint(30, 30));
    EXPECT_TRUE(waitFor([] {
        auto& popup = TqBizcardWindowController::instance();
        return popup.dialogId() == "u20003@alpha.tuqora.test" && popup.window()->isVisible();
    })) << "the card bubble never opened its person's card";
}

// In the group 研发部, scrolled up: the peer's new messages raise the bottom
// button with their count; clicking it jumps there and the divider marks the
// first of them; a later mention of the user names its sender.
TEST_F(ChatFlowTest, NewMessagesWhileScrolledUpOfferTheJumpDown) {
    startServer("jump");
    launch();
    ASSERT_NE(loginAndChoose(kGroup), nullptr)
        << "the demo user's conversations never listed the group";
    const auto shownJumpButton = [&]() -> QPushButton* {
        for (auto* button :
             mainWindow()->window()->findChildren<QPushButton*>(QStringLiteral("btnViewMsg"))) {
            if (button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    };
    int sent = 0;
    const auto post = [&](const QString& text, bool mention) {
        nlohmann::ordered_json message = {
            {"dialogId", kGroup},
            {"messageType", 2},
            {"contentType", 0},
            {"message", text.toUtf8().toBase64().toStdString()},
            {"clientRecordId", "flow-jump-" + std::to_string(++sent)}};
        if (mention) {
            message["extraProp"] = R"({"atUsers":["u20001@alpha.tuqora.test"]})";
        }
        postAs(20003, message);
    };
    // Enough rows to scroll.
    for (int i = 0; i < 20; ++i) {
        post(QStringLiteral("填充消息%1").arg(i), false);
    }
    TqMessageListView* list = shownMessageList();
    ASSERT_NE(list, nullptr) << "the pane never showed messages";
    const auto* binding = dynamic_cast<TqChatMessageListBinding*>(list->rowSource());
    ASSERT_TRUE(binding != nullptr && binding->model() != nullptr);
    // Whether the pane's rows hold the text.
    const auto holds = [&](const char* text) {
        const auto& rows = binding->model()->dataArray();
        return std::any_of(rows.begin(), rows.end(),
                           [&](const auto& row) { return row->userMsg->message == text; });
    };
    ASSERT_TRUE(waitFor([&] { return holds("填充消息19"); })) << "the messages never all arrived";
    const auto scrollUp = [&] {
        tqUiDrain();
        list->verticalScrollBar()->setValue(0);
        tqUiDrain();
    };
    scrollUp();
    const int before = list->numberOfRows();
    post(QStringLiteral("第一条新消息"), false);
    post(QStringLiteral("第二条新消息"), false);
    ASSERT_TRUE(waitFor([&] { return holds("第一条新消息") && holds("第二条新消息"); }));
    EXPECT_EQ(list->numberOfRows(), before + 2);
    QPushButton* button = nullptr;
    ASSERT_TRUE(waitFor([&] {
        button = shownJumpButton();
        return button != nullptr && button->text() == QStringLiteral("2条新消息");
    })) << "no bottom button with the count";
    shoot(mainWindow()->window(), QStringLiteral("jump-bottom-count"));

    button->click();
    ASSERT_TRUE(waitFor([&] {
        for (const auto& row : binding->model()->dataArray()) {
            if (row->showBelowView) {
                return row->userMsg->message == "第一条新消息";
            }
        }
        return false;
    })) << "the divider never marked the first new message";
    shoot(mainWindow()->window(), QStringLiteral("jump-divider"));

    scrollUp();
    post(QStringLiteral("@张伟 请看"), true);
    ASSERT_TRUE(waitFor([&] {
        button = shownJumpButton();
        return button != nullptr && button->text().endsWith(QStringLiteral("@我")) &&
               button->text() != QStringLiteral("有人@我");
    })) << "the mention did not name its sender";
    shoot(mainWindow()->window(), QStringLiteral("jump-mention"));
}

// A picture of 李娜's message dragged onto the group's pane is sent there
// again: the group's stored message carries the same resource. A real drag
// cannot be driven under the test display, so the drag's data is what the
// table would put on it, handed to the other pane's drop view.
TEST_F(ChatFlowTest, APictureDraggedOntoAnotherPaneIsSentThereAgain) {
    startServer("drag-out");
    launch();
    QListView* table = loginAndChoose(kPeer);
    ASSERT_NE(table, nullptr) << "the demo user's conversations never listed 李娜";
    api("POST", "/resources",
        {{"domain", kAlphaDomain},
         {"resourceId", "flowdragpicture1"},
         {"fileName", "拖动.png"},
         {"mimeType", "image/png"},
         {"cipher", "plain"},
         {"content", tqPngBytes({400, 200}, QColor(46, 184, 114)).toBase64().toStdString()}});
    const nlohmann::ordered_json pictures =
        nlohmann::ordered_json::array({{{"fileName", "拖动.png"},
                                        {"resourceId", "flowdragpicture1"},
                                        {"mimeType", "image/png"},
                                        {"deleted", false}}});
    postAs(20002, {{"dialogId", "u20001@alpha.tuqora.test"},
                   {"messageType", 1},
                   {"contentType", 1},
                   {"message", ""},
                   {"mimeType", "image/png"},
                   {"attachmentResId", "flowdragpicture1"},
                   {"attachmentName", "拖动.png,4 KB"},
                   {"extraContent", pictures.dump()},
                   {"clientRecordId", "flow-drag-1"}});

    QWidget* window = mainWindow()->window();
    TqPictureBubble* picture = nullptr;
    ASSERT_TRUE(waitFor([&] {
        picture = shownBubble<TqPictureBubble>(window, "flow-drag-1");
        return picture != nullptr && picture->ninePictureView() != nullptr &&
               !picture->ninePictureView()->findChildren<QWidget*>().isEmpty();
    })) << "the picture never showed";
    QWidget* shown = picture->ninePictureView()->findChildren<QWidget*>().front();
    const auto pick = tq::attachmentPickAt(*picture, shown->mapTo(picture, shown->rect().center()));
    ASSERT_TRUE(pick.has_value());
    const auto data = tq::attachmentDragContents(pick->attachment, std::nullopt);
    shoot(window, QStringLiteral("drag-source"));

    ASSERT_TRUE(choose(kGroup));
    TqDraggingView* target = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* view : window->findChildren<TqDraggingView*>()) {
            if (view->isVisible()) {
                target = view;
            }
        }
        return target != nullptr;
    }));
    // The view takes our attachment type only from a drag whose source is
    // one of our tables, which a made-up drop event cannot name: the data
    // goes to the view's delegate as the view hands over a drop it took.
    ASSERT_NE(target->draggingDelegate(), nullptr);
    target->draggingDelegate()->onPerformDrag(*data);
    const std::string path = std::string("/messages?domain=") + kAlphaDomain + "&dialog=" + kGroup;
    EXPECT_TRUE(waitFor([&] {
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(api("GET", path).dump()));
        return holdsText(document.object(), QStringLiteral("flowdragpicture1"));
    })) << "the group never got the dragged picture";
    shoot(window, QStringLiteral("drag-resent"));
}

// 李娜 revokes a message she sent: its row leaves the application's pane.
TEST_F(ChatFlowTest, ThePeersRevokeRemovesTheRowFromThePane) {
    startServer("revoke-by-peer");
    launch();
    ASSERT_NE(loginAndChoose(kPeer), nullptr) << "the demo user's conversations never listed 李娜";
    QWidget* window = mainWindow()->window();
    TqBubbleView* bubble = textFromPeer(QStringLiteral("这条消息稍后撤回"), "flow-peer-revoke-1");
    ASSERT_NE(bubble, nullptr) << "the message never showed";
    const auto revokedOne = withRecordId("flow-peer-revoke-1");
    const std::uint64_t serverId = bubble->uiModelMsg()->userMsg->serverId;
    ASSERT_NE(serverId, 0U);
    shoot(window, QStringLiteral("before-revoke"));

    const auto answer = api("POST", "/messages/revoke",
                            {{"domain", kAlphaDomain}, {"from", 20002}, {"messageId", serverId}});
    ASSERT_EQ(answer.value("stateCode", -1), 0) << answer.dump();
    TqChatMessageView* rows = shownRows();
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(waitFor([&] { return rowWhere(*rows, revokedOne) < 0; }))
        << "the revoked message kept its row"
        << shoot(window, QStringLiteral("revoke-not-shown")).toStdString();
    EXPECT_EQ(shownBubbleOf(revokedOne), nullptr);
    shoot(window, QStringLiteral("after-revoke"));
}

// The user sends a message and revokes it through its bubble's menu: the
// row goes, the server keeps it removed and 李娜's client hears the revoke.
TEST_F(ChatFlowTest, TheUserRevokesTheirMessageThroughTheBubbleMenu) {
    startServer("revoke-own");
    ASSERT_TRUE(startPeer(QStringLiteral("13800000002")));
    launch();
    ASSERT_NE(loginAndChoose(kPeer), nullptr) << "the demo user's conversations never listed 李娜";
    QWidget* window = mainWindow()->window();
    TqChatInputTextView* input = nullptr;
    ASSERT_TRUE(waitFor([&] { return (input = shownInput()) != nullptr; }));
    const std::string text = "发错了，马上撤回";
    typeText(input, QString::fromStdString(text));
    QTest::keyClick(input, Qt::Key_Return);
    const auto mine = [&](const TqModelUserMessage& m) {
        return m.direction == 1 && m.message.value_or("") == text;
    };
    TqBubbleView* bubble = settledAs<TqBubbleView>([&] {
        TqBubbleView* sent = shownBubbleOf(mine);
        return sent != nullptr && sent->uiModelMsg()->userMsg->sendingState == 0 &&
                       sent->uiModelMsg()->userMsg->serverId != 0
                   ? sent
                   : nullptr;
    });
    ASSERT_NE(bubble, nullptr) << "the message was never sent";
    const std::uint64_t serverId = bubble->uiModelMsg()->userMsg->serverId;

    const QStringList titles = chooseInMenu(bubble, QStringLiteral("撤回"), QStringLiteral("menu"));
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("复制"), QStringLiteral("回复"), QStringLiteral("转发"),
                           QStringLiteral("撤回"), QStringLiteral("收藏"), QStringLiteral("删除"),
                           QStringLiteral("更多")}));
    TqChatMessageView* rows = shownRows();
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(waitFor([&] { return rowWhere(*rows, mine) < 0; }))
        << "the revoked message kept its row"
        << shoot(window, QStringLiteral("revoke-not-shown")).toStdString();
    shoot(window, QStringLiteral("after-revoke"));
    bool removed = false;
    for (const auto& stored : storedDialog()) {
        if (stored["serverId"].get<std::uint64_t>() == serverId) {
            removed = stored["removed"].get<bool>();
        }
    }
    EXPECT_TRUE(removed) << "the server did not keep the message removed";
    EXPECT_TRUE(waitPeerPush(5207, "\"messageId\":" + std::to_string(serverId)))
        << "李娜's client never heard the revoke: " << peerOutput_.toStdString();
}

// The user replies to 李娜 from the bubble's menu: the quote goes into the
// input, the user writes above it and sends; the server stores the quote
// and the answer as one text and 李娜's client gets it.
TEST_F(ChatFlowTest, AReplyFromTheMenuCarriesTheQuoteToThePeer) {
    startServer("reply");
    ASSERT_TRUE(startPeer(QStringLiteral("13800000002")));
    launch();
    ASSERT_NE(loginAndChoose(kPeer), nullptr) << "the demo user's conversations never listed 李娜";
    QWidget* window = mainWindow()->window();
    ASSERT_NE(textFromPeer(QStringLiteral("明天的评审改到几点？"), "flow-reply-1"), nullptr)
        << "the question never showed";
    TqBubbleView* bubble =
        settledAs<TqBubbleView>([] { return shownBubbleOf(withRecordId("flow-reply-1")); });
    ASSERT_NE(bubble, nullptr) << "the question's row never settled";
    const TqModelUserMessage question = *bubble->uiModelMsg()->userMsg;

    const QStringList titles = chooseInMenu(bubble, QStringLiteral("回复"), QStringLiteral("menu"));
    TqChatInputTextView* input = shownInput();
    ASSERT_NE(input, nullptr);
    const QString quote = QString::fromStdString(tq::replyQuoteText(question, "李娜"));
    ASSERT_TRUE(waitFor([&] { return input->toPlainText() == quote; }))
        << "input: " << input->toPlainText().toStdString() << "\nquote: " << quote.toStdString()
        << "\nmenu: " << titles.join(QLatin1Char('|')).toStdString()
        << shoot(window, QStringLiteral("no-quote")).toStdString();
    shoot(window, QStringLiteral("quote-in-input"));
    input->setFocus(Qt::MouseFocusReason);
    typeText(input, QStringLiteral("下午三点"));
    const QString written = input->toPlainText();
    // The answer goes above the quote: the cursor waits at the start.
    ASSERT_EQ(written, QStringLiteral("下午三点") + quote);
    QTest::keyClick(input, Qt::Key_Return);

    nlohmann::ordered_json reply;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& stored : storedDialog()) {
            if (stored["sender"] == "u20001@alpha.tuqora.test" &&
                storedText(stored).contains(QStringLiteral("【引文】"))) {
                reply = stored;
                return true;
            }
        }
        return false;
    })) << "the server never stored the reply";
    EXPECT_EQ(storedText(reply), written);
    EXPECT_TRUE(waitPeerPush(5201, reply["body"]["message"].get<std::string>()))
        << "李娜's client never got the reply: " << peerOutput_.toStdString();
    shoot(window, QStringLiteral("reply-sent"));
}

// The user ticks three of 李娜's messages ("更多", then two clicks) and
// forwards them combined: the record the forward picker is handed holds
// the three; sent to 李娜 as the picker would send it, the server keeps
// one merged record of the three, 李娜's client gets it and the record
// opens in the application's record window with the three messages.
TEST_F(ChatFlowTest, ThreeTickedMessagesAreForwardedAsOneRecord) {
    startServer("forward-combined");
    ASSERT_TRUE(startPeer(QStringLiteral("13800000002")));
    std::vector<TqModelUserMessage> handed;
    bool oneByOne = true;
    launch();
    // After the launch, which installs the application's own picker.
    tq::forwardPicker::install([&](std::vector<TqModelUserMessage> messages, bool each,
                                   const tq::forwardPicker::Org&, QWidget*) {
        handed = std::move(messages);
        oneByOne = each;
    });
    QListView* table = loginAndChoose(kPeer);
    ASSERT_NE(table, nullptr) << "the demo user's conversations never listed 李娜";
    QWidget* window = mainWindow()->window();
    const std::vector<std::string> texts = {"需求已确认", "设计稿周三给", "周五提测"};
    const auto nth = [](std::size_t i) {
        return withRecordId("flow-forward-" + std::to_string(i));
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_NE(
            textFromPeer(QString::fromStdString(texts[i]), "flow-forward-" + std::to_string(i)),
            nullptr)
            << "the message never showed: " << texts[i];
    }
    TqBubbleView* first = settledAs<TqBubbleView>([&] { return shownBubbleOf(nth(0)); });
    ASSERT_NE(first, nullptr);
    chooseInMenu(first, QStringLiteral("更多"), QStringLiteral("menu"));
    TqChatMessageView* rows = shownRows();
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(waitFor([&] { return rows->isMultipeSelMode(); })) << "no multi-select";
    TqMessageListView* list = shownMessageList();
    for (std::size_t i = 1; i < texts.size(); ++i) {
        const int row = rowWhere(*rows, nth(i));
        ASSERT_GE(row, 0);
        list->scrollRowToVisible(row);
        tqUiDrain();
        click(list->viewport(), list->rectOfRow(row).center());
    }
    ASSERT_EQ(rows->arraySelection().size(), 3U) << "the clicks did not tick the rows";
    shoot(window, QStringLiteral("three-ticked"));

    auto* chat = dynamic_cast<TqConversionViewController*>(
        mainWindow()->moduleOf(kAlphaDomain, MainTabController::kChatTab));
    ASSERT_TRUE(chat != nullptr && chat->currChatWidget() != nullptr);
    TqChatDetailViewController* body = chat->currChatWidget()->detailViewController();
    ASSERT_NE(body, nullptr);
    click(body->msgSelectToolsView().btnMergeFoward());
    ASSERT_TRUE(waitFor([&] { return !handed.empty(); })) << "the picker was never asked";
    tq::forwardPicker::install({});
    ASSERT_EQ(handed.size(), 1U);
    EXPECT_FALSE(oneByOne);
    TqModelUserMessage record = handed.front();
    EXPECT_EQ(record.contentType, 36);

    // As the picker sends it to the chosen conversation (李娜's).
    const auto* conversations = qobject_cast<TqConversationListModel*>(table->model());
    const int target = rowOf(table, kPeer);
    ASSERT_GE(target, 0);
    const TqModelConversation conversation = conversations->entryAt(target)->conversationModel;
    record.dialogId = kPeer;
    // The answer may come on the business queue.
    auto sent = std::make_shared<std::atomic<int>>(-1);
    TqBuzManager::share().userMsgBuz().sendMessage(
        record, conversation, body->svrOrg(),
        [sent](std::shared_ptr<TqRespSendInstantMessage> answer) {
            sent->store(answer ? answer->stateCode : -2);
        });
    ASSERT_TRUE(waitFor([&] { return sent->load() != -1; })) << "the record was never sent";
    ASSERT_EQ(sent->load(), 0);
    ASSERT_FALSE(record.clientRecordId.value_or("").empty());

    nlohmann::ordered_json stored;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& message : storedDialog()) {
            // The demo's own record is 张伟's too: the one sent has the id
            // the bus stamped on it.
            if (message["contentType"] == 36 &&
                message["body"].value("clientRecordId", "") == record.clientRecordId) {
                stored = message;
                return true;
            }
        }
        return false;
    })) << "the server never stored the record";
    const auto content =
        nlohmann::ordered_json::parse(stored["body"]["extraContent"].get<std::string>());
    std::vector<std::string> held;
    for (const auto& packed : content["userMessages"]) {
        held.push_back(
            QByteArray::fromBase64(QByteArray::fromStdString(packed["message"].get<std::string>()))
                .toStdString());
    }
    EXPECT_EQ(held, texts);
    const auto extraProp =
        nlohmann::ordered_json::parse(stored["body"]["extraProp"].get<std::string>());
    ASSERT_TRUE(extraProp.contains("combinedMessageId")) << extraProp.dump();
    const auto combinedId = extraProp["combinedMessageId"].get<std::uint64_t>();
    EXPECT_TRUE(waitPeerPush(5201, "\"combinedMessageId\\\":" + std::to_string(combinedId)))
        << "李娜's client never got the record: " << peerOutput_.toStdString();

    auto& records = TqChatRecordWindowController::instance();
    records.viewChatRecord(combinedId, QStringLiteral("聊天记录"), true, body->svrOrg());
    QWidget* recordWindow = waitShown("chatRecordWindow");
    ASSERT_NE(recordWindow, nullptr) << "the record window never opened";
    EXPECT_TRUE(waitFor([&] { return records.viewAllRecords().numberOfData() == 3; }))
        << "the record window shows " << records.viewAllRecords().numberOfData() << " messages";
    shoot(recordWindow, QStringLiteral("record-window"));
    recordWindow->close();
}

// The demo record 9001 (twenty messages of 研发部) opened from its bubble in
// the conversation with 李娜: every message once, also after the user
// scrolled to the end again and again.
TEST_F(ChatFlowTest, TheDemoRecordShowsEachOfItsMessagesOnce) {
    startServer("record-9001");
    launch();
    ASSERT_NE(loginAndChoose(kPeer), nullptr) << "the demo user's conversations never listed 李娜";
    const auto demoRecord = [](const TqModelUserMessage& m) {
        return TqMsgRecordBubble::combinedMessageId(m) == 9001U;
    };
    TqChatMessageView* rows = shownRows();
    ASSERT_NE(rows, nullptr);
    TqMessageListView* list = shownMessageList();
    int row = -1;
    ASSERT_TRUE(waitFor([&] { return (row = rowWhere(*rows, demoRecord)) >= 0; }))
        << "the demo record is not among the newest messages";
    list->scrollRowToVisible(row);
    tqUiDrain();
    TqBubbleView* bubble = nullptr;
    ASSERT_TRUE(waitFor([&] { return (bubble = shownBubbleOf(demoRecord)) != nullptr; }));
    click(bubble->bkImageView(), QPoint(30, 30));
    QWidget* window = waitShown("chatRecordWindow");
    ASSERT_NE(window, nullptr) << "the record window never opened";
    auto& records = TqChatRecordWindowController::instance();
    TqChatMessageView& shown = records.viewAllRecords();
    ASSERT_TRUE(waitFor([&] { return shown.numberOfData() > 0; }))
        << "the record window shows no message";
    // Each arrival at the end (the scroll bar's and the wheel's) asks the
    // next page; the user goes on past the last one.
    TqMessageListView* table = records.tableViewChatRecord();
    for (int i = 0; i < 6; ++i) {
        tqUiDrain();
        table->scrollToEnd();
        emit table->wheelScrolledToBottom();
        tqUiRunUntil([] { return false; }, std::chrono::milliseconds(700));
    }
    EXPECT_TRUE(waitFor([&] { return shown.numberOfData() >= 20; }, std::chrono::seconds(10)))
        << "the record window shows " << shown.numberOfData() << " messages";
    std::map<std::string, int> seen;
    for (const auto& data : shown.dataArray()) {
        ++seen[data->userMsg->clientRecordId.value_or("")];
    }
    EXPECT_EQ(seen.size(), 20U);
    for (const auto& [clientRecordId, times] : seen) {
        EXPECT_EQ(times, 1) << clientRecordId;
    }
    EXPECT_EQ(shown.numberOfData(), 20);
    shoot(window, QStringLiteral("record-9001"));
    window->close();
}

namespace {

// The shown article bubble in that layout, if one is.
TqRichMediaBubble* shownArticle(QWidget* window, TqRichMediaBubble::Layout layout) {
    return shownBubbleWhere<TqRichMediaBubble>(
        window, [layout](TqRichMediaBubble& bubble) { return bubble.layout() == layout; });
}

// What the article bubbles show, for a failure's message.
std::string articlesShown(QWidget* window) {
    std::string shown;
    for (auto* bubble : window->findChildren<TqRichMediaBubble*>()) {
        shown += "[layout " + std::to_string(static_cast<int>(bubble->layout())) +
                 (bubble->isVisible() ? " shown" : " hidden") + " title '" +
                 (bubble->lblTitle() ? bubble->lblTitle()->text().toStdString() : std::string()) +
                 "' retry " +
                 (bubble->lblReLoad() && !bubble->lblReLoad()->isHidden() ? "yes" : "no") + "] ";
    }
    return shown;
}

}  // namespace

// 李娜 sends articles and a mail whose descriptions lie on the
// organisation's resource server: the first fetch fails and offers
// "重试", which loads the article; a three-article message, an office
// document and a mail then load and show.
TEST_F(ChatFlowTest, ArticlesAndAMailLoadTheirDescriptionsAndARetryRecoversAFailure) {
    startServer("articles");
    launch();
    ASSERT_NE(loginAndChoose(kPeer), nullptr) << "the demo user's conversations never listed 李娜";
    QWidget* window = mainWindow()->window();
    const auto send = [&](const char* article) {
        api("POST", "/articles/messages",
            {{"domain", kAlphaDomain},
             {"from", 20002},
             {"article", article},
             {"dialogId", "u20001@alpha.tuqora.test"},
             {"messageType", 1}});
    };
    const auto toEnd = [&] {
        tqUiDrain();
        if (auto* list = shownMessageList()) {
            list->scrollToEnd();
        }
        tqUiDrain();
    };

    // Fetches are answered without JSON text until the faults are cleared
    // (a row built again fetches again).
    api("POST", "/articles/faults", {{"mode", "empty"}, {"count", 1000}});
    send("weekly");
    TqRichMediaBubble* article = nullptr;
    ASSERT_TRUE(waitFor([&] {
        article = shownArticle(window, TqRichMediaBubble::Layout::kLoading);
        return article != nullptr && article->lblReLoad() != nullptr &&
               article->lblReLoad()->isVisible();
    })) << "the failed fetch never offered a retry: "
        << articlesShown(window) << shoot(window, QStringLiteral("article-no-retry")).toStdString();
    EXPECT_EQ(article->lblTitle()->text(), QStringLiteral("公号加载失败"));
    shoot(window, QStringLiteral("article-failed"));
    api("DELETE", "/articles/faults");
    article = settledAs<TqRichMediaBubble>(
        [&] { return shownArticle(window, TqRichMediaBubble::Layout::kLoading); });
    ASSERT_NE(article, nullptr);
    click(article->lblReLoad());
    ASSERT_TRUE(waitFor([&] {
        article = shownArticle(window, TqRichMediaBubble::Layout::kSingle);
        return article != nullptr;
    })) << "the retry never loaded the article";
    EXPECT_EQ(article->lblTitle()->text(), QStringLiteral("阿尔法科技本周工作周报"));
    toEnd();
    shoot(window, QStringLiteral("article-one"));

    send("digest");
    ASSERT_TRUE(waitFor([&] {
        article = shownArticle(window, TqRichMediaBubble::Layout::kSeveral);
        return article != nullptr && article->viewArrary().size() == 3;
    })) << "the three articles never showed";
    toEnd();
    shoot(window, QStringLiteral("article-three"));

    send("notice");
    ASSERT_TRUE(waitFor([&] {
        article = shownArticle(window, TqRichMediaBubble::Layout::kOffice);
        return article != nullptr;
    })) << "the office document never showed";
    EXPECT_EQ(article->lblArchives()->text(), QStringLiteral("阿尔法办(2017) 12号"));
    toEnd();
    shoot(window, QStringLiteral("article-office"));

    send("mail");
    TqMailBubble* mail = nullptr;
    ASSERT_TRUE(waitFor([&] {
        mail = shownBubbleWhere<TqMailBubble>(
            window, [](TqMailBubble& bubble) { return bubble.lblSender() != nullptr; });
        return mail != nullptr;
    })) << "the mail never showed";
    EXPECT_EQ(mail->fullTitle(), QStringLiteral("关于下周项目评审会议的安排"));
    toEnd();
    shoot(window, QStringLiteral("mail"));
}

// A picture copied to the clipboard is pasted into 李娜's input and sent with
// Return; a file is chosen in the file button's dialog. Both leave the
// application and the server stores them.
TEST_F(ChatFlowTest, APastedPictureAndAChosenFileReachTheServer) {
    startServer("paste-and-choose");
    launch();
    ASSERT_NE(loginAndChoose(kPeer), nullptr) << "the demo user's conversations never listed 李娜";
    auto* chat = dynamic_cast<TqConversionViewController*>(
        mainWindow()->moduleOf(kAlphaDomain, MainTabController::kChatTab));
    ASSERT_TRUE(chat != nullptr && chat->currChatWidget() != nullptr);
    TqChatDetailViewController* body = chat->currChatWidget()->detailViewController();
    ASSERT_NE(body, nullptr);
    TqChatInputTextView* input = shownInput();
    ASSERT_NE(input, nullptr);
    QWidget* window = mainWindow()->window();
    const std::string path =
        std::string("/messages?domain=") + kAlphaDomain + "&dialog=20001:20002";
    const auto stored = [&](const QString& name) {
        const auto answer = api("GET", path);
        return holdsText(QJsonDocument::fromJson(QByteArray::fromStdString(answer.dump())).object(),
                         name);
    };

    QImage copied(160, 100, QImage::Format_RGB32);
    copied.fill(QColor(245, 146, 40));
    QGuiApplication::clipboard()->setImage(copied);
    input->setFocus();
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return input->getImgaeArray().size() == 1; }))
        << "the pasted picture never reached the input";
    const QString pasted = QString::fromStdString(
        std::filesystem::path(input->getImgaeArray().front()).filename().string());
    EXPECT_TRUE(pasted.startsWith(QStringLiteral("sc_"))) << pasted.toStdString();
    shoot(window, QStringLiteral("picture-pasted"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return stored(pasted); }))
        << "the server never stored the pasted picture " << pasted.toStdString();

    QTemporaryDir outgoing;
    const QString chosen = outgoing.filePath(QStringLiteral("选中的说明.txt"));
    {
        QFile text(chosen);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("chosen in the dialog\n");
    }
    click(body->btnFile());
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dialog = window->findChild<QFileDialog*>();
        return dialog != nullptr && dialog->isVisible();
    })) << "the file dialog never showed";
    shoot(dialog, QStringLiteral("file-dialog"));
    // The path typed into the name field, as a user may.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(chosen);
    ASSERT_EQ(dialog->selectedFiles(), QStringList{chosen});
    // Its own accept (the files are checked), reached as a dialog.
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_TRUE(waitFor([&] { return stored(QStringLiteral("选中的说明.txt")); }))
        << "the server never stored the chosen file";
    tqUiDrain();
    if (auto* list = shownMessageList()) {
        list->scrollToEnd();
    }
    tqUiDrain();
    shoot(window, QStringLiteral("pasted-and-chosen-sent"));
}

namespace {

// Counts the drag moves and drops a widget is given, and where (in global
// coordinates) the last move was.
class DragEventCounter final : public QObject {
public:
    explicit DragEventCounter(QWidget* watched) : watched_(watched) {
        watched->installEventFilter(this);
    }
    int moves = 0;
    int drops = 0;
    QPoint lastMove;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::DragMove) {
            ++moves;
            lastMove =
                watched_->mapToGlobal(static_cast<QDragMoveEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::Drop) {
            ++drops;
        }
        return false;
    }

private:
    QWidget* watched_;
};

// Counts the left presses a widget is given.
class PressCounter final : public QObject {
public:
    explicit PressCounter(QObject* watched) { watched->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            ++presses;
        }
        return false;
    }
};

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QStringList pointerTo(QPoint global) {
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

}  // namespace

// 李娜's picture dragged out of the pane's own list through the window
// system (xdotool) and released over that list sends nothing; released on
// the input area below the list it is sent again, as a drop there means.
TEST_F(ChatFlowTest, APictureDroppedOnItsOwnListIsNotSentAgain) {
    startServer("drag-own-list");
    launch();
    QListView* table = loginAndChoose(kPeer);
    ASSERT_NE(table, nullptr) << "the demo user's conversations never listed 李娜";
    const std::string resourceId = "flowdragownpicture";
    api("POST", "/resources",
        {{"domain", kAlphaDomain},
         {"resourceId", resourceId},
         {"fileName", "自己.png"},
         {"mimeType", "image/png"},
         {"cipher", "plain"},
         {"content", tqPngBytes({400, 200}, QColor(214, 120, 46)).toBase64().toStdString()}});
    const nlohmann::ordered_json pictures =
        nlohmann::ordered_json::array({{{"fileName", "自己.png"},
                                        {"resourceId", resourceId},
                                        {"mimeType", "image/png"},
                                        {"deleted", false}}});
    postAs(20002, {{"dialogId", "u20001@alpha.tuqora.test"},
                   {"messageType", 1},
                   {"contentType", 1},
                   {"message", ""},
                   {"mimeType", "image/png"},
                   {"attachmentResId", resourceId},
                   {"attachmentName", "自己.png,4 KB"},
                   {"extraContent", pictures.dump()},
                   {"clientRecordId", "flow-drag-own"}});
    QWidget* window = mainWindow()->window();
    TqPictureBubble* bubble = nullptr;
    ASSERT_TRUE(waitFor([&] {
        bubble = shownBubble<TqPictureBubble>(window, "flow-drag-own");
        return bubble != nullptr && bubble->ninePictureView() != nullptr &&
               !bubble->ninePictureView()->findChildren<QWidget*>().isEmpty();
    })) << "the picture never showed";
    TqMessageListView* list = shownMessageList();
    ASSERT_NE(list, nullptr);
    auto* binding = dynamic_cast<TqChatMessageListBinding*>(list->rowSource());
    ASSERT_NE(binding, nullptr);
    TqDraggingView* pane = nullptr;
    for (auto* view : window->findChildren<TqDraggingView*>()) {
        if (view->isVisible() && view->isAncestorOf(list)) {
            pane = view;
        }
    }
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->draggingDelegate()->getTableView(), list);
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));

    // A drop sends what it carries: the attachment, or its local copy as a
    // new file (the picture is on this machine once shown).
    const int stored = storedWithPeer();
    // Rows from the dragged picture down: older history that a drag near
    // the top pages in lands above it and changes nothing here.
    const auto rowsFromPicture = [&] {
        const auto& data = binding->model()->dataArray();
        for (std::size_t row = 0; row < data.size(); ++row) {
            if (data[row] && data[row]->userMsg &&
                data[row]->userMsg->clientRecordId == "flow-drag-own") {
                return static_cast<int>(data.size() - row);
            }
        }
        return -1;
    };
    const int rows = rowsFromPicture();
    ASSERT_GT(rows, 0);

    // Presses the picture, moves until the drag runs, moves to `to` and
    // releases there once the pane was told of the drag there. Each step
    // waits for what the one before it brought about.
    DragEventCounter dragEvents(pane);
    PressCounter presses(list->viewport());
    const auto drag = [&](QPoint to) {
        // Points the pointer at the picture where it is now and presses it,
        // the press seen by the list's viewport; else says what failed.
        QPoint from;
        const auto press = [&]() -> std::optional<std::string> {
            QWidget* picture = nullptr;
            for (auto* view : window->findChildren<TqPictureBubble*>()) {
                const auto row = view->uiModelMsg();
                if (view->isVisible() && row && row->userMsg &&
                    row->userMsg->clientRecordId == "flow-drag-own") {
                    picture = view->ninePictureView()->findChildren<QWidget*>().front();
                }
            }
            if (picture == nullptr) {
                return "no picture";
            }
            from = picture->mapToGlobal(picture->rect().center());
            if (!xdotool(pointerTo(from)) || !waitFor([&] { return QCursor::pos() == from; })) {
                return "the pointer never came";
            }
            const int pressed = presses.presses;
            if (!xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}) ||
                !waitFor([&] { return presses.presses > pressed; })) {
                return "no press";
            }
            return std::nullopt;
        };
        const std::optional<std::string> pressFailed = press();
        ASSERT_FALSE(pressFailed.has_value()) << *pressFailed;
        // The drag runs a loop of its own: the steps inside it come from a
        // timer, which that loop runs too.
        // The pointer goes to `to`, then one point further once the pane
        // saw the drag at `to`: a source asks about a new place only after
        // the target answered for the last one, so the pane's answer for
        // `to` has come back by the time the drag shows at the second
        // place, and the release there is judged by it.
        const std::array<QPoint, 2> places{to, to + QPoint(1, 1)};
        std::size_t sent = 0;
        bool released = false;
        int nudges = 0;
        QTimer steps;
        steps.setInterval(50);
        int attempts = 1;
        bool pressing = false;  // a press waits inside this timer's own step
        QObject::connect(&steps, &QTimer::timeout, [&] {
            if (pressing) {
                return;
            }
            if (!binding->dragOut().dragAttachment()) {
                // Not under way yet: a busy machine may deliver the one
                // motion before the press was handled, so the pointer keeps
                // moving (by a point) until the drag starts; after two
                // seconds of that the press is let go and made again where
                // the picture is then (rows laid out again meanwhile move
                // it from under the pointer).
                if (++nudges % 40 == 0 && attempts < 4) {
                    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
                    ++attempts;
                    pressing = true;
                    (void)press();
                    pressing = false;
                    return;
                }
                xdotool(pointerTo(from + QPoint(0, 30 + (nudges % 2))));
                return;
            }
            if (sent > 0 && dragEvents.lastMove != places[sent - 1]) {
                return;  // the drag has not shown at the last place yet
            }
            if (sent < places.size()) {
                if (xdotool(pointerTo(places[sent]))) {
                    ++sent;
                }
                return;
            }
            released = xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
            steps.stop();
        });
        steps.start();
        ASSERT_TRUE(xdotool(pointerTo(from + QPoint(0, 30))));
        const bool ended =
            waitFor([&] { return released && !binding->dragOut().dragAttachment(); });
        steps.stop();
        if (!released) {
            xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        }
        ASSERT_TRUE(ended) << "the drag never ran to its end (under way: "
                           << binding->dragOut().dragAttachment().has_value()
                           << ", presses: " << attempts << ", pointer nudges: " << nudges
                           << ", places reached: " << sent << ", last move at "
                           << dragEvents.lastMove.x() << "," << dragEvents.lastMove.y() << ")";
    };

    const QPoint overList = list->viewport()->mapToGlobal(
        QPoint(list->viewport()->width() / 2, list->viewport()->height() / 4));
    ASSERT_NO_FATAL_FAILURE(drag(overList));
    shoot(window, QStringLiteral("dropped-on-own-list"));
    EXPECT_GT(dragEvents.moves, 0) << "the pane never saw the drag";
    EXPECT_EQ(dragEvents.drops, 0);
    waitServerQuiet();
    EXPECT_EQ(rowsFromPicture(), rows);
    EXPECT_EQ(storedWithPeer(), stored) << "the picture was sent again";

    // The same drag released on the input area: sent again.
    TqChatInputTextView* input = shownInput();
    ASSERT_NE(input, nullptr);
    ASSERT_NO_FATAL_FAILURE(drag(input->mapToGlobal(input->rect().center())));
    EXPECT_EQ(dragEvents.drops, 1);
    EXPECT_TRUE(waitFor([&] { return storedWithPeer() == stored + 1; }))
        << "a drop below the list sent nothing";
    shoot(window, QStringLiteral("dropped-on-input"));
}

// The capture hot key starts a capture over the screen; the input's
// capture button starts one whose picture (the main window, lit under the
// pointer, clicked and taken with Return) goes into the input and is sent
// to the peer.
TEST_F(ChatFlowTest, AScreenCaptureFromTheInputReachesThePeer) {
    startServer("screen-capture");
    launch();
    ASSERT_NE(loginAndChoose(kPeer), nullptr) << "the demo user's conversations never listed 李娜";
    TqMainWindowController* main = mainWindow();
    ASSERT_TRUE(main->hotKey(TqMainWindowController::kHotKeyScreenCapture))
        << "the capture hot key is not grabbed";
    TqCaptureManager& capture = TqCaptureManager::sharedInstance();
    ASSERT_EQ(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}),
        0);
    ASSERT_TRUE(waitFor([&] { return capture.isWorking(); })) << "the hot key started nothing";
    tqUiDrain();
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString((folder_ / "hot-key-capture.png").string()));
    ASSERT_EQ(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}),
              0);
    ASSERT_TRUE(waitFor([&] { return !capture.isWorking(); }));

    auto* chat = dynamic_cast<TqConversionViewController*>(
        main->moduleOf(kAlphaDomain, MainTabController::kChatTab));
    ASSERT_TRUE(chat != nullptr && chat->currChatWidget() != nullptr);
    TqChatDetailViewController* body = chat->currChatWidget()->detailViewController();
    TqChatInputTextView* input = shownInput();
    ASSERT_NE(input, nullptr);
    QWidget* window = main->window();
    // The windows repaint what the capture covered before the next screenshot.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(500));
    click(body->btnSnapshot());
    ASSERT_TRUE(waitFor([&] { return capture.isWorking(); }));
    const QPoint inside = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    ASSERT_EQ(runTool(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(inside.x()),
                       QString::number(inside.y())}),
              0);
    ASSERT_TRUE(waitFor([&] {
        const auto& controllers = capture.windowControllerArray();
        return !controllers.empty() &&
               controllers.front()->snipView()->drawingRect() == QRectF(frame);
    })) << "the main window never lit up";
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString((folder_ / "capture-main-window-lit.png").string()));
    ASSERT_EQ(runTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(waitFor([&] { return capture.captureState() == kTqCaptureSelected; }));
    ASSERT_EQ(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}),
              0);
    ASSERT_TRUE(waitFor([&] { return input->getImgaeArray().size() == 1; }))
        << "the capture never reached the input";
    const QString name = QString::fromStdString(
        std::filesystem::path(input->getImgaeArray().front()).filename().string());
    shoot(window, QStringLiteral("capture-in-input"));
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Return);
    const std::string path =
        std::string("/messages?domain=") + kAlphaDomain + "&dialog=20001:20002";
    EXPECT_TRUE(waitFor([&] {
        return holdsText(
            QJsonDocument::fromJson(QByteArray::fromStdString(api("GET", path).dump())).object(),
            name);
    })) << "the server never stored "
        << name.toStdString();
    shoot(window, QStringLiteral("capture-sent"));
}
