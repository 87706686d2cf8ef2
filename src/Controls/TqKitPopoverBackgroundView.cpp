/*
 * Works out the size, content frame and outline of a popover with an arrow, and paints its
 * background. The static geometry methods belong together: the size adds border and arrow to the
 * content, the content frame takes them off again, and the outline runs around that content frame.
 * TqKitPopoverBackgroundClass forwards to them and creates the view, so the popover can be given
 * another class object. The background fills its whole rectangle, and a TqKitPopoverClippingView
 * laid over it erases what lies outside the outline. With a square frame the background draws a
 * plain border instead.
 */
#include "Controls/TqKitPopoverBackgroundView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include "Controls/TqKit.h"
#include "Controls/TqKitPopoverGeometry.h"

namespace {

using std::floor;

constexpr qreal kArrowH = TqKitPopoverBackgroundView::kArrowHeight;
constexpr qreal kHalfBase = TqKitPopoverBackgroundView::kArrowWidth / 2;
constexpr qreal kRadius = TqKitPopoverBackgroundView::kCornerRadius;

// The smallest rectangle of whole points around `rect`.
QRectF integralRect(const QRectF& rect) {
    // Both ends are rounded outwards on their own: x 1.5 with width 10 ends at 11.5 and becomes 1
    // to 12, width 11. Rounding the width alone would give 1 to 11 and cut off the last half
    // point.
    const qreal left = floor(rect.left());
    const qreal top = floor(rect.top());
    return {left, top, std::ceil(rect.x() + rect.width()) - left,
            std::ceil(rect.y() + rect.height()) - top};
}

// The two ends of the arrow's base along one side whose usable part ends
// at `maxEnd` (the side's far end less the corner). `testLowFirst`: which
// end is tried against its limit first. The lower limit is the corner
// radius from the view's origin, not from the content.
std::pair<qreal, qreal> arrowBase(qreal middle, qreal maxEnd, bool testLowFirst) {
    const qreal wantHigh = floor(middle + kHalfBase);
    const qreal wantLow = floor(middle - kHalfBase);
    auto clampHigh = [&]() -> std::optional<std::pair<qreal, qreal>> {
        // The high end moves to the limit and the low end stays where it was wanted. With a half
        // base of 10, say, a middle of 43 and maxEnd 50, wantHigh is 53, and the base runs from 33
        // to 50: 17 long, not 20.
        if (wantHigh > maxEnd) {
            // Shorter by the overflow.
            return std::pair{maxEnd - (2 * kHalfBase - (wantHigh - maxEnd)), maxEnd};
        }
        return std::nullopt;
    };
    auto clampLow = [&]() -> std::optional<std::pair<qreal, qreal>> {
        // Here both ends move. With a half base of 10, say, a radius of 5 and a middle of 12,
        // wantLow is 2, and the base runs from 5 to 19 instead of 2 to 22.
        if (wantLow < kRadius) {
            // Shorter by twice the shortfall.
            return std::pair{kRadius, kRadius + 2 * kHalfBase - 2 * (kRadius - wantLow)};
        }
        return std::nullopt;
    };
    // The first limit that is broken decides alone and the other is not looked at. The order
    // therefore matters only on a side so short that both are broken.
    if (testLowFirst) {
        if (auto low = clampLow()) {
            return *low;
        }
        if (auto high = clampHigh()) {
            return *high;
        }
    } else {
        if (auto high = clampHigh()) {
            return *high;
        }
        if (auto low = clampLow()) {
            return *low;
        }
    }
    return {wantLow, wantHigh};
}

}  // namespace

// Content of 200 x 100 to the left or right of the anchor becomes 200 plus arrow and two borders
// wide, and 100 plus two borders high. Otherwise the arrow goes into the height.
QSizeF TqKitPopoverBackgroundView::sizeForBackgroundViewWithContentSize(QSizeF contentSize,
                                                                        std::uint32_t edge) {
    QSizeF size = contentSize;
    if (edge == kTqKitPopoverEdgeLeft || edge == kTqKitPopoverEdgeRight) {
        size.rwidth() += kArrowH;
    } else {
        size.rheight() += kArrowH;
    }
    return size + QSizeF(2 * kBorder, 2 * kBorder);
}

// Reverses the size calculation for the four edges; a change to one method needs the same change
// in the other. A popover left of its anchor has the arrow on its right, so only the width
// shrinks. On the right the content's left side moves in: setLeft and setTop keep the opposite
// side in place, and so shrink the rectangle too.
QRectF TqKitPopoverBackgroundView::contentViewFrameForBackgroundFrame(const QRectF& frame,
                                                                      std::uint32_t edge) {
    QRectF content = frame.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    switch (edge) {
        case kTqKitPopoverEdgeLeft:
            content.setWidth(content.width() - kArrowH);
            break;
        case kTqKitPopoverEdgeBelow:
            content.setTop(content.top() + kArrowH);
            break;
        case kTqKitPopoverEdgeRight:
            content.setLeft(content.left() + kArrowH);
            break;
        case kTqKitPopoverEdgeAbove:
            content.setHeight(content.height() - kArrowH);
            break;
        default:
            break;
    }
    return content;
}

// The arrow sits on the side facing the anchor, opposite to where the popover lies. Values other
// than left, below and right are treated as above, with the arrow at the bottom.
std::uint32_t TqKitPopoverBackgroundView::arrowEdgeForPopoverEdge(std::uint32_t edge) {
    switch (edge) {
        case kTqKitPopoverEdgeLeft:
            return kTqKitPopoverEdgeRight;
        case kTqKitPopoverEdgeBelow:
            return kTqKitPopoverEdgeAbove;
        case kTqKitPopoverEdgeRight:
            return kTqKitPopoverEdgeLeft;
        default:
            return kTqKitPopoverEdgeBelow;
    }
}

// edge chooses the arrow's side, while contentEdge says on which side the content frame leaves
// room for it. frame and anchor must be in the same coordinates, with y growing downwards as usual
// in Qt.
QPainterPath TqKitPopoverBackgroundView::outlinePath(std::uint32_t edge, std::uint32_t contentEdge,
                                                     const QRectF& frame, const QRectF& anchor) {
    // The outline was laid out with y growing upwards (the bottom is the
    // origin, the arrow's lower limit is measured from it, halves round
    // down upwards). It is worked out that way here and every point is
    // mirrored once into Qt's coordinates.
    const qreal height = frame.y() + frame.height();
    const std::uint32_t arrow = arrowEdgeForPopoverEdge(edge);
    const QRectF content = integralRect(
        tq::flippedRect(contentViewFrameForBackgroundFrame(frame, contentEdge), height));
    const qreal minX = content.x();
    const qreal minY = content.y();
    const qreal maxX = minX + content.width();
    const qreal maxY = minY + content.height();
    const QRectF target = tq::flippedRect(anchor, height);
    // The arrow's tip stays on the middle of the anchor even when arrowBase has to shift or
    // shorten the base near a corner; the arrow then leans.
    const qreal midX = floor(target.x() + target.width() * 0.5);
    const qreal midY = floor(target.y() + target.height() * 0.5);

    qreal left = 0;
    qreal right = 0;
    qreal low = 0;
    qreal high = 0;
    // Only the pair along the arrow's side is worked out. The other one stays 0 and is not read
    // below.
    if (arrow == kTqKitPopoverEdgeBelow || arrow == kTqKitPopoverEdgeAbove) {
        std::tie(left, right) = arrowBase(midX, maxX - kRadius, false);
    } else {
        std::tie(low, high) = arrowBase(midY, maxY - kRadius, true);
    }

    QPainterPath path;
    // Mirrors a point back: in a frame with y 0 and height 130, a working y of 120 becomes 10, ten
    // points below the top.
    auto at = [height](qreal x, qreal y) { return QPointF(x, height - y); };
    // A quarter circle of the corner about (cx, cy), clockwise on screen
    // from `from` degrees (counter-clockwise from three o'clock).
    auto corner = [&](qreal cx, qreal cy, qreal from) {
        // arcTo first draws a line from the current point to the start of the arc. The straight
        // sides come from that, so they have no lineTo of their own.
        path.arcTo(QRectF(at(cx, cy) - QPointF(kRadius, kRadius), QSizeF(2 * kRadius, 2 * kRadius)),
                   from, -90);
    };
    // Starts near the bottom of the left side and goes round clockwise on screen, adding the arrow
    // when its side is reached. The left side is climbed, so its arrow goes from low to high; the
    // right side is descended, so there it goes from high to low.
    path.moveTo(at(minX, floor(minY + kRadius)));
    if (arrow == kTqKitPopoverEdgeLeft) {
        path.lineTo(at(minX, low));
        path.lineTo(at(floor(minX - kArrowH), midY));
        path.lineTo(at(minX, high));
    }
    corner(floor(minX + kRadius), floor(maxY - kRadius), 180);
    if (arrow == kTqKitPopoverEdgeAbove) {
        path.lineTo(at(left, maxY));
        path.lineTo(at(midX, floor(maxY + kArrowH)));
        path.lineTo(at(right, maxY));
    }
    corner(floor(maxX - kRadius), floor(maxY - kRadius), 90);
    if (arrow == kTqKitPopoverEdgeRight) {
        path.lineTo(at(maxX, high));
        path.lineTo(at(floor(maxX + kArrowH), midY));
        path.lineTo(at(maxX, low));
    }
    corner(floor(maxX - kRadius), floor(minY + kRadius), 0);
    if (arrow == kTqKitPopoverEdgeBelow) {
        path.lineTo(at(right, minY));
        path.lineTo(at(midX, floor(minY - kArrowH)));
        path.lineTo(at(left, minY));
    }
    corner(floor(minX + kRadius), floor(minY + kRadius), -90);
    return path;
}

TqKitPopoverBackgroundView::TqKitPopoverBackgroundView(const QRectF& frame,
                                                       std::uint32_t popoverEdge,
                                                       const QRectF& screenOriginRect,
                                                       QWidget* parent)
    : QWidget(parent), popoverEdge_(popoverEdge), screenOriginRect_(screenOriginRect) {
    setGeometry(frame.toRect());
}

void TqKitPopoverBackgroundView::setFillColor(const QColor& color) {
    fillColor_ = color;
    update();
}

QPainterPath TqKitPopoverBackgroundView::newPopoverPathForEdge(std::uint32_t edge,
                                                               const QRectF& frame) const {
    // The stored anchor is in global coordinates, so the result depends on where the view is at
    // this moment. The view must already sit in its positioned window, and a path made earlier
    // does not follow a later move.
    const QRectF anchor(QPointF(mapFromGlobal(screenOriginRect_.topLeft())),
                        screenOriginRect_.size());
    return outlinePath(edge, popoverEdge_, frame, anchor);
}

void TqKitPopoverBackgroundView::setSquareFrame(bool square) {
    squareFrame_ = square;
    update();
}

void TqKitPopoverBackgroundView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Fills the corners and the strip beside the arrow as well; the clipping view painted
    // afterwards clears them.
    painter.fillRect(event->rect(), fillColor_);
    if (squareFrame_) {
        painter.setPen(kSquareFrameEdge);
        painter.setBrush(Qt::NoBrush);
        // drawRect with a one pixel pen covers one pixel more than the given width and height.
        // Without the -1 the right and bottom lines would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

QSizeF TqKitPopoverBackgroundClass::sizeForBackgroundViewWithContentSize(QSizeF contentSize,
                                                                         std::uint32_t edge) const {
    return TqKitPopoverBackgroundView::sizeForBackgroundViewWithContentSize(contentSize, edge);
}

QRectF TqKitPopoverBackgroundClass::contentViewFrameForBackgroundFrame(const QRectF& frame,
                                                                       std::uint32_t edge) const {
    return TqKitPopoverBackgroundView::contentViewFrameForBackgroundFrame(frame, edge);
}

TqKitPopoverBackgroundView* TqKitPopoverBackgroundClass::backgroundViewForContentSize(
    QSizeF contentSize, std::uint32_t edge, const QRectF& originScreenRect) const {
    // The view is created without a parent at the origin, so the caller has to put it into a
    // window. The anchor rectangle is passed on in screen coordinates.
    return new TqKitPopoverBackgroundView(
        QRectF(QPointF(0, 0), sizeForBackgroundViewWithContentSize(contentSize, edge)), edge,
        originScreenRect);
}

TqKitPopoverClippingView::TqKitPopoverClippingView(QWidget* parent) : QWidget(parent) {
    // This view covers the whole background, so without the attribute it would take the mouse
    // events meant for the content below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TqKitPopoverClippingView::setClippingPath(const std::optional<QPainterPath>& path) {
    // An equal path causes no repaint. An empty optional means that nothing is clipped.
    if (path == clippingPath_) {
        return;
    }
    clippingPath_ = path;
    update();
}

void TqKitPopoverClippingView::paintEvent(QPaintEvent* /*event*/) {
    if (!clippingPath_) {
        return;
    }
    QPainterPath outside;
    // With the odd-even rule a point inside both the rectangle and the outline counts twice and is
    // left out. What gets filled is the area between the two.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(rect());
    outside.addPath(*clippingPath_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces the pixels, alpha included. With the default mode, painting a
    // transparent colour would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillPath(outside, Qt::transparent);
}

#include "moc_TqKitPopoverBackgroundView.cpp"
