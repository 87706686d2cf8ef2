/*
 * Tests the group and group member models together with the small models used when groups are
 * synchronised. Parsing does more than copy keys: a member builds its dialog id and pinyin, and
 * the group then fills in dialog ids that its members still lack. Further tests cover role checks,
 * the texts of a member's card, the partial copy between groups, and the exact JSON that
 * packJsonData produces.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Group/TqGroupSyncModels.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqLogCapture.h"

namespace {

using json = nlohmann::ordered_json;

// Both helpers go through tq::fromJson, so the values derived while parsing are present. Tests
// that fill a model by hand skip that step.
TqModelGroup group(const char* text) { return tq::fromJson<TqModelGroup>(json::parse(text)); }
TqModelGroupMember member(const char* text) {
    return tq::fromJson<TqModelGroupMember>(json::parse(text));
}

TEST(TqGroupModelsTest, TheGroupIdComesFromIdAloneAndIsWrittenTwice) {
    EXPECT_EQ(group(R"({"groupId":5})").groupId, 0);
    EXPECT_EQ(group(R"({"groupId":5,"id":7})").groupId, 7);
    EXPECT_EQ(group(R"({"id":9007199254740993})").groupId, 9007199254740993);

    const auto packed = group(R"({"id":42,"mode":3})").packJsonData();
    EXPECT_EQ(packed["groupId"], 42);
    EXPECT_EQ(packed["id"], 42);
    // Optional members without a value are left out altogether, while plain numbers appear even
    // when they were not in the input.
    EXPECT_FALSE(packed.contains("name"));
    EXPECT_FALSE(packed.contains("dialogId"));
    EXPECT_FALSE(packed.contains("members"));
    EXPECT_EQ(packed["vipFlag"], 0) << "numbers are always written";
    EXPECT_EQ(packed["isForbidSMS"], -1) << "not known until the member record is at hand";
    // back() is the key written last, which holds only because ordered_json keeps the order of
    // insertion; a sorting json type would return another member.
    EXPECT_EQ(packed.back(), 42) << "the id comes last";

    // Packed and read back, the group is the same.
    const auto again = tq::fromJson<TqModelGroup>(
        group(R"({"id":3,"name":"研发部","dialogId":"Qun-3@a","atReplyMeArray":[7,1]})")
            .packJsonData());
    EXPECT_EQ(again.groupId, 3);
    EXPECT_EQ(again.name, "研发部");
    EXPECT_EQ(again.atReplyMeArray, (std::vector<std::int64_t>{7, 1}));
    EXPECT_EQ(again.atReplyMesJson(), "[7,1]");
    // An array that was never set gives no text at all, rather than "[]".
    EXPECT_EQ(TqModelGroup().atReplyMesJson(), std::nullopt);
}

TEST(TqGroupModelsTest, MembersGetTheirGroupsDialogIdOnce) {
    // Built from the member's own group id and domain, replacing another.
    EXPECT_EQ(member(R"({"qunId":12,"recordDomain":"d","dialogId":"x"})").dialogId, "Qun-12@d");
    EXPECT_EQ(member(R"({"qunId":0,"recordDomain":"d","dialogId":"x"})").dialogId, "x");
    EXPECT_EQ(member(R"({"qunId":12,"recordDomain":"","dialogId":"x"})").dialogId, "x");
    EXPECT_EQ(member(R"({"qunId":12})").dialogId, std::nullopt);

    // The group gives its own to members still without one, one error line each.
    TqLogCapture log;
    const auto g = group(R"({"id":8,"dialogId":"Qun-8@a","members":[)"
                         R"({"name":"张伟"},{"name":"李娜","qunId":8,"recordDomain":"b"},)"
                         R"({"name":"王芳","dialogId":"Qun-1@z"}]})");
    ASSERT_TRUE(g.members);
    ASSERT_EQ(g.members->size(), 3u);
    // The first member has neither a dialog id nor the parts to build one, so it takes the group's
    // and causes the one error line. The second has already built its own from domain "b", and the
    // third brought one along; the group overwrites neither.
    EXPECT_EQ((*g.members)[0].dialogId, "Qun-8@a");
    EXPECT_EQ((*g.members)[1].dialogId, "Qun-8@b");
    EXPECT_EQ((*g.members)[2].dialogId, "Qun-1@z");
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{"group model dialogId:Qun-8@a, member:张伟"}));
}

TEST(TqGroupModelsTest, AMembersNameGetsItsPinyinAndTheTextsOfItsCard) {
    const auto m = member(R"({"name":"中文","roleCode":"QUN-MANAGER"})");
    EXPECT_EQ(m.pinyinOfName, "zhongwen,zw");
    EXPECT_EQ(m.pinyinJsonOfName(), R"([["zhong","wen"]])");
    EXPECT_EQ(member("{}").pinyinOfName, std::nullopt);
    EXPECT_EQ(TqModelGroupMember::memberType(), 2);
    EXPECT_EQ(TqModelGroupMember::mobile(), std::nullopt);

    struct Role {
        std::optional<std::string> code;
        bool creator, assistant, manager;
    };
    // The creator also counts as manager but not as assistant, while the manager code makes a
    // member both. "OLD,QUN-MANAGER" shows that the code is looked for inside the text and not
    // compared as a whole.
    const Role roles[] = {{"QUN-CREATOR", true, false, true},
                          {"QUN-MANAGER", false, true, true},
                          {"QUN-MEMBER", false, false, false},
                          {"OLD,QUN-MANAGER", false, true, true},
                          {std::nullopt, false, false, false}};
    for (const auto& r : roles) {
        TqModelGroupMember one;
        one.roleCode = r.code;
        SCOPED_TRACE(r.code.value_or("nil"));
        EXPECT_EQ(one.isCreator(), r.creator);
        EXPECT_EQ(one.isAssistant(), r.assistant);
        EXPECT_EQ(one.isManager(), r.manager);
    }

    using Text = std::optional<std::string>;
    struct Place {
        Text company, branchPath, position, department, departmentAndPosition;
    };
    // department() takes the company's name out of the branch path and leaves the slash, so "/研发部"
    // remains. If nothing is left the result is unset, but an empty path stays "". A company that
    // does not occur in the path changes nothing. departmentAndPosition() uses the full path,
    // joined to the position by two spaces when both have text.
    const Place places[] = {
        {"阿尔法科技", "阿尔法科技/研发部", "工程师", "/研发部", "阿尔法科技/研发部  工程师"},
        {"阿尔法科技", "阿尔法科技", "", std::nullopt, "阿尔法科技"},
        {"贝塔", "阿尔法科技/研发部", std::nullopt, "阿尔法科技/研发部", "阿尔法科技/研发部"},
        {"", "研发部", "经理", "研发部", "研发部  经理"},
        {"阿尔法科技", std::nullopt, "经理", std::nullopt, "经理"},
        {"阿尔法科技", "", std::nullopt, "", std::nullopt},
    };
    for (const auto& p : places) {
        TqModelGroupMember one;
        one.company = p.company;
        one.branchPath = p.branchPath;
        one.position = p.position;
        SCOPED_TRACE(p.branchPath.value_or("nil") + " / " + p.company.value_or("nil"));
        EXPECT_EQ(one.department(), p.department);
        EXPECT_EQ(one.departmentAndPosition(), p.departmentAndPosition);
    }
}

TEST(TqGroupModelsTest, DialogTypeAndTheSimpleCopy) {
    // Of the modes tried, only 1 and 2 give dialog type 1. Negative and unknown values fall back
    // to 0 instead of failing.
    const std::pair<int, int> modes[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {-1, 0}, {7, 0}};
    for (const auto& [mode, type] : modes) {
        TqModelGroup g;
        g.mode = mode;
        EXPECT_EQ(g.getDialogType(), type) << "mode " << mode;
    }

    const auto source = group(
        R"({"id":5,"name":"新名字","mode":2,"maintainType":1,"recordDomain":"d","creatorUniId":"u1",)"
        R"("members":[{"name":"x"}],"invitedGroups":[{"id":1}],"atReplyMeArray":[1,2],)"
        R"("isForbidSMS":1,"introduction":"介绍","confirmFlag":1})");
    // The target starts with values that differ from the source in the members, the reply marks
    // and the SMS flag, so an unwanted copy of any of them would be seen.
    TqModelGroup target;
    target.members = std::vector<TqModelGroupMember>(2);
    target.atReplyMeArray = std::vector<std::int64_t>{9, 3};
    target.isForbidSMS = 0;
    target.copySimpleGroup(source);
    EXPECT_EQ(target.groupId, 5);
    EXPECT_EQ(target.name, "新名字");
    EXPECT_EQ(target.mode, 2);
    EXPECT_EQ(target.maintainType, 1);
    EXPECT_EQ(target.creatorUniId, "u1");
    EXPECT_EQ(target.introduction, "介绍");
    EXPECT_EQ(target.confirmFlag, 1);
    EXPECT_EQ(target.recordDomain, "d");
    // Still the target's two members, not the single one of the source. The invited groups are not
    // taken over either, so a simple copy cannot wipe or replace data held only by the target.
    EXPECT_EQ(target.members->size(), 2u);
    EXPECT_FALSE(target.invitedGroups);
    EXPECT_EQ(target.atReplyMeArray, (std::vector<std::int64_t>{9, 3}));
    // The source says 1 and the target keeps its 0.
    EXPECT_EQ(target.isForbidSMS, 0);
}

TEST(TqGroupModelsTest, SyncCommandsInvitedUnitsAndReaders) {
    TqModelSyncGroupCmd blank;
    // The record id arrives as the string "77" and is turned into a number; it is written back as
    // a number as well.
    blank.parseJsonData(json::parse(R"({"action":1,"serverRecId":"77","recordDomain":"d"})"));
    EXPECT_EQ(blank.action, 1);
    EXPECT_EQ(blank.serverRecId, 77u);
    EXPECT_EQ(blank.recordDomain, "d");
    EXPECT_EQ(blank.qun.groupId, 0) << "an empty group is there without \"qun\"";
    // Comparing the dumped text fixes the order of the keys too. The record domain is read but
    // does not appear in the output, so it does not survive packing.
    EXPECT_EQ(blank.packJsonData().dump(), R"({"action":1,"serverRecId":77,"qun":)" +
                                               TqModelGroup().packJsonData().dump() + "}");

    const auto cmd = tq::fromJson<TqModelSyncGroupCmd>(
        json::parse(R"({"action":2,"qun":{"id":4,"dialogId":"Qun-4@d"},"ignored":1})"));
    EXPECT_EQ(cmd.qun.groupId, 4);
    EXPECT_EQ(cmd.qun.dialogId, "Qun-4@d");

    const auto unit =
        tq::fromJson<TqModelQunInvitedGroup>(json::parse(R"({"id":3,"groupId":12,"type":2})"));
    EXPECT_EQ(unit.invitedId, 3);
    EXPECT_EQ(unit.groupId, 12);
    EXPECT_EQ(tq::toJson(unit)["invitedId"], 3) << "written under its own name";

    const auto reader = tq::fromJson<TqModelMessageReadStatusDetail>(
        json::parse(R"({"itemName":"u1","itemValue":1000})"));
    EXPECT_EQ(reader.userUniId, "u1");
    EXPECT_EQ(reader.readTimeInterval, 1000);
    const auto none = tq::fromJson<TqModelMessageReadStatusDetail>(json::object());
    EXPECT_EQ(none.userUniId, std::nullopt);
    EXPECT_EQ(none.readTimeInterval, 0);
}

}  // namespace
