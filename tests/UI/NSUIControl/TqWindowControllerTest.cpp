#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>

#include <memory>
#include <vector>

#include "UI/NSUIControl/TqWindowController.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

void activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(tqUiRunUntil([&] { return window.isActiveWindow(); }));
}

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

    QWidget other;
    auto* otherField = new KeyRecorder(&other);
    other.show();
    pressEscape(*otherField);
    EXPECT_EQ(otherField->keys, std::vector<int>{Qt::Key_Escape});
    EXPECT_TRUE(sheet->isVisible());

    pressEscape(*field);
    EXPECT_TRUE(field->keys.empty());  // the key went nowhere else
    EXPECT_EQ(codes, std::vector<int>{TqWindowController::kReturnCancel});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(controller.hasEscMonitor());
}

TEST(TqWindowControllerTest, EscClosingTurnedOnWhileActiveWorksFromTheNextActivation) {
    auto* window = new QWidget;
    TqWindowController controller(window);
    activate(*window);
    controller.enableEscKeyClose(true);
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
    tqUiDrain();
    EXPECT_EQ(codes, std::vector<int>{TqWindowController::kReturnOk});
    EXPECT_FALSE(sheet->isVisible());
}

TEST(TqWindowControllerTest, AWindowClosedDuringAModalSessionStopsItWithTheCode) {
    auto* window = new QWidget;
    window->show();
    TqWindowController controller(window);
    QDialog session;
    QTimer::singleShot(0, [&] { controller.processOkKeyDown(); });
    const int code = session.exec();
    EXPECT_EQ(code, TqWindowController::kReturnOk);
    EXPECT_FALSE(window->isVisible());

    // A window run modally itself answers its own code.
    auto* modal = new QDialog;
    TqWindowController modalController(modal);
    QTimer::singleShot(0, [&] { modalController.processEscKeyDown(); });
    EXPECT_EQ(modal->exec(), TqWindowController::kReturnCancel);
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
    TqWindowController empty;
    EXPECT_EQ(empty.windowScreenRect(), QGuiApplication::primaryScreen()->geometry());
    TqWindowController controller(new QWidget);
    EXPECT_FALSE(controller.windowScreenRect().isEmpty());
}

}  // namespace
