/*
 * Tests a ring-shaped progress bar and a loading bar that creeps along the top of a page. Wherever
 * time matters, a virtual clock is moved forward and the event loop drained, so each timer fires
 * at a known moment and values can be checked per tick. Drawing is checked by reading single
 * pixels from a grabbed picture. The loading bar counts nested starts and stops, and its delegate
 * hears of the first start and the last stop.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <chrono>
#include <cmath>

#include "Platform/TqClock.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqCircleProgressBar.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqRectProgressIndicator.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// Works on a millisecond grid: a 40 ms wait gives a 10 ms timer four separate firings, where one
// jump could merge them. A span of zero does nothing.
void wait(TqScopedVirtualClock& clock, std::chrono::milliseconds span) {
    // In steps, so each repeating firing runs before the next falls due.
    for (auto left = span; left > 0ms; left -= 1ms) {
        clock->advance(1ms);
        tqUiDrain();
    }
}

TEST(TqProgressViewsTest, TheRingClampsItsValue) {
    TqCircleProgressBar ring;
    ring.setProgress(1.5, false);
    EXPECT_EQ(ring.progress(), 1.0);
    ring.setProgress(-0.2, false);
    EXPECT_EQ(ring.progress(), 0.0);
}

TEST(TqProgressViewsTest, AnAnimatedChangeStepsEvery10msAndEndsExactlyAtItsValue) {
    TqScopedVirtualClock clock;
    TqCircleProgressBar ring;
    ring.setProgress(1, true);
    EXPECT_TRUE(ring.isAnimating());
    wait(clock, 10ms);
    // One step of 10 ms adds 0.05, so 50 ms give 0.25 and the whole way from 0 to 1 takes 20
    // steps, or 200 ms. The waits of 10, 40 and 165 ms add up to 215 ms, just past the end.
    EXPECT_NEAR(ring.progress(), 0.05, 1e-6);
    wait(clock, 40ms);
    EXPECT_NEAR(ring.progress(), 0.25, 1e-6);
    // The same value again neither restarts nor stops the animation.
    ring.setProgress(1, true);
    EXPECT_TRUE(ring.isAnimating());
    wait(clock, 165ms);
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_EQ(ring.progress(), 1.0);

    // Downwards, and stopped half-way: the end value at once.
    ring.setProgress(0.5, true, 1.0);
    wait(clock, 100ms);
    EXPECT_GT(ring.progress(), 0.5);
    EXPECT_LT(ring.progress(), 1.0);
    // Stopping jumps to the target instead of freezing the value on the way. The second of waiting
    // that follows shows that no step is left to move it.
    ring.stopAnimation();
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_EQ(ring.progress(), 0.5);
    wait(clock, 1s);
    EXPECT_EQ(ring.progress(), 0.5);
}

TEST(TqProgressViewsTest, ARingTooSmallForTheHintDrawsNone) {
    struct Case {
        int side;
        bool hint;
    };
    // The hint needs a radius of spacing 20 plus bar 33.
    for (const Case c : {Case{100, false}, Case{120, true}}) {
        TqCircleProgressBar ring;
        ring.setAttribute(Qt::WA_TranslucentBackground);
        ring.resize(c.side, c.side);
        // An empty text keeps letters off the middle pixel, so that it shows either the dark hint
        // disc or nothing at all.
        ring.setHintTextGenerationBlock([](double) { return QString(); });
        ring.setProgress(0.42, false);
        const QColor middle = ring.grab().toImage().pixelColor(c.side / 2, c.side / 2);
        if (c.hint) {
            EXPECT_GT(middle.alpha(), 150) << c.side;
            EXPECT_LT(middle.red(), 30) << c.side;
        } else {
            EXPECT_EQ(middle.alpha(), 0) << c.side;
        }
    }
    TqCircleProgressBar ring;
    ring.resize(200, 200);
    ring.setBackgroundColor(QColor(60, 60, 70));
    ring.setStartAngle(90);
    ring.setProgress(0.42, false);
    EXPECT_EQ(ring.hintText(), QStringLiteral("42%"));
    tqSaveScreenshot(ring, "uikit", "circle-progress");
}

TEST(TqProgressViewsTest, TheRingFillsClockwiseFromTheStartAngle) {
    TqCircleProgressBar ring;
    ring.setAttribute(Qt::WA_TranslucentBackground);
    ring.resize(200, 200);
    ring.setHintHidden(true);
    ring.setStartAngle(90);  // twelve o'clock
    ring.setProgress(0.25, false);
    const QImage image = ring.grab().toImage();
    // A quarter clockwise from the top covers the upper right, not the
    // upper left.
    const QColor upperRight = image.pixelColor(100 + 60, 100 - 60);
    const QColor upperLeft = image.pixelColor(100 - 60, 100 - 60);
    EXPECT_GT(upperRight.red(), 150);
    EXPECT_LT(upperRight.green(), 60);
    EXPECT_GT(upperLeft.green(), 150);  // the whitish track
}

TEST(TqProgressViewsTest, TheRingLeavesItsOpaqueParentsPixelsAroundIt) {
    TqBackgroundColorView parent;
    parent.setBackgroundColor(QColor(30, 90, 200));
    parent.resize(160, 160);
    auto* ring = new TqCircleProgressBar(&parent);
    ring->setGeometry(20, 20, 120, 120);
    ring->setProgress(0.4, false);
    parent.show();
    const QImage image = parent.grab().toImage();
    tqSaveScreenshot(parent, "uikit", "circle-progress-in-parent");
    // The ring's corners lie outside its circle: the parent shows there.
    for (const QPoint corner : {QPoint(22, 22), QPoint(137, 22), QPoint(22, 137)}) {
        EXPECT_EQ(image.pixelColor(corner), QColor(30, 90, 200)) << corner.x() << "," << corner.y();
    }
    EXPECT_NE(image.pixelColor(80, 80), QColor(30, 90, 200)) << "the hint disc is drawn";
}

struct LoadCounter : TqRectProgressIndicatorDelegate {
    int began = 0;
    int finished = 0;
    void progressIndicatorDidBeginLoading(TqRectProgressIndicator*) override { ++began; }
    void progressIndicatorDidFinishLoading(TqRectProgressIndicator*) override { ++finished; }
};

struct IndicatorRig {
    QWidget page;
    TqRectProgressIndicator* indicator;
    LoadCounter delegate;
    IndicatorRig() : indicator(new TqRectProgressIndicator(&page)) {
        page.resize(300, 40);
        indicator->setGeometry(0, 0, 300, 40);
        indicator->setDelegate(&delegate);
        // isVisible() is true only if the parent is visible too, so without this the checks on the
        // indicator could not tell hidden from shown.
        page.show();
    }
};

TEST(TqProgressViewsTest, NestedLoadingKeepsOneBarFinishesOnceAndHidesLater) {
    TqScopedVirtualClock clock;
    IndicatorRig rig;
    EXPECT_FALSE(rig.indicator->isVisible());
    rig.indicator->startLoading();
    // The second start only raises the count; the bar goes on and the delegate is not told again.
    rig.indicator->startLoading();
    EXPECT_TRUE(rig.indicator->isVisible());
    EXPECT_EQ(rig.delegate.began, 1);
    // The bar lies along the top edge.
    EXPECT_EQ(rig.indicator->progressBar()->geometry(), QRect(0, 0, 0, 3));
    wait(clock, 1000ms);
    // A tick comes every 500 ms and covers a tenth of what is left: 0.1 after the first, 0.1 +
    // 0.09 = 0.19 after the second. Of a width of 300 that is 57 pixels.
    EXPECT_NEAR(rig.indicator->progress(), 0.19, 1e-6);
    EXPECT_EQ(rig.indicator->progressBar()->width(), static_cast<int>(0.19f * 300));
    tqSaveScreenshot(rig.page, "uikit", "loading-bar");

    rig.indicator->stopLoading();
    // One load is still open, so the first stop must neither finish nor fill the bar. The second
    // one does both at once.
    EXPECT_EQ(rig.delegate.finished, 0);
    EXPECT_LT(rig.indicator->progress(), 1.0f);
    rig.indicator->stopLoading();
    EXPECT_EQ(rig.delegate.finished, 1);
    EXPECT_EQ(rig.indicator->progress(), 1.0f);
    EXPECT_EQ(rig.indicator->progressBar()->width(), 300);
    wait(clock, 249ms);
    // The full bar stays for 250 ms so that it can be seen: still there after 249, gone one
    // millisecond later.
    EXPECT_TRUE(rig.indicator->isVisible());
    wait(clock, 1ms);
    EXPECT_FALSE(rig.indicator->isVisible());
    EXPECT_EQ(rig.delegate.finished, 1);
}

TEST(TqProgressViewsTest, TheBarCreepsPast095AndStops) {
    TqScopedVirtualClock clock;
    IndicatorRig rig;
    rig.indicator->startLoading();
    // After n ticks the value is 1 - 0.9^n: about 0.948 after 28, still below the limit of 0.95,
    // and about 0.953 after 29. The creeping therefore ends with the 29th tick and not before.
    for (int tick = 0; tick < 28; ++tick) {
        clock->advance(500ms);
        tqUiDrain();
    }
    EXPECT_TRUE(rig.indicator->isCreeping());
    clock->advance(500ms);
    tqUiDrain();
    const float after29 = rig.indicator->progress();
    EXPECT_GT(after29, 0.95f);
    EXPECT_NEAR(after29, 1 - std::pow(0.9, 29), 1e-4);
    EXPECT_FALSE(rig.indicator->isCreeping());
    clock->advance(5s);
    tqUiDrain();
    // Ten more tick lengths have passed, and the value must be exactly the same.
    EXPECT_EQ(rig.indicator->progress(), after29);
}

TEST(TqProgressViewsTest, AStopWithoutALoadFinishesAndAStartDuringTheHideKeepsTheBar) {
    TqScopedVirtualClock clock;
    IndicatorRig rig;
    rig.indicator->show();
    rig.indicator->stopLoading();
    EXPECT_EQ(rig.delegate.finished, 1);
    // The count stays at 0 instead of going to -1, where the next start would no longer count as
    // the first.
    EXPECT_EQ(rig.indicator->count(), 0);
    wait(clock, 250ms);
    EXPECT_FALSE(rig.indicator->isVisible());

    rig.indicator->startLoading();
    rig.indicator->stopLoading();
    wait(clock, 100ms);
    // Comes 100 ms into the 250 ms wait before hiding. The second that follows runs past that
    // moment, so a hide that was not called off would show up as an invisible bar.
    rig.indicator->startLoading();
    wait(clock, 1s);
    EXPECT_TRUE(rig.indicator->isVisible());
    EXPECT_TRUE(rig.indicator->isCreeping());
    // Both starts found the count at 0, so each was the beginning of a new load.
    EXPECT_EQ(rig.delegate.began, 2);
}

}  // namespace
