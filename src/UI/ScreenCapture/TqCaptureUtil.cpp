/*
 * Does the geometry of a capture: turns rectangles between y-down desktop and y-up screen
 * coordinates, decides what a press grabs, applies drag increments and picks the window to light
 * up. The direction found for a press is what the drag step takes, and the end point of one step
 * is the start of the next. Work stays in y-up coordinates until the output rectangle is turned
 * back to a panel's y-down ones. No state is kept between calls.
 */
#include "UI/ScreenCapture/TqCaptureUtil.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <cmath>
#include <limits>

#include "UI/ScreenCapture/TqCaptureTypes.h"

bool TqCaptureUtil::isPoint(QPointF point, const QRectF& rect) {
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y() &&
           point.y() < rect.y() + rect.height();
}

qreal TqCaptureUtil::pointDistance(QPointF a, QPointF b) {
    const qreal dx = a.x() - b.x();
    const qreal dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

QRectF TqCaptureUtil::uniformRect(const QRectF& rect) { return tq::capture::uniformRect(rect); }

QRectF TqCaptureUtil::rectToZero(const QRectF& rect) { return {QPointF(0, 0), rect.size()}; }

QRectF TqCaptureUtil::windowListRectToScreenRect(const QRectF& bounds, qreal primaryHeight) {
    // The origin moves from the top edge to the bottom edge, so the height is subtracted too. On a
    // 1080 high screen, y 100 with height 200 becomes 780, and the same sum takes 780 back to 100.
    return {bounds.x(), primaryHeight - bounds.height() - bounds.y(), bounds.width(),
            bounds.height()};
}

QRectF TqCaptureUtil::screenRectFromDesktop(const QRectF& rect, qreal primaryHeight) {
    return windowListRectToScreenRect(rect, primaryHeight);
}

QRectF TqCaptureUtil::desktopRectFromScreen(const QRectF& rect, qreal primaryHeight) {
    return windowListRectToScreenRect(rect, primaryHeight);
}

QPointF TqCaptureUtil::screenPointFromDesktop(QPointF point, qreal primaryHeight) {
    // The 1 makes a pixel row map to its lower edge: row 0 of 1080 becomes 1079, inside a
    // rectangle reaching up to 1080. Without it the point would be 1080, which isPoint counts as
    // outside.
    return {point.x(), primaryHeight - 1 - point.y()};
}

qreal TqCaptureUtil::primaryScreenHeight() {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().topLeft() == QPoint(0, 0)) {
            return screen->geometry().height();
        }
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    // With no screen at all the height is 0.
    return primary ? primary->geometry().height() : 0;
}

QImage TqCaptureUtil::screenShot(QScreen* screen) {
    if (screen == nullptr) {
        return {};
    }
    // The root window's part under this screen (Qt's grab of window 0
    // counts from its screen's corner), kept in the format it came in: an
    // opaque picture is drawn by plain copies.
    return screen->grabWindow(0).toImage();
}

namespace tq::capture {

std::int32_t dragDirectionFromPoint(QPointF point, const QRectF& rect) {
    constexpr qreal kBand = 8;
    // Must come before the inset test: with a side of 16 or less the inset rectangle has no area,
    // so no point could ever be found in it and the selection could not be moved.
    if ((rect.width() <= 2 * kBand || rect.height() <= 2 * kBand) &&
        TqCaptureUtil::isPoint(point, rect)) {
        return kTqCaptureDragMove;
    }
    if (TqCaptureUtil::isPoint(point, rect.adjusted(kBand, kBand, -kBand, -kBand))) {
        return kTqCaptureDragMove;
    }
    if (!TqCaptureUtil::isPoint(point, rect.adjusted(-kBand, -kBand, kBand, kBand))) {
        return kTqCaptureDragNone;
    }
    std::int32_t nearest = kTqCaptureDragNone;
    // Squared like the distances it is compared with. The strict comparison below leaves out a
    // handle exactly 8 away and keeps the lower number on a tie. On a 100 x 100 selection at the
    // origin, (30, 2) is in the band but over 8 from every handle, so it grabs nothing.
    qreal best = kBand * kBand;
    for (int handle = kTqCaptureHandleTopLeft; handle <= kTqCaptureHandleBottomRight; ++handle) {
        const qreal distance = TqCaptureUtil::pointDistance(point, handlePointYUp(handle, rect));
        if (distance < best) {
            best = distance;
            nearest = handle;
        }
    }
    return nearest;
}

TqCaptureDragStep dragStep(std::int32_t direction, const QRectF& dragRect, QPointF start,
                           QPointF end, const QRectF& frame) {
    const qreal dx = end.x() - start.x();
    const qreal dy = end.y() - start.y();
    qreal x = dragRect.x();
    qreal y = dragRect.y();
    qreal w = dragRect.width();
    qreal h = dragRect.height();
    const QPointF endPoint = end;
    switch (direction) {
        case kTqCaptureHandleTopLeft:
            // With y growing upwards the top edge is y + h, so pulling it changes only the height,
            // while pulling the left edge moves x and takes the same amount off the width.
            x += dx, w -= dx, h += dy;
            break;
        case kTqCaptureHandleTopMiddle:
            h += dy;
            break;
        case kTqCaptureHandleTopRight:
            w += dx, h += dy;
            break;
        case kTqCaptureHandleMiddleLeft:
            x += dx, w -= dx;
            break;
        case kTqCaptureHandleMiddleRight:
            w += dx;
            break;
        case kTqCaptureHandleBottomLeft:
            x += dx, y += dy, w -= dx, h -= dy;
            break;
        case kTqCaptureHandleBottomMiddle:
            y += dy, h -= dy;
            break;
        case kTqCaptureHandleBottomRight:
            y += dy, w += dx, h -= dy;
            break;
        case kTqCaptureDragMove: {
            x += dx;
            y += dy;
            // The right and top limits are applied last, so they win when the selection is larger
            // than the frame: in a frame from 0 to 100, a width of 150 ends at x -50.
            if (!frame.contains(QRectF(x, y, w, h))) {
                if (x < frame.x()) {
                    x = frame.x();
                }
                if (y < frame.y()) {
                    y = frame.y();
                }
                if (x > frame.x() + frame.width() - w) {
                    x = frame.x() + frame.width() - w;
                }
                if (y > frame.y() + frame.height() - h) {
                    y = frame.y() + frame.height() - h;
                }
                // Later moves count from where the pointer is, so that a selection
                // stopped at an edge follows at once when the pointer turns back
                // (counted from where the selection stopped, the pointer would first
                // travel back its overshoot).
            }
            break;
        }
        default:
            // Nothing was grabbed: the rectangle stays and the start point is handed back, so this
            // movement is not used up.
            return {dragRect, uniformRect(dragRect), start};
    }
    TqCaptureDragStep step;
    // Kept with its signs, so a drag past the opposite edge can go on from it and come back; only
    // the capture rectangle is normalised.
    step.dragWindowRect = QRectF(x, y, w, h);
    QRectF sized = step.dragWindowRect;
    // Truncation makes any width between -1 and 1 count as zero, so 0.6 and -0.4 both become 1.
    // This runs before normalising, while the sign is still there.
    if (static_cast<long long>(sized.width()) == 0) {
        sized.setWidth(1);
    }
    if (static_cast<long long>(sized.height()) == 0) {
        sized.setHeight(1);
    }
    step.captureWindowRect = uniformRect(sized);
    step.endPoint = endPoint;
    return step;
}

QRectF newSelection(QPointF start, QPointF end, const QRectF& frame) {
    // A click without movement still gives 1 x 1. From (10, 10) to (7, 12) the union spans 7 to 11
    // and 10 to 13, so 4 x 3.
    return QRectF(start, QSizeF(1, 1)).united(QRectF(end, QSizeF(1, 1))).intersected(frame);
}

QRectF hoverRect(const std::vector<TqCaptureWindowInfo>& windows, QPointF pointer,
                 const QRectF& screen, qreal primaryHeight) {
    const qreal screenArea = screen.width() * screen.height();
    // The first match is returned, so the list has to be ordered front to back.
    for (const TqCaptureWindowInfo& window : windows) {
        const QRectF r = TqCaptureUtil::windowListRectToScreenRect(window.bounds, primaryHeight);
        if (window.layer < 0 || !TqCaptureUtil::isPoint(pointer, r)) {
            continue;
        }
        // A layer above 0 that covers the whole screen is passed over, so the windows behind it
        // can still be found. The result is not clipped to the screen.
        if (window.layer == 0 || r.width() * r.height() < screenArea) {
            return r;
        }
    }
    return screen;
}

bool sameInWholePoints(const QRectF& a, const QRectF& b) {
    const auto whole = [](qreal v) { return static_cast<long long>(v); };
    return whole(a.x()) == whole(b.x()) && whole(a.y()) == whole(b.y()) &&
           whole(a.width()) == whole(b.width()) && whole(a.height()) == whole(b.height());
}

QRect outputRect(const QRectF& capture, const QRectF& frame) {
    // Clipping comes first, so the offsets below are measured from a part that lies on the panel.
    // In a 1080 high frame at 0, a part from y 980 to 1080 gets local y 0.
    const QRectF onPanel = capture.intersected(frame);
    // Screen (y up) to the panel's own y-down coordinates.
    const QRectF local(onPanel.x() - frame.x(),
                       frame.y() + frame.height() - (onPanel.y() + onPanel.height()),
                       onPanel.width(), onPanel.height());
    return local.toAlignedRect();
}

}  // namespace tq::capture
