/*
 * Checks both halves of the sync exchange: the request that lists a last-sync time per item, and
 * the response that says which items changed. The request test fills the time fields, generates
 * the body and compares it with a list built from the shared item order. The response tests push
 * JSON through the response package's conversion and then ask the shouldSync methods, which depend
 * on the status dictionary built from the answer's list.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/SyncService/SyncRequestPkg.h"
#include "TqProtocol/SyncService/SyncResponse.h"
#include "support/TqSyncItemNames.h"

namespace {

using json = nlohmann::ordered_json;

// An alias of the shared list of expected names, so the order is kept in one place; the values in
// the request test must follow it.
const std::vector<std::string>& kItemOrder = kTqExpectedSyncItems;

// Takes the route over a response package's body, so the common fields such as stateCode are read
// along with the sync statuses.
std::shared_ptr<SyncResponse> parse(const json& body) {
    auto frame = std::make_shared<TqResponsePackage>();
    frame->setBody(body);
    return frame->convertToClassObj<SyncResponse>();
}

TEST(SyncRequestPkgTest, BodyListsTheItemsInOrderWithTheirTimesAsDecimalText) {
    SyncRequestPkg package;
    EXPECT_EQ(package.getPtclModelType(), 4108u);
    package.sessionId = "S-1";
    package.recordDomain = "alpha.example";
    package.orgId = 1001;
    // Every field a different time, so that an item carrying the wrong one shows.
    LocalSyncTime& t = package.localSyncTime;
    // The largest unsigned 64-bit value: all 20 digits must reach the text, which a signed or
    // floating-point step would spoil.
    t.selfCard = 18446744073709551615ull;
    t.contact = 2;
    t.systemMessage = 3;
    // Too large for 32 bits, and ending in 4 to match its place in the list; the other small
    // values equal their places too.
    t.qun = 1700000000004;
    t.topDialog = 5;
    t.permDialog = 6;
    t.beenReadDialog = 7;
    t.orgConfig = 8;
    t.locationShare = 9;
    t.audioConference = 10;
    t.audioConferencePhoneNumber = 11;
    t.subscribeSpokeSpersonsRelation = 12;
    t.contactInvitation = 13;
    t.thirdPartyNotification = 14;
    t.updatePackage = 15;
    t.orgDonationSetting = 16;
    t.sipConfig = 17;
    t.virtualOrganization = 18;
    t.notice = 19;
    t.conference = 20;
    t.muteDialog = 21;
    t.jsVarifyInfo = 22;
    // Not items: they must not leak into the list.
    t.message = 99;
    t.msgStepBeginTime = 98;
    t.msgStepMaxId = 97;
    t.qunStepBeginTime = 96;
    t.qunStepMaxId = 95;
    t.orgModifiedStructTime = 94;

    const json body = package.genBody();
    // Paired by index with kItemOrder. A new item needs its time set above and its text added here
    // at the same place, or the loop below reads past the end.
    const std::vector<std::string> values = {"18446744073709551615",
                                             "2",
                                             "3",
                                             "1700000000004",
                                             "5",
                                             "6",
                                             "7",
                                             "8",
                                             "9",
                                             "10",
                                             "11",
                                             "12",
                                             "13",
                                             "14",
                                             "15",
                                             "16",
                                             "17",
                                             "18",
                                             "19",
                                             "20",
                                             "21",
                                             "22"};
    json expected = json::array();
    for (std::size_t i = 0; i < kItemOrder.size(); ++i) {
        // Two pairs that each start with a string make an object in nlohmann's brace syntax, so
        // this appends one object and not nested arrays.
        expected.push_back({{"itemName", kItemOrder[i]}, {"itemValue", values[i]}});
    }
    // An ordered_json object compares its keys in sequence, so this also fixes the order of the
    // four top-level keys.
    EXPECT_EQ(body, (json{{"lastSynchTimeList", expected},
                          {"sessionId", "S-1"},
                          {"recordDomain", "alpha.example"},
                          {"orgId", 1001}}));
    // The null check keeps a package without a stored body from being dereferenced; the empty JSON
    // used instead then fails the comparison.
    EXPECT_EQ(package.body() != nullptr ? *package.body() : json(), body) << "kept as the body";

    // With no times set the 22 items are still listed, each as the text "0"; only base fields such
    // as sessionId drop out.
    SyncRequestPkg never;
    const json neverBody = never.genBody();
    ASSERT_EQ(neverBody["lastSynchTimeList"].size(), 22u);
    for (const auto& item : neverBody["lastSynchTimeList"]) {
        EXPECT_EQ(item["itemValue"], "0");
    }
    EXPECT_FALSE(neverBody.contains("sessionId")) << "no base field without a value";
}

// The text "1" and the number 1 both count as changed. The value must be exactly one: "11" does
// not pass for its first digit, and "true" is not read as a number. A null JSON in the table
// stands for an entry with no itemValue.
TEST(SyncResponseTest, OnlyAnIntegerReadingOfOneCountsAsChanged) {
    struct Case {
        json value;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"1", true},   {1, true},      {"0", false}, {"2", false},    {"11", false},
        {"-1", false}, {"yes", false}, {"", false},  {"true", false}, {json(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        json list = json::array({{{"itemName", "QUN"}}});
        // For the null case the key is left out altogether instead of being sent as null.
        if (!c.value.is_null()) {
            list[0]["itemValue"] = c.value;
        }
        auto response = parse({{"stateCode", 0}, {"synchStatusList", list}});
        EXPECT_EQ(response->shouldSyncGroup(), c.changed);
    }
}

// Statuses are applied in list order. SELF_CARD goes 1 then 0 and ends unchanged, ORG_CONFIG goes
// 0 then 1 and ends changed, and the second UPDATE_PACKAGE, having no value, takes the first one
// away. The entry without a name and the plain string are passed over without failing the rest.
TEST(SyncResponseTest, StatusesByNameWithTheLastOfANameWinning) {
    auto response = parse(json::parse(R"({
        "stateCode": 0, "serverSynchTime": 1700000000123,
        "synchStatusList": [
            {"itemName": "QUN", "itemValue": "1"},
            {"itemName": "CONTACT", "itemValue": "0"},
            {"itemName": "SELF_CARD", "itemValue": "1"},
            {"itemName": "SELF_CARD", "itemValue": "0"},
            {"itemName": "ORG_CONFIG", "itemValue": "0"},
            {"itemName": "ORG_CONFIG", "itemValue": "1"},
            {"itemName": "UPDATE_PACKAGE", "itemValue": "1"},
            {"itemName": "UPDATE_PACKAGE"},
            {"itemValue": "1"},
            "not an item"
        ]})"));
    EXPECT_EQ(response->stateCode, 0);
    EXPECT_EQ(response->serverSynchTime, 1700000000123);
    EXPECT_TRUE(response->shouldSyncGroup());
    EXPECT_FALSE(response->shouldSyncContact());
    EXPECT_FALSE(response->shouldSyncSelfcard()) << "a later status replaces an earlier one";
    EXPECT_TRUE(response->shouldSyncOrgConfig());
    EXPECT_FALSE(response->shouldSyncUpdatePackage()) << "a status without value removes it";
    EXPECT_FALSE(response->shouldSyncTopDialog()) << "not listed";
    // Four names are left: QUN, CONTACT, SELF_CARD and ORG_CONFIG. A status of "0" keeps its
    // entry, unlike a missing value.
    EXPECT_EQ(response->synchStatusDict.size(), 4u);

    // A list that is absent and one that is a number instead of an array both have to read as
    // nothing changed, without an error.
    for (const json& body :
         {json{{"stateCode", 0}}, json{{"stateCode", 0}, {"synchStatusList", 5}}}) {
        auto none = parse(body);
        EXPECT_FALSE(none->shouldSyncSelfcard() || none->shouldSyncContact() ||
                     none->shouldSyncGroup() || none->shouldSyncTopDialog() ||
                     none->shouldSyncPermDialog() || none->shouldSyncBeenReadDialog() ||
                     none->shouldSyncOrgConfig() || none->shouldSyncContactInvitation() ||
                     none->shouldSyncUpdatePackage());
    }
}

// A missing stateCode reads as 0, and the statuses beside it still count.
TEST(SyncResponseTest, AnAnswerWithoutStateCodeIsASuccess) {
    auto response = parse(json::parse(R"({"stateDesc": "ok",
        "synchStatusList": [{"itemName": "QUN", "itemValue": "1"}]})"));
    EXPECT_EQ(response->stateCode, 0);
    EXPECT_EQ(response->stateDesc, "ok");
    EXPECT_TRUE(response->shouldSyncGroup());

    // The default applies only when the code is absent; one that is given comes through as it is.
    EXPECT_EQ(parse(json::parse(R"({"stateCode": 803})"))->stateCode, 803);
}

}  // namespace
