/*
 * Plays the part of the capture controller towards the canvas: it sets the shared state, feeds in
 * pointer points and compares the resulting pixels, records and widget positions with values
 * worked out from a synthetic screenshot. The fixture's select() has to come before choose(),
 * because the drawing layer is set up for a selection that already exists. Strokes then pass
 * through start, move and end points and become records, which undo and redo take away and bring
 * back. Points given to the canvas are in canvas coordinates, while records, text boxes and the
 * mosaic layer use coordinates of the drawing layer.
 */
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "Controls/TqKitButton.h"
#include "UI/ScreenCapture/TqCaptureDrawingLayer.h"
#include "UI/ScreenCapture/TqCaptureMosaic.h"
#include "UI/ScreenCapture/TqCaptureShapes.h"
#include "UI/ScreenCapture/TqCaptureSizeTip.h"
#include "UI/ScreenCapture/TqCaptureTestSupport.h"
#include "UI/ScreenCapture/TqCaptureTextView.h"
#include "UI/ScreenCapture/TqCaptureToolBar.h"
#include "UI/ScreenCapture/TqCaptureView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

// The canvas of one screen offscreen, over a made-up screenshot, driven
// the way the screen's controller drives it.

namespace {

constexpr QSize kCanvasSize(800, 600);
// Right edge 560 and bottom edge 390; the expected border, handle, tip and tool bar positions
// below are worked out from these.
const QRectF kCanvasSelection(200, 150, 360, 240);

// The panel stand-in: a top-level window that records the keys reaching it.
class CapturePanelStandIn final : public QWidget {
public:
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        keys.emplace_back(event->key(), event->modifiers());
    }
};

// The canvas keeps a pointer to the state and is deleted by its parent, the panel. Members are
// destroyed in reverse order, so the state has to stay declared before the panel to outlive the
// canvas.
struct CaptureCanvasFixture {
    CaptureCanvasFixture() {
        panel.resize(kCanvasSize);
        canvas = new TqCaptureView(&state, &panel);
        canvas->setGeometry(QRect(QPoint(0, 0), kCanvasSize));
        shot = tqCaptureSyntheticScreenshot(kCanvasSize);
        // The canvas gets only the dark picture here. The bright one arrives in select(), so a
        // test can tell the two apart by their pixels.
        canvas->setBackgroundImage(tqCaptureDarkened(shot));
        canvas->setupTrackingArea(canvas->rect());
        tqUiShowWindow(panel);
        // The text test needs an active window, since a widget gets keyboard focus only inside
        // one.
        panel.activateWindow();
        tqUiDrain();
    }
    // As the controller does: a press made the tool bar, a release selected.
    void select(const QRectF& selection = kCanvasSelection) {
        canvas->setupTool();
        canvas->setImage(shot);
        canvas->setDrawingRect(selection);
        state.state = kTqCaptureSelected;
        canvas->showToolkit();
        canvas->showTip();
    }
    // A tool chosen: the state the controller sets, the layer it asks for.
    void choose(std::int32_t tool) {
        state.tool = tool;
        state.state = kTqCaptureEditing;
        // Comes after the tool and the state are set, because the canvas reads both through the
        // state object it was given.
        canvas->setupDrawPath();
        if (tool == kTqCaptureToolMosaic) {
            canvas->createImageLayer();
        }
        canvas->update();
    }
    // Splits the way into equal moves, the last of which lands on the end point itself: 200 pixels
    // in 4 steps give moves at 50, 100, 150 and 200, and then the release at 200.
    void stroke(QPointF from, QPointF to, int steps = 4) {
        canvas->addStartPoint(from);
        for (int i = 1; i <= steps; ++i) {
            canvas->addMovePoint(from + (to - from) * i / steps);
        }
        canvas->addEndPoint(to);
    }
    // Lets pending events run first, so that updates already asked for are in the picture. The
    // fixed format lets whole frames be compared with each other.
    QImage frame() {
        tqUiDrain();
        return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    bool undoEnabled() const {
        return canvas->toolContainer()->button(kTqCaptureToolUndo)->isEnabled();
    }
    // Counts committed records only; a shape still being dragged is held apart as the layer's
    // current info.
    size_t records() const { return canvas->pathView()->shapeArray().size(); }
    // Whether the mosaic shows at a point of the canvas.
    bool mosaicAt(QPointF point) const {
        // Takes the layer's position off the canvas point: with the layer at (200, 150), canvas
        // point (340, 180) is layer pixel (140, 30). The point must lie inside the layer, as
        // pixel() has no valid result outside the image.
        const QPoint inLayer = (point - QPointF(canvas->pathView()->pos())).toPoint();
        return qAlpha(canvas->mosaicLayer().pixel(inLayer)) == 255;
    }

    TqFakeCaptureState state;
    CapturePanelStandIn panel;
    TqCaptureView* canvas = nullptr;
    QImage shot;
};

// Types `text` character by character (QTest's key clicks know ASCII only).
void typeCaptureText(QWidget* target, const QString& text) {
    for (const QChar c : text) {
        // The key code is 0 and the character travels only as the event's text. sendEvent()
        // delivers before it returns, so an event on the stack is enough.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

// Compares each channel by itself and ignores alpha. With the default tolerance, 100 matches 102
// but not 103.
bool sameColour(QRgb a, QRgb b, int tolerance = 2) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

TEST(TqCaptureViewTest, TheSelectionShowsBrightWithItsBorderHandlesTipAndToolBar) {
    CaptureCanvasFixture f;
    f.select();
    const QImage frame = f.frame();
    const QImage dark = tqCaptureDarkened(f.shot);
    // Bright inside, dark outside.
    EXPECT_TRUE(sameColour(frame.pixel(300, 250), f.shot.pixel(300, 250)));
    EXPECT_TRUE(sameColour(frame.pixel(100, 100), dark.pixel(100, 100)));
    // The border: the outline grown by 1, 2 wide, in blue.
    EXPECT_TRUE(sameColour(frame.pixel(300, 149), TqCaptureView::borderColor().rgb()));
    EXPECT_TRUE(sameColour(frame.pixel(199, 200), TqCaptureView::borderColor().rgb()));
    // The second row of the 2 pixel border: the top edge at y 150 has its border on rows 148 and
    // 149.
    EXPECT_TRUE(sameColour(frame.pixel(300, 148), TqCaptureView::borderColor().rgb()));
    // A white handle at each corner and in each edge's middle.
    EXPECT_TRUE(sameColour(frame.pixel(199, 149), qRgb(255, 255, 255)));
    // The handles sit on the grown outline: the bottom one at x 200 + 180 = 380 and y 390 + 1 =
    // 391, the right one below at x 561 and y 150 + 120 = 270.
    EXPECT_TRUE(sameColour(frame.pixel(380, 391), qRgb(255, 255, 255)));
    EXPECT_TRUE(sameColour(frame.pixel(561, 270), qRgb(255, 255, 255)));
    // The tip above, the tool bar below.
    EXPECT_EQ(f.canvas->tipView()->geometry(), QRect(200, 150 - 36, 78, 25));
    EXPECT_EQ(f.canvas->tipView()->text(), QStringLiteral("360*240"));
    // The bar's right edge lines up with the selection's, and its top is 15 below the selection's
    // bottom.
    EXPECT_EQ(f.canvas->toolContainer()->geometry(), QRect(560 - 374, 390 + 15, 374, 42));
    EXPECT_TRUE(f.canvas->toolContainer()->isVisible());
    f.panel.grab().save(
        tqUiScreenshotPath(QStringLiteral("capture"), QStringLiteral("canvas-selected")));

    // Once a tool is chosen the handles go.
    f.choose(kTqCaptureToolRectangle);
    EXPECT_TRUE(sameColour(f.frame().pixel(199, 149), TqCaptureView::borderColor().rgb()));
    // Moving the selection moves the tip and the bar in the same frame.
    f.state.state = kTqCaptureSelected;
    f.canvas->setDrawingRect(QRectF(100, 300, 200, 100));
    // Read straight after the move, with no events run in between, so the positions must be
    // updated inside setDrawingRect().
    EXPECT_EQ(f.canvas->tipView()->geometry(), QRect(100, 264, 78, 25));
    // Lining up the right edges would put the bar at 300 - 374 = -74, so it is held at the
    // canvas's left edge, 0. Its top is 400 + 15 = 415.
    EXPECT_EQ(f.canvas->toolContainer()->geometry(), QRect(0, 415, 374, 42));
    // Without a picture (the pointer is on another screen) only the dark shows.
    f.canvas->setImage(QImage());
    EXPECT_TRUE(sameColour(f.frame().pixel(150, 350), dark.pixel(150, 350)));
}

TEST(TqCaptureViewTest, ShapesFollowThePointerAndAreDrawnOnlyWhileEditing) {
    CaptureCanvasFixture f;
    f.select();
    f.choose(kTqCaptureToolRectangle);
    const QPointF origin = f.canvas->pathView()->pos();
    f.canvas->addStartPoint(origin + QPointF(20, 20));
    f.canvas->addMovePoint(origin + QPointF(120, 80));
    ASSERT_TRUE(f.canvas->pathView()->currentInfo());
    EXPECT_EQ(f.records(), 0u);  // not committed before the release
    // (70, 20) is the middle of the rectangle's top edge, which runs from x 20 to x 120, so the
    // shape must be visible before the release.
    EXPECT_TRUE(
        sameColour(f.frame().pixel((origin + QPointF(70, 20)).toPoint()), qRgb(255, 0, 0), 40));
    f.canvas->addEndPoint(origin + QPointF(120, 80));
    EXPECT_EQ(f.records(), 1u);
    EXPECT_FALSE(f.canvas->pathView()->currentInfo());
    EXPECT_TRUE(f.undoEnabled());
    // Outside the editing state the layer draws nothing.
    f.state.state = kTqCaptureSelected;
    const QPoint onEdge = (origin + QPointF(70, 20)).toPoint();
    EXPECT_TRUE(sameColour(f.frame().pixel(onEdge), f.shot.pixel(onEdge)));
    f.state.state = kTqCaptureEditing;

    // A click without movement: an invisible record that one undo removes.
    f.state.tool = kTqCaptureToolArrow;
    // Taken with the rectangle drawn and editing switched back on, so an equal frame after the
    // click means that the arrow record added no pixels.
    const QImage before = f.frame();
    f.canvas->addStartPoint(origin + QPointF(200, 200));
    f.canvas->addEndPoint(origin + QPointF(200, 200));
    EXPECT_EQ(f.records(), 2u);
    EXPECT_EQ(f.frame(), before);
    f.canvas->onUndo();
    EXPECT_EQ(f.records(), 1u);
    EXPECT_EQ(f.canvas->pathView()->shapeArray().back()->shapeType(), kTqCaptureToolRectangle);
}

TEST(TqCaptureViewTest, UndoAndRedoOfAnEmptyListOnlyUpdateTheButton) {
    CaptureCanvasFixture f;
    f.select();
    f.choose(kTqCaptureToolEllipse);
    // Enabled by hand although there is nothing to undo, so that the disabled button afterwards
    // has to come from onUndo() itself.
    f.canvas->toolContainer()->setUndobuttonEnable(true);
    f.canvas->onUndo();
    EXPECT_FALSE(f.undoEnabled());
    f.canvas->onRedo();
    EXPECT_FALSE(f.undoEnabled());
    EXPECT_EQ(f.records(), 0u);

    // A rectangle, undo, a new rectangle: redo brings nothing back.
    f.state.tool = kTqCaptureToolRectangle;
    const QPointF origin = f.canvas->pathView()->pos();
    f.stroke(origin + QPointF(10, 10), origin + QPointF(60, 60));
    f.canvas->onUndo();
    EXPECT_FALSE(f.undoEnabled());
    // A new stroke after an undo empties the redo list, so the onRedo() below has nothing to
    // restore.
    f.stroke(origin + QPointF(100, 100), origin + QPointF(160, 120));
    f.canvas->onRedo();
    ASSERT_EQ(f.records(), 1u);
    const auto* kept = dynamic_cast<TqShapePathInfo*>(f.canvas->pathView()->shapeArray()[0].get());
    ASSERT_NE(kept, nullptr);
    // Tells the second rectangle from the first, which began at (10, 10), and shows that records
    // keep layer coordinates: the layer's origin is no longer in the point.
    EXPECT_EQ(kept->startPoint, QPointF(100, 100));
}

TEST(TqCaptureViewTest, TheMosaicShowsExactlyTheStrokesThatRemainThroughUndoAndRedo) {
    CaptureCanvasFixture f;
    f.select();
    f.choose(kTqCaptureToolMosaic);
    // The selection has 360 x 240 = 86,400 pixels, few enough for the picture to be ready when
    // choose() returns. The last test covers a selection for which it is not.
    ASSERT_TRUE(f.canvas->hasMosaicPicture());
    const QPointF o = f.canvas->pathView()->pos();
    const QPointF a = o + QPointF(40, 30);
    const QPointF b = o + QPointF(40, 90);
    const QPointF c = o + QPointF(40, 150);
    // Each stroke runs 200 pixels to the right and is sampled halfway, at 100. The three rows are
    // 60 apart, so that one stroke does not colour another's sample point.
    const auto strokeAt = [&](QPointF left) { f.stroke(left, left + QPointF(200, 0)); };
    const auto shown = [&] {
        return std::vector<bool>{f.mosaicAt(a + QPointF(100, 0)), f.mosaicAt(b + QPointF(100, 0)),
                                 f.mosaicAt(c + QPointF(100, 0))};
    };
    strokeAt(a);
    strokeAt(b);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false}));
    f.canvas->onUndo();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    strokeAt(c);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, true}));
    f.canvas->onUndo();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    f.canvas->onRedo();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, true}));
    // The redo stack lost B when C was drawn.
    f.canvas->onRedo();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, true}));
    // Between strokes the mosaic picture's own pixels show; off them, none.
    const QPoint inLayer = (a + QPointF(100, 0) - o).toPoint();
    EXPECT_EQ(f.canvas->mosaicLayer().pixel(inLayer), f.canvas->mosaicPicture().pixel(inLayer));
    // Right of the strokes, which end at x 240, and halfway between rows A and B.
    EXPECT_FALSE(f.mosaicAt(o + QPointF(300, 60)));
    f.panel.grab().save(
        tqUiScreenshotPath(QStringLiteral("capture"), QStringLiteral("canvas-mosaic")));
}

TEST(TqCaptureViewTest, AMosaicMoveAfterAnotherKindOfRecordIsIgnored) {
    CaptureCanvasFixture f;
    f.select();
    f.choose(kTqCaptureToolRectangle);
    const QPointF o = f.canvas->pathView()->pos();
    f.stroke(o + QPointF(10, 10), o + QPointF(50, 50));
    f.choose(kTqCaptureToolMosaic);
    // A move with no start point before it. The newest record is a rectangle, so there is no
    // mosaic stroke to extend: the live path stays empty and the rectangle stays the only record.
    f.canvas->addMovePoint(o + QPointF(80, 80));
    EXPECT_TRUE(f.canvas->livePath().isEmpty());
    EXPECT_EQ(f.records(), 1u);
}

TEST(TqCaptureViewTest, ATextBoxGrowsAsTypedKeepsItsTopAndComesBackWithItsText) {
    CaptureCanvasFixture f;
    f.select();
    f.choose(kTqCaptureToolText);
    const QPointF click = f.canvas->pathView()->pos() + QPointF(120, 80);
    f.canvas->addStartPoint(click);
    f.canvas->addEndPoint(click);
    tqUiDrain();
    ASSERT_EQ(f.records(), 1u);
    auto* box = f.canvas->pathView()->findChild<TqCaptureTextView*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_TRUE(box->showsFrame());
    const QRect madeLocal = box->geometry();
    // The box's geometry is relative to the drawing layer; adding the layer's position makes it
    // comparable with the click, which is in canvas coordinates.
    const QRect made = madeLocal.translated(f.canvas->pathView()->pos());
    // The box is centred on the click, with one pixel allowed for rounding to whole coordinates.
    EXPECT_LE(std::abs(made.center().x() - click.x()), 1);
    EXPECT_LE(std::abs(made.center().y() - click.y()), 1);
    EXPECT_EQ(box->font().pixelSize(), 14);
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(243, 71, 71));
    EXPECT_TRUE(f.undoEnabled());

    typeCaptureText(box, QStringLiteral("截图说明 a longer first line"));
    tqUiDrain();
    const QRect typed = box->geometry();
    // One line of text widens the box but leaves its height and top left corner alone, so it grows
    // to the right from where it was made.
    EXPECT_GT(typed.width(), made.width());
    EXPECT_EQ(typed.height(), made.height());
    EXPECT_EQ(typed.topLeft(), madeLocal.topLeft());
    QTest::keyClick(box, Qt::Key_Return);
    typeCaptureText(box, QStringLiteral("二"));
    tqUiDrain();
    EXPECT_EQ(box->toPlainText(), QStringLiteral("截图说明 a longer first line\n二"));
    EXPECT_GT(box->height(), typed.height());
    EXPECT_EQ(box->geometry().topLeft(), typed.topLeft());
    // The second line is shorter than the first, so the longest line still decides the width.
    EXPECT_EQ(box->width(), typed.width());
    f.panel.grab().save(
        tqUiScreenshotPath(QStringLiteral("capture"), QStringLiteral("canvas-text-editing")));

    // Ctrl+Z, Ctrl+Shift+Z and Escape go on to the window; other keys stay.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_Escape);
    QTest::keyClick(box, Qt::Key_X);
    // (QTest presses the modifier keys on their own first.)
    std::erase_if(f.panel.keys, [](const auto& key) {
        return key.first == Qt::Key_Control || key.first == Qt::Key_Shift;
    });
    // Two Z presses and Escape. The X is missing here because the box kept it, as the text check
    // below confirms.
    ASSERT_EQ(f.panel.keys.size(), 3u);
    EXPECT_EQ(f.panel.keys[0].first, Qt::Key_Z);
    EXPECT_EQ(f.panel.keys[1].second, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.panel.keys[2].first, Qt::Key_Escape);
    // Also shows that Ctrl+Z did not undo typing inside the box: the text before the x is still
    // there.
    EXPECT_TRUE(box->toPlainText().endsWith(QStringLiteral("二x")));

    // A press elsewhere with the text tool ends the editing and adds nothing.
    f.canvas->addStartPoint(click + QPointF(100, 100));
    f.canvas->addEndPoint(click + QPointF(100, 100));
    tqUiDrain();
    EXPECT_FALSE(box->hasFocus());
    EXPECT_FALSE(box->showsFrame());
    EXPECT_EQ(f.records(), 1u);

    // Undo hides the box and does not delete it, which is why the same pointer can be used
    // afterwards and the text is back after redo.
    f.canvas->onUndo();
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(f.undoEnabled());
    f.canvas->onRedo();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->toPlainText(), QStringLiteral("截图说明 a longer first line\n二x"));
    EXPECT_TRUE(f.undoEnabled());
}

TEST(TqCaptureViewTest, TheOutputShowsRedShapesFramelessTextAndMosaicOnlyUnderItsStrokes) {
    CaptureCanvasFixture f;
    f.select();
    // The layer's top left corner equals the selection's, so this one offset serves for points
    // given to the canvas and for pixels read from the full size output.
    const QPointF o = kCanvasSelection.topLeft();
    f.choose(kTqCaptureToolMosaic);
    f.stroke(o + QPointF(20, 200), o + QPointF(200, 200));
    f.choose(kTqCaptureToolRectangle);
    f.stroke(o + QPointF(20, 20), o + QPointF(150, 100));
    f.choose(kTqCaptureToolArrow);
    f.stroke(o + QPointF(200, 30), o + QPointF(320, 120));
    f.choose(kTqCaptureToolEllipse);
    f.stroke(o + QPointF(220, 150), o + QPointF(340, 230));
    f.choose(kTqCaptureToolText);
    f.canvas->addStartPoint(o + QPointF(80, 150));
    auto* box = f.canvas->pathView()->findChild<TqCaptureTextView*>();
    ASSERT_NE(box, nullptr);
    typeCaptureText(box, QStringLiteral("注释"));
    tqUiDrain();
    ASSERT_TRUE(box->hasFocus());
    f.canvas->addStartPoint(o + QPointF(300, 10));  // ends the editing
    tqUiDrain();
    // Mosaic, rectangle, arrow, ellipse and text. The last press only ended the editing and added
    // no record.
    ASSERT_EQ(f.records(), 5u);
    f.panel.grab().save(
        tqUiScreenshotPath(QStringLiteral("capture"), QStringLiteral("canvas-annotations")));

    QImage output = f.shot;
    {
        // The inner block ends the painter before the image is saved and read.
        QPainter painter(&output);
        painter.setClipRect(kCanvasSelection);
        // The painter is not moved first: drawFinishView() places the annotations in canvas
        // coordinates, which are also those of the screenshot.
        f.canvas->drawFinishView(painter);
    }
    output.save(
        tqUiScreenshotPath(QStringLiteral("capture"), QStringLiteral("output-annotations")));
    // The reference: the screenshot with the same shapes drawn by the test.
    QImage reference = f.shot;
    {
        QPainter painter(&reference);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 0, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawRect(QRectF(o + QPointF(20, 20), o + QPointF(150, 100)));
        painter.drawEllipse(QRectF(o + QPointF(220, 150), o + QPointF(340, 230)));
    }
    const auto at = [&](QPointF p) { return output.pixel((o + p).toPoint()); };
    const auto ref = [&](QPointF p) { return reference.pixel((o + p).toPoint()); };
    // Points on outlines: the middle of the rectangle's top edge, its left edge, the top of the
    // ellipse at x (220 + 340) / 2 = 280, and the rectangle's right edge.
    for (const QPointF p :
         {QPointF(85, 20), QPointF(20, 60), QPointF(280, 150), QPointF(150, 60)}) {
        EXPECT_TRUE(sameColour(at(p), ref(p), 8)) << p.x() << "," << p.y();
    }
    // Checks for red directly as well, since output and reference would also agree if both had
    // missed the line and showed the bare screenshot.
    EXPECT_TRUE(sameColour(at({85, 20}), qRgb(255, 0, 0), 8));
    // The arrow's head at its release point is red.
    EXPECT_TRUE(sameColour(at({318, 118}), qRgb(255, 0, 0), 60));
    // The mosaic under its stroke, the screenshot beside it.
    const QImage mosaic = tq::capture::transToMosaicImage(
        f.shot.copy(f.canvas->pathView()->geometry()), tq::capture::kMosaicBlock);
    // The reference mosaic is made from the layer's own crop, so layer coordinates index it
    // directly. (100, 200) lies on the stroke from x 20 to x 200.
    EXPECT_EQ(at({100, 200}), mosaic.pixel(100, 200));
    EXPECT_NE(at({100, 200}), f.shot.pixel((o + QPointF(100, 200)).toPoint()));
    EXPECT_EQ(at({100, 225}), f.shot.pixel((o + QPointF(100, 225)).toPoint()));
    // The text is red and has no blue frame.
    const QRect text = box->geometry().translated(o.toPoint());
    // Scans the whole box: one pixel close to the text colour is enough for red, while a single
    // pixel close to the frame's blue would fail the test.
    bool red = false;
    bool blue = false;
    for (int y = text.top(); y <= text.bottom(); ++y) {
        for (int x = text.left(); x <= text.right(); ++x) {
            red = red || sameColour(output.pixel(x, y), qRgb(243, 71, 71), 30);
            blue = blue || sameColour(output.pixel(x, y), qRgb(17, 145, 254), 10);
        }
    }
    EXPECT_TRUE(red);
    EXPECT_FALSE(blue);
    // Outside the output rectangle nothing was drawn.
    EXPECT_EQ(output.pixel(100, 100), f.shot.pixel(100, 100));
}

TEST(TqCaptureViewTest, HandleSquaresAreCentredOnTheHandlePoints) {
    // The squares are 10 wide and reach 5 to each side. The top left handle at (10, 20) gives (5,
    // 15), and the bottom middle one at (60, 70) gives (55, 65).
    const QRectF r(10, 20, 100, 50);
    EXPECT_EQ(TqCaptureView::pointRect(kTqCaptureHandleTopLeft, r), QRectF(5, 15, 10, 10));
    EXPECT_EQ(TqCaptureView::pointRect(kTqCaptureHandleBottomMiddle, r), QRectF(55, 65, 10, 10));
    // A number that is no handle gives the square around the point (0, 0), wherever the rectangle
    // is.
    EXPECT_EQ(TqCaptureView::pointRect(42, r), QRectF(-5, -5, 10, 10));
}

TEST(TqCaptureViewTest, ALargeSelectionsMosaicComesFromAWorkerAndShowsTheStrokesMadeMeanwhile) {
    TqFakeCaptureState state;
    QWidget panel;
    panel.resize(1400, 900);
    // Built without the fixture to get a larger canvas; the state again comes before the panel, so
    // that it outlives the canvas.
    auto* canvas = new TqCaptureView(&state, &panel);
    canvas->setGeometry(panel.rect());
    const QImage shot = tqCaptureSyntheticScreenshot(panel.size());
    canvas->setupTool();
    canvas->setImage(shot);
    // 1300 x 850 makes 1,105,000 pixels, just above 1024 x 1024 = 1,048,576.
    canvas->setDrawingRect(QRectF(20, 20, 1300, 850));
    state.state = kTqCaptureEditing;
    state.tool = kTqCaptureToolMosaic;
    canvas->setupDrawPath();
    canvas->createImageLayer();
    // Over a megapixel: not made on the GUI thread.
    EXPECT_FALSE(canvas->hasMosaicPicture());
    const QPointF o = canvas->pathView()->pos();
    // The whole stroke is made before the event loop runs again, so it has to be kept and shown
    // once the picture arrives.
    canvas->addStartPoint(o + QPointF(100, 100));
    canvas->addMovePoint(o + QPointF(400, 100));
    canvas->addEndPoint(o + QPointF(400, 100));
    ASSERT_TRUE(tqUiRunUntil([&] { return canvas->hasMosaicPicture(); }));
    // Layer coordinates: x 250 is halfway along the stroke from 100 to 400, and the point below
    // it, 200 further down, must stay fully transparent.
    EXPECT_EQ(qAlpha(canvas->mosaicLayer().pixel(250, 100)), 255);
    EXPECT_EQ(qAlpha(canvas->mosaicLayer().pixel(250, 300)), 0);
}
