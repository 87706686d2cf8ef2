/*
 * Checks the storage of groups, their members, their invited units and the marks kept on a group
 * row, all over one keyed database file. The fixture creates the schema and stores one group under
 * kDialog without marks, and later counts include that row. Tests mostly write and read through
 * the table object, but go to the queue with raw SQL where the stored form matters, such as NULL
 * against an empty list, an index or a table definition. Marks are a flat list of id and type
 * pairs, so two numbers make one mark.
 */
#include "TqDB/Group/TqDBGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqTestHome.h"

namespace {

using Marks = std::vector<std::int64_t>;
// The part after the dash is the group id and the part after the at sign the domain. The invited
// unit tests rely on this: units stored with qunId 5001 and recordDomain alpha.example are found
// by this dialog id.
constexpr const char* kDialog = "Qun-5001@alpha.example";

// Builds a member of kDialog with the plain member role. The pinyin text holds the full spelling
// and the initials, parted by a comma, as in "lina,ln". Status 0 is a current member and 1 a
// removed one.
TqModelGroupMember groupMember(const char* userUniId, const char* name, const char* pinyin,
                               std::int32_t status = 0) {
    TqModelGroupMember m;
    m.dialogId = kDialog;
    m.userUniId = userUniId;
    m.name = name;
    m.pinyinOfName = pinyin;
    m.status = status;
    m.roleCode = TqModelGroupMember::kRoleMember;
    return m;
}

class TqDBGroupTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        queue_ = TqDBQueue::databaseQueueWithPath(home() / "group.db", "key");
        table_ = std::make_unique<TqDBGroup>(queue_);
        queue_->inTransaction([&](TqDBConnection& db, bool&) { table_->createTable(db); });
        TqModelGroup group;
        group.dialogId = kDialog;
        group.groupId = 5001;
        group.name = "研发部";
        // The marks tests need this row: without it an add answers with its own pair and stores
        // nothing.
        ASSERT_TRUE(table_->addGroup(group));
    }

    // The marks column as stored: nothing for NULL.
    std::optional<std::string> storedMarks(const char* dialogId = kDialog) {
        std::optional<std::string> text;
        // Goes round the table object on purpose, since a parsed model could not show the exact
        // text in the column.
        queue_->queryInDatabase([&](TqDBConnection& db) {
            text =
                db.stringForQuery("select atReplyMesJson from qunGroup where dialogId=?", dialogId);
        });
        return text;
    }

    // Keeps the order of the input, so a caller can check the sorting of a result as well as its
    // content.
    std::vector<std::string> users(const std::vector<TqModelGroupMember>& members) {
        std::vector<std::string> out;
        for (const auto& m : members) {
            out.push_back(m.userUniId.value_or(""));
        }
        return out;
    }

    std::shared_ptr<TqDBQueue> queue_;
    std::unique_ptr<TqDBGroup> table_;
};

TEST_F(TqDBGroupTest, MarksStayInServerIdOrderAndGoAsTheRulesSay) {
    struct Step {
        const char* what;
        std::function<std::optional<Marks>(TqDBGroup&)> run;
        // No value means that there were no marks before the call; an empty list means that the
        // call took the last one away.
        std::optional<Marks> answer;
        std::optional<std::string> stored;
    };
    const auto add = [](std::int64_t id, std::int32_t type) {
        // Captures by value because the returned lambda runs long after id and type are gone. The
        // optional gives an add the same answer type as a removal.
        return [=](TqDBGroup& t) {
            return std::optional(t.addAtReplyMeWithDialogId(kDialog, id, type));
        };
    };
    const auto remove = [](std::int64_t id, bool clearBefore) {
        return
            [=](TqDBGroup& t) { return t.removeAtReplyMeWithDialogId(kDialog, id, clearBefore); };
    };
    // The steps build on one another in a single row, so their order matters. A plain removal
    // takes one pair, the last whose id is not greater than the given one: 45 takes the pair of 40
    // and leaves 50. With clearBefore every pair up to the id goes: 65 takes 50 and 60 and leaves
    // 70. When no pair is left the column becomes NULL, not "[]".
    const Step steps[] = {
        {"remove without marks", remove(50, false), std::nullopt, std::nullopt},
        {"add 50,1", add(50, 1), Marks{50, 1}, "[50,1]"},
        {"add 40,2 before it", add(40, 2), Marks{40, 2, 50, 1}, "[40,2,50,1]"},
        {"add 50,3 after the equal one", add(50, 3), Marks{40, 2, 50, 1, 50, 3},
         "[40,2,50,1,50,3]"},
        {"remove 5: nothing that old", remove(5, false), Marks{40, 2, 50, 1, 50, 3},
         "[40,2,50,1,50,3]"},
        {"remove 50: the last pair of 50", remove(50, false), Marks{40, 2, 50, 1}, "[40,2,50,1]"},
        {"remove 45: the pair of 40", remove(45, false), Marks{50, 1}, "[50,1]"},
        {"add 70,2", add(70, 2), Marks{50, 1, 70, 2}, "[50,1,70,2]"},
        {"add 60,1", add(60, 1), Marks{50, 1, 60, 1, 70, 2}, "[50,1,60,1,70,2]"},
        {"clear up to 65", remove(65, true), Marks{70, 2}, "[70,2]"},
        {"clear up to 70: none left", remove(70, true), Marks{}, std::nullopt},
        {"remove from NULL", remove(70, true), std::nullopt, std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.run(*table_), step.answer);
        // The column is compared after each step too, since an answer could be right while the
        // stored text is not.
        EXPECT_EQ(storedMarks(), step.stored);
    }
    // Without a group row: the pair alone, nothing stored.
    EXPECT_EQ(table_->addAtReplyMeWithDialogId("Qun-9@x", 7, 1), (Marks{7, 1}));
    EXPECT_EQ(table_->getGroupByDialogId("Qun-9@x"), std::nullopt);
}

// The marks against a plain model of their rules, under random changes.
TEST_F(TqDBGroupTest, MarksFollowAPlainModelUnderRandomChanges) {
    // The fixed seed repeats the same run with a given standard library, so the step number in a
    // failure message can be reached again.
    std::mt19937 random(20240611);
    std::vector<std::pair<std::int64_t, std::int32_t>> model;
    for (int i = 0; i < 400; ++i) {
        // With 400 steps and only 40 ids, equal ids come up often, which tests the order among
        // equals.
        const std::int64_t id = std::uniform_int_distribution<std::int64_t>(1, 40)(random);
        // 0 and 1 add, 2 removes one pair and 3 clears up to the id, so adds and removals are
        // about equally likely and the list both grows and runs empty.
        const int op = std::uniform_int_distribution<int>(0, 3)(random);
        std::optional<Marks> answer;
        if (op <= 1) {
            const auto type = std::uniform_int_distribution<std::int32_t>(1, 3)(random);
            // After every pair whose id is not greater.
            const auto at = std::upper_bound(
                model.begin(), model.end(), id,
                [](std::int64_t value, const auto& pair) { return value < pair.first; });
            model.insert(at, {id, type});
            answer = table_->addAtReplyMeWithDialogId(kDialog, id, type);
        } else {
            const bool clearBefore = op == 3;
            // One past the last pair whose id is not greater. With pairs of 40 and 50 and the id
            // 45 it points at 50, so the pair before it, 40, is the one to go.
            const auto end = std::upper_bound(
                model.begin(), model.end(), id,
                [](std::int64_t value, const auto& pair) { return value < pair.first; });
            // Must be read before the removal below, which may itself turn the column to NULL.
            const bool hadMarks = storedMarks().has_value();
            // When every id is greater, or the model is empty, nothing is removed; end - 1 would
            // then lie before the start.
            if (end != model.begin()) {
                model.erase(clearBefore ? model.begin() : end - 1, end);
            }
            answer = table_->removeAtReplyMeWithDialogId(kDialog, id, clearBefore);
            ASSERT_EQ(answer.has_value(), hadMarks) << "step " << i;
        }
        Marks expected;
        for (const auto& [markId, type] : model) {
            expected.push_back(markId);
            expected.push_back(type);
        }
        // A removal from a NULL column gives no list to compare; the stored marks are still
        // checked below.
        if (answer) {
            ASSERT_EQ(*answer, expected) << "step " << i;
        }
        const auto stored = table_->getGroupByDialogId(kDialog)->atReplyMeArray;
        // A NULL column reads as no value and has to match an empty model.
        ASSERT_EQ(stored.value_or(Marks{}), expected) << "step " << i;
    }
}

TEST_F(TqDBGroupTest, MarksAddedAtOnceFromSeveralThreadsAllSurvive) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it while the thread runs. The ids of the
        // threads do not overlap: 0 to 24, 100 to 124, and so on.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                table_->addAtReplyMeWithDialogId(kDialog, t * 100 + i, 1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads with 25 adds make 100 pairs, so 200 numbers. All adds change the same column;
    // if one read the list before another stored it and wrote afterwards, the other's pair would
    // be lost and the size would fall short.
    EXPECT_EQ(table_->getGroupByDialogId(kDialog)->atReplyMeArray->size(), 200u);
}

TEST_F(TqDBGroupTest, GroupsRoundTripAndAnUpdateKeepsTheMarks) {
    TqModelGroup g;
    g.dialogId = "Qun-9007199254740993@beta.example";
    // 2^53 + 1, so a detour through a double would show as a changed id.
    g.groupId = 9007199254740993;
    g.name = "销售周会";
    g.type = 2;
    g.photoResId = "res-1";
    g.createTime = 1700000000123;
    g.creatorUserId = 20001;
    g.creatorUniId = "u20001";
    g.creatorName = "张伟";
    g.mode = 3;
    g.maintainType = 1;
    g.memberCount = 2000;
    g.orgId = 1002;
    g.introduction = "每周一上午";
    g.confirmFlag = 1;
    g.recordDomain = "beta.example";
    g.atReplyMeArray = Marks{1, 2};
    g.members = std::vector<TqModelGroupMember>{groupMember("u1", "甲", "jia")};
    g.isForbidSMS = 1;
    ASSERT_TRUE(table_->addGroup(g));

    auto back = table_->getGroupInfoByDialogId(*g.dialogId);
    ASSERT_TRUE(back);
    auto expected = g;
    // Members and isForbidSMS do not come back with the group row: the first is absent and the
    // second reads as -1. The expected copy is adjusted so that the rest can be compared as a
    // whole.
    expected.members.reset();
    expected.isForbidSMS = -1;
    EXPECT_EQ(back->packJsonData(), expected.packJsonData()) << "every stored column";

    g.name = "新名字";
    g.atReplyMeArray = Marks{9, 9};
    // The new marks in the model are ignored here while the new name is stored. Only the addGroup
    // below, which replaces the row, writes them. Code that holds an old model can thus update a
    // group without undoing marks added since.
    ASSERT_TRUE(table_->updateGroup(g));
    back = table_->getGroupByDialogId(*g.dialogId);
    EXPECT_EQ(back->name, "新名字");
    EXPECT_EQ(back->atReplyMeArray, (Marks{1, 2})) << "an update leaves the marks";
    ASSERT_TRUE(table_->addGroup(g));
    EXPECT_EQ(table_->getGroupByDialogId(*g.dialogId)->atReplyMeArray, (Marks{9, 9}));

    TqModelGroup blank;
    blank.dialogId = "";
    ASSERT_TRUE(table_->addGroup(blank));
    // The fixture's group, g and the blank one. g was added twice under one dialog id and still
    // counts once.
    EXPECT_EQ(table_->allGroupArray().size(), 3u);
    const auto byDialog = table_->allGroupDictionary();
    EXPECT_EQ(byDialog.size(), 2u) << "no entry without a dialog id";
    EXPECT_EQ(byDialog.at(kDialog).name, "研发部");
    EXPECT_EQ(table_->getGroupInfoByDialogId(""), std::nullopt);

    ASSERT_TRUE(table_->deleteGroupByDialogId(*g.dialogId));
    EXPECT_EQ(table_->getGroupByDialogId(*g.dialogId), std::nullopt);
}

TEST_F(TqDBGroupTest, AMemberRoundTripsWithItsCompany) {
    auto m = groupMember("u20001", "张伟", "zhangwei,zw");
    m.registered = 1;
    m.loginName = "13800000001";
    m.userId = 20001;
    m.userDomain = "alpha.example";
    m.sign = "签名";
    m.photoResId = "res-2";
    m.inviterUserUniId = "u20002";
    m.forbidSmsDown = 1;
    m.gagged = 1;
    m.title = "组长";
    m.sequence = 3;
    m.company = "阿尔法科技";
    m.position = "工程师";
    m.branchPath = "阿尔法科技/研发部";
    m.roleCode = TqModelGroupMember::kRoleCreator;
    m.enterTime = 1700000000000;
    m.enterCount = 2;
    m.recordDomain = "alpha.example";
    m.pinyinOfNameArray = std::vector<std::vector<std::string>>{{"zhang", "wei"}};
    ASSERT_TRUE(table_->addGroupMember(m));

    const auto back = table_->getGroupMemberByUserUniId("u20001", kDialog);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->company, "阿尔法科技");
    // The department is the branch path without the leading company name; the slash stays.
    EXPECT_EQ(back->department(), "/研发部");
    EXPECT_EQ(back->enterTime, 1700000000000);
    EXPECT_EQ(back->enterCount, 2);
    EXPECT_EQ(back->pinyinOfNameArray, m.pinyinOfNameArray);
    EXPECT_EQ(tq::toJson(*back), tq::toJson(m)) << "every column";

    const auto bare = groupMember("u2", "乙", "yi");
    ASSERT_TRUE(table_->addGroupMember(bare));
    const auto bareBack = table_->getGroupMemberByUserUniId("u2", kDialog);
    // An unset enter time reads back as absent, while the enter count reads as 0.
    EXPECT_EQ(bareBack->enterTime, std::nullopt);
    EXPECT_EQ(bareBack->enterCount, 0);
    EXPECT_EQ(bareBack->pinyinOfNameArray, std::nullopt);
}

TEST_F(TqDBGroupTest, ARemovedMemberStaysFoundByUserButLeavesListsCountsAndSearches) {
    for (const auto& m :
         {groupMember("u1", "张伟", "zhangwei,zw"), groupMember("u2", "张三", "zhangsan,zs"),
          groupMember("u3", "李娜", "lina,ln")}) {
        ASSERT_TRUE(table_->addGroupMember(m));
    }
    // The same user in a second group, to show that the removals below are limited to one dialog.
    auto other = groupMember("u1", "张伟", "zhangwei,zw");
    other.dialogId = "Qun-6001@beta.example";
    ASSERT_TRUE(table_->addGroupMember(other));

    // This removal keeps the row and sets its status to 1. The member count, the current list and
    // the searches pass over such a row; the list with deleted members and the lookup by user
    // still return it.
    ASSERT_TRUE(table_->removeGroupMemberByUserUniId("u1", kDialog));
    EXPECT_EQ(table_->getGroupMemberCount(kDialog), 2);
    auto current = users(table_->getGroupMembersByDialogId(kDialog));
    std::sort(current.begin(), current.end());  // in no promised order
    EXPECT_EQ(current, (std::vector<std::string>{"u2", "u3"}));
    EXPECT_EQ(table_->getGroupMembersByDialogIdIncludeDeleted(kDialog).size(), 3u);
    // Both u1 and u2 have this character in their names, so only the status keeps u1 out.
    EXPECT_EQ(users(table_->getGroupMemberByNameLike("张", kDialog)),
              (std::vector<std::string>{"u2"}));
    EXPECT_TRUE(table_->getGroupMemberByPinyinNameLike("zhangwei", kDialog).empty());
    const auto byUser = table_->allGroupMembersByUserUniId("u1");
    ASSERT_EQ(byUser.size(), 2u);
    EXPECT_EQ(byUser.at(kDialog).status, 1);
    EXPECT_EQ(byUser.at("Qun-6001@beta.example").status, 0);

    // Added again, the row takes the model's status.
    ASSERT_TRUE(table_->addGroupMember(groupMember("u1", "张伟", "zhangwei,zw")));
    EXPECT_EQ(table_->getGroupMemberCount(kDialog), 3);

    // Unlike the removal of one member, this deletes the rows themselves, so even the list with
    // deleted members is empty. The row of u1 in the other group is the one left.
    ASSERT_TRUE(table_->removeGroupMemberByDialogId(kDialog));
    EXPECT_TRUE(table_->getGroupMembersByDialogIdIncludeDeleted(kDialog).empty());
    EXPECT_EQ(table_->allGroupMembersByUserUniId("u1").size(), 1u);
}

TEST_F(TqDBGroupTest, SearchesMatchAnywhereInPinyinOrderAndTakeTheKeywordLiterally) {
    for (const auto& m :
         {groupMember("u1", "李娜", "lina,ln"), groupMember("u2", "张娜", "zhangna,zn"),
          groupMember("u3", "100%满意", "100%manyi,100%my"), groupMember("u4", "a_b", "a_b,a_b"),
          groupMember("u5", "axb", "axb,axb"), groupMember("u6", "王娜", "wangna,wn", 1)}) {
        ASSERT_TRUE(table_->addGroupMember(m));
    }
    struct Case {
        const char* keyword;
        bool pinyin;
        std::vector<std::string> found;
    };
    // The percent sign and the underscore are LIKE wildcards in SQL. Taken as such, "%" would find
    // all five current members and "_" would find more than u4; "a_b" would also find u5. The "zn"
    // case matches the initials after the comma. Results come in pinyin order, also for a search
    // by name: the last case gives 100%manyi, a_b, axb, lina, zhangna.
    const Case cases[] = {
        {"娜", false, {"u1", "u2"}},
        {"na", true, {"u1", "u2"}},
        {"zn", true, {"u2"}},
        {"%", false, {"u3"}},
        {"%", true, {"u3"}},
        {"_", false, {"u4"}},
        {"a_b", true, {"u4"}},
        {"\\", false, {}},
        {"", false, {"u3", "u4", "u5", "u1", "u2"}},
    };
    for (const auto& c : cases) {
        // Some keywords appear once for names and once for pinyin, so the trace has to tell which
        // search failed.
        SCOPED_TRACE(std::string(c.keyword) + (c.pinyin ? " pinyin" : " name"));
        const auto found = c.pinyin ? table_->getGroupMemberByPinyinNameLike(c.keyword, kDialog)
                                    : table_->getGroupMemberByNameLike(c.keyword, kDialog);
        EXPECT_EQ(users(found), c.found);
    }
}

TEST_F(TqDBGroupTest, RolesAndTheMuteSwitch) {
    for (const char* user : {"u1", "u2", "u3"}) {
        ASSERT_TRUE(table_->addGroupMember(groupMember(user, user, user)));
    }
    ASSERT_TRUE(table_->updateGroupMemberRoleCode(TqModelGroupMember::kRoleManager, "u1", kDialog));
    ASSERT_TRUE(table_->updateGroupMemberRoleCode(TqModelGroupMember::kRoleManager, "u2", kDialog));
    ASSERT_TRUE(table_->updateGroupMemberRoleCode(TqModelGroupMember::kRoleCreator, "u3", kDialog));
    // Turns the managers of the group back into plain members and leaves the creator alone. u2 is
    // promoted again afterwards, so u1 shows the reset, u2 that a role can be given anew, and u3
    // that the creator was spared.
    ASSERT_TRUE(table_->clearGroupAssistByDialogId(kDialog));
    ASSERT_TRUE(table_->updateGroupMemberRoleCode(TqModelGroupMember::kRoleManager, "u2", kDialog));
    EXPECT_EQ(table_->getGroupMemberByUserUniId("u1", kDialog)->roleCode, "QUN-MEMBER");
    EXPECT_EQ(table_->getGroupMemberByUserUniId("u2", kDialog)->roleCode, "QUN-MANAGER");
    EXPECT_EQ(table_->getGroupMemberByUserUniId("u3", kDialog)->roleCode, "QUN-CREATOR");

    ASSERT_TRUE(table_->updateGroupMemberForbidSmsDown(1, "u2", kDialog));
    EXPECT_EQ(table_->getGroupMemberByUserUniId("u2", kDialog)->forbidSmsDown, 1);
    // u1 still at 0 shows that the switch was set for one member and not for the group.
    EXPECT_EQ(table_->getGroupMemberByUserUniId("u1", kDialog)->forbidSmsDown, 0);
}

TEST_F(TqDBGroupTest, EveryInvitedUnitOfAGroupIsKept) {
    // A unit is identified by group, unit and domain together. invitedId is not enough: unit 2 has
    // invitedId 20 in both domains below, and both rows must stay.
    const auto unit = [](std::int64_t unitId, const char* name) {
        TqModelQunInvitedGroup u;
        u.invitedId = unitId * 10;
        u.qunId = 5001;
        u.groupId = unitId;
        u.name = name;
        u.type = 2;
        u.recordDomain = "alpha.example";
        return u;
    };
    ASSERT_TRUE(table_->updateInvitedGroup(unit(2, "研发部")));
    ASSERT_TRUE(table_->updateInvitedGroup(unit(3, "市场部")));
    // Same group, unit and domain as the line before, so this replaces the name instead of adding
    // a row.
    ASSERT_TRUE(table_->updateInvitedGroup(unit(3, "市场部（新）")));
    auto other = unit(2, "别处");
    other.recordDomain = "beta.example";
    ASSERT_TRUE(table_->updateInvitedGroup(other));

    const auto units = table_->getInvitedGroupsByDialogId(kDialog);
    ASSERT_EQ(units.size(), 2u) << "both units, the second one replaced";
    EXPECT_EQ(units[0].name, "研发部");
    EXPECT_EQ(units[0].invitedId, 20);
    EXPECT_EQ(units[1].name, "市场部（新）");

    EXPECT_TRUE(table_->removeInvitedGroupsByDialogId(kDialog));
    EXPECT_TRUE(table_->getInvitedGroupsByQunId(5001, "alpha.example").empty());
    // The removal by dialog id takes the domain from that id, so the unit of the other domain
    // stays.
    EXPECT_EQ(table_->getInvitedGroupsByQunId(5001, "beta.example").size(), 1u);
}

TEST_F(TqDBGroupTest, TheUserIndexIsMadeAgainFromVersionThreeOnly) {
    const auto hasIndex = [&] {
        std::optional<std::int64_t> count;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            count = db.longForQuery(
                "select count(*) from sqlite_master where name='groupmember_userUniId_index'");
        });
        // Comparing the optional with 1 is also false when the query gave no value.
        return count == 1;
    };
    const auto upgrade = [&](std::int64_t from) {
        // The target version is fixed at 4, and only the starting version varies.
        queue_->inTransaction([&](TqDBConnection& db, bool&) { table_->updateTable(db, from, 4); });
    };
    const auto drop = [&] {
        queue_->updateDatabase([](TqDBConnection& db) {
            // A failed ASSERT in a lambda leaves only the lambda; the test itself goes on.
            ASSERT_TRUE(db.executeUpdate("drop index groupmember_userUniId_index"));
        });
    };
    // The fixture's createTable has already made the index, so the first upgrade meets an existing
    // one.
    ASSERT_TRUE(hasIndex());
    upgrade(3);
    EXPECT_TRUE(hasIndex()) << "nothing happens when it exists";
    drop();
    // Starting at the target version does nothing, so the index stays dropped. The loop below
    // therefore begins without it, and each round drops it again so that the next start version
    // has to make it itself.
    upgrade(4);
    EXPECT_FALSE(hasIndex());
    for (const std::int64_t from : {1, 2, 3}) {
        upgrade(from);
        EXPECT_TRUE(hasIndex()) << from;
        drop();
    }
}

TEST_F(TqDBGroupTest, AStoreUnderTheOlderInvitedKeyMovesToTheUnitKeyKeepingEveryRow) {
    // A store made when one unit per group and domain was the key.
    queue_->updateDatabase([](TqDBConnection& db) {
        // The fixture made this table with the newer key. SQLite drops a table's indexes along
        // with it, so the index statement below really creates the older index despite its "if not
        // exists".
        ASSERT_TRUE(db.executeUpdate("DROP TABLE qunInvitedGroup"));
        ASSERT_TRUE(db.executeUpdate(
            "CREATE TABLE qunInvitedGroup (invitedId integer, qunId integer, groupId integer, "
            "name text, type integer, photoResId text, createTime integer, modifyTime integer, "
            "recordDomain text, PRIMARY KEY (qunId, recordDomain))"));
        ASSERT_TRUE(db.executeUpdate(
            "CREATE UNIQUE INDEX if not exists  qunInvitedGroup_index ON qunInvitedGroup('qunId' "
            "ASC, 'recordDomain' DESC)"));
        // The three rows differ under the older key: one group in two domains, and a second group
        // in the first domain. NULL photo ids are included as well.
        ASSERT_TRUE(db.executeUpdate(
            "INSERT INTO qunInvitedGroup VALUES (20, 5001, 2, '研发部', 2, 'p2', 11, 12, "
            "'alpha.example'), (30, 5001, 3, '别处', 2, NULL, 13, 14, 'beta.example'), "
            "(40, 5002, 4, '市场部', 1, NULL, 15, 16, 'alpha.example')"));
    });
    const auto schema = [&](const char* name) {
        std::optional<std::string> text;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            text = db.stringForQuery("select sql from sqlite_master where name=?", name);
        });
        return text.value_or("");
    };

    // Any opening: the version says nothing of this key.
    for (int opening = 0; opening < 2; ++opening) {
        // Both versions are 4, so the move has to be triggered by the table's own shape. The
        // second round meets a table already moved and must leave its rows as they are.
        ASSERT_FALSE(queue_->inTransaction([&](TqDBConnection& db, bool&) {
            table_->createTable(db);
            table_->updateTable(db, 4, 4);
        }));
    }

    // SQLite keeps the text of the CREATE statement, so equality means that the table has exactly
    // the current definition, key included.
    EXPECT_EQ(schema("qunInvitedGroup"), TqDBGroup::kCreateInvitedSql);
    EXPECT_NE(schema("qunInvitedGroup_index").find("'groupId'"), std::string::npos);
    // No table under the interim name may be left behind, or a later move could run into it.
    EXPECT_EQ(schema("qunInvitedGroup_old"), "");
    const auto alpha = table_->getInvitedGroupsByQunId(5001, "alpha.example");
    ASSERT_EQ(alpha.size(), 1u);
    // Each column was given its own value above, so a copy that mixed up the column order would
    // show here.
    EXPECT_EQ(alpha[0].invitedId, 20);
    EXPECT_EQ(alpha[0].groupId, 2);
    EXPECT_EQ(alpha[0].name, "研发部");
    EXPECT_EQ(alpha[0].photoResId, "p2");
    EXPECT_EQ(alpha[0].createTime, 11);
    EXPECT_EQ(alpha[0].modifyTime, 12);
    EXPECT_EQ(table_->getInvitedGroupsByQunId(5001, "beta.example").size(), 1u);
    EXPECT_EQ(table_->getInvitedGroupsByQunId(5002, "alpha.example").size(), 1u);

    // A second unit of the same group and domain is now kept beside the first.
    TqModelQunInvitedGroup second = alpha[0];
    // The copy keeps the group, the domain and even invitedId 20. Under the older key it would
    // have replaced the first row; now the unit id alone sets the two apart.
    second.groupId = 7;
    second.name = "法务部";
    ASSERT_TRUE(table_->updateInvitedGroup(second));
    EXPECT_EQ(table_->getInvitedGroupsByQunId(5001, "alpha.example").size(), 2u);
}

}  // namespace
