/*
 * Scrolls kit views and checks where the frames land, when an animation ends and how often its
 * completion runs. In most tests a ScrollFixture supplies a shown view, its clip view is asked to
 * move, and frameTick() is then called by hand, once for each frame, so the steps do not depend on
 * a timer. The step formula and the limits of the rate are checked without a window. The last test
 * covers a plain QScrollArea, which is moved by a QParallelAnimationGroup under it, driven here by
 * setting its time.
 */
#include "Controls/TqKitScrollView.h"

#include <gtest/gtest.h>

#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QScrollBar>

#include <memory>
#include <vector>

#include "uisupport/TqUiTestLoop.h"

namespace {

// A shown window holding a kit scroll view 100 high over a document 1000
// high.
struct ScrollFixture {
    ScrollFixture() {
        window.resize(120, 100);
        scroll = new TqKitScrollView(&window);
        scroll->setGeometry(0, 0, 120, 100);
        // Hidden bars take no room, so the visible part stays 100 high and the origin runs from 0
        // to 1000 - 100 = 900. Their values still change and still tell the origin.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* document = new QWidget;
        document->resize(120, 1000);
        scroll->setWidget(document);
        window.show();
    }
    TqKitClipView& clip() { return *scroll->clipView(); }
    int y() { return scroll->verticalScrollBar()->value(); }

    QWidget window;
    // Owned by the window as its child. A test that takes it out of the window has to delete it
    // itself.
    TqKitScrollView* scroll;
};

// What one animation did: the origin after each frame, the last one included, and how its
// completion was called.
struct ScrollRun {
    std::vector<int> ys;
    int completions = 0;
    bool finished = false;
};

// Scrolls animated from `from` to `to` and drives frames until the
// animation ends (at most 200).
ScrollRun animate(ScrollFixture& fixture, int from, int to, double rate) {
    fixture.scroll->verticalScrollBar()->setValue(from);
    fixture.clip().setDecelerationRate(rate);
    ScrollRun run;
    // The rect is as high as the view, so it fits at one origin alone. That makes `to` the
    // destination whether the scroll goes up or down.
    fixture.clip().scrollRectToVisible(QRectF(0, to, 1, 100), true, [&run](bool finished) {
        ++run.completions;
        run.finished = finished;
    });
    // The limit turns an animation that never ends into a failed check on isScrolling() instead of
    // a hang.
    for (int frame = 0; frame < 200 && fixture.clip().isScrolling(); ++frame) {
        fixture.clip().frameTick();
        run.ys.push_back(fixture.y());
    }
    return run;
}

}  // namespace

TEST(TqKitScrollViewTest, AnimatedScrollsArriveAndCompleteOnce) {
    struct Case {
        int from;
        int to;
        double rate;
        std::vector<int> firstYs;  // the first frames' origins
        int frames;                // frames until the animation ended
    };
    // At 0.87 a frame keeps 87% of the way left and rounds towards the destination: from 0 to 100
    // it gives 13, then 24.31 becomes 25, then 34.75 becomes 35. At 0.0 the first frame lands and
    // a second one, which finds nothing left to do, ends the animation. A count of -1 leaves the
    // number of frames unchecked.
    const std::vector<Case> cases = {
        {0, 100, 0.87, {13, 25, 35}, -1}, {100, 0, 0.87, {87, 75, 65}, -1},
        {0, 100, 0.0, {100, 100}, 2},     {100, 0, 0.0, {0, 0}, 2},
        {40, 100, 1.0, {40}, 1},  // never moves: ends at the first frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " at " << c.rate);
        ScrollFixture fixture;
        const ScrollRun run = animate(fixture, c.from, c.to, c.rate);
        // Stops the test when there are too few frames, since the slice below would otherwise run
        // past the end of ys.
        ASSERT_GE(run.ys.size(), c.firstYs.size());
        EXPECT_EQ(std::vector<int>(run.ys.begin(), run.ys.begin() + c.firstYs.size()), c.firstYs);
        EXPECT_FALSE(fixture.clip().isScrolling());
        EXPECT_EQ(run.completions, 1);
        EXPECT_TRUE(run.finished);
        // At rate 1.0 the origin stays at `from`, and yet the completion above is told the scroll
        // finished.
        EXPECT_EQ(fixture.y(), c.rate < 1.0 ? c.to : c.from);
        if (c.frames > 0) {
            EXPECT_EQ(static_cast<int>(run.ys.size()), c.frames);
        }
    }
}

TEST(TqKitScrollViewTest, StepsRoundAwayFromTheOriginAndSnapWithinAPoint) {
    struct Case {
        QPointF origin;
        QPointF destination;
        double rate;
        QPointF step;
    };
    // The expected steps are rate * origin + (1 - rate) * destination, rounded towards the
    // destination. A rounded step less than a point away becomes the destination itself: 99.2
    // towards 100.5 gives 99.369, then 100, then 100.5. A full point away is too far for that: 1.5
    // towards 0 gives 1.305, then 1, and stays there.
    const std::vector<Case> cases = {
        {{0, 0}, {0, 100}, 0.87, {0, 13}},
        {{0, 100}, {0, 0}, 0.87, {0, 87}},
        {{0, 7}, {0, 0}, 0.87, {0, 6}},  // where rounding up would stop
        {{0, 1.5}, {0, 0}, 0.87, {0, 1}},
        {{0, 99.2}, {0, 100.5}, 0.87, {0, 100.5}},  // within a point: lands
        {{0, 99.5}, {0, 100}, 0.87, {0, 100}},
        {{50, 0}, {0, 30}, 0.5, {25, 15}},  // both axes at once
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tq::smoothScrollStep(c.origin, c.destination, c.rate), c.step)
            << c.origin.x() << "," << c.origin.y();
    }
}

TEST(TqKitScrollViewTest, TheRateIsClampedToZeroToOne) {
    const std::vector<std::pair<double, double>> cases = {{1.5, 1.0}, {-0.2, 0.0}, {0.5, 0.5}};
    TqKitClipView clip;
    // The rate of a new clip view, read before the loop stores others.
    EXPECT_DOUBLE_EQ(clip.decelerationRate(), 0.87);
    for (const auto& [asked, stored] : cases) {
        clip.setDecelerationRate(asked);
        EXPECT_DOUBLE_EQ(clip.decelerationRate(), stored) << asked;
    }
}

TEST(TqKitScrollViewTest, LeavingTheWindowStopsWithoutCompletion) {
    ScrollFixture fixture;
    int completions = 0;
    fixture.clip().scrollRectToVisible(QRectF(0, 500, 1, 100), true,
                                       [&completions](bool) { ++completions; });
    fixture.clip().frameTick();
    ASSERT_TRUE(fixture.clip().isScrolling());
    fixture.scroll->setParent(nullptr);  // out of its window
    // Without a parent nobody else deletes the view. Declared after the fixture and the counter,
    // this owner goes first, while both still exist.
    std::unique_ptr<TqKitScrollView> owned(fixture.scroll);
    // The stop is checked after a frame has run outside the window. The completion is dropped, not
    // called with false.
    fixture.clip().frameTick();
    EXPECT_FALSE(fixture.clip().isScrolling());
    EXPECT_EQ(completions, 0);
}

TEST(TqKitScrollViewTest, UnanimatedOrNeedlessScrollsCompleteAtOnceWithTheirResult) {
    ScrollFixture fixture;
    std::vector<bool> results;
    const auto record = [&results](bool finished) { results.push_back(finished); };
    EXPECT_TRUE(fixture.clip().scrollRectToVisible(QRectF(0, 300, 1, 100), false, record));
    EXPECT_EQ(fixture.y(), 300);
    // Already in view: nothing moves, even animated.
    EXPECT_FALSE(fixture.clip().scrollRectToVisible(QRectF(0, 320, 1, 20), true, record));
    // The first call moved, so it reports true; the second had nothing to do and reports false.
    // Both completions ran inside the call, with no frame in between.
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_FALSE(fixture.clip().isScrolling());
    // The animation asked for is still due at the next move of any origin.
    fixture.clip().scrollToPoint(QPointF(0, 600));
    EXPECT_TRUE(fixture.clip().isScrolling());
    EXPECT_EQ(fixture.clip().destinationOrigin(), QPointF(0, 600));
    // A plain move ends it and moves at once.
    fixture.clip().scrollToPoint(QPointF(0, 50));
    EXPECT_FALSE(fixture.clip().isScrolling());
    EXPECT_EQ(fixture.y(), 50);
}

TEST(TqKitScrollViewTest, ViewsScrollThroughTheKitClipViewAndAnimationsFinish) {
    ScrollFixture fixture;
    tq::kitScrollRectToVisible(fixture.scroll->widget(), QRectF(0, 400, 1, 100), true);
    EXPECT_TRUE(fixture.clip().isScrolling());
    EXPECT_EQ(fixture.clip().destinationOrigin(), QPointF(0, 400));

    // An unknown curve number gives an empty optional, so a caller has to check before using the
    // value.
    EXPECT_FALSE(tq::kitEasingCurve(7).has_value());
    EXPECT_EQ(tq::kitEasingCurve(3)->type(), QEasingCurve::Linear);
    QWidget moved;
    bool done = false;
    // The callback fills the group with what is to move. Without a start value the slide begins at
    // the widget's current position. The event loop has to run for it to advance, and `moved` and
    // `done` are captured by reference, so the test waits for the end before they go.
    tq::kitAnimate(
        [&moved](QParallelAnimationGroup& group) {
            auto* slide = new QPropertyAnimation(&moved, "pos");
            slide->setEndValue(QPoint(30, 40));
            group.addAnimation(slide);
        },
        [&done] { done = true; }, 20, 3);
    EXPECT_TRUE(tqUiRunUntil([&done] { return done; }));
    EXPECT_EQ(moved.pos(), QPoint(30, 40));
}

TEST(TqKitScrollViewTest, AnAnimatedScrollBeyondTheDocumentEndsAtItsEdge) {
    struct Case {
        const char* name;
        int destination;
        int documentHeightMidway;  // 0: unchanged
        int end;
    };
    // The ends come from document height less view height: 1000 - 100 = 900, and 300 - 100 = 200
    // once the document has shrunk. A destination above the top ends at 0.
    const std::vector<Case> cases = {
        {"past the bottom", 5000, 0, 900},
        {"past the top", -300, 0, 0},
        {"the document shrinks under the scroll", 600, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollFixture fixture;
        fixture.scroll->verticalScrollBar()->setValue(100);
        int completions = 0;
        // Already in view: the animation asked for goes to the next move.
        fixture.clip().scrollRectToVisible(QRectF(0, 120, 1, 10), true,
                                           [&completions](bool) { ++completions; });
        fixture.clip().scrollToPoint(QPointF(0, c.destination));
        int frames = 0;
        for (; frames < 400 && fixture.clip().isScrolling(); ++frames) {
            // Three frames have run by now, taking the origin from 100 to about 272, which is
            // already beyond the shrunken document's last origin of 200.
            if (frames == 3 && c.documentHeightMidway > 0) {
                fixture.scroll->widget()->resize(120, c.documentHeightMidway);
            }
            fixture.clip().frameTick();
        }
        EXPECT_FALSE(fixture.clip().isScrolling()) << "still scrolling after " << frames;
        EXPECT_EQ(fixture.y(), c.end);
        // This one call comes from the needless scroll above, which completed at once. The end of
        // the animation it left behind adds no second call.
        EXPECT_EQ(completions, 1);
    }
}

TEST(TqKitScrollViewTest, APlainScrollAreaScrollsAnimatedWhenAsked) {
    QWidget window;
    window.resize(120, 100);
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 120, 100);
    // A frame would take pixels from the 100 high view and shift the origins expected below.
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* document = new QWidget;
    document->resize(120, 1000);
    auto* row = new QWidget(document);
    row->setGeometry(0, 600, 120, 40);
    area->setWidget(document);
    window.show();
    QScrollBar* bar = area->verticalScrollBar();

    // The rect is in the document's coordinates although the row is passed: its bottom at 640,
    // less the view's 100, gives 540.
    tq::kitScrollRectToVisible(row, QRectF(0, 600, 120, 40), false);
    EXPECT_EQ(bar->value(), 540);  // the smallest move: the row at the bottom edge

    tq::kitScrollRectToVisible(row, QRectF(0, 100, 120, 40), true);
    EXPECT_EQ(bar->value(), 540) << "an animated scroll does not jump";
    // Finds the running animation as a direct child of the area, so the test can set its time
    // instead of waiting.
    const auto running = [area] {
        return area->findChild<QParallelAnimationGroup*>(QString(), Qt::FindDirectChildrenOnly);
    };
    ASSERT_NE(running(), nullptr);
    running()->setCurrentTime(running()->duration() / 2);
    EXPECT_GT(bar->value(), 100);
    EXPECT_LT(bar->value(), 540);
    running()->setCurrentTime(running()->duration());
    EXPECT_EQ(bar->value(), 100);

    // A second scroll while one runs replaces it, from where it is.
    tq::kitScrollRectToVisible(row, QRectF(0, 800, 120, 40), true);
    running()->setCurrentTime(running()->duration() / 2);
    const int midway = bar->value();
    tq::kitScrollRectToVisible(row, QRectF(0, 300, 120, 40), true);
    ASSERT_NE(running(), nullptr);
    EXPECT_EQ(area->findChildren<QParallelAnimationGroup*>().size(), 1u);
    EXPECT_EQ(bar->value(), midway);
    running()->setCurrentTime(running()->duration());
    // Coming from beyond 300, the rect's top meets the view's top at 300. Coming from above it,
    // the rect's bottom at 340 meets the view's bottom, at 340 - 100 = 240.
    EXPECT_EQ(bar->value(), midway > 300 ? 300 : 240);
}
