#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Controls/TqKit.h"
#include "Controls/TqKitPopoverBackgroundView.h"
#include "Controls/TqKitPopoverGeometry.h"

namespace {

// The screen of these cases: its visible area, y down, and the same area
// with y growing upwards (origin at its bottom), where the layout's
// formulas are written.
constexpr qreal kScreenHeight = 700;
const QRectF kVisible(0, 0, 1000, 700);

QRectF up(const QRectF& rect) { return tq::flippedRect(rect, kScreenHeight); }

// The frame of `size` at `edge` of `anchor`, as the layout states it (y up).
QRectF layoutFrame(const QRectF& a, QSizeF s, std::uint32_t edge) {
    const qreal w = s.width();
    const qreal h = s.height();
    switch (edge) {
        case 0:
            return {a.x() - w, a.y() + a.height() / 2 - std::floor(h / 2), w, h};
        case 1:
            return {a.x() + a.width() / 2 - std::floor(w / 2), a.y() - h, w, h};
        case 2:
            return {a.x() + a.width(), a.y() + a.height() / 2 - std::floor(h / 2), w, h};
        default:
            return {a.x() + a.width() / 2 - std::floor(w / 2), a.y() + a.height(), w, h};
    }
}

// The layout's push onto the visible area (y up): left and bottom, then
// top and right win.
QRectF layoutPush(QRectF f, const QRectF& v) {
    f.moveLeft(std::max(f.x(), v.x()));
    f.moveTop(std::max(f.y(), v.y()));
    if (f.y() + f.height() > v.y() + v.height()) {
        f.moveTop(v.y() + v.height() - f.height());
    }
    if (f.x() + f.width() > v.x() + v.width()) {
        f.moveLeft(v.x() + v.width() - f.width());
    }
    return f;
}

QSizeF backgroundSize(QSizeF content, std::uint32_t edge) {
    return TqKitPopoverBackgroundView::sizeForBackgroundViewWithContentSize(content, edge);
}

TEST(TqKitPopoverGeometryTest, TheEdgeFallsBackInItsOrderAndIsPushedOnWhenNothingFits) {
    struct Case {
        const char* what;
        QRectF anchor;  // y down
        QSizeF content;
        std::uint32_t preferred;
        std::uint32_t expectedEdge;
        bool pushed;
    };
    const std::vector<Case> cases = {
        {"room everywhere: left", {480, 340, 40, 20}, {200, 100}, 0, 0, false},
        {"room everywhere: below", {480, 340, 40, 20}, {200, 100}, 1, 1, false},
        {"room everywhere: right", {480, 340, 40, 20}, {200, 100}, 2, 2, false},
        {"room everywhere: above", {480, 340, 40, 20}, {200, 100}, 3, 3, false},
        {"odd height centred the layout's way", {480, 340, 40, 21}, {200, 101}, 0, 0, false},
        {"left leaves the screen's left side", {100, 340, 40, 20}, {200, 100}, 0, 2, false},
        {"below leaves the screen's bottom", {480, 650, 40, 20}, {200, 100}, 1, 3, false},
        {"right leaves the screen's right side", {900, 340, 40, 20}, {200, 100}, 2, 0, false},
        {"above leaves the screen's top", {480, 50, 40, 20}, {200, 100}, 3, 1, false},
        {"neither vertical side fits", {400, 10, 40, 680}, {200, 100}, 1, 2, false},
        {"neither horizontal side fits", {100, 300, 800, 20}, {200, 100}, 0, 3, false},
        {"above nor below, right nor left", {10, 10, 980, 680}, {200, 100}, 3, 3, true},
        {"nothing fits below", {10, 10, 980, 680}, {200, 100}, 1, 1, true},
        {"larger than the screen", {300, 300, 40, 20}, {1200, 900}, 2, 2, true},
    };
    for (const Case& c : cases) {
        const auto placement =
            tq::popover::place(c.anchor, c.content, c.preferred, kVisible, &backgroundSize);
        QRectF expected =
            layoutFrame(up(c.anchor), backgroundSize(c.content, c.expectedEdge), c.expectedEdge);
        if (c.pushed) {
            expected = layoutPush(expected, up(kVisible));
        }
        EXPECT_EQ(placement.edge, c.expectedEdge) << c.what;
        EXPECT_EQ(placement.frame, up(expected)) << c.what;
    }
}

TEST(TqKitPopoverGeometryTest, AnUnknownEdgeHasNoFrameAndAScreenlessAnchorEndsAtTheOrigin) {
    EXPECT_EQ(tq::popover::frameForEdge({10, 10, 10, 10}, {50, 50}, 5), QRectF());
    // No window: anchor and visible area are empty, the preferred edge is
    // pushed into the empty area.
    const auto placement = tq::popover::place({}, {200, 100}, 1, {}, &backgroundSize);
    EXPECT_EQ(placement.edge, 1u);
    EXPECT_EQ(placement.frame, QRectF(-202, 0, 202, 114));
}

TEST(TqKitPopoverGeometryTest, TheBackgroundMakesRoomForTheArrowOnTheSideFacingTheAnchor) {
    struct Case {
        std::uint32_t edge;
        QSizeF size;
        QRectF content;  // y down, inside the background
        std::uint32_t arrowEdge;
    };
    const std::vector<Case> cases = {
        {0, {214, 102}, {1, 1, 200, 100}, 2},  {1, {202, 114}, {1, 13, 200, 100}, 3},
        {2, {214, 102}, {13, 1, 200, 100}, 0}, {3, {202, 114}, {1, 1, 200, 100}, 1},
        {7, {202, 114}, {1, 1, 200, 112}, 1},
    };
    for (const Case& c : cases) {
        const QSizeF size =
            TqKitPopoverBackgroundView::sizeForBackgroundViewWithContentSize({200, 100}, c.edge);
        EXPECT_EQ(size, c.size) << c.edge;
        EXPECT_EQ(TqKitPopoverBackgroundView::contentViewFrameForBackgroundFrame(
                      QRectF(QPointF(0, 0), size), c.edge),
                  c.content)
            << c.edge;
        EXPECT_EQ(TqKitPopoverBackgroundView::arrowEdgeForPopoverEdge(c.edge), c.arrowEdge)
            << c.edge;
    }
}

// The outline as a polygon, in order, without repeated points.
std::vector<QPointF> outlinePoints(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (const QPointF& point : path.toFillPolygon()) {
        if (points.empty() || points.back() != point) {
            points.push_back(point);
        }
    }
    return points;
}

bool hasRun(const std::vector<QPointF>& points, const std::vector<QPointF>& run) {
    return std::search(points.begin(), points.end(), run.begin(), run.end()) != points.end();
}

TEST(TqKitPopoverGeometryTest, TheArrowPointsAtTheAnchorsMiddleAndStaysClearOfTheCorners) {
    struct Case {
        const char* what;
        std::uint32_t edge;
        qreal anchorMiddle;          // along the arrow's side, y down
        std::vector<QPointF> arrow;  // base end, tip, base end (y down)
    };
    // Backgrounds for a 200 × 100 content: 202 × 114 with the arrow on top
    // (edge 1) or bottom (edge 3), 214 × 102 with it on the left (edge 2)
    // or right (edge 0). The base sits on the content's side (1 inside the
    // border), the tip 12 beyond it.
    const std::vector<Case> cases = {
        {"top, centred", 1, 101, {{89, 13}, {101, 1}, {113, 13}}},
        {"top, near the right corner: shorter by the overflow",
         1,
         185,
         {{173, 13}, {185, 1}, {195, 13}}},
        {"top, near the left corner: shorter by twice the shortfall",
         1,
         10,
         {{6, 13}, {10, 1}, {14, 13}}},
        {"bottom, centred", 3, 101, {{113, 101}, {101, 113}, {89, 101}}},
        {"left, centred", 2, 51, {{13, 63}, {1, 51}, {13, 39}}},
        // The lower end (the bottom on screen) is tested first, from the
        // background's bottom.
        {"left, near the bottom corner", 2, 87, {{13, 96}, {1, 87}, {13, 78}}},
        {"right, near the top corner", 0, 12, {{201, 7}, {213, 12}, {201, 24}}},
    };
    for (const Case& c : cases) {
        const bool horizontal = c.edge == 1 || c.edge == 3;
        const QSizeF size =
            TqKitPopoverBackgroundView::sizeForBackgroundViewWithContentSize({200, 100}, c.edge);
        const QRectF anchor = horizontal
                                  ? QRectF(c.anchorMiddle - 5, c.edge == 1 ? -30 : 130, 10, 20)
                                  : QRectF(c.edge == 2 ? -40 : 230, c.anchorMiddle - 5, 20, 10);
        const QPainterPath path = TqKitPopoverBackgroundView::outlinePath(
            c.edge, c.edge, QRectF(QPointF(0, 0), size), anchor);
        const auto points = outlinePoints(path);
        EXPECT_TRUE(hasRun(points, c.arrow)) << c.what;
        // One tip; every other point on or inside the content's sides.
        const QRectF content = TqKitPopoverBackgroundView::contentViewFrameForBackgroundFrame(
            QRectF(QPointF(0, 0), size), c.edge);
        EXPECT_EQ(std::count_if(points.begin(), points.end(),
                                [&](QPointF p) { return !content.contains(p); }),
                  1)
            << c.what;
    }
}

TEST(TqKitPopoverGeometryTest, EverythingOutsideTheOutlineIsTransparent) {
    // A popover below its anchor, the anchor centred above it.
    TqKitPopoverBackgroundView background(QRectF(0, 0, 202, 114), 1, {});
    // As in the popover's see-through window.
    background.setAttribute(Qt::WA_TranslucentBackground);
    auto* clipping = new TqKitPopoverClippingView(&background);
    clipping->setGeometry(background.rect());
    clipping->setClippingPath(TqKitPopoverBackgroundView::outlinePath(
        1, 1, QRectF(background.rect()), QRectF(96, -30, 10, 20)));
    const QImage image = background.grab().toImage();
    struct Probe {
        QPoint at;
        bool opaque;
    };
    const std::vector<Probe> probes = {
        {{0, 113}, false},   // the bottom left corner
        {{201, 13}, false},  // the top right corner
        {{1, 14}, false},    // inside the rounded corner's cut
        {{20, 5}, false},    // beside the arrow
        {{101, 5}, true},    // inside the arrow, near its tip
        {{101, 60}, true},   // the middle
        {{100, 112}, true},  // just inside the bottom side
        {{201, 60}, false},  // the border outside the content
    };
    for (const Probe& probe : probes) {
        const QColor pixel = image.pixelColor(probe.at);
        if (probe.opaque) {
            EXPECT_EQ(pixel, QColor(Qt::white)) << probe.at.x() << "," << probe.at.y();
        } else {
            EXPECT_EQ(pixel.alpha(), 0) << probe.at.x() << "," << probe.at.y();
        }
    }
}

TEST(TqKitPopoverGeometryTest, AClippingViewWithoutAPathDrawsNothing) {
    QWidget base;
    base.resize(40, 40);
    base.setAutoFillBackground(true);
    base.setPalette(QPalette(Qt::red));
    auto* clipping = new TqKitPopoverClippingView(&base);
    clipping->setGeometry(base.rect());
    EXPECT_EQ(base.grab().toImage().pixelColor(20, 20), QColor(Qt::red));
}

}  // namespace
