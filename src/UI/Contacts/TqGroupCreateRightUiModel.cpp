#include "UI/Contacts/TqGroupCreateRightUiModel.h"

TqGroupCreateRightUiModel TqGroupCreateRightUiModel::department(TqModelOrgStruct node) {
    return {kDepartment, std::move(node)};
}

TqGroupCreateRightUiModel TqGroupCreateRightUiModel::orgMember(TqModelOrgStruct node) {
    return {kOrgMember, std::move(node)};
}

TqGroupCreateRightUiModel TqGroupCreateRightUiModel::contact(TqModelContact contact) {
    return {kContact, std::move(contact)};
}

TqGroupCreateRightUiModel TqGroupCreateRightUiModel::conversation(
    TqModelConversation conversation) {
    return {kConversation, std::move(conversation)};
}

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
