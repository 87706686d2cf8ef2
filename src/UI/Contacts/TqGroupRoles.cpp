/*
 * Answers permission questions from the group, its members and the user's id alone, keeping no
 * state. canMemberDelete builds on isOwner, but takes the list's add-entry state as an argument
 * instead of working it out.
 */
#include "UI/Contacts/TqGroupRoles.h"

namespace TqGroupRoles {

bool isOwner(const TqModelGroup& group, const std::string& userId) {
    // Without the empty test, an unknown user would match a group without a creator id, as both
    // read "".
    return !userId.empty() && group.creatorUniId.value_or(std::string()) == userId;
}

const TqModelGroupMember* ownMember(const std::vector<TqModelGroupMember>& members,
                                    const std::string& userId) {
    if (userId.empty()) {
        return nullptr;
    }
    for (const auto& member : members) {
        if (member.userUniId.value_or(std::string()) == userId) {
            // Points into the caller's vector, so it is valid only while that vector lives
            // unchanged.
            return &member;
        }
    }
    return nullptr;
}

bool showsAddEntry(const TqModelGroup& group, const std::vector<TqModelGroupMember>& members,
                   const std::string& userId) {
    if (group.maintainType == 0) {
        return true;
    }
    const TqModelGroupMember* own = ownMember(members, userId);
    return own != nullptr && own->isManager();
}

bool canMemberDelete(const TqModelGroupMember& member, const TqModelGroup& group,
                     const std::string& userId, bool listShowsAddEntry) {
    const std::string memberId = member.userUniId.value_or(std::string());
    if (memberId.empty() || memberId == userId) {
        return false;
    }
    if (isOwner(group, userId)) {
        return true;
    }
    // With maintainType 1, an assistant who sees the add entry may remove a plain member, but
    // stops here for another assistant.
    if (member.isManager()) {
        return false;
    }
    if (listShowsAddEntry) {
        return true;
    }
    return group.maintainType == 0;
}

bool hasContextMenu(const TqModelGroupMember& member, bool isAddEntry, const std::string& userId) {
    const std::string memberId = member.userUniId.value_or(std::string());
    return !isAddEntry && !memberId.empty() && memberId != userId;
}

}  // namespace TqGroupRoles
