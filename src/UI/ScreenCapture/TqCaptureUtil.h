#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QImage>

#include <cstdint>
#include <vector>

class QScreen;

// One entry of the desktop's window list as the capture stores it when it
// starts: the window's frame in window-list coordinates (y growing
// downwards from the primary screen's top-left corner, as X11's root
// window has them) and its layer (0 ordinary windows; above 0 docks, menus,
// pop-ups, notices; below 0 the desktop).
struct TqCaptureWindowInfo {
    QRectF bounds;
    std::int32_t layer = 0;
};

// The capture's rectangle helpers. The capture works in screen coordinates
// with y growing upwards from the primary screen's bottom-left corner (the
// primary screen: the first whose frame starts at (0, 0)); Qt's desktop
// coordinates are turned over once, where they come in and go out.
class TqCaptureUtil {
public:
    // Left and bottom edges inside, right and top edges outside.
    static bool isPoint(QPointF point, const QRectF& rect);
    // The squared distance.
    static qreal pointDistance(QPointF a, QPointF b);
    static QRectF uniformRect(const QRectF& rect);
    static QRectF rectToZero(const QRectF& rect);
    // Window-list bounds (y down) to screen coordinates (y up).
    static QRectF windowListRectToScreenRect(const QRectF& bounds, qreal primaryHeight);
    // A rectangle of Qt's desktop (y down) to screen coordinates, and back
    // (the same turn both ways).
    static QRectF screenRectFromDesktop(const QRectF& rect, qreal primaryHeight);
    static QRectF desktopRectFromScreen(const QRectF& rect, qreal primaryHeight);
    // The pixel under the pointer at `point` of Qt's desktop as a screen
    // point: inside exactly the rectangles whose pixels hold it.
    static QPointF screenPointFromDesktop(QPointF point, qreal primaryHeight);

    // The height of the primary screen: the first screen whose frame starts
    // at (0, 0), else Qt's primary screen.
    static qreal primaryScreenHeight();
    // Everything on `screen` as it shows now (device pixels, with the
    // screen's pixel ratio).
    static QImage screenShot(QScreen* screen);
};

namespace tq::capture {

// What a press at `point` grabs of the selection `rect` (both y up): a
// small selection (a side of 16 or less) moves from anywhere inside; inside
// the rectangle inset by 8 it moves; outside it grown by 8 nothing; in the
// band between, the nearest handle closer than 8 (the lower number on a
// tie), else nothing.
std::int32_t dragDirectionFromPoint(QPointF point, const QRectF& rect);

// One drag event on a selection in the selected state.
struct TqCaptureDragStep {
    QRectF dragWindowRect;     // as dragged: may be turned over
    QRectF captureWindowRect;  // normalised, at least 1 x 1
    QPointF endPoint;          // where the next increment is measured from
};
// Applies the pointer's move from `start` to `end` to `dragRect` by
// `direction`; a move is kept inside `frame`. Every drag event applies only
// its own increment, so a selection stopped at an edge follows the pointer
// back at once.
TqCaptureDragStep dragStep(std::int32_t direction, const QRectF& dragRect, QPointF start,
                           QPointF end, const QRectF& frame);

// A new selection dragged from `start` to `end`: the union of the 1 x 1
// rectangles at both, on `frame`.
QRectF newSelection(QPointF start, QPointF end, const QRectF& frame);

// The rectangle the pointer at `pointer` lights up on the screen `screen`
// (screen coordinates): the front-most window under it, skipping those
// below layer 0 and taking one above layer 0 only when it is smaller than
// the screen; none: the screen.
QRectF hoverRect(const std::vector<TqCaptureWindowInfo>& windows, QPointF pointer,
                 const QRectF& screen, qreal primaryHeight);

// Both rectangles are the same in whole points (each value truncated).
bool sameInWholePoints(const QRectF& a, const QRectF& b);

// The part of `capture` on `frame`, in the panel's coordinates (y down
// from the panel's top-left corner), rounded outwards to whole points.
QRect outputRect(const QRectF& capture, const QRectF& frame);

}  // namespace tq::capture
