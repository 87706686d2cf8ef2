/*
 * Runs TqDBOrg against a real database file and compares the rows left behind, through its own
 * readers and through plain SQL. The fixture creates the schema; most tests then store a small
 * tree of departments and member placements and change it by single writes, removals or whole
 * refreshes. Two links between the tables run through the tests: codes such as 1-2-4 tie a subtree
 * to its department, and a trigger removes a member together with its last placement. The final
 * test repeats random refreshes beside an in-memory model and compares both after every step.
 */
#include "TqDB/Org/TqDBOrg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "TqDB/Org/TqDBOrgSchema.h"
#include "support/TqTestHome.h"

namespace {

using json = nlohmann::ordered_json;

// Makes a department node whose code is the chain of ids from the root down to itself, for example
// "1-2-4" for node 4 under 2 under 1. The caller must keep code, id and parent consistent, since
// nothing here checks them.
TqModelOrgStruct department(std::int64_t id, std::int64_t parent, const std::string& code,
                            const std::string& path, std::int64_t seq = 1) {
    TqModelOrgStruct node;
    node.structId = id;
    node.parentId = parent;
    node.orgId = 1001;
    // The name is the last part of the path: "阿尔法-研发部" gives "研发部", and a path without a dash is
    // taken whole.
    node.name = path.substr(path.rfind('-') == std::string::npos ? 0 : path.rfind('-') + 1);
    node.code = code;
    node.path = path;
    node.seq = seq;
    return node;
}

// Makes the tree entry that puts a member into a department. Its code is that of the department
// and does not include its own id, so a removal by code finds it together with the department.
// Name and path stay unset.
TqModelOrgStruct placement(std::int64_t id, std::int64_t parent, const std::string& parentCode,
                           std::int64_t memberId, std::int64_t seq = 1) {
    TqModelOrgStruct node;
    node.structId = id;
    node.parentId = parent;
    node.orgId = 1001;
    node.type = TqModelOrgStruct::kMemberEntry;
    node.orgMemberId = memberId;
    node.code = parentCode;
    node.seq = seq;
    return node;
}

// The user id follows from the member id, 100 giving "u100", which the lookups by user rely on.
// The pinyin is computed here because the listing of members sorts by it.
TqModelOrgMember orgMember(std::int64_t id, const std::string& name, std::int32_t flag = 0) {
    TqModelOrgMember m;
    m.memberId = id;
    m.userUniId = "u" + std::to_string(id);
    m.orgId = 1001;
    m.name = name;
    m.visibleFlag = flag;
    m.computePinyin();
    return m;
}

class TqDBOrgTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        queue_ = TqDBQueue::databaseQueueWithPath(home() / "org.db", "key");
        org_ = std::make_unique<TqDBOrg>(queue_);
        queue_->inTransaction([&](TqDBConnection& db, bool&) { org_->createTable(db); });
    }

    // Returns -1 when the query gives no value, so a failed query cannot pass for a count of 0.
    std::int64_t count(const std::string& sql) {
        std::int64_t n = -1;
        queue_->queryInDatabase([&](TqDBConnection& db) { n = db.longForQuery(sql).value_or(-1); });
        return n;
    }
    // Reads the first column in the order the query returns it, so the statement needs its own
    // ORDER BY when the order matters.
    std::vector<std::int64_t> ids(const std::string& sql) {
        std::vector<std::int64_t> out;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            auto rows = db.executeQuery(sql);
            while (rows.next()) {
                out.push_back(rows.longLongIntForColumnIndex(0));
            }
        });
        return out;
    }
    std::vector<std::int64_t> treeIds() {
        return ids("SELECT structId FROM organizationTree ORDER BY structId");
    }
    std::vector<std::int64_t> memberIds() {
        return ids("SELECT memberId FROM organizationMember ORDER BY memberId");
    }

    // Root 1; departments 2 (with 4 below it, and 6 below 4) and 3; members
    // 100 (placed in 2 and 3) and 101 (in 4), 102 (in 6).
    void storeSmallTree() {
        // A fatal assertion inside a helper leaves only the helper; the calling test would go on
        // with whatever was stored.
        ASSERT_TRUE(org_->storeOrgDefaultData(
            {},
            {department(1, 0, "1", "阿尔法"), department(2, 1, "1-2", "阿尔法-研发部", 1),
             department(3, 1, "1-3", "阿尔法-市场部", 2),
             department(4, 2, "1-2-4", "阿尔法-研发部-客户端组"),
             department(6, 4, "1-2-4-6", "阿尔法-研发部-客户端组-桌面"),
             placement(20, 2, "1-2", 100), placement(30, 3, "1-3", 100),
             placement(40, 4, "1-2-4", 101), placement(60, 6, "1-2-4-6", 102)},
            {orgMember(100, "张伟"), orgMember(101, "李娜"), orgMember(102, "王芳")}));
    }

    std::shared_ptr<TqDBQueue> queue_;
    std::unique_ptr<TqDBOrg> org_;
};

TEST_F(TqDBOrgTest, TheSchemaIsExactlyTheDirectorysAndMadeOnlyWhenOrganizationIsMissing) {
    std::vector<std::pair<std::string, std::string>> stored;
    queue_->queryInDatabase([&](TqDBConnection& db) {
        // The condition on sql skips the indexes SQLite makes by itself for keys such as
        // biz_card's text primary key; they have a row in sqlite_master but no text.
        auto rows = db.executeQuery(
            "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name");
        while (rows.next()) {
            stored.emplace_back(*rows.stringForColumnIndex(0), *rows.stringForColumnIndex(1));
        }
    });
    // A copy, since the shared list is const. Sorting both sides makes the comparison independent
    // of the order in which either was written down.
    auto expected = tqDBOrgSchemaObjects();
    std::sort(expected.begin(), expected.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, expected);

    // A database whose organization table exists gets nothing else.
    auto other = TqDBQueue::databaseQueueWithPath(home() / "other.db", "key");
    TqDBOrg table(other);
    other->inTransaction([&](TqDBConnection& db, bool&) {
        // This one table is enough for createTable to take the schema as present. Its integer
        // primary key is the rowid and needs no index of its own, so the count of objects below is
        // exactly 1.
        db.executeUpdate("CREATE TABLE organization (orgId integer PRIMARY KEY)");
        table.createTable(db);
    });
    std::int64_t objects = 0;
    other->queryInDatabase([&](TqDBConnection& db) {
        objects = *db.longForQuery("SELECT count(*) FROM sqlite_master");
    });
    EXPECT_EQ(objects, 1);
}

TEST_F(TqDBOrgTest, TheUpgradeAddsTheSearchFlagFromVersionTwoOrLess) {
    for (const std::int64_t version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        auto queue = TqDBQueue::databaseQueueWithPath(
            home() / ("v" + std::to_string(version) + ".db"), "key");
        TqDBOrg table(queue);
        queue->inTransaction([&](TqDBConnection& db, bool&) {
            // The table lacks searchUnvisibleMember. Since it exists, createTable does nothing,
            // and the column can come only from updateTable.
            db.executeUpdate(
                "CREATE TABLE organization (orgId integer PRIMARY KEY, userId integer, loginName "
                "text, name text, contact text, contactMobile text, email text, homepage text, "
                "photoResId text, orgInfoUrl text, description text, status integer, createTime "
                "integer, modifyTime integer)");
            // Inserted before the upgrade, to show that rows already there read 0 in the new
            // column.
            db.executeUpdate("INSERT INTO organization (orgId, name) VALUES (7, 'x')");
        });
        const bool rolledBack = queue->inTransaction([&](TqDBConnection& db, bool&) {
            table.createTable(db);
            table.updateTable(db, version, 4);
        });
        EXPECT_FALSE(rolledBack);
        std::optional<std::string> value;
        queue->queryInDatabase([&](TqDBConnection& db) {
            value = db.stringForQuery("SELECT searchUnvisibleMember FROM organization");
        });
        // Versions 1 and 2 get the column. Version 3 does not, so the query for it fails and value
        // stays empty.
        if (version <= 2) {
            EXPECT_EQ(value, "0");
            EXPECT_EQ(table.getOrgEntity(7)->searchUnvisibleMember, 0);
        } else {
            EXPECT_EQ(value, std::nullopt) << "no such column";
        }
    }
    // A new file: createTable made the column; the upgrade's ALTER fails
    // alone and the opening goes on.
    const bool rolledBack = queue_->inTransaction([&](TqDBConnection& db, bool&) {
        org_->createTable(db);
        org_->updateTable(db, 0, 4);
        // Written after the failed ALTER in the same transaction; reading the row back shows that
        // the transaction was still usable and was committed.
        db.executeUpdate("INSERT INTO organization (orgId, searchUnvisibleMember) VALUES (8, 1)");
    });
    EXPECT_FALSE(rolledBack);
    EXPECT_EQ(org_->getOrgEntity(8)->searchUnvisibleMember, 1);
}

TEST_F(TqDBOrgTest, AMemberGoesWithItsLastPlacementOnly) {
    storeSmallTree();
    // A REPLACE of a placement fires no trigger.
    org_->addOrganizationStruct(placement(20, 2, "1-2", 100));
    // Placement 40 is the only one of member 101. Had the rewrite fired the delete trigger, 101
    // would be gone from the list below.
    org_->addOrganizationStruct(placement(40, 4, "1-2-4", 101));
    EXPECT_EQ(memberIds(), (std::vector<std::int64_t>{100, 101, 102}));

    // One of two placements goes: the member stays.
    org_->removeOrganizationStruct(placement(30, 3, "1-3", 100));
    EXPECT_EQ(memberIds(), (std::vector<std::int64_t>{100, 101, 102}));
    // The last one: the member goes too.
    org_->removeOrganizationStruct(placement(20, 2, "1-2", 100));
    EXPECT_EQ(memberIds(), (std::vector<std::int64_t>{101, 102}));
    // A department goes with everything below it, members included.
    org_->removeOrganizationStruct(department(4, 2, "1-2-4", "x"));
    EXPECT_EQ(treeIds(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(memberIds(), std::vector<std::int64_t>{});
}

TEST_F(TqDBOrgTest, ARefreshSweepsTheSubtreesTheServerNoLongerSends) {
    storeSmallTree();
    // Gives row 3 a cached JSON and clears its refresh mark first; otherwise the checks after the
    // refresh could not tell a reset row from an untouched one.
    auto kept = department(3, 1, "1-3", "阿尔法-市场部");
    kept.cachedJsonData = std::make_shared<const json>(json{{"memberCount", 5}});
    org_->updateCachedJsonDataForStructNode(kept);
    org_->updateModifiedFlagWithStructId(3, false);

    // The root now has only department 3 (and a new member placement).
    ASSERT_TRUE(org_->refreshChildrenOfStruct(
        1, {department(3, 1, "1-3", "阿尔法-市场部"), placement(11, 1, "1", 103)},
        {orgMember(103, "赵强")}));

    // Department 2 was not sent, so 2, 4, 6, 20, 40 and 60 are gone. Placement 30 lies below the
    // department that was sent, and a refresh of node 1 leaves it alone.
    EXPECT_EQ(treeIds(), (std::vector<std::int64_t>{1, 3, 11, 30}));
    EXPECT_EQ(memberIds(), (std::vector<std::int64_t>{100, 103}))
        << "101 and 102 went with department 2's subtree; 100 is still placed in 3";
    const auto root = org_->getOrganizationStructById(1);
    // The refreshed parent loses its own mark, while the child it received gets one.
    EXPECT_EQ(root->needRefresh, 0);
    const auto received = org_->getOrganizationStructById(3);
    EXPECT_EQ(received->needRefresh, 1) << "stored fresh: fetched again when opened";
    EXPECT_EQ(received->cachedJsonData, nullptr);
    // No row may be left marked for deletion, or a later sweep would take it.
    EXPECT_EQ(count("SELECT count(*) FROM organizationTree WHERE needDelete = 1"), 0);
}

TEST_F(TqDBOrgTest, AnUpdatedNodeKeepsItsMarksAndANewOneWaitsForARefresh) {
    storeSmallTree();
    auto node = department(3, 1, "1-3", "阿尔法-市场部");
    node.cachedJsonData = std::make_shared<const json>(json{{"memberCount", 2}});
    org_->updateCachedJsonDataForStructNode(node);
    org_->updateModifiedFlagWithStructId(3, false);

    // Carries a refresh mark of 1 and no cached JSON, the opposite of the stored row. A single
    // update takes the new name but keeps the row's mark and JSON, unlike a refresh, which resets
    // both.
    auto renamed = department(3, 1, "1-3", "阿尔法-销售部");
    renamed.needRefresh = 1;
    org_->updateOrganizationStruct(renamed);
    EXPECT_EQ(renamed.needRefresh, 0) << "the caller's node gets the row's mark";
    const auto stored = org_->getOrganizationStructById(3);
    EXPECT_EQ(stored->name, "销售部");
    EXPECT_EQ(stored->needRefresh, 0);
    ASSERT_TRUE(stored->cachedJsonData);
    EXPECT_EQ(stored->cachedJsonData->dump(), R"({"memberCount":2})");

    // There is no row 9 to take a mark from, so the node is stored with 1 and the caller's copy is
    // set to the same.
    auto fresh = department(9, 1, "1-9", "阿尔法-新部门");
    org_->updateOrganizationStruct(fresh);
    EXPECT_EQ(fresh.needRefresh, 1);
    EXPECT_EQ(org_->getOrganizationStructById(9)->needRefresh, 1);

    ASSERT_TRUE(org_->markStructsModified({3}));
    EXPECT_EQ(org_->getOrganizationStructById(3)->needRefresh, 1);
}

TEST_F(TqDBOrgTest, MemberChildrenAreFilteredByTheFlagAndOrderedByCodeSeqAndPinyin) {
    // Pairs of visibleFlag and whether the member must be listed. They probe both ends of the
    // hidden values: 1 is listed, 2, 3 and 999 are not, 1000 is listed again, and so is a negative
    // flag.
    const std::pair<std::int32_t, bool> flags[] = {{0, true},     {1, true},    {2, false},
                                                   {3, false},    {999, false}, {1000, true},
                                                   {14000, true}, {-1, true}};
    std::vector<TqModelOrgStruct> nodes = {department(1, 0, "1", "阿尔法")};
    std::vector<TqModelOrgMember> members;
    // The eight flags take the ids 200 to 207 in order, and id ends at 208 for the member whose
    // flag becomes NULL.
    std::int64_t id = 200;
    for (const auto& [flag, listed] : flags) {
        nodes.push_back(placement(id, 1, "1", id, 5));
        members.push_back(orgMember(id, "成员", flag));
        ++id;
    }
    // A NULL flag is listed too.
    nodes.push_back(placement(id, 1, "1", id, 5));
    members.push_back(orgMember(id, "成员"));
    // Seq before pinyin: 王 (wang) at seq 1 comes before the others at 5;
    // at equal seq the pinyin decides: 安 (an) first.
    nodes.push_back(placement(300, 1, "1", 300, 1));
    members.push_back(orgMember(300, "王"));
    nodes.push_back(placement(301, 1, "1", 301, 5));
    members.push_back(orgMember(301, "安"));
    ASSERT_TRUE(org_->storeOrgDefaultData({}, nodes, members));
    // The model's flag is a plain integer, so a NULL can be put into the column only by SQL. id is
    // still 208 here.
    queue_->updateDatabase([&](TqDBConnection& db) {
        db.executeUpdate("UPDATE organizationMember SET visibleFlag = NULL WHERE memberId = ?", id);
    });

    std::vector<std::int64_t> listed;
    for (const auto& node : org_->childrenOrgMemberWithParentId(1)) {
        ASSERT_TRUE(node.orgMember);
        EXPECT_EQ(node.orgMember->memberId, node.orgMemberId);
        // queryCode is the code of the entry followed by its own id: placement 200 under code "1"
        // gives "1-200".
        EXPECT_EQ(node.queryCode, "1-" + std::to_string(node.structId));
        listed.push_back(node.structId);
    }
    // 202, 203 and 204 are the hidden flags 2, 3 and 999. 300 leads by its seq; 301 leads the rest
    // by pinyin, and those with the same name follow by id.
    EXPECT_EQ(listed, (std::vector<std::int64_t>{300, 301, 200, 201, 205, 206, 207, 208}));
    // The same parent has children, but they are members, which this method does not return.
    EXPECT_TRUE(org_->childrenOrgNodeWithParentId(1).empty());
}

TEST_F(TqDBOrgTest, ChainsLookupsAndRootRemoval) {
    storeSmallTree();
    const auto leaf = department(6, 4, "1-2-4-6", "x");
    const auto chain = org_->orgStructChainByOrgStruct(&leaf);
    ASSERT_TRUE(chain);
    std::vector<std::int64_t> chainIds;
    for (const auto& node : *chain) {
        chainIds.push_back(node.structId);
    }
    // The order is from the root down to the node itself, following the ids in the code 1-2-4-6.
    EXPECT_EQ(chainIds, (std::vector<std::int64_t>{1, 2, 4, 6}));
    // A null node gives no value at all, whereas a node with a malformed code gives an empty
    // chain.
    EXPECT_EQ(org_->orgStructChainByOrgStruct(nullptr), std::nullopt);

    const auto departments = org_->childrenOrgNodeWithParentId(1);
    ASSERT_EQ(departments.size(), 2u);
    EXPECT_EQ(departments[0].structId, 2) << "by seq";

    // u100 has two placements, and this lookup returns one of them with the member attached. The
    // test does not depend on which one it is.
    const auto one = org_->getOrganizationStructByUserUniId("u100");
    ASSERT_TRUE(one && one->orgMember);
    EXPECT_EQ(one->orgMember->name, "张伟");
    EXPECT_EQ(one->name, std::nullopt) << "the node's own columns, not the member's";
    EXPECT_EQ(org_->getAllOrganizationStructsByUserUniId("u100").size(), 2u);
    EXPECT_TRUE(org_->getAllOrganizationStructsByUserUniId("nobody").empty());
    EXPECT_EQ(org_->getOrganizationMemberByUserUniId("u101")->memberId, 101);
    EXPECT_EQ(org_->getOrganizationStructById(40)->orgMember->name, "李娜");
    EXPECT_EQ(org_->getOrganizationStructById(0), std::nullopt);
    EXPECT_EQ(org_->getRootNode()->structId, 1);

    // A second root in another organization, so that a removal by organization can be told from a
    // removal of all roots.
    auto beta = department(500, 0, "500", "贝塔");
    beta.orgId = 1002;
    org_->updateOrganizationStruct(beta);
    org_->removeRootStructOfOrgId(1002);
    EXPECT_TRUE(org_->getOrganizationStructById(1));
    // Stored again because the next call, with organization 0, must remove the roots of both
    // organizations.
    org_->updateOrganizationStruct(beta);
    org_->removeRootStructOfOrgId(0);
    EXPECT_FALSE(org_->getOrganizationStructById(1));
    EXPECT_FALSE(org_->getOrganizationStructById(500));

    org_->removeOrganizationMemberWithId(101);
    EXPECT_FALSE(org_->getOrganizationMemberById(101));
    EXPECT_FALSE(org_->getOrganizationStructById(40));
}

TEST_F(TqDBOrgTest, AHostileNodeCodeChangesNoStatement) {
    storeSmallTree();
    // Not a chain of ids: no chain, and nothing read beyond it.
    for (const char* code : {"1-2) OR (1=1", "1-2,3", "1--2", "", "1-9223372036854775808"}) {
        auto node = department(6, 4, code, "x");
        const auto chain = org_->orgStructChainByOrgStruct(&node);
        ASSERT_TRUE(chain) << code;
        EXPECT_TRUE(chain->empty()) << code;
    }
    // Wildcards of a pattern stay characters: a department coded "%" or
    // "1_2" reaches no other node when it goes or is swept (as patterns,
    // "%-%" would match every coded node and "1_2-%" the subtree of 1-2).
    org_->removeOrganizationStruct(department(7, 1, "%", "x"));
    auto wild = department(8, 1, "1_2", "y");
    org_->updateOrganizationStruct(wild);
    queue_->updateDatabase([&](TqDBConnection& db) {
        // Sets by hand the mark that the sweep looks for, so the sweep runs on this one node.
        db.executeUpdate("UPDATE organizationTree SET needDelete = 1 WHERE structId = 8");
    });
    org_->removeNeedDeletedStruct();
    // Department 8 has gone and the nine rows of the small tree are still there. As a pattern,
    // "1_2-%" would also have matched "1-2-4", because an underscore stands for one arbitrary
    // character.
    EXPECT_EQ(treeIds(), (std::vector<std::int64_t>{1, 2, 3, 4, 6, 20, 30, 40, 60}));
    EXPECT_EQ(memberIds(), (std::vector<std::int64_t>{100, 101, 102}));
}

TEST_F(TqDBOrgTest, RowsReadBackEveryStoredField) {
    TqModelOrganization org;
    org.parseJsonData(json::parse(
        R"({"id":1001,"userId":3,"loginName":"alpha","name":"阿尔法","contact":"张","contactWay":"1",)"
        R"("email":"a@x","homepage":"h","photoResId":"p","orgInfoUrl":"i","descr":"d","status":2,)"
        R"("createTime":4,"modifyTime":5,"searchUnvisibleMember":1})"));
    org_->updateOrganization(org);
    // Comparing the packed JSON covers the fields in one step; a column lost in either direction
    // shows as a difference.
    EXPECT_EQ(org_->getOrgEntity(1001)->packJsonData(), org.packJsonData());
    EXPECT_EQ(org_->getOrgEntity(1001)->modifyTime, 5);
    EXPECT_EQ(org_->getOrgEntity(0), std::nullopt);

    TqModelOrgMember m;
    // The id is 2 to the power of 53 plus 1, which a double cannot hold. It would come back one
    // lower if it passed through floating point anywhere on the way.
    m.parseJsonData(json::parse(
        R"({"id":9007199254740993,"userId":2,"userUniId":"u2","orgId":1001,"name":"李娜",)"
        R"("company":"c","path":"p","position":"经理","secondPosition":"s","mobile":"138",)"
        R"("telephone":"010","contactExs":["a","b"],"email":"e","fax":"f","address":"ad",)"
        R"("photoResId":"ph","roleCode":"ORG-MANAGER","seq":3,"registered":1,"status":4,)"
        R"("visibleFlag":2000,"sendPrivateMessage":1,"busiTags":["x"],"posiTags":["y","z"],)"
        R"("serialNumber":"sn","politicsStatus":"ps","nation":"汉","birthday":-1,)"
        R"("createTime":6,"modifyTime":7,"recordDomain":"alpha"})"));
    org_->updateOrganizationMember(m);
    const auto back = org_->getOrganizationMemberById(9007199254740993);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->packJsonData(), m.packJsonData());
    // The name's pinyin is not part of the parsed input, so its two columns are compared on their
    // own.
    EXPECT_EQ(back->pinyinOfName, m.pinyinOfName);
    EXPECT_EQ(back->pinyinOfNameArray, m.pinyinOfNameArray);

    auto node = department(5, 1, "1-5", "阿尔法-研发部", 9);
    node.status = 1;
    node.createTime = 2;
    node.modifyTime = 3;
    node.level = 2;
    node.selected = true;
    node.group = 4;
    org_->addOrganizationStruct(node);
    const auto stored = org_->getOrganizationStructById(5);
    EXPECT_EQ(stored->packJsonData(), node.packJsonData());
    EXPECT_EQ(stored->code, "1-5");
    EXPECT_EQ(stored->path, "阿尔法-研发部");
    // The node's id is appended to its code for departments too: code "1-5" and id 5 give "1-5-5".
    EXPECT_EQ(stored->queryCode, "1-5-5");
    EXPECT_TRUE(stored->selected);
    EXPECT_EQ(stored->level, 2);
    EXPECT_EQ(stored->group, 4);
    EXPECT_EQ(stored->needRefresh, 1);
}

TEST_F(TqDBOrgTest, CardsOnePerUserAndPartialUpdatesTouchOnlyStoredRows) {
    TqModelOrgCard card;
    card.parseJsonData(json::parse(
        R"({"id":1,"userId":2,"userUniId":"u2","orgId":3,"name":"李娜","mobile":"138",)"
        R"("photoResId":"p","sign":"s","registered":1,"status":2,"firstSynchTime":4,)"
        R"("synchTime":5,"remark":"r","summary":{"summary":"简介"},)"
        R"("careerList":[{"orgName":"a","entriedDate":1},{"orgName":"b","entriedDate":2}],)"
        R"("recordDomain":"alpha","sex":1})"));
    org_->addOrgCard(card);
    auto stored = org_->findOrgCard("u2");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->packJsonData(), card.packJsonData());
    // The JSON had no education list, and that must come back as no value and not as an empty
    // list.
    EXPECT_EQ(stored->educationList, std::nullopt);

    // The same user under another card id: one row, the new one.
    card.cardId = 9;
    // With these two cleared, the new row must hold no summary or career list; those of the
    // replaced card may not survive.
    card.summary.reset();
    card.careerList.reset();
    org_->addOrgCard(card);
    EXPECT_EQ(count("SELECT count(*) FROM card"), 1);
    stored = org_->findOrgCard("u2");
    EXPECT_EQ(stored->cardId, 9);
    EXPECT_EQ(stored->summary, std::nullopt);
    EXPECT_EQ(stored->careerList, std::nullopt);

    org_->updateSign("新签名", "u2");
    org_->updateCardPhoto("p2", "u2");
    card.setSummaryJson(R"({"summary":"新"})");
    org_->updateSummary(card);
    stored = org_->findOrgCard("u2");
    EXPECT_EQ(stored->sign, "新签名");
    EXPECT_EQ(stored->photoResId, "p2");
    EXPECT_EQ(stored->summary->summary, "新");

    // The partial updates change an existing row or do nothing: the count stays 1 and no card
    // appears for this user.
    card.userUniId = "nobody";
    org_->updateSummary(card);
    org_->updateSign("x", "nobody");
    EXPECT_EQ(count("SELECT count(*) FROM card"), 1);
    EXPECT_EQ(org_->findOrgCard("nobody"), std::nullopt);
}

TEST_F(TqDBOrgTest, BusinessCardDetailsKeepTheirJsonAndTheLastOneStored) {
    TqModelBizcardDetail detail;
    detail.cardId = 5;
    detail.userUniId = "u2";
    detail.remarkName = "老李";
    org_->addBizcardDetail(detail);
    // The second detail for the same user replaces the first entirely, with the member list added.
    detail.remarkName = "李总";
    detail.orgMemberList = std::vector<TqModelOrgMember>{orgMember(7, "李娜")};
    org_->addBizcardDetail(detail);
    EXPECT_EQ(count("SELECT count(*) FROM biz_card"), 1);
    const auto stored = org_->findBizcardDetail("u2");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->remarkName, "李总");
    EXPECT_EQ(stored->cardId, 5);
    ASSERT_TRUE(stored->orgMemberList);
    EXPECT_EQ((*stored->orgMemberList)[0].name, "李娜");

    // The user id inside the JSON wins over the column's.
    queue_->updateDatabase([&](TqDBConnection& db) {
        // Raw inserts can give the column and the JSON different user ids, which shows the one in
        // the JSON winning. With '{}' there is none inside, and the column's value is used.
        db.executeUpdate("INSERT INTO biz_card VALUES ('col', '{\"userUniId\":\"json\"}')");
        db.executeUpdate("INSERT INTO biz_card VALUES ('bare', '{}')");
    });
    EXPECT_EQ(org_->findBizcardDetail("col")->userUniId, "json");
    EXPECT_EQ(org_->findBizcardDetail("bare")->userUniId, "bare");
    EXPECT_EQ(org_->findBizcardDetail("nobody"), std::nullopt);
}

// Refreshes of random departments with random answers, against a model of
// what they must leave: the children received, and of the others nothing,
// neither below them nor their members once they have no entry left.
TEST_F(TqDBOrgTest, RandomRefreshesLeaveWhatAModelOfTheTreeLeaves) {
    // One row of the model tree. type 0 is a department, whose code ends in its own id; type 1 is
    // a placement, which carries its department's code. member is 0 for a department.
    struct Node {
        std::int64_t parent;
        std::string code;
        std::int32_t type;
        std::int64_t member;
    };
    // The map is ordered by id, so walking it gives the same order as treeIds().
    std::map<std::int64_t, Node> model = {{1, {0, "1", 0, 0}}};
    ASSERT_TRUE(org_->storeOrgDefaultData({}, {department(1, 0, "1", "根")}, {}));
    // The fixed seed repeats the same run each time. Taking remainders instead of a library
    // distribution keeps the numbers the same across standard libraries.
    std::mt19937 random(20);
    // New ids only count up, so a removed node's id does not come back with another meaning.
    std::int64_t nextId = 2;
    std::int64_t nextMember = 1000;
    auto asStruct = [](std::int64_t id, const Node& n) {
        return n.type == 0 ? department(id, n.parent, n.code, "部门")
                           : placement(id, n.parent, n.code, n.member);
    };
    // A member placed several times counts once, and the set yields ascending ids as memberIds()
    // does.
    auto membersOf = [&] {
        std::set<std::int64_t> out;
        for (const auto& [id, n] : model) {
            if (n.type == 1) {
                out.insert(n.member);
            }
        }
        return std::vector<std::int64_t>(out.begin(), out.end());
    };
    for (int step = 0; step < 150; ++step) {
        std::vector<std::int64_t> departments;
        for (const auto& [id, n] : model) {
            if (n.type == 0) {
                departments.push_back(id);
            }
        }
        // The list is never empty, so the remainder is defined: the root has parent 0, which is no
        // department's id, and so is never among the children dropped.
        const std::int64_t parent = departments[random() % departments.size()];
        // A reference into the model; it is last used before the model is changed further down.
        const Node& at = model.at(parent);
        std::vector<TqModelOrgStruct> sent;
        std::vector<TqModelOrgMember> sentMembers;
        std::map<std::int64_t, Node> kept;
        for (const auto& [id, n] : model) {
            // About seven in ten of the present children are sent again. The random number is
            // drawn only for children of this parent.
            if (n.parent == parent && random() % 10 < 7) {
                kept.emplace(id, n);
            }
        }
        for (int added = random() % 4; added > 0; --added) {
            const std::int64_t id = nextId++;
            if (random() % 2 == 0) {
                // The code extends the parent's: a new department 7 under code "1" gets "1-7".
                kept.emplace(id, Node{parent, at.code + "-" + std::to_string(id), 0, 0});
            } else {
                const auto existing = membersOf();
                // Now and then a member who already has an entry is placed again, so some
                // refreshes remove one of several placements and others the last one.
                const std::int64_t memberId = !existing.empty() && random() % 3 == 0
                                                  ? existing[random() % existing.size()]
                                                  : nextMember++;
                kept.emplace(id, Node{parent, at.code, 1, memberId});
            }
        }
        for (const auto& [id, n] : kept) {
            sent.push_back(asStruct(id, n));
            if (n.type == 1) {
                sentMembers.push_back(orgMember(n.member, "成员"));
            }
        }
        ASSERT_TRUE(org_->refreshChildrenOfStruct(parent, sent, sentMembers));

        // The model: a child not sent goes with all that lies in and below it.
        std::vector<std::int64_t> gone;
        // The ids are collected first, because erasing while walking the map in this loop would
        // invalidate its iterator.
        for (const auto& [id, n] : model) {
            if (n.parent == parent && !kept.count(id)) {
                gone.push_back(id);
            }
        }
        for (const auto id : gone) {
            // A copy, as the erase on the next line destroys the entry while its type and code are
            // still needed.
            const Node n = model.at(id);
            model.erase(id);
            // A placement has nothing below it, and its code is its department's, so going on
            // would remove the siblings as well.
            if (n.type != 0) {
                continue;
            }
            for (auto it = model.begin(); it != model.end();) {
                // An equal code finds the placements in the department, the prefix with a dash
                // finds what lies deeper. Without the dash, "1-2" would also take "1-23".
                const bool below =
                    it->second.code == n.code || it->second.code.rfind(n.code + "-", 0) == 0;
                it = below ? model.erase(it) : std::next(it);
            }
        }
        // Done after the removals, so the new and kept children are added to a model already
        // cleared of the old subtrees.
        for (const auto& [id, n] : kept) {
            model[id] = n;
        }
        std::vector<std::int64_t> expected;
        for (const auto& [id, n] : model) {
            expected.push_back(id);
        }
        // Fatal, since after one difference the database and the model would disagree in the steps
        // that follow too.
        ASSERT_EQ(treeIds(), expected) << "step " << step;
        ASSERT_EQ(memberIds(), membersOf()) << "step " << step;
    }
}

}  // namespace
