#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <cstdint>

// Where an anchored popover stands beside its anchor rectangle: the side
// of the rectangle, numbered as the kit's callers pass it. The arrow sits
// on the popover's opposite side, pointing back at the anchor.
enum TqKitPopoverEdge : std::uint32_t {
    kTqKitPopoverEdgeLeft = 0,   // left of the anchor, arrow on the right side
    kTqKitPopoverEdgeBelow = 1,  // below the anchor, arrow on the top side
    kTqKitPopoverEdgeRight = 2,  // right of the anchor, arrow on the left side
    kTqKitPopoverEdgeAbove = 3,  // above the anchor, arrow on the bottom side
};

// The plain geometry of the anchored popover, in Qt's y-down screen
// coordinates (the layout was drawn with y growing upwards; every rule here
// is its mirror image, so a popover "below" its anchor is below on screen).
namespace tq::popover {

// The popover's frame of `size` at `edge` of `anchor`: centred on the
// anchor's middle along that side. Any other edge gives the null rectangle.
QRectF frameForEdge(const QRectF& anchor, QSizeF size, std::uint32_t edge);

// The edge tried after `tried` when the preferred edge `preferred` did not
// fit: the opposite side first, then the two sides across.
std::uint32_t nextEdge(std::uint32_t tried, std::uint32_t preferred);

// Whether `frame` lies entirely inside `visible` (edges included); an empty
// frame never does.
bool fits(const QRectF& frame, const QRectF& visible);

// `frame` moved into `visible`: left and bottom first, then the top and the
// right side win over them when the frame is larger than the screen.
QRectF pushedOnto(QRectF frame, const QRectF& visible);

struct Placement {
    std::uint32_t edge = 0;
    QRectF frame;
};

// Chooses the popover's edge and frame: the preferred edge when its frame
// fits the visible screen area, else the first of the fall-backs that
// fits (at most four more tries), else the preferred edge's frame pushed
// onto the screen. `sizeFor(contentSize, edge)` gives the popover's size
// at an edge.
template <class SizeFn>
Placement place(const QRectF& anchor, QSizeF contentSize, std::uint32_t preferred,
                const QRectF& visible, SizeFn&& sizeFor) {
    std::uint32_t edge = preferred;
    for (int tries = 0; tries < 5; ++tries) {
        const QRectF frame = frameForEdge(anchor, sizeFor(contentSize, edge), edge);
        if (fits(frame, visible)) {
            return {edge, frame};
        }
        edge = nextEdge(edge, preferred);
    }
    return {preferred,
            pushedOnto(frameForEdge(anchor, sizeFor(contentSize, preferred), preferred), visible)};
}

}  // namespace tq::popover
