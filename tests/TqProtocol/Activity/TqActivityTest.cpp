/*
 * Checks how an activity is read from JSON and written back, how joining is worked out from its
 * records, and which packet the activity query sends. The model tests parse short texts and
 * compare the packed form as a string, so key order and number format count too. The request test
 * hands a table of operations to the shared service fixture, which runs it once for the packets
 * and once for the answers without a route.
 */
#include "TqProtocol/Activity/TqReqActivity.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/TqServiceFixture.h"

namespace {

using json = nlohmann::ordered_json;

// Parses into a new activity, so no value from an earlier parse can show up in the result.
TqModelActivity readActivity(const char* text) {
    TqModelActivity activity;
    activity.parseJsonData(json::parse(text));
    return activity;
}

TEST(TqModelActivityTest, NumbersAndTextsAreKeptAsTheyCame) {
    // The id is 2^64 - 1, which a signed 64-bit number cannot hold, and voteLimit has a fraction.
    // Both must print with the digits they came with. The boolean overt is taken as the number 1,
    // while status and content have the wrong type for their members and stay absent.
    const auto activity =
        readActivity(R"({"id":18446744073709551615,"title":"周会","category":3,)"
                     R"("qunId":5001,"overt":true,"voteLimit":1.5,"status":"2",)"
                     R"("createTime":1700000000123,"recordDomain":"alpha.example",)"
                     R"("content":7,"extra":1})");
    ASSERT_TRUE(activity.activityID);
    EXPECT_EQ(activity.activityID->toJson().dump(), "18446744073709551615");
    EXPECT_EQ(activity.voteLimit->toJson().dump(), "1.5");
    EXPECT_EQ(activity.overt->int64Value(), 1);
    EXPECT_FALSE(activity.status) << "text is no number";
    EXPECT_FALSE(activity.content) << "a number is no text";
    EXPECT_EQ(activity.dialogId(), "Qun-5001@alpha.example");
    // Written back: the listed members with values, numbers unchanged; the
    // id is not written.
    EXPECT_EQ(activity.packJsonData().dump(),
              R"({"title":"周会","category":3,"qunId":5001,"overt":1,"options":[],)"
              R"("voteLimit":1.5,"createTime":1700000000123,"recordDomain":"alpha.example"})");
}

TEST(TqModelActivityTest, ListsAreAlwaysReadAndOptionsWrittenUnderTheSurveyKey) {
    auto activity = readActivity(R"({"content":"选一个"})");
    ASSERT_TRUE(activity.options) << "an empty list, not an absent one";
    EXPECT_TRUE(activity.options->empty());
    EXPECT_TRUE(activity.records.empty());
    EXPECT_TRUE(activity.userActivityRecrods.empty());

    activity =
        readActivity(R"({"activityOptions":[{"id":1,"content":"甲","number":2,"mimeType":"x",)"
                     R"("resourceId":"r","recordDomain":"d"},{}],)"
                     R"("activityRecords":[{"id":9,"optionId":1,"loginName":"138",)"
                     R"("userUniId":"u1","createTime":5,"recordDomain":"d"}],)"
                     R"("userActivityRecords":[{"id":4,"activityId":3,"loginName":"139",)"
                     R"("userUniId":"u2","createTime":6,"location":"北京","recordDomain":"d"}]})");
    ASSERT_EQ(activity.options->size(), 2u);
    // Reading an empty object leaves the members absent, so nothing is written. An option that was
    // never parsed differs: it writes its id, text and number as zero or empty.
    EXPECT_EQ(activity.options->at(1).packJsonData().dump(), "{}") << "every key was missing";
    EXPECT_EQ(activity.options->at(0).packJsonData().dump(),
              R"({"id":1,"content":"甲","number":2,"resourceId":"r","recordDomain":"d",)"
              R"("mimeType":"x"})");
    EXPECT_EQ(activity.records.at(0).packJsonData().dump(),
              R"({"id":9,"createTime":5,"loginName":"138","optionId":1,"recordDomain":"d"})")
        << "the user id is not written";
    EXPECT_EQ(activity.userActivityRecrods.at(0).packJsonData().dump(),
              R"({"id":4,"createTime":6,"loginName":"139","activityId":3,"location":"北京",)"
              R"("recordDomain":"d","userUniId":"u2"})");

    // The flag is set by hand and changes the key the options are written under. Both record lists
    // are filled at this point, yet neither is part of the packed form.
    activity.isSurvey = true;
    const auto survey = activity.packJsonData();
    EXPECT_TRUE(survey.contains("activityOptions"));
    EXPECT_FALSE(survey.contains("options"));
    EXPECT_FALSE(survey.contains("activityRecords"));
    EXPECT_FALSE(survey.contains("userActivityRecords"));

    // A new option: id 0, number 0 and empty text.
    EXPECT_EQ(TqModelActivityOption().packJsonData().dump(), R"({"id":0,"content":"","number":0})");
    // A new activity has no options to write; one without a title still
    // writes what it has.
    TqModelActivity fresh;
    // Nothing was parsed into this activity, so its options are absent and not just empty. An
    // activity that was read writes "options":[] even when its text had none.
    fresh.category = TqNumberObject(std::int64_t{1});
    EXPECT_EQ(fresh.packJsonData().dump(), R"({"category":1})");
}

TEST(TqModelActivityTest, JoiningIsCountedByTheRecordsOfTheActivitysKind) {
    // The two lists hold different people: u1, u3 and u4 in activityRecords, u2 in
    // userActivityRecords. The expected person count is 2 in all cases: a, listed twice, and b.
    // The c of the other list is not counted, even for category 9.
    const char* records = R"("activityRecords":[{"userUniId":"u1","loginName":"a"},)"
                          R"({"userUniId":"u1","loginName":"a"},{"userUniId":"u3"},)"
                          R"({"userUniId":"u4","loginName":"b"}],)"
                          R"("userActivityRecords":[{"userUniId":"u2","loginName":"c"}])";
    struct Case {
        // Kept as raw JSON text so that a case can choose between 9 and 9.0.
        const char* category;
        const char* user;
        bool joined;
    };
    // Category 9 looks the user up in userActivityRecords, category 3 in activityRecords. So u2
    // has joined under 9 but not under 3, and u1 the other way round. 9.0 counts as 9, and U1 does
    // not match u1 because case matters.
    const Case cases[] = {
        {"9", "u2", true},  {"9", "u1", false}, {"3", "u1", true},
        {"3", "u2", false}, {"3", "U1", false}, {"9.0", "u2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " " + c.user);
        const auto activity = readActivity(
            ("{\"category\":" + std::string(c.category) + "," + records + "}").c_str());
        EXPECT_EQ(activity.isAlreadyJoin(c.user), c.joined);
        // Two records of one member count once; a record without a login
        // name counts for nobody.
        EXPECT_EQ(activity.getRecordPersonCount(), 2);
    }
}

TEST(TqModelActivityTest, ANullActivityLeavesTheListWithoutIt) {
    TqRespQueryNewActivity answer;
    // The parser is given a plain pointer into a temporary that is destroyed at the end of this
    // statement, so the answer must have copied what it needs by then.
    answer.parseBody(
        std::make_unique<json>(
            json::parse(R"({"stateCode":0,"lastSynchTime":99,"activitys":[{"id":1},null,)"
                        R"({"id":2,"category":9}]})"))
            .get());
    EXPECT_EQ(answer.stateCode, 0);
    EXPECT_EQ(answer.lastSynchTime, 99);
    // Three entries came and the null one was skipped, not replaced by an empty activity. Index 1
    // is therefore the entry with id 2.
    ASSERT_EQ(answer.activitys.size(), 2u);
    EXPECT_EQ(tq::int64Value(answer.activitys[1].category), 9);
}

class TqReqActivityTest : public TqServiceFixture<TqReqActivity> {};

// Each entry holds a name, the call, the packet type, the expected body fields and the name of the
// answer class. A domain at the end says that the request goes somewhere other than the default
// organization.
std::vector<TqReqActivityTest::Operation> activityOperations() {
    using F = TqReqActivityTest;
    return {
        {"group of another organisation",
         [](auto& s, auto& org, F::Done d) {
             // The dialog id wins over the organization passed in: qunId 5001 and the target
             // beta.example are both taken from it.
             s.queryNewActivityWithDialogId("Qun-5001@beta.example", 1700000000000, 20, 3, org,
                                            F::forward<TqRespQueryNewActivity>(d));
         },
         10105, R"("lastSynchTime":1700000000000,"count":20,"qunId":5001,"category":3)",
         "TqRespQueryNewActivity", "beta.example"},
        {"the group notice window's query",
         [](auto& s, auto& org, F::Done d) {
             // Zeros and -1 go out as they are; no default takes their place.
             s.queryNewActivityWithDialogId("Qun-7@alpha.example", 0, 0, -1, org,
                                            F::forward<TqRespQueryNewActivity>(d));
         },
         10105, R"("lastSynchTime":0,"count":0,"qunId":7,"category":-1)", "TqRespQueryNewActivity"},
        {"not a group",
         [](auto& s, auto& org, F::Done d) {
             // Text that is no group id still sends the query, with qunId 0 and to the
             // organization passed in.
             s.queryNewActivityWithDialogId("u20002", 5, 1, 1, org,
                                            F::forward<TqRespQueryNewActivity>(d));
         },
         10105, R"("lastSynchTime":5,"count":1,"qunId":0,"category":1)", "TqRespQueryNewActivity"},
    };
}

TEST_F(TqReqActivityTest, TheQuerySendsItsPacketAndAnswersWithItsClass) {
    // The table is built anew for each run. The second run expects -13 in the same answer class
    // when there is no route.
    expectEachSendsItsPacket(activityOperations());
    expectEachAnswersMinus13WithoutARoute(activityOperations());
}

}  // namespace
