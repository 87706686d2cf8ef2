#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The heights of a list's rows and where each row starts, for lists of
// tens of thousands of rows that change a little at a time (a message that
// loads its picture, a page of older messages loaded above, a row that
// moves): the rows are the in-order nodes of a balanced tree (a treap with
// random priorities) whose nodes keep the sums of their subtrees, so a
// height change, an insertion or removal of k rows, a row's top and the row
// under a point each cost O(log n) (plus O(k log k) for the k rows).
// Heights below 0 count as 0. Plain data, any thread that owns it.
class TqRowHeights {
public:
    // Replaces every row.
    void assign(std::vector<int> heights);
    void clear() { assign({}); }

    int count() const { return root_ < 0 ? 0 : nodes_[static_cast<std::size_t>(root_)].size; }
    int height(int row) const;
    // The top of `row`: the sum of the heights before it; `row` may be
    // count(), giving the total.
    int top(int row) const;
    int total() const { return root_ < 0 ? 0 : nodes_[static_cast<std::size_t>(root_)].sum; }

    void set(int row, int height);
    // `heights` come in before `row` (which may be count()).
    void insert(int row, const std::vector<int>& heights);
    void erase(int row, int count);

    // The row whose span [top, top + height) holds `y`; -1 outside all rows.
    // Rows of height 0 hold no point.
    int rowAt(int y) const;

private:
    struct Node {
        int height = 0;
        int sum = 0;   // of the subtree
        int size = 1;  // rows in the subtree
        std::uint32_t priority = 0;
        int left = -1;
        int right = -1;
    };

    Node& node(int index) { return nodes_[static_cast<std::size_t>(index)]; }
    const Node& node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }
    int sizeOf(int index) const { return index < 0 ? 0 : node(index).size; }
    int sumOf(int index) const { return index < 0 ? 0 : node(index).sum; }
    void pull(int index);
    // The first `rows` rows of the subtree, and the rest.
    std::pair<int, int> split(int index, int rows);
    int merge(int left, int right);
    // A balanced subtree of these rows with valid priorities.
    int build(const std::vector<int>& heights);
    int buildRange(const std::vector<int>& heights, int first, int last);
    void setAt(int index, int row, int height);
    void release(int index);
    std::uint32_t nextPriority();

    std::vector<Node> nodes_;
    std::vector<int> free_;
    int root_ = -1;
    std::uint32_t seed_ = 0x9e3779b9u;
};
