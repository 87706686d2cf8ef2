/*
 * Checks that a switch takes its new value at once while its knob slides there on a virtual clock,
 * and that a change made by program sends no event. SwitchRig holds one switch and notes its value
 * at each value-changed event. Tests either click through a simulated pointer, which needs the
 * window shown first, or call userToggle() directly.
 */
#include "Controls/TqKitSwitch.h"

#include <gtest/gtest.h>

#include <QtGui/QCursor>
#include <QtWidgets/QWidget>

#include <vector>

#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

struct SwitchRig {
    SwitchRig() {
        // Keeps the cursor from resting over the small window.
        QCursor::setPos(5000, 5000);
        window.resize(120, 60);
        control = new TqKitSwitch(&window);
        control->move(20, 20);
        // Reads the value during the event, so the list also proves that the value is already new
        // when the block runs.
        control->addBlock([this](TqKitEventMask) { changes.push_back(control->isOn()); },
                          kTqKitEventValueChanged);
    }
    void click() {
        TqUiPointer pointer(&window);
        pointer.pause();
        pointer.moveTo(control, QPoint(10, 10));
        pointer.click(control, QPoint(10, 10));
    }
    QWidget window;
    TqKitSwitch* control = nullptr;
    std::vector<bool> changes;
};

}  // namespace

TEST(TqKitSwitchTest, OnlyTheUsersClickDeliversTheChange) {
    // Declared before the rig, the clock outlives the switch that slides on it.
    TqScopedVirtualClock clock;
    SwitchRig rig;
    ASSERT_TRUE(tqUiShowWindow(rig.window));
    rig.control->setOn(true);
    EXPECT_TRUE(rig.control->isOn());
    EXPECT_EQ(rig.control->knobPosition(), 1.0);
    EXPECT_TRUE(rig.changes.empty()) << "a value set by program is not the user's";

    rig.click();
    EXPECT_FALSE(rig.control->isOn());
    EXPECT_EQ(rig.changes, std::vector<bool>{false});
    rig.click();
    EXPECT_EQ(rig.changes, (std::vector<bool>{false, true}));
}

TEST(TqKitSwitchTest, TheKnobSlidesOnTheClockAndTheValueIsNewAtOnce) {
    TqScopedVirtualClock clock;
    SwitchRig rig;
    rig.control->userToggle();
    EXPECT_TRUE(rig.control->isOn());
    EXPECT_TRUE(rig.control->isSliding());
    EXPECT_LT(rig.control->knobPosition(), 1.0);
    // The slide takes kSlideSteps - 1 intervals after the toggle: it still runs one interval
    // before that and is over at the next.
    clock->advance(TqKitSwitch::kSlideStep * (TqKitSwitch::kSlideSteps - 2));
    EXPECT_TRUE(rig.control->isSliding());
    clock->advance(TqKitSwitch::kSlideStep);
    EXPECT_FALSE(rig.control->isSliding());
    EXPECT_EQ(rig.control->knobPosition(), 1.0);

    // Set by program in mid-slide: the knob goes straight to its place.
    rig.control->userToggle();
    // The toggle had just turned the switch off, so this is a real change back and not a repeated
    // value.
    rig.control->setOn(true);
    EXPECT_FALSE(rig.control->isSliding());
    EXPECT_EQ(rig.control->knobPosition(), 1.0);
}

TEST(TqKitSwitchTest, DisabledItTakesNoClickAndLooksPaler) {
    TqScopedVirtualClock clock;
    SwitchRig rig;
    ASSERT_TRUE(tqUiShowWindow(rig.window));
    const QImage enabledOff = rig.control->grab().toImage();
    rig.control->setEnabled(false);
    rig.click();
    rig.control->userToggle();
    EXPECT_FALSE(rig.control->isOn());
    EXPECT_TRUE(rig.changes.empty());
    // Both pictures show the switch off, so the difference is not one of value.
    const QImage disabledOff = rig.control->grab().toImage();
    EXPECT_NE(enabledOff, disabledOff);

    // The three looks side by side, for review.
    QWidget sheet;
    sheet.resize(3 * 60, 40);
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, Qt::white);
    sheet.setPalette(palette);
    for (int i = 0; i < 3; ++i) {
        auto* shown = new TqKitSwitch(&sheet);
        shown->move(12 + 60 * i, 10);
        // Gives on, off, and on but disabled, from left to right.
        shown->setOn(i != 1);
        shown->setEnabled(i != 2);
    }
    ASSERT_TRUE(tqUiShowWindow(sheet));
    sheet.grab().save(
        tqUiScreenshotPath(QStringLiteral("kit"), QStringLiteral("switch-on-off-disabled")));
}
