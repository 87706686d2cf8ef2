#pragma once

#include <string>
#include <vector>

#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Group/TqModelGroupMember.h"

// Who may do what in a group, without widgets: the member list, the
// administration dialog and the settings panel ask the same questions.
// `userId` is the user's own `userUniId` in the group's organisation.
namespace TqGroupRoles {

// The group's owner is the user whose id is the group's creator id.
bool isOwner(const TqModelGroup& group, const std::string& userId);
// The user's own member among `members` (nullptr when not listed).
const TqModelGroupMember* ownMember(const std::vector<TqModelGroupMember>& members,
                                    const std::string& userId);
// The member list offers its add entry in open groups (maintainType 0),
// and otherwise to the owner and the assistants.
bool showsAddEntry(const TqModelGroup& group, const std::vector<TqModelGroupMember>& members,
                   const std::string& userId);
// Whether the user may remove `member`, in this order: never the user;
// always for the owner; never an owner or an assistant; for anybody who
// sees the add entry; else exactly in open groups.
bool canMemberDelete(const TqModelGroupMember& member, const TqModelGroup& group,
                     const std::string& userId, bool listShowsAddEntry);
// A listed member with an id other than the user's gets a context menu;
// the user's own row and the add entry get none.
bool hasContextMenu(const TqModelGroupMember& member, bool isAddEntry, const std::string& userId);

}  // namespace TqGroupRoles
