#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "TqProtocol/Org/TqModelOrgStruct.h"

// One node of the member picker's organisation outline: the directory's
// node, the row's state (tq::pickerRow: 0, 1 or 3; a department shown
// without its check image is still stored as 0 or 1) and the children,
// absent until the department's children were loaded (member entries
// first, then departments, each in the directory's order).
//
// The root department is an item too, but no row: its children are the
// outline's top level. Items are owned by their parent; `parent` and `row`
// are kept by the tree.
//
// Kept true by the push rules below: a department in state 1 has every
// loaded descendant in state 1 or 3.
class TqGroupCreateOrgItem {
public:
    explicit TqGroupCreateOrgItem(TqModelOrgStruct node, std::int32_t selectType = 0)
        : orgStruct(std::move(node)), selectType(selectType) {}

    bool isDepartment() const { return orgStruct.type == TqModelOrgStruct::kDepartment; }
    bool isLoaded() const { return children.has_value(); }

    // The item's parent row: null for a top-level row and for the root.
    TqGroupCreateOrgItem* parentRow() const {
        return parent != nullptr && parent->parent != nullptr ? parent : nullptr;
    }
    // Replaces the children (taking their parent and row).
    void setChildren(std::vector<std::unique_ptr<TqGroupCreateOrgItem>> items);

    TqModelOrgStruct orgStruct;
    std::int32_t selectType = 0;
    std::optional<std::vector<std::unique_ptr<TqGroupCreateOrgItem>>> children;
    TqGroupCreateOrgItem* parent = nullptr;
    // The index among the parent's children.
    int row = 0;
    // Lives as long as the item: an answer for a replaced item is dropped.
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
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
