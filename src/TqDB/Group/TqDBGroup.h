#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBBase.h"
#include "TqProtocol/Group/TqModelGroup.h"

// The groups of one organisation's database (tables qunGroup, groupMember
// and qunInvitedGroup): the groups the user belongs to with their unread
// mention and reply marks, their members (a removed member stays, with
// status 1, so that lookups by user still find it) and the organisation
// units invited into them. Rows come back as the group models.
//
// Operations whose first parameter is a connection run in the caller's
// transaction on the write queue; the others run their own block. Writes
// answer whether their statement succeeded (a failure is logged, never
// thrown); reads answer nothing or empty lists when a query fails.
class TqDBGroup final : public TqDBBase {
public:
    static constexpr std::string_view getName() { return "TqDBGroup"; }
    std::string_view tableClassName() const override { return getName(); }

    // The CREATE texts, as sqlite_master keeps them.
    static constexpr const char* kCreateGroupSql =
        "CREATE TABLE qunGroup (dialogId text PRIMARY KEY, groupId integer, name text, type "
        "integer, photoResId text, nameByUser text, createTime integer, creatorUserId integer, "
        "creatorUniId text, creatorLoginName text, creatorName text, vipFlag integer, vipCapacity "
        "integer, mode integer, maintainType integer, accountType integer, payAccount text, "
        "memberCount integer, privacyFlag integer, locationShareFlag integer, sign text, spNumber "
        "text, orgId integer, introduction text, openFlag integer, confirmFlag integer, qrCode "
        "text, inviteEnterFlag integer, creatorStatus integer, recordDomain text, atReplyMesJson "
        "text)";
    static constexpr const char* kCreateMemberSql =
        "CREATE TABLE groupMember (dialogId text, registered integer, loginName text, userId "
        "integer, userDomain text, userUniId text, name text, sign text, photoResId text, status "
        "integer, inviterUserUniId text, forbitSmsDown integer, gagged integer, title text, "
        "sequence integer, company text, position text, branchPath text, roleCode text, "
        "enterTime integer, enterCount integer DEFAULT 0, recordDomain text, pinyinOfName text, "
        "pinyinJsonOfName text, PRIMARY KEY (dialogId, userUniId))";
    static constexpr const char* kCreateMemberIndexSql =
        "CREATE UNIQUE INDEX if not exists  groupmember_index ON groupMember('dialogId' ASC, "
        "'userUniId' DESC)";
    static constexpr const char* kCreateMemberUserIndexSql =
        "CREATE INDEX if not exists  groupmember_userUniId_index ON groupMember('userUniId' DESC)";
    // One row per invited unit of a group: the unit's id is part of the key.
    static constexpr const char* kCreateInvitedSql =
        "CREATE TABLE qunInvitedGroup (invitedId integer, qunId integer, groupId integer, name "
        "text, type integer, photoResId text, createTime integer, modifyTime integer, "
        "recordDomain text, PRIMARY KEY (qunId, recordDomain, groupId))";
    static constexpr const char* kCreateInvitedIndexSql =
        "CREATE UNIQUE INDEX if not exists  qunInvitedGroup_index ON qunInvitedGroup('qunId' "
        "ASC, 'recordDomain' DESC, 'groupId' ASC)";

    explicit TqDBGroup(std::shared_ptr<TqDBQueue> dbQueue);

    // The three tables with their indexes; on a store that has them, moves
    // invited units kept under the older key (one per group and domain) to
    // today's, keeping every row.
    void createTable(TqDBConnection& db) override;
    // From version 3 or less: the member index by user, when missing.
    void updateTable(TqDBConnection& db, std::int64_t oldVersion, std::int64_t newVersion) override;

    // --- Groups ---
    std::optional<TqModelGroup> getGroupByDialogId(std::string_view dialogId);
    // The same; nothing for an empty dialog id.
    std::optional<TqModelGroup> getGroupInfoByDialogId(std::string_view dialogId);
    std::vector<TqModelGroup> allGroupArray();
    // By dialog id; groups without one are left out.
    std::map<std::string, TqModelGroup> allGroupDictionary();

    // Every column, the marks included.
    bool addGroup(const TqModelGroup& group);
    bool addGroup(TqDBConnection& db, const TqModelGroup& group);
    // Every column but the dialog id and the marks, which stay.
    bool updateGroup(const TqModelGroup& group);
    bool updateGroup(TqDBConnection& db, const TqModelGroup& group);
    bool deleteGroupByDialogId(std::string_view dialogId);
    bool deleteGroupByDialogId(TqDBConnection& db, std::string_view dialogId);

    // --- Members ---
    // The current members (status other than 1).
    std::vector<TqModelGroupMember> getGroupMembersByDialogId(std::string_view dialogId);
    std::vector<TqModelGroupMember> getGroupMembersByDialogIdIncludeDeleted(
        std::string_view dialogId);
    // The user's member row of every group, removed ones included, by dialog id.
    std::map<std::string, TqModelGroupMember> allGroupMembersByUserUniId(
        std::string_view userUniId);
    // Read on the write side: inside a transaction it sees the members that
    // transaction stored.
    std::optional<TqModelGroupMember> getGroupMemberByUserUniId(std::string_view userUniId,
                                                                std::string_view dialogId);
    // The current members; 0 when the query fails.
    std::int64_t getGroupMemberCount(std::string_view dialogId);
    // The current members of every group that has any, by dialog id, in
    // one grouped pass over the table; empty when the query fails.
    std::map<std::string, std::int64_t> getGroupMemberCounts();
    // Current members (status 0) whose name, or pinyin, contains the
    // keyword as typed ("%" and "_" match themselves), by pinyin.
    std::vector<TqModelGroupMember> getGroupMemberByNameLike(std::string_view keyword,
                                                             std::string_view dialogId);
    std::vector<TqModelGroupMember> getGroupMemberByPinyinNameLike(std::string_view keyword,
                                                                   std::string_view dialogId);

    // Replaces the member's row (its company included).
    bool addGroupMember(const TqModelGroupMember& member);
    bool addGroupMember(TqDBConnection& db, const TqModelGroupMember& member);
    // Marks the member removed; the row stays.
    bool removeGroupMemberByUserUniId(std::string_view userUniId, std::string_view dialogId);
    bool removeGroupMemberByUserUniId(TqDBConnection& db, std::string_view userUniId,
                                      std::string_view dialogId);
    // Deletes every member row of the group.
    bool removeGroupMemberByDialogId(std::string_view dialogId);
    bool removeGroupMemberByDialogId(TqDBConnection& db, std::string_view dialogId);
    bool updateGroupMemberForbidSmsDown(std::int32_t value, std::string_view userUniId,
                                        std::string_view dialogId);
    // Every assistant of the group becomes a plain member.
    bool clearGroupAssistByDialogId(std::string_view dialogId);
    bool updateGroupMemberRoleCode(std::string_view roleCode, std::string_view userUniId,
                                   std::string_view dialogId);

    // --- Invited units ---
    std::vector<TqModelQunInvitedGroup> getInvitedGroupsByQunId(std::int64_t qunId,
                                                                std::string_view recordDomain);
    std::vector<TqModelQunInvitedGroup> getInvitedGroupsByDialogId(std::string_view dialogId);
    bool updateInvitedGroup(const TqModelQunInvitedGroup& unit);
    bool updateInvitedGroup(TqDBConnection& db, const TqModelQunInvitedGroup& unit);
    bool removeInvitedGroupsByQunId(std::int64_t qunId, std::string_view recordDomain);
    bool removeInvitedGroupsByQunId(TqDBConnection& db, std::int64_t qunId,
                                    std::string_view recordDomain);
    bool removeInvitedGroupsByDialogId(std::string_view dialogId);

    // --- Mention and reply marks: flat pairs [server id, kind, …] ---
    // Inserts the pair after every pair whose server id is not greater and
    // stores the list; answers it. Without a group row nothing is stored
    // and the answer is the pair alone.
    std::vector<std::int64_t> addAtReplyMeWithDialogId(std::string_view dialogId,
                                                       std::int64_t serverId, std::int32_t type);
    // Removes the last pair whose server id is not greater than `serverId`,
    // or with `clearBefore` every such pair, and stores the rest (NULL when
    // none is left); answers the list, nothing without a row or marks.
    std::optional<std::vector<std::int64_t>> removeAtReplyMeWithDialogId(std::string_view dialogId,
                                                                         std::int64_t serverId,
                                                                         bool clearBefore);

private:
    void migrateInvitedGroupKey(TqDBConnection& db);
    // A write in a block of its own on the write queue; its outcome.
    template <class Write>
    bool write(const Write& statement) {
        bool ok = false;
        dbQueue()->updateDatabase([&](TqDBConnection& db) { ok = statement(db); });
        return ok;
    }
};
