/*
 * Picks the groups out of a conversation list, narrows them to those the user created or joined,
 * and makes the page's texts, all without state. myGroupsOf collects the groups and counts the
 * created ones in one pass; the titles use these counts and the filter goes over the groups again.
 * Both ask isCreatedBy, so for the same user id a title's number agrees with the length of its
 * list.
 */
#include "UI/Contacts/TqMyGroupsRules.h"

#include "Controls/TqKit.h"

namespace tq::contacts {

namespace {
constexpr std::int32_t kGroupConversationType = 0;
}  // namespace

bool isCreatedBy(const TqModelGroup& group, const std::string& userUniId) {
    // The has_value test keeps a group without a creator id from matching an empty user id.
    return group.creatorUniId.has_value() && *group.creatorUniId == userUniId;
}

MyGroups myGroupsOf(const std::vector<TqModelConversation>& conversations,
                    const std::string& userUniId) {
    MyGroups mine;
    for (const TqModelConversation& conversation : conversations) {
        if (conversation.dialogType != kGroupConversationType) {
            continue;
        }
        if (!conversation.group) {
            mine.withoutGroup.emplace_back(conversation.dialogId.value_or(std::string()),
                                           conversation.name.value_or(std::string()));
            continue;
        }
        mine.groups.push_back(*conversation.group);
        if (isCreatedBy(*conversation.group, userUniId)) {
            ++mine.created;
        }
    }
    return mine;
}

std::vector<TqModelGroup> groupsOfFilter(const std::vector<TqModelGroup>& groups,
                                         GroupFilter filter, const std::string& userUniId) {
    if (filter == GroupFilter::kAll) {
        return groups;
    }
    std::vector<TqModelGroup> chosen;
    for (const TqModelGroup& group : groups) {
        // One comparison serves both remaining filters: a created group gives true == false under
        // kJoined and is left out, true == true under kCreated and is kept.
        if (isCreatedBy(group, userUniId) == (filter == GroupFilter::kCreated)) {
            chosen.push_back(group);
        }
    }
    return chosen;
}

QString groupFilterTitle(GroupFilter filter, const MyGroups& mine) {
    std::size_t count = mine.groups.size();
    const char* format = "全部群组（%d）";
    if (filter == GroupFilter::kCreated) {
        count = mine.created;
        format = "我创建的（%d）";
    } else if (filter == GroupFilter::kJoined) {
        // This can't drop below zero, as created counts a part of groups: 5 groups with 2 created
        // give 3.
        count = mine.groups.size() - mine.created;
        format = "我加入的（%d）";
    }
    return tq::uiText(format).replace(QStringLiteral("%d"), QString::number(count));
}

QString groupRowName(const TqModelGroup& group) {
    const std::string name = group.name.value_or(std::string());
    return name.empty() ? QStringLiteral("...") : QString::fromStdString(name);
}

QString groupRowOwnerLine(std::int32_t memberCount, const TqModelGroup& group) {
    // The owner's name goes in last, so a "%d" inside a name stays as typed and is not replaced by
    // the count.
    return tq::uiText("(%d)  群主：%@")
        .replace(QStringLiteral("%d"), QString::number(memberCount))
        .replace(QStringLiteral("%@"), QString::fromStdString(group.creatorName.value_or("")));
}

}  // namespace tq::contacts
