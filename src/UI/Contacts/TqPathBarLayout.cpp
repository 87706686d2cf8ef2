/*
 * Lays a path's elements out in one row and works out how far that row may scroll. The functions
 * keep no state, so the caller holds the offset and passes the widths in again for each question.
 * Offsets count from the strip's left edge, and the functions that return one never go below 0.
 */
#include "UI/Contacts/TqPathBarLayout.h"

#include <algorithm>

std::vector<TqPathBarLayout::Element> TqPathBarLayout::elements(
    const std::vector<int>& textWidths) {
    std::vector<Element> laid;
    laid.reserve(textWidths.size());
    int x = 0;
    for (std::size_t i = 0; i < textWidths.size(); ++i) {
        Element element;
        // Widths 30 and 40 give buttons at 0 and 48 (30 + 12 + 6), with the arrow at 30; a
        // negative width counts as 0.
        element.button = QRect(x, 0, std::max(0, textWidths[i]), kHeight);
        x = element.button.x() + element.button.width();
        if (i + 1 < textWidths.size()) {
            element.arrow = QRect(x, kArrowTop, kArrowSize, kArrowSize);
            x += kArrowSize + kGapAfterArrow;
        }
        laid.push_back(element);
    }
    return laid;
}

int TqPathBarLayout::stripWidth(const std::vector<Element>& elements) {
    if (elements.empty()) {
        return 0;
    }
    // QRect::right() would be one less than this sum.
    const QRect& last = elements.back().button;
    return last.x() + last.width();
}

int TqPathBarLayout::initialOffset(int stripWidth, int visibleWidth) {
    return std::max(0, stripWidth - visibleWidth);
}

int TqPathBarLayout::scrolledLeft(int offset, int visibleWidth) {
    return std::max(0, offset - visibleWidth / 2);
}

int TqPathBarLayout::scrolledRight(int offset, int visibleWidth, int stripWidth) {
    // The outer max matters for a strip narrower than its view, where the inner limit is negative.
    return std::max(0, std::min(stripWidth - visibleWidth, offset + visibleWidth / 2));
}

bool TqPathBarLayout::leftArrowHidden(int offset) { return offset <= 0; }

bool TqPathBarLayout::rightArrowHidden(int offset, int visibleWidth, int stripWidth) {
    return offset + visibleWidth >= stripWidth;
}
