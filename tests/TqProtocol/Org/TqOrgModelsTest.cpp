/*
 * Checks the organisation records: members, structure nodes, organisations, configuration, pay
 * accounts, admins and cards. Most tests fill a record with parseJsonData or tq::fromJson, look at
 * the derived fields, then compare the text from packJsonData or tq::toJson. As ordered_json keeps
 * keys in insertion order, those dump comparisons fix the order of the keys as well as their
 * values. The rest set fields by hand and test the rules for visibility, private messages, tags
 * and company names. The sample texts mix absent, empty, zero and null values on purpose, since
 * the records treat these differently.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "TqProtocol/Org/TqModelOrgCard.h"
#include "TqProtocol/Org/TqModelOrgMember.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "TqProtocol/Org/TqModelOrganization.h"
#include "TqProtocol/Org/TqOrgRecordModels.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

using json = nlohmann::ordered_json;

// The seq a structure node gets when the text has none or 0, which places it behind the numbered
// nodes.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(TqOrgMemberTest, VisibilityFollowsTheFlag) {
    struct Case {
        std::int32_t flag;
        // Below 1000 the division does not apply: a flag other than 0 shows nothing, so 999 closes
        // every field although 999 / 1000 is 0, and negative flags do the same. In these rows
        // hidden is true for 1 and 2 alone. From 1000 on the profile stays open: 14000 / 1000 is
        // 14, or 2 + 4 + 8, which hides both kinds of number and the e-mail, and 2500 rounds down
        // to 2 and acts as 2000.
        bool mobile, firstPhone, secondPhone, email, profile, hidden;
    };
    // flag / 1000 hides the telephone with bit 2, the further numbers with
    // 4, the e-mail with 8; bit 1 does nothing; the mobile shows only at 0.
    const Case cases[] = {
        {0, true, true, true, true, true, false},
        {1, false, false, false, false, false, true},
        {2, false, false, false, false, false, true},
        {3, false, false, false, false, false, false},
        {999, false, false, false, false, false, false},
        {-1, false, false, false, false, false, false},
        {-5, false, false, false, false, false, false},
        {1000, false, true, true, true, true, false},
        {2000, false, false, true, true, true, false},
        {2500, false, false, true, true, true, false},
        {4000, false, true, false, true, true, false},
        {6000, false, false, false, true, true, false},
        {8000, false, true, true, false, true, false},
        {14000, false, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        TqModelOrgMember member;
        member.visibleFlag = c.flag;
        EXPECT_EQ(member.isMobileVisible(), c.mobile);
        EXPECT_EQ(member.isFirstPhoneVisible(), c.firstPhone);
        EXPECT_EQ(member.isSecondPhoneVisible(), c.secondPhone);
        EXPECT_EQ(member.isEmailVisible(), c.email);
        EXPECT_EQ(member.canViewProfile(), c.profile);
        EXPECT_EQ(member.isOrgMemberHidden(), c.hidden);
    }
}

TEST(TqOrgMemberTest, PrivateMessagesNeedAnAccountConsentAndAVisibleMember) {
    struct Case {
        std::int32_t registered, sendTuqora, flag;
        bool canSend, outer;
    };
    // Sending needs registered other than 0, sendTuqora of exactly 1 and a flag that is neither 1
    // nor 2. Flags 999 and -3 hide every contact field and still allow it. The outer contact
    // applies to a registered member as soon as consent is not 1 or the flag is not 0, so {1, 1,
    // 1000} gives true for both. An unregistered member gets neither.
    const Case cases[] = {
        {1, 1, 0, true, false}, {1, 1, 1000, true, true}, {1, 1, 999, true, true},
        {1, 1, 2, false, true}, {1, 1, 1, false, true},   {0, 1, 0, false, false},
        {1, 0, 0, false, true}, {1, 2, 0, false, true},   {5, 1, -3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.registered << "/" << c.sendTuqora << "/" << c.flag);
        TqModelOrgMember member;
        member.registered = c.registered;
        member.sendTuqora = c.sendTuqora;
        member.visibleFlag = c.flag;
        EXPECT_EQ(member.canSendPrivateMsg(), c.canSend);
        EXPECT_EQ(member.useOuterContact(), c.outer);
    }
}

TEST(TqOrgMemberTest, TagsInterleaveThreeOfEachPositionFirst) {
    struct Case {
        std::optional<std::string> positions, businesses, expected;
    };
    // At most three tags of a kind are used, taken in turn, and when one kind runs out the other
    // goes on: "p1;p2;p3;p4" with "b1" gives p1 b1 p2 p3, and p4 is dropped. Absent and empty stay
    // apart: two absent texts give none, while one empty text is enough for an empty result.
    const Case cases[] = {
        {"p1;p2;p3;p4", "b1", "p1 b1 p2 p3"},
        {"p1", "b1;b2;b3;b4", "p1 b1 b2 b3"},
        {std::nullopt, "a;b", "a b"},
        {"", "", ""},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        TqModelOrgMember member;
        member.posiTagsStr = c.positions;
        member.busiTagsStr = c.businesses;
        EXPECT_EQ(member.tagsStr(), c.expected)
            << c.positions.value_or("nil") << " / " << c.businesses.value_or("nil");
    }
}

TEST(TqOrgMemberTest, WireFormJoinsTheArraysAndComputesThePinyin) {
    TqModelOrgMember member;
    // Set before parsing because the text has no such key, so a parse that reset the whole record
    // would be noticed.
    member.signString = "kept";
    member.parseJsonData(json::parse(
        R"({"id":9007199254740993,"userId":5,"userUniId":"u5","orgId":1001,"name":"中文",)"
        R"("mobile":"13800000005","contactExs":["010-1","010-2"],"busiTags":["a","b"],)"
        R"("posiTags":[],"sendPrivateMessage":1,"visibleFlag":2000,"registered":1,)"
        R"("birthday":-86400000,"seq":"7","unknown":{"x":1}})"));
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so it proves the
    // id stays an integer all the way.
    EXPECT_EQ(member.memberId, 9007199254740993);
    EXPECT_EQ(member.contactExsStr, "010-1;010-2");
    EXPECT_EQ(member.busiTagsStr, "a;b");
    // An empty array becomes an empty text, whereas an absent one leaves the field without a
    // value, as the second parse below shows.
    EXPECT_EQ(member.posiTagsStr, "");
    EXPECT_EQ(member.sendTuqora, 1);
    // The text gives seq as the string "7"; it is converted to a number.
    EXPECT_EQ(member.seq, 7);
    EXPECT_EQ(member.email, std::nullopt);
    // The full spelling comes first, then the initials, separated by a comma.
    EXPECT_EQ(member.pinyinOfName, "zhongwen,zw");
    ASSERT_TRUE(member.pinyinOfNameArray);
    // The outer list holds the readings of the name and each inner list the syllables of one
    // reading.
    EXPECT_EQ(member.pinyinJsonOfName(), R"([["zhong","wen"]])");
    EXPECT_EQ(member.signString, "kept") << "no conversion touches it";
    EXPECT_EQ(member.memberType(), 1);
    EXPECT_EQ(member.cardName(), "中文");

    // Packing splits the joined texts at ";" again. An empty text splits into one empty element,
    // so the posiTags read as [] goes out as [""]. The absent email is left out, but createTime
    // and modifyTime are written as 0 although the text never gave them. signString and the pinyin
    // are not part of the form.
    EXPECT_EQ(member.packJsonData().dump(),
              R"({"id":9007199254740993,"userId":5,"userUniId":"u5","orgId":1001,"name":"中文",)"
              R"("mobile":"13800000005","contactExs":["010-1","010-2"],"seq":7,"registered":1,)"
              R"("visibleFlag":2000,"sendPrivateMessage":1,"busiTags":["a","b"],)"
              R"("posiTags":[""],"birthday":-86400000,"createTime":0,"modifyTime":0})");

    // A second parse sets every field of the form again; null changes nothing.
    member.parseJsonData(json::parse(R"({"name":"Ab"})"));
    EXPECT_EQ(member.memberId, 0);
    EXPECT_EQ(member.busiTagsStr, std::nullopt);
    // Latin letters are lowercased and kept whole in both halves, with no initial taken.
    EXPECT_EQ(member.pinyinOfName, "ab,ab");
    member.parseJsonData(json(nullptr));
    EXPECT_EQ(member.name, "Ab");
    member.parseJsonData(json::parse(R"({"id":1})"));
    EXPECT_EQ(member.pinyinOfName, std::nullopt) << "no name, no pinyin";
}

TEST(TqOrgMemberTest, CompanyAndDepartmentTexts) {
    TqModelOrgMember member;
    member.company = "集团-阿尔法科技";
    member.path = "集团-阿尔法科技-研发部-客户端组";
    // companyShow keeps what follows the separator; a company without one, as further down, is
    // returned whole.
    EXPECT_EQ(member.companyShow(), "阿尔法科技");
    // The company is cut off the front of the path together with one separator. This works only
    // while the path begins with the company, so a path under another company gives none.
    EXPECT_EQ(member.getDepartment(), "研发部-客户端组");
    member.path = "集团-阿尔法科技";
    EXPECT_EQ(member.getDepartment(), std::nullopt) << "not longer than the company";
    member.path = "别的公司-研发部";
    EXPECT_EQ(member.getDepartment(), std::nullopt);
    member.company = "阿尔法";
    EXPECT_EQ(member.companyShow(), "阿尔法");

    TqModelOrgStruct node;
    node.path = "阿尔法科技－研发部";
    EXPECT_EQ(node.departmentExcludeCompany("阿尔法科技"), "研发部")
        << "one separator character, however wide";
    // departmentShow is given no company to cut off. It finds nothing in this path with its
    // full-width dash, and with plain hyphens it returns what follows the first one.
    EXPECT_EQ(node.departmentShow(), std::nullopt);
    node.path = "阿尔法科技-研发部-客户端组";
    EXPECT_EQ(node.departmentShow(), "研发部-客户端组");
}

TEST(TqOrgStructTest, SentinelsAndWhatTheWireFormLeavesOut) {
    TqModelOrgStruct node;
    node.needRefresh = 1;
    node.parseJsonData(
        json::parse(R"({"id":42,"name":"研发部","code":"1-42","path":"阿尔法-研发部","type":0,)"
                    R"("companyId":0,"recordDomain":"alpha.example"})"));
    EXPECT_EQ(node.structId, 42);
    EXPECT_EQ(node.seq, kMax) << "no seq sorts last";
    EXPECT_EQ(node.code, "1-42");
    EXPECT_EQ(node.needRefresh, 1) << "not part of the wire form";
    // code, path and a type of 0 are not written, while companyId is written even at 0. The
    // filled-in seq goes out like a real one.
    EXPECT_EQ(node.packJsonData().dump(),
              R"({"id":42,"name":"研发部","seq":9223372036854775807,"companyId":0,)"
              R"("recordDomain":"alpha.example"})");

    // A seq of 0 counts as missing and becomes kMax too. The id, name and domain of the first text
    // are gone from the output, since a parse replaces the whole form.
    node.parseJsonData(json::parse(R"({"seq":0,"type":1,"orgMemberId":7,"parentId":42})"));
    EXPECT_EQ(node.seq, kMax);
    EXPECT_EQ(node.packJsonData().dump(),
              R"({"parentId":42,"type":1,"orgMemberId":7,"seq":9223372036854775807,)"
              R"("companyId":0})");
    node.parseJsonData(json(nullptr));
    EXPECT_EQ(node.orgMemberId, 7);
}

TEST(TqOrganizationTest, RenamedKeysBothWays) {
    TqModelOrganization org;
    org.parseJsonData(json::parse(
        R"({"id":1001,"userId":3,"name":"阿尔法科技","orgInfoUrl":"res-9","descr":"简介",)"
        R"("description":"ignored","status":1,"modifyTime":5,"searchUnvisibleMember":1})"));
    EXPECT_EQ(org.orgId, 1001);
    EXPECT_EQ(org.orgInfoResId, "res-9");
    EXPECT_EQ(org.descr, "简介");
    // Reading takes the text from "descr" but writing puts it under "description", a key that
    // reading ignores. The packed form is therefore not meant to be parsed back: the description
    // would be lost. userId, orgInfoUrl, status and modifyTime are read but not written.
    EXPECT_EQ(org.packJsonData().dump(),
              R"({"id":1001,"name":"阿尔法科技","description":"简介","searchUnvisibleMember":1})");

    TqModelOrganization empty;
    // An id of 0 is left out here, unlike in a member or a card, whereas searchUnvisibleMember is
    // always present.
    EXPECT_EQ(empty.packJsonData().dump(), R"({"searchUnvisibleMember":0})");
    empty.parseJsonData(json(nullptr));
    EXPECT_EQ(empty.orgId, 0);
}

TEST(TqOrgRecordsTest, ConfigPayAccountAndAdmin) {
    TqModelOrgConfig config;
    config.parseJsonData(json::parse(
        R"({"orgId":1001,"confAttr":{"FirstScreenTitle":"阿尔法","EnableDataSearch":"1"}})"));
    // confAttr is optional and must be checked before it is dereferenced.
    ASSERT_TRUE(config.confAttr);
    EXPECT_EQ((*config.confAttr)["FirstScreenTitle"], "阿尔法");
    EXPECT_EQ(config.packJsonData().dump(),
              R"({"orgId":1001,"confAttr":{"FirstScreenTitle":"阿尔法","EnableDataSearch":"1"}})");

    const auto account = tq::fromJson<TqModelPayAccount>(
        json::parse(R"({"payAccount":"pa-1","payAccountName":"食堂","type":2,"balance":300})"));
    EXPECT_EQ(tq::toJson(account).dump(),
              R"({"payAccount":"pa-1","payAccountName":"食堂","type":2,"balance":300})");

    TqModelOrgAdmin admin;
    admin.parseJsonData(json::parse(
        R"({"loginName":"admin","orgEntity":{"id":7,"descr":"d"},"recordDomain":"x"})"));
    ASSERT_TRUE(admin.orgEntity);
    EXPECT_EQ(admin.orgEntity->orgId, 7);
    EXPECT_EQ(admin.recordDomain, std::nullopt) << "read only from its three keys and the entity";
    // The nested organisation is written by its own rules, which turn "descr" into "description"
    // and add the 0 that the input did not have.
    EXPECT_EQ(tq::toJson(admin).dump(),
              R"({"loginName":"admin","orgEntity":{"id":7,"description":"d",)"
              R"("searchUnvisibleMember":0}})");
}

TEST(TqOrgCardTest, ListsSortLatestStartFirstAndTheUnsetDateIsNotWritten) {
    TqModelOrgCard card;
    // The careers arrive as 2015, undated, 2018 to show the sorting. The leavedDate of the last
    // one is one below the largest 64-bit value, and that of the education entry is exactly the
    // largest.
    card.parseJsonData(json::parse(
        R"({"id":0,"userUniId":"u1","firstSynchTime":11,"synchTime":12,)"
        R"("careerList":[{"orgName":"甲","entriedDate":2015},{"orgName":"乙"},)"
        R"({"orgName":"丙","entriedDate":2018,"leavedDate":9223372036854775806}],)"
        R"("educationList":[{"eduName":"北大","entriedDate":"2001","leavedDate":9223372036854775807}]})"));
    ASSERT_TRUE(card.careerList);
    ASSERT_EQ(card.careerList->size(), 3u);
    EXPECT_EQ((*card.careerList)[0].orgName, "丙");
    EXPECT_EQ((*card.careerList)[1].orgName, "甲");
    EXPECT_EQ((*card.careerList)[2].orgName, "乙") << "undated entries after the dated ones";
    EXPECT_EQ(card.firstSyncTime, 11);
    EXPECT_EQ(card.syncTime, 12);
    EXPECT_EQ(card.summary, std::nullopt);

    // The leavedDate ending in 806 stands for an unset date and is dropped, while 807, one higher,
    // is written like any other. The education's entriedDate came as the string "2001" and leaves
    // as a number.
    EXPECT_EQ(card.packJsonData().dump(),
              R"({"id":0,"userId":0,"userUniId":"u1","orgId":0,"registered":0,"status":0,)"
              R"("firstSynchTime":11,"synchTime":12,)"
              R"("careerList":[{"orgName":"丙","entriedDate":2018},{"orgName":"甲",)"
              R"("entriedDate":2015},{"orgName":"乙"}],"educationList":[{"eduName":"北大",)"
              R"("entriedDate":2001,"leavedDate":9223372036854775807}],"sex":0})");

    // The stored texts come back in their stored order, unsorted.
    TqModelOrgCard stored;
    // Parsing the same two entries as a card would put the 2 first.
    stored.setCareerListJson(
        R"([{"orgName":"a","entriedDate":1},{"orgName":"b","entriedDate":2}])");
    ASSERT_TRUE(stored.careerList);
    EXPECT_EQ((*stored.careerList)[0].orgName, "a");
    // None clears the career list, but for the summary below it produces an empty object, so
    // callers may use that without a check.
    stored.setCareerListJson(std::nullopt);
    EXPECT_EQ(stored.careerList, std::nullopt);
    stored.setSummaryJson(std::nullopt);
    ASSERT_TRUE(stored.summary) << "an empty summary, not none";
    EXPECT_FALSE(stored.summary->hasContent());
    // The summary text is white space, so it is the photo that counts as content here.
    stored.setSummaryJson(
        R"({"summary":" \n","cardPhotosList":[{"resourceId":"p1","mimeType":"image/png"}]})");
    EXPECT_TRUE(stored.summary->hasContent());
    ASSERT_TRUE(stored.summary->cardPhotosList);
    EXPECT_EQ((*stored.summary->cardPhotosList)[0].resourceId, "p1") << "a resource record";
    TqModelOrgCard again;
    again.setSummaryJson(stored.summaryJson());
    EXPECT_EQ((*again.summary->cardPhotosList)[0].mimeType, "image/png");
    stored.summary->cardPhotosList.reset();
    EXPECT_FALSE(stored.summary->hasContent()) << "white space alone is no content";
}

TEST(TqBizcardDetailTest, IdUnderIdAndNestedRecordsInTheirOwnForms) {
    const json text = json::parse(
        R"({"id":77,"createTime":1,"modifyTime":2,"userUniId":"u2","remarkDescr":"同学",)"
        R"("remarkName":"老李","orgMemberList":[{"id":5,"userId":2,"orgId":1,"name":"李娜",)"
        R"("sendPrivateMessage":1,"busiTags":["x"],"birthday":0,"createTime":0,"modifyTime":0}],)"
        R"("userCard":{"id":3,"userId":2,"orgId":1,"registered":1,"status":0,)"
        R"("firstSynchTime":0,"synchTime":0,"sex":1}})");
    const auto detail = tq::fromJson<TqModelBizcardDetail>(text);
    EXPECT_EQ(detail.cardId, 77);
    ASSERT_TRUE(detail.orgMemberList);
    EXPECT_EQ((*detail.orgMemberList)[0].busiTagsStr, "x");
    // The second character has two readings. The full spellings of both come first, then the
    // initials of both, and the repeated "ln" is kept.
    EXPECT_EQ((*detail.orgMemberList)[0].pinyinOfName, "lina,linuo,ln,ln") << "every reading";
    // The input is already in written form, zeros such as createTime included, so it must come
    // back unchanged. The pinyin computed on reading must not show up in it.
    EXPECT_EQ(tq::toJson(detail), text);
    EXPECT_EQ(tq::fromJson<TqModelBizcardDetail>(json::parse(R"({"cardId":5})")).cardId, 0)
        << "only \"id\" names the card";
}

}  // namespace
