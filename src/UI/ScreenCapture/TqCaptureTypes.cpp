/*
 * Finds the centres of a selection's eight handles and turns a rectangle with negative sides
 * upright. The y-up lookup holds the one table of positions; the y-down lookup runs it and mirrors
 * the result. All of it works on its arguments alone.
 */
#include "UI/ScreenCapture/TqCaptureTypes.h"

namespace tq::capture {

QPointF handlePointYUp(int handle, const QRectF& rect) {
    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal w = rect.width();
    const qreal h = rect.height();
    switch (handle) {
        case kTqCaptureHandleTopLeft:
            return {x, y + h};
        case kTqCaptureHandleTopMiddle:
            return {x + w / 2, y + h};
        case kTqCaptureHandleTopRight:
            return {x + w, y + h};
        case kTqCaptureHandleMiddleLeft:
            return {x, y + h / 2};
        case kTqCaptureHandleMiddleRight:
            return {x + w, y + h / 2};
        case kTqCaptureHandleBottomLeft:
            return {x, y};
        case kTqCaptureHandleBottomMiddle:
            return {x + w / 2, y};
        case kTqCaptureHandleBottomRight:
            return {x + w, y};
        default:
            return {0, 0};
    }
}

QPointF handlePoint(int handle, const QRectF& rect) {
    if (handle < kTqCaptureHandleTopLeft || handle > kTqCaptureHandleBottomRight) {
        return {0, 0};
    }
    // Mirrored about the rectangle's middle: the y-up top row is the top on screen.
    const QPointF up = handlePointYUp(handle, rect);
    // With y 10 and height 20 the y-up top edge is 30, and 10 + 30 - 30 gives 10, the top edge on
    // screen.
    return {up.x(), rect.y() + rect.bottom() - up.y()};
}

QRectF uniformRect(const QRectF& rect) {
    QRectF result = rect;
    if (rect.width() < 0) {
        // setX keeps the right edge and so alters the width, which is why setWidth must follow: x
        // 10 and width -4 become 6 and 0, then 6 and 4.
        result.setX(rect.x() + rect.width());
        result.setWidth(-rect.width());
    }
    if (rect.height() < 0) {
        result.setY(rect.y() + rect.height());
        result.setHeight(-rect.height());
    }
    return result;
}

}  // namespace tq::capture
