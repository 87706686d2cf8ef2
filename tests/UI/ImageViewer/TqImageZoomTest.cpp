/*
 * Checks the zoom arithmetic of an image viewer, first on a bare TqImageZoom and then through a
 * TqIKImageView whose delegate records what it is told. The zoom is set as a factor on the side
 * lengths but stepped and reported as a percentage of the area, so the helper takes a square root
 * on the way in and the checks read whole percentages on the way out. Apart from the test that
 * changes the settings, the expected numbers rest on what a fresh TqImageZoom starts with: steps
 * of 25 and limits of 1 and 1000.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "UI/ImageViewer/TqIKImageView.h"
#include "UI/ImageViewer/TqImageZoom.h"

namespace {

// A zoom standing at percentage `percent` (its factor the root of p / 100).
TqImageZoom viewerZoomAt(double percent, QSizeF image = {2000, 1000}) {
    TqImageZoom zoom;
    zoom.setImageSize(image);
    zoom.setZoomFactor(std::sqrt(percent / 100.0));
    return zoom;
}

// Feeds each step's factor back into the same zoom, so an error left by one step shows in the
// following ones. The tables of single steps start afresh for each row and cannot show that.
std::vector<int> viewerZoomChain(double from, bool in, int steps) {
    TqImageZoom zoom = viewerZoomAt(from);
    std::vector<int> seen;
    for (int i = 0; i < steps; ++i) {
        zoom.setZoomFactor(in ? zoom.stepZoomInFactor() : zoom.stepZoomOutFactor());
        seen.push_back(zoom.currentZoomPercent());
    }
    return seen;
}

struct ViewerZoomReports final : TqIKImageViewDelegate {
    void onZoomChanged(std::int32_t percent) override { zooms.push_back(percent); }
    void onRotateAngleChanged(std::int32_t angle) override { angles.push_back(angle); }
    std::vector<int> zooms;
    std::vector<int> angles;
};

}  // namespace

TEST(TqImageZoomTest, ThePercentageIsTheAreasRoundedToAWholeNumber) {
    EXPECT_EQ(TqImageZoom::percentOf(1.0), 100);
    EXPECT_EQ(TqImageZoom::percentOf(0.5), 25);
    EXPECT_EQ(TqImageZoom::percentOf(std::sqrt(10.0)), 1000);
    EXPECT_EQ(TqImageZoom::percentOf(0.1), 1);
    // The area is 12.5 %, so this row fixes that a half rounds up, to 13, and is not cut to 12.
    EXPECT_EQ(TqImageZoom::percentOf(std::sqrt(0.125)), 13);
}

TEST(TqImageZoomTest, StepsInGoToTheNextMultipleAndDoubleAtOrBelowTheStep) {
    struct Case {
        double from;
        int to;
    };
    // Above 25 the target is the next multiple of 25, even when it is close: 26 and 48 both go to
    // 50. At 25 or below the percentage doubles, so 24 gives 48 and not 25. The last two rows stop
    // at the upper limit.
    for (const Case c : std::vector<Case>{{1, 2},
                                          {12, 24},
                                          {20, 40},
                                          {24, 48},
                                          {25, 50},
                                          {26, 50},
                                          {48, 50},
                                          {50, 75},
                                          {100, 125},
                                          {110, 125},
                                          {990, 1000},
                                          {1000, 1000}}) {
        TqImageZoom zoom = viewerZoomAt(c.from);
        zoom.setZoomFactor(zoom.stepZoomInFactor());
        EXPECT_EQ(zoom.currentZoomPercent(), c.to) << "from " << c.from;
    }
    EXPECT_EQ(viewerZoomChain(20, true, 6), (std::vector<int>{40, 50, 75, 100, 125, 150}));
    // The third step starts on the limit and must stay there: 950, 975, 1000, 1000.
    EXPECT_EQ(viewerZoomChain(950, true, 3), (std::vector<int>{975, 1000, 1000}));
}

TEST(TqImageZoomTest, StepsOutGoToTheMultipleBelowAndHalveAtOrBelowTheStep) {
    struct Case {
        double from;
        int to;
    };
    // 25 counts as "at the step" and is halved to 12.5, shown as 13, rather than going down to the
    // multiple 0.
    for (const Case c : std::vector<Case>{{1000, 975},
                                          {110, 100},
                                          {100, 75},
                                          {30, 25},
                                          {26, 25},
                                          {25, 13},
                                          {20, 10},
                                          {2, 1},
                                          {1, 1}}) {
        TqImageZoom zoom = viewerZoomAt(c.from);
        zoom.setZoomFactor(zoom.stepZoomOutFactor());
        EXPECT_EQ(zoom.currentZoomPercent(), c.to) << "from " << c.from;
    }
    // The halving works on the exact factor, not on the rounded percentage: 25, 12.5, 6.25, 3.125,
    // 1.5625, shown as 25, 13, 6, 3, 2. Halving the shown 13 would give 7 instead of 6. The next
    // half, 0.78, is raised to the minimum of 1.
    EXPECT_EQ(viewerZoomChain(110, false, 10),
              (std::vector<int>{100, 75, 50, 25, 13, 6, 3, 2, 1, 1}));
}

TEST(TqImageZoomTest, ARelativeZoomMultipliesThePercentageWithinTheLimits) {
    struct Case {
        double from;
        double x;
        int to;
    };
    // The new percentage is from * (1 + x): 40 with 1.0 gives 80. With -0.995 it would be 0.5 and
    // with -2 it would be negative, and both end at 1; 800 with 0.5 would be 1200 and ends at
    // 1000.
    for (const Case c : std::vector<Case>{{100, 0.5, 150},
                                          {100, 0, 100},
                                          {40, 1.0, 80},
                                          {100, -0.995, 1},
                                          {100, -2, 1},
                                          {100, 20, 1000},
                                          {800, 0.5, 1000}}) {
        const TqImageZoom zoom = viewerZoomAt(c.from);
        EXPECT_EQ(TqImageZoom::percentOf(zoom.zoomFactorBySpecific(c.x)), c.to)
            << c.from << " by " << c.x;
    }
}

TEST(TqImageZoomTest, FitsShrinkOnlyWithoutBothAndFillWithIt) {
    struct Case {
        QSizeF image;
        double from;
        QSizeF frame;
        bool both;
        // The resulting factor counted from the image's own size, not from the size now shown.
        double factor;
    };
    for (const Case c : std::vector<Case>{
             // Larger than the frame: shrunk either way.
             {{2000, 1000}, 100, {1000, 1000}, false, 0.5},
             {{2000, 1000}, 100, {1000, 1000}, true, 0.5},
             {{4000, 3000}, 100, {1080, 810}, false, 0.27},
             // Smaller: kept without both, enlarged with it.
             {{2000, 1000}, 100, {3000, 3000}, false, 1.0},
             {{2000, 1000}, 100, {3000, 3000}, true, 1.5},
             {{100, 80}, 100, {600, 500}, false, 1.0},
             // Enlarged up to the limit only.
             {{100, 80}, 100, {600, 500}, true, std::sqrt(10.0)},
             // Relative to where it stands: from 25 % (shown 1000 x 500)
             // into a frame half as large again.
             {{2000, 1000}, 25, {1500, 750}, true, 0.75},
             {{2000, 1000}, 400, {1000, 1000}, false, 0.5},
         }) {
        const TqImageZoom zoom = viewerZoomAt(c.from, c.image);
        // The narrower side decides: 100 x 80 into 600 x 500 allows 6 by width and 6.25 by height,
        // and 6 is then cut to the root of 10. From 400 % the image shows 4000 x 2000, so a frame
        // of 1000 x 1000 needs a quarter of the present factor 2, which is 0.5.
        EXPECT_NEAR(zoom.fitFactor(c.frame, c.both), c.factor, 1e-6)
            << c.image.width() << "x" << c.image.height() << " at " << c.from << " into "
            << c.frame.width() << "x" << c.frame.height() << (c.both ? " both" : "");
    }
}

// A refused value must leave the earlier one in force, so the getters are read only after refused
// and accepted calls have been mixed. A step in has to be positive, a step out negative, and the
// minimum has to stay below the maximum.
TEST(TqImageZoomTest, SettersKeepTheirInvariants) {
    TqImageZoom zoom;
    EXPECT_FALSE(zoom.setStepZoomInPercent(0));
    EXPECT_FALSE(zoom.setStepZoomInPercent(-10));
    EXPECT_TRUE(zoom.setStepZoomInPercent(10));
    EXPECT_FALSE(zoom.setStepZoomOutPercent(0));
    EXPECT_FALSE(zoom.setStepZoomOutPercent(10));
    EXPECT_TRUE(zoom.setStepZoomOutPercent(-10));
    EXPECT_FALSE(zoom.setMaxZoomPercent(0));
    EXPECT_FALSE(zoom.setMaxZoomPercent(1));  // not above the minimum
    EXPECT_TRUE(zoom.setMaxZoomPercent(400));
    EXPECT_FALSE(zoom.setMinZoomPercent(0));
    EXPECT_FALSE(zoom.setMinZoomPercent(400));  // not below the maximum
    EXPECT_TRUE(zoom.setMinZoomPercent(5));
    zoom.setMinStepZoomPercent(-3);
    EXPECT_EQ(zoom.stepZoomInPercent(), 10);
    EXPECT_EQ(zoom.stepZoomOutPercent(), -10);
    EXPECT_EQ(zoom.maxZoomPercent(), 400);
    EXPECT_EQ(zoom.minZoomPercent(), 5);
    EXPECT_EQ(zoom.minStepZoomPercent(), -3);
    // The new values rule the steps.
    zoom.setZoomFactor(std::sqrt(3.95));
    // With a step of 10, 395 goes to 400, which is also the new maximum; the former step of 25
    // would give 400 as well.
    zoom.setZoomFactor(zoom.stepZoomInFactor());
    EXPECT_EQ(zoom.currentZoomPercent(), 400);
}

TEST(TqImageZoomTest, EveryOperationOfTheViewReportsItsPercentageAndTurnsReportTheirAngle) {
    TqIKImageView view;
    view.resize(400, 300);
    ViewerZoomReports reports;
    view.setTqIKDelegate(&reports);
    QImage picture(2000, 1000, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    view.setImage(picture, picture.size());
    view.zoomToFitSize({1000, 1000}, false);
    view.stepZoomIn();
    view.stepZoomOut();
    view.zoomWithPercent(0);
    view.zoomToActualSize();
    view.zoomToFitSize({3000, 3000}, true);
    // One report for each of the six zoom calls and none for setImage. A relative zoom by 0
    // changes nothing yet still reports its 25, and the last fit enlarges by 1.5, which is 225 %
    // of the area.
    EXPECT_EQ(reports.zooms, (std::vector<int>{25, 50, 25, 25, 100, 225}));
    for (int i = 0; i < 4; ++i) {
        view.stepRotateClockWise();
    }
    // The angle wraps to 0 after the fourth quarter turn instead of reaching 360.
    EXPECT_EQ(reports.angles, (std::vector<int>{90, 180, 270, 0}));
    // After a quarter turn the fit takes the turned sides.
    view.zoomToActualSize();
    view.stepRotateClockWise();
    view.zoomToFitSize({1000, 1000}, false);
    EXPECT_EQ(reports.zooms.back(), 25);
    // Turned, the picture is 1000 x 2000, so its height now limits the fit: factor 0.5, shown as
    // 500 x 1000.
    EXPECT_EQ(view.pictureRect().size().toSize(), QSize(500, 1000));
    // `reports` is declared after `view` and so is destroyed first; clearing the delegate keeps
    // the view from holding a pointer to a dead object.
    view.setTqIKDelegate(nullptr);
}
