/*
 * Holds a text with an ordered list of attribute runs that cover it without gaps. Each setter
 * hands a small lambda to apply, which cuts the runs at both ends of the range, changes those
 * inside it and joins equal neighbours again.
 */
#include "Controls/TqAttributedString.h"

#include <algorithm>
#include <utility>

TqAttributedString::TqAttributedString(QString text, const TqTextAttributes& attributes)
    : text_(std::move(text)) {
    // An empty text gets no run at all; attributesAt relies on this.
    if (!text_.isEmpty()) {
        runs_.push_back({0, length(), attributes});
    }
}

const TqTextAttributes& TqAttributedString::attributesAt(int index) const {
    static const TqTextAttributes kNone;
    if (runs_.empty()) {
        return kNone;
    }
    // Runs are in order, so the first one ending after the index holds it; a negative index gets
    // the first run.
    for (const auto& run : runs_) {
        if (index < run.start + run.length) {
            return run.attributes;
        }
    }
    return runs_.back().attributes;
}

void TqAttributedString::splitAt(int position) {
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
        // Strict on both sides: a position on a run's edge cuts nothing, so no empty run arises.
        if (position > it->start && position < it->start + it->length) {
            // The tail is measured before the head is shortened: a run 0..10 cut at 4 gives
            // lengths 4 and 6.
            Run tail{position, it->start + it->length - position, it->attributes};
            it->length = position - it->start;
            runs_.insert(it + 1, std::move(tail));
            return;
        }
    }
}

void TqAttributedString::mergeRuns() {
    std::vector<Run> merged;
    merged.reserve(runs_.size());
    for (auto& run : runs_) {
        if (!merged.empty() && merged.back().attributes == run.attributes) {
            merged.back().length += run.length;
        } else {
            merged.push_back(std::move(run));
        }
    }
    runs_ = std::move(merged);
}

template <class Apply>
void TqAttributedString::apply(int start, int length, Apply change) {
    const int begin = std::clamp(start, 0, this->length());
    // Start -3 with length 5 becomes 0..2; a negative length becomes an empty range.
    const int end = std::clamp(start + std::max(length, 0), begin, this->length());
    if (begin == end) {
        return;
    }
    // After both cuts a run lies wholly inside or wholly outside the range.
    splitAt(begin);
    splitAt(end);
    for (auto& run : runs_) {
        if (run.start >= begin && run.start + run.length <= end) {
            change(run.attributes);
        }
    }
    mergeRuns();
}

void TqAttributedString::setFont(const std::optional<QFont>& font, int start, int length) {
    apply(start, length, [&](TqTextAttributes& attributes) { attributes.font = font; });
}

void TqAttributedString::setColor(const std::optional<QColor>& color, int start, int length) {
    apply(start, length, [&](TqTextAttributes& attributes) { attributes.color = color; });
}

void TqAttributedString::setShadow(const std::optional<TqTextShadow>& shadow, int start,
                                   int length) {
    apply(start, length, [&](TqTextAttributes& attributes) { attributes.shadow = shadow; });
}

void TqAttributedString::setParagraphStyle(const std::optional<TqParagraphStyle>& paragraph,
                                           int start, int length) {
    apply(start, length, [&](TqTextAttributes& attributes) { attributes.paragraph = paragraph; });
}
