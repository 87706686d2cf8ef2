/*
 * Builds the entries of the chosen list and reads the person back out of them. Each factory sets
 * the kind and fills the one pointer that belongs to it; those given a value move it into a new
 * shared const object, those given a shared pointer keep the caller's object alive.
 */
#include "UI/Contacts/TqGroupCreateRightUiModel.h"

#include <utility>

TqGroupCreateRightUiModel TqGroupCreateRightUiModel::department(TqModelOrgStruct node) {
    TqGroupCreateRightUiModel entry(kDepartment);
    entry.node_ = std::make_shared<const TqModelOrgStruct>(std::move(node));
    return entry;
}

TqGroupCreateRightUiModel TqGroupCreateRightUiModel::orgMember(TqModelOrgStruct node) {
    TqGroupCreateRightUiModel entry(kOrgMember);
    entry.node_ = std::make_shared<const TqModelOrgStruct>(std::move(node));
    return entry;
}

TqGroupCreateRightUiModel TqGroupCreateRightUiModel::department(
    std::shared_ptr<const TqModelOrgStruct> node) {
    TqGroupCreateRightUiModel entry(kDepartment);
    entry.node_ = std::move(node);
    return entry;
}

TqGroupCreateRightUiModel TqGroupCreateRightUiModel::orgMember(
    std::shared_ptr<const TqModelOrgStruct> node) {
    TqGroupCreateRightUiModel entry(kOrgMember);
    entry.node_ = std::move(node);
    return entry;
}

TqGroupCreateRightUiModel TqGroupCreateRightUiModel::contact(TqModelContact contact) {
    TqGroupCreateRightUiModel entry(kContact);
    entry.contact_ = std::make_shared<const TqModelContact>(std::move(contact));
    return entry;
}

TqGroupCreateRightUiModel TqGroupCreateRightUiModel::conversation(
    TqModelConversation conversation) {
    TqGroupCreateRightUiModel entry(kConversation);
    entry.conversation_ = std::make_shared<const TqModelConversation>(std::move(conversation));
    return entry;
}

// The kind is tested first because departments hold a node too. The pointer is tested as well,
// since a factory accepts a null node and a node may lack its orgMember; both end in nullopt.
std::optional<TqPickerCard> TqGroupCreateRightUiModel::baseCard() const {
    if (rightType_ == kContact) {
        if (const auto* contact = contactCard()) {
            return TqPickerCard::of(*contact);
        }
    }
    if (rightType_ == kOrgMember) {
        if (const auto* node = orgStruct(); node != nullptr && node->orgMember) {
            return TqPickerCard::of(static_cast<const TqModelBaseCard&>(*node->orgMember));
        }
    }
    return std::nullopt;
}
