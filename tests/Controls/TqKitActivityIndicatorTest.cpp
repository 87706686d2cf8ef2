/*
 * Tests a busy indicator drawn as a ring of twelve bars that fade one after another. The ring's
 * sizes come from the frame, and a bar's opacity is worked out from its index and a time, so both
 * are checked without a window. Starting, stopping and changing the period are checked through two
 * separate answers, whether it is animating and whether the ring still turns. The last tests grab
 * a shown widget and look at pixels, one of them after swapping in a caller's own bar.
 */
#include "Controls/TqKitActivityIndicator.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <vector>

#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

TEST(TqKitActivityIndicatorTest, TheRingIsSizedFromTheFrame) {
    struct Case {
        QRect frame;
        qreal thickness;
        qreal length;
    };
    // The length is a quarter of the smaller side: 24 gives 6, 40 gives 10 and 16 gives 4. The
    // thickness stays at 2 for both small frames.
    const std::vector<Case> cases = {
        {QRect(0, 0, 24, 24), 2, 6},
        {QRect(0, 0, 100, 40), 4, 10},  // the smaller side counts
        {QRect(0, 0, 16, 16), 2, 4},
    };
    for (const Case& c : cases) {
        TqKitActivityIndicator indicator(c.frame);
        const TqKitActivityGeometry& ring = indicator.geometryOfRing();
        EXPECT_EQ(ring.count, 12);
        EXPECT_EQ(ring.thickness, c.thickness) << c.frame.width();
        EXPECT_EQ(ring.length, c.length) << c.frame.width();
        EXPECT_EQ(ring.spread, c.length);
        // The default period is one second, shared out over the twelve bars.
        EXPECT_DOUBLE_EQ(ring.delay(), 1.0 / 12);
        EXPECT_EQ(indicator.geometry(), c.frame);
    }
}

TEST(TqKitActivityIndicatorTest, TheBrightestBarStepsRoundOncePerPeriod) {
    const TqKitActivityGeometry ring = TqKitActivityGeometry::fromFrame(QSizeF(24, 24));
    for (int step = 0; step < 12; ++step) {
        // Starting one whole period in means each bar has begun its fade. The extra 0.001 lands
        // just after the turn of a step: step 3 samples at 1.251, where bar 3 is expected to be
        // brightest.
        const double at = 1.0 + step * ring.delay() + 0.001;
        int brightest = 0;
        for (int bar = 1; bar < 12; ++bar) {
            if (ring.barOpacity(bar, at) > ring.barOpacity(brightest, at)) {
                brightest = bar;
            }
        }
        EXPECT_EQ(brightest, step);
    }
    // Bar 5 starts after 5/12 of a second, about 0.417, so it is still dark at 0.2.
    EXPECT_EQ(ring.barOpacity(5, 0.2), 0.0) << "a bar whose fade has not begun is dark";
}

TEST(TqKitActivityIndicatorTest, StylesAndStartStopStart) {
    TqKitActivityIndicator indicator(2);
    EXPECT_EQ(indicator.progressShapeColor(), QColor(Qt::white));
    indicator.setActivityIndicatorStyle(1);
    EXPECT_EQ(indicator.activityIndicatorStyle(), 1);
    EXPECT_EQ(indicator.progressShapeColor(), QColor(Qt::gray));
    EXPECT_FALSE(indicator.isAnimating());
    EXPECT_EQ(indicator.viewOpacity(), 0.0);
    indicator.stopAnimating();
    EXPECT_EQ(indicator.viewOpacity(), 0.0) << "a stopped indicator does not flash";

    indicator.startAnimating();
    EXPECT_TRUE(indicator.isAnimating());
    EXPECT_TRUE(indicator.isTurning());
    EXPECT_EQ(indicator.viewOpacity(), 1.0);
    indicator.setProgressAnimationDuration(2.0);
    EXPECT_TRUE(indicator.isTurning()) << "a new period keeps it running";
    EXPECT_DOUBLE_EQ(indicator.geometryOfRing().delay(), 2.0 / 12);

    indicator.stopAnimating();
    EXPECT_FALSE(indicator.isAnimating());
    // isAnimating() is false at once, but the ring may turn a little longer, so the event loop
    // runs until it ends.
    EXPECT_TRUE(tqUiRunUntil([&] { return !indicator.isTurning(); }));
    EXPECT_EQ(indicator.viewOpacity(), 0.0);

    indicator.startAnimating();
    EXPECT_TRUE(indicator.isAnimating());
    EXPECT_TRUE(indicator.isTurning());
    EXPECT_EQ(indicator.viewOpacity(), 1.0);
}

TEST(TqKitActivityIndicatorTest, ScreenshotOfBothStyles) {
    QWidget window;
    window.resize(140, 60);
    window.setAutoFillBackground(true);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, QColor(60, 60, 70));
    window.setPalette(colours);
    auto* grey = new TqKitActivityIndicator(QRect(10, 10, 40, 40), 1, &window);
    auto* white = new TqKitActivityIndicator(QRect(70, 10, 60, 40), 0, &window);
    ASSERT_TRUE(tqUiShowWindow(window));
    grey->startAnimating();
    white->startAnimating();
    // The condition is never true, so this just runs the event loop for 1.2 seconds, past one full
    // period, and each bar has begun its fade by then.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(1200));
    const QImage shot = window.grab().toImage();
    shot.save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("activity-indicator")));
    // Some bar of the white indicator shows.
    bool lit = false;
    for (int x = 70; x < 130 && !lit; ++x) {
        for (int y = 10; y < 50 && !lit; ++y) {
            lit = qGray(shot.pixel(x, y)) > 200;
        }
    }
    EXPECT_TRUE(lit);
}

TEST(TqKitActivityIndicatorTest, AGivenBarReplacesTheRingsBarAndKeepsTurning) {
    QWidget window;
    window.resize(100, 100);
    window.setAutoFillBackground(true);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, Qt::black);
    window.setPalette(colours);
    auto* indicator = new TqKitActivityIndicator(QRect(0, 0, 100, 100), 1, &window);
    ASSERT_TRUE(tqUiShowWindow(window));
    EXPECT_EQ(indicator->progressShapeLayer().bounds, QSizeF(9, 25));
    EXPECT_EQ(indicator->progressShapeLayer().cornerRadius, 4.5);
    EXPECT_EQ(indicator->progressShapeLayer().backgroundColor, QColor(Qt::gray));

    indicator->startAnimating();
    // The fields are the bar's size, colour, corner radius and picture, in that order. Swapping
    // the bar must not stop the running ring.
    indicator->setProgressShapeLayer({QSizeF(30, 10), QColor(Qt::red), 0, QImage()});
    EXPECT_TRUE(indicator->isTurning());
    EXPECT_EQ(indicator->progressShapeLayer().backgroundColor, QColor(Qt::red));
    // The setters change the bar in the ring; its corners stay the caller's.
    indicator->setProgressShapeThickness(40);
    indicator->setProgressShapeLength(12);
    EXPECT_EQ(indicator->progressShapeLayer().bounds, QSizeF(40, 12));
    EXPECT_EQ(indicator->progressShapeLayer().cornerRadius, 0);

    // Right after the start only the top bar is lit: a square-cornered red
    // bar 40 wide and 12 long, centred 25 above the middle.
    const QImage shot = indicator->grab().toImage();
    shot.save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("activity-given-bar")));
    const auto red = [&shot](int x, int y) {
        const QColor colour = shot.pixelColor(x, y);
        return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
    };
    // The bar covers x 30 to 70 and y 19 to 31, so (31, 20) and (69, 30) lie just inside opposite
    // corners, and y 15 and 35 miss it. Its centre is still 25 above the middle although the
    // length is now 12: changing the length leaves the ring's spread alone.
    EXPECT_TRUE(red(50, 25));
    EXPECT_TRUE(red(31, 20)) << "the corner is square";
    EXPECT_TRUE(red(69, 30));
    EXPECT_FALSE(red(50, 15));
    EXPECT_FALSE(red(50, 35));
    EXPECT_FALSE(red(50, 75)) << "the other bars have not begun to fade in";
}
