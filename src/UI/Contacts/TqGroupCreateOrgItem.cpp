#include "UI/Contacts/TqGroupCreateOrgItem.h"

#include <utility>

#include "UI/Contacts/TqPickerRowState.h"

void TqGroupCreateOrgItem::setChildren(std::vector<std::unique_ptr<TqGroupCreateOrgItem>> items) {
    int index = 0;
    for (const auto& child : items) {
        child->parent = this;
        child->row = index++;
    }
    children = std::move(items);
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
        if (!takesPush(*at, state)) {
            continue;
        }
        at->selectType = state;
        if (at->children) {
            for (auto it = at->children->rbegin(); it != at->children->rend(); ++it) {
                pending.push_back(it->get());
            }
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
        if (state == tq::pickerRow::kChosen) {
            return nullptr;
        }
        highest = at;
    }
    return highest;
}

TqGroupCreateOrgItem* unchooseDepartment(TqGroupCreateOrgItem& item) {
    pushDown(item, tq::pickerRow::kUnchosen);
    TqGroupCreateOrgItem* parent = item.parentRow();
    return parent == nullptr ? nullptr : pushUp(*parent, tq::pickerRow::kUnchosen);
}

TqGroupCreateOrgItem* find(TqGroupCreateOrgItem& from, std::int64_t structId) {
    std::vector<TqGroupCreateOrgItem*> pending{&from};
    while (!pending.empty()) {
        TqGroupCreateOrgItem* at = pending.back();
        pending.pop_back();
        if (at->orgStruct.structId == structId) {
            return at;
        }
        if (at->children) {
            for (auto it = at->children->rbegin(); it != at->children->rend(); ++it) {
                pending.push_back(it->get());
            }
        }
    }
    return nullptr;
}

}  // namespace tq::orgOutline
