/*
 * Drives the account requests against a recording transport and checks what goes out, what comes
 * back and in which order the route and the connections change. A test that needs a route logs in
 * through the fixture, calls operations on account_, then reads packets from transport_->sent()
 * and route or connection steps from transport_->events(). Answers are injected by the index of
 * the sent packet, so the order of the calls decides which request an answer belongs to. Steps
 * that follow the answer's callback are checked after settle().
 */
#include <gtest/gtest.h>

#include "TqProtocol/Account/TqAccountPackets.h"
#include "TqProtocol/Account/TqAccountTestSupport.h"
#include "TqProtocol/Util/EncryptUtils.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kUpkeepAlpha = "alpha.example";

using TqReqAccountUpkeepTest = TqAccountTest;

TEST_F(TqReqAccountUpkeepTest, LogoutEndsTheSessionAtOnceAndClosesOnTheAnswer) {
    loggedIn(kUpkeepAlpha);
    // Filled inside the callback, so it holds the event log as it stood when the answer was
    // delivered and can be compared with the log at the end.
    std::vector<std::string> eventsWhenAnswered;
    TqAnswer<TqRespDataBase> answer;
    auto callback = answer.callback();
    // The snapshot is taken before the answer is passed on. The inner callback is captured by
    // value, the event list by reference, so the list must outlive the request.
    account_->logoutWithOrg(kUpkeepAlpha, [&, callback](std::shared_ptr<TqRespDataBase> response) {
        eventsWhenAnswered = transport_->events();
        callback(std::move(response));
    });
    // The whole log is compared before any answer exists. The packet goes out before detach,
    // cancel and remove, because a request made after the removal finds no route, as the second
    // logout shows. No close is listed yet.
    EXPECT_EQ(transport_->events(),
              (std::vector<std::string>{"addRoute:alpha.example", "exit:alpha.example", "send:3103",
                                        "detach:alpha.example", "cancel:alpha.example",
                                        "remove:alpha.example"}));

    TqAnswer<TqRespDataBase> second;
    // The second logout is answered inside the call itself with -13 and sends nothing, so the
    // packet count stays at 1.
    account_->logoutWithOrg(kUpkeepAlpha, second.callback());
    ASSERT_TRUE(second.answered()) << "the route went before the answer came";
    EXPECT_EQ(second.get()->stateCode, -13);
    EXPECT_EQ(transport_->sent().size(), 1u);

    // Index 0 is the first logout's packet. Its answer must still reach the caller although the
    // route is already gone.
    transport_->answer(0, {{"stateCode", 0}});
    EXPECT_EQ(answer.get()->stateCode, 0);
    settle();
    EXPECT_EQ(eventsWhenAnswered.back(), "remove:alpha.example") << "block first, then close";
    EXPECT_EQ(transport_->events().back(), "close:alpha.example");
}

// A failed logout must not leave connections open: the caller gets the -12 as it came, and the
// close still follows.
TEST_F(TqReqAccountUpkeepTest, LogoutClosesTheConnectionsWhateverTheAnswer) {
    loggedIn(kUpkeepAlpha);
    TqAnswer<TqRespDataBase> answer;
    account_->logoutWithOrg(kUpkeepAlpha, answer.callback());
    transport_->answer(0, {{"stateCode", -12}, {"stateDesc", "网络超时"}});
    EXPECT_EQ(answer.get()->stateCode, -12);
    settle();
    EXPECT_EQ(transport_->events().back(), "close:alpha.example");
}

// Unlike logout, this sends no packet and leaves out the detach and remove steps. The organization
// can still be looked up afterwards, so later requests have a route to use.
TEST_F(TqReqAccountUpkeepTest, ClosingTheSocketsKeepsTheRoute) {
    loggedIn(kUpkeepAlpha);
    account_->closeConnectSocket(kUpkeepAlpha);
    EXPECT_EQ(transport_->events(),
              (std::vector<std::string>{"addRoute:alpha.example", "close:alpha.example",
                                        "cancel:alpha.example"}));
    EXPECT_TRUE(transport_->findOrganization(kUpkeepAlpha));
}

TEST_F(TqReqAccountUpkeepTest, ReconnectPresentsTheSessionKeyOnItsOwnSchedule) {
    auto org = loggedIn(kUpkeepAlpha);
    TqAnswer<TqRespDataBase> answer;
    account_->reconnectWithOrg(kUpkeepAlpha, answer.callback());
    const auto sent = transport_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].package->getPtclModelType(), 3102u);
    // The same schedule is held twice, as doubles on the package and as a list in the body. Both
    // have to change together.
    EXPECT_EQ(sent[0].package->intervals, (std::vector<double>{3, 3, 6, 12, 12}));
    const json& body = sent[0].body;
    EXPECT_EQ(body["intervals"], json::array({3, 3, 6, 12, 12}));
    // Compared for equality, so the test relies on the clock not moving between the send and this
    // line.
    EXPECT_EQ(body["timestamp"], TqClock::shared().wallMillis());
    const std::string random = body["random"];
    EXPECT_EQ(random.size(), 36u);
    // The random text differs from run to run, so the expected token is rebuilt from the values in
    // the body: random, timestamp and base64 of the session key, joined by semicolons in that
    // order. This needs the encryption to give the same result for the same input.
    EXPECT_EQ(body["authToken"],
              EncryptUtils::getEncryptAuthToken(
                  random + ";" + std::to_string(body["timestamp"].get<std::uint64_t>()) + ";" +
                  EncryptUtils::base64EncodeData(org->session()->sessionKey)));
    EXPECT_EQ(body["sessionId"], "session-1");
    transport_->answer(0, {{"stateCode", 0}});
    EXPECT_EQ(answer.get()->stateCode, 0);
}

// The smaller requests: their bodies, and the answer class of a missing route.
TEST_F(TqReqAccountUpkeepTest, SmallerRequestsCarryTheirFields) {
    auto org = loggedIn(kUpkeepAlpha);
    // The callbacks are null because this test reads the packets and injects no answers.
    account_->userSendCheckCodeSMSWithMobile("13800000009", kUpkeepAlpha, nullptr);
    account_->registerWithCheckCode("123456", "13800000009", "secret", "张三", kUpkeepAlpha,
                                    nullptr);
    account_->modifyDeviceTokenStatus(1, 2, "device-token", kUpkeepAlpha, nullptr);
    account_->queryUpdatePackageWithMobile("13800000001", 4, kUpkeepAlpha, nullptr);
    account_->submitFeedbackWithContent("好用", kUpkeepAlpha, nullptr);
    account_->queryThirdPartyAppListWithOrg(kUpkeepAlpha, nullptr);
    // This organization has no route yet. The mobile check takes the object itself and adds the
    // route; the registration after it names the domain alone, so swapping the two calls would
    // leave it without a route.
    auto plain = organization("plain.example", 0);
    account_->isMobileRegistered("13800000009", plain, nullptr);
    account_->registerWithCheckCode("123456", "13800000009", "secret", "张三", "plain.example",
                                    nullptr);

    const auto sent = transport_->sent();
    ASSERT_EQ(sent.size(), 8u);
    const json& sms = sent[0].body;
    EXPECT_EQ(sent[0].package->getPtclModelType(), 1101u);
    EXPECT_EQ(sms["mobile"], "13800000009");
    // The same key appears at the top level and inside clientInfo, and the two values must differ.
    EXPECT_FALSE(sms["clientNativeId"].get<std::string>().empty());
    EXPECT_TRUE(sms["clientInfo"].contains("clientNativeId"));
    EXPECT_NE(sms["clientNativeId"], sms["clientInfo"]["clientNativeId"]);

    const json& registration = sent[1].body;
    EXPECT_EQ(registration["loginName"], "13800000009");
    EXPECT_EQ(registration["checkCode"], "123456");
    EXPECT_EQ(registration["name"], "张三");
    EXPECT_EQ(registration["isSecLogin"], 1);
    // Checked by length instead of by text: 172 base64 characters are 43 groups of four, which is
    // what 128 bytes encode to.
    EXPECT_EQ(registration["password"].get<std::string>().size(), 172u) << "sealed, base64";

    const json& token = sent[2].body;
    EXPECT_EQ(sent[2].package->getPtclModelType(), 1106u);
    EXPECT_FALSE(token.contains("clientInfo"));
    // The caller passes 1 and 2, which become status and cert. The token type is not an argument;
    // the request fills it in.
    EXPECT_EQ(token["tokenType"], 3);
    EXPECT_EQ(token["status"], 1);
    EXPECT_EQ(token["cert"], 2);
    EXPECT_EQ(token["token"], "device-token");

    EXPECT_EQ(sent[3].body["loginName"], "13800000001");
    EXPECT_EQ(sent[3].body["edition"], 4);
    EXPECT_EQ(sent[4].body["userUniId"], "u20001");
    EXPECT_EQ(sent[4].body["content"], "好用");
    EXPECT_EQ(sent[5].package->getPtclModelType(), 7109u);

    EXPECT_EQ(sent[6].body["serverIdentity"], "alpha-01");
    EXPECT_EQ(transport_->findOrganization("plain.example"), plain) << "the check adds the route";
    EXPECT_EQ(sent[7].body["isSecLogin"], 0);
}

TEST_F(TqReqAccountUpkeepTest, MissingRouteAnswersWithEachOperationsClass) {
    TqAnswer<TqRespUserSendCheckCodeSMS> sms;
    TqAnswer<TqRespQueryUpdatePackage> update;
    TqAnswer<TqRespDataBase> reconnect;
    account_->userSendCheckCodeSMSWithMobile("1", "none.example", sms.callback());
    account_->queryUpdatePackageWithMobile("1", 0, "none.example", update.callback());
    account_->reconnectWithOrg("none.example", reconnect.callback());
    // These answers are there without any injected reply. Each operation has to build its own
    // response class, since the typed callback could not take another one.
    EXPECT_EQ(sms.get()->stateCode, -13);
    EXPECT_EQ(update.get()->stateCode, -13);
    EXPECT_EQ(reconnect.get()->stateCode, -13);
    EXPECT_TRUE(transport_->sent().empty());
}

TEST_F(TqReqAccountUpkeepTest, AnswersReadTheirModels) {
    loggedIn(kUpkeepAlpha);
    TqAnswer<TqRespQueryUpdatePackage> update;
    TqAnswer<TqRespQueryThirdPartyAppList> apps;
    account_->queryUpdatePackageWithMobile("1", 0, kUpkeepAlpha, update.callback());
    account_->queryThirdPartyAppListWithOrg(kUpkeepAlpha, apps.callback());
    // Index 0 answers the update query and index 1 the app list, following the order of the two
    // calls above.
    transport_->answer(0, json::parse(R"({"stateCode":0,"needUpdate":1,"serverTime":1700000000123,
        "updatePackageInfo":{"updateType":1,"versionMin":"601500","packageUrl":"https://x/p"}})"));
    transport_->answer(1, json::parse(R"({"stateCode":0,"thirdPartyAppList":[
        {"orgId":10001,"name":"审批","type":1,"appUrl":"https://x/a"}]})"));
    auto package = update.get();
    // The package info may be absent, so it is asserted before it is read. Here updateType 1 makes
    // the update a forced one.
    ASSERT_TRUE(package->updatePackageInfo);
    EXPECT_TRUE(package->updatePackageInfo->isForceUpdate());
    EXPECT_EQ(package->serverTime, 1700000000123);
    ASSERT_EQ(apps.get()->thirdPartyAppList.size(), 1u);
    EXPECT_EQ(apps.get()->thirdPartyAppList[0].name, "审批");
    EXPECT_EQ(apps.get()->thirdPartyAppList[0].orgId, 10001);
}

}  // namespace
