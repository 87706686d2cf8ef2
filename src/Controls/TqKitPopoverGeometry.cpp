/*
 * Works out a popover's frame from plain rectangles, keeping no state between calls. The header's
 * place() drives it: frameForEdge() proposes a frame, fits() judges it against the visible area,
 * and nextEdge() names the next side to try. When no try fits, pushedOnto() shifts the preferred
 * side's frame towards the screen without resizing it.
 */
#include "Controls/TqKitPopoverGeometry.h"

#include <algorithm>
#include <cmath>

namespace tq::popover {

QRectF frameForEdge(const QRectF& anchor, QSizeF size, std::uint32_t edge) {
    const qreal w = size.width();
    const qreal h = size.height();
    // Centred along the side; an odd size leaves its extra point on the
    // same side of the screen as the upward-growing layout does (below).
    const qreal centredX = anchor.x() + anchor.width() / 2 - std::floor(w / 2);
    // Rounds up where the line above rounds down: for an anchor 20 long starting at 0 and a size
    // of 15, x becomes 10 - 7 = 3 but y becomes 10 - 8 = 2.
    const qreal centredY = anchor.y() + anchor.height() / 2 - std::ceil(h / 2);
    switch (edge) {
        case kTqKitPopoverEdgeLeft:
            return {anchor.x() - w, centredY, w, h};
        case kTqKitPopoverEdgeBelow:
            return {centredX, anchor.y() + anchor.height(), w, h};
        case kTqKitPopoverEdgeRight:
            return {anchor.x() + anchor.width(), centredY, w, h};
        case kTqKitPopoverEdgeAbove:
            return {centredX, anchor.y() - h, w, h};
        default:
            return {};
    }
}

// Starting from Left the tries run Left, Right, Above, Below, and the fifth goes back to Above, so
// all four sides are seen before one repeats.
std::uint32_t nextEdge(std::uint32_t tried, std::uint32_t preferred) {
    switch (tried) {
        case kTqKitPopoverEdgeLeft:
            return preferred == kTqKitPopoverEdgeRight ? kTqKitPopoverEdgeAbove
                                                       : kTqKitPopoverEdgeRight;
        case kTqKitPopoverEdgeBelow:
            return preferred == kTqKitPopoverEdgeAbove ? kTqKitPopoverEdgeRight
                                                       : kTqKitPopoverEdgeAbove;
        case kTqKitPopoverEdgeRight:
            return preferred == kTqKitPopoverEdgeLeft ? kTqKitPopoverEdgeAbove
                                                      : kTqKitPopoverEdgeLeft;
        case kTqKitPopoverEdgeAbove:
            return preferred == kTqKitPopoverEdgeBelow ? kTqKitPopoverEdgeRight
                                                       : kTqKitPopoverEdgeBelow;
        default:
            return preferred;
    }
}

bool fits(const QRectF& frame, const QRectF& visible) {
    // Also turns down the null rectangle that frameForEdge() gives for an unknown edge.
    if (frame.width() <= 0 || frame.height() <= 0) {
        return false;
    }
    return frame.left() >= visible.left() && frame.top() >= visible.top() &&
           frame.x() + frame.width() <= visible.x() + visible.width() &&
           frame.y() + frame.height() <= visible.y() + visible.height();
}

QRectF pushedOnto(QRectF frame, const QRectF& visible) {
    const qreal right = visible.x() + visible.width();
    const qreal bottom = visible.y() + visible.height();
    frame.moveLeft(std::max(frame.x(), visible.x()));
    frame.moveTop(std::min(frame.y(), bottom - frame.height()));
    if (frame.y() < visible.y()) {
        frame.moveTop(visible.y());
    }
    // Checked last, so the right side wins: a frame 120 wide on a screen from 0 to 100 ends at x =
    // -20.
    if (frame.x() + frame.width() > right) {
        frame.moveLeft(right - frame.width());
    }
    return frame;
}

}  // namespace tq::popover
