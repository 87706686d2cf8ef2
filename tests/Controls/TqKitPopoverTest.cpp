/*
 * Drives a popover through real windows, pointer clicks, key events and a virtual clock, and
 * checks where it stands, what it draws and when it closes. PopoverRig supplies the common scene:
 * a parent window, an anchor button, a content view and counters fed by the popover's four blocks.
 * A test usually sets its options, shows the popover below the button, acts, lets pending events
 * run and then compares geometry, pixels or counters. Window activation arrives asynchronously, so
 * the tests wait for it before anything that depends on focus.
 */
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <chrono>
#include <string>
#include <vector>

#include "Controls/TqKit.h"
#include "Controls/TqKitControl.h"
#include "Controls/TqKitPopover.h"
#include "Controls/TqKitPopoverBackgroundView.h"
#include "Controls/TqKitPopoverWindow.h"
#include "Controls/TqKitTranslucency.h"
#include "Platform/TqClock.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqViewController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// A parent window at (100, 100), 600 × 400, with a button at (250, 150)
// (40 × 20) that anchors the popover, and a popover of a 200 × 100 view.
struct PopoverRig {
    QWidget window;
    // Owned by the window through Qt's parent link, so the rig never deletes it.
    QWidget* button;
    TqViewController controller;
    // Declared after the window and the controller, so it is destroyed before both and never
    // outlives the controller it was given.
    TqKitPopover popover{&controller};
    int willShow = 0;
    int didShow = 0;
    int willClose = 0;
    int didClose = 0;

    PopoverRig() {
        window.setGeometry(100, 100, 600, 400);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(QColor(236, 238, 242)));
        button = new QWidget(&window);
        button->setGeometry(250, 150, 40, 20);
        button->setAutoFillBackground(true);
        button->setPalette(QPalette(QColor(70, 120, 220)));
        QWidget* content = controller.view();
        content->resize(200, 100);
        auto* label = new QLabel(tq::uiText("表情"), content);
        label->setGeometry(10, 10, 180, 30);
        // Without fading, a test can check the result of showing or closing at once; the fading
        // test turns this back on.
        popover.setAnimates(false);
        popover.setWillShowBlock([this](TqKitPopover*) { ++willShow; });
        popover.setDidShowBlock([this](TqKitPopover*) { ++didShow; });
        popover.setWillCloseBlock([this](TqKitPopover*) { ++willClose; });
        popover.setDidCloseBlock([this](TqKitPopover*) { ++didClose; });
        tqUiShowWindow(window);
        window.activateWindow();
        // Activation comes from the window system some time after the request, and the focus tests
        // need it to have arrived.
        tqUiRunUntil([&] { return window.isActiveWindow(); });
    }

    void showBelowButton() {
        // The empty rectangle makes the whole button the anchor, so the arrow points at the
        // button's middle.
        popover.showRelativeToRect({}, button, kTqKitPopoverEdgeBelow);
        tqUiDrain();
        // A popover that cannot become key must leave the parent active, so wait for that. One
        // that can may hold the focus itself, and its test waits for the popover window instead.
        if (!popover.canBecomeKey()) {
            tqUiRunUntil([&] { return window.isActiveWindow(); });
        }
    }
};

// The parent window with the popover window drawn where it stands.
QImage composed(PopoverRig& rig) {
    QImage image = rig.window.grab().toImage();
    QPainter painter(&image);
    const QPoint at = rig.popover.popoverWindow()->pos() - rig.window.pos();
    painter.drawImage(at, rig.popover.popoverWindow()->grab().toImage());
    return image;
}

TEST(TqKitPopoverTest, ShowsBelowItsAnchorWithTheArrowAtTheAnchorsMiddle) {
    PopoverRig rig;
    rig.showBelowButton();
    ASSERT_TRUE(rig.popover.isShown());
    // Button on screen at (350, 250, 40, 20); background 202 × 114.
    auto* window = rig.popover.popoverWindow();
    // Centred under the button: its middle is 350 + 20 = 370, less half of 202 gives x = 269, and
    // its bottom is 250 + 20 = 270.
    EXPECT_EQ(window->geometry(), QRect(350 + 20 - 101, 270, 202, 114));
    EXPECT_EQ(rig.popover.shadowWindow()->geometry(), window->geometry());
    EXPECT_TRUE(rig.popover.shadowWindow()->isVisible());
    // Qt stores a window's opacity in steps of 1/255, so 0.3 does not come back exactly.
    EXPECT_NEAR(rig.popover.shadowWindow()->windowOpacity(), 0.3, 0.01);
    EXPECT_EQ(rig.controller.view()->parentWidget(), rig.popover.backgroundView());
    // The content is set in by a border of 1, plus 12 more at the top where the arrow stands.
    EXPECT_EQ(rig.controller.view()->geometry(), QRect(1, 13, 200, 100));
    EXPECT_EQ(rig.popover.positioningView(), rig.button);

    const QImage picture = window->grab().toImage();
    // The tip is at (101, 1) and the sides slope at 45 degrees, so at y = 4 the arrow is only
    // about 3 pixels wide on either side of x = 101.
    EXPECT_GT(picture.pixelColor(101, 4).alpha(), 0);  // the arrow, near its tip
    EXPECT_EQ(picture.pixelColor(30, 4).alpha(), 0);   // beside it
    EXPECT_EQ(picture.pixelColor(0, 113).alpha(), 0);  // a corner
    tqSaveScreenshot(*window, "uikit", "popover-below");
    const QString path = tqUiScreenshotPath("uikit", "popover-on-window");
    composed(rig).save(path);
    EXPECT_EQ(rig.willShow, 1);
    EXPECT_EQ(rig.didShow, 1);
}

TEST(TqKitPopoverTest, WhereTheDesktopBlendsNothingThePopoverIsAnOpaqueSquareFrame) {
    tq::setDesktopBlendsWindowsForTesting(false);
    PopoverRig rig;
    rig.showBelowButton();
    // Reset before the first ASSERT, which would leave the test early and pass the override on to
    // the tests after it.
    tq::setDesktopBlendsWindowsForTesting(std::nullopt);
    ASSERT_TRUE(rig.popover.isShown());
    auto* window = rig.popover.popoverWindow();
    EXPECT_FALSE(window->isSeeThrough());
    EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(rig.popover.shadowWindow(), nullptr) << "a grey copy would show as a black box";
    EXPECT_EQ(window->geometry(), QRect(350 + 20 - 101, 270, 202, 114));
    const QImage picture = window->grab().toImage();
    tqSaveScreenshot(*window, "uikit", "popover-opaque");
    // Every pixel is opaque; the corners and the arrow's sides are the
    // frame's edge or its fill, never cleared.
    for (const QPoint at : {QPoint(0, 0), QPoint(201, 0), QPoint(0, 113), QPoint(201, 113)}) {
        EXPECT_EQ(picture.pixelColor(at), TqKitPopoverBackgroundView::kSquareFrameEdge)
            << at.x() << "," << at.y();
    }
    // Beside the arrow, where the see-through popover has alpha 0, the square frame is filled
    // white.
    EXPECT_EQ(picture.pixelColor(30, 4), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(101, 4), QColor(Qt::white));
    // Closing has to work without a shadow window too.
    rig.popover.close();
    tqUiDrain();
    EXPECT_FALSE(rig.popover.isShown());
}

TEST(TqKitPopoverTest, AContentSizeSizesThePopoverAndClosingGivesTheViewItsSizeBack) {
    PopoverRig rig;
    rig.popover.setContentSize({300, 150});
    rig.popover.showRelativeToRect(QRectF(0, 0, 10, 10), rig.button, kTqKitPopoverEdgeRight);
    tqUiDrain();
    // The anchor is the button's top left 10 × 10, so x = 350 + 10 = 360 and the middle is y =
    // 255. The background is 314 × 152, and half its height, 76, is taken off the middle.
    EXPECT_EQ(rig.popover.popoverWindow()->geometry(), QRect(360, 255 - 76, 314, 152));
    EXPECT_EQ(rig.controller.view()->size(), QSize(300, 150));
    rig.popover.close();
    EXPECT_FALSE(rig.popover.isShown());
    // Checked straight after close(), with no events run in between: the view gets back the size
    // it had before contentSize stretched it.
    EXPECT_EQ(rig.controller.view()->size(), QSize(200, 100));
}

TEST(TqKitPopoverTest, ShowingAgainMovesOnTheSameEdgeAndRebuildsOnAnother) {
    PopoverRig rig;
    rig.showBelowButton();
    auto* first = rig.popover.popoverWindow();
    rig.button->move(250, 200);
    rig.showBelowButton();
    EXPECT_EQ(rig.popover.popoverWindow(), first);
    EXPECT_EQ(first->geometry(), QRect(269, 320, 202, 114));
    EXPECT_EQ(rig.popover.shadowWindow()->geometry(), first->geometry());
    // Moving an open popover on the same edge is no new showing, so the block does not run again.
    EXPECT_EQ(rig.willShow, 1);

    rig.popover.showRelativeToRect({}, rig.button, kTqKitPopoverEdgeAbove);
    tqUiDrain();
    auto* second = rig.popover.popoverWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The button's top is now at 100 + 200 = 300 on screen, and the popover's full height of 114
    // goes above it.
    EXPECT_EQ(second->geometry(), QRect(269, 300 - 114, 202, 114));
    EXPECT_EQ(rig.popover.shadowWindow()->geometry(), second->geometry());
    EXPECT_EQ(rig.popover.backgroundView()->popoverEdge(), kTqKitPopoverEdgeAbove);
    EXPECT_TRUE(rig.popover.isShown());
    // The arrow is now at the bottom, so the content starts right inside the border, at y = 1
    // instead of 13.
    EXPECT_EQ(rig.controller.view()->geometry(), QRect(1, 1, 200, 100));
    EXPECT_EQ(rig.willShow, 2);
    // Rebuilding for another edge counts as a second showing, yet the closing block stays silent.
    EXPECT_EQ(rig.willClose, 0);
    composed(rig).save(tqUiScreenshotPath("uikit", "popover-above"));
}

TEST(TqKitPopoverTest, ClosesByItselfAsItsBehaviourSays) {
    // Left unscoped so that std::to_string can print an action as its number, with PressOutside as
    // 0.
    enum Action {
        PressOutside,
        PressOnAnchor,
        PressOnAnchorThatCloses,
        PressInside,
        ClickInOtherWindow,
        ClickWhileParentInactive,
        Deactivate
    };
    struct Case {
        std::uint32_t behavior;
        Action action;
        bool closes;
    };
    const std::vector<Case> cases = {
        {TqKitPopover::kTransient, PressOutside, true},
        {TqKitPopover::kTransient, PressOnAnchor, false},
        {TqKitPopover::kTransient, PressOnAnchorThatCloses, true},
        {TqKitPopover::kTransient, PressInside, false},
        {TqKitPopover::kTransient, ClickInOtherWindow, true},
        {TqKitPopover::kTransient, Deactivate, true},
        {TqKitPopover::kSemitransient, PressOutside, true},
        {TqKitPopover::kSemitransient, PressOnAnchor, false},
        {TqKitPopover::kSemitransient, PressInside, false},
        {TqKitPopover::kSemitransient, ClickInOtherWindow, false},
        {TqKitPopover::kSemitransient, ClickWhileParentInactive, false},
        {TqKitPopover::kSemitransient, Deactivate, false},
        {TqKitPopover::kNever, PressOutside, false},
        {TqKitPopover::kNever, ClickInOtherWindow, false},
        {TqKitPopover::kNever, Deactivate, false},
    };
    for (const Case& c : cases) {
        const std::string what =
            "behaviour " + std::to_string(c.behavior) + ", action " + std::to_string(c.action);
        // A fresh rig for each case keeps the counters at 0 and the popover's options at their
        // defaults.
        PopoverRig rig;
        QWidget other;
        // Lies clear of the parent, which ends at x = 700, and of the popover, so a click here
        // reaches neither.
        other.setGeometry(720, 500, 60, 60);
        tqUiShowWindow(other);
        // Showing the other window may have taken the activation, and all cases but
        // ClickWhileParentInactive act with the parent active.
        rig.window.activateWindow();
        ASSERT_TRUE(tqUiRunUntil([&] { return rig.window.isActiveWindow(); })) << what;
        rig.popover.setBehavior(c.behavior);
        rig.popover.setClickPositioningViewClose(c.action == PressOnAnchorThatCloses);
        rig.showBelowButton();
        ASSERT_TRUE(rig.popover.isShown()) << what;
        TqUiPointer pointer(&rig.window);
        switch (c.action) {
            case PressOutside:
                // At (150, 450) on screen: inside the parent, but off both the button and the
                // popover, which starts at (269, 270).
                pointer.click(&rig.window, {50, 350});
                break;
            case PressOnAnchor:
            case PressOnAnchorThatCloses:
                pointer.click(rig.button, {5, 5});
                break;
            case PressInside: {
                TqUiPointer inside(rig.popover.popoverWindow());
                // Inside the content, which covers y from 13 to 113 in the popover window, and so
                // clear of the arrow's strip.
                inside.click(rig.popover.popoverWindow(), {100, 60});
                break;
            }
            case ClickInOtherWindow: {
                TqUiPointer elsewhere(&other);
                elsewhere.click(&other, {30, 30});
                break;
            }
            case ClickWhileParentInactive:
                // The activation must have moved before the click, or this would repeat
                // PressOutside, which does close a semitransient popover.
                other.activateWindow();
                ASSERT_TRUE(tqUiRunUntil([&] { return other.isActiveWindow(); })) << what;
                pointer.click(&rig.window, {50, 350});
                break;
            case Deactivate:
                // Emits the application's signal by hand, so whatever listens to it reacts as if
                // the application had gone inactive, while its real state stays the same.
                emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
                break;
        }
        tqUiDrain();
        EXPECT_EQ(!rig.popover.isShown(), c.closes) << what;
        EXPECT_EQ(rig.willClose, c.closes ? 1 : 0) << what;
        EXPECT_EQ(rig.didClose, c.closes ? 1 : 0) << what;
    }
}

TEST(TqKitPopoverTest, TheBlocksRunOncePerShowingAndClosingAlsoWhenFading) {
    PopoverRig rig;
    rig.popover.setAnimates(true);
    rig.showBelowButton();
    // The fade starts fully transparent, and didShow is awaited below because it comes only at the
    // end of the fade.
    EXPECT_DOUBLE_EQ(rig.popover.popoverWindow()->windowOpacity(), 0.0);
    ASSERT_TRUE(tqUiRunUntil([&] { return rig.didShow == 1; }));
    EXPECT_DOUBLE_EQ(rig.popover.popoverWindow()->windowOpacity(), 1.0);
    EXPECT_NEAR(rig.popover.shadowWindow()->windowOpacity(), 0.3, 0.01);
    rig.popover.close();
    // The second call falls into the running fade and must not announce the closing again.
    rig.popover.close();
    EXPECT_EQ(rig.willClose, 1);
    ASSERT_TRUE(tqUiRunUntil([&] { return rig.didClose == 1; }));
    EXPECT_FALSE(rig.popover.isShown());
    // A call on a popover that is already closed must leave the counters alone as well.
    rig.popover.close();
    tqUiDrain();
    EXPECT_EQ(rig.willShow, 1);
    EXPECT_EQ(rig.willClose, 1);
    EXPECT_EQ(rig.didClose, 1);
}

// Delivers the key synchronously to the window that has the focus, so the effect can be checked on
// return. A window must have the focus, which the callers make sure of first.
bool sendEscapeToKitPopover() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    return QCoreApplication::sendEvent(QGuiApplication::focusWindow(), &press);
}

TEST(TqKitPopoverTest, EscClosesOnlyWhileThePopoverWindowHasTheFocus) {
    {
        PopoverRig rig;
        // With kNever no click or deactivation closes the popover, so only the key can be the
        // cause.
        rig.popover.setBehavior(TqKitPopover::kNever);
        rig.popover.setCanBecomeKey(true);
        rig.showBelowButton();
        // Switching on, off and on again must leave nothing behind that outlasts the closing,
        // which hasEscMonitor() checks below.
        rig.popover.setIsCloseWhenEsc(true);
        rig.popover.setIsCloseWhenEsc(false);
        rig.popover.setIsCloseWhenEsc(true);
        ASSERT_TRUE(tqUiRunUntil([&] { return rig.popover.popoverWindow()->isActiveWindow(); }));
        EXPECT_TRUE(sendEscapeToKitPopover());
        EXPECT_FALSE(rig.popover.isShown());
        // Every closing clears the option.
        EXPECT_FALSE(rig.popover.isCloseWhenEsc());
        EXPECT_FALSE(rig.popover.hasEscMonitor());
    }
    {
        // Here the popover cannot become key, so the parent keeps the focus and receives the key.
        // The return value is ignored because only the popover's state matters.
        PopoverRig rig;
        rig.popover.setBehavior(TqKitPopover::kNever);
        rig.showBelowButton();
        rig.popover.setIsCloseWhenEsc(true);
        EXPECT_TRUE(rig.window.isActiveWindow());
        sendEscapeToKitPopover();
        EXPECT_TRUE(rig.popover.isShown());
    }
}

TEST(TqKitPopoverTest, HoverClosingWaitsUntilThePointerIsOnNeitherControlNorPopover) {
    // Created before the rig, so it is in place when the popover is set up and is destroyed after
    // it.
    TqScopedVirtualClock clock;
    PopoverRig rig;
    auto* hover = new TqKitControl(&rig.window);
    hover->setGeometry(400, 150, 40, 20);
    auto* earlier = new TqKitControl(&rig.window);
    rig.popover.setHoverView(earlier);
    rig.popover.setHoverView(hover);
    // Choosing another hover view must take the popover's actions off the earlier one, or leaving
    // that control would still start the closing checks.
    EXPECT_TRUE(earlier->actions().empty());
    rig.popover.setBehavior(TqKitPopover::kNever);

    // At (120, 480) on screen, away from the popover and from the hover control at (500, 250).
    const QPoint nowhere = rig.window.mapToGlobal(QPoint(20, 380));
    // The pointer position and the hover state are changed before the exit event is sent, so the
    // popover finds both up to date when it reacts.
    auto leaveControl = [&](QPoint pointer) {
        QCursor::setPos(pointer);
        hover->setHovered(false);
        hover->sendActionsForControlEvents(kTqKitEventExited);
    };
    // Time moves only here, so the tests can stop 1 ms short of a check; the drain then lets
    // posted events run.
    auto wait = [&](std::chrono::milliseconds span) {
        clock->advance(span);
        tqUiDrain();
    };

    // Straight out: closed at the first check.
    rig.showBelowButton();
    leaveControl(nowhere);
    wait(399ms);
    EXPECT_TRUE(rig.popover.isShown());
    wait(1ms);
    EXPECT_FALSE(rig.popover.isShown());

    // Into the popover, stays there for two checks, then out.
    rig.showBelowButton();
    leaveControl(rig.popover.popoverWindow()->geometry().center());
    // The checks repeat every 400 ms while the pointer is on the popover, here at 400 and 800.
    // After it leaves, the third closes the popover, 400 ms later.
    wait(400ms);
    wait(400ms);
    EXPECT_TRUE(rig.popover.isShown());
    QCursor::setPos(nowhere);
    wait(399ms);
    EXPECT_TRUE(rig.popover.isShown());
    wait(1ms);
    EXPECT_FALSE(rig.popover.isShown());

    // Back on the control: no further checks.
    rig.showBelowButton();
    leaveControl(nowhere);
    // The pointer itself stays at the far spot, so it is the control's hover state that keeps the
    // popover open, over a span of five checks.
    hover->setHovered(true);
    wait(2s);
    EXPECT_TRUE(rig.popover.isShown());

    // The lock keeps it open while it is set.
    hover->setHovered(false);
    rig.popover.setLockHoverClose(true);
    leaveControl(nowhere);
    wait(2s);
    EXPECT_TRUE(rig.popover.isShown());
    rig.popover.setLockHoverClose(false);
    // No new exit event is sent after unlocking, so the checks must have gone on while the lock
    // was set, and the next one closes the popover.
    wait(400ms);
    EXPECT_FALSE(rig.popover.isShown());
}

}  // namespace
