#pragma once

#include <QtCore/QRect>

#include <optional>
#include <vector>

// The geometry of a path bar (TqPathBarView): elements sized to their
// texts laid out from x 0, each but the last followed by an arrow and a
// gap; the strip scrolled within a narrower view by its two arrows, half a
// view at a time. Plain values in points, y downwards.
struct TqPathBarLayout {
    static constexpr int kHeight = 20;
    static constexpr int kArrowSize = 12;
    static constexpr int kArrowTop = 3;
    static constexpr int kGapAfterArrow = 6;

    struct Element {
        QRect button;
        // After every element but the last.
        std::optional<QRect> arrow;
    };

    // The elements for texts of these widths (whole points, rounded up).
    static std::vector<Element> elements(const std::vector<int>& textWidths);
    // The strip's width: the right edge of its last element.
    static int stripWidth(const std::vector<Element>& elements);

    // Where a new strip starts: at its end when wider than the view.
    static int initialOffset(int stripWidth, int visibleWidth);
    // One click on the left (right) arrow: half the visible width, not past
    // the start (end).
    static int scrolledLeft(int offset, int visibleWidth);
    static int scrolledRight(int offset, int visibleWidth, int stripWidth);
    // Each arrow hides at its end of the strip.
    static bool leftArrowHidden(int offset);
    static bool rightArrowHidden(int offset, int visibleWidth, int stripWidth);
};
