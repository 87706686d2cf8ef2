#include <atomic>
#include <chrono>
#include <future>

#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqFrameworkTransport.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Network/SocketConnection.h"
#include "TqProtocol/Network/SocketMaintainer.h"
#include "TqProtocol/Network/TqProtocolFramework.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// The account service over the real connections, against the dev server.
class AccountServiceTest : public TqNetworkE2eTest {
protected:
    void SetUp() override {
        TqNetworkE2eTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        sink_ = std::make_shared<TqE2eCountingSink>();
        framework_ = std::make_unique<TqProtocolFramework>(
            TqE2eCountingSink::environment(dnsCache_, sink_, delegateLookup()));
        transport_ = std::make_shared<TqFrameworkTransport>(*framework_);
        dispatch_ = std::make_shared<TqPtclNotifyDispatch>(transport_, registry_);
        dispatch_->registeNotifyProtocol();
        sink_->dispatch = dispatch_;
        manager_ = std::make_unique<TqServiceManager>(transport_, *dispatch_);
        manager_->setDelegate(delegate_);
        TqReqAccount::registerWith(*manager_);
        account_ = manager_->getAccountService();
    }

    void TearDown() override {
        for (const auto& domain :
             framework_ ? framework_->socketPool()->domains() : std::vector<std::string>{}) {
            framework_->socketPool()->closeSessionSocket(domain);
        }
        TqNetworkE2eTest::TearDown();
    }

    // The directory server's profile for a pseudo-domain, as the business
    // layer makes it from the bundle settings.
    std::shared_ptr<TqOrganization> directory(std::string_view domain) const {
        const auto config = server_.clientConfig();
        auto org = TqOrganization::organizationWithDomain(std::string(domain));
        org->updateInfo([&](TqOrgServerInfo& info) {
            info.serverIp = config.value("TqDirSocketIp", std::string("127.0.0.1"));
            info.serverPort = config.value("TqDirSocketPort", 0);
            info.serverAttr.encryptType = 3;
        });
        return org;
    }

    std::vector<std::shared_ptr<TqOrganization>> serverList() {
        TqE2eCompletion<TqRespQueryRealServerList> list;
        account_->queryRealServerList(kMobile, directory(kTqDomainMobile), list.callback());
        auto answer = list.get();
        EXPECT_EQ(answer->stateCode, 0) << answer->stateDesc.value_or("");
        return answer->serverList;
    }

    std::shared_ptr<TqOrganization> find(const std::vector<std::shared_ptr<TqOrganization>>& list,
                                         const std::string& domain) {
        for (const auto& org : list) {
            if (org->domain() == domain) {
                return org;
            }
        }
        ADD_FAILURE() << "no profile for " << domain;
        return TqOrganization::organizationWithDomain(domain);
    }

    std::shared_ptr<TqRespLoginMobilePassword> login(const std::shared_ptr<TqOrganization>& org,
                                                     const std::string& password = kPassword) {
        TqE2eCompletion<TqRespLoginMobilePassword> answer;
        account_->loginWithMobile(kMobile, password, std::nullopt, std::nullopt, std::nullopt, org,
                                  answer.callback());
        return answer.get();
    }

    // A request that needs the session, answered by the server.
    std::int32_t onlineStatus(const std::string& domain) {
        TqE2eCompletion<TqRespQueryOnlineStatusByUserUniId> answer;
        account_->queryOnlineStatusByUserUniId(domain, "u20001@alpha.tuqora.test",
                                               answer.callback());
        return answer.get()->stateCode;
    }

    json pushes() const { return server_.control("GET", "/pushes").body["pushes"]; }

    std::vector<std::int32_t> reported(const std::string& domain) const {
        std::vector<std::int32_t> out;
        for (const auto& change : delegate_->stateChanges()) {
            if (change.domain == domain) {
                out.push_back(change.state);
            }
        }
        return out;
    }

    TqResponseRegistry registry_;
    std::shared_ptr<TqPtclNotifyDispatch> dispatch_;
    std::shared_ptr<TqE2eCountingSink> sink_;
    std::unique_ptr<TqProtocolFramework> framework_;
    std::shared_ptr<TqFrameworkTransport> transport_;
    std::unique_ptr<TqServiceManager> manager_;
    std::shared_ptr<TqReqAccount> account_;
};

TEST_F(AccountServiceTest, ServerListThenPasswordLoginToBothOrganisations) {
    const auto list = serverList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(connectionsOn("dir.plain").size(), 1u) << "the pre-login connection stays open";
    EXPECT_FALSE(transport_->findOrganization(std::string(kTqDomainMobile)));

    // One person, one user id per organisation.
    for (const auto& [domain, userUniId] :
         {std::pair{kAlpha, "u20001@alpha.tuqora.test"}, {kBeta, "u21001@beta.tuqora.test"}}) {
        SCOPED_TRACE(domain);
        auto org = find(list, domain);
        const auto answer = login(org);
        ASSERT_EQ(answer->stateCode, 0) << answer->stateDesc.value_or("");
        EXPECT_EQ(answer->userUniId, userUniId);
        EXPECT_FALSE(answer->pwdMD5WithSValue.value_or("").empty()) << "the form to remember";
        EXPECT_EQ(transport_->findOrganization(domain), org);
        EXPECT_EQ(org->sessionId(), answer->sessionId);
        EXPECT_EQ(org->session()->sessionKey.size(), 16u);
        EXPECT_EQ(onlineStatus(domain), 0) << "the session carries later requests";
    }
    EXPECT_TRUE(waitFor([&] { return connectionsOn("dir.plain").empty(); }))
        << "the first login closed the pre-login connection";
    // The encrypted organisation asked for the server random first.
    std::vector<std::uint32_t> logins;
    for (auto command : commandsIn()) {
        if (command == 7101 || command == 3106) {
            logins.push_back(command);
        }
    }
    EXPECT_EQ(logins, (std::vector<std::uint32_t>{7101, 3106, 3106}));
}

TEST_F(AccountServiceTest, WrongPasswordGivesTheServersCodeAndNoRoute) {
    auto alpha = find(serverList(), kAlpha);
    const auto answer = login(alpha, "not the password");
    EXPECT_EQ(answer->stateCode, 2);
    EXPECT_EQ(answer->stateDesc, "密码错误");
    EXPECT_FALSE(answer->pwdMD5WithSValue);
    EXPECT_FALSE(transport_->findOrganization(kAlpha));
    EXPECT_EQ(connectionsOn("dir.plain").size(), 1u) << "no login succeeded";
}

TEST_F(AccountServiceTest, RememberedFormLogsInAgainWithoutThePassword) {
    auto alpha = find(serverList(), kAlpha);
    const auto first = login(alpha);
    ASSERT_EQ(first->stateCode, 0);
    const std::string form = first->pwdMD5WithSValue.value_or("");
    TqE2eCompletion<TqRespLoginMobilePassword> again;
    account_->loginWithMobile(kMobile, form, form, std::nullopt, std::nullopt, alpha,
                              again.callback());
    EXPECT_EQ(again.get()->stateCode, 0);
    EXPECT_EQ(again.get()->pwdMD5WithSValue, form);
}

TEST_F(AccountServiceTest, ReconnectsTheSessionAfterADroppedConnection) {
    auto alpha = find(serverList(), kAlpha);
    ASSERT_EQ(login(alpha)->stateCode, 0);
    const auto before = connectionsOn(std::string(kAlpha) + ".tls");
    ASSERT_EQ(before.size(), 1u);
    const auto id = before[0]["id"].get<std::uint64_t>();
    ASSERT_EQ(server_.control("POST", "/connections/" + std::to_string(id) + "/close").status, 200);

    // The business layer re-logs in when the session connection is back.
    ASSERT_TRUE(waitFor([&] {
        const auto states = reported(kAlpha);
        return !states.empty() && states.back() == 2;
    })) << testing::PrintToString(reported(kAlpha));
    EXPECT_EQ(reported(kAlpha), (std::vector<std::int32_t>{1, 3, 1, 2}))
        << "connecting, failed, connecting, connected again";
    TqE2eCompletion<TqRespDataBase> reconnect;
    account_->reconnectWithOrg(kAlpha, reconnect.callback());
    EXPECT_EQ(reconnect.get()->stateCode, 0);
    EXPECT_EQ(onlineStatus(kAlpha), 0);
    const auto after = connectionsOn(std::string(kAlpha) + ".tls");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0]["id"], before[0]["id"]);
}

TEST_F(AccountServiceTest, LogoutLeavesTheHubAtOnceClosesOnTheAnswerAndOnlyOnce) {
    auto alpha = find(serverList(), kAlpha);
    ASSERT_EQ(login(alpha)->stateCode, 0);
    auto pool = framework_->socketPool();
    const auto carrier = pool->findSocketConnection(kAlpha, 0);
    ASSERT_NE(carrier, nullptr);
    std::atomic<bool> openWhenAnswered{false};
    TqE2eCompletion<TqRespDataBase> logout;
    auto callback = logout.callback();
    account_->logoutWithOrg(kAlpha, [&, callback](std::shared_ptr<TqRespDataBase> answer) {
        openWhenAnswered = carrier->socketCurState() == KwSocket::kStateConnected;
        callback(std::move(answer));
    });
    EXPECT_FALSE(transport_->findOrganization(kAlpha)) << "the route goes at once";
    EXPECT_EQ(pool->findSocketConnection(kAlpha, 0), nullptr)
        << "what is sent after the logout goes on a new connection";

    TqE2eCompletion<TqRespDataBase> second;
    account_->logoutWithOrg(kAlpha, second.callback());
    ASSERT_TRUE(second.ready()) << "answered on the calling thread";
    EXPECT_EQ(second.get()->stateCode, -13);

    EXPECT_EQ(logout.get()->stateCode, 0);
    EXPECT_TRUE(openWhenAnswered) << "the block runs before the connections close";
    EXPECT_TRUE(waitFor([&] { return pool->findSocketConnection(kAlpha, 0) == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return connectionsOn(std::string(kAlpha) + ".tls").empty(); }));
    const auto commands = commandsIn();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 3103u), 1);
}

TEST_F(AccountServiceTest, QrCodeLoginAcceptsOnlyTheShownCodeFromItsConnection) {
    std::mutex mutex;
    std::vector<std::string> statuses;
    std::vector<std::shared_ptr<TqPtclNotifyClientLoginWithQRCode>> confirmations;
    auto& notify = manager_->getPtclNotifyProtocol();
    notify.registerPtclNotifyBlock<TqPtclNotifyQRCodeStatusChanged>(
        [&](const std::string& domain, const auto& status) {
            std::lock_guard lock(mutex);
            statuses.push_back(domain + ":" + std::to_string(status->status));
        });
    notify.registerPtclNotifyBlock<TqPtclNotifyClientLoginWithQRCode>(
        [&](const std::string&, const auto& confirmation) {
            std::lock_guard lock(mutex);
            confirmations.push_back(confirmation);
        });
    auto count = [&] {
        std::lock_guard lock(mutex);
        return statuses.size() + confirmations.size();
    };

    serverList();  // the "TqDomainMobile" connection, for a push from elsewhere
    TqE2eCompletion<TqRespGetQRCode> code;
    account_->queryQRCodeWithOrg(directory(kTqDomainQrcode), code.callback());
    const std::string shown = code.get()->QrCode.value_or("");
    ASSERT_FALSE(shown.empty());
    const auto codes = server_.control("GET", "/qrcodes").body["codes"];
    ASSERT_EQ(codes.size(), 1u);
    const auto qrConnection = codes[0]["connection"].get<std::uint64_t>();
    std::uint64_t mobileConnection = 0;
    for (const auto& connection : connectionsOn("dir.plain")) {
        if (connection["id"] != qrConnection) {
            mobileConnection = connection["id"];
        }
    }
    ASSERT_NE(mobileConnection, 0u);

    ASSERT_EQ(server_.control("POST", "/qrcodes/" + shown + "/scan").status, 200);
    ASSERT_TRUE(waitFor([&] { return sink_->finished == 1; }));
    json alphaProfile = server_.control("GET", "/organisations").body["organisations"][0];
    alphaProfile.erase("tree");
    const json forged = {
        {"QrCode", shown}, {"loginName", kMobile}, {"realServerInfo", alphaProfile}};
    json other = forged;
    other["QrCode"] = "tqqr-not-shown";
    for (const auto& [connection, body] :
         {std::pair{qrConnection, other}, std::pair{mobileConnection, forged}}) {
        ASSERT_EQ(server_
                      .control("POST", "/push",
                               {{"connection", connection}, {"command", 1002202}, {"body", body}})
                      .status,
                  200);
    }
    ASSERT_TRUE(waitFor([&] { return sink_->finished == 3; }));
    EXPECT_EQ(count(), 1u) << "another code and another connection are ignored";

    ASSERT_EQ(server_
                  .control("POST", "/qrcodes/" + shown + "/confirm",
                           {{"mobile", kMobile}, {"domain", kAlpha}})
                  .status,
              200);
    ASSERT_TRUE(waitFor([&] { return count() == 2; }));
    std::shared_ptr<TqPtclNotifyClientLoginWithQRCode> confirmed;
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(statuses, std::vector<std::string>{"TqDomainQrcode:1"});
        confirmed = confirmations.at(0);
    }
    EXPECT_EQ(confirmed->QrCode, shown);
    EXPECT_EQ(confirmed->loginName, kMobile);
    ASSERT_TRUE(confirmed->realServerInfo);
    EXPECT_EQ(confirmed->realServerInfo->domain(), kAlpha);

    TqE2eCompletion<TqRespLoginWithQRCode> login;
    account_->loginWithQRCode(shown, confirmed->realServerInfo, login.callback());
    ASSERT_EQ(login.get()->stateCode, 0) << login.get()->stateDesc.value_or("");
    EXPECT_EQ(confirmed->realServerInfo->session()->sessionKey.size(), 16u);
    EXPECT_EQ(onlineStatus(kAlpha), 0);
    EXPECT_TRUE(waitFor([&] { return connectionsOn("dir.plain").empty(); }))
        << "both pre-login connections closed";
    EXPECT_TRUE(pushes().size() >= 3);
    for (const auto& push : pushes()) {
        EXPECT_FALSE(push["acknowledged"].get<bool>()) << "no route, no acknowledgement";
    }
}

TEST_F(AccountServiceTest, PushedNotificationIsHandledThenAcknowledgedOnceUnknownCodeIsNot) {
    auto alpha = find(serverList(), kAlpha);
    ASSERT_EQ(login(alpha)->stateCode, 0);
    std::atomic<int> handled{0};
    std::atomic<bool> acknowledgedDuringHandler{true};
    manager_->getPtclNotifyProtocol().registerPtclNotifyBlock<TqPtclNotifyCrossServerOrgModified>(
        [&](const std::string& domain, const auto& modified) {
            EXPECT_EQ(domain, kAlpha);
            EXPECT_EQ(modified->orgId, 1002);
            const auto list = pushes();
            acknowledgedDuringHandler = !list.empty() && list.back()["acknowledged"].get<bool>();
            ++handled;
        });

    auto push = [&](std::uint32_t command, const json& body) {
        auto reply = server_.control(
            "POST", "/push",
            {{"userId", 20001}, {"domain", kAlpha}, {"command", command}, {"body", body}});
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
    };
    push(77777, {{"x", 1}});
    push(14203, {{"orgId", 1002}});
    ASSERT_TRUE(waitFor([&] { return sink_->finished == 2; }));
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(acknowledgedDuringHandler) << "acknowledged after the handler returned";
    // A round trip after the dispatch: whatever the client sent before has arrived.
    EXPECT_EQ(onlineStatus(kAlpha), 0);
    const auto list = pushes();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["command"], 77777);
    EXPECT_FALSE(list[0]["acknowledged"].get<bool>());
    EXPECT_EQ(list[1]["command"], 14203);
    EXPECT_TRUE(list[1]["acknowledged"].get<bool>());
    EXPECT_EQ(list[1]["acknowledgements"], 1);
    EXPECT_EQ(list[1]["acknowledgement"]["stateCode"], 0);
}

// Resent after 3, 6, 12 and 24 seconds, timed out at 36, on the virtual clock.
TEST_F(AccountServiceTest, ReconnectIsResentOnItsScheduleAndTimesOutAt36Seconds) {
    auto alpha = find(serverList(), kAlpha);
    ASSERT_EQ(login(alpha)->stateCode, 0);
    const auto live = connectionsOn(std::string(kAlpha) + ".tls");
    ASSERT_EQ(live.size(), 1u);
    ASSERT_EQ(server_
                  .control("POST",
                           "/connections/" + std::to_string(live[0]["id"].get<std::uint64_t>()) +
                               "/faults",
                           {{"unanswered", {3102}}})
                  .status,
              200);
    auto reconnectsIn = [&] {
        const auto commands = commandsIn();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), 3102u));
    };

    const auto start = TqClock::shared().now();
    TqE2eCompletion<TqRespDataBase> reconnect;
    account_->reconnectWithOrg(kAlpha, reconnect.callback());
    ASSERT_TRUE(waitFor([&] { return reconnectsIn() == 1; }));
    // Milliseconds since the first write, and the writes the server has seen by then.
    const std::vector<std::pair<int, std::size_t>> steps = {{2900, 1},  {3000, 2},  {5900, 2},
                                                            {6000, 3},  {11900, 3}, {12000, 4},
                                                            {23900, 4}, {24000, 5}, {35900, 5}};
    int now = 0;
    for (const auto& [at, expected] : steps) {
        advanceWithRoundTrips(std::chrono::milliseconds(at - now),
                              [&] { EXPECT_EQ(onlineStatus(kAlpha), 0); });
        now = at;
        ASSERT_TRUE(waitFor([&, expected = expected] { return reconnectsIn() >= expected; }))
            << at << " ms";
        EXPECT_EQ(reconnectsIn(), expected) << at << " ms";
        EXPECT_FALSE(reconnect.ready()) << at << " ms";
    }
    clock_->advance(100ms);
    const auto answer = reconnect.get();
    EXPECT_EQ(answer->stateCode, -12);
    EXPECT_EQ(answer->stateDesc, "网络超时");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(reconnect.at() - start),
              36000ms);
    EXPECT_EQ(reconnect.calls(), 1);
}

}  // namespace
