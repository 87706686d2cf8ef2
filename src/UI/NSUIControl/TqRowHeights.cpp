/*
 * Keeps the rows as a treap stored in one array: nodes link by index, -1 stands for no node, and a
 * row's number is not stored but follows from the subtree sizes met on the way down. Insertion and
 * removal cut the tree with split and join the pieces with merge, while a height change walks down
 * to its node; these paths call pull on the way back, so sizes and sums stay right. Lookups
 * descend once from root_ using those totals. Slots of removed rows wait in free_ until a later
 * build takes them.
 */
#include "UI/NSUIControl/TqRowHeights.h"

#include <algorithm>
#include <functional>

void TqRowHeights::assign(std::vector<int> heights) {
    nodes_.clear();
    // The free slots index the array just emptied, so they have to go with it.
    free_.clear();
    root_ = build(heights);
}

// A nonzero seed never becomes 0 through these steps, so the sequence does not get stuck.
std::uint32_t TqRowHeights::nextPriority() {
    // xorshift32: priorities need only be spread, not secret.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
}

// Both children must be up to date already, so callers work from the bottom up.
void TqRowHeights::pull(int index) {
    Node& n = node(index);
    n.size = 1 + sizeOf(n.left) + sizeOf(n.right);
    n.sum = n.height + sumOf(n.left) + sumOf(n.right);
}

std::pair<int, int> TqRowHeights::split(int index, int rows) {
    if (index < 0) {
        return {-1, -1};
    }
    const int leftSize = sizeOf(node(index).left);
    if (rows <= leftSize) {
        const auto [first, rest] = split(node(index).left, rows);
        node(index).left = rest;
        pull(index);
        return {first, index};
    }
    // The node itself belongs to the first part here. With 3 rows on its left, a cut at 5 keeps
    // those 3 and the node and takes 5 - 3 - 1 = 1 more from the right.
    const auto [first, rest] = split(node(index).right, rows - leftSize - 1);
    node(index).right = first;
    pull(index);
    return {index, rest};
}

// The rows of `left` come before those of `right`. The root with the higher priority stays on top,
// which keeps the heap order that split and merge rely on for a shallow tree.
int TqRowHeights::merge(int left, int right) {
    if (left < 0) {
        return right;
    }
    if (right < 0) {
        return left;
    }
    if (node(left).priority > node(right).priority) {
        node(left).right = merge(node(left).right, right);
        pull(left);
        return left;
    }
    node(right).left = merge(left, node(right).left);
    pull(right);
    return right;
}

int TqRowHeights::buildRange(const std::vector<int>& heights, int first, int last) {
    if (first > last) {
        return -1;
    }
    const int middle = first + (last - first) / 2;
    int index = 0;
    if (free_.empty()) {
        index = static_cast<int>(nodes_.size());
        nodes_.emplace_back();
    } else {
        index = free_.back();
        free_.pop_back();
        node(index) = Node{};
    }
    node(index).height = std::max(0, heights[static_cast<std::size_t>(middle)]);
    // The recursion may grow nodes_ and move its contents, so no reference to the node is held
    // across these calls; it is looked up again by index.
    const int left = buildRange(heights, first, middle - 1);
    const int right = buildRange(heights, middle + 1, last);
    node(index).left = left;
    node(index).right = right;
    pull(index);
    return index;
}

int TqRowHeights::build(const std::vector<int>& heights) {
    const int root = buildRange(heights, 0, static_cast<int>(heights.size()) - 1);
    if (root < 0) {
        return root;
    }
    // Random priorities forming a heap over the balanced shape, as random
    // as priorities drawn one by one: n priorities drawn and sorted would
    // give the k-th node in breadth-first order about the (1 - k/n)
    // quantile, so each depth draws its own within its band of quantiles
    // (no sort: a reload of 10,000 rows does this every time).
    const auto n = static_cast<std::uint64_t>(heights.size());
    constexpr std::uint64_t kRange = std::uint64_t{1} << 32;
    std::vector<int> order{root};
    order.reserve(heights.size());
    std::size_t begin = 0;
    while (begin < order.size()) {
        const std::size_t end = order.size();
        // This depth's nodes are order[begin, end): ranks begin to end - 1.
        const std::uint64_t high = kRange * (n - begin) / n - 1;
        // For n = 3 the root draws from 2863311530 to 4294967295 and its two children from 0 to
        // 2863311529, so a parent always outranks its children.
        const std::uint64_t low = kRange * (n - end) / n;
        const std::uint64_t width = high - low + 1;
        for (std::size_t i = begin; i < end; ++i) {
            Node& made = node(order[i]);
            made.priority = static_cast<std::uint32_t>(low + nextPriority() % width);
            for (const int child : {made.left, made.right}) {
                if (child >= 0) {
                    order.push_back(child);
                }
            }
        }
        begin = end;
    }
    return root;
}

// A row below 0 or past the end runs off the tree and gives 0.
int TqRowHeights::height(int row) const {
    int index = root_;
    while (index >= 0) {
        const int leftSize = sizeOf(node(index).left);
        if (row < leftSize) {
            index = node(index).left;
        } else if (row == leftSize) {
            return node(index).height;
        } else {
            row -= leftSize + 1;
            index = node(index).right;
        }
    }
    return 0;
}

int TqRowHeights::top(int row) const {
    int sum = 0;
    int index = root_;
    row = std::clamp(row, 0, count());
    while (index >= 0) {
        const int leftSize = sizeOf(node(index).left);
        if (row <= leftSize) {
            index = node(index).left;
        } else {
            // With heights 10, 20, 30 the root is the 20: top(2) adds 10 + 20 here, goes right
            // with row 0 and returns 30.
            sum += sumOf(node(index).left) + node(index).height;
            row -= leftSize + 1;
            index = node(index).right;
        }
    }
    return sum;
}

// Needs a row inside the subtree, which set checks first; there is no test for an empty one.
void TqRowHeights::setAt(int index, int row, int height) {
    const int leftSize = sizeOf(node(index).left);
    if (row < leftSize) {
        setAt(node(index).left, row, height);
    } else if (row == leftSize) {
        node(index).height = height;
    } else {
        setAt(node(index).right, row - leftSize - 1, height);
    }
    pull(index);
}

void TqRowHeights::set(int row, int height) {
    if (row < 0 || row >= count()) {
        return;
    }
    setAt(root_, row, std::max(0, height));
}

void TqRowHeights::insert(int row, const std::vector<int>& heights) {
    if (heights.empty()) {
        return;
    }
    const auto [before, after] = split(root_, std::clamp(row, 0, count()));
    root_ = merge(merge(before, build(heights)), after);
}

// The subtree must be cut off the tree before this, since its slots may be handed out again by the
// next build.
void TqRowHeights::release(int index) {
    if (index < 0) {
        return;
    }
    release(node(index).left);
    release(node(index).right);
    free_.push_back(index);
}

void TqRowHeights::erase(int row, int count) {
    if (count <= 0) {
        return;
    }
    const auto [before, rest] = split(root_, std::clamp(row, 0, this->count()));
    // A count reaching past the end takes all the rows that are left.
    const auto [removed, after] = split(rest, count);
    release(removed);
    root_ = merge(before, after);
}

int TqRowHeights::rowAt(int y) const {
    if (y < 0 || y >= total()) {
        return -1;
    }
    int base = 0;
    int index = root_;
    while (index >= 0) {
        const Node& n = node(index);
        const int leftSum = sumOf(n.left);
        if (y < leftSum) {
            index = n.left;
        } else if (y < leftSum + n.height) {
            // With heights 10, 0, 30, y = 10 passes the first two rows, leaving y = 0 and base =
            // 2, and lands in row 2.
            return base + sizeOf(n.left);
        } else {
            y -= leftSum + n.height;
            base += sizeOf(n.left) + 1;
            index = n.right;
        }
    }
    return -1;
}
