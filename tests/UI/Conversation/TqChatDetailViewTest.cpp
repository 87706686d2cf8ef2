/*
 * Drives the chat pane from typing, pasting, dropping and button clicks to the messages, drafts
 * and calls that reach a recording fake service. The base fixture puts panes in windows of their
 * own and owns a temporary folder for files. The derived one replaces the pane's dialogs, folders,
 * clock and picture viewer by recorders, so a test gives a dialog's answer itself. Sending
 * finishes later than the call that starts it, so tests wait for an expected message and drain the
 * event loop before they claim that nothing went. The remembered input height is shared by the
 * panes and is reset around each test.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QSplitter>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqDraggingView.h"
#include "Controls/TqKitButton.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqChatFileArea.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/Main/TqShellEvents.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr char kTooLong[] = "发送内容超过2000字，请分条发送";

// Pane bodies in windows of their own, over recording services.
class ChatDetailTest : public ::testing::Test {
protected:
    // The remembered height is static and outlives a pane, so a drag in one test would change the
    // layout in the next without this.
    void SetUp() override { TqChatDetailViewController::rememberedInputHeight() = 160; }
    void TearDown() override {
        // The panes go before the windows. A view is a child of its window, and the window would
        // delete it while its pane still exists. The folder goes last, when no pane is left to
        // read from it.
        panes.clear();
        windows.clear();
        std::filesystem::remove_all(dir);
        TqChatDetailViewController::rememberedInputHeight() = 160;
    }

    // Builds a pane for a conversation, a single chat by default, and shows it in a new window.
    // The draft has to be in the model before the pane is built, because it is taken over at the
    // first load. The reference stays valid when more panes are added, as the vector holds
    // pointers, and ends with panes.clear().
    TqChatDetailViewController& make(const std::string& dialogId = "u2@a.example",
                                     std::int32_t dialogType = 2,
                                     std::shared_ptr<const TqModelUserMessage> draft = {},
                                     QSize size = {520, 600}) {
        auto model = tqConversation(dialogId, 0, 100, 0, dialogType);
        model.name = "王小明";
        model.draftMsg = std::move(draft);
        auto entry = std::make_shared<TqConversationItemUIModel>(model);
        auto pane = std::make_unique<TqChatDetailViewController>(entry, services);
        pane->setSvrOrg(org);
        auto& window = *windows.emplace_back(std::make_unique<QWidget>());
        window.resize(size);
        pane->view()->setParent(&window);
        pane->view()->setGeometry(window.rect());
        pane->view()->show();
        // An EXPECT, since a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(tqUiShowWindow(window));
        panes.push_back(std::move(pane));
        return *panes.back();
    }
    // Gives the path of a new picture in the test's folder. Tests use the size to tell two
    // pictures apart.
    QString picture(const std::string& name, QSize size = {40, 30}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(120, 180, 240));
        const auto path = dir / name;
        // Written as PNG whatever the name says (there is no GIF writer).
        image.save(QString::fromStdString(path.string()), "PNG");
        return QString::fromStdString(path.string());
    }
    std::string file(const std::string& name, std::size_t bytes) {
        const auto path = dir / name;
        // The stream is a temporary and closes at the end of this statement, so the file has its
        // full length when the path is returned.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path.string();
    }
    // Sets the largest file the organization accepts, in bytes, on the object the panes already
    // share, so it also holds for a pane made earlier.
    void setLimit(std::int64_t limit) {
        org->organization()->updateInfo(
            [limit](TqOrgServerInfo& info) { info.serverAttr.resourceMaxSize = limit; });
    }
    // The text of the toast in the message area, or an empty string when there is none. It can
    // still be the text of an earlier toast, so a test that expects a new one waits for its words.
    static QString toast(TqChatDetailViewController& pane) {
        auto* shown = pane.messageArea()->findChild<TqToastGeneralView*>();
        return shown ? shown->text() : QString();
    }
    // Waits for the file tests of the stage queue and their answer.
    bool waitForSends(std::size_t count) {
        // Accepts more messages than asked for. A test that needs an exact number compares the
        // size afterwards.
        return tqUiRunUntil([&] { return services->sent.size() >= count; });
    }
    // Types each character as a key press carrying it (the keyboard of
    // an input method that commits at once).
    static void type(TqChatDetailViewController& pane, const QString& text) {
        for (const QChar c : text) {
            // The key code is 0 because a Chinese character has no key of its own; the editor has
            // to take the text the event carries. Events are sent and not posted, so the text is
            // in place on return.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(pane.inputEditor(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(pane.inputEditor(), &release);
        }
    }

    // Shared by the panes of a test, so a changed limit or setting reaches them all and their
    // messages land in one record.
    std::shared_ptr<LocalOrganization> org = tqMakeAccount("a.example", "me");
    std::shared_ptr<TqFakeChatPaneServices> services = std::make_shared<TqFakeChatPaneServices>();
    std::filesystem::path dir = tqMakeTempDir("tq-chat-detail-");
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<std::unique_ptr<TqChatDetailViewController>> panes;
};

}  // namespace

TEST_F(ChatDetailTest, ReturnAndItsModifiersFollowTheSendSetting) {
    struct Case {
        const char* what;
        bool enterSend;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    };
    // Keypad Enter arrives with the keypad modifier, which must not count as a held key. Turning
    // the setting off swaps Return and Ctrl+Return, while Shift+Return breaks the line in both.
    const Case cases[] = {
        {"Return sends", true, Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter sends", true, Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Shift+Return breaks", true, Qt::Key_Return, Qt::ShiftModifier, false},
        {"Ctrl+Return breaks", true, Qt::Key_Return, Qt::ControlModifier, false},
        {"Return breaks with the setting off", false, Qt::Key_Return, Qt::NoModifier, false},
        {"Ctrl+Return sends with the setting off", false, Qt::Key_Return, Qt::ControlModifier,
         true},
        {"Shift+Return breaks with the setting off", false, Qt::Key_Return, Qt::ShiftModifier,
         false},
    };
    auto& pane = make();
    for (const auto& c : cases) {
        // The pane is made once and the setting changed under it, so this also shows that it is
        // read at the key press and not when the pane is built.
        services->enterSend = c.enterSend;
        services->sent.clear();
        pane.inputEditor()->clear();
        type(pane, QStringLiteral("你好"));
        QTest::keyClick(pane.inputEditor(), c.key, c.modifiers);
        if (c.sends) {
            ASSERT_TRUE(waitForSends(1)) << c.what;
            EXPECT_EQ(services->sent[0].message, "你好") << c.what;
            // The input is emptied by the send, and the Return that caused it leaves no line break
            // behind.
            EXPECT_TRUE(pane.inputEditor()->isTextEmpty()) << c.what;
        } else {
            tqUiDrain();
            EXPECT_TRUE(services->sent.empty()) << c.what;
            EXPECT_EQ(pane.inputEditor()->toPlainText(), QStringLiteral("你好\n")) << c.what;
        }
    }
}

TEST_F(ChatDetailTest, ReturnWhileTheInputMethodHasTextOpenSendsNothing) {
    auto& pane = make();
    // Committed text makes sure that an empty input is not the reason why nothing is sent. The
    // open "ni" is, since Return then belongs to the input method.
    type(pane, QStringLiteral("ab"));
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(pane.inputEditor(), &preedit);
    ASSERT_TRUE(pane.inputEditor()->hasMarkedText());
    QTest::keyClick(pane.inputEditor(), Qt::Key_Return);
    tqUiDrain();
    EXPECT_TRUE(services->sent.empty());
}

TEST_F(ChatDetailTest, UpAndDownInAnEmptyInputMoveToTheNeighbourConversation) {
    std::vector<bool> moves;
    // Listens under the organization's name, the same one as the fixture's account. The handle is
    // held to the end of the test to keep the subscription alive.
    auto subscription = TqNotification::observe<TqMoveNextConversationEvent>(
        [&](const TqMoveNextConversationEvent& event) { moves.push_back(event.next); },
        std::string("a.example"));
    auto& pane = make();
    QTest::keyClick(pane.inputEditor(), Qt::Key_Up);
    QTest::keyClick(pane.inputEditor(), Qt::Key_Down);
    tqUiDrain();
    // Up asks for the previous conversation and Down for the next, which the event carries as
    // false and true.
    EXPECT_EQ(moves, (std::vector<bool>{false, true}));

    // With text in the input the same keys move the caret between its two lines, so the count
    // stays at the two moves from above.
    pane.setInputMessage("一\n二");
    QTest::keyClick(pane.inputEditor(), Qt::Key_Up);
    QTest::keyClick(pane.inputEditor(), Qt::Key_Down);
    tqUiDrain();
    EXPECT_EQ(moves.size(), 2u);
}

namespace {

// The picker's part, recorded.
struct FakeAtPicker final : TqChatMentionHook {
    bool isShown() const override { return shown; }
    void keyEnterPressed() override { keys.push_back("enter"); }
    void keyMoveUpPressed() override { keys.push_back("up"); }
    void keyMoveDownPressed() override { keys.push_back("down"); }
    void inputTextChanged(TqChatInputTextView& input) override {
        texts.push_back(input.toPlainText());
    }
    bool shown = false;
    std::vector<std::string> keys;
    QStringList texts;
};

}  // namespace

TEST_F(ChatDetailTest, TheShownAtPickerTakesReturnUpAndDownAndHearsTyping) {
    auto& pane = make("Qun-7@a.example", 0);
    FakeAtPicker picker;
    pane.setAtMemberPicker(&picker);
    // The picker is told once for each character, and after the text has changed: "@" first, then
    // "@王".
    type(pane, QStringLiteral("@王"));
    EXPECT_EQ(picker.texts, (QStringList{"@", "@王"}));
    picker.shown = true;
    QTest::keyClick(pane.inputEditor(), Qt::Key_Down);
    QTest::keyClick(pane.inputEditor(), Qt::Key_Up);
    QTest::keyClick(pane.inputEditor(), Qt::Key_Return);
    // The keys reach the picker in the order pressed. That Return did not send as well is checked
    // at the end, after a drain.
    EXPECT_EQ(picker.keys, (std::vector<std::string>{"down", "up", "enter"}));
    // The choice replaces the typed "@王" as a whole and adds a blank. Without the replacement the
    // text would read "@王@王小明 ".
    pane.selectAtGroupMember(QStringLiteral("王小明"));
    EXPECT_EQ(pane.inputEditor()->toPlainText(), QStringLiteral("@王小明 "));
    EXPECT_EQ(picker.texts.size(), 2);  // the insertion is no typing
    // The picker is a local of this test and the pane lives on until TearDown, so the pane has to
    // let go of it first.
    pane.setAtMemberPicker(nullptr);
    tqUiDrain();
    EXPECT_TRUE(services->sent.empty());
}

TEST_F(ChatDetailTest, SendingTrimsLimitsAndClearsTheInputAndTheDraft) {
    struct Case {
        const char* what;
        QString input;
        bool sends;
        std::string sent;
    };
    // Blanks and line ends are cut at both ends and "\r\n" becomes "\n" before the text goes out.
    // The limit lets 2000 characters pass and refuses 2001. A refusal leaves the input as it was,
    // so the user can shorten the text.
    const Case cases[] = {
        {"blanks stay", QStringLiteral("  \n  "), false, ""},
        {"text trimmed", QStringLiteral("  你好 \n"), true, "你好"},
        {"Windows line ends", QStringLiteral("一\r\n二"), true, "一\n二"},
        {"exactly 2000", QString(2000, QLatin1Char('a')), true, std::string(2000, 'a')},
        {"2001 refused", QString(2001, QLatin1Char('a')), false, ""},
    };
    // The conversation starts with a stored draft, so that the first send has something to clear.
    auto draft = std::make_shared<TqModelUserMessage>();
    draft->message = "旧草稿";
    auto& pane = make("u2@a.example", 2, draft);
    for (const auto& c : cases) {
        services->sent.clear();
        services->drafts.clear();
        pane.setInputMessage(c.input.toStdString());
        pane.sendMsgFromButton();
        if (c.sends) {
            ASSERT_TRUE(waitForSends(1)) << c.what;
            EXPECT_EQ(services->sent[0].message, c.sent) << c.what;
            EXPECT_EQ(services->sent[0].contentType, 0) << c.what;
            EXPECT_TRUE(pane.inputEditor()->isTextEmpty()) << c.what;
            // The undo history goes with the text. Otherwise undo would bring a sent message back
            // into the input.
            EXPECT_FALSE(pane.inputEditor()->document()->isUndoAvailable()) << c.what;
            // The stored draft is cleared by the send.
            ASSERT_EQ(services->drafts.size(), 1u) << c.what;
            EXPECT_FALSE(services->drafts[0].draft) << c.what;
        } else {
            tqUiDrain();
            // A refused text is no send, so the stored draft is left alone too.
            EXPECT_TRUE(services->sent.empty()) << c.what;
            EXPECT_EQ(pane.inputEditor()->toPlainText(), c.input) << c.what;
            EXPECT_TRUE(services->drafts.empty()) << c.what;
        }
    }
    // Comes from the last case. The toast is looked up once at the end, since one pane runs
    // through all cases.
    EXPECT_EQ(toast(pane), kTooLong);
}

TEST_F(ChatDetailTest, TextAndThreePicturesLeaveAsOneMessageInTextOrder) {
    auto& pane = make();
    const QString gif = picture("first.gif");
    const QString png = picture("second.png");
    const QString jpg = picture("third.jpg");
    pane.appendMessageContent(QStringLiteral("看"));
    ASSERT_TRUE(pane.insertPictureContent(gif));
    pane.appendMessageContent(QStringLiteral("这些"));
    ASSERT_TRUE(pane.insertPictureContent(png));
    ASSERT_TRUE(pane.insertPictureContent(jpg));
    pane.sendMsgFromButton();
    ASSERT_TRUE(waitForSends(1));
    const TqModelUserMessage& sent = services->sent[0];
    // The pictures leave no mark in the text: "看" and "这些" are joined although a picture stood
    // between them. The order of the pictures survives in the attachment list.
    EXPECT_EQ(sent.message, "看这些");
    EXPECT_EQ(sent.contentType, 10);
    // The file holds PNG bytes, so "image/gif" comes from its name. The message takes its type and
    // its resource id from the first picture in the list.
    EXPECT_EQ(sent.mimeType, "image/gif");
    const auto list = sent.attachmentFileList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].fileName, gif.toStdString());
    EXPECT_EQ((*list)[1].fileName, png.toStdString());
    EXPECT_EQ((*list)[2].fileName, jpg.toStdString());
    EXPECT_EQ(sent.attachmentResId, (*list)[0].resourceId);
    EXPECT_EQ(services->sent.size(), 1u);
}

TEST_F(ChatDetailTest, RefusedFilesShowTheirToastsWhileTheOthersGo) {
    auto& pane = make();
    // big.zip is one byte over the limit, the smallest size that has to be refused. It stands
    // first in the list to show that a refusal does not stop the file after it.
    setLimit(1024);
    const std::string ok = file("ok.txt", 10);
    const std::string big = file("big.zip", 1025);
    pane.sendFiles({big, ok});
    ASSERT_TRUE(waitForSends(1));
    const auto list = services->sent[0].attachmentFileList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].fileName, ok);
    // The attachment name of a sent file is its name without the folder, followed by its size.
    EXPECT_EQ(services->sent[0].attachmentName, "ok.txt, 10B");
    EXPECT_EQ(toast(pane), QStringLiteral("无法发送超过最大1024B限制的文件"));

    // Nothing accepted and no text: nothing sent, the last refusal shown.
    pane.sendFiles({(dir / "missing").string()});
    // A path with no file behind it gets the same toast as an empty file. The wait is needed
    // because the toast of the big file can still be showing.
    ASSERT_TRUE(tqUiRunUntil([&] { return toast(pane) == QStringLiteral("无法发送空文件"); }));
    EXPECT_EQ(services->sent.size(), 1u);

    // A limit of 0: the profile names none, the server decides.
    setLimit(0);
    // The same file that was refused above now goes, so the limit is looked up for each sending
    // and not kept by the pane.
    pane.sendFiles({big});
    ASSERT_TRUE(waitForSends(2));
}

TEST_F(ChatDetailTest, AClosedPaneSendsNothing) {
    auto& pane = make();
    pane.setInputMessage("再见");
    pane.sendMsgFromButton();
    // Destroys the pane while its message is still on the way, between the click and the answer of
    // the file queue. The reference is dead from here on.
    panes.clear();
    tqUiDrain();
    // The condition never holds, so this runs the event loop for the full 200 ms and gives a late
    // answer time to arrive. Draining alone would end before a background thread has posted its
    // result.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(services->sent.empty());
}

TEST_F(ChatDetailTest, DraftsAreStoredOnLeavingUnlessUnchanged) {
    auto& pane = make();
    pane.setInputMessage("写了一半");
    // Hiding the view is how a pane is left, and the draft is stored before hide() returns.
    pane.view()->hide();
    ASSERT_EQ(services->drafts.size(), 1u);
    ASSERT_TRUE(services->drafts[0].draft);
    EXPECT_EQ(services->drafts[0].dialogId, "u2@a.example");
    EXPECT_EQ(services->drafts[0].draft->message, "写了一半");
    // The extra content lists the pictures of a draft, so a draft of text alone has none.
    EXPECT_FALSE(services->drafts[0].draft->extraContent());

    // The stored draft equals the input: leaving stores nothing.
    auto stored = std::make_shared<TqModelUserMessage>(*services->drafts[0].draft);
    auto& same = make("u3@a.example", 2, stored);
    // The second pane starts with the stored text, so leaving it finds no difference.
    EXPECT_EQ(same.inputEditor()->toPlainText(), QStringLiteral("写了一半"));
    same.view()->hide();
    EXPECT_EQ(services->drafts.size(), 1u);

    // Blanks only: the input is emptied and the stored draft cleared.
    same.view()->show();
    same.setInputMessage("   \n ");
    same.view()->hide();
    ASSERT_EQ(services->drafts.size(), 2u);
    // A record without a draft is the order to clear the stored one. It is sent here because a
    // draft was stored, while an unchanged input sends no record at all.
    EXPECT_FALSE(services->drafts[1].draft);
    EXPECT_TRUE(same.inputEditor()->isTextEmpty());

    // The window closing (also when the program ends) keeps the draft.
    same.view()->show();
    same.setInputMessage("关窗前");
    // This hides the window and not the view itself. The view disappears with its window, and that
    // has to count as leaving too.
    same.view()->window()->hide();
    ASSERT_EQ(services->drafts.size(), 3u);
    ASSERT_TRUE(services->drafts[2].draft);
    EXPECT_EQ(services->drafts[2].draft->message, "关窗前");
}

TEST_F(ChatDetailTest, ADraftIsRestoredWithItsPicturesOnlyIntoAnEmptyInput) {
    const QString shot = picture("shot.png");
    auto draft = std::make_shared<TqModelUserMessage>();
    draft->message = "草稿";
    // The extra content is a JSON array of picture paths. One of the two files does not exist and
    // is left out, while the text and the other picture are restored.
    draft->setExtraContent(tq::JSONRepresentation(
        nlohmann::ordered_json::array({shot.toStdString(), (dir / "gone.png").string()})));
    auto& pane = make("u2@a.example", 2, draft);
    EXPECT_EQ(pane.inputEditor()->getPlainString(), "草稿");
    EXPECT_EQ(pane.inputEditor()->getImgaeArray(), std::vector<std::string>{shot.toStdString()});

    // Restored once, at the first load: later changes of the stored draft
    // do not reach a loaded input.
    pane.setInputMessage("");
    // Asks for the same pane again, as on coming back to the conversation. The model still holds
    // the old draft, and putting it back would undo what the user deleted.
    pane.setCurrentDetailView();
    EXPECT_TRUE(pane.inputEditor()->isTextEmpty());
}

TEST_F(ChatDetailTest, TheInputHeightIsSharedAndFixedWhileTheToolBarShows) {
    auto& first = make();
    auto& second = make("u3@a.example");
    EXPECT_EQ(first.inputArea()->height(), 160);
    QSplitter* split = first.splitView();
    // QSplitter numbers a handle by the widget after it, and handle 0 is hidden. Handle 1 is the
    // divider between the messages and the input.
    QWidget* handle = split->handle(1);
    TqUiPointer pointer(first.view()->window());
    // Positions in the split view, which stays where it is.
    const QPoint grip = handle->geometry().center();
    // A negative dy moves the divider up and makes the input higher, so a drag of -60 turns 160
    // into about 220.
    const auto drag = [&](int dy) {
        pointer.press(split, grip);
        pointer.moveTo(split, grip + QPoint(0, dy));
        pointer.release(split, grip + QPoint(0, dy));
    };
    drag(-60);
    // The toolkit widens a thin handle's grip by a point or two.
    const int dragged = first.inputArea()->height();
    EXPECT_NEAR(dragged, 220, 3);
    // The later checks compare with the measured height and not with 220, so the tolerance above
    // enters once and does not add up.
    EXPECT_EQ(TqChatDetailViewController::rememberedInputHeight(), dragged);
    // The other pane takes it at its next layout.
    EXPECT_EQ(second.inputArea()->height(), 160);
    // Changing the window's height forces the layout. Until then the second pane keeps the height
    // it was shown with.
    second.view()->resize(520, 640);
    tqUiDrain();
    EXPECT_EQ(second.inputArea()->height(), dragged);

    // While the tool bar covers the input, it is 160 high and the divider stays.
    first.showMsgSelectToolView(true);
    EXPECT_EQ(first.inputArea()->height(), 160);
    QWidget* tools = first.msgSelectToolsView().view();
    EXPECT_TRUE(tools->isVisible());
    EXPECT_EQ(tools->geometry(), first.inputArea()->geometry());
    // The same drag that worked before must change neither the height on screen nor the remembered
    // one, or the input would come back with another height when the bar closes.
    drag(-40);
    EXPECT_EQ(first.inputArea()->height(), 160);
    EXPECT_EQ(TqChatDetailViewController::rememberedInputHeight(), dragged);
    first.view()->grab().save(
        tqUiScreenshotPath(QStringLiteral("conversation"), QStringLiteral("detail-multi-select")));
    first.showMsgSelectToolView(false);
    EXPECT_FALSE(tools->isVisible());
    EXPECT_EQ(first.inputArea()->height(), dragged);
}

namespace {

// Keeps the codes in the order they arrive, so a button reported twice would show as an extra
// entry.
struct ToolCodes final : TqMsgSelectToolsViewControllerDelegate {
    void selectToolsButtonClicked(std::uint32_t code) override { codes.push_back(code); }
    std::vector<std::uint32_t> codes;
};

}  // namespace

TEST_F(ChatDetailTest, EachMultiSelectButtonReportsItsCodeOnce) {
    TqMsgSelectToolsViewController bar;
    ToolCodes delegate;
    bar.setDelegate(&delegate);
    QWidget window;
    window.resize(520, 160);
    bar.view()->setParent(&window);
    bar.view()->setGeometry(window.rect());
    ASSERT_TRUE(tqUiShowWindow(window));
    TqUiPointer pointer(&window);
    // The buttons are listed in the order of their codes, so the five clicks must give 1 to 5, one
    // code for each click.
    for (TqKitButton* button : {bar.btnPieceFoward(), bar.btnMergeFoward(), bar.btnFavorite(),
                                bar.btnDelete(), bar.btnQuite()}) {
        pointer.moveTo(button, button->rect().center());
        pointer.click(button, button->rect().center());
        pointer.pause();
    }
    EXPECT_EQ(delegate.codes, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(bar.view()->palette().color(QPalette::Window), QColor(242, 242, 246));
    // A sender that is none of the buttons is reported as code 0, and the delegate still hears of
    // it. This is the sixth entry.
    bar.onButtonClicked(nullptr);
    EXPECT_EQ(delegate.codes.back(), 0u);
    // Without a delegate a click is dropped, so the count stays at six.
    bar.setDelegate(nullptr);
    pointer.click(bar.btnQuite(), bar.btnQuite()->rect().center());
    EXPECT_EQ(delegate.codes.size(), 6u);
    window.grab().save(
        tqUiScreenshotPath(QStringLiteral("conversation"), QStringLiteral("multi-select-tools")));
}

TEST_F(ChatDetailTest, TheToolRowFollowsTheConversationAndTheShortcut) {
    struct Case {
        std::int32_t dialogType;
        bool card;
    };
    // The card button belongs to groups, type 0, and single chats, type 2. The other types hide
    // it.
    for (const Case c : {Case{0, true}, Case{2, true}, Case{1, false}, Case{3, false},
                         Case{4, false}, Case{-3, false}}) {
        auto& pane = make("d" + std::to_string(c.dialogType), c.dialogType);
        // Asks for the button's own hidden flag, which does not depend on whether its window is on
        // screen.
        EXPECT_EQ(!pane.btnCard()->isHidden(), c.card) << c.dialogType;
    }
    // The first pane made, the group "d0". Its id comes back in the card forward below.
    auto& pane = *panes.front();
    EXPECT_EQ(pane.btnSnapshot()->toolTip(), QStringLiteral("截屏（⌘+⌥+A）"));
    // Changing the shortcut in the service alone does not touch the tool tip. The pane reads it
    // again when told of a change, and only if the name is "ScreenCapture"; the first event names
    // another shortcut and leaves the old text.
    services->shortcut = "⌘+⌥+S";
    TqNotification::post("", TqShortcutModifyEvent{"Other"});
    tqUiDrain();
    EXPECT_EQ(pane.btnSnapshot()->toolTip(), QStringLiteral("截屏（⌘+⌥+A）"));
    TqNotification::post("", TqShortcutModifyEvent{"ScreenCapture"});
    tqUiDrain();
    EXPECT_EQ(pane.btnSnapshot()->toolTip(), QStringLiteral("截屏（⌘+⌥+S）"));

    TqUiPointer pointer(pane.view()->window());
    pointer.click(pane.btnHistoryMsg(), {5, 5});
    pointer.pause();
    pointer.click(pane.btnCard(), {5, 5});
    pointer.pause();
    pointer.click(pane.btnSnapshot(), {5, 5});
    // One click each leads to one call: the history window, the card forward with the
    // conversation's id, and a screen capture.
    EXPECT_EQ(services->histories.size(), 1u);
    EXPECT_EQ(services->cardForwards, std::vector<std::string>{"d0"});
    EXPECT_EQ(services->capture.started.size(), 1u);
}

TEST_F(ChatDetailTest, TypingPastTheLimitWarnsWithoutCutting) {
    auto& pane = make();
    // A text of exactly the limit shows no toast. The typed letter makes it 2001: the warning
    // comes, and the letter stays in the input until the user shortens the text.
    pane.setInputMessage(std::string(2000, 'a'));
    EXPECT_EQ(toast(pane), QString());
    type(pane, QStringLiteral("b"));
    EXPECT_EQ(toast(pane), kTooLong);
    EXPECT_EQ(pane.inputEditor()->textLength(), 2001);
}

TEST_F(ChatDetailTest, AFaceIsInsertedAtTheSelection) {
    auto& pane = make();
    pane.setInputMessage("你好");
    QTextCursor cursor = pane.inputEditor()->textCursor();
    // Between the two characters. The face goes in there as its text in brackets, and the rest of
    // the line moves behind it.
    cursor.setPosition(1);
    pane.inputEditor()->setTextCursor(cursor);
    pane.faceSelected(QStringLiteral("[微笑]"));
    EXPECT_EQ(pane.inputEditor()->toPlainText(), QStringLiteral("你[微笑]好"));
    pane.view()->window()->grab().save(
        tqUiScreenshotPath(QStringLiteral("conversation"), QStringLiteral("detail-input")));
}

TEST_F(ChatDetailTest, HoveringTheFaceButtonOpensTheSharedPickerAfterAPause) {
    using namespace std::chrono_literals;
    // Time stands still except for advance(), so the two steps can meet the delay exactly: nothing
    // at 390 ms, the picker at 390 + 10 = 400 ms.
    TqScopedVirtualClock clock;
    auto& pane = make();
    pane.setInputMessage("好");
    TqKitButton* face = pane.btnFace();
    // The button has to be hovered when the delay ends, so the state is set along with the event
    // that starts the wait.
    face->setHovered(true);
    face->sendActionsForControlEvents(kTqKitEventEntered);
    clock->advance(390ms);
    tqUiDrain();
    EXPECT_FALSE(face->isSelected());
    clock->advance(10ms);
    tqUiDrain();
    TqFaceViewController* picker = TqChatDetailViewController::sharedFacePicker();
    // There is one picker for the panes, and its delegate says whose input gets the face. Opening
    // it from this button has to make this pane the delegate.
    ASSERT_EQ(picker->delegate(), &pane);
    EXPECT_TRUE(face->isSelected());
    picker->emojiChoice(0);
    EXPECT_EQ(pane.inputEditor()->toPlainText(), QStringLiteral("[微笑]好"));
}

// --- Pictures and files: paste, drop, choosers, screenshots -----------------------------

namespace {

constexpr char kNinePictures[] = "一次最多发送9张图片，请分批发送";

// The file area over recorded windows, the test's folders and a fixed time.
class ChatFileAreaTest : public ChatDetailTest {
protected:
    // One record for both kinds of question. Several files fill the rows and the folder flag, a
    // single file fills the path, and the other part stays empty. The answer is kept, and nothing
    // is sent until the test calls it.
    struct Confirm {
        std::vector<tq::chatfiles::FileRow> rows;
        bool hasDirectory = false;
        std::string path, userName;
        TqChatFileDesk::Answer answer;
    };
    // The file endings offered and the callback for the chosen paths. The list of endings is empty
    // for the file button, which sets no filter.
    struct Choice {
        std::vector<std::string> types;
        std::function<void(std::vector<std::string>)> chosen;
    };
    struct Viewer {
        std::vector<TqModelAttachmentFile> pictures;
        int index = -1;
        std::string title;
        std::shared_ptr<LocalOrganization> org;
    };

    // Makes a pane and puts the recorders in place before the test touches it. They hold the
    // fixture, which outlives them because TearDown drops the panes first.
    TqChatDetailViewController& makeWithDesk() {
        auto& pane = make();
        auto& desk = pane.fileArea().desk();
        desk.confirmFiles = [this](auto rows, bool hasDirectory, const std::string& userName,
                                   auto answer) {
            confirms.push_back({std::move(rows), hasDirectory, {}, userName, std::move(answer)});
        };
        desk.confirmFile = [this](const std::string& path, const std::string& userName,
                                  auto answer) {
            confirms.push_back({{}, false, path, userName, std::move(answer)});
        };
        desk.choose = [this](const std::vector<std::string>& types, auto chosen, QWidget*) {
            choices.push_back({types, std::move(chosen)});
        };
        // The folder is joined with a file name by the pane, so it has to end in a slash.
        desk.copypasteFolder = [this] { return (dir / "copypaste").string() + "/"; };
        desk.screencaptureFolder = [this] { return (dir / "screencapture").string() + "/"; };
        // The names of new picture files are made from this time. A fixed one makes them known in
        // advance and puts two pictures into the same second.
        desk.now = [] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); };
        desk.viewPictures = [this](auto pictures, int index, const std::string& title,
                                   const auto& org) {
            viewers.push_back({std::move(pictures), index, title, org});
        };
        std::filesystem::create_directories(dir / "copypaste");
        std::filesystem::create_directories(dir / "screencapture");
        return pane;
    }
    // Through the clipboard and the input's own paste command.
    static void paste(TqChatDetailViewController& pane, QMimeData* data) {
        // The clipboard takes ownership of the data, so it has to come from new and must not be
        // deleted or used again by the test.
        QGuiApplication::clipboard()->setMimeData(data);
        pane.inputEditor()->paste();
    }
    // Leaves the data to the caller: paste() hands it to the clipboard, while the drop test holds
    // it in a unique_ptr.
    static QMimeData* files(const std::vector<std::string>& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const auto& path : paths) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        }
        data->setUrls(urls);
        return data;
    }
    static std::size_t pictures(TqChatDetailViewController& pane) {
        return pane.inputEditor()->getImgaeArray().size();
    }
    QStringList folderFiles(const char* name) const {
        // QDir sorts by name unless told otherwise, so the result can be compared with a fixed
        // list. Subfolders are left out.
        return QDir(QString::fromStdString((dir / name).string())).entryList(QDir::Files);
    }
    static QImage plainImage(QColor color) {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }
    std::vector<std::string> sentNames() const {
        std::vector<std::string> names;
        for (const auto& message : services->sent) {
            // A message without an attachment gives an empty name instead of being skipped, so the
            // list stays as long as the list of messages.
            names.push_back(message.attachmentName.value_or(""));
        }
        return names;
    }

    std::vector<Confirm> confirms;
    std::vector<Choice> choices;
    std::vector<Viewer> viewers;
};

}  // namespace

TEST_F(ChatFileAreaTest, PastedFilesAreConfirmedThenSentOneMessageEach) {
    auto& pane = makeWithDesk();
    const std::string a = file("a.txt", 3);
    const std::string b = file("b.pdf", 4);
    std::filesystem::create_directory(dir / "folder");
    const std::string folder = (dir / "folder").string();

    // The folder stands between the files on purpose. It is left out of the rows, so b.pdf moves
    // up to index 1, and is told to the dialog by the flag alone.
    paste(pane, files({a, folder, b}));
    ASSERT_EQ(confirms.size(), 1U);
    EXPECT_TRUE(confirms[0].hasDirectory);
    ASSERT_EQ(confirms[0].rows.size(), 2U);
    EXPECT_EQ(confirms[0].rows[1].fileName, b);
    EXPECT_EQ(confirms[0].userName, "王小明");
    // Here -1002 is the answer that lets the files go, one message each, and -1000 further down
    // the one that drops them. The folder is not forgotten on the way: its refusal shows as a
    // toast.
    confirms[0].answer(-1002);
    ASSERT_TRUE(waitForSends(2));
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"a.txt, 3B", "b.pdf, 4B"}));
    ASSERT_TRUE(tqUiRunUntil([&] { return toast(pane) == QStringLiteral("暂不支持发送文件夹"); }));

    // Cancelled: nothing goes, and the input got nothing either.
    paste(pane, files({a, b}));
    ASSERT_EQ(confirms.size(), 2U);
    confirms[1].answer(-1000);
    tqUiDrain();
    EXPECT_EQ(services->sent.size(), 2U);
    EXPECT_TRUE(pane.inputEditor()->isTextEmpty());
}

TEST_F(ChatFileAreaTest, OnePastedFileIsConfirmedAloneUnlessItIsAPicture) {
    auto& pane = makeWithDesk();
    const std::string pdf = file("报告.pdf", 5);
    paste(pane, files({pdf}));
    ASSERT_EQ(confirms.size(), 1U);
    // A single file is asked for by its path, through the other dialog, and not as a list with one
    // row.
    EXPECT_EQ(confirms[0].path, pdf);
    confirms[0].answer(-1000);
    // The cancelled question leaves nothing behind, so pasting the same file again asks anew, and
    // one message goes in the end.
    paste(pane, files({pdf}));
    confirms[1].answer(-1002);
    ASSERT_TRUE(waitForSends(1));
    EXPECT_EQ(sentNames(), std::vector<std::string>{"报告.pdf, 5B"});

    // Picture files go into the input as new PNG files, a GIF too.
    const QString png = picture("p.png");
    const QString gif = picture("moving.gif");
    paste(pane, files({png.toStdString()}));
    paste(pane, files({gif.toStdString()}));
    // The pictures arrive in the input a while after the paste. No question is asked for them, so
    // the number of confirmations stays at two.
    ASSERT_TRUE(tqUiRunUntil([&] { return pictures(pane) == 2; }));
    EXPECT_EQ(confirms.size(), 2U);
    EXPECT_EQ(folderFiles("copypaste"),
              (QStringList{"sc_20260506070809.png", "sc_20260506070809_1.png"}))
        << "two pictures of one second keep two files";
    // The input points at the new copies, so moving or deleting the pasted originals does not
    // break the message being written.
    for (const std::string& path : pane.inputEditor()->getImgaeArray()) {
        EXPECT_EQ(std::filesystem::path(path).parent_path(), dir / "copypaste");
    }
    // A picture file that does not load is ignored (the one after it shows
    // its turn has passed).
    paste(pane, files({file("broken.png", 10)}));
    paste(pane, files({png.toStdString()}));
    ASSERT_TRUE(tqUiRunUntil([&] { return pictures(pane) == 3; }));
    // Two from before and the one good picture of the last paste. The broken one left no file
    // behind.
    EXPECT_EQ(folderFiles("copypaste").size(), 3);
}

TEST_F(ChatFileAreaTest, APictureGoesInUnlessTextCameWithItWithoutATable) {
    struct Case {
        const char* what;
        const char* text;
        const char* marker;
        bool picture;
    };
    // Text that comes with a picture wins, as the copied text is what is wanted there. A
    // spreadsheet range brings a picture of the table besides its text, and then the picture is
    // taken. The marker format tells the two apart.
    const Case cases[] = {
        {"a picture alone", nullptr, nullptr, true},
        {"a picture with text", "总计", nullptr, false},
        {"with text and a spreadsheet range", "1\t2", "application/x-libreoffice-tsvc", true},
    };
    for (const Case& c : cases) {
        // A new pane for each case, so the count of pictures starts at 0 every time.
        auto& pane = makeWithDesk();
        auto* data = new QMimeData;
        data->setImageData(plainImage(Qt::green));
        if (c.text) {
            data->setText(QString::fromUtf8(c.text));
        }
        if (c.marker) {
            // The format only has to be present for the case to hold, so its content can be a
            // placeholder.
            data->setData(QString::fromLatin1(c.marker), "1");
        }
        paste(pane, data);
        if (c.picture) {
            EXPECT_TRUE(tqUiRunUntil([&] { return pictures(pane) == 1; })) << c.what;
        } else {
            tqUiDrain();
            EXPECT_EQ(pictures(pane), 0U) << c.what;
            EXPECT_EQ(pane.inputEditor()->getPlainString(), std::string(c.text)) << c.what;
        }
    }
}

TEST_F(ChatFileAreaTest, TheTenthPictureByPasteOrScreenshotIsRefused) {
    auto& pane = makeWithDesk();
    const QString path = picture("p.png");
    // Inserting directly needs no file of its own in the two folders, so the checks below see just
    // what the capture and the paste wrote.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(pane.insertPictureContent(path));
    }
    // The ninth comes in by a screenshot, into its own folder.
    const QImage shot = plainImage(Qt::blue);
    // A finished capture hands over the picture and its PNG bytes.
    pane.onEndCapture(shot, tq::chatfiles::pngBytes(shot));
    ASSERT_TRUE(tqUiRunUntil([&] { return pictures(pane) == 9; }));
    EXPECT_EQ(folderFiles("screencapture"), QStringList{"sc_20260506070809.png"});

    auto* data = new QMimeData;
    data->setImageData(plainImage(Qt::green));
    paste(pane, data);
    // The refusal comes before a file is written. The paste folder stays empty, and the capture
    // folder keeps the one file of the ninth picture.
    EXPECT_EQ(toast(pane), QString::fromUtf8(kNinePictures));
    pane.onEndCapture(shot, tq::chatfiles::pngBytes(shot));
    tqUiDrain();
    EXPECT_EQ(pictures(pane), 9U);
    EXPECT_EQ(folderFiles("copypaste"), QStringList{});
    EXPECT_EQ(folderFiles("screencapture").size(), 1);
    // A cancelled capture does nothing.
    pane.onEndCapture(QImage(), QByteArray());
    EXPECT_EQ(folderFiles("screencapture").size(), 1);
}

TEST_F(ChatFileAreaTest, ChosenPicturesLeaveTogetherAndChosenFilesEachAlone) {
    auto& pane = makeWithDesk();
    std::vector<std::string> twelve;
    // Twelve is above the nine pictures the input takes. Chosen pictures do not pass through the
    // input, so they still leave together in one message.
    for (int i = 0; i < 12; ++i) {
        twelve.push_back(picture("p" + std::to_string(i) + ".png").toStdString());
    }
    TqUiPointer pointer(pane.view()->window());
    pointer.click(pane.btnImage(), {5, 5});
    pointer.pause();
    ASSERT_EQ(choices.size(), 1U);
    EXPECT_EQ(choices[0].types, (std::vector<std::string>{"png", "jpg", "jpeg", "bmp"}));
    choices[0].chosen(twelve);
    ASSERT_TRUE(waitForSends(1));
    const auto list = services->sent[0].attachmentFileList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 12U);

    pointer.click(pane.btnFile(), {5, 5});
    pointer.pause();
    ASSERT_EQ(choices.size(), 2U);
    EXPECT_TRUE(choices[1].types.empty());
    choices[1].chosen({file("a.txt", 1), file("b.txt", 2), file("c.txt", 3)});
    // One message with the pictures and three with a file each make four.
    ASSERT_TRUE(waitForSends(4));
    EXPECT_EQ(services->sent.size(), 4U);
}

TEST_F(ChatFileAreaTest, DropsSendFilesResendAttachmentsAndInsertText) {
    auto& pane = makeWithDesk();
    // A drop hands the data over by reference and leaves it with the caller, unlike the clipboard,
    // so the test has to free it.
    std::unique_ptr<QMimeData> three(files({file("a.txt", 1), file("b.txt", 2), file("c.txt", 3)}));
    pane.onPerformDrag(*three);
    ASSERT_TRUE(waitForSends(3));
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"a.txt, 1B", "b.txt, 2B", "c.txt, 3B"}));

    std::filesystem::create_directory(dir / "folder");
    std::unique_ptr<QMimeData> folder(files({(dir / "folder").string()}));
    pane.onPerformDrag(*folder);
    ASSERT_TRUE(tqUiRunUntil([&] { return toast(pane) == QStringLiteral("暂不支持发送文件夹"); }));

    pane.setInputMessage("你好世界");
    QTextCursor cursor = pane.inputEditor()->textCursor();
    // Dropped text goes in at the caret, here between 你好 and 世界, and does not replace what is
    // already written.
    cursor.setPosition(2);
    pane.inputEditor()->setTextCursor(cursor);
    QMimeData text;
    text.setText(QStringLiteral("，"));
    pane.onPerformDrag(text);
    EXPECT_EQ(pane.inputEditor()->getPlainString(), std::string("你好，世界"));

    // A picture without a file does nothing.
    QMimeData image;
    image.setImageData(plainImage(Qt::red));
    pane.onPerformDrag(image);
    tqUiDrain();
    // Still the three files from the first drop: neither the folder, the text nor the bare picture
    // has sent a message.
    EXPECT_EQ(services->sent.size(), 3U);

    // Our own attachment from another pane: the same resource, its name.
    QMimeData attachment;
    tq::setAttachmentDragData(attachment,
                              TqModelAttachmentFile(std::string("合同.pdf"), std::string("res-42"),
                                                    std::string("application/pdf")));
    pane.onPerformDrag(attachment);
    // No file is read or uploaded for this message. It names the resource the server already has,
    // and the conversation is that of the pane dropped on. The name comes without a size, unlike
    // that of a sent file.
    ASSERT_TRUE(waitForSends(4));
    EXPECT_EQ(services->sent[3].attachmentResId, "res-42");
    EXPECT_EQ(services->sent[3].attachmentName, "合同.pdf");
    EXPECT_EQ(services->sent[3].dialogId, "u2@a.example");
}

TEST_F(ChatFileAreaTest, TheInputsPicturesAreCopiedAsFilesAndOpenInTheViewer) {
    auto& pane = makeWithDesk();
    const QString first = picture("first.png");
    // A different size from the first picture, so the copied image can be told to be the first
    // one.
    const QString second = picture("second.png", {60, 40});
    pane.appendMessageContent(QStringLiteral("看"));
    ASSERT_TRUE(pane.insertPictureContent(first));
    ASSERT_TRUE(pane.insertPictureContent(second));
    auto* input = pane.inputEditor();
    input->selectAll();
    input->copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // The clipboard gets both pictures as files for programs that take files, the first one as an
    // image for those that take a single picture, and the text besides.
    ASSERT_EQ(copied->urls().size(), 2);
    EXPECT_EQ(copied->urls()[1].toLocalFile(), second);
    EXPECT_EQ(qvariant_cast<QImage>(copied->imageData()).size(), QSize(40, 30));
    EXPECT_TRUE(copied->hasText());

    // Positions count the text and the pictures alike: 看 is at 0, the first picture at 1 and the
    // second at 2. The viewer counts just the pictures, from 0, so the same picture has index 1
    // there.
    const QRectF rect = input->pictureRect(2);
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseDClick(input->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center().toPoint());
    ASSERT_EQ(viewers.size(), 1U);
    EXPECT_EQ(viewers[0].index, 1);
    EXPECT_EQ(viewers[0].title, "王小明");
    EXPECT_EQ(viewers[0].org, pane.svrOrg());
    ASSERT_EQ(viewers[0].pictures.size(), 2U);
    EXPECT_EQ(viewers[0].pictures[0].fileName, first.toStdString());
    EXPECT_EQ(viewers[0].pictures[0].mimeType, "image/png");
    // A picture still in the input is known by its path and has no resource id yet, so the viewer
    // has to open it from the disk.
    EXPECT_FALSE(viewers[0].pictures[0].resourceId.has_value());
}
