/*
 * Drives TqWindowController against real Qt windows and checks when it closes them and which
 * result code their dialogs finish with. A typical test ties a controller to a window, turns on
 * the option in question, moves the activation or sends a key, then reads back the visibility and
 * the recorded codes. Activation arrives through the event loop, so activate() waits for it before
 * a test goes on. The modal cases queue their steps on timers beforehand, because exec() and
 * runModal() block until the dialog is answered.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>

#include <memory>
#include <optional>
#include <vector>

#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqWindowController.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// The fatal assertion leaves only this helper: after a failed wait the calling test carries on,
// with the failure recorded.
void activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(tqUiRunUntil([&] { return window.isActiveWindow(); }));
}

// sendEvent delivers synchronously and ignores the keyboard focus, so the effect can be checked on
// the next line. Event filters still see the key before the target does.
void pressEscape(QWidget& target) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&target, &escape);
}

// Records the keys that reach it.
class KeyRecorder : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Recorded before the base class runs, so a key counts even if the line edit ignores it.
        keys.push_back(event->key());
        QLineEdit::keyPressEvent(event);
    }
};

TEST(TqWindowControllerTest, EscClosesOnlyItsOwnWindowWithMinus1000) {
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    auto* sheet = new QDialog(&parent);
    auto* field = new KeyRecorder(sheet);
    TqWindowController controller(sheet);
    controller.enableEscKeyClose(true);
    std::vector<int> codes;
    QObject::connect(sheet, &QDialog::finished, [&](int code) { codes.push_back(code); });
    sheet->open();
    activate(*sheet);
    ASSERT_TRUE(controller.hasEscMonitor());

    // The monitor is in place while this key goes to a field of another window. It has to reach
    // that field and leave the sheet open.
    QWidget other;
    auto* otherField = new KeyRecorder(&other);
    other.show();
    pressEscape(*otherField);
    EXPECT_EQ(otherField->keys, std::vector<int>{Qt::Key_Escape});
    EXPECT_TRUE(sheet->isVisible());

    pressEscape(*field);
    EXPECT_TRUE(field->keys.empty());  // the key went nowhere else
    // QDialog's own Escape handling would finish with 0 (Rejected), so this code shows that the
    // controller ended the dialog, and the single entry that it finished once.
    EXPECT_EQ(codes, std::vector<int>{TqWindowController::kReturnCancel});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(controller.hasEscMonitor());
}

TEST(TqWindowControllerTest, EscClosingTurnedOnWhileActiveWorksFromTheNextActivation) {
    auto* window = new QWidget;
    TqWindowController controller(window);
    activate(*window);
    controller.enableEscKeyClose(true);
    // No activation has followed the switch yet, so the key leaves the window open.
    pressEscape(*window);
    EXPECT_TRUE(window->isVisible());
    QWidget elsewhere;
    activate(elsewhere);
    activate(*window);
    pressEscape(*window);
    EXPECT_FALSE(window->isVisible());
}

TEST(TqWindowControllerTest, OkInAWindowModalDialogEndsItWithMinus1002Once) {
    QWidget parent;
    parent.show();
    auto* sheet = new QDialog(&parent);
    TqWindowController controller(sheet);
    std::vector<int> codes;
    QObject::connect(sheet, &QDialog::finished, [&](int code) { codes.push_back(code); });
    sheet->open();
    controller.processOkKeyDown();
    // Runs what is still queued, so that a second finished signal would show up in codes.
    tqUiDrain();
    EXPECT_EQ(codes, std::vector<int>{TqWindowController::kReturnOk});
    EXPECT_FALSE(sheet->isVisible());
}

TEST(TqWindowControllerTest, AWindowEndsOnlyItsOwnModalSession) {
    // A plain window closed while another window's dialog runs modally
    // leaves that dialog running: only its own answer ends it.
    auto* window = new QWidget;
    window->show();
    TqWindowController controller(window);
    QDialog session;
    bool stillRunning = false;
    QTimer::singleShot(0, [&] { controller.processOkKeyDown(); });
    // Must be queued after the step above: it samples the session once the other window has been
    // told to close. The result 7 then proves that this done() ended the session.
    QTimer::singleShot(0, [&] {
        stillRunning = session.isVisible();
        session.done(7);
    });
    EXPECT_EQ(session.exec(), 7);
    EXPECT_TRUE(stillRunning);
    EXPECT_FALSE(window->isVisible());

    // A window run modally itself answers its own code.
    auto* modal = new QDialog;
    TqWindowController modalController(modal);
    QTimer::singleShot(0, [&] { modalController.processEscKeyDown(); });
    EXPECT_EQ(modal->exec(), TqWindowController::kReturnCancel);
}

// A list that closes when it stops being active (the organisation combo's)
// is open when an alert is run: the alert takes the activation, the list
// closes, and the alert stays until one of its buttons is clicked.
TEST(TqWindowControllerTest, AnAlertRunWhileAResignClosingWindowIsOpenAnswersOnlyAClick) {
    auto* list = new QWidget;
    list->resize(200, 120);
    TqWindowController controller(list);
    controller.enableResignKeyClose(true);
    activate(*list);

    bool shownAfterTheListClosed = false;
    QTimer answer;
    // Polls inside the alert's own modal loop, and clicks only once the alert is visible and the
    // list is gone. An earlier click could end the alert before the list's closing had been put to
    // the test.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        TqAlert* alert = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<TqAlert*>(top); shown && shown->isVisible()) {
                alert = shown;
            }
        }
        if (alert == nullptr || list->isVisible()) {
            return;
        }
        answer.stop();
        shownAfterTheListClosed = true;
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == QStringLiteral("以后提醒")) {
                button->click();
            }
        }
    });
    std::optional<int> response;
    // Starting the alert from a timer lets the wait below run the loop; response stays empty until
    // runModal() returns.
    QTimer::singleShot(0, [&] {
        answer.start(5);
        auto alert = TqAlert::alertInfoWithMessage(QStringLiteral("更新"), QString());
        alert->addButtonWithTitle(QStringLiteral("立即更新"));
        alert->addButtonWithTitle(QStringLiteral("以后提醒"));
        response = alert->runModal();
    });
    ASSERT_TRUE(tqUiRunUntil([&] { return response.has_value(); }));
    EXPECT_TRUE(shownAfterTheListClosed);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(response, TqAlert::kSecondButton);
}

TEST(TqWindowControllerTest, AWindowThatClosesOnResigningClosesWhenAnotherBecomesActive) {
    auto* window = new QWidget;
    TqWindowController controller(window);
    controller.enableResignKeyClose(true);
    activate(*window);
    QWidget other;
    activate(other);
    EXPECT_FALSE(window->isVisible());
}

TEST(TqWindowControllerTest, TheScreenRectIsTheWindowsScreenOrThePrimaryOne) {
    // Without a window there is no screen to ask, so the primary one is the fallback.
    TqWindowController empty;
    EXPECT_EQ(empty.windowScreenRect(), QGuiApplication::primaryScreen()->geometry());
    TqWindowController controller(new QWidget);
    EXPECT_FALSE(controller.windowScreenRect().isEmpty());
}

}  // namespace
