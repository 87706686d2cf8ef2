/*
 * Writes group data to an organisation's store and tells observers about it once it is stored. The
 * calls share one path: an empty list returns true at once, the domain's store is opened, the rows
 * are written in a single transaction, and notifications go out only after it has committed. The
 * conversation entries to announce are collected inside the transaction and dropped when it rolls
 * back. Removing members turns into removing the whole group when the own user is among them. The
 * object keeps no group data between calls, only the platform manager and the lookup of the own
 * user id.
 */
#include "Business/Group/TqGroupStore.h"

#include <map>
#include <utility>

#include "Business/Conversation/TqDialogRows.h"
#include "Business/TqBuzEvents.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"

namespace {

// The group's conversation entry, made or refreshed in the caller's
// transaction, showing the group with the own do-not-disturb value. Without
// the conversation table the entry is made from the group alone.
TqModelConversation groupConversation(const TqPlatform& platform, TqDBConnection& db,
                                      const TqModelGroup& group, std::int32_t isForbidSMS) {
    // The value is set on a copy, because the caller's group is const and is also what the
    // conversation table receives. Only the announced entry carries the changed value; the table
    // is given the group as it came.
    auto shown = std::make_shared<TqModelGroup>(group);
    shown->isForbidSMS = isForbidSMS;
    TqModelConversation entry;
    if (auto* conversations = platform.dbWithClass<TqDBConversation>()) {
        entry = conversations->addConversationGroup(db, group);
    } else {
        entry.dialogId = group.dialogId;
        entry.dialogType = group.getDialogType();
        entry.name = group.name;
        entry.photoResId = group.photoResId;
    }
    // Set after both branches: the result of addConversationGroup replaces the whole entry and
    // would discard a group set earlier.
    entry.group = std::move(shown);
    return entry;
}

void postConversations(const std::string& domain, std::vector<TqModelConversation> entries) {
    TqNotification::post(
        domain, TqUpdateConversationEvent{std::move(entries), TqConversationUpdate::groupData});
}

// The open store of the domain with its group table, or nothing (logged).
struct OpenStore {
    std::shared_ptr<TqPlatform> platform;
    TqDBGroup* groups = nullptr;
};
std::optional<OpenStore> openStore(TqPlatMgr& platMgr, const std::string& domain,
                                   const char* operation) {
    // The shared pointer travels with the raw table pointer taken from it, so the platform stays
    // alive while a caller uses `groups`. An unknown domain and a platform without the group table
    // both leave `groups` null and end in the same warning.
    OpenStore store{platMgr.platformWithDomain(domain), nullptr};
    if (store.platform) {
        store.groups = store.platform->dbWithClass<TqDBGroup>();
    }
    if (!store.groups) {
        TQLOG_WARN("%s without an open store:%s", operation, domain.c_str());
        return std::nullopt;
    }
    return store;
}

}  // namespace

TqGroupStore::TqGroupStore(TqPlatMgr& platMgr, OwnUserLookup ownUser)
    : platMgr_(platMgr), ownUser_(std::move(ownUser)) {}

bool TqGroupStore::dealAddGroups(const std::vector<TqModelGroup>& groups,
                                 const std::string& domain) const {
    if (groups.empty()) {
        return true;
    }
    auto store = openStore(platMgr_, domain, "dealAddGroups");
    if (!store) {
        return false;
    }
    // Looked up once before the transaction, since the same id is compared with the members of
    // each group.
    const auto own = ownUserUniId(domain);
    std::vector<TqModelConversation> entries;
    const bool committed = store->groups->inTransactionCatchException([&](TqDBConnection& db) {
        for (const auto& group : groups) {
            store->groups->addGroup(db, group);
            // Starts again at -1 for each group, so one group's value cannot carry over to the
            // next. With own id u1 and members u2 (value 0) and u1 (value 1) the entry gets 1;
            // without a row for u1, or without an own id, it stays -1.
            std::int32_t isForbidSMS = -1;
            // An absent member list counts as an empty one, so a group that came without members
            // still gets its own row and its conversation entry. The invited units below are
            // treated the same way.
            for (const auto& member : group.members.value_or(std::vector<TqModelGroupMember>{})) {
                store->groups->addGroupMember(db, member);
                if (own && member.userUniId == own) {
                    isForbidSMS = member.forbidSmsDown;
                }
            }
            for (const auto& unit :
                 group.invitedGroups.value_or(std::vector<TqModelQunInvitedGroup>{})) {
                store->groups->updateInvitedGroup(db, unit);
            }
            entries.push_back(groupConversation(*store->platform, db, group, isForbidSMS));
        }
    });
    if (committed) {
        postConversations(domain, std::move(entries));
    }
    return committed;
}

bool TqGroupStore::dealUpdateGroup(const TqModelGroup& group, const std::string& domain,
                                   const std::string& type) const {
    auto store = openStore(platMgr_, domain, "dealUpdateGroup");
    if (!store) {
        return false;
    }
    std::vector<TqModelConversation> entries;
    const bool committed = store->groups->inTransactionCatchException([&](TqDBConnection& db) {
        store->groups->updateGroup(db, group);
        // No member rows are at hand here, so the own user's value is unknown and -1 is passed.
        entries.push_back(groupConversation(*store->platform, db, group, -1));
    });
    if (!committed) {
        TQLOG_ERROR("dealUpdateGroup rolled back:%s", group.dialogId.value_or("").c_str());
        return false;
    }
    postConversations(domain, std::move(entries));

    TqNotification::post(domain, TqUpdateGroupEvent{group.dialogId.value_or(""), group, type});
    return true;
}

bool TqGroupStore::dealRemoveGroups(const std::vector<std::string>& dialogIds,
                                    const std::string& domain) const {
    if (dialogIds.empty()) {
        return true;
    }
    auto store = openStore(platMgr_, domain, "dealRemoveGroups");
    if (!store) {
        return false;
    }
    // Invited units stay: they are the server's record of whom the group
    // invited, not the user's data.
    const bool committed = store->groups->inTransactionCatchException([&](TqDBConnection& db) {
        // All dialogs share the transaction: when the third of three fails, the first two stay
        // stored as well and no removal is announced.
        for (const auto& dialogId : dialogIds) {
            store->groups->deleteGroupByDialogId(db, dialogId);
            store->groups->removeGroupMemberByDialogId(db, dialogId);
            tqRemoveDialogRows(*store->platform, db, dialogId);
        }
    });
    if (committed) {
        tqPostRemoveConversations(domain, dialogIds);
    }
    return committed;
}

bool TqGroupStore::dealRemoveQunMembers(const std::vector<std::string>& userUniIds,
                                        const std::string& dialogId,
                                        const std::string& domain) const {
    if (userUniIds.empty()) {
        return true;
    }
    // Checked before this call opens a store, because dealRemoveGroups opens its own and runs its
    // own transaction. With own id u1 and the list u2, u1 the whole group goes; u2 needs no mark,
    // as the group's member rows go with it.
    if (const auto own = ownUserUniId(domain)) {
        for (const auto& userUniId : userUniIds) {
            if (userUniId == *own) {
                // The user left or was removed: the group is no longer theirs.
                return dealRemoveGroups({dialogId}, domain);
            }
        }
    }
    auto store = openStore(platMgr_, domain, "dealRemoveQunMembers");
    if (!store) {
        return false;
    }
    const bool committed = store->groups->inTransactionCatchException([&](TqDBConnection& db) {
        for (const auto& userUniId : userUniIds) {
            store->groups->removeGroupMemberByUserUniId(db, userUniId, dialogId);
        }
    });
    if (!committed) {
        TQLOG_ERROR("dealRemoveQunMembers rolled back:%s", dialogId.c_str());
        return false;
    }
    // The event's member list is empty: it tells observers which dialog changed, not which members
    // left.
    TqNotification::post(domain, TqModifyGroupMembersEvent{dialogId, {}});
    return true;
}

bool TqGroupStore::dealModifyQunMembers(std::vector<TqModelGroupMember> members,
                                        const std::string& dialogId,
                                        const std::string& domain) const {
    if (members.empty()) {
        return true;
    }
    auto store = openStore(platMgr_, domain, "dealModifyQunMembers");
    if (!store) {
        return false;
    }
    const bool committed = store->groups->inTransactionCatchException([&](TqDBConnection& db) {
        // The list was taken by value and is changed in place, so a dialog id filled in here is
        // both stored and carried by the event below. A member that already has a dialog id keeps
        // it.
        for (auto& member : members) {
            if (!member.dialogId) {
                member.dialogId = dialogId;
                TQLOG_ERROR("modifyqunmember dialogId:%s, member:%s", dialogId.c_str(),
                            member.name.value_or("").c_str());
            }
            // The row is replaced whole: a removed mark gives way to the
            // member's current status.
            store->groups->addGroupMember(db, member);
        }
    });
    if (!committed) {
        TQLOG_ERROR("dealModifyQunMembers rolled back:%s", dialogId.c_str());
        return false;
    }
    TqNotification::post(domain, TqModifyGroupMembersEvent{dialogId, std::move(members)});
    return true;
}
