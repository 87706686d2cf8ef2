/*
 * Drives the account service's login paths over a fake transport: the server list query, password
 * logins, QR code logins and the notifications tied to them. A test starts a request, inspects the
 * body the transport noted, answers it by its index in the order of sending, and then checks the
 * response, the organization's session and the routes. A login adds its route before the answer
 * arrives, and success or refusal decides whether it stays. Since some work runs after the answer,
 * tests settle the executor before they look at the lasting state.
 */
#include <gtest/gtest.h>

#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Account/TqAccountPackets.h"
#include "TqProtocol/Account/TqAccountTestSupport.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/MD5Addition.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kLoginAlpha = "alpha.example";
constexpr const char* kMobile = "13800000001";
constexpr const char* kPassword = "demo1234";

// The form used without a server random: the base64 text of the password's MD5.
std::string plainForm() {
    return EncryptUtils::base64EncodeData(EncryptUtils::getPasswordMD5(kPassword));
}
// The random goes in front of the base64 text of the plain form, not in front of the raw digest or
// the password; the result is hashed and encoded again.
std::string saltedForm(const std::string& svalue) {
    return EncryptUtils::base64EncodeData(EncryptUtils::getStringMD5Data(svalue + plainForm()));
}

// The login body proves the form it carries: token and session key follow from it.
void expectConsistentLogin(const json& body, const std::string& form) {
    // The random and the timestamp differ from login to login, so they are taken from the body and
    // the values that depend on them are computed again. A token or key made from another form
    // than the one sent would not match.
    EXPECT_EQ(body["pwdMD5WithSValue"], form);
    const std::string random = body["random"];
    const std::uint64_t timestamp = body["timestamp"];
    // The token covers three parts joined by semicolons, in the order random, timestamp, form.
    // Another order or separator gives a different token.
    EXPECT_EQ(body["authToken"], EncryptUtils::getEncryptAuthToken(
                                     random + ";" + std::to_string(timestamp) + ";" + form));
    // The session key is made from the decoded bytes of the form, while the token above uses its
    // base64 text.
    EXPECT_EQ(body["sessionKey"],
              EncryptUtils::base64EncodeData(EncryptUtils::getSessionKeyForPassWord(
                  EncryptUtils::base64DecodeString(form).value_or(tq::Bytes()), random)));
    EXPECT_EQ(body["allowPush"], 1);
    EXPECT_EQ(body["loginName"], kMobile);
    EXPECT_EQ(body["serverIdentity"], "alpha-01");
    EXPECT_TRUE(body.contains("clientInfo"));
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value means the variable is unset for the scope, which also hides a setting inherited
    // from the shell.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // The variable is removed and not put back to an earlier value, so scopes for the same name
    // must not be nested.
    ~ScopedEnv() { ::unsetenv(name_); }
    // A copy would unset the variable a second time, possibly while the other object's scope still
    // needs it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the object, as a literal or constant
    // does.
    const char* name_;
};

using TqReqAccountLoginTest = TqAccountTest;

TEST_F(TqReqAccountLoginTest, ServerListQueryGoesToThePreLoginProfileWithoutARoute) {
    auto directory = organization("TqDomainMobile");
    TqAnswer<TqRespQueryRealServerList> answer;
    account_->queryRealServerList(kMobile, directory, answer.callback());
    // The request has already been handed to the transport when the call returns, so no settling
    // is needed before the check.
    ASSERT_EQ(transport_->sent().size(), 1u);
    const json body = transport_->sent()[0].body;
    EXPECT_EQ(transport_->sent()[0].package->getPtclModelType(), 1001103u);
    EXPECT_EQ(body["secretMobile"], tq::MD5(kMobile));
    EXPECT_FALSE(body["clientNativeId"].get<std::string>().empty());
    // The id inside clientInfo is in the clear, and the outer one must differ from it because it
    // is sealed.
    EXPECT_NE(body["clientNativeId"], body["clientInfo"]["clientNativeId"]) << "sealed";
    EXPECT_EQ(body["recordDomain"], "TqDomainMobile");
    EXPECT_EQ(body["orgId"], 10001);
    EXPECT_FALSE(body.contains("sessionId"));
    // A query before login must leave no route, neither now nor after its answer.
    EXPECT_EQ(transport_->routeCount(), 0u);

    // The list mixes two profiles with a plain string. The string is skipped without failing the
    // answer, so two of three entries remain.
    transport_->answer(0, json::parse(R"({"stateCode":0,"serverList":[
        {"orgId":10001,"tuqoraDomain":"alpha.example","serverIp":"127.0.0.1","serverPort":7000,
         "serverAttr":{"encryptType":3,"enableSSL":1,"sslIP":"127.0.0.1","sslPort":7001}},
        "not a profile",
        {"orgId":10002,"tuqoraDomain":"beta.example"}]})"));
    auto response = answer.get();
    ASSERT_EQ(response->serverList.size(), 2u);
    EXPECT_EQ(response->serverList[0]->domain(), kLoginAlpha);
    EXPECT_EQ(response->serverList[0]->encryptType(), 3);
    // The second profile names no port and gets the default.
    EXPECT_EQ(response->serverList[1]->info()->serverPort, 62715);
    EXPECT_EQ(transport_->routeCount(), 0u);
}

// The remembered form, the encryption type and the server random decide
// what is sent.
TEST_F(TqReqAccountLoginTest, PasswordFormFollowsTheDecisionTable) {
    struct Case {
        const char* name;
        std::optional<std::string> remembered;
        std::int32_t encryptType;
        // Both std::nullopt and an empty text stand for having no server random.
        std::optional<std::string> svalue;
        bool asksForRandom;
        std::string form;
        int isSecLogin;
    };
    // A remembered form is sent unchanged, even when a random is at hand. A typed password is
    // salted only if packets are encrypted, and only then is a missing random fetched first.
    // isSecLogin follows the encryption type alone: 1 for type 3, 0 for type 0.
    const std::vector<Case> cases = {
        {"remembered, encrypted, no svalue", "R0==", 3, std::nullopt, false, "R0==", 1},
        {"remembered, encrypted, svalue", "R0==", 3, "S1", false, "R0==", 1},
        {"remembered, plain", "R0==", 0, "", false, "R0==", 0},
        {"password, plain", std::nullopt, 0, std::nullopt, false, plainForm(), 0},
        {"password, encrypted, svalue", std::nullopt, 3, "S1", false, saltedForm("S1"), 1},
        {"password, encrypted, no svalue", std::nullopt, 3, "", true, saltedForm("SRV"), 1},
    };
    // The plain cases deliberately log in over an unprotected connection.
    const ScopedEnv allowPlain(kTqAllowUnprotectedLoginVariable, "1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new transport for each case makes the list of sent requests start at zero.
        auto transport = std::make_shared<TqFakeServiceTransport>();
        // Only the request for the random, type 7101, is answered by itself. An empty result
        // leaves the login pending, so its body can be examined without a session being written.
        transport->responder = [](const TqRequestPackage& package) -> std::optional<json> {
            if (package.getPtclModelType() == 7101) {
                return json{{"stateCode", 0}, {"svalue", "SRV"}};
            }
            return std::nullopt;
        };
        auto account = std::make_shared<TqReqAccount>(transport, nullptr);
        TqAnswer<TqRespLoginMobilePassword> answer;
        account->loginWithMobile(kMobile, kPassword, c.remembered, std::nullopt, c.svalue,
                                 organization(kLoginAlpha, c.encryptType), answer.callback());
        // In the last case the login goes out only after the answer with the random has been
        // handled, so the second request needs this wait.
        settle();
        const auto sent = transport->sent();
        ASSERT_EQ(sent.size(), c.asksForRandom ? 2u : 1u);
        if (c.asksForRandom) {
            EXPECT_EQ(sent[0].package->getPtclModelType(), 7101u);
            EXPECT_EQ(sent[0].body["loginName"], kMobile);
        }
        const json& login = sent.back().body;
        EXPECT_EQ(sent.back().package->getPtclModelType(), 3106u);
        // For the last case this expects the form salted with "SRV", which proves that the random
        // came from the server's answer.
        expectConsistentLogin(login, c.form);
        EXPECT_EQ(login["isSecLogin"], c.isSecLogin);
        EXPECT_FALSE(login.contains("checkCode"));
        // Lets go of the login that was left unanswered before the next case begins.
        transport->releaseAll();
    }
}

// Neither TLS nor encrypted packets: the login could be replayed, so it is
// refused unless the deployment allows it.
TEST_F(TqReqAccountLoginTest, PasswordLoginOverAnUnprotectedConnectionIsRefusedUnlessAllowed) {
    struct Case {
        const char* name;
        std::int32_t encryptType;
        std::int32_t enableSSL;
        const char* allow;
        bool refused;
    };
    // Encryption types 0 and 1 leave the packets plain and are refused, while type 2 or TLS alone
    // is enough to go ahead. The override counts only as exactly "1", so "yes" changes nothing.
    const Case cases[] = {
        {"plain packets", 0, 0, nullptr, true},
        {"handshake, plain packets", 1, 0, nullptr, true},
        {"setting not exactly 1", 0, 0, "yes", true},
        {"encrypted packets", 2, 0, nullptr, false},
        {"TLS", 0, 1, nullptr, false},
        {"allowed by the deployment", 0, 0, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, null included, so that neither the previous case nor the surrounding
        // environment can decide the outcome.
        const ScopedEnv allow(kTqAllowUnprotectedLoginVariable, c.allow);
        auto transport = std::make_shared<TqFakeServiceTransport>();
        auto account = std::make_shared<TqReqAccount>(transport, nullptr);
        auto org = organization(kLoginAlpha, c.encryptType);
        // The helper sets only the encryption type, so TLS is switched here, before the login
        // reads the profile.
        org->updateInfo([&](TqOrgServerInfo& info) { info.serverAttr.enableSSL = c.enableSSL; });
        TqAnswer<TqRespLoginMobilePassword> first;
        TqAnswer<TqRespLoginMobilePassword> second;
        account->loginWithMobile(kMobile, kPassword, std::nullopt, std::nullopt, "S1", org,
                                 first.callback());
        // The second entry point has to obey the same rule. Its parameters are ordered
        // differently: the password comes third here but second in loginWithMobile.
        account->login(kMobile, std::nullopt, kPassword, "S1", std::nullopt, org,
                       second.callback());
        if (c.refused) {
            for (auto* answer : {&first, &second}) {
                // A refusal is answered before the call returns and on the caller's own thread, so
                // no waiting takes place here.
                ASSERT_TRUE(answer->answered()) << "at once";
                EXPECT_TRUE(answer->onCallerThread());
                EXPECT_EQ(answer->get()->stateCode, kTqStateUnprotectedLogin);
                EXPECT_EQ(answer->get()->stateDesc, kTqStateUnprotectedLoginText);
            }
            // Refusing has to come before anything else: no packet may leave, not even a request
            // for a random, and no route may be added.
            EXPECT_TRUE(transport->sent().empty());
            EXPECT_EQ(transport->findOrganization(kLoginAlpha), nullptr);
        } else {
            ASSERT_EQ(transport->sent().size(), 2u);
            EXPECT_EQ(transport->sent()[0].package->getPtclModelType(), 3106u);
            EXPECT_EQ(transport->findOrganization(kLoginAlpha), org);
            // The login is still waiting for the server, which sets it apart from a refusal
            // answered at once.
            EXPECT_FALSE(first.answered());
        }
        transport->releaseAll();
        settle();
    }
}

TEST_F(TqReqAccountLoginTest, SuccessWritesTheSessionAndClosesThePreLoginConnections) {
    auto org = organization(kLoginAlpha);
    TqAnswer<TqRespLoginMobilePassword> answer;
    account_->loginWithMobile(kMobile, kPassword, std::nullopt, "1234", "S1", org,
                              answer.callback());
    ASSERT_EQ(transport_->findOrganization(kLoginAlpha), org) << "route from the start";
    const json body = transport_->sent().at(0).body;
    EXPECT_EQ(body["checkCode"], "1234");
    // The answer brings its own pwdMD5WithSValue, which must not win: the caller is to remember
    // the form that was really sent.
    transport_->answer(0, json::parse(R"({"stateCode":0,"userId":20001,"userUniId":"u20001",
        "sessionId":"S-1","contactSynchFlag":1,"muteStatus":2,"pwdMD5WithSValue":"from server",
        "versionInfo":{"tuqora-server":"410"},"extra":"ignored"})"));
    auto response = answer.get();
    // Lets posted work finish before the session and the closing of connections are examined.
    settle();
    EXPECT_EQ(response->stateCode, 0);
    EXPECT_EQ(response->userId, 20001u);
    EXPECT_EQ(response->muteStatus, 2u);
    EXPECT_EQ(response->pwdMD5WithSValue, saltedForm("S1")) << "the form sent, to remember";

    const auto session = org->session();
    EXPECT_EQ(session->userUniId, "u20001");
    EXPECT_EQ(session->sessionId, "S-1");
    // The answer contains no session key, so the session has to hold the one the client made and
    // sent in the login body.
    EXPECT_EQ(EncryptUtils::base64EncodeData(session->sessionKey), body["sessionKey"]);
    // The version arrives as the text "410" inside versionInfo and is read as a number.
    EXPECT_EQ(org->serverVersionFromInfo(), 410);
    EXPECT_EQ(transport_->findOrganization(kLoginAlpha), org);
    const auto events = transport_->events();
    // Only the last two events are compared, so earlier ones may change freely, but the two
    // pre-login connections must be closed last and in this order.
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"close:TqDomainQrcode", "close:TqDomainMobile"}));
}

TEST_F(TqReqAccountLoginTest, RefusalsTakeTheRouteOutAndKeepTheOldSession) {
    // A wrong password, and a refused server random, answered as the login's class.
    auto org = loggedIn(kLoginAlpha);
    TqAnswer<TqRespLoginMobilePassword> wrong;
    account_->loginWithMobile(kMobile, "wrong", std::nullopt, std::nullopt, "S1", org,
                              wrong.callback());
    transport_->answer(0, {{"stateCode", 102}, {"stateDesc", "密码错误"}});
    EXPECT_EQ(wrong.get()->stateCode, 102);
    EXPECT_EQ(wrong.get()->stateDesc, "密码错误");
    // A refused login hands back no form, so a wrong password cannot be remembered.
    EXPECT_FALSE(wrong.get()->pwdMD5WithSValue);
    // The route goes although the organization had a session; the session itself remains, because
    // a failed attempt must not overwrite it.
    EXPECT_EQ(transport_->findOrganization(kLoginAlpha), nullptr);
    EXPECT_EQ(org->sessionId(), "session-1");

    TqAnswer<TqRespLoginMobilePassword> noRandom;
    account_->loginWithMobile(kMobile, kPassword, std::nullopt, std::nullopt, std::nullopt, org,
                              noRandom.callback());
    // No random was given and the packets are encrypted, so the second request sent is the one for
    // the random, not a login.
    ASSERT_EQ(transport_->sent().size(), 2u);
    EXPECT_EQ(transport_->sent()[1].package->getPtclModelType(), 7101u);
    transport_->answer(1, {{"stateCode", 101}, {"stateDesc", "用户不存在"}});
    // The refusal belongs to another request type but reaches the caller through the login's own
    // callback, with the code unchanged.
    EXPECT_EQ(noRandom.get()->stateCode, 101);
    // A login wrongly sent after the refusal could still be on its way; waiting gives it time to
    // appear in the count.
    settle();
    EXPECT_EQ(transport_->sent().size(), 2u) << "no login after a refused random";
    EXPECT_EQ(transport_->findOrganization(kLoginAlpha), nullptr);
}

TEST_F(TqReqAccountLoginTest, OverlappingLoginsToOneDomainEachGetTheirOwnAnswer) {
    auto org = organization(kLoginAlpha);
    TqAnswer<TqRespLoginMobilePassword> first;
    TqAnswer<TqRespLoginMobilePassword> second;
    account_->loginWithMobile(kMobile, "wrong", std::nullopt, std::nullopt, "S1", org,
                              first.callback());
    account_->loginWithMobile(kMobile, kPassword, std::nullopt, std::nullopt, "S1", org,
                              second.callback());
    ASSERT_EQ(transport_->sent().size(), 2u);
    // Kept for later, because the form and the session key are checked against what this second
    // login sent, not the first.
    const json secondBody = transport_->sent()[1].body;

    transport_->answer(0, {{"stateCode", 102}, {"stateDesc", "密码错误"}});
    EXPECT_EQ(first.get()->stateCode, 102);
    // The route might be removed only after the answer was delivered, so settling makes the
    // following check meaningful.
    settle();
    EXPECT_EQ(transport_->findOrganization(kLoginAlpha), org)
        << "the failure of one does not take the route the other is using";

    transport_->answer(1, {{"stateCode", 0}, {"userUniId", "u20001"}, {"sessionId", "S-2"}});
    EXPECT_EQ(second.get()->stateCode, 0);
    // The two logins use different passwords and so different forms; a mix-up of their state would
    // return the first one's form here.
    EXPECT_EQ(second.get()->pwdMD5WithSValue, secondBody["pwdMD5WithSValue"]);
    settle();
    EXPECT_EQ(org->sessionId(), "S-2");
    EXPECT_EQ(EncryptUtils::base64EncodeData(org->session()->sessionKey), secondBody["sessionKey"]);
    // Each callback runs exactly once, even though both logins share one domain and one route.
    EXPECT_EQ(first.calls(), 1);
    EXPECT_EQ(second.calls(), 1);

    // Succeeded first, failed later: the route stays for the session.
    TqAnswer<TqRespLoginMobilePassword> third;
    TqAnswer<TqRespLoginMobilePassword> fourth;
    account_->loginWithMobile(kMobile, kPassword, std::nullopt, std::nullopt, "S1", org,
                              third.callback());
    account_->loginWithMobile(kMobile, "wrong", std::nullopt, std::nullopt, "S1", org,
                              fourth.callback());
    // Indexes 2 and 3 are the third and fourth requests on this transport, as the first two logins
    // took 0 and 1.
    transport_->answer(2, {{"stateCode", 0}, {"sessionId", "S-3"}});
    third.get();
    transport_->answer(3, {{"stateCode", 102}});
    fourth.get();
    settle();
    EXPECT_EQ(transport_->findOrganization(kLoginAlpha), org);
    // The late refusal must leave alone the session that the successful login wrote before it.
    EXPECT_EQ(org->sessionId(), "S-3");
}

TEST_F(TqReqAccountLoginTest, QrCodeLoginTakesTheSessionKeyTheServerHandsOver) {
    auto directory = organization("TqDomainQrcode");
    TqAnswer<TqRespGetQRCode> code;
    account_->queryQRCodeWithOrg(directory, code.callback());
    const json request = transport_->sent().at(0).body;
    EXPECT_EQ(request["operationType"], "login");
    EXPECT_TRUE(request.contains("clientInfo"));
    transport_->answer(0, {{"stateCode", 0}, {"QrCode", "tqqr-1"}});
    EXPECT_EQ(code.get()->QrCode, "tqqr-1");
    settle();
    // The service remembers the code it obtained. The notification test below depends on this,
    // since a confirmation has to name the shown code.
    EXPECT_EQ(account_->shownQRCode(), "tqqr-1");
    // Fetching a code is another query before login and leaves no route behind.
    EXPECT_EQ(transport_->routeCount(), 0u);

    auto org = organization(kLoginAlpha);
    TqAnswer<TqRespLoginWithQRCode> login;
    account_->loginWithQRCode("tqqr-1", org, login.callback());
    const json body = transport_->sent().at(1).body;
    EXPECT_EQ(body["loginQRCode"], "tqqr-1");
    EXPECT_EQ(body["allowPush"], 1);
    // A fixed 16-byte key that the client could not have derived itself, so finding it in the
    // session proves that it came from the answer.
    const tq::Bytes key(16, 0x42);
    transport_->answer(1, {{"stateCode", 0},
                           {"userUniId", "u20001"},
                           {"sessionId", "S-Q"},
                           {"sessionKey", EncryptUtils::base64EncodeData(key)},
                           {"password", "kept"}});
    EXPECT_EQ(login.get()->password, "kept");
    settle();
    // The key travels as base64 text and has to be stored decoded.
    EXPECT_EQ(org->session()->sessionKey, key);
    EXPECT_EQ(org->sessionId(), "S-Q");
    EXPECT_FALSE(account_->shownQRCode()) << "a used code is shown no more";

    // Without a key in the answer the profile has none; a refusal takes the route out.
    auto beta = organization("beta.example");
    TqAnswer<TqRespLoginWithQRCode> keyless;
    account_->loginWithQRCode("tqqr-2", beta, keyless.callback());
    transport_->answer(2, {{"stateCode", 0}, {"sessionId", "S-B"}});
    keyless.get();
    settle();
    // A missing key does not make the login fail: the session is written with an empty key.
    EXPECT_TRUE(beta->session()->sessionKey.empty());
    TqAnswer<TqRespLoginWithQRCode> refused;
    auto gamma = organization("gamma.example");
    account_->loginWithQRCode("tqqr-3", gamma, refused.callback());
    transport_->answer(3, {{"stateCode", 106}});
    EXPECT_EQ(refused.get()->stateCode, 106);
    settle();
    // As with a password, a refused code login takes back the route it added.
    EXPECT_EQ(transport_->findOrganization("gamma.example"), nullptr);
}

// Which connection a session-changing account notification may come from.
TEST_F(TqReqAccountLoginTest, AccountNotificationsAreAcceptedOnlyFromTheirConnection) {
    // All handlers add to one list, so the final comparison checks both which notifications passed
    // and in what order.
    std::vector<std::string> handled;
    dispatch_.registerPtclNotifyBlock<TqPtclNotifyClientLoginWithQRCode>(
        [&](const std::string& domain, const auto& n) {
            handled.push_back("confirm:" + domain + ":" + n->QrCode.value_or(""));
        });
    dispatch_.registerPtclNotifyBlock<TqPtclNotifyQRCodeStatusChanged>(
        [&](const std::string& domain, const auto& n) {
            handled.push_back("status:" + domain + ":" + std::to_string(n->status));
        });
    dispatch_.registerPtclNotifyBlock<TqPtclNotifyForceLogout>(
        [&](const std::string& domain, const auto&) { handled.push_back("logout:" + domain); });
    dispatch_.registerPtclNotifyBlock<TqPtclNotifyCrossServerOrgModified>(
        [&](const std::string& domain, const auto&) { handled.push_back("orgs:" + domain); });
    // Passes a notification to the dispatcher as though it had arrived on the connection of the
    // given domain; the code in the header selects its class.
    auto push = [&](std::uint32_t code, json body, const std::string& domain) {
        auto frame = TqFakeServiceTransport::frame(std::move(body));
        frame->packageHeader.msgAction = 1;
        frame->packageHeader.ptclModelType = code;
        dispatch_.dispatchPtclNotify(frame, domain);
    };

    TqAnswer<TqRespGetQRCode> code;
    account_->queryQRCodeWithOrg(organization("TqDomainQrcode"), code.callback());
    transport_->answer(0, {{"stateCode", 0}, {"QrCode", "tqqr-shown"}});
    code.get();
    // The shown code has to be in place before the confirmations are pushed, because they are
    // matched against it.
    settle();
    transport_->addRoute(organization("pending.example"));  // logging in, no session yet
    loggedIn(kLoginAlpha);

    const json confirmation = {{"QrCode", "tqqr-shown"}, {"loginName", kMobile}};
    // Of the four confirmations only the last may pass. The first names a code that is not shown,
    // and the next two carry the right code over the wrong connection; even a logged-in domain may
    // not confirm a code.
    push(1002202, {{"QrCode", "tqqr-other"}, {"loginName", kMobile}}, "TqDomainQrcode");
    push(1002202, confirmation, "TqDomainMobile");
    push(1002202, confirmation, kLoginAlpha);
    push(1002202, confirmation, "TqDomainQrcode");
    const json scanned = {{"QrCode", "tqqr-shown"}, {"status", 1}};
    // Status changes are bound to the QR code connection in the same way, so one of these three
    // gets through.
    push(1002201, scanned, "TqDomainMobile");
    push(1002201, scanned, kLoginAlpha);
    push(1002201, scanned, "TqDomainQrcode");
    // A forced logout needs a connection with a session. The QR code connection has none, and
    // pending.example has a route but has not finished logging in.
    push(3203, {{"reason", "x"}}, "TqDomainQrcode");
    push(3203, {{"reason", "x"}}, "pending.example");
    push(3203, {{"reason", "x"}}, kLoginAlpha);
    // The same notification is sent twice: it is dropped from a domain without a route and
    // accepted from the logged-in one.
    push(14203, {{"orgId", 1}}, "elsewhere.example");
    push(14203, {{"orgId", 1}}, kLoginAlpha);
    // Four of the twelve notifications pushed are handled. The list is read without settling, so
    // the handlers must have run within the dispatch call.
    EXPECT_EQ(handled, (std::vector<std::string>{"confirm:TqDomainQrcode:tqqr-shown",
                                                 "status:TqDomainQrcode:1", "logout:alpha.example",
                                                 "orgs:alpha.example"}));
}

}  // namespace
