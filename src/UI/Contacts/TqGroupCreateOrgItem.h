#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "TqProtocol/Org/TqModelOrgStruct.h"

struct TqGroupCreateOrgChildren;

// One node of the member picker's organisation outline: the directory's
// node, the row's state (tq::pickerRow: 0, 1 or 3; a department shown
// without its check image is still stored as 0 or 1) and the children,
// absent until the department's children were loaded (member entries
// first, then departments, each in the directory's order).
//
// The items of one answer live in one block with the answer's nodes, as
// they came (a department of 20,000 members is two allocations, not
// 40,000); an item's node and its children stay where they are until its
// department's next answer replaces the block. The root department is an
// item too (TqGroupCreateOrgTree), but no row: its children are the
// outline's top level.
//
// The nodes themselves are shared, never changed: the chosen list's entries
// hold the nodes they show (a department broken up lists thousands of them)
// for the price of a pointer, and keep the answer's nodes alive after the
// outline let go of its items.
//
// Kept true by the push rules below: a department in state 1 has every
// loaded descendant in state 1 or 3.
class TqGroupCreateOrgItem {
public:
    // The state of a new child, from its node.
    using StateOf = std::function<std::int32_t(const TqModelOrgStruct& node)>;

    TqGroupCreateOrgItem(const TqModelOrgStruct& node, std::int32_t state,
                         TqGroupCreateOrgChildren* block, TqGroupCreateOrgItem* parent, int row);
    TqGroupCreateOrgItem(TqGroupCreateOrgItem&&) noexcept;
    TqGroupCreateOrgItem& operator=(TqGroupCreateOrgItem&&) noexcept;
    ~TqGroupCreateOrgItem();

    const TqModelOrgStruct& orgStruct() const { return *node_; }
    // The same node, held by whoever keeps it beyond the item.
    std::shared_ptr<const TqModelOrgStruct> sharedOrgStruct() const;
    bool isDepartment() const { return node_->type == TqModelOrgStruct::kDepartment; }
    bool isLoaded() const { return children_ != nullptr; }
    std::size_t childCount() const;
    // Empty until loaded.
    std::span<TqGroupCreateOrgItem> children() const;
    TqGroupCreateOrgItem& child(std::size_t index) const { return children()[index]; }

    // The item's parent row: null for a top-level row and for the root.
    TqGroupCreateOrgItem* parentRow() const {
        return parent != nullptr && parent->parent != nullptr ? parent : nullptr;
    }
    // Replaces the children by these nodes (kept as they are): one item per
    // member entry, then one per department, each in the state `stateOf`
    // gives it.
    void setChildren(std::vector<TqModelOrgStruct> members,
                     std::vector<TqModelOrgStruct> departments, const StateOf& stateOf);
    // Takes the children out (the item is unloaded), for their owner to
    // let go of them when nothing shows them any more.
    std::unique_ptr<TqGroupCreateOrgChildren> takeChildren();
    // Expires once the item is gone: an answer for a replaced item is
    // dropped.
    std::weak_ptr<const bool> aliveToken() const;

    std::int32_t selectType = 0;
    TqGroupCreateOrgItem* parent = nullptr;
    // The index among the parent's children.
    int row = 0;

private:
    const TqModelOrgStruct* node_;
    TqGroupCreateOrgChildren* block_;
    std::unique_ptr<TqGroupCreateOrgChildren> children_;
};

// One answer's nodes as they came, shared with the chosen list's entries.
struct TqGroupCreateOrgNodes {
    std::vector<TqModelOrgStruct> members;
    std::vector<TqModelOrgStruct> departments;
};

// One answer's rows below a department: its nodes and an item over each.
// Items never move once made.
struct TqGroupCreateOrgChildren {
    std::shared_ptr<const TqGroupCreateOrgNodes> nodes;
    std::vector<TqGroupCreateOrgItem> items;
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
};

// The outline's root item and everything loaded below it.
class TqGroupCreateOrgTree {
public:
    explicit TqGroupCreateOrgTree(TqModelOrgStruct root);
    TqGroupCreateOrgItem& root() const { return block_->items.front(); }

private:
    std::unique_ptr<TqGroupCreateOrgChildren> block_;
};

// The outline's state rules over a plain tree, without widgets. None of
// them redraws: the outline refreshes the cells on screen afterwards.
namespace tq::orgOutline {

// Pushes `state` down from `item`: an item already in the state, or fixed
// (3), stops there with everything below it; others take it and pass it to
// their loaded children.
void pushDown(TqGroupCreateOrgItem& item, std::int32_t state);

// Pushes `state` up from `item`: an item already in the state, or fixed,
// answers null; others take it. A choice (1) never climbs and answers
// null. Otherwise the parent row is tried the same way, and the answer is
// the highest item that changed (the item itself when no parent changed,
// also for a top-level row).
TqGroupCreateOrgItem* pushUp(TqGroupCreateOrgItem& item, std::int32_t state);

// A department unchosen by its check: it and its loaded descendants turn
// to 0, then every department above it up to the first one already 0 or
// fixed (or the top level). Answers the highest ancestor that changed, or
// null when none did.
TqGroupCreateOrgItem* unchooseDepartment(TqGroupCreateOrgItem& item);

// Depth first from `from` (itself first, then each child in order): the
// first loaded item with that structId, or null.
TqGroupCreateOrgItem* find(TqGroupCreateOrgItem& from, std::int64_t structId);

}  // namespace tq::orgOutline
