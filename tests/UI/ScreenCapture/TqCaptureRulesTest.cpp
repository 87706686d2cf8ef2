/*
 * Checks the layout, mosaic, shape and undo rules against numbers worked out by hand. Apart from
 * handlePointYUp, positions are a widget's, with y down, so y is the upper edge. The layout
 * functions turn a selection and a canvas size into a frame; the shape functions give an optional
 * path, where no value means that there is nothing to draw. The annotation list hands out shared
 * records, so undo and redo are checked by identity as well as by what remains.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <memory>

#include "UI/ScreenCapture/TqCaptureCanvasLayout.h"
#include "UI/ScreenCapture/TqCaptureMosaic.h"
#include "UI/ScreenCapture/TqCaptureShapes.h"
#include "UI/ScreenCapture/TqCaptureTypes.h"

// The capture's rules without widgets: the rectangle helpers, where the
// tool bar and size tip go, the mosaic's blocks, the shapes' outlines and
// the annotation list's undo and redo.

namespace tq::capture {

TEST(TqCaptureRulesTest, HandlesAreNumberedFromTheTopLeftRowByRowAndUniformRectTurnsSizesPositive) {
    const QRectF yUp(10, 20, 100, 50);
    // With y up the top row is at y + height, 20 + 50 = 70, and the middle row at 20 + 25 = 45.
    EXPECT_EQ(handlePointYUp(kTqCaptureHandleTopLeft, yUp), QPointF(10, 70));
    EXPECT_EQ(handlePointYUp(kTqCaptureHandleMiddleRight, yUp), QPointF(110, 45));
    EXPECT_EQ(handlePointYUp(kTqCaptureHandleBottomMiddle, yUp), QPointF(60, 20));
    // A number that belongs to no handle gives the origin.
    EXPECT_EQ(handlePointYUp(9, yUp), QPointF(0, 0));
    // On a widget the top row is the top edge on screen.
    const QRectF yDown(10, 20, 100, 50);
    EXPECT_EQ(handlePoint(kTqCaptureHandleTopLeft, yDown), QPointF(10, 20));
    EXPECT_EQ(handlePoint(kTqCaptureHandleTopRight, yDown), QPointF(110, 20));
    EXPECT_EQ(handlePoint(kTqCaptureHandleBottomRight, yDown), QPointF(110, 70));

    // A negative width means that the rectangle runs to the left of x, so 100 - 30 = 70 becomes
    // the new x and the area covered stays the same.
    EXPECT_EQ(uniformRect(QRectF(100, 100, -30, 20)), QRectF(70, 100, 30, 20));
    EXPECT_EQ(uniformRect(QRectF(100, 100, 30, -20)), QRectF(100, 80, 30, 20));
    EXPECT_EQ(uniformRect(QRectF(100, 100, -30, -20)), QRectF(70, 80, 30, 20));
    EXPECT_EQ(uniformRect(QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
}

TEST(TqCaptureRulesTest, TheToolBarHangsUnderTheSelectionRightAlignedAndStaysOnTheCanvas) {
    const QSizeF canvas(1280, 800);
    struct Case {
        const char* what;
        QRectF selection;
        QRectF expected;
    } cases[] = {
        {"in the middle: right edges aligned, 15 below",
         {400, 200, 500, 300},
         {900 - 374, 515, 374, 42}},
        {"at the bottom edge: over the selection's lower part",
         {400, 500, 500, 300},
         {526, 758, 374, 42}},
        {"within 57 of the bottom: pushed up onto the canvas",
         {400, 500, 500, 260},
         {526, 758, 374, 42}},
        {"narrower than the bar at the left edge: x 0", {0, 100, 200, 100}, {0, 215, 374, 42}},
    };
    // The bar is 374 by 42. Its x is the selection's right edge less 374, but at least 0: a right
    // edge at 200 asks for -174 and gets 0. Its y is the selection's bottom plus 15, but at most
    // 800 - 42 = 758: a bottom at 760 asks for 775 and gets 758.
    for (const auto& c : cases) {
        EXPECT_EQ(toolBarFrame(c.selection, canvas), c.expected) << c.what;
    }
}

TEST(TqCaptureRulesTest, TheSizeTipStands11AboveTheSelectionAndStaysOnTheCanvas) {
    const QSizeF canvas(1280, 800);
    struct Case {
        const char* what;
        QRectF selection;
        QSizeF canvas;
        QRectF expected;
    } cases[] = {
        {"in the middle", {300, 300, 300, 200}, canvas, {300, 300 - 36, 78, 25}},
        {"top edge 40 below the canvas's top: 11 below the top instead",
         {300, 40, 300, 200},
         canvas,
         {300, 11, 78, 25}},
        {"46 below the top: the tip needs 11 above it too",
         {300, 46, 300, 200},
         canvas,
         {300, 11, 78, 25}},
        {"100 below the top", {300, 100, 300, 200}, canvas, {300, 64, 78, 25}},
        {"at the right edge: pulled in", {1250, 300, 30, 30}, canvas, {1280 - 78, 264, 78, 25}},
        // A second screen's canvas is the panel's own: its frame's place on
        // the desktop does not enter.
        {"on a second screen's canvas", {100, 200, 50, 50}, QSizeF(1024, 768), {100, 164, 78, 25}},
    };
    // The tip is 78 by 25, so it starts 25 + 11 = 36 above the selection. With the selection's top
    // at 46 that would be 10, less than the 11 kept free at the canvas's top, so it goes to 11. To
    // the right, x stops at 1280 - 78 = 1202.
    for (const auto& c : cases) {
        EXPECT_EQ(sizeTipFrame(c.selection, c.canvas), c.expected) << c.what;
    }
    EXPECT_EQ(sizeTipText(QRectF(10, 10, 300, 200)), QStringLiteral("300*200"));
    // Fractions are cut off, not rounded: 300.9 is shown as 300 and 1.5 as 1.
    EXPECT_EQ(sizeTipText(QRectF(10, 10, 300.9, 1.5)), QStringLiteral("300*1"));
}

TEST(TqCaptureRulesTest, PixelationGivesEachBlockTheColourOfItsOwnTopLeftPixel) {
    // 20 x 15 with block 7: blocks of 7 x 7 at the top left, 6 wide at the
    // right edge, 1 high at the bottom edge.
    QImage source(20, 15, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 20; ++x) {
            // The position goes into the colour, red from x and green from y, so a colour tells
            // which source pixel it came from. The largest values, 190 and 140, fit in a byte.
            source.setPixel(x, y, qRgb(x * 10, y * 10, 7));
        }
    }
    const QImage mosaic = transToMosaicImage(source, 7);
    ASSERT_EQ(mosaic.size(), source.size());
    struct Block {
        const char* what;
        QRect pixels;
        QPoint origin;
    } blocks[] = {
        {"top left, 7 x 7", {0, 0, 7, 7}, {0, 0}},
        {"top, second block", {7, 0, 7, 7}, {7, 0}},
        {"right edge, 6 x 7", {14, 7, 6, 7}, {14, 7}},
        {"bottom edge, 7 x 1", {0, 14, 7, 1}, {0, 14}},
        {"bottom right corner, 6 x 1", {14, 14, 6, 1}, {14, 14}},
    };
    for (const auto& b : blocks) {
        // The expected colour comes from the source at the block's own corner. Since 20 = 7 + 7 +
        // 6 and 15 = 7 + 7 + 1, the table has blocks cut short on either side and on both.
        const QRgb expected = source.pixel(b.origin);
        for (int y = b.pixels.top(); y <= b.pixels.bottom(); ++y) {
            for (int x = b.pixels.left(); x <= b.pixels.right(); ++x) {
                ASSERT_EQ(mosaic.pixel(x, y), expected) << b.what << " at " << x << "," << y;
            }
        }
    }
    // The next block starts anew.
    EXPECT_NE(mosaic.pixel(7, 7), mosaic.pixel(6, 6));
    // A null image comes back as a null image.
    EXPECT_TRUE(transToMosaicImage(QImage(), 7).isNull());
}

TEST(TqCaptureRulesTest, ArrowsNeedFiveAlongOneAxisAndEndWithTheirHeadAtTheRelease) {
    // What counts is the travel along x or y, not the length: 4 by 4 is about 5.7 long and still
    // gives no arrow.
    EXPECT_FALSE(arrowPath({10, 10}, {14, 14}));  // 4 x 4: nothing
    EXPECT_FALSE(arrowPath({10, 10}, {14.9, 6}));
    const auto exactly = arrowPath({10, 10}, {15, 10});  // 5 x 0: an arrow 5 long
    ASSERT_TRUE(exactly);
    // The barbs end 8 behind the tip, so 3 before the start point, 5 to each side.
    EXPECT_EQ(exactly->boundingRect(), QRectF(7, 5, 8, 10));
    // Turned onto the stroke: from (20, 20) down and to the right, the tip
    // at the release point.
    const auto diagonal = arrowPath({20, 20}, {80, 100});
    ASSERT_TRUE(diagonal);
    // Element 0 of the path is the start and element 1 the tip. Turning the arrow onto a stroke of
    // 60 by 80, which is 100 long, brings in rounding, so the tip is compared with a tolerance.
    EXPECT_EQ(QPointF(diagonal->elementAt(0)), QPointF(20, 20));
    const QPointF tip(diagonal->elementAt(1));
    EXPECT_NEAR(tip.x(), 80, 1e-9);
    EXPECT_NEAR(tip.y(), 100, 1e-9);
    EXPECT_TRUE(diagonal->boundingRect().contains(QPointF(79, 99)));
    EXPECT_FALSE(diagonal->boundingRect().contains(QPointF(82, 102)));
}

TEST(TqCaptureRulesTest, RectanglesAndEllipsesNeedAWidthAndAZeroHeightIsALine) {
    struct Case {
        const char* what;
        TqShapePathInfo shape;
        // The width decides: 50 by 0 is drawn as a line whose bounds have no height, while 0 by 50
        // is not drawn.
        bool drawn;
        QRectF bounds;
    } cases[] = {
        {"dragged up and left",
         {{50, 60}, {10, 20}, kTqCaptureToolRectangle},
         true,
         {10, 20, 40, 40}},
        {"straight right: a line",
         {{10, 20}, {60, 20}, kTqCaptureToolRectangle},
         true,
         {10, 20, 50, 0}},
        {"straight up: nothing", {{10, 20}, {10, -30}, kTqCaptureToolRectangle}, false, {}},
        {"an ellipse", {{0, 0}, {30, 20}, kTqCaptureToolEllipse}, true, {0, 0, 30, 20}},
        {"a click: nothing", {{5, 5}, {5, 5}, kTqCaptureToolEllipse}, false, {}},
        {"a mosaic type draws no shape", {{0, 0}, {30, 20}, kTqCaptureToolMosaic}, false, {}},
    };
    for (const auto& c : cases) {
        const auto path = shapePath(c.shape);
        // Asserted for the rows without a path too; they have no bounds to compare and skip the
        // rest.
        ASSERT_EQ(path.has_value(), c.drawn) << c.what;
        if (path) {
            EXPECT_EQ(path->boundingRect(), c.bounds) << c.what;
        }
    }
}

TEST(TqCaptureRulesTest, UndoAndRedoMoveRecordsAndTheMosaicPathFollowsTheLatestRemainingStroke) {
    TqCaptureAnnotationList list;
    EXPECT_EQ(list.undo(), nullptr);
    EXPECT_EQ(list.redo(), nullptr);
    // Each stroke is a vertical line at its own x, so livePath shows which stroke it follows.
    const auto stroke = [](qreal x) {
        auto record = std::make_shared<TqShapeMosaicInfo>();
        record->maskPath.moveTo(x, 0);
        record->maskPath.lineTo(x, 10);
        return record;
    };
    auto a = stroke(1);
    auto b = stroke(2);
    list.append(a);
    list.append(std::make_shared<TqShapePathInfo>(QPointF(0, 0), QPointF(5, 5), 0));
    list.append(b);
    EXPECT_EQ(list.livePath(), b->maskPath);
    EXPECT_EQ(list.undo(), b);
    EXPECT_EQ(list.livePath(), a->maskPath);  // past the rectangle to A
    EXPECT_EQ(list.undo()->shapeType(), 0);
    EXPECT_EQ(list.undo(), a);
    EXPECT_TRUE(list.livePath().isEmpty());
    // The record undone last comes back first, so a returns ahead of the rectangle and b, and
    // those two stay in undoArray.
    EXPECT_EQ(list.redo(), a);
    EXPECT_EQ(list.undoArray().size(), 2u);
    // Clearing drops the two records still waiting to be redone and leaves the drawn ones alone,
    // so a stays in shapeArray.
    list.clearRedo();
    EXPECT_EQ(list.redo(), nullptr);
    EXPECT_EQ(list.shapeArray().size(), 1u);
}

}  // namespace tq::capture
