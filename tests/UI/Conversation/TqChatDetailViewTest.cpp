#include <gtest/gtest.h>

#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QSplitter>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKitButton.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqChatDetailViewController.h"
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
    void SetUp() override { TqChatDetailViewController::rememberedInputHeight() = 160; }
    void TearDown() override {
        panes.clear();
        windows.clear();
        std::filesystem::remove_all(dir);
        TqChatDetailViewController::rememberedInputHeight() = 160;
    }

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
        EXPECT_TRUE(tqUiShowWindow(window));
        panes.push_back(std::move(pane));
        return *panes.back();
    }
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
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path.string();
    }
    void setLimit(std::int64_t limit) {
        org->organization()->updateInfo(
            [limit](TqOrgServerInfo& info) { info.serverAttr.resourceMaxSize = limit; });
    }
    static QString toast(TqChatDetailViewController& pane) {
        auto* shown = pane.messageArea()->findChild<TqToastGeneralView*>();
        return shown ? shown->text() : QString();
    }
    // Waits for the file tests of the stage queue and their answer.
    bool waitForSends(std::size_t count) {
        return tqUiRunUntil([&] { return services->sent.size() >= count; });
    }
    // Types each character as a key press carrying it (the keyboard of
    // an input method that commits at once).
    static void type(TqChatDetailViewController& pane, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(pane.inputEditor(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(pane.inputEditor(), &release);
        }
    }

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
        services->enterSend = c.enterSend;
        services->sent.clear();
        pane.inputEditor()->clear();
        type(pane, QStringLiteral("你好"));
        QTest::keyClick(pane.inputEditor(), c.key, c.modifiers);
        if (c.sends) {
            ASSERT_TRUE(waitForSends(1)) << c.what;
            EXPECT_EQ(services->sent[0].message, "你好") << c.what;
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
    auto subscription = TqNotification::observe<TqMoveNextConversationEvent>(
        [&](const TqMoveNextConversationEvent& event) { moves.push_back(event.next); },
        std::string("a.example"));
    auto& pane = make();
    QTest::keyClick(pane.inputEditor(), Qt::Key_Up);
    QTest::keyClick(pane.inputEditor(), Qt::Key_Down);
    tqUiDrain();
    EXPECT_EQ(moves, (std::vector<bool>{false, true}));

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
    type(pane, QStringLiteral("@王"));
    EXPECT_EQ(picker.texts, (QStringList{"@", "@王"}));
    picker.shown = true;
    QTest::keyClick(pane.inputEditor(), Qt::Key_Down);
    QTest::keyClick(pane.inputEditor(), Qt::Key_Up);
    QTest::keyClick(pane.inputEditor(), Qt::Key_Return);
    EXPECT_EQ(picker.keys, (std::vector<std::string>{"down", "up", "enter"}));
    pane.selectAtGroupMember(QStringLiteral("王小明"));
    EXPECT_EQ(pane.inputEditor()->toPlainText(), QStringLiteral("@王小明 "));
    EXPECT_EQ(picker.texts.size(), 2);  // the insertion is no typing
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
    const Case cases[] = {
        {"blanks stay", QStringLiteral("  \n  "), false, ""},
        {"text trimmed", QStringLiteral("  你好 \n"), true, "你好"},
        {"Windows line ends", QStringLiteral("一\r\n二"), true, "一\n二"},
        {"exactly 2000", QString(2000, QLatin1Char('a')), true, std::string(2000, 'a')},
        {"2001 refused", QString(2001, QLatin1Char('a')), false, ""},
    };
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
            EXPECT_FALSE(pane.inputEditor()->document()->isUndoAvailable()) << c.what;
            // The stored draft is cleared by the send.
            ASSERT_EQ(services->drafts.size(), 1u) << c.what;
            EXPECT_FALSE(services->drafts[0].draft) << c.what;
        } else {
            tqUiDrain();
            EXPECT_TRUE(services->sent.empty()) << c.what;
            EXPECT_EQ(pane.inputEditor()->toPlainText(), c.input) << c.what;
            EXPECT_TRUE(services->drafts.empty()) << c.what;
        }
    }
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
    EXPECT_EQ(sent.message, "看这些");
    EXPECT_EQ(sent.contentType, 10);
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
    setLimit(1024);
    const std::string ok = file("ok.txt", 10);
    const std::string big = file("big.zip", 1025);
    pane.sendFiles({big, ok});
    ASSERT_TRUE(waitForSends(1));
    const auto list = services->sent[0].attachmentFileList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].fileName, ok);
    EXPECT_EQ(services->sent[0].attachmentName, "ok.txt, 10B");
    EXPECT_EQ(toast(pane), QStringLiteral("无法发送超过最大1024B限制的文件"));

    // Nothing accepted and no text: nothing sent, the last refusal shown.
    pane.sendFiles({(dir / "missing").string()});
    ASSERT_TRUE(tqUiRunUntil([&] { return toast(pane) == QStringLiteral("无法发送空文件"); }));
    EXPECT_EQ(services->sent.size(), 1u);

    // A limit of 0: the profile names none, the server decides.
    setLimit(0);
    pane.sendFiles({big});
    ASSERT_TRUE(waitForSends(2));
}

TEST_F(ChatDetailTest, AClosedPaneSendsNothing) {
    auto& pane = make();
    pane.setInputMessage("再见");
    pane.sendMsgFromButton();
    panes.clear();
    tqUiDrain();
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(services->sent.empty());
}

TEST_F(ChatDetailTest, DraftsAreStoredOnLeavingUnlessUnchanged) {
    auto& pane = make();
    pane.setInputMessage("写了一半");
    pane.view()->hide();
    ASSERT_EQ(services->drafts.size(), 1u);
    ASSERT_TRUE(services->drafts[0].draft);
    EXPECT_EQ(services->drafts[0].dialogId, "u2@a.example");
    EXPECT_EQ(services->drafts[0].draft->message, "写了一半");
    EXPECT_FALSE(services->drafts[0].draft->extraContent());

    // The stored draft equals the input: leaving stores nothing.
    auto stored = std::make_shared<TqModelUserMessage>(*services->drafts[0].draft);
    auto& same = make("u3@a.example", 2, stored);
    EXPECT_EQ(same.inputEditor()->toPlainText(), QStringLiteral("写了一半"));
    same.view()->hide();
    EXPECT_EQ(services->drafts.size(), 1u);

    // Blanks only: the input is emptied and the stored draft cleared.
    same.view()->show();
    same.setInputMessage("   \n ");
    same.view()->hide();
    ASSERT_EQ(services->drafts.size(), 2u);
    EXPECT_FALSE(services->drafts[1].draft);
    EXPECT_TRUE(same.inputEditor()->isTextEmpty());

    // The window closing (also when the program ends) keeps the draft.
    same.view()->show();
    same.setInputMessage("关窗前");
    same.view()->window()->hide();
    ASSERT_EQ(services->drafts.size(), 3u);
    ASSERT_TRUE(services->drafts[2].draft);
    EXPECT_EQ(services->drafts[2].draft->message, "关窗前");
}

TEST_F(ChatDetailTest, ADraftIsRestoredWithItsPicturesOnlyIntoAnEmptyInput) {
    const QString shot = picture("shot.png");
    auto draft = std::make_shared<TqModelUserMessage>();
    draft->message = "草稿";
    draft->setExtraContent(tq::JSONRepresentation(
        nlohmann::ordered_json::array({shot.toStdString(), (dir / "gone.png").string()})));
    auto& pane = make("u2@a.example", 2, draft);
    EXPECT_EQ(pane.inputEditor()->getPlainString(), "草稿");
    EXPECT_EQ(pane.inputEditor()->getImgaeArray(), std::vector<std::string>{shot.toStdString()});

    // Restored once, at the first load: later changes of the stored draft
    // do not reach a loaded input.
    pane.setInputMessage("");
    pane.setCurrentDetailView();
    EXPECT_TRUE(pane.inputEditor()->isTextEmpty());
}

TEST_F(ChatDetailTest, TheInputHeightIsSharedAndFixedWhileTheToolBarShows) {
    auto& first = make();
    auto& second = make("u3@a.example");
    EXPECT_EQ(first.inputArea()->height(), 160);
    QSplitter* split = first.splitView();
    QWidget* handle = split->handle(1);
    TqUiPointer pointer(first.view()->window());
    // Positions in the split view, which stays where it is.
    const QPoint grip = handle->geometry().center();
    const auto drag = [&](int dy) {
        pointer.press(split, grip);
        pointer.moveTo(split, grip + QPoint(0, dy));
        pointer.release(split, grip + QPoint(0, dy));
    };
    drag(-60);
    // The toolkit widens a thin handle's grip by a point or two.
    const int dragged = first.inputArea()->height();
    EXPECT_NEAR(dragged, 220, 3);
    EXPECT_EQ(TqChatDetailViewController::rememberedInputHeight(), dragged);
    // The other pane takes it at its next layout.
    EXPECT_EQ(second.inputArea()->height(), 160);
    second.view()->resize(520, 640);
    tqUiDrain();
    EXPECT_EQ(second.inputArea()->height(), dragged);

    // While the tool bar covers the input, it is 160 high and the divider stays.
    first.showMsgSelectToolView(true);
    EXPECT_EQ(first.inputArea()->height(), 160);
    QWidget* tools = first.msgSelectToolsView().view();
    EXPECT_TRUE(tools->isVisible());
    EXPECT_EQ(tools->geometry(), first.inputArea()->geometry());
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
    for (TqKitButton* button : {bar.btnPieceFoward(), bar.btnMergeFoward(), bar.btnFavorite(),
                                bar.btnDelete(), bar.btnQuite()}) {
        pointer.moveTo(button, button->rect().center());
        pointer.click(button, button->rect().center());
        pointer.pause();
    }
    EXPECT_EQ(delegate.codes, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(bar.view()->palette().color(QPalette::Window), QColor(242, 242, 246));
    bar.onButtonClicked(nullptr);
    EXPECT_EQ(delegate.codes.back(), 0u);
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
    for (const Case c : {Case{0, true}, Case{2, true}, Case{1, false}, Case{3, false},
                         Case{4, false}, Case{-3, false}}) {
        auto& pane = make("d" + std::to_string(c.dialogType), c.dialogType);
        EXPECT_EQ(!pane.btnCard()->isHidden(), c.card) << c.dialogType;
    }
    auto& pane = *panes.front();
    EXPECT_EQ(pane.btnSnapshot()->toolTip(), QStringLiteral("截屏（⌘+⌥+A）"));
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
    EXPECT_EQ(services->histories.size(), 1u);
    EXPECT_EQ(services->cardForwards, std::vector<std::string>{"d0"});
    EXPECT_EQ(services->capture.started.size(), 1u);
}

TEST_F(ChatDetailTest, TypingPastTheLimitWarnsWithoutCutting) {
    auto& pane = make();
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
    cursor.setPosition(1);
    pane.inputEditor()->setTextCursor(cursor);
    pane.faceSelected(QStringLiteral("[微笑]"));
    EXPECT_EQ(pane.inputEditor()->toPlainText(), QStringLiteral("你[微笑]好"));
    pane.view()->window()->grab().save(
        tqUiScreenshotPath(QStringLiteral("conversation"), QStringLiteral("detail-input")));
}

TEST_F(ChatDetailTest, HoveringTheFaceButtonOpensTheSharedPickerAfterAPause) {
    using namespace std::chrono_literals;
    TqScopedVirtualClock clock;
    auto& pane = make();
    pane.setInputMessage("好");
    TqKitButton* face = pane.btnFace();
    face->setHovered(true);
    face->sendActionsForControlEvents(kTqKitEventEntered);
    clock->advance(390ms);
    tqUiDrain();
    EXPECT_FALSE(face->isSelected());
    clock->advance(10ms);
    tqUiDrain();
    TqFaceViewController* picker = TqChatDetailViewController::sharedFacePicker();
    ASSERT_EQ(picker->delegate(), &pane);
    EXPECT_TRUE(face->isSelected());
    picker->emojiChoice(0);
    EXPECT_EQ(pane.inputEditor()->toPlainText(), QStringLiteral("[微笑]好"));
}
