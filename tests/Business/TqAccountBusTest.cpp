/*
 * Checks what TqAccountBus does around logins, forwarded requests and account pushes, against a
 * fake transport that records requests and lets a test answer them. A typical test calls the bus,
 * runs settle() so that the request reaches the transport, finds it by package type with sentOf(),
 * answers it by index and then reads the settings, the store and what the completion noted.
 * AccountHeard looks at thread and store inside the completion, as a later check could not show
 * what was true at that moment. Pushes enter elsewhere: push() hands a frame to the dispatcher and
 * observers record the events.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Business/TqAccountBus.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Util/TqNotification.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kAccountMobile = "13800000001";
constexpr std::uint32_t kLoginCode = 3106;
constexpr std::uint32_t kQrLoginCode = 3109;

// What a completion got: its state codes in the order they came, each
// noted with whether it ran on the main thread and whether the
// organisation's store was open by then.
template <class Response>
struct AccountHeard {
    // Grows in step with answers and storeOpen, so one index means the same call in all three.
    // Comparing the whole vector also proves how often the completion ran.
    std::vector<std::int32_t> codes;
    std::vector<std::shared_ptr<Response>> answers;
    // Turns false for good at the first call off the main thread. It is also true when nothing was
    // called, so it needs a check of codes beside it.
    bool allOnMain = true;
    std::vector<bool> storeOpen;

    // The returned function captures this, so the AccountHeard must stay in place until the last
    // answer is delivered. Without a platMgr the store is noted as closed, whatever its real
    // state.
    TqRespCallback<Response> callback(TqPlatMgr* platMgr = nullptr, std::string domain = "") {
        return [this, platMgr, domain](std::shared_ptr<Response> response) {
            codes.push_back(response->stateCode);
            answers.push_back(response);
            allOnMain = allOnMain && TqTestMainLoop::shared().isCurrent();
            // Looked up at answer time; a missing manager, platform or queue gives false without
            // being dereferenced.
            storeOpen.push_back(platMgr && platMgr->platformWithDomain(domain) &&
                                platMgr->platformWithDomain(domain)->dbQueue());
        };
    }
};

class TqAccountBusTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        makeManager();
        platMgr_->setLoginMobile("");
    }

    TqAccountBus& bus() { return manager_->accountBuz(); }
    TqGlobalSettingsBus& settings() { return manager_->globalSettingsBuz(); }

    // The indexes of the packages of a type that were sent, oldest first.
    std::vector<std::size_t> sentOf(std::uint32_t type) const {
        // Returns positions in the whole list of sent packages, because answer() is addressed that
        // way. If a login, another request and a login were sent, the result is {0, 2}.
        std::vector<std::size_t> found;
        const auto all = transport_->sent();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].package->getPtclModelType() == type) {
                found.push_back(i);
            }
        }
        return found;
    }

    void answer(std::size_t index, json body) {
        // A failed ASSERT leaves only this helper, before settle(), and the calling test goes on.
        // Otherwise settle() lets the answer take effect before the caller checks anything.
        ASSERT_TRUE(transport_->answer(index, std::move(body)));
        settle();
    }

    static json loggedIn(const std::string& sessionId = "s-1") {
        return {{"stateCode", 0}, {"userUniId", "u20001"}, {"sessionId", sessionId}};
    }

    bool storeOpen(const std::string& domain) {
        auto platform = platMgr_->platformWithDomain(domain);
        return platform && platform->dbWithClass<TqDBSettings>();
    }

    // value_or() turns a missing list into an empty one and returns it by value, which keeps the
    // range alive for the loop. The stored order is kept.
    std::vector<std::string> serverListDomains() {
        std::vector<std::string> domains;
        for (const auto& profile : settings()
                                       .serverListByMobile(kAccountMobile)
                                       .value_or(std::vector<std::shared_ptr<TqOrganization>>{})) {
            domains.push_back(profile->domain());
        }
        return domains;
    }

    // A server notification from a connection of `domain`.
    void push(std::uint32_t code, const json& body, const std::string& domain) {
        // Bypasses transport_, so no request is being answered and nothing counts as sent. The
        // type goes into the header, while the connection's domain is passed beside the frame.
        auto frame = TqFakeServiceTransport::frame(body);
        frame->packageHeader.msgAction = 1;
        frame->packageHeader.ptclModelType = code;
        dispatch_->dispatchPtclNotify(frame, domain);
        settle();
    }
};

TEST_F(TqAccountBusTest, PasswordLoginStoresWhatTheRememberFlagsSayAndOpensTheStore) {
    // answer is the state code the service replies with. The refused row leaves the loop early, so
    // its expectAutoLogin and expectForm are not read, while its expectRemember still decides the
    // seed.
    struct Case {
        const char* name;
        bool remember;
        bool autoLogin;
        std::int32_t answer;
        bool expectRemember;
        bool expectAutoLogin;
        bool expectForm;
    };
    // Auto-login counts only together with remember: the third row passes remember false and
    // autoLogin true, and expects both flags false and no stored form.
    const std::vector<Case> cases = {
        {"remember, auto-login", true, true, 0, true, true, true},
        {"remember only", true, false, 0, true, false, true},
        {"auto-login without remember", false, true, 0, false, false, false},
        {"refused", true, true, 102, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager_->organizationMgr().removeAllOrgs();
        // c refers to an element of cases, so the pointer difference is its index, giving
        // d0.example to d3.example. A fresh domain means a store that has not synchronised, which
        // the conversation list check relies on.
        const std::string domain =
            std::string("d") + std::to_string(&c - cases.data()) + ".example";
        auto orgs = accounts({domain, "other.example"});
        // What an earlier login left.
        settings().setRememberPasswordForMobile(kAccountMobile, !c.expectRemember, domain);
        // The remember flag above is seeded with the opposite of the expected value, so a success
        // has to write it. Auto-login starts true: the second and third rows must turn it off, and
        // the third must also remove the earlier form.
        settings().setAutoLoginForMobile(kAccountMobile, true, domain);
        settings().setPasswordForMobile(kAccountMobile, std::string("earlier-form"), domain);
        settings().setLoginType(1);
        platMgr_->setLoginMobile("");
        AccountHeard<TqRespLoginMobilePassword> heard;

        bus().login(kAccountMobile, "demo1234", std::nullopt, std::nullopt, c.remember, c.autoLogin,
                    orgs[0], heard.callback(platMgr_.get(), domain));
        // Read before settle(), so the status has to change inside login() itself and not when the
        // request is answered.
        EXPECT_EQ(orgs[0]->userStatus(), LocalOrganization::kConnecting) << "state 1 at once";
        settle();
        // The transport keeps the requests of earlier cases, so the expected count is the index
        // plus one: the third case, index 2, expects 3. back() is then the request just sent.
        ASSERT_EQ(sentOf(kLoginCode).size(), static_cast<std::size_t>(&c - cases.data() + 1));
        answer(sentOf(kLoginCode).back(),
               c.answer == 0 ? loggedIn() : json{{"stateCode", c.answer}});

        // ASSERT, since storeOpen[0] and answers[0] would be out of range if the completion had
        // not run.
        ASSERT_EQ(heard.codes, std::vector<std::int32_t>{c.answer});
        EXPECT_TRUE(heard.allOnMain);
        if (c.answer != 0) {
            // Nothing stored, no store opened.
            EXPECT_FALSE(heard.storeOpen[0]);
            EXPECT_FALSE(storeOpen(domain));
            EXPECT_FALSE(orgs[0]->conversationListHeld());
            EXPECT_EQ(settings().loginType(), 1);
            EXPECT_EQ(settings().passwordForMobile(kAccountMobile, domain), "earlier-form");
            EXPECT_EQ(settings().phoneNumber(), "");
            continue;
        }
        EXPECT_TRUE(heard.storeOpen[0]) << "the store opens before the completion";
        // A new store: the list waits for its first synchronisation.
        EXPECT_TRUE(orgs[0]->conversationListHeld());
        orgs[0]->releaseConversationList();
        EXPECT_EQ(settings().phoneNumber(), kAccountMobile);
        EXPECT_EQ(settings().loginType(), 0);
        EXPECT_EQ(settings().isRememberPasswordForMobile(kAccountMobile, domain), c.expectRemember);
        EXPECT_EQ(settings().isAutoLoginForMobile(kAccountMobile, domain), c.expectAutoLogin);
        const auto remembered = settings().passwordForMobile(kAccountMobile, domain);
        if (c.expectForm) {
            ASSERT_TRUE(remembered);
            // The stored form is the one from the service's answer, not the typed password. The
            // fallback makes an answer without a form fail the comparison.
            EXPECT_EQ(*remembered, heard.answers[0]->pwdMD5WithSValue.value_or("?"));
            EXPECT_NE(*remembered, "earlier-form");
        } else {
            EXPECT_FALSE(remembered);
        }
        EXPECT_EQ(serverListDomains(), (std::vector<std::string>{domain, "other.example"}));
    }
}

// Logs in twice on one store. The first login finds it new; a stored message time then marks it as
// synchronised, so the second must leave the list free.
TEST_F(TqAccountBusTest, AStoreThatHasSynchronisedMessagesHoldsNoList) {
    auto org = accounts({"a.example"})[0];
    bus().login(kAccountMobile, "demo1234", std::nullopt, std::nullopt, true, true, org, {});
    settle();
    answer(sentOf(kLoginCode).back(), loggedIn());
    ASSERT_TRUE(storeOpen("a.example"));
    // Has to come before the second login, or the hold set by the first would still be there and
    // fail the final check.
    org->releaseConversationList();
    platMgr_->platformWithDomain("a.example")->dbWithClass<TqDBSettings>()->setSyncUserMsgTime(10);

    bus().login(kAccountMobile, "demo1234", std::nullopt, std::nullopt, true, true, org, {});
    settle();
    answer(sentOf(kLoginCode).back(), loggedIn("s-2"));
    EXPECT_FALSE(org->conversationListHeld());
}

// The password argument may be the remembered form or typed text. A string equal to the remembered
// form is used as it is; for other text the answer must carry a different form.
TEST_F(TqAccountBusTest, ThePasswordIsSentAsTheRememberedFormOnlyWhenItIsThatForm) {
    auto org = accounts({"a.example"})[0];
    settings().setPasswordForMobile(kAccountMobile, std::string("remembered-form"), "a.example");
    struct Case {
        const char* password;
        bool replayed;
    };
    for (const auto& c : {Case{"remembered-form", true}, Case{"typed anew", false}}) {
        SCOPED_TRACE(c.password);
        AccountHeard<TqRespLoginMobilePassword> heard;
        bus().login(kAccountMobile, c.password, std::nullopt, std::nullopt, true, false, org,
                    heard.callback());
        settle();
        answer(sentOf(kLoginCode).back(), loggedIn());
        ASSERT_EQ(heard.codes, std::vector<std::int32_t>{0});
        // The service answers the form it logged in with.
        EXPECT_EQ(heard.answers[0]->pwdMD5WithSValue == std::string("remembered-form"), c.replayed);
        // A login with remember on stores the form it used, so the seed is written again to give
        // the next pass the same start.
        settings().setPasswordForMobile(kAccountMobile, std::string("remembered-form"),
                                        "a.example");
    }
}

TEST_F(TqAccountBusTest, OverlappingLoginsOfOneDomainEachGetTheirOwnAnswer) {
    auto org = accounts({"a.example"})[0];
    AccountHeard<TqRespLoginMobilePassword> first;
    AccountHeard<TqRespLoginMobilePassword> second;
    bus().login(kAccountMobile, "wrong", std::nullopt, std::nullopt, false, false, org,
                first.callback());
    bus().login(kAccountMobile, "demo1234", std::nullopt, std::nullopt, false, false, org,
                second.callback());
    settle();
    const auto logins = sentOf(kLoginCode);
    ASSERT_EQ(logins.size(), 2u);

    // Both requests are open and are answered in reverse, success for the later and 102 for the
    // earlier. Matching answers by order of arrival, or keeping one completion per domain, would
    // fail here.
    answer(logins[1], loggedIn());
    answer(logins[0], {{"stateCode", 102}});

    EXPECT_EQ(first.codes, std::vector<std::int32_t>{102});
    EXPECT_EQ(second.codes, std::vector<std::int32_t>{0});
}

// Cancelling drops the completion, not the request: the answer still arrives and its effects on
// settings and store remain.
TEST_F(TqAccountBusTest, ACancelledLoginCallsNobodyButStillStoresAndOpens) {
    auto org = accounts({"a.example"})[0];
    AccountHeard<TqRespLoginMobilePassword> heard;
    bus().login(kAccountMobile, "demo1234", std::nullopt, std::nullopt, true, true, org,
                heard.callback());
    settle();
    bus().cancelLogin(org);
    bus().cancelLogin(nullptr);

    answer(sentOf(kLoginCode).back(), loggedIn());

    EXPECT_TRUE(heard.codes.empty());
    EXPECT_EQ(settings().phoneNumber(), kAccountMobile);
    EXPECT_TRUE(settings().isAutoLoginForMobile(kAccountMobile, "a.example"));
    EXPECT_TRUE(storeOpen("a.example"));
}

// Covers a null pointer and an organisation whose domain is empty. Both must be told -13 on the
// main thread instead of hearing nothing.
TEST_F(TqAccountBusTest, ALoginWithoutOrganisationIsAnsweredWithAnError) {
    auto empty = std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain(""));
    for (const auto& org : {std::shared_ptr<LocalOrganization>(), empty}) {
        AccountHeard<TqRespLoginMobilePassword> password;
        AccountHeard<TqRespLoginWithQRCode> qrCode;
        bus().login(kAccountMobile, "demo1234", std::nullopt, std::nullopt, false, false, org,
                    password.callback());
        bus().loginWithQRCode("tqqr-1", kAccountMobile, org, qrCode.callback());
        settle();
        EXPECT_EQ(password.codes, std::vector<std::int32_t>{-13});
        EXPECT_EQ(qrCode.codes, std::vector<std::int32_t>{-13});
        EXPECT_TRUE(password.allOnMain && qrCode.allOnMain);
    }
    EXPECT_TRUE(transport_->sent().empty());
    EXPECT_EQ(empty->userStatus(), LocalOrganization::kLoggedOut);
}

// No password is involved, so the remember flag and form seeded here must survive, and unlike
// after a password login no server list is stored.
TEST_F(TqAccountBusTest, QrCodeLoginStoresOnlyTheNumberAndLoginType) {
    auto org = accounts({"a.example"})[0];
    settings().setRememberPasswordForMobile(kAccountMobile, true, "a.example");
    settings().setPasswordForMobile(kAccountMobile, std::string("remembered-form"), "a.example");
    AccountHeard<TqRespLoginWithQRCode> heard;

    bus().loginWithQRCode("tqqr-1", kAccountMobile, org,
                          heard.callback(platMgr_.get(), "a.example"));
    EXPECT_EQ(org->userStatus(), LocalOrganization::kConnecting);
    settle();
    const auto logins = sentOf(kQrLoginCode);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(transport_->sent()[logins[0]].body["loginQRCode"], "tqqr-1");
    answer(logins[0], loggedIn());

    ASSERT_EQ(heard.codes, std::vector<std::int32_t>{0});
    EXPECT_TRUE(heard.storeOpen[0]);
    EXPECT_EQ(settings().phoneNumber(), kAccountMobile);
    EXPECT_EQ(settings().loginType(), 1);
    EXPECT_TRUE(settings().isRememberPasswordForMobile(kAccountMobile, "a.example"));
    EXPECT_EQ(settings().passwordForMobile(kAccountMobile, "a.example"), "remembered-form");
    EXPECT_FALSE(settings().serverListByMobile(kAccountMobile));
}

TEST_F(TqAccountBusTest, RequestsAreHandedOnAndAnsweredOnceOnTheMainQueue) {
    auto org = accounts({"a.example"})[0];
    auto registration = TqOrganization::organizationWithDomain("r.example");
    // Answers every package with the same state code, 7, which is not the 0 of a success, so each
    // completion must hand the code through unchanged.
    transport_->responder = [](const TqRequestPackage& package) -> std::optional<json> {
        return json{{"stateCode", 7}, {"stateDesc", std::to_string(package.getPtclModelType())}};
    };
    AccountHeard<TqRespIsMobileRegistered> registered;
    AccountHeard<TqRespUserSendCheckCodeSMS> sms;
    AccountHeard<TqRespRegisterWithCheckCode> registering;
    AccountHeard<TqRespQueryOnlineStatusByUserUniId> online;
    AccountHeard<TqRespDataBase> logout;
    AccountHeard<TqRespQueryRealServerList> list;
    AccountHeard<TqRespGetQRCode> qrCode;

    bus().isMobileRegistered(kAccountMobile, registration, registered.callback());
    bus().userSendCheckCodeSMSWithMobile(kAccountMobile, registration, sms.callback());
    bus().registerWithCheckCode("1234", kAccountMobile, "secret", "", registration,
                                registering.callback());
    bus().queryOnlineStatusByUserUniId(org, "u20002", online.callback());
    bus().queryRealServerList(kAccountMobile, list.callback());
    bus().queryQRCodeCallback(qrCode.callback());
    bus().logoutWithOrg(org, logout.callback());
    settle();

    // Follows the order of the calls above. The server list and QR code requests name no
    // organisation and go to fixed domains; the registration calls use a profile that was not
    // added as an account.
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"r.example", 1104}, {"r.example", 1101},         {"r.example", 1103},
        {"a.example", 1123}, {"TqDomainMobile", 1001103}, {"TqDomainQrcode", 1002101},
        {"a.example", 3103}};
    std::vector<std::pair<std::string, std::uint32_t>> sent;
    for (const auto& package : transport_->sent()) {
        sent.emplace_back(package.domain, package.package->getPtclModelType());
    }
    EXPECT_EQ(sent, expected);
    // Equality with {7} also proves a single call: an answer delivered twice would give {7, 7}.
    for (const auto* codes : {&registered.codes, &sms.codes, &registering.codes, &online.codes,
                              &logout.codes, &list.codes, &qrCode.codes}) {
        EXPECT_EQ(*codes, std::vector<std::int32_t>{7});
    }
    EXPECT_TRUE(registered.allOnMain && sms.allOnMain && registering.allOnMain &&
                online.allOnMain && logout.allOnMain && list.allOnMain && qrCode.allOnMain);
    EXPECT_EQ(transport_->sent()[1].body["mobile"], kAccountMobile);
    EXPECT_EQ(transport_->sent()[3].body["userUniId"], "u20002");
}

// The flag is seeded true, so reading false afterwards shows that the call reset it although there
// was no token to send.
TEST_F(TqAccountBusTest, DeviceTokenWithoutATokenSendsNothing) {
    auto org = onlineAccount("a.example");
    org->setDeviceTokenUploaded(true);

    bus().modifyDeviceTokenStatusWithOrg(org);
    settle();

    EXPECT_FALSE(org->deviceTokenUploaded());
    EXPECT_TRUE(transport_->sent().empty());
}

TEST_F(TqAccountBusTest, TheUpdatePackageTimeGoesToTheOrganisationsStore) {
    auto org = accounts({"a.example"})[0];
    platMgr_->setLoginMobile(kAccountMobile);
    {
        auto platform = platMgr_->createPlatformWithOrg(org->organization());
        ASSERT_TRUE(platform);
        platform->afterPlatformLogin();
    }
    TqRespQueryUpdatePackage response;
    // Larger than 32 bits can hold (4294967295), so a narrowing on the way to the store would
    // change the value read back.
    response.serverTime = 1700000000123;

    bus().setUpdatePackageSyncTime(response, org);
    settle();

    EXPECT_EQ(platMgr_->platformWithDomain("a.example")
                  ->dbWithClass<TqDBSettings>()
                  ->syncUpdatePackageTime(),
              1700000000123u);
}

// Each observer writes one string per event into a shared vector, so a missing, extra or misplaced
// event shows in a single comparison at the end.
TEST_F(TqAccountBusTest, AccountPushesBecomeNotifications) {
    auto orgs = accounts({"a.example", "b.example"});
    std::vector<std::string> heard;
    std::vector<TqSubscription> observers;
    observers.push_back(TqNotification::observe<TqQRCodeStatusEvent>(
        [&](const TqQRCodeStatusEvent& event, const std::string& domain) {
            heard.push_back(std::string(TqQRCodeStatusEvent::kName) + ":" + domain +
                            ":status=" + std::to_string(event.notification->status));
        }));
    observers.push_back(TqNotification::observe<TqLoginWithQRCodeEvent>(
        [&](const TqLoginWithQRCodeEvent& event, const std::string& domain) {
            EXPECT_TRUE(event.notification);
            // Reading loginMobile() inside the observer shows that the number from the push was
            // already set when the event was told.
            heard.push_back(std::string(TqLoginWithQRCodeEvent::kName) + ":" + domain +
                            ":mobile=" + platMgr_->loginMobile());
        }));
    observers.push_back(TqNotification::observe<TqForceLogoutEvent>(
        [&](const TqForceLogoutEvent& event, const std::string& domain) {
            EXPECT_TRUE(event.notification);
            heard.push_back(std::string(TqForceLogoutEvent::kName) + ":" + domain +
                            ":from=" + event.domain + ":accounts=" +
                            std::to_string(manager_->organizationMgr().allOrganizations().size()));
        }));
    observers.push_back(TqNotification::observe<TqCrossServerEvent>(
        [&](const TqCrossServerEvent& event, const std::string& domain) {
            heard.push_back(std::string(TqCrossServerEvent::kName) + ":" + domain +
                            ":org=" + std::to_string(event.notification->orgId));
        }));

    // A code to show, then its pushes on the code's connection.
    transport_->responder = [](const TqRequestPackage& package) -> std::optional<json> {
        if (package.getPtclModelType() != 1002101) {
            return std::nullopt;
        }
        return json{{"stateCode", 0}, {"QrCode", "tqqr-7"}};
    };
    AccountHeard<TqRespGetQRCode> code;
    bus().queryQRCodeCallback(code.callback());
    settle();
    ASSERT_EQ(code.codes, std::vector<std::int32_t>{0});
    push(1002201, {{"QrCode", "tqqr-7"}, {"status", 1}}, "TqDomainQrcode");
    push(1002202, {{"QrCode", "tqqr-7"}, {"loginName", "13900000009"}}, "TqDomainQrcode");
    push(14203, {{"orgId", 1002}}, "a.example");
    // Comes last because it empties the account list, a.example included, although it arrives on
    // the connection of b.example alone.
    push(3203, {{"reason", "另一台设备登录"}}, "b.example");

    // Two colons in a row mean an empty domain argument: these events are posted for no particular
    // domain. The forced logout names its sender in event.domain instead, and accounts=0 is the
    // count at the moment of the event.
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "NFCQRCodeStatus::status=1", "NFCLoginWithQRCode::mobile=13900000009",
                         "NFCCrossServer::org=1002", "NFCForceLogout::from=b.example:accounts=0"}));
    // Every organisation was logged out before the forced logout was told.
    EXPECT_EQ(transportCount("exit:a.example"), 1);
    EXPECT_EQ(transportCount("exit:b.example"), 1);
}

}  // namespace
