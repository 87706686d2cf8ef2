#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <cstdint>

// The values a screen capture shares between its manager, its per-screen
// controllers, the canvas and the tool bar, and the rectangle rules they
// all use. No widgets.

// The buttons of the tool bar by number: five drawing tools, then four
// commands; kTqCaptureToolNone for anything else.
enum TqCaptureToolType : std::int32_t {
    kTqCaptureToolRectangle = 0,
    kTqCaptureToolEllipse = 1,
    kTqCaptureToolArrow = 2,
    kTqCaptureToolMosaic = 3,
    kTqCaptureToolText = 4,
    kTqCaptureToolUndo = 5,
    kTqCaptureToolSave = 6,
    kTqCaptureToolCancel = 7,
    kTqCaptureToolDone = 8,
    kTqCaptureToolNone = 9,
};

// Where a running capture is, shared by every screen.
enum TqCaptureState : std::int64_t {
    kTqCaptureStart = 1,     // no selection; the window under the pointer lights up
    kTqCapturePressed = 2,   // pressed in the start state, not dragged yet
    kTqCaptureDragging = 3,  // a new selection is being dragged out
    kTqCaptureSelected = 4,  // a selection that moves and resizes; the tool bar shows
    kTqCaptureEditing = 5,   // a tool was chosen: the selection is fixed, annotations go on it
};

// What a press on a selection grabbed: one of its eight handles, the whole
// selection, or nothing.
enum TqCaptureDragDirection : std::int32_t {
    kTqCaptureHandleTopLeft = 0,
    kTqCaptureHandleTopMiddle = 1,
    kTqCaptureHandleTopRight = 2,
    kTqCaptureHandleMiddleLeft = 3,
    kTqCaptureHandleMiddleRight = 4,
    kTqCaptureHandleBottomLeft = 5,
    kTqCaptureHandleBottomMiddle = 6,
    kTqCaptureHandleBottomRight = 7,
    kTqCaptureDragMove = 8,
    kTqCaptureDragNone = -1,
};

// What the canvas reads of the running capture (the manager answers it;
// tests give a fake).
class TqCaptureStateSource {
public:
    virtual ~TqCaptureStateSource() = default;
    virtual std::int64_t captureState() const = 0;
    virtual std::int32_t drawType() const = 0;
};

namespace tq::capture {

// The centre of handle 0 to 7 of `rect`, given with y growing upwards: the
// top row first (left, middle, right), then the middle row's two ends, then
// the bottom row. Another number gives (0, 0).
QPointF handlePointYUp(int handle, const QRectF& rect);
// The same handle of a rectangle given with y growing downwards (a
// widget's): "top" stays the top edge on screen.
QPointF handlePoint(int handle, const QRectF& rect);

// The rectangle with a negative width (or height) turned positive by moving
// its origin by that amount.
QRectF uniformRect(const QRectF& rect);

}  // namespace tq::capture
