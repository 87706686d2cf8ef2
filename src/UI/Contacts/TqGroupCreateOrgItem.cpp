/*
 * Builds the organisation outline as a tree of items and applies the rules by which a choice
 * spreads through it. Each answer becomes one block that owns its items and shares its nodes;
 * items point to their node, block and parent by plain pointers, so neither the vectors of nodes
 * nor those of items may grow or be reordered once filled. The functions in tq::orgOutline walk
 * this tree through children() and parentRow() and change only selectType.
 */
#include "UI/Contacts/TqGroupCreateOrgItem.h"

#include <utility>

#include "UI/Contacts/TqPickerRowState.h"

TqGroupCreateOrgItem::TqGroupCreateOrgItem(const TqModelOrgStruct& node, std::int32_t state,
                                           TqGroupCreateOrgChildren* block,
                                           TqGroupCreateOrgItem* parent, int row)
    : selectType(state), parent(parent), row(row), node_(&node), block_(block) {}

TqGroupCreateOrgItem::TqGroupCreateOrgItem(TqGroupCreateOrgItem&&) noexcept = default;
TqGroupCreateOrgItem& TqGroupCreateOrgItem::operator=(TqGroupCreateOrgItem&&) noexcept = default;
TqGroupCreateOrgItem::~TqGroupCreateOrgItem() = default;

// The aliasing constructor of shared_ptr points at one node but counts as an owner of the whole
// answer. A single kept node therefore holds all members and departments of that answer in memory.
std::shared_ptr<const TqModelOrgStruct> TqGroupCreateOrgItem::sharedOrgStruct() const {
    // Owned with the answer's other nodes.
    return std::shared_ptr<const TqModelOrgStruct>(block_->nodes, node_);
}

std::size_t TqGroupCreateOrgItem::childCount() const {
    return children_ ? children_->items.size() : 0;
}

std::span<TqGroupCreateOrgItem> TqGroupCreateOrgItem::children() const {
    return children_ ? std::span<TqGroupCreateOrgItem>(children_->items)
                     : std::span<TqGroupCreateOrgItem>();
}

void TqGroupCreateOrgItem::setChildren(std::vector<TqModelOrgStruct> members,
                                       std::vector<TqModelOrgStruct> departments,
                                       const StateOf& stateOf) {
    auto block = std::make_unique<TqGroupCreateOrgChildren>();
    auto nodes = std::make_shared<TqGroupCreateOrgNodes>();
    nodes->members = std::move(members);
    nodes->departments = std::move(departments);
    block->nodes = nodes;
    // Made in place once: the items' addresses never change.
    block->items.reserve(nodes->members.size() + nodes->departments.size());
    // The index runs on across both kinds: with 3 members and 2 departments, the members get rows
    // 0 to 2 and the departments 3 and 4.
    int index = 0;
    for (const auto* kind : {&nodes->members, &nodes->departments}) {
        for (const TqModelOrgStruct& node : *kind) {
            block->items.emplace_back(node, stateOf(node), block.get(), this, index++);
        }
    }
    // The old block lives until here, so stateOf can still look at the former children. Replacing
    // it destroys those items and expires their alive tokens, while nodes shared elsewhere stay.
    children_ = std::move(block);
}

std::unique_ptr<TqGroupCreateOrgChildren> TqGroupCreateOrgItem::takeChildren() {
    // Moving from the unique_ptr leaves it null, so isLoaded() is false from here on.
    return std::move(children_);
}

// The token belongs to the block this item lies in, not to its children: reloading the item's own
// children leaves it valid, reloading its parent's ends it.
std::weak_ptr<const bool> TqGroupCreateOrgItem::aliveToken() const { return block_->alive; }

TqGroupCreateOrgTree::TqGroupCreateOrgTree(TqModelOrgStruct root)
    : block_(std::make_unique<TqGroupCreateOrgChildren>()) {
    auto nodes = std::make_shared<TqGroupCreateOrgNodes>();
    nodes->departments.push_back(std::move(root));
    block_->nodes = nodes;
    // The root has no parent, and parentRow() uses that to answer null for its children, so upward
    // walks stop below the root.
    block_->items.emplace_back(nodes->departments.front(), tq::pickerRow::kUnchosen, block_.get(),
                               nullptr, 0);
}

namespace tq::orgOutline {

namespace {

bool takesPush(const TqGroupCreateOrgItem& item, std::int32_t state) {
    return item.selectType != state && item.selectType != tq::pickerRow::kFixed;
}

}  // namespace

void pushDown(TqGroupCreateOrgItem& item, std::int32_t state) {
    // Iterative: a deep tree must not run out of stack.
    std::vector<TqGroupCreateOrgItem*> pending{&item};
    while (!pending.empty()) {
        TqGroupCreateOrgItem* at = pending.back();
        pending.pop_back();
        // Stopping at a department already in state 1 misses nothing, since its loaded descendants
        // are all 1 or 3. Pushing 1 into a department at 0 with children 0, 3 and 1 changes the
        // department and the first child only.
        if (!takesPush(*at, state)) {
            continue;
        }
        at->selectType = state;
        const auto children = at->children();
        // Pushed in reverse so that the first child is on top of the stack and is handled first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back(&*it);
        }
    }
}

TqGroupCreateOrgItem* pushUp(TqGroupCreateOrgItem& item, std::int32_t state) {
    TqGroupCreateOrgItem* highest = nullptr;
    for (TqGroupCreateOrgItem* at = &item; at != nullptr; at = at->parentRow()) {
        if (!takesPush(*at, state)) {
            break;
        }
        at->selectType = state;
        // One chosen child does not make its department chosen, so a choice ends after the
        // starting item.
        if (state == tq::pickerRow::kChosen) {
            return nullptr;
        }
        // With a member in B and B in A, all at 1, pushing 0 from the member clears all three and
        // answers A. If A is already 0, the answer is B.
        highest = at;
    }
    return highest;
}

TqGroupCreateOrgItem* unchooseDepartment(TqGroupCreateOrgItem& item) {
    // The item's own subtree goes first; the climb then starts at the parent, because the item
    // already stands at 0 and pushUp would stop on it at once.
    pushDown(item, tq::pickerRow::kUnchosen);
    TqGroupCreateOrgItem* parent = item.parentRow();
    return parent == nullptr ? nullptr : pushUp(*parent, tq::pickerRow::kUnchosen);
}

TqGroupCreateOrgItem* find(TqGroupCreateOrgItem& from, std::int64_t structId) {
    std::vector<TqGroupCreateOrgItem*> pending{&from};
    while (!pending.empty()) {
        TqGroupCreateOrgItem* at = pending.back();
        pending.pop_back();
        if (at->orgStruct().structId == structId) {
            return at;
        }
        const auto children = at->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back(&*it);
        }
    }
    return nullptr;
}

}  // namespace tq::orgOutline
