/*
 * Stores groups, their members and the units invited to them in three SQLite tables, qunGroup,
 * groupMember and qunInvitedGroup, and turns rows back into models. Reads run a select in a block
 * of the database queue and copy the rows out before the block ends. Most writes come in pairs:
 * the public form passes a block to write, and the overload taking a connection runs the statement
 * on that connection, so a caller already holding one can combine several. The marks of a group
 * live as JSON in one column of its row and have their own read-change-write methods. createTable
 * and updateTable bring the schema up to date.
 */
#include "TqDB/Group/TqDBGroup.h"

#include <nlohmann/json.hpp>

#include "TqDB/Base/TqDBColumns.h"
#include "TqDB/Base/TqDBJsonColumn.h"
#include "TqDB/Base/TqDBLikePattern.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// Values are bound by position, so a column added here needs its placeholder and its argument in
// addGroup at the same place. REPLACE deletes a row that clashes on a unique key and inserts a
// whole new one, so no column of the old row survives, the marks in atReplyMesJson included.
constexpr const char* kReplaceGroup =
    "REPLACE INTO qunGroup (dialogId, groupId, name, type, photoResId, nameByUser, createTime, "
    "creatorUserId, creatorUniId, creatorLoginName, creatorName, vipFlag, vipCapacity, mode, "
    "maintainType, accountType, payAccount, memberCount, privacyFlag, locationShareFlag, sign, "
    "spNumber, orgId, introduction, openFlag, confirmFlag, qrCode, inviteEnterFlag, "
    "creatorStatus, recordDomain, atReplyMesJson) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// Leaves out atReplyMesJson, so refreshing a group's details keeps the marks already stored. The
// dialogId is bound last because it stands in the WHERE clause, whereas kReplaceGroup takes it
// first.
constexpr const char* kUpdateGroup =
    "UPDATE qunGroup SET groupId=?, name=?, type=?, photoResId=?, nameByUser=?, createTime=?, "
    "creatorUserId=?, creatorUniId=?, creatorLoginName=?, creatorName=?, vipFlag=?, "
    "vipCapacity=?, mode=?, maintainType=?, accountType=?, payAccount=?, memberCount=?, "
    "privacyFlag=?, locationShareFlag=?, sign=?, spNumber=?, orgId=?, introduction=?, "
    "openFlag=?, confirmFlag=?, qrCode=?, inviteEnterFlag=?, creatorStatus=?, recordDomain=? "
    "WHERE dialogId=?";
// The column is spelled forbitSmsDown while the model's field is forbidSmsDown; the SQL must keep
// the table's spelling. The order has to match the arguments in addGroupMember.
constexpr const char* kReplaceMember =
    "REPLACE INTO groupMember (dialogId, registered, loginName, userId, userDomain, userUniId, "
    "name, sign, photoResId, status, inviterUserUniId, forbitSmsDown, gagged, title, sequence, "
    "company, position, branchPath, roleCode, enterTime, enterCount, recordDomain, pinyinOfName, "
    "pinyinJsonOfName) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kReplaceInvited =
    "REPLACE INTO qunInvitedGroup (invitedId, qunId, groupId, name, type, photoResId, "
    "createTime, modifyTime,recordDomain) values (?,?,?,?,?,?,?,?,?)";
// The marks column is read and written on its own, so changing a mark never rewrites the other
// columns of the group.
constexpr const char* kSelectMarks = "select atReplyMesJson from qunGroup where dialogId=?";
constexpr const char* kUpdateMarks = "update qunGroup set atReplyMesJson = ? where dialogId=?";

using Marks = std::vector<std::int64_t>;

// The position of a name here is the index readGroups uses: c[0] is dialogId, c[22] is orgId and
// c[30] is atReplyMesJson. Inserting a name in the middle shifts each later index, so a new column
// is best appended, with the array size raised and a matching line in readGroups.
const std::array<const char*, 31> kGroupColumns = {"dialogId",      "groupId",
                                                   "name",          "type",
                                                   "photoResId",    "nameByUser",
                                                   "createTime",    "creatorUserId",
                                                   "creatorUniId",  "creatorLoginName",
                                                   "creatorName",   "vipFlag",
                                                   "vipCapacity",   "mode",
                                                   "maintainType",  "accountType",
                                                   "payAccount",    "memberCount",
                                                   "privacyFlag",   "locationShareFlag",
                                                   "sign",          "spNumber",
                                                   "orgId",         "introduction",
                                                   "openFlag",      "confirmFlag",
                                                   "qrCode",        "inviteEnterFlag",
                                                   "creatorStatus", "recordDomain",
                                                   "atReplyMesJson"};

// The column positions are looked up by name once before the loop, so "select *" works whatever
// the physical order of the columns, and no name lookup is repeated for each row. It has to run
// inside the queue block that made the result set. No rows gives an empty list.
std::vector<TqModelGroup> readGroups(TqDBResultSet rows) {
    std::vector<TqModelGroup> out;
    const auto c = tqDBColumnIndexes(rows, kGroupColumns);
    while (rows.next()) {
        auto& g = out.emplace_back();
        g.dialogId = rows.stringForColumnIndex(c[0]);
        g.groupId = rows.longLongIntForColumnIndex(c[1]);
        g.name = rows.stringForColumnIndex(c[2]);
        g.type = rows.intForColumnIndex(c[3]);
        g.photoResId = rows.stringForColumnIndex(c[4]);
        g.nameByUser = rows.stringForColumnIndex(c[5]);
        g.createTime = rows.longLongIntForColumnIndex(c[6]);
        g.creatorUserId = rows.longLongIntForColumnIndex(c[7]);
        g.creatorUniId = rows.stringForColumnIndex(c[8]);
        g.creatorLoginName = rows.stringForColumnIndex(c[9]);
        g.creatorName = rows.stringForColumnIndex(c[10]);
        g.vipFlag = rows.intForColumnIndex(c[11]);
        g.vipCapacity = rows.intForColumnIndex(c[12]);
        g.mode = rows.intForColumnIndex(c[13]);
        g.maintainType = rows.intForColumnIndex(c[14]);
        g.accountType = rows.intForColumnIndex(c[15]);
        g.payAccount = rows.stringForColumnIndex(c[16]);
        g.memberCount = rows.intForColumnIndex(c[17]);
        g.privacyFlag = rows.intForColumnIndex(c[18]);
        g.locationShareFlag = rows.intForColumnIndex(c[19]);
        g.sign = rows.stringForColumnIndex(c[20]);
        g.spNumber = rows.stringForColumnIndex(c[21]);
        g.orgId = rows.longLongIntForColumnIndex(c[22]);
        g.introduction = rows.stringForColumnIndex(c[23]);
        g.openFlag = rows.intForColumnIndex(c[24]);
        g.confirmFlag = rows.intForColumnIndex(c[25]);
        g.qrCode = rows.stringForColumnIndex(c[26]);
        g.inviteEnterFlag = rows.intForColumnIndex(c[27]);
        g.creatorStatus = rows.intForColumnIndex(c[28]);
        g.recordDomain = rows.stringForColumnIndex(c[29]);
        // The column holds a JSON list of integers, which is parsed back into the flat list the
        // marks methods work on.
        g.atReplyMeArray = tqDBJsonColumn<Marks>(rows.stringForColumnIndex(c[30]));
    }
    return out;
}

// Same contract as kGroupColumns: readMember addresses these names by position, from c[0] for
// dialogId to c[23] for pinyinJsonOfName. The size must agree with MemberColumns.
const std::array<const char*, 24> kMemberColumns = {
    "dialogId", "registered", "loginName",  "userId",       "userDomain",       "userUniId",
    "name",     "sign",       "photoResId", "status",       "inviterUserUniId", "forbitSmsDown",
    "gagged",   "title",      "sequence",   "company",      "position",         "branchPath",
    "roleCode", "enterTime",  "enterCount", "recordDomain", "pinyinOfName",     "pinyinJsonOfName"};

using MemberColumns = std::array<int, 24>;

// Fills one model from the current row without moving the cursor, so that memberList and
// allGroupMembersByUserUniId can share it while each runs its own loop. The caller resolves the
// column indexes once with kMemberColumns and hands them in.
void readMember(const TqDBResultSet& rows, const MemberColumns& c, TqModelGroupMember& m) {
    m.dialogId = rows.stringForColumnIndex(c[0]);
    m.registered = rows.intForColumnIndex(c[1]);
    m.loginName = rows.stringForColumnIndex(c[2]);
    m.userId = rows.longLongIntForColumnIndex(c[3]);
    m.userDomain = rows.stringForColumnIndex(c[4]);
    m.userUniId = rows.stringForColumnIndex(c[5]);
    m.name = rows.stringForColumnIndex(c[6]);
    m.sign = rows.stringForColumnIndex(c[7]);
    m.photoResId = rows.stringForColumnIndex(c[8]);
    m.status = rows.intForColumnIndex(c[9]);
    m.inviterUserUniId = rows.stringForColumnIndex(c[10]);
    m.forbidSmsDown = rows.intForColumnIndex(c[11]);
    m.gagged = rows.intForColumnIndex(c[12]);
    m.title = rows.stringForColumnIndex(c[13]);
    m.sequence = rows.intForColumnIndex(c[14]);
    m.company = rows.stringForColumnIndex(c[15]);
    m.position = rows.stringForColumnIndex(c[16]);
    m.branchPath = rows.stringForColumnIndex(c[17]);
    m.roleCode = rows.stringForColumnIndex(c[18]);
    // SQLite reads a NULL integer as 0, which would look like a real time. Skipping the assignment
    // leaves enterTime at the value a fresh model starts with.
    if (!rows.columnIndexIsNull(c[19])) {
        m.enterTime = rows.longLongIntForColumnIndex(c[19]);
    }
    m.enterCount = rows.longLongIntForColumnIndex(c[20]);
    m.recordDomain = rows.stringForColumnIndex(c[21]);
    m.pinyinOfName = rows.stringForColumnIndex(c[22]);
    m.pinyinOfNameArray = tqDBPinyinColumn(rows.stringForColumnIndex(c[23]));
}

std::vector<TqModelGroupMember> memberList(TqDBResultSet rows) {
    std::vector<TqModelGroupMember> out;
    const auto c = tqDBColumnIndexes(rows, kMemberColumns);
    while (rows.next()) {
        readMember(rows, c, out.emplace_back());
    }
    return out;
}

// Looks up the columns by name in each row instead of through an index table, so the order of the
// columns in the table does not matter here either.
std::vector<TqModelQunInvitedGroup> readInvited(TqDBResultSet rows) {
    std::vector<TqModelQunInvitedGroup> out;
    while (rows.next()) {
        auto& u = out.emplace_back();
        u.invitedId = rows.longLongIntForColumn("invitedId");
        u.qunId = rows.longLongIntForColumn("qunId");
        u.groupId = rows.longLongIntForColumn("groupId");
        u.name = rows.stringForColumn("name");
        u.type = rows.intForColumn("type");
        u.photoResId = rows.stringForColumn("photoResId");
        u.createTime = rows.longLongIntForColumn("createTime");
        u.modifyTime = rows.longLongIntForColumn("modifyTime");
        u.recordDomain = rows.stringForColumn("recordDomain");
    }
    return out;
}

// A write statement's outcome, logged when it failed.
bool checked(TqDBConnection& db, bool ok, const char* operation) {
    // The error code and text belong to the connection's latest statement, so a result must be
    // passed here before anything else runs on that connection. The outcome is handed back
    // unchanged, which lets a write end with "return checked(...)".
    if (!ok) {
        TQLOG_ERROR("%s Err %d: %s", operation, db.lastErrorCode(), db.lastErrorMessage().c_str());
    }
    return ok;
}

// Writes the flat list as a JSON array: the marks 5, 1, 9, 2 become [5,1,9,2], the form that
// tqDBJsonColumn reads back.
std::optional<std::string> marksText(const Marks& marks) {
    return tq::JSONRepresentation(tq::toJson(marks));
}

// The group id and domain of a group dialog id.
std::pair<std::int64_t, std::string> splitDialogId(std::string_view dialogId) {
    std::string domain;
    // The call fills domain through its reference parameter, so it has to finish before the return
    // statement moves domain into the pair.
    const auto groupId =
        static_cast<std::int64_t>(CoreUtils::groupIdFromDialogId(dialogId, domain));
    return {groupId, std::move(domain)};
}

}  // namespace

TqDBGroup::TqDBGroup(std::shared_ptr<TqDBQueue> dbQueue) : TqDBBase(std::move(dbQueue)) {}

namespace {

// Gives the CREATE statement that SQLite keeps for a table or an index. The text is empty when
// there is no object of that name or when its sql entry is NULL.
std::string schemaText(TqDBConnection& db, const char* name) {
    auto rows = db.executeQuery("select sql from sqlite_master where name = ?", name);
    return rows.next() ? rows.stringForColumnIndex(0).value_or("") : std::string();
}

}  // namespace

// Stores made before the unit's id joined the key kept one unit per group
// and domain. Their rows move into a table of today's key, whatever version
// the store says it has: the key changed without a version of its own.
void TqDBGroup::migrateInvitedGroupKey(TqDBConnection& db) {
    // The engine keeps the table's text as it was given and the index's
    // without "if not exists".
    if (schemaText(db, "qunInvitedGroup") == kCreateInvitedSql &&
        schemaText(db, "qunInvitedGroup_index").find("'groupId'") != std::string::npos) {
        // Both tests must pass to leave the store alone. If only the index is outdated, the table
        // is rebuilt with it, and an index that does not exist fails the second test in the same
        // way.
        return;
    }
    // The columns are named on both sides of the copy, so values land by name even where the old
    // table had them in another order.
    constexpr const char* kColumns =
        "invitedId, qunId, groupId, name, type, photoResId, createTime, modifyTime, recordDomain";
    // Taken before anything is renamed, since the steps below change the answer. Without an old
    // table there is nothing to copy, and only the create statements run.
    const bool existed = tableIsExist(db, "qunInvitedGroup");
    if (existed) {
        // A table already holding this name would make the rename below fail.
        checked(db, db.executeUpdate("DROP TABLE IF EXISTS qunInvitedGroup_old"),
                "DBGroup migrate invited");
        checked(db, db.executeUpdate("ALTER TABLE qunInvitedGroup RENAME TO qunInvitedGroup_old"),
                "DBGroup migrate invited");
        // The old index went with its table and would keep the name.
        checked(db, db.executeUpdate("DROP INDEX IF EXISTS qunInvitedGroup_index"),
                "DBGroup migrate invited");
    }
    // The rename has freed the table's name and the drop the index's name, so both can be created
    // afresh. The order matters: the index needs its table.
    checked(db, db.executeUpdate(kCreateInvitedSql), "DBGroup migrate invited");
    checked(db, db.executeUpdate(kCreateInvitedIndexSql), "DBGroup migrate invited");
    if (existed) {
        // OR IGNORE skips a row that clashes with one already copied instead of failing the whole
        // statement, so a single duplicate under the new key does not stop the other rows.
        checked(db,
                db.executeUpdate(std::string("INSERT OR IGNORE INTO qunInvitedGroup (") + kColumns +
                                 ") SELECT " + kColumns + " FROM qunInvitedGroup_old"),
                "DBGroup migrate invited");
        checked(db, db.executeUpdate("DROP TABLE qunInvitedGroup_old"), "DBGroup migrate invited");
        TQLOG_INFO("DBGroup: invited units moved to the key by unit");
    }
}

// The presence of qunGroup stands for the whole schema: if it exists, none of the create
// statements run and only the key of the invited units is checked. A new store gets all three
// tables and their indexes. A failing statement is logged and the loop goes on with the next.
void TqDBGroup::createTable(TqDBConnection& db) {
    if (tableIsExist(db, "qunGroup")) {
        migrateInvitedGroupKey(db);
        return;
    }
    for (const char* sql : {kCreateGroupSql, kCreateMemberSql, kCreateMemberIndexSql,
                            kCreateMemberUserIndexSql, kCreateInvitedSql, kCreateInvitedIndexSql}) {
        checked(db, db.executeUpdate(sql), "DBGroup createTable");
    }
}

// Stores at version 3 or below get the index that createTable gives to new ones: 3 runs the
// statement, 4 does not. The target version is not used. A change to the schema has to be made
// both here and in createTable, because new stores do not depend on this step.
void TqDBGroup::updateTable(TqDBConnection& db, std::int64_t oldVersion, std::int64_t) {
    if (oldVersion <= 3) {
        checked(db, db.executeUpdate(kCreateMemberUserIndexSql), "DBGroup updateTable");
    }
}

// --- Groups -----------------------------------------------------------------

std::optional<TqModelGroup> TqDBGroup::getGroupByDialogId(std::string_view dialogId) {
    std::vector<TqModelGroup> found;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        found = readGroups(db.executeQuery("select * from qunGroup where dialogId=?", dialogId));
    });
    // The rows were copied into found inside the block, so the result no longer depends on the
    // connection. With no match the answer is nullopt.
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

// Differs from getGroupByDialogId in answering nullopt for an empty id without entering the queue.
// The spelling dialogid in the query names the same column, as SQLite ignores case in column
// names.
std::optional<TqModelGroup> TqDBGroup::getGroupInfoByDialogId(std::string_view dialogId) {
    if (dialogId.empty()) {
        return std::nullopt;
    }
    std::vector<TqModelGroup> found;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        found = readGroups(db.executeQuery("select * from qunGroup where dialogid=?", dialogId));
    });
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

std::vector<TqModelGroup> TqDBGroup::allGroupArray() {
    std::vector<TqModelGroup> out;
    dbQueue()->queryInDatabase(
        [&](TqDBConnection& db) { out = readGroups(db.executeQuery("select * from qunGroup")); });
    return out;
}

// Groups whose dialogId is missing or empty are left out, so the map can hold fewer entries than
// allGroupArray returns. If two rows had the same id, the later one would win.
std::map<std::string, TqModelGroup> TqDBGroup::allGroupDictionary() {
    std::map<std::string, TqModelGroup> out;
    for (auto& group : allGroupArray()) {
        if (group.dialogId && !group.dialogId->empty()) {
            // The key is copied out first because the next line moves the group, and the string
            // inside it, into the map.
            std::string key = *group.dialogId;
            out.insert_or_assign(std::move(key), std::move(group));
        }
    }
    return out;
}

bool TqDBGroup::addGroup(const TqModelGroup& group) {
    return write([&](TqDBConnection& db) { return addGroup(db, group); });
}

// Runs on the given connection without entering the queue, for use inside a block that is already
// running. The whole row is written, so the marks become whatever the model carries; updateGroup
// is the call that leaves them alone.
bool TqDBGroup::addGroup(TqDBConnection& db, const TqModelGroup& g) {
    const auto marks = g.atReplyMesJson();
    return checked(
        db,
        db.executeUpdate(kReplaceGroup, g.dialogId, g.groupId, g.name, g.type, g.photoResId,
                         g.nameByUser, g.createTime, g.creatorUserId, g.creatorUniId,
                         g.creatorLoginName, g.creatorName, g.vipFlag, g.vipCapacity, g.mode,
                         g.maintainType, g.accountType, g.payAccount, g.memberCount, g.privacyFlag,
                         g.locationShareFlag, g.sign, g.spNumber, g.orgId, g.introduction,
                         g.openFlag, g.confirmFlag, g.qrCode, g.inviteEnterFlag, g.creatorStatus,
                         g.recordDomain, marks),
        "addGroup");
}

bool TqDBGroup::updateGroup(const TqModelGroup& group) {
    return write([&](TqDBConnection& db) { return updateGroup(db, group); });
}

// Changes an existing row only. An id that is not stored matches nothing, which SQLite does not
// count as an error, so the result is still true; true therefore does not prove that the group
// exists.
bool TqDBGroup::updateGroup(TqDBConnection& db, const TqModelGroup& g) {
    const bool ok = db.executeUpdate(
        kUpdateGroup, g.groupId, g.name, g.type, g.photoResId, g.nameByUser, g.createTime,
        g.creatorUserId, g.creatorUniId, g.creatorLoginName, g.creatorName, g.vipFlag,
        g.vipCapacity, g.mode, g.maintainType, g.accountType, g.payAccount, g.memberCount,
        g.privacyFlag, g.locationShareFlag, g.sign, g.spNumber, g.orgId, g.introduction, g.openFlag,
        g.confirmFlag, g.qrCode, g.inviteEnterFlag, g.creatorStatus, g.recordDomain, g.dialogId);
    if (!ok) {
        // The group's id only: its JSON would carry its members.
        TQLOG_ERROR("updateGroup:%s, Err:%d: %s", g.dialogId.value_or("").c_str(),
                    db.lastErrorCode(), db.lastErrorMessage().c_str());
    }
    return ok;
}

bool TqDBGroup::deleteGroupByDialogId(std::string_view dialogId) {
    return write([&](TqDBConnection& db) { return deleteGroupByDialogId(db, dialogId); });
}

// Deletes the group's own row and nothing else. The members and invited units are separate tables
// with their own remove calls, which a caller has to make as well to clear out a group.
bool TqDBGroup::deleteGroupByDialogId(TqDBConnection& db, std::string_view dialogId) {
    return checked(db, db.executeUpdate("delete from qunGroup where dialogId=?", dialogId),
                   "deleteGroupByDialogId");
}

// --- Members ----------------------------------------------------------------

std::vector<TqModelGroupMember> TqDBGroup::getGroupMembersByDialogId(std::string_view dialogId) {
    // Status 1 is what removeGroupMemberByUserUniId sets, so removed members are filtered out. A
    // row whose status is NULL is dropped too, because comparing NULL with 1 is not true in SQL.
    std::vector<TqModelGroupMember> out;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        out = memberList(db.executeQuery(
            "select * from groupMember where dialogid=? and (status!=1)", dialogId));
    });
    return out;
}

// The same list without the status filter, so it also returns the members kept with status 1.
std::vector<TqModelGroupMember> TqDBGroup::getGroupMembersByDialogIdIncludeDeleted(
    std::string_view dialogId) {
    std::vector<TqModelGroupMember> out;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        out = memberList(db.executeQuery("select * from groupMember where dialogid=?", dialogId));
    });
    return out;
}

std::map<std::string, TqModelGroupMember> TqDBGroup::allGroupMembersByUserUniId(
    std::string_view userUniId) {
    // One user can have a row in several groups, so the map is keyed by the group's dialogId.
    // There is no status filter: groups the user was removed from are included, and callers who
    // care must look at status.
    std::map<std::string, TqModelGroupMember> out;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("select * from groupMember where userUniId=?", userUniId);
        const auto c = tqDBColumnIndexes(rows, kMemberColumns);
        while (rows.next()) {
            TqModelGroupMember m;
            readMember(rows, c, m);
            std::string key = m.dialogId.value_or("");
            out.insert_or_assign(std::move(key), std::move(m));
        }
    });
    return out;
}

// Reads through updateDatabase rather than queryInDatabase, so the select takes its turn in the
// serial write queue and sees the writes that ran there before it. A removed member is found as
// well, since status is not tested.
std::optional<TqModelGroupMember> TqDBGroup::getGroupMemberByUserUniId(std::string_view userUniId,
                                                                       std::string_view dialogId) {
    std::vector<TqModelGroupMember> found;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        found = memberList(db.executeQuery(
            "select * from groupMember where dialogId=? and userUniId=?", dialogId, userUniId));
    });
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

// Counts by the same status rule as getGroupMembersByDialogId, so the number agrees with the
// length of that list. A group without members, or a query that gives no value, counts as 0.
std::int64_t TqDBGroup::getGroupMemberCount(std::string_view dialogId) {
    std::int64_t count = 0;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        count = db.longForQuery("select count(*) from groupMember where dialogId = ? and status!=1",
                                dialogId)
                    .value_or(0);
    });
    return count;
}

// One grouped query replaces a getGroupMemberCount call for each group. A group whose members are
// all removed yields no row, so a dialogId missing from the map means 0.
std::map<std::string, std::int64_t> TqDBGroup::getGroupMemberCounts() {
    std::map<std::string, std::int64_t> counts;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery(
            "select dialogId, count(*) from groupMember where status!=1 group by dialogId");
        while (rows.next()) {
            counts.emplace(rows.stringForColumnIndex(0).value_or(std::string()),
                           rows.longLongIntForColumnIndex(1));
        }
    });
    return counts;
}

// Finds the keyword anywhere in the name: "li" becomes the pattern %li%. An empty keyword gives
// %%, which matches any name that is not NULL. The filter is status = 0, narrower than the lists
// above: a member with status 2 would be listed by getGroupMembersByDialogId but not found here.
std::vector<TqModelGroupMember> TqDBGroup::getGroupMemberByNameLike(std::string_view keyword,
                                                                    std::string_view dialogId) {
    std::vector<TqModelGroupMember> out;
    // The keyword is escaped before the wildcards are added, so only the outer two act as
    // wildcards. The ESCAPE clause in the query names the backslash and has to stay in step with
    // tqDBEscapeLike.
    const std::string pattern = "%" + tqDBEscapeLike(keyword) + "%";
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        out = memberList(db.executeQuery(
            "select ALL * from groupMember where dialogId=? and status = 0 and name like ? "
            "ESCAPE '\\' order by pinyinOfName asc",
            dialogId, pattern));
    });
    return out;
}

// Follows the rules of getGroupMemberByNameLike but matches pinyinOfName, the plain text column.
// The JSON column pinyinJsonOfName takes no part in the search.
std::vector<TqModelGroupMember> TqDBGroup::getGroupMemberByPinyinNameLike(
    std::string_view keyword, std::string_view dialogId) {
    std::vector<TqModelGroupMember> out;
    const std::string pattern = "%" + tqDBEscapeLike(keyword) + "%";
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        out = memberList(db.executeQuery(
            "select ALL * from groupMember where dialogId=? and status = 0 and pinyinOfName like "
            "? ESCAPE '\\' order by pinyinOfName asc",
            dialogId, pattern));
    });
    return out;
}

bool TqDBGroup::addGroupMember(const TqModelGroupMember& member) {
    return write([&](TqDBConnection& db) { return addGroupMember(db, member); });
}

// Writes the full row, status included. Storing a model with status 0 over a member marked as
// removed therefore brings that member back into the lists.
bool TqDBGroup::addGroupMember(TqDBConnection& db, const TqModelGroupMember& m) {
    const auto pinyin = m.pinyinJsonOfName();
    return checked(
        db,
        db.executeUpdate(kReplaceMember, m.dialogId, m.registered, m.loginName, m.userId,
                         m.userDomain, m.userUniId, m.name, m.sign, m.photoResId, m.status,
                         m.inviterUserUniId, m.forbidSmsDown, m.gagged, m.title, m.sequence,
                         m.company, m.position, m.branchPath, m.roleCode, m.enterTime, m.enterCount,
                         m.recordDomain, m.pinyinOfName, pinyin),
        "addGroupMember");
}

bool TqDBGroup::removeGroupMemberByUserUniId(std::string_view userUniId,
                                             std::string_view dialogId) {
    return write(
        [&](TqDBConnection& db) { return removeGroupMemberByUserUniId(db, userUniId, dialogId); });
}

// Marks the member as removed by setting status to 1 and keeps the row, so name and role can still
// be read through the calls that do not filter. Repeating it changes nothing and still succeeds.
bool TqDBGroup::removeGroupMemberByUserUniId(TqDBConnection& db, std::string_view userUniId,
                                             std::string_view dialogId) {
    return checked(db,
                   db.executeUpdate("update groupMember set status=1 where dialogId=? and "
                                    "userUniId=?",
                                    dialogId, userUniId),
                   "removeGroupMemberByUserUniId");
}

bool TqDBGroup::removeGroupMemberByDialogId(std::string_view dialogId) {
    return write([&](TqDBConnection& db) { return removeGroupMemberByDialogId(db, dialogId); });
}

// Unlike the removal of one member, this deletes the rows themselves, including those already
// marked with status 1, so nothing is left for getGroupMembersByDialogIdIncludeDeleted.
bool TqDBGroup::removeGroupMemberByDialogId(TqDBConnection& db, std::string_view dialogId) {
    return checked(db, db.executeUpdate("delete from groupMember where dialogId=? ", dialogId),
                   "removeGroupMemberByDialogId");
}

bool TqDBGroup::updateGroupMemberForbidSmsDown(std::int32_t value, std::string_view userUniId,
                                               std::string_view dialogId) {
    return write([&](TqDBConnection& db) {
        return checked(db,
                       db.executeUpdate("update groupMember set forbitSmsDown=? where dialogId=? "
                                        "and userUniId=?",
                                        value, dialogId, userUniId),
                       "updateGroupMemberForbidSmsDown");
    });
}

// Turns every manager of the group into an ordinary member with one statement. The old role is
// part of the WHERE clause, so members with any other role code keep it. The new role is bound
// first and the old one last; swapping them would promote the ordinary members.
bool TqDBGroup::clearGroupAssistByDialogId(std::string_view dialogId) {
    return write([&](TqDBConnection& db) {
        return checked(db,
                       db.executeUpdate("update groupMember set roleCode=? where dialogId=? and "
                                        "roleCode=?",
                                        TqModelGroupMember::kRoleMember, dialogId,
                                        TqModelGroupMember::kRoleManager),
                       "clearGroupAssistByDialogId");
    });
}

// Stores the code as given, with no check against the known roles. Both ids are needed in the
// WHERE clause, since the same user can have a row in other groups.
bool TqDBGroup::updateGroupMemberRoleCode(std::string_view roleCode, std::string_view userUniId,
                                          std::string_view dialogId) {
    return write([&](TqDBConnection& db) {
        return checked(db,
                       db.executeUpdate("update groupMember set roleCode=? where dialogId=? and "
                                        "userUniId=?",
                                        roleCode, dialogId, userUniId),
                       "updateGroupMemberRoleCode");
    });
}

// --- Invited units ------------------------------------------------------------

std::vector<TqModelQunInvitedGroup> TqDBGroup::getInvitedGroupsByQunId(
    std::int64_t qunId, std::string_view recordDomain) {
    // The domain is part of the filter because the numeric qunId alone does not tell apart groups
    // recorded under different domains.
    std::vector<TqModelQunInvitedGroup> out;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        out = readInvited(
            db.executeQuery("SELECT ALL * FROM qunInvitedGroup WHERE qunId = ? and recordDomain=?",
                            qunId, recordDomain));
    });
    return out;
}

std::vector<TqModelQunInvitedGroup> TqDBGroup::getInvitedGroupsByDialogId(
    std::string_view dialogId) {
    const auto [qunId, domain] = splitDialogId(dialogId);
    return getInvitedGroupsByQunId(qunId, domain);
}

bool TqDBGroup::updateInvitedGroup(const TqModelQunInvitedGroup& unit) {
    return write([&](TqDBConnection& db) { return updateInvitedGroup(db, unit); });
}

// Inserts the unit or replaces the row that clashes with its key. With the unit's id in the key,
// several units of one group stay side by side.
bool TqDBGroup::updateInvitedGroup(TqDBConnection& db, const TqModelQunInvitedGroup& u) {
    return checked(
        db,
        db.executeUpdate(kReplaceInvited, u.invitedId, u.qunId, u.groupId, u.name, u.type,
                         u.photoResId, u.createTime, u.modifyTime, u.recordDomain),
        "updateInvitedGroup");
}

bool TqDBGroup::removeInvitedGroupsByQunId(std::int64_t qunId, std::string_view recordDomain) {
    return write(
        [&](TqDBConnection& db) { return removeInvitedGroupsByQunId(db, qunId, recordDomain); });
}

bool TqDBGroup::removeInvitedGroupsByQunId(TqDBConnection& db, std::int64_t qunId,
                                           std::string_view recordDomain) {
    return checked(db,
                   db.executeUpdate("DELETE FROM qunInvitedGroup WHERE qunId = ? and "
                                    "recordDomain=?",
                                    qunId, recordDomain),
                   "removeInvitedGroupsByQunId");
}

bool TqDBGroup::removeInvitedGroupsByDialogId(std::string_view dialogId) {
    // Uses the same split as getInvitedGroupsByDialogId, so it deletes exactly the rows which that
    // call would return for this dialog id.
    const auto [qunId, domain] = splitDialogId(dialogId);
    return removeInvitedGroupsByQunId(qunId, domain);
}

// --- Marks ------------------------------------------------------------------
// Each operation reads, changes and writes the column in one block of the
// serial write queue, so that two changes of one group's marks never
// interleave.

std::vector<std::int64_t> TqDBGroup::addAtReplyMeWithDialogId(std::string_view dialogId,
                                                              std::int64_t serverId,
                                                              std::int32_t type) {
    // Marks are a flat list of pairs, a server id followed by its type. This single pair is
    // already the answer when the group has no row, and it is what gets written when the column
    // yields no list.
    Marks marks{serverId, type};
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery(kSelectMarks, dialogId);
        if (!rows.next()) {
            // Without a row there is nothing to update, so nothing is stored, yet the caller still
            // gets the new pair back.
            return;
        }
        if (auto stored = tqDBJsonColumn<Marks>(rows.stringForColumnIndex(0))) {
            marks = std::move(*stored);
            std::size_t at = 0;
            // Steps over whole pairs to keep the list ascending by server id. Adding 7 with type 1
            // to [5,1,9,2] passes 5, stops at 9 and gives [5,1,7,1,9,2]. A server id already
            // present is not merged: the new pair goes in after the existing one.
            while (at + 1 < marks.size() && marks[at] <= serverId) {
                at += 2;
            }
            at = std::min(at, marks.size());
            marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(at), {serverId, type});
        }
        // The select is finished before the same row is updated, so no open statement is still
        // reading the table being changed.
        rows.close();
        db.executeUpdate(kUpdateMarks, marksText(marks), dialogId);
    });
    return marks;
}

std::optional<std::vector<std::int64_t>> TqDBGroup::removeAtReplyMeWithDialogId(
    std::string_view dialogId, std::int64_t serverId, bool clearBefore) {
    // Stays nullopt when the group has no row or its column yields no list. That differs from an
    // empty list, which means that the last mark was just removed.
    std::optional<Marks> marks;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery(kSelectMarks, dialogId);
        if (!rows.next()) {
            return;
        }
        marks = tqDBJsonColumn<Marks>(rows.stringForColumnIndex(0));
        rows.close();
        if (!marks) {
            return;
        }
        // The entries of every pair whose server id is not greater.
        std::size_t upTo = 0;
        // Relies on the ascending order that addAtReplyMeWithDialogId keeps, as it stops at the
        // first greater id. For [5,1,7,1,9,2] and server id 7 it ends with upTo at 4.
        while (upTo + 1 < marks->size() && (*marks)[upTo] <= serverId) {
            upTo += 2;
        }
        if (upTo == 0) {
            // Each mark is newer than serverId, or the list is empty, so the list is returned as
            // it was read and the column is not written.
            return;
        }
        const auto begin = marks->begin();
        const auto end = begin + static_cast<std::ptrdiff_t>(upTo);
        // With clearBefore the whole leading run goes, otherwise just its last pair. In the
        // example above, where upTo is 4, the first leaves [9,2] and the second [5,1,9,2]. Since
        // upTo is at least 2 here, end - 2 cannot fall before the beginning.
        marks->erase(clearBefore ? begin : end - 2, end);
        // An emptied list is bound as nullopt rather than as the text of an empty JSON array, so
        // the column holds no list once the last mark is gone.
        db.executeUpdate(kUpdateMarks, marks->empty() ? std::nullopt : marksText(*marks), dialogId);
    });
    return marks;
}
