/*
 * Runs tables of worked numbers through the capture's plain geometry functions and through the
 * TqCaptureSelection state machine. Rectangles are QRectF with y pointing up, so their y is the
 * lower edge, and what Qt calls the top is not the top on screen. A selection keeps its state in a
 * TqCaptureShared that has to outlive it; an event method returns a mask of effects for the caller
 * to carry out and leaves the new state in that struct, so the state tests check both. Some tests
 * feed one selection a sequence, where each step starts from the result of the one before.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include <vector>

#include "UI/ScreenCapture/TqCaptureDesktop.h"
#include "UI/ScreenCapture/TqCaptureSaveName.h"
#include "UI/ScreenCapture/TqCaptureSelection.h"
#include "UI/ScreenCapture/TqCaptureTypes.h"
#include "UI/ScreenCapture/TqCaptureUtil.h"

// The capture's geometry and state table without a display. Screen
// coordinates grow upwards from the primary screen's bottom-left corner.

namespace tq::capture {

TEST(TqCaptureGeometryTest, PointsAndRectanglesFollowThePlatformRules) {
    // With y up, r covers 10 to 110 across and 10 to 60 upwards. Each side is half open, so two
    // rectangles that touch do not both claim the shared edge.
    const QRectF r(10, 10, 100, 50);
    EXPECT_TRUE(TqCaptureUtil::isPoint({10, 10}, r));    // left and bottom inside
    EXPECT_FALSE(TqCaptureUtil::isPoint({110, 20}, r));  // right outside
    EXPECT_FALSE(TqCaptureUtil::isPoint({20, 60}, r));   // top outside
    // The distance comes back squared, 3 * 3 + 4 * 4 = 25, so it has to be compared with squared
    // limits.
    EXPECT_EQ(TqCaptureUtil::pointDistance({1, 2}, {4, 6}), 25);
    EXPECT_EQ(TqCaptureUtil::rectToZero(r), QRectF(0, 0, 100, 50));
    // The window list counts from the primary screen's top: a window 100
    // high at y 50 on a 1000-high screen stands 850 above its bottom.
    EXPECT_EQ(TqCaptureUtil::windowListRectToScreenRect({20, 50, 300, 100}, 1000),
              QRectF(20, 850, 300, 100));
    // A pixel of the desktop is inside exactly the rectangles whose pixels hold it.
    const QRectF window = TqCaptureUtil::screenRectFromDesktop({100, 200, 50, 40}, 1000);
    // The window's rows 200 to 239 become 760 to 800 counted upwards, with 800 itself outside. A
    // plain 1000 - y would put row 200 at 800, outside, and row 240 at 760, inside, so the point
    // conversion has to land within the pixel's row for the two flips to agree.
    for (const auto& [pixel, inside] : std::vector<std::pair<QPointF, bool>>{{{100, 200}, true},
                                                                             {{149, 239}, true},
                                                                             {{100, 240}, false},
                                                                             {{100, 199}, false},
                                                                             {{150, 220}, false}}) {
        EXPECT_EQ(
            TqCaptureUtil::isPoint(TqCaptureUtil::screenPointFromDesktop(pixel, 1000), window),
            inside)
            << pixel.x() << "," << pixel.y();
    }
}

TEST(TqCaptureGeometryTest, TheGrabTestTakesHandlesInTheBandAndMovesInside) {
    // Handles sit on the corners and the middles of the edges. A point close to one takes it from
    // either side of the edge, and a point deeper inside moves the selection. Too far outside, or
    // near an edge but away from its handles, nothing is grabbed.
    const QRectF selection(100, 100, 400, 300);  // top edge at 400
    struct Case {
        const char* what;
        QPointF point;
        std::int32_t expected;
    } cases[] = {
        {"20 inside the left edge", {120, 250}, kTqCaptureDragMove},
        {"3 outside the top-left corner", {97, 403}, kTqCaptureHandleTopLeft},
        {"on the left edge's middle, 3 inside", {103, 250}, kTqCaptureHandleMiddleLeft},
        {"12 outside an edge", {88, 250}, kTqCaptureDragNone},
        {"in the band between handles", {200, 404}, kTqCaptureDragNone},
        {"near the bottom-right corner", {502, 99}, kTqCaptureHandleBottomRight},
        {"near the top middle", {300, 398}, kTqCaptureHandleTopMiddle},
        {"near the bottom middle", {301, 105}, kTqCaptureHandleBottomMiddle},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dragDirectionFromPoint(c.point, selection), c.expected) << c.what;
    }
    // A selection 10 wide moves from anywhere inside, its edges too.
    const QRectF narrow(100, 100, 10, 200);
    // At 10 wide, the grab bands inside the left and right edges would leave no room for a move,
    // so points inside move the selection, even the corner (100, 100) where a handle stands.
    EXPECT_EQ(dragDirectionFromPoint({100, 100}, narrow), kTqCaptureDragMove);
    EXPECT_EQ(dragDirectionFromPoint({109, 299}, narrow), kTqCaptureDragMove);
    // Outside the narrow selection the handles still work: (98, 200) is 2 to the left of the
    // middle-left handle at (100, 200).
    EXPECT_EQ(dragDirectionFromPoint({98, 200}, narrow), kTqCaptureHandleMiddleLeft);
    // Equally near two handles: the lower number.
    const QRectF small(0, 0, 20, 20);
    // The top-left handle is at (0, 20) and the top middle at (10, 20), so (5, 25) is 5 across and
    // 5 up from both. In the next case the tie is between the top middle and the top right at (20,
    // 20).
    EXPECT_EQ(dragDirectionFromPoint({5, 25}, small), kTqCaptureHandleTopLeft);
    EXPECT_EQ(dragDirectionFromPoint({15, 25}, small), kTqCaptureHandleTopMiddle);
    // A width of 12 puts the top middle at (6, 40), so (3, 43) is as far from it as from the
    // corner at (0, 40).
    const QRectF wide(0, 0, 12, 40);
    EXPECT_EQ(dragDirectionFromPoint({3, 43}, wide), kTqCaptureHandleTopLeft);
}

TEST(TqCaptureGeometryTest, EachHandleDragsItsEdgesAndTurnsOverPastTheOppositeOne) {
    // The frame is large enough that no row reaches its edges, so the results show the edge
    // arithmetic alone.
    const QRectF frame(0, 0, 1000, 800);
    const QRectF r(100, 100, 200, 100);
    struct Case {
        std::int32_t handle;
        // Pointer travel from (0, 0). A handle in the middle of an edge ignores the travel along
        // that edge.
        QPointF delta;
        // The rectangle as the arithmetic leaves it: a size may reach zero or go negative, as in
        // 200 - 250 = -50.
        QRectF dragged;
        // The same rectangle turned positive and at least 1 wide and high: x 100 with width -50
        // becomes x 50 with width 50.
        QRectF capture;
    } cases[] = {
        {kTqCaptureHandleTopLeft, {10, 20}, {110, 100, 190, 120}, {110, 100, 190, 120}},
        {kTqCaptureHandleTopMiddle, {10, -30}, {100, 100, 200, 70}, {100, 100, 200, 70}},
        {kTqCaptureHandleTopRight, {-10, 5}, {100, 100, 190, 105}, {100, 100, 190, 105}},
        {kTqCaptureHandleMiddleLeft, {50, 99}, {150, 100, 150, 100}, {150, 100, 150, 100}},
        {kTqCaptureHandleMiddleRight, {30, 0}, {100, 100, 230, 100}, {100, 100, 230, 100}},
        {kTqCaptureHandleBottomLeft, {10, 10}, {110, 110, 190, 90}, {110, 110, 190, 90}},
        {kTqCaptureHandleBottomMiddle, {0, -20}, {100, 80, 200, 120}, {100, 80, 200, 120}},
        {kTqCaptureHandleBottomRight, {20, 20}, {100, 120, 220, 80}, {100, 120, 220, 80}},
        // The right edge dragged past the left one: turned over.
        {kTqCaptureHandleMiddleRight, {-250, 0}, {100, 100, -50, 100}, {50, 100, 50, 100}},
        // Onto the left edge exactly: 1 wide.
        {kTqCaptureHandleMiddleRight, {-200, 0}, {100, 100, 0, 100}, {100, 100, 1, 100}},
        // The top onto the bottom: 1 high.
        {kTqCaptureHandleTopMiddle, {0, -100}, {100, 100, 200, 0}, {100, 100, 200, 1}},
    };
    for (const auto& c : cases) {
        // The top is y + height, so a top handle changes the height alone, while a bottom handle
        // changes y and height together. The bottom left moved by (10, 10) goes from y 100, height
        // 100 to y 110, height 90, and the top stays at 200.
        const auto step = dragStep(c.handle, r, {0, 0}, c.delta, frame);
        EXPECT_EQ(step.dragWindowRect, c.dragged)
            << c.handle << " by " << c.delta.x() << "," << c.delta.y();
        EXPECT_EQ(step.captureWindowRect, c.capture) << c.handle;
        // The step hands back the pointer's position, which equals the travel here because the
        // drag starts at (0, 0).
        EXPECT_EQ(step.endPoint, c.delta);
    }
}

TEST(TqCaptureGeometryTest, AMoveStopsAtTheScreensEdgesAndComesBackAtOnce) {
    const QRectF frame(0, 0, 1000, 800);
    TqCaptureShared shared;
    // In the selected state a press takes hold of the existing selection; in the start state a
    // drag would draw a new one.
    shared.captureState = kTqCaptureSelected;
    TqCaptureSelection selection(shared, frame);
    selection.setCaptureWindowRect({100, 100, 200, 100});
    // (150, 150) is 50 from the nearest edge, out of the handles' reach, so the press begins a
    // move.
    selection.mouseDown({150, 150}, 1);
    ASSERT_EQ(selection.dragDirection(), kTqCaptureDragMove);
    struct Case {
        const char* what;
        QPointF to;
        QRectF expected;
    } cases[] = {
        {"left, 150 past the edge", {0, 150}, {0, 100, 200, 100}},
        {"straight back 20: follows at once", {20, 150}, {20, 100, 200, 100}},
        {"down past the bottom", {20, -500}, {20, 0, 200, 100}},
        {"back up 5", {20, -495}, {20, 5, 200, 100}},
        {"right past the right edge", {2000, -495}, {800, 5, 200, 100}},
        {"back left 1", {1999, -495}, {799, 5, 200, 100}},
        {"up past the top", {1999, 3000}, {799, 700, 200, 100}},
        {"back down 10", {1999, 2990}, {799, 690, 200, 100}},
    };
    // The rows share one selection and depend on their order. Each move adds the pointer's travel
    // since the last event to the position already held at the edge: 100 - 150 stops at 0, then 20
    // to the right gives 20. If -50 were kept instead, the pointer would first have to make up the
    // overshoot. The limits are 1000 - 200 = 800 to the right and 800 - 100 = 700 at the top.
    for (const auto& c : cases) {
        EXPECT_EQ(selection.mouseDragged(c.to), kTqCaptureShowTip | kTqCaptureRedraw) << c.what;
        EXPECT_EQ(selection.captureWindowRect(), c.expected) << c.what;
    }
}

TEST(TqCaptureGeometryTest, ANewSelectionIsTheUnionOfThePointsOnTheScreen) {
    const QRectF frame(0, 0, 1000, 800);
    // Each point counts as a square of 1 by 1, so 100 to 300 is 201 wide, and it makes no
    // difference which point was pressed first.
    EXPECT_EQ(newSelection({100, 100}, {300, 250}, frame), QRectF(100, 100, 201, 151));
    EXPECT_EQ(newSelection({300, 250}, {100, 100}, frame), QRectF(100, 100, 201, 151));
    // The union would run to 1201 and 901; cut to the frame, 100 by 100 is left.
    EXPECT_EQ(newSelection({900, 700}, {1200, 900}, frame), QRectF(900, 700, 100, 100));
    // The output counts from the panel's top left, so y is 800 - 100 - 151 = 549. With the second
    // frame, x is 1100.5 - 1000 = 100.5, and the span from 100.5 to 150.5 is widened outwards to
    // whole pixels, 100 to 151.
    EXPECT_EQ(outputRect(QRectF(100, 100, 201, 151), frame), QRect(100, 549, 201, 151));
    // A second screen's frame: the panel's own corner counts.
    EXPECT_EQ(outputRect(QRectF(1100.5, 100, 50, 50), QRectF(1000, 0, 500, 800)),
              QRect(100, 650, 51, 50));
}

TEST(TqCaptureGeometryTest, TheHoverLightsTheFrontWindowUnderThePointer) {
    const qreal height = 1000;
    const QRectF screen(0, 0, 1600, 1000);
    // Listed front to back, each with its layer. The full-screen entry covers all the test points
    // ahead of the ordinary windows, so the hover has to pass it over, while the menu strip, also
    // above layer 0, can still be lit.
    const std::vector<TqCaptureWindowInfo> windows = {
        {{0, 0, 1600, 28}, 24},     // a menu strip along the top
        {{0, 0, 1600, 1000}, 20},   // full-screen, above layer 0
        {{100, 100, 400, 300}, 0},  // an ordinary window
        {{300, 200, 600, 500}, 0},  // another behind it
        {{0, 0, 1600, 1000}, -1},   // the desktop
    };
    struct Case {
        const char* what;
        QPointF desktop;  // y down
        QRectF expected;  // y up
    } cases[] = {
        {"the front window", {150, 150}, {100, 600, 400, 300}},
        {"the one behind where the front one is not", {550, 450}, {300, 300, 600, 500}},
        {"the menu strip", {800, 10}, {0, 972, 1600, 28}},
        {"the desktop: the screen", {1500, 900}, screen},
    };
    // The pointer is flipped here, while hoverRect flips the windows itself: the front one's y
    // becomes 1000 - 100 - 300 = 600.
    for (const auto& c : cases) {
        EXPECT_EQ(hoverRect(windows, TqCaptureUtil::screenPointFromDesktop(c.desktop, height),
                            screen, height),
                  c.expected)
            << c.what;
    }
    // With no windows at all the screen is lit, so there is still something to select.
    EXPECT_EQ(hoverRect({}, {5, 5}, screen, height), screen);
}

TEST(TqCaptureGeometryTest, TheRedrawIsSkippedWhenTheRectangleIsTheSameInWholePoints) {
    // Coordinates are cut down, not rounded: 10.2 and 10.8 both count as 10, where rounding would
    // tell them apart.
    EXPECT_TRUE(sameInWholePoints({10.2, 20.9, 100.5, 50}, {10.8, 20.1, 100, 50.9}));
    EXPECT_FALSE(sameInWholePoints({10, 20, 100, 50}, {11, 20, 100, 50}));
    EXPECT_FALSE(sameInWholePoints({10, 20, 100, 50}, {10, 20, 100, 51}));
}

TEST(TqCaptureGeometryTest, WindowTypesGiveLayers) {
    EXPECT_EQ(TqCaptureWindowListSource::layerOfType("_NET_WM_WINDOW_TYPE_NORMAL"), 0);
    EXPECT_EQ(TqCaptureWindowListSource::layerOfType("_NET_WM_WINDOW_TYPE_DIALOG"), 0);
    // For the desktop and the types above ordinary windows the tests hold to the sign alone, so
    // the exact layer numbers may change.
    EXPECT_LT(TqCaptureWindowListSource::layerOfType("_NET_WM_WINDOW_TYPE_DESKTOP"), 0);
    for (const char* above : {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                              "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                              "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_WINDOW_TYPE_MENU"}) {
        EXPECT_GT(TqCaptureWindowListSource::layerOfType(above), 0) << above;
    }
}

TEST(TqCaptureGeometryTest, TheSaveNameIsScAndTheLocalTime) {
    // Single digits show the zero padding: 9:05:02 becomes 090502. This keeps the name's length
    // fixed and puts the names in order of time.
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 2));
    EXPECT_EQ(saveFileName(when), QStringLiteral("sc_20260307090502.png"));
}

// The state table: what each event does in each state.
TEST(TqCaptureGeometryTest, TheStateTableOfKeysClicksAndTools) {
    const QRectF frame(0, 0, 1000, 800);
    // Makes a selection in the given state over fresh defaults. The struct is static because the
    // selection goes on referring to it after the lambda returns. It is also one struct for all
    // calls, so a later call resets what an earlier pair sees, and a pair has to be finished with
    // before the next is made.
    const auto at = [&](std::int64_t state) {
        static TqCaptureShared shared;
        shared = TqCaptureShared{};
        shared.captureState = state;
        return std::pair<TqCaptureShared*, TqCaptureSelection>(&shared,
                                                               TqCaptureSelection(shared, frame));
    };
    struct KeyCase {
        std::int64_t state;
        TqCaptureKey key;
        TqCaptureEffects effects;
    } keys[] = {
        {kTqCaptureStart, TqCaptureKey::Return, kTqCaptureFinishDone},
        {kTqCaptureSelected, TqCaptureKey::KeypadEnter, kTqCaptureFinishDone},
        {kTqCaptureEditing, TqCaptureKey::Return, kTqCaptureFinishDone},
        {kTqCaptureStart, TqCaptureKey::Escape, kTqCaptureFinishCancel},
        {kTqCaptureEditing, TqCaptureKey::Escape, kTqCaptureFinishCancel},
        {kTqCaptureSelected, TqCaptureKey::Undo, 0},
        {kTqCaptureEditing, TqCaptureKey::Undo, kTqCaptureUndo},
        {kTqCaptureEditing, TqCaptureKey::Redo, kTqCaptureRedo},
    };
    for (const auto& c : keys) {
        auto [shared, selection] = at(c.state);
        EXPECT_EQ(selection.keyDown(c.key), c.effects) << c.state;
        // A key only reports effects; finishing is left to the caller, so the state stays as it
        // was. Undo yields no effect in the selected state.
        EXPECT_EQ(shared->captureState, c.state);
    }

    // A drawing tool records itself as drawType and enters editing, and the mosaic asks for an
    // image layer as well. Undo also enters editing but leaves drawType at 0. The save, cancel and
    // done tools change neither field.
    struct ToolCase {
        std::int64_t state;
        std::int32_t tool;
        TqCaptureEffects effects;
        std::int64_t after;
        std::int32_t drawType;
    } tools[] = {
        {kTqCaptureSelected, kTqCaptureToolRectangle,
         kTqCaptureEndTextEditing | kTqCaptureSetupDrawPath | kTqCaptureDisplay, kTqCaptureEditing,
         kTqCaptureToolRectangle},
        {kTqCaptureSelected, kTqCaptureToolMosaic,
         kTqCaptureEndTextEditing | kTqCaptureSetupDrawPath | kTqCaptureCreateImageLayer |
             kTqCaptureDisplay,
         kTqCaptureEditing, kTqCaptureToolMosaic},
        {kTqCaptureEditing, kTqCaptureToolText,
         kTqCaptureEndTextEditing | kTqCaptureSetupDrawPath | kTqCaptureDisplay, kTqCaptureEditing,
         kTqCaptureToolText},
        {kTqCaptureSelected, kTqCaptureToolUndo, kTqCaptureUndo | kTqCaptureDisplay,
         kTqCaptureEditing, 0},
        {kTqCaptureSelected, kTqCaptureToolSave, kTqCaptureEndTextEditing | kTqCaptureFinishSave,
         kTqCaptureSelected, 0},
        {kTqCaptureEditing, kTqCaptureToolCancel, kTqCaptureEndTextEditing | kTqCaptureFinishCancel,
         kTqCaptureEditing, 0},
        {kTqCaptureEditing, kTqCaptureToolDone, kTqCaptureEndTextEditing | kTqCaptureFinishDone,
         kTqCaptureEditing, 0},
        {kTqCaptureSelected, kTqCaptureToolNone, kTqCaptureEndTextEditing, kTqCaptureSelected, 0},
    };
    for (const auto& c : tools) {
        auto [shared, selection] = at(c.state);
        EXPECT_EQ(selection.toolClick(c.tool), c.effects) << c.tool;
        EXPECT_EQ(shared->captureState, c.after) << c.tool;
        EXPECT_EQ(shared->drawType, c.drawType) << c.tool;
    }

    // Presses, drags and releases.
    {
        auto [shared, selection] = at(kTqCaptureStart);
        // This rectangle stands for the window lit by the hover. The press keeps it, because only
        // a drag or a release shows whether a new selection or a click is meant.
        selection.setCaptureWindowRect({100, 100, 300, 200});
        EXPECT_EQ(selection.mouseDown({150, 150}, 1), kTqCaptureSetupTool | kTqCaptureHideToolkit);
        EXPECT_EQ(shared->captureState, kTqCapturePressed);
        // A click without a drag selects the lit window.
        EXPECT_EQ(selection.mouseUp(), kTqCaptureShowToolkit | kTqCaptureDisplay);
        EXPECT_EQ(shared->captureState, kTqCaptureSelected);
        EXPECT_EQ(selection.captureWindowRect(), QRectF(100, 100, 300, 200));
        // A double click after a selection finishes as done, nothing else.
        EXPECT_EQ(selection.mouseDown({150, 150}, 2), kTqCaptureFinishDone);
    }
    {
        auto [shared, selection] = at(kTqCaptureStart);
        selection.mouseDown({100, 100}, 1);
        // The first drag replaces the rectangle with the union counted from the press point. It
        // asks for a redraw without the size tip, unlike a move.
        EXPECT_EQ(selection.mouseDragged({300, 250}), kTqCaptureRedraw);
        EXPECT_EQ(shared->captureState, kTqCaptureDragging);
        EXPECT_EQ(selection.captureWindowRect(), QRectF(100, 100, 201, 151));
        selection.mouseUp();
        EXPECT_EQ(shared->captureState, kTqCaptureSelected);
        // A press outside the selection and its band grabs nothing.
        EXPECT_EQ(selection.mouseDown({700, 700}, 1), kTqCaptureHideToolkit);
        // The press grabbed nothing, so the drag after it has nothing to change and asks for no
        // redraw.
        EXPECT_EQ(selection.mouseDragged({720, 720}), 0u);
    }
    {
        auto [shared, selection] = at(kTqCaptureEditing);
        // While editing, where the press lands decides the whole gesture: outside the selection no
        // stroke begins, so the drag and release that follow have to stay silent too.
        selection.setCaptureWindowRect({100, 100, 300, 200});
        EXPECT_EQ(selection.mouseDown({50, 50}, 1), 0u);  // outside: nothing
        EXPECT_EQ(selection.mouseDragged({60, 60}), 0u);
        EXPECT_EQ(selection.mouseUp(), 0u);
        EXPECT_EQ(selection.mouseDown({150, 150}, 1), kTqCaptureStrokeStart);
        EXPECT_EQ(selection.mouseDragged({160, 160}), kTqCaptureStrokeMove);
        EXPECT_EQ(selection.mouseUp(), kTqCaptureStrokeEnd);
        EXPECT_FALSE(selection.rectDrawing());
        // The selection no longer moves while editing.
        EXPECT_EQ(selection.captureWindowRect(), QRectF(100, 100, 300, 200));
    }
    {
        // A double click in the start state is an ordinary press.
        auto [shared, selection] = at(kTqCaptureStart);
        EXPECT_EQ(selection.mouseDown({10, 10}, 2), kTqCaptureSetupTool | kTqCaptureHideToolkit);
    }
}

}  // namespace tq::capture
