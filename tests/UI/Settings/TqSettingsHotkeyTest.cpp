/*
 * Drives the hot-key page with synthetic key presses and checks what reaches the fake services. A
 * click puts a field into capture mode and empties it. A valid press is turned into text,
 * registered, and stored if registration succeeds, which ends the capture; other presses leave the
 * field waiting. Return, Escape or a click on the background brings the stored text back. In these
 * tests Qt's Control modifier is written as ⌘, Alt as ⌥ and Shift as ⇧.
 */
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

#include <memory>

#include "Controls/TqKit.h"
#include "UI/Platform/TqHotkeyKeys.h"
#include "UI/Settings/TqFakeSettingsServices.h"
#include "UI/Settings/TqHotkeyTextField.h"
#include "UI/Settings/TqSettingsHotkeyViewController.h"

namespace {

// One key press. The text stays empty for keys that produce no character, such as F1 or the
// arrows.
struct Press {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text = "";
};

// A page in a window, with one field put into capture mode by a click.
struct HotkeyPage {
    std::shared_ptr<TqFakeSettingsServices> services = std::make_shared<TqFakeSettingsServices>();
    std::unique_ptr<TqSettingsHotkeyViewController> page;
    QWidget window;

    HotkeyPage() {
        page = std::make_unique<TqSettingsHotkeyViewController>(services);
        page->view()->setParent(&window);
        window.resize(page->view()->size());
    }
    // The window is declared after the page and would be destroyed first, deleting the page's view
    // as its child while the page still exists. Resetting the page here reverses that order.
    ~HotkeyPage() { page.reset(); }

    // Does by hand what a mouse click would cause: the signal switches the page to capture, then
    // the field starts editing. Returns the same field, so the call can stand in a declaration.
    TqHotkeyTextField* capture(TqHotkeyTextField* field) {
        emit field->clicked();
        field->beginEditing();
        return field;
    }
    // The key press as the window system delivers it to the field.
    static void type(TqHotkeyTextField* field, const Press& press) {
        // sendEvent() delivers the event before it returns, so a test can check the result on the
        // next line.
        QKeyEvent event(QEvent::KeyPress, press.key, press.modifiers,
                        QString::fromUtf8(press.text));
        QApplication::sendEvent(field, &event);
    }
};

}  // namespace

// Index 0 of the send-key box goes with enterSend being true, the fake's default.
TEST(TqSettingsHotkeyTest, TheFieldsShowTheStoredTextsAndTheClearButtonsAreHidden) {
    HotkeyPage p;
    EXPECT_EQ(p.page->tfOpenChatKey()->text(), QStringLiteral("⌘+⌥+W"));
    EXPECT_EQ(p.page->tfSnapKey()->text(), QStringLiteral("⌘+⌥+A"));
    EXPECT_TRUE(p.page->btnClearOpenChatKey()->isHidden());
    EXPECT_TRUE(p.page->btnClearSnapKey()->isHidden());
    EXPECT_EQ(p.page->btnSendKey()->currentIndex(), 0);
}

TEST(TqSettingsHotkeyTest, CaptureRegistersAndStoresAValidCombination) {
    HotkeyPage p;
    TqHotkeyTextField* field = p.capture(p.page->tfSnapKey());
    EXPECT_TRUE(TqSettingsHotkeyViewController::isInCaptureMode(field));
    EXPECT_EQ(field->placeholderText(), tq::uiText("输入快捷键"));
    EXPECT_TRUE(field->text().isEmpty());

    // With Control held, the press carries the control character 0x13 instead of a letter, so the
    // "S" has to come from the key code.
    HotkeyPage::type(field, {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "\x13"});
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->text(), QStringLiteral("⌘+⇧+S"));
    EXPECT_FALSE(TqSettingsHotkeyViewController::isInCaptureMode(field));
    // The second value tells the two hot keys apart: 0 for the screenshot field here, 1 for the
    // open-chat field below.
    EXPECT_EQ(p.services->registered, (std::vector<std::pair<std::string, int>>{{"⌘+⇧+S", 0}}));
    EXPECT_EQ(p.services->screenCapture, "⌘+⇧+S");
    // The clear button appears once a different combination has been stored.
    EXPECT_FALSE(p.page->btnClearSnapKey()->isHidden());

    TqHotkeyTextField* other = p.capture(p.page->tfOpenChatKey());
    HotkeyPage::type(other, {Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, " "});
    EXPECT_EQ(p.services->openTuqora, "⌘+⌥+⎵");
    EXPECT_EQ(p.services->registered.back(), (std::pair<std::string, int>{"⌘+⌥+⎵", 1}));
}

// Covers a letter without a modifier or with Shift alone, F1 and Tab even with Control, and
// modifier keys by themselves. One field takes all six in turn, so none of them may end the
// capture.
TEST(TqSettingsHotkeyTest, PressesThatMakeNoHotKeyAreSwallowed) {
    HotkeyPage p;
    TqHotkeyTextField* field = p.capture(p.page->tfSnapKey());
    const Press presses[] = {
        {Qt::Key_A, Qt::NoModifier, "a"},       {Qt::Key_A, Qt::ShiftModifier, "A"},
        {Qt::Key_F1, Qt::ControlModifier},      {Qt::Key_Tab, Qt::ControlModifier},
        {Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Shift, Qt::ShiftModifier},
    };
    for (const Press& press : presses) {
        HotkeyPage::type(field, press);
        EXPECT_TRUE(field->isEditing()) << press.key;
        EXPECT_TRUE(field->text().isEmpty()) << press.key;
        EXPECT_TRUE(TqSettingsHotkeyViewController::isInCaptureMode(field)) << press.key;
    }
    EXPECT_TRUE(p.services->registered.empty());
}

// A combination is taken only if its text can be parsed back to the pressed key, since the text is
// what gets stored and registered. Refused ones leave the field empty and still editing, without
// an alert.
TEST(TqSettingsHotkeyTest, CombinationsWhoseTextDoesNotReadBackAreRefused) {
    HotkeyPage p;
    TqHotkeyTextField* field = p.capture(p.page->tfSnapKey());
    const Press refused[] = {
        {Qt::Key_Semicolon, Qt::ControlModifier, ";"},
        {Qt::Key_Plus, Qt::ControlModifier, "+"},  // "⌘++" cuts into nothing
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "!"},
        {Qt::Key_BracketLeft, Qt::AltModifier, "["},
        {Qt::Key_Adiaeresis, Qt::ControlModifier, "ä"},
        {Qt::Key_Equal, Qt::ControlModifier | Qt::AltModifier, "="},
    };
    for (const Press& press : refused) {
        HotkeyPage::type(field, press);
        EXPECT_TRUE(field->isEditing()) << press.text;
        EXPECT_TRUE(field->text().isEmpty()) << press.text;
    }
    EXPECT_TRUE(p.services->registered.empty());

    // What the field does take reads back as the key that was pressed.
    const Press taken[] = {
        {Qt::Key_Comma, Qt::ControlModifier, ","},
        {Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier},
        {Qt::Key_7, Qt::MetaModifier, "7"},
    };
    for (const Press& press : taken) {
        // Capture starts again for each press, because the one before was accepted and ended it.
        field = p.capture(p.page->tfSnapKey());
        HotkeyPage::type(field, press);
        EXPECT_FALSE(field->isEditing()) << press.key;
        const auto combination = tq::hotkey::parseHotkeyText(field->text().toStdString());
        ASSERT_TRUE(combination) << field->text().toStdString();
        // The expected code comes from the press itself and the actual one from the field's text,
        // so the two ways to a key code are checked against each other.
        EXPECT_EQ(combination->keyCode, tq::hotkey::capturedKey(press.key, press.modifiers, 0,
                                                                QString::fromUtf8(press.text))
                                            .keyCode);
    }
    // Each of the three differs from the text stored before it, so each is registered.
    EXPECT_EQ(p.services->registered.size(), 3u);
}

TEST(TqSettingsHotkeyTest, ReturnOrEscapeAloneRestoresTheStoredText) {
    // A new page for each key, so that one key's result cannot hide another's.
    for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
        HotkeyPage p;
        TqHotkeyTextField* field = p.capture(p.page->tfOpenChatKey());
        HotkeyPage::type(field, {key, Qt::NoModifier});
        EXPECT_FALSE(field->isEditing()) << key;
        EXPECT_EQ(field->text(), QStringLiteral("⌘+⌥+W")) << key;
        EXPECT_FALSE(TqSettingsHotkeyViewController::isInCaptureMode(field)) << key;
        EXPECT_TRUE(p.services->registered.empty()) << key;
    }
}

// Control, Alt and A give "⌘+⌥+A", which is already stored, so the capture ends without a
// registration and the clear button stays hidden.
TEST(TqSettingsHotkeyTest, TheStoredCombinationAgainRegistersNothing) {
    HotkeyPage p;
    TqHotkeyTextField* field = p.capture(p.page->tfSnapKey());
    HotkeyPage::type(field, {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier});
    EXPECT_EQ(field->text(), QStringLiteral("⌘+⌥+A"));
    EXPECT_TRUE(p.services->registered.empty());
    EXPECT_TRUE(p.page->btnClearSnapKey()->isHidden());
}

TEST(TqSettingsHotkeyTest, ARefusedCombinationAlertsAndKeepsTheStoredOne) {
    HotkeyPage p;
    p.services->refusedHotKeys.insert("⌘+⌥+Q");
    TqHotkeyTextField* field = p.capture(p.page->tfSnapKey());
    HotkeyPage::type(field, {Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier});
    ASSERT_EQ(p.services->alerts.size(), 1u);
    EXPECT_EQ(p.services->alerts[0].first, tq::uiText("设置"));
    EXPECT_EQ(p.services->alerts[0].second,
              tq::uiText("快捷键：") + QStringLiteral("⌘+⌥+Q") + tq::uiText("注册失败"));
    // After a refusal the field is empty and still capturing, so another combination can be tried
    // at once, and the stored text is untouched.
    EXPECT_TRUE(TqSettingsHotkeyViewController::isInCaptureMode(field));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(p.services->screenCapture, "⌘+⌥+A");

    // A click on the background leaves capture mode with the stored text.
    p.page->backgroundViewClicked();
    EXPECT_EQ(field->text(), QStringLiteral("⌘+⌥+A"));
    EXPECT_FALSE(TqSettingsHotkeyViewController::isInCaptureMode(field));
    // The one entry is the refused attempt; restoring the stored text registers nothing.
    EXPECT_EQ(p.services->registered.size(), 1u);
}

// Clearing only starts a new capture with an empty field. The service is not told, so leaving
// without a new combination brings the old text back.
TEST(TqSettingsHotkeyTest, ClearingKeepsTheStoredHotKeyUntilANewOneRegisters) {
    HotkeyPage p;
    p.page->clearTfOpenChatKeyClicked();
    TqHotkeyTextField* field = p.page->tfOpenChatKey();
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->text().isEmpty());
    p.page->backgroundViewClicked();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->text(), QStringLiteral("⌘+⌥+W"));
    EXPECT_TRUE(p.services->registered.empty());
}

TEST(TqSettingsHotkeyTest, TheSendKeyChoiceIsStored) {
    HotkeyPage p;
    p.page->btnSendKey()->setCurrentIndex(1);
    // The handler is called directly after the index is set; index 1 stores false for enterSend.
    p.page->btnSendKeyClicked();
    EXPECT_FALSE(p.services->enterSend);

    HotkeyPage reopened;
    reopened.services->enterSend = false;
    // The helper's own page was built while enterSend was still true, so a second page is made
    // over the same services once the flag has changed.
    TqSettingsHotkeyViewController page(reopened.services);
    // The view is requested before the box is read, as the helper does for its own page.
    page.view();
    EXPECT_EQ(page.btnSendKey()->currentIndex(), 1);
}
