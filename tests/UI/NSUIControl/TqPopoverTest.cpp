/*
 * Drives a sliding panel with real widgets, clicks and keys, and checks when it opens, closes and
 * reports the close. A rig builds the window, the host view and the panel, opens the panel and
 * waits through the event loop for slides to end. Closing is not immediate: the popover counts as
 * shown until the slide out is done, and only then is the delegate told. The last test steps the
 * slides by hand to interrupt them half-way.
 */
#include <gtest/gtest.h>

#include <QtCore/QPropertyAnimation>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>

#include <string>
#include <vector>

#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqPopover.h"
#include "UI/NSUIControl/TqViewController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Counts instead of setting a flag, so that a close reported twice can be told from one reported
// once.
struct CloseCounter : TqPopoverDelegate {
    int closed = 0;
    void popoverDidClose(TqPopover*) override { ++closed; }
};

// A window of 700 × 400: a side bar of 100 on the left, the host view
// beside it, with a toggle button at (10, 10) and the panel (200 wide)
// resting at the host's right edge.
struct PanelRig {
    QWidget window;
    QWidget* sideBar;
    QWidget* host;
    QWidget* toggle;
    TqViewController controller;
    // Takes the controller's address, so the controller has to be declared, and thereby
    // constructed, before it.
    TqPopover popover{&controller};
    CloseCounter delegate;

    PanelRig() {
        window.setGeometry(50, 50, 700, 400);
        sideBar = new QWidget(&window);
        sideBar->setGeometry(0, 0, 100, 400);
        host = new QWidget(&window);
        host->setGeometry(100, 0, 600, 400);
        host->setAutoFillBackground(true);
        host->setPalette(QPalette(QColor(245, 245, 245)));
        toggle = new QWidget(host);
        toggle->setGeometry(10, 10, 40, 20);
        QWidget* panel = controller.view();
        panel->setParent(host);
        // The geometry set here is the resting place the slide has to end at: x 400 plus a width
        // of 200 reaches the host's right edge at 600.
        panel->setGeometry(400, 0, 200, 400);
        panel->setAutoFillBackground(true);
        panel->setPalette(QPalette(QColor(120, 154, 226)));
        panel->hide();
        popover.setDelegate(&delegate);
        popover.setFadeDuration(0.02);
        tqUiShowWindow(window);
        window.activateWindow();
        // Activation arrives through the event loop, and a click in an inactive window does not
        // close the panel, so the tests must not start before it.
        tqUiRunUntil([&] { return window.isActiveWindow(); });
    }

    void show() {
        // Passes the toggle's rectangle in the host's coordinates; a click inside it leaves the
        // panel open. The slide starts to the right of 400, so waiting for that position really
        // waits for its end.
        popover.showRelativeToRect({QRectF(toggle->geometry())}, host, 0);
        tqUiRunUntil([&] { return controller.view()->x() == 400; });
    }
    bool closedAndGone() {
        // Returns as soon as the delegate has been told. Where no close is expected, it uses up
        // the full 500 ms, which gives a wrong close time to show itself.
        return tqUiRunUntil([&] { return delegate.closed > 0; }, std::chrono::milliseconds(500));
    }
};

TEST(TqPopoverTest, SlidesInFromTheRightAndRestsAtItsPlace) {
    PanelRig rig;
    rig.popover.showRelativeToRect({}, rig.host, 0);
    QWidget* panel = rig.controller.view();
    EXPECT_TRUE(rig.popover.isShown());
    EXPECT_GT(panel->x(), 400);
    ASSERT_TRUE(tqUiRunUntil([&] { return panel->x() == 400; }));
    EXPECT_EQ(panel->geometry(), QRect(400, 0, 200, 400));
    tqSaveScreenshot(rig.window, "uikit", "sliding-panel");
}

TEST(TqPopoverTest, AClickElsewhereInTheHostClosesItAndNothingElseDoes) {
    // InHost, WhileInactive and AfterWindowMoved all use the same point of the host, (100, 300),
    // clear of both the toggle and the panel. Only the state of the window differs, so that state
    // must account for the different outcome.
    enum Where { OnToggle, InHost, InPanel, InSideBar, WhileInactive, AfterWindowMoved };
    struct Case {
        Where where;
        bool closes;
    };
    const std::vector<Case> cases = {
        {OnToggle, false},  {InHost, true},         {InPanel, false},
        {InSideBar, false}, {WhileInactive, false}, {AfterWindowMoved, false},
    };
    for (const Case& c : cases) {
        const std::string what = "case " + std::to_string(c.where);
        PanelRig rig;
        rig.show();
        TqUiPointer pointer(&rig.window);
        // Declared outside the switch so that it stays open, and keeps the activation, until the
        // checks after the switch.
        QWidget other;
        switch (c.where) {
            case OnToggle:
                pointer.click(rig.toggle, {5, 5});
                break;
            case InHost:
                pointer.click(rig.host, {100, 300});
                break;
            case InPanel:
                pointer.click(rig.controller.view(), {50, 50});
                break;
            case InSideBar:
                pointer.click(rig.sideBar, {50, 50});
                break;
            case WhileInactive:
                other.setGeometry(600, 500, 50, 50);
                tqUiShowWindow(other);
                other.activateWindow();
                ASSERT_TRUE(tqUiRunUntil([&] { return other.isActiveWindow(); })) << what;
                pointer.click(rig.host, {100, 300});
                break;
            case AfterWindowMoved:
                // The release that ends a drag of the window's title bar.
                rig.window.move(80, 60);
                // The move is noticed through an event, so the release has to wait until the
                // popover knows of it; otherwise it would be tested as a plain release.
                ASSERT_TRUE(tqUiRunUntil([&] { return rig.popover.windowMoved(); })) << what;
                pointer.release(rig.host, {100, 300});
                break;
        }
        EXPECT_EQ(rig.closedAndGone(), c.closes) << what;
        if (c.closes) {
            EXPECT_FALSE(rig.popover.isShown()) << what;
            // A completed close also takes the view out of the host and removes the event
            // monitors, so later clicks in the host no longer reach the popover.
            EXPECT_EQ(rig.controller.view()->parentWidget(), nullptr) << what;
            EXPECT_FALSE(rig.popover.hasEventMonitors()) << what;
        } else {
            EXPECT_TRUE(rig.popover.isShown()) << what;
        }
    }
}

TEST(TqPopoverTest, TheDelegateIsToldOncePerCompletedClose) {
    PanelRig rig;
    rig.show();
    rig.popover.closePopover();
    EXPECT_TRUE(rig.popover.isShown());  // sliding out
    // A second call during the slide out must not lead to a second report.
    rig.popover.closePopover();
    ASSERT_TRUE(rig.closedAndGone());
    // The condition is never met, so this simply runs the event loop for 60 ms, time enough for a
    // surplus report to arrive. The call after it covers a popover that is already closed.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(60));
    rig.popover.closePopover();
    tqUiDrain();
    EXPECT_EQ(rig.delegate.closed, 1);
    EXPECT_FALSE(rig.controller.view()->isVisible());
}

// Counts the key presses that reach a widget.
struct KeyCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        presses += event->type() == QEvent::KeyPress ? 1 : 0;
        // False lets the event travel on, so counting does not change where the key goes.
        return false;
    }
};

void sendEscapeToPopover() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the focused window, not to a widget, so the key takes the normal route to the focus
    // widget. sendEvent returns after delivery, so the count can be checked at once. Some window
    // must have the focus, which the rig sees to by activating its own.
    QCoreApplication::sendEvent(QGuiApplication::focusWindow(), &press);
}

TEST(TqPopoverTest, EscClosesWhileTheOptionIsOnEvenAfterTurningItOffAndOn) {
    PanelRig rig;
    rig.show();
    rig.window.setFocus();
    KeyCounter keys;
    rig.window.installEventFilter(&keys);
    rig.popover.setIsCloseWhenEsc(true);
    // With the option off again, the key must reach the window as usual: one press counted and the
    // panel still open. A handler left over from the first switch would swallow it.
    rig.popover.setIsCloseWhenEsc(false);
    sendEscapeToPopover();
    EXPECT_EQ(keys.presses, 1);
    EXPECT_FALSE(rig.closedAndGone());
    rig.popover.setIsCloseWhenEsc(true);
    sendEscapeToPopover();
    // Taken: the key went nowhere else.
    EXPECT_EQ(keys.presses, 1);
    EXPECT_TRUE(rig.closedAndGone());
}

}  // namespace

TEST(TqPopoverTest, ShownAgainMidSlideItRestsAtItsPlace) {
    // Half-way through its slide in, and half-way through its slide out.
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "sliding out" : "sliding in");
        PanelRig rig;
        // So long that hardly any movement comes from real time while the test sets the position
        // itself.
        rig.popover.setFadeDuration(10);  // the test moves the slides itself
        QWidget* panel = rig.controller.view();
        // The slide running now (a finished one may wait for its deletion).
        const auto slide = [panel]() -> QPropertyAnimation* {
            for (QPropertyAnimation* animation : panel->findChildren<QPropertyAnimation*>()) {
                if (animation->state() == QAbstractAnimation::Running) {
                    return animation;
                }
            }
            return nullptr;
        };
        rig.popover.showRelativeToRect({}, rig.host, 0);
        if (closing) {
            ASSERT_NE(slide(), nullptr);
            // Jumping to the end finishes the slide in, and draining lets its completion be
            // handled, so that closePopover() starts from a panel at rest.
            slide()->setCurrentTime(slide()->duration());
            tqUiDrain();
            ASSERT_EQ(panel->x(), 400);
            rig.popover.closePopover();
        }
        ASSERT_NE(slide(), nullptr);
        slide()->setCurrentTime(slide()->duration() / 2);
        // Strictly between the resting place, 400, and the host's right edge, 600. The exact
        // middle is not demanded, as it would depend on the easing curve.
        ASSERT_GT(panel->x(), 400);
        ASSERT_LT(panel->x(), 600);

        rig.popover.showRelativeToRect({}, rig.host, 0);
        // Anything still queued from the interrupted slide runs now, and must neither stop the new
        // slide nor hide the panel.
        tqUiDrain();
        QPropertyAnimation* again = slide();
        ASSERT_NE(again, nullptr);
        again->setCurrentTime(again->duration());
        tqUiDrain();
        // The place must be the original one, not the half-way position the panel had when it was
        // shown again. The interrupted close must not be reported either.
        EXPECT_EQ(panel->geometry(), QRect(400, 0, 200, 400));
        EXPECT_TRUE(rig.popover.isShown());
        EXPECT_EQ(rig.delegate.closed, 0);
    }
}
