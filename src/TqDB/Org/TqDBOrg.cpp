/*
 * Stores an organisation's tree in SQLite: organisations, nodes that are either departments or
 * member entries, and the members those entries point to. A node's code is the chain of ids
 * leading to it, and deleting a subtree or listing ancestors works on that code instead of walking
 * parent by parent. Refreshing a department is mark and sweep through the needDelete column. A
 * delete trigger on the tree removes members that no node refers to any more. The sequences at the
 * end wrap the single writes in one transaction, and the order of their steps matters.
 */
#include "TqDB/Org/TqDBOrg.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "Catalog/TqUtf16.h"
#include "TqDB/Org/TqDBOrgRows.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"

using namespace tqdborg;

namespace {

// The schema objects after the three main tables, in their order of creation.
constexpr const char* kCreateRest[] = {
    "CREATE TABLE virtualOrganization (orgId integer PRIMARY KEY, sourceOrgId integer, structId "
    "integer, name text, creatorLoginName text, creatorUserId text, createTime integer, "
    "modifyTime integer, level integer DEFAULT 9223372036854775807, seq integer DEFAULT "
    "9223372036854775807)",
    "CREATE TABLE virtualOrganizationStruct (structId integer, virtualOrgId integer, parentId "
    "integer, needRefresh integer DEFAULT 1, needDelete integer DEFAULT 0, selected integer "
    "DEFAULT 0)",
    "CREATE INDEX if not exists  organization_index ON organization('orgId' ASC)",
    "CREATE INDEX if not exists  organizationTree_index ON organizationTree('structId' ASC)",
    "CREATE INDEX if not exists  organizationTree_parentid_index ON organizationTree('parentId' "
    "ASC)",
    "CREATE INDEX if not exists  organizationTree_memberid_index ON organizationTree('memberId' "
    "ASC)",
    "CREATE INDEX if not exists  organizationMember_index ON organizationMember('memberId' ASC)",
    "CREATE INDEX if not exists  organizationMember_mobile_index ON organizationMember('mobile' "
    "ASC)",
    // Recursive triggers stay off: the delete inside a REPLACE of a node
    // does not fire it.
    "CREATE TRIGGER organizationMember_trigger_delete AFTER DELETE ON organizationTree FOR EACH "
    "ROW WHEN old.type = 1 BEGIN DELETE FROM organizationMember WHERE memberId = old.memberId "
    "AND NOT EXISTS(SELECT null FROM organizationTree WHERE memberId = old.memberId); END",
    "CREATE UNIQUE INDEX if not exists  virtualOrganizationStruct_structId_index ON "
    "virtualOrganizationStruct('structId' ASC, 'virtualOrgId' ASC)",
    "CREATE TABLE organizationAdmin (id integer PRIMARY KEY AUTOINCREMENT, loginName text, name "
    "text, photoResId text)",
    "CREATE INDEX if not exists  organizationAdmin_index ON organizationAdmin('loginName' ASC)",
    "CREATE TABLE orgConfig (orgId integer PRIMARY KEY, orgName text, enable_knowlidge_base "
    "integer DEFAULT 0)",
    "CREATE TABLE orgManager (structId integer, memberId integer, primary key(structId, "
    "memberId))",
};

// What lies in a department: the member entries placed in it, which carry
// the department's own code, and every node whose code begins with that
// code and "-". The code is bound, never made into a pattern, so that no
// character of it can widen the match.
constexpr const char* kMarkBelow =
    "UPDATE organizationTree SET needDelete = 1 WHERE code = ?1 OR substr(code, 1, "
    "length(?2)) = ?2";
// Uses the same condition as kMarkBelow, and the two must stay alike. ?1 is the code and ?2 the
// code with \"-\" added: for \"1-2\" the prefix \"1-2-\" takes \"1-2-7\" but not \"1-25\", which a
// bare prefix would also catch.
constexpr const char* kDeleteBelow =
    "DELETE FROM organizationTree WHERE code = ?1 OR substr(code, 1, length(?2)) = ?2";

// The most nodes a chain may name: deeper than any real tree.
constexpr std::size_t kMaxChain = 256;

// Reads the connection's last error, so it has to be called straight after the failed statement,
// before another one runs on the same connection.
void logFailure(TqDBConnection& db, const char* operation, long long id) {
    TQLOG_ERROR("%s:%lld, Err %d: %s", operation, id, db.lastErrorCode(),
                db.lastErrorMessage().c_str());
}

// The ids of a code, root first; nothing when a part is not an integer.
std::optional<std::vector<std::int64_t>> chainIds(std::string_view code) {
    // \"1-20-305\" gives {1, 20, 305}. Each turn cuts the text before the next dash and parses it
    // whole; the last part is the one with no dash after it.
    std::vector<std::int64_t> ids;
    while (true) {
        const auto dash = code.find('-');
        const std::string_view part = code.substr(0, dash);
        std::int64_t id = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), id);
        // Refuses an empty part (an empty code, \"1--2\", \"1-\"), trailing characters (\"12a\"),
        // a number too big for 64 bits, and a part beyond the 256th. A leading dash makes the
        // first part empty, so negative ids are refused too.
        if (part.empty() || error != std::errc() || end != part.data() + part.size() ||
            ids.size() == kMaxChain) {
            return std::nullopt;
        }
        ids.push_back(id);
        if (dash == std::string_view::npos) {
            return ids;
        }
        code.remove_prefix(dash + 1);
    }
}

// Expects rows of organizationTree joined with organizationMember, tree columns first. Both tables
// have columns of the same name, such as memberId, so the member half is read with kTreeColumns; a
// query naming the tables in the other order would mix them up.
std::vector<TqModelOrgStruct> structsWithMembers(TqDBResultSet rows) {
    std::vector<TqModelOrgStruct> out;
    while (rows.next()) {
        auto& node = out.emplace_back(readStruct(rows));
        node.orgMember = readMember(rows, kTreeColumns);
    }
    return out;
}

}  // namespace

TqDBOrg::TqDBOrg(std::shared_ptr<TqDBQueue> dbQueue) : TqDBBase(std::move(dbQueue)) {}

// One table stands for the whole schema: if `organization` exists, nothing is created, the card
// tables included. Changes to an existing store therefore belong in updateTable.
void TqDBOrg::createTable(TqDBConnection& db) {
    if (tableIsExist(db, "organization")) {
        return;
    }
    // The main tables come first, because the indexes and the trigger in kCreateRest refer to
    // them.
    for (const char* sql : {kCreateOrganization, kCreateTree, kCreateMember}) {
        db.executeUpdate(sql);
    }
    for (const char* sql : kCreateRest) {
        db.executeUpdate(sql);
    }
    createCardTables(db);
}

void TqDBOrg::updateTable(TqDBConnection&, std::int64_t oldVersion, std::int64_t) {
    // createTable leaves an existing table as it is, so a store of version 2 or less gets
    // searchUnvisibleMember here. updateOrganization names that column, and without it the
    // statement would fail.
    if (oldVersion <= 2) {
        // A table createTable made just now has the column already.
        (void)dbQueue()->inSavePoint([](TqDBConnection& inner, bool&) {
            inner.executeUpdate(
                "alter table organization add column searchUnvisibleMember integer default 0");
        });
    }
}

// --- Queries ----------------------------------------------------------------

std::optional<TqModelOrganization> TqDBOrg::getOrgEntity(std::int64_t orgId) {
    std::optional<TqModelOrganization> org;
    if (orgId == 0) {
        return org;
    }
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("select * from organization where orgId = ?", orgId);
        if (rows.next()) {
            org = readOrganization(rows);
        }
    });
    return org;
}

// A root is a node with parentId 0. There is no ordering, so with several roots any of them may be
// the one returned.
std::optional<TqModelOrgStruct> TqDBOrg::getRootNode() {
    std::optional<TqModelOrgStruct> node;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("SELECT ALL * FROM organizationTree WHERE parentId = 0");
        if (rows.next()) {
            node = readStruct(rows);
        }
    });
    return node;
}

std::optional<TqModelOrgStruct> TqDBOrg::getOrganizationStructById(std::int64_t structId) {
    std::optional<TqModelOrgStruct> node;
    if (structId == 0) {
        return node;
    }
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows =
            db.executeQuery("SELECT ALL * FROM organizationTree where structId = ?", structId);
        if (rows.next()) {
            node = readStruct(rows);
        }
    });
    // The member is fetched by a second query after the first block has ended. Only a member entry
    // has one; if its row is not stored, the node is still returned, without a member.
    if (node && node->type == TqModelOrgStruct::kMemberEntry) {
        node->orgMember = getOrganizationMemberById(node->orgMemberId);
    }
    return node;
}

std::optional<TqModelOrgMember> TqDBOrg::getOrganizationMemberById(std::int64_t memberId) {
    std::optional<TqModelOrgMember> member;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows =
            db.executeQuery("select ALL * from organizationMember where memberId = ?", memberId);
        if (rows.next()) {
            member = readMember(rows);
        }
    });
    return member;
}

std::optional<TqModelOrgMember> TqDBOrg::getOrganizationMemberByUserUniId(
    const std::string& userUniId) {
    std::optional<TqModelOrgMember> member;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        // Several member rows can share one userUniId. The newest modifyTime comes first, and that
        // row is the answer.
        auto rows = db.executeQuery(
            "select ALL * from organizationMember where userUniId = ? order by modifyTime desc",
            userUniId);
        if (rows.next()) {
            member = readMember(rows);
        }
    });
    return member;
}

std::optional<TqModelOrgStruct> TqDBOrg::getOrganizationStructByUserUniId(
    const std::string& userUniId) {
    std::optional<TqModelOrgStruct> node;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto all = structsWithMembers(db.executeQuery(
            "select ALL * from organizationTree a inner join organizationMember b on "
            "a.memberId=b.memberId and b.userUniId = ? order by b.modifyTime desc",
            userUniId));
        // Takes the last row of a descending order, so the node whose member row has the oldest
        // modifyTime: of times 30, 20 and 10, the one with 10.
        if (!all.empty()) {
            node = std::move(all.back());
        }
    });
    return node;
}

// One node for each place the user has in the tree, in no set order. The inner join leaves out
// entries whose member row is not stored.
std::vector<TqModelOrgStruct> TqDBOrg::getAllOrganizationStructsByUserUniId(
    const std::string& userUniId) {
    std::vector<TqModelOrgStruct> nodes;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        nodes = structsWithMembers(db.executeQuery(
            "select ALL * from organizationTree a inner join organizationMember b on "
            "a.memberId=b.memberId and b.userUniId = ?",
            userUniId));
    });
    return nodes;
}

std::vector<TqModelOrgStruct> TqDBOrg::childrenOrgMemberWithParentId(std::int64_t parentId) {
    std::vector<TqModelOrgStruct> nodes;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        // Type 1 is a member entry. The flag test keeps NULL, values below 2 and values from 1000
        // up: 1 and 1000 are listed, 2 and 999 are not. An entry without a stored member does not
        // appear, as the join is an inner one.
        nodes = structsWithMembers(db.executeQuery(
            "SELECT ALL * FROM organizationTree a INNER JOIN organizationMember b ON a.memberId = "
            "b.memberId WHERE a.parentId = ? and a.type = ? and (b.visibleFlag is null or "
            "b.visibleFlag < ? or b.visibleFlag >=1000) ORDER BY a.code ASC, a.seq ASC, "
            "b.pinyinOfName ASC",
            parentId, 1, 2));
    });
    return nodes;
}

// Type 0 is a department, so no join is needed and orgMember is not filled in.
std::vector<TqModelOrgStruct> TqDBOrg::childrenOrgNodeWithParentId(std::int64_t parentId) {
    std::vector<TqModelOrgStruct> nodes;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery(
            "SELECT ALL * FROM organizationTree WHERE parentId = ? and type = ? ORDER BY seq ASC",
            parentId, 0);
        while (rows.next()) {
            nodes.push_back(readStruct(rows));
        }
    });
    return nodes;
}

// Turns the node's code into ids and loads those nodes in one query. A null node gives nullopt,
// while a code that cannot be parsed gives an empty list and a warning. Ids with no stored node
// are simply missing from the result. A member entry carries its department's code, so its chain
// ends at the department and not at the entry.
std::optional<std::vector<TqModelOrgStruct>> TqDBOrg::orgStructChainByOrgStruct(
    const TqModelOrgStruct* node) {
    if (node == nullptr) {
        return std::nullopt;
    }
    std::vector<TqModelOrgStruct> chain;
    const auto ids = chainIds(node->code.value_or(std::string()));
    if (!ids) {
        TQLOG_WARN("orgStructChainByOrgStruct:%lld, the code is not a chain of ids",
                   static_cast<long long>(node->structId));
        return chain;
    }
    std::string sql = "SELECT ALL * FROM organizationTree where structId IN (";
    // One placeholder per id: three ids give \"IN (?,?,?)\". chainIds returns at least one id, so
    // the list is not empty, and kMaxChain limits how many values are bound.
    for (std::size_t i = 0; i < ids->size(); ++i) {
        sql += i == 0 ? "?" : ",?";
    }
    sql += ")";
    std::vector<TqDBValue> arguments(ids->begin(), ids->end());
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQueryWithArguments(sql, arguments);
        while (rows.next()) {
            chain.push_back(readStruct(rows));
        }
    });
    // IN does not return rows in the order of its list. Sorting by path length puts ancestors
    // first as long as a child's path is longer than its parent's. A node without a path counts as
    // length 0 and goes to the front.
    std::stable_sort(chain.begin(), chain.end(), [](const auto& a, const auto& b) {
        return tq::utf16Length(a.path.value_or(std::string())) <
               tq::utf16Length(b.path.value_or(std::string()));
    });
    return chain;
}

// --- Writes -----------------------------------------------------------------

void TqDBOrg::updateOrganization(const TqModelOrganization& o) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate(
                "REPLACE INTO organization (orgId, userId, loginName, name, contact, "
                "contactMobile, email, homepage, photoResId, orgInfoUrl, description, status, "
                "createTime, modifyTime, searchUnvisibleMember) VALUES "
                "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                o.orgId, o.userId, o.loginName, o.name, o.contact, o.contactWay, o.email,
                o.homepage, o.photoResId, o.orgInfoResId, o.descr, o.status, o.createTime,
                o.modifyTime, o.searchUnvisibleMember)) {
            logFailure(db, "updateOrganization", o.orgId);
        }
    });
}

void TqDBOrg::removeOrganization(std::int64_t orgId) {
    if (orgId == 0) {
        return;
    }
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate("DELETE FROM organization WHERE orgId = ?", orgId)) {
            logFailure(db, "removeOrganization", orgId);
        }
        // Runs even if the first delete failed. Members are not deleted here by hand: the trigger
        // fires for each member entry and drops the member once no other node refers to it.
        if (!db.executeUpdate("DELETE FROM organizationTree WHERE orgId = ?", orgId)) {
            logFailure(db, "removeOrganization", orgId);
        }
    });
}

// Replaces the whole row. needDelete is written as 0, which is how a node that came back in a
// refresh escapes the sweep. needRefresh and cachedJsonData are not named, so they return to their
// defaults; updateOrganizationStruct is the one that keeps them.
void TqDBOrg::addOrganizationStruct(const TqModelOrgStruct& n) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate(
                "REPLACE into organizationTree(structId, parentId, orgId, name, code, status, "
                "type, memberId, seq, createTime, modifyTime, path ,level, needDelete, selected, "
                "nameGroup) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                n.structId, n.parentId, n.orgId, n.name, n.code, n.status, n.type, n.orgMemberId,
                n.seq, n.createTime, n.modifyTime, n.path, n.level, 0, n.selected, n.group)) {
            logFailure(db, "addOrganizationStruct", n.structId);
        }
    });
}

// Unlike addOrganizationStruct this updates in place, so cachedJsonData survives. The stored
// needRefresh wins over the one passed in and is written into `n`; a node not yet stored gets 1.
// needDelete is cleared in both cases.
void TqDBOrg::updateOrganizationStruct(TqModelOrgStruct& n, const TqModelOrgStruct*) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        n.needRefresh = 1;
        bool exists = false;
        {
            // Read in a scope of its own, so that the result set is gone before the same table is
            // written.
            auto rows = db.executeQuery(
                "SELECT needRefresh FROM organizationTree WHERE structId = ?", n.structId);
            if (rows.next()) {
                exists = true;
                n.needRefresh = rows.intForColumnIndex(0);
            }
        }
        const bool ok =
            exists
                ? db.executeUpdate(
                      "UPDATE organizationTree SET parentId = ?, orgId = ?, name = ?, code = ?, "
                      "status = ?, type = ?, memberId = ?, seq = ?, createTime = ?, modifyTime = "
                      "?, path = ?, level = ?, needDelete = ?, selected = ?, nameGroup = ?, "
                      "needRefresh = ? WHERE structId = ?",
                      n.parentId, n.orgId, n.name, n.code, n.status, n.type, n.orgMemberId, n.seq,
                      n.createTime, n.modifyTime, n.path, n.level, 0, n.selected, n.group,
                      n.needRefresh, n.structId)
                : db.executeUpdate(
                      "INSERT INTO organizationTree (structId, parentId, orgId, name, code, "
                      "status, type, memberId, seq, createTime, modifyTime, path, level, "
                      "needDelete, selected, nameGroup, needRefresh) VALUES "
                      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                      n.structId, n.parentId, n.orgId, n.name, n.code, n.status, n.type,
                      n.orgMemberId, n.seq, n.createTime, n.modifyTime, n.path, n.level, 0,
                      n.selected, n.group, 1);
        if (!ok) {
            logFailure(db, "updateOrganizationStruct", n.structId);
        }
    });
}

void TqDBOrg::removeOrganizationStruct(const TqModelOrgStruct& node) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate("DELETE FROM organizationTree WHERE structId = ?", node.structId)) {
            logFailure(db, "removeOrganizationStruct", node.structId);
        }
        // Only a department takes its subtree with it. A member entry carries its department's
        // code, so the same delete would wipe out that department and everyone in it. The code
        // comes from the passed node, not from the stored row; without one, just the node itself
        // goes.
        if (node.type == TqModelOrgStruct::kDepartment && node.code) {
            if (!db.executeUpdate(kDeleteBelow, *node.code, *node.code + "-")) {
                logFailure(db, "removeOrganizationStruct", node.structId);
            }
        }
    });
}

// An id that is not stored changes no row, and that is not a failure.
void TqDBOrg::updateModifiedFlagWithStructId(std::int64_t structId, bool needRefresh) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate("UPDATE organizationTree SET needRefresh = ? WHERE structId = ?",
                              needRefresh ? 1 : 0, structId)) {
            logFailure(db, "updateModifiedFlagWithStructId", structId);
        }
    });
}

// Marks direct children only; what lies deeper is reached later by removeNeedDeletedStruct. The
// mark stays on a node until a write of that node clears it or the sweep deletes it.
void TqDBOrg::markChildStructsToBeDeletedWithParentId(std::int64_t parentId) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        db.executeUpdate("UPDATE organizationTree SET needDelete = 1 WHERE parentId = ?", parentId);
    });
}

void TqDBOrg::removeNeedDeletedStruct() {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        // The codes are collected before anything is updated, so that the loop does not change the
        // table it is reading.
        std::vector<std::string> codes;
        {
            auto rows = db.executeQuery(
                "select code from organizationTree where needDelete = 1 and type= 0");
            while (rows.next()) {
                if (auto code = rows.stringForColumnIndex(0)) {
                    codes.push_back(std::move(*code));
                }
            }
        }
        // One pass is enough, because the prefix test reaches every depth at once: a marked
        // \"1-2\" also marks its members and \"1-2-7\" with all below it. A marked department
        // without a code is deleted alone.
        for (const auto& code : codes) {
            if (!db.executeUpdate(kMarkBelow, code, code + "-")) {
                TQLOG_ERROR("Err %d: %s", db.lastErrorCode(), db.lastErrorMessage().c_str());
            }
        }
        // Deletes marked rows of the whole table, not just those under one parent. The trigger
        // then removes members left without a node.
        db.executeUpdate("DELETE FROM organizationTree WHERE needDelete = 1");
    });
}

// Id 0 means the roots of all organisations. Only the root rows go; the nodes below them stay in
// the table.
void TqDBOrg::removeRootStructOfOrgId(std::int64_t orgId) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        const bool ok =
            orgId == 0
                ? db.executeUpdate("DELETE FROM organizationTree WHERE parentId = 0")
                : db.executeUpdate("DELETE FROM organizationTree WHERE parentId = 0 AND orgId = ?",
                                   orgId);
        if (!ok) {
            logFailure(db, "removeRootStructOfOrgId", orgId);
        }
    });
}

void TqDBOrg::updateCachedJsonDataForStructNode(const TqModelOrgStruct& node) {
    // Stays empty when the node has no cached data, and the update then overwrites whatever the
    // row held before.
    std::optional<std::string> text;
    if (node.cachedJsonData) {
        text = tq::JSONRepresentation(*node.cachedJsonData);
    }
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate("UPDATE organizationTree SET cachedJsonData = ? WHERE structId = ?",
                              text, node.structId)) {
            TQLOG_ERROR("updateCachedJsonData:%s, Err %d: %s", text.value_or("nil").c_str(),
                        db.lastErrorCode(), db.lastErrorMessage().c_str());
        }
    });
}

void TqDBOrg::updateOrganizationMember(const TqModelOrgMember& member, bool) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!writeMember(db, member)) {
            logFailure(db, "updateOrganizationMember", member.memberId);
        }
    });
}

// Both tables need a delete of their own: the trigger works from tree rows, so it would not remove
// a member that has no entry in the tree. The second statement removes every place the member has.
void TqDBOrg::removeOrganizationMemberWithId(std::int64_t memberId) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate("DELETE FROM organizationMember WHERE memberId = ?", memberId)) {
            logFailure(db, "removeOrganizationMember", memberId);
        }
        if (!db.executeUpdate("DELETE FROM organizationTree WHERE memberId = ?", memberId)) {
            logFailure(db, "removeOrganizationMember", memberId);
        }
    });
}

// --- Sequences ----------------------------------------------------------------

bool TqDBOrg::storeOrgDefaultData(const std::vector<TqModelOrganization>& entities,
                                  const std::vector<TqModelOrgStruct>& nodes,
                                  const std::vector<TqModelOrgMember>& members) {
    return inTransactionCatchException([&](TqDBConnection&) {
        // Has to come before the nodes are stored, or it would delete the new root as well.
        // Clearing old roots keeps getRootNode from finding one of them, and a root in `nodes` is
        // therefore inserted anew with needRefresh 1.
        removeRootStructOfOrgId(0);
        for (const auto& entity : entities) {
            updateOrganization(entity);
        }
        // Iterates over copies, because updateOrganizationStruct writes needRefresh into its
        // argument and `nodes` is const.
        for (auto node : nodes) {
            updateOrganizationStruct(node);
        }
        for (const auto& member : members) {
            updateOrganizationMember(member);
        }
    });
}

// Makes the children of a department match the given list. Say the parent has 11, 12 and 13 and
// the list holds 11, 13 and 14: all three are marked, storing the list clears 11 and 13 and adds
// 14, and the sweep removes 12 with its subtree. An empty list removes all children.
bool TqDBOrg::refreshChildrenOfStruct(std::int64_t parentId,
                                      const std::vector<TqModelOrgStruct>& nodes,
                                      const std::vector<TqModelOrgMember>& members) {
    return inTransactionCatchException([&](TqDBConnection&) {
        // Clears the parent's refresh flag in the same transaction as its children, so a rollback
        // brings the flag back together with the old rows.
        updateModifiedFlagWithStructId(parentId, false);
        markChildStructsToBeDeletedWithParentId(parentId);
        for (const auto& member : members) {
            updateOrganizationMember(member);
        }
        for (const auto& node : nodes) {
            addOrganizationStruct(node);
        }
        // Must stay last: run before the nodes are stored, it would delete children that are still
        // in the list, along with everything below them.
        removeNeedDeletedStruct();
    });
}

// One transaction for the whole list, so the flags are set together. refreshChildrenOfStruct
// clears the flag again for the parent it refreshes.
bool TqDBOrg::markStructsModified(const std::vector<std::int64_t>& structIds) {
    return inTransactionCatchException([&](TqDBConnection&) {
        for (const auto structId : structIds) {
            updateModifiedFlagWithStructId(structId, true);
        }
    });
}
