/*
 * Checks the rules for who may remove whom, who sees the add entry and which rows have a context
 * menu, as plain function calls without a window or services. A small world of group, members and
 * user id is built for each role, and the answer of showsAddEntry is passed on to canMemberDelete,
 * as one rule feeds the other.
 */
#include "UI/Contacts/TqGroupRoles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names the roles for the tests; groupRolesMember turns them into the role codes of the model,
// with Plain as the fallback.
enum class GroupRole { Owner, Assistant, Plain };

TqModelGroupMember groupRolesMember(const std::string& id, GroupRole role) {
    TqModelGroupMember member;
    member.userUniId = id;
    member.name = id;
    member.roleCode = role == GroupRole::Owner       ? TqModelGroupMember::kRoleCreator
                      : role == GroupRole::Assistant ? TqModelGroupMember::kRoleManager
                                                     : TqModelGroupMember::kRoleMember;
    return member;
}

// The user "me" in a group owned by "boss", with "aide" an assistant and
// "pal" a plain member; `myRole` decides who "me" is.
struct GroupRolesWorld {
    TqModelGroup group;
    std::vector<TqModelGroupMember> members;
    std::string userId;
};

// For Owner the user is "boss" and the list has three members. For the other roles "me" is put in
// front, which gives four, so no id is listed twice.
GroupRolesWorld groupRolesWorld(GroupRole myRole, std::int32_t maintainType) {
    GroupRolesWorld world;
    world.userId = myRole == GroupRole::Owner ? "boss" : "me";
    world.group.creatorUniId = "boss";
    world.group.maintainType = maintainType;
    if (myRole != GroupRole::Owner) {
        world.members.push_back(groupRolesMember("me", myRole));
    }
    world.members.push_back(groupRolesMember("boss", GroupRole::Owner));
    world.members.push_back(groupRolesMember("aide", GroupRole::Assistant));
    world.members.push_back(groupRolesMember("pal", GroupRole::Plain));
    return world;
}

}  // namespace

TEST(TqGroupRolesTest, RemovalByUserMemberAndMaintainType) {
    struct Case {
        GroupRole user;
        std::int32_t maintainType;
        // Whether the user may remove boss, aide and pal, in that order. The owner column is false
        // throughout.
        bool owner, assistant, plain;
    };
    // maintainType matters only to a plain user: with 0 they may remove another plain member, with
    // 1 nobody. Owner and assistant get the same rights in both rows.
    const Case cases[] = {
        {GroupRole::Owner, 0, false, true, true},
        {GroupRole::Owner, 1, false, true, true},
        {GroupRole::Assistant, 0, false, false, true},
        {GroupRole::Assistant, 1, false, false, true},
        {GroupRole::Plain, 0, false, false, true},
        {GroupRole::Plain, 1, false, false, false},
    };
    for (const auto& c : cases) {
        const auto world = groupRolesWorld(c.user, c.maintainType);
        // Computed once per case and handed to each removal check. For a plain user it is what
        // separates the two maintainType rows.
        const bool addEntry = TqGroupRoles::showsAddEntry(world.group, world.members, world.userId);
        auto may = [&](const std::string& id) {
            const auto* member = TqGroupRoles::ownMember(world.members, id);
            // An unlisted id gives a null member and counts as not removable, so a mistyped id
            // would read as a refusal.
            return member != nullptr &&
                   TqGroupRoles::canMemberDelete(*member, world.group, world.userId, addEntry);
        };
        // All cases share the checks below, so a failure needs this text to tell which one it was;
        // the user appears as 0, 1 or 2 for Owner, Assistant and Plain.
        SCOPED_TRACE(testing::Message()
                     << "user " << static_cast<int>(c.user) << " maintainType " << c.maintainType);
        EXPECT_EQ(may("boss"), c.owner);
        EXPECT_EQ(may("aide"), c.assistant);
        EXPECT_EQ(may("pal"), c.plain);
        // Nobody removes themselves.
        EXPECT_FALSE(may(world.userId));
    }
}

TEST(TqGroupRolesTest, AddEntryForOpenGroupsAndManagers) {
    EXPECT_TRUE(TqGroupRoles::showsAddEntry(groupRolesWorld(GroupRole::Plain, 0).group,
                                            groupRolesWorld(GroupRole::Plain, 0).members, "me"));
    // With maintainType 1 the role alone has to open the entry; the plain user below, in the same
    // kind of group, does not get it.
    for (GroupRole role : {GroupRole::Owner, GroupRole::Assistant}) {
        const auto world = groupRolesWorld(role, 1);
        EXPECT_TRUE(TqGroupRoles::showsAddEntry(world.group, world.members, world.userId));
    }
    const auto plain = groupRolesWorld(GroupRole::Plain, 1);
    EXPECT_FALSE(TqGroupRoles::showsAddEntry(plain.group, plain.members, plain.userId));
    // Not listed at all (the answer lacks the user): only an open group.
    EXPECT_FALSE(TqGroupRoles::showsAddEntry(plain.group, {}, plain.userId));
}

TEST(TqGroupRolesTest, OwnerByCreatorIdNotByListedRole) {
    TqModelGroup group;
    group.creatorUniId = "boss";
    EXPECT_TRUE(TqGroupRoles::isOwner(group, "boss"));
    EXPECT_FALSE(TqGroupRoles::isOwner(group, "me"));
    // A group without a creator has no owner, not even for an empty user id, so two missing values
    // must not count as a match.
    EXPECT_FALSE(TqGroupRoles::isOwner(TqModelGroup{}, ""));
}

TEST(TqGroupRolesTest, ContextMenuOnlyForOtherMembers) {
    const auto pal = groupRolesMember("pal", GroupRole::Plain);
    EXPECT_TRUE(TqGroupRoles::hasContextMenu(pal, false, "me"));
    EXPECT_FALSE(
        TqGroupRoles::hasContextMenu(groupRolesMember("me", GroupRole::Plain), false, "me"));
    // The entry has a name but no user id; the true passed below is what marks it as the entry.
    TqModelGroupMember entry;
    entry.name = "添加成员";
    EXPECT_FALSE(TqGroupRoles::hasContextMenu(entry, true, "me"));
    // A member called like the entry is still a member.
    auto namesake = groupRolesMember("namesake", GroupRole::Plain);
    namesake.name = "添加成员";
    EXPECT_TRUE(TqGroupRoles::hasContextMenu(namesake, false, "me"));
}
