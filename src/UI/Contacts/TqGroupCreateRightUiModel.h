#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "UI/Contacts/TqPickerCard.h"

// One entry of the member picker's chosen list: a department, an
// organisation member (its member node: a node the search list made holds
// only orgMember, with structId 0), a personal contact or a conversation.
// The window makes, orders and removes the entries; the right-hand rows
// (TqGroupCreateRightMemberCellView) show them.
class TqGroupCreateRightUiModel {
public:
    enum Kind : std::int32_t {
        kDepartment = 0,
        kOrgMember = 1,
        kContact = 2,
        kConversation = 3,
    };

    static TqGroupCreateRightUiModel department(TqModelOrgStruct node);
    static TqGroupCreateRightUiModel orgMember(TqModelOrgStruct node);
    // The same over a node held elsewhere (the outline's), shared, not copied.
    static TqGroupCreateRightUiModel department(std::shared_ptr<const TqModelOrgStruct> node);
    static TqGroupCreateRightUiModel orgMember(std::shared_ptr<const TqModelOrgStruct> node);
    static TqGroupCreateRightUiModel contact(TqModelContact contact);
    static TqGroupCreateRightUiModel conversation(TqModelConversation conversation);

    std::int32_t rightType() const { return rightType_; }

    // The person: the contact (kind 2) or the member node's member (kind 1);
    // none for departments and conversations.
    std::optional<TqPickerCard> baseCard() const;
    // The node of a department or a member (kinds 0 and 1), else null.
    const TqModelOrgStruct* orgStruct() const { return node_.get(); }
    // The conversation (kind 3), else null.
    const TqModelConversation* conversation() const { return conversation_.get(); }
    // The contact (kind 2), else null.
    const TqModelContact* contactCard() const { return contact_.get(); }

private:
    explicit TqGroupCreateRightUiModel(std::int32_t kind) : rightType_(kind) {}

    std::int32_t rightType_;
    // Shared and never changed: an entry is copied and moved about the
    // chosen list (thousands at a department's break-up) for the price of a
    // pointer. One of them is set, each of its own size (a break-up makes
    // thousands of member entries: none pays for a conversation's room).
    std::shared_ptr<const TqModelOrgStruct> node_;
    std::shared_ptr<const TqModelContact> contact_;
    std::shared_ptr<const TqModelConversation> conversation_;
};
