#pragma once

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Group/TqModelGroup.h"

// The rules of the my-groups page that need no widget.
namespace tq::contacts {

// The page's three filters, left to right.
enum class GroupFilter { kAll, kCreated, kJoined };

// The groups of the group conversations (dialog type 0) of a conversation
// list, in the list's order, and how many of them the user created.
struct MyGroups {
    std::vector<TqModelGroup> groups;
    std::size_t created = 0;
    // The conversations left out for lack of their group, as "dialog id,
    // name" pairs.
    std::vector<std::pair<std::string, std::string>> withoutGroup;
};
MyGroups myGroupsOf(const std::vector<TqModelConversation>& conversations,
                    const std::string& userUniId);

// Whether the user created it (by the creator's id; none: joined).
bool isCreatedBy(const TqModelGroup& group, const std::string& userUniId);
// The groups of one filter, in their order.
std::vector<TqModelGroup> groupsOfFilter(const std::vector<TqModelGroup>& groups,
                                         GroupFilter filter, const std::string& userUniId);

// "全部群组（%d）", "我创建的（%d）", "我加入的（%d）".
QString groupFilterTitle(GroupFilter filter, const MyGroups& mine);
// A row's lines: the name or "..."; "(%d)  群主：%@".
QString groupRowName(const TqModelGroup& group);
QString groupRowOwnerLine(std::int32_t memberCount, const TqModelGroup& group);

}  // namespace tq::contacts
