#pragma once

#include <vector>

// The heights of a list's rows and where each row starts, for lists of
// tens of thousands of rows whose heights change one at a time (a message
// that loads its picture, a row that wraps after a resize): the tops are
// prefix sums kept in a Fenwick tree, so a height change, a row's top and
// the row under a point cost O(log n). Appending rows costs O(log n) each;
// inserting or removing elsewhere rebuilds in O(n). Heights below 0 count
// as 0. Plain data, any thread that owns it.
class TqRowHeights {
public:
    // Replaces every row.
    void assign(std::vector<int> heights);
    void clear() { assign({}); }

    int count() const { return static_cast<int>(heights_.size()); }
    int height(int row) const { return heights_[static_cast<std::size_t>(row)]; }
    // The top of `row`: the sum of the heights before it; `row` may be
    // count(), giving the total.
    int top(int row) const;
    int total() const { return top(count()); }

    void set(int row, int height);
    // `heights` come in before `row` (which may be count()).
    void insert(int row, const std::vector<int>& heights);
    void erase(int row, int count);

    // The row whose span [top, top + height) holds `y`; -1 outside all rows.
    // Rows of height 0 hold no point.
    int rowAt(int y) const;

private:
    void rebuild();

    std::vector<int> heights_;
    // tree_[i] (1-based) sums the heights of rows (i - lowbit(i), i].
    std::vector<int> tree_{0};
};
