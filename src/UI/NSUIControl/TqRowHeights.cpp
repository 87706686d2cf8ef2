#include "UI/NSUIControl/TqRowHeights.h"

#include <algorithm>
#include <bit>

namespace {

std::size_t lowbit(std::size_t i) { return i & (~i + 1); }

}  // namespace

void TqRowHeights::assign(std::vector<int> heights) {
    heights_ = std::move(heights);
    for (int& height : heights_) {
        height = std::max(0, height);
    }
    rebuild();
}

void TqRowHeights::rebuild() {
    const std::size_t n = heights_.size();
    tree_.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        tree_[i] += heights_[i - 1];
        if (const std::size_t parent = i + lowbit(i); parent <= n) {
            tree_[parent] += tree_[i];
        }
    }
}

int TqRowHeights::top(int row) const {
    int sum = 0;
    for (auto i = static_cast<std::size_t>(std::clamp(row, 0, count())); i > 0; i -= lowbit(i)) {
        sum += tree_[i];
    }
    return sum;
}

void TqRowHeights::set(int row, int height) {
    height = std::max(0, height);
    const int delta = height - heights_[static_cast<std::size_t>(row)];
    heights_[static_cast<std::size_t>(row)] = height;
    if (delta == 0) {
        return;
    }
    for (auto i = static_cast<std::size_t>(row) + 1; i < tree_.size(); i += lowbit(i)) {
        tree_[i] += delta;
    }
}

void TqRowHeights::insert(int row, const std::vector<int>& heights) {
    if (row < count()) {
        heights_.insert(heights_.begin() + row, heights.begin(), heights.end());
        for (auto& height : heights_) {
            height = std::max(0, height);
        }
        rebuild();
        return;
    }
    // At the end the entries before stay valid: each new entry is its own
    // height plus the rows its span covers before it.
    for (int height : heights) {
        height = std::max(0, height);
        heights_.push_back(height);
        const std::size_t i = heights_.size();
        const int covered = top(static_cast<int>(i - 1)) - top(static_cast<int>(i - lowbit(i)));
        tree_.push_back(height + covered);
    }
}

void TqRowHeights::erase(int row, int count) {
    const auto first = heights_.begin() + row;
    heights_.erase(first, first + count);
    if (row == this->count()) {
        // From the end: no entry left covers a removed row.
        tree_.resize(heights_.size() + 1);
    } else {
        rebuild();
    }
}

int TqRowHeights::rowAt(int y) const {
    if (y < 0 || y >= total()) {
        return -1;
    }
    // The largest p whose top (sum of the first p rows) is at most y.
    std::size_t position = 0;
    int remaining = y;
    for (std::size_t step = std::bit_floor(heights_.size()); step > 0; step >>= 1) {
        const std::size_t next = position + step;
        if (next < tree_.size() && tree_[next] <= remaining) {
            position = next;
            remaining -= tree_[next];
        }
    }
    return static_cast<int>(position);
}
