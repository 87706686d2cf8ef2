/*
 * Exercises a running dev server from both ends: TqE2eClient connections send numbered requests as
 * a client would, while server_.control scripts the server and reads back what it recorded. On an
 * encrypted port a connection is opened, shakes hands and sets its encryption before its first
 * real request. Most outcomes are read from stateCode in the answer's JSON body, where 0 is
 * success. Values flow from one answer into the next request: a port from the server list, a salt
 * or code into a login, a session id into later calls. Exact counts of frames, pushes and
 * connections hold only while nothing else has used that server.
 */
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eFixture.h"
#include "support/TqSyncItemNames.h"

namespace {

using json = nlohmann::ordered_json;

// The frames the server logged as received on one connection, by command code.
json framesIn(const TqDevServerProcess& server, std::uint32_t command) {
    // Starting from an array rather than a default null value means that no match yields an empty
    // array.
    json out = json::array();
    const auto reply = server.control("GET", "/frames");
    for (const auto& frame : reply.body["frames"]) {
        // A frame without a command counts as 0 and so matches none of the codes asked for here.
        // The direction is read through a const reference, which cannot insert a missing key, so
        // each frame must carry one.
        if (frame["direction"] == "in" && frame.value("command", 0u) == command) {
            out.push_back(frame);
        }
    }
    return out;
}

// Follows one user along the whole path: the directory names the organisation's port, the login
// there opens a session, a push reaches that session, and the acknowledgement and masked login are
// then read back from the server's records.
TEST_F(TqE2eTest, ServerListLoginPushAndFrameLogOverVerifiedTls) {
    TqE2eClient directory;
    connectSecure(directory, "dir.tls");
    // The directory never sees the plain number in this request: it travels as an MD5 hex digest,
    // and the native id is sealed with the packet certificate.
    auto list = directory.request(
        1001103,
        base("TqDomainMobile", {{"secretMobile", tqdev::md5Hex(kMobile)},
                                {"clientNativeId", TqE2eClient::seal(packetCertificate(),
                                                                     TqE2eClient::nativeId())}}));
    ASSERT_TRUE(list) << directory.error();
    // servers and alpha are references into this answer's body, so list has to stay alive until
    // the login below has taken serverIdentity from alpha.
    const json& servers = (*list->body)["serverList"];
    ASSERT_EQ((*list->body)["stateCode"], 0);
    // Has to be an ASSERT, since it returns from the test before servers[0] could index an empty
    // array.
    ASSERT_EQ(servers.size(), 2u);
    const json& alpha = servers[0];
    EXPECT_EQ(alpha["tuqoraDomain"], kDemoAlphaDomain);
    // serverPort is the plain port. The TLS port is a separate value in serverAttr, and that one
    // is used for the connection below.
    EXPECT_EQ(alpha["serverPort"], server_.port(std::string(kDemoAlphaDomain) + ".plain"));
    EXPECT_EQ(alpha["serverAttr"]["enableSSL"], 1);
    EXPECT_EQ(alpha["serverAttr"]["encryptType"], 3);

    TqE2eClient org;
    ASSERT_TRUE(
        org.connect(alpha["serverAttr"]["sslPort"].get<std::uint16_t>(), true, server_.caFile()))
        << org.error();
    // The handshake comes before any encrypted request, and the 3 set next is the encryptType the
    // directory announced. The same 3 is expected again on the push and in the logged login frame.
    ASSERT_EQ(org.handshake(packetCertificate()), 0);
    org.setEncrypt(3);
    const json login =
        passwordLogin(org, kDemoAlphaDomain, kMobile, "demo1234", alpha["serverIdentity"]);
    ASSERT_EQ(login["stateCode"], 0) << login.dump();
    EXPECT_EQ(login["userId"], 20001);
    EXPECT_EQ(login["userUniId"], "u20001@alpha.tuqora.test");
    EXPECT_EQ(login["sessionId"].get<std::string>().size(), 32u);

    const json message = {{"userMessage", {{"serverId", 900001}, {"content", "你好"}}}};
    auto pushed = server_.control(
        "POST", "/push",
        {{"userId", 20001}, {"domain", kDemoAlphaDomain}, {"command", 5201}, {"body", message}});
    ASSERT_EQ(pushed.status, 200) << pushed.body.dump();
    auto notification = org.notification(5201);
    ASSERT_TRUE(notification) << org.error();
    EXPECT_EQ(notification->ptclEncrypt, 3);
    EXPECT_EQ((*notification->body)["userMessage"]["content"], "你好");
    // The id sent back is the serverId of the pushed message, 900001. The server keeps it with the
    // push record, where it is compared below.
    org.acknowledge(*notification, {{"userMessageId", 900001}});
    // A request after the acknowledgement proves the server has read it.
    ASSERT_TRUE(org.request(
        1104, base(kDemoAlphaDomain, {{"mobile", kMobile}, {"serverIdentity", "alpha-01"}})));

    const json pushes = server_.control("GET", "/pushes").body["pushes"];
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_TRUE(pushes[0]["acknowledged"].get<bool>());
    EXPECT_EQ(pushes[0]["acknowledgement"]["userMessageId"], 900001);

    const json logins = framesIn(server_, 3106);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["encrypt"], 3);
    EXPECT_EQ(logins[0]["body"]["loginName"], kMobile);
    // Masking is selective: loginName stays readable in the log, while the password digest and the
    // session key are replaced by asterisks.
    EXPECT_EQ(logins[0]["body"]["pwdMD5WithSValue"], "***") << "secrets are masked";
    EXPECT_EQ(logins[0]["body"]["sessionKey"], "***");
    // The push itself left under 5201 as well, but framesIn keeps incoming frames alone, so the
    // single match is the client's acknowledgement, with action 2.
    const json acks = framesIn(server_, 5201);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0]["action"], 2);
}

TEST_F(TqE2eTest, PasswordLoginChecksEveryDerivedValue) {
    // tamper edits the finished login body, after its derived values were computed, so a changed
    // field no longer agrees with them. A null tamper sends the body as built.
    struct Case {
        const char* name;
        const char* mobile;
        const char* password;
        std::function<void(json&)> tamper;
        int expected;
    };
    // Each row should fail for one reason. With the timestamp row, a body built for time T is sent
    // with T + 1, so the token no longer fits and the answer is 103. Prefixing random with "x"
    // breaks the match in the same way.
    const std::vector<Case> cases = {
        {"right password", kMobile, "demo1234", nullptr, 0},
        {"wrong password", kMobile, "demo12345", nullptr, 2},
        {"unknown user", "13999999999", "demo1234", nullptr, 101},
        {"not a member", "13800000004", "demo1234", nullptr, 104},
        {"auth token of another time", kMobile, "demo1234",
         [](json& body) { body["timestamp"] = body["timestamp"].get<std::uint64_t>() + 1; }, 103},
        {"session key of another random", kMobile, "demo1234",
         [](json& body) { body["random"] = "x" + body["random"].get<std::string>(); }, 103},
        {"unsalted form claimed as salted", kMobile, "demo1234",
         [](json& body) { body["isSecLogin"] = 0; }, 2},
        {"other server identity", kMobile, "demo1234",
         [](json& body) { body["serverIdentity"] = "beta-01"; }, 109},
    };
    TqE2eClient org;
    connectSecure(org, std::string(kDemoAlphaDomain) + ".tls");
    // All rows share one connection, and the first row already logs in on it. A refused login must
    // therefore leave the connection usable, and an earlier success must not soften a later check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto random = org.request(7101, base(kDemoAlphaDomain, {{"loginName", c.mobile}}));
        ASSERT_TRUE(random);
        // If the answer has no svalue, the text "none" takes its place, so the login is still sent
        // and its own state code is what gets tested.
        const std::string svalue = (*random->body).value("svalue", std::string("none"));
        json body = loginBody(kDemoAlphaDomain, c.mobile, c.password, svalue, "alpha-01");
        if (c.tamper) {
            c.tamper(body);
        }
        // A missing answer ends the test, because the next line dereferences it. A wrong state is
        // only recorded, so the remaining rows still run.
        auto answer = org.request(3106, body);
        ASSERT_TRUE(answer) << org.error();
        EXPECT_EQ((*answer->body)["stateCode"], c.expected) << answer->body->dump();
    }
}

TEST_F(TqE2eTest, PlainOrganisationTakesTheUnsaltedFormWithoutHandshake) {
    // This connection uses no TLS, no handshake, no setEncrypt and no 7101 request: the login is
    // the first thing sent, and its answer must also come back with ptclEncrypt 0.
    TqE2eClient org;
    ASSERT_TRUE(org.connect(server_.port("beta.tuqora.test.plain"), false));
    auto answer =
        org.request(3106, loginBody("beta.tuqora.test", kMobile, "demo1234", "", "beta-01"));
    ASSERT_TRUE(answer) << org.error();
    EXPECT_EQ((*answer->body)["stateCode"], 0) << answer->body->dump();
    EXPECT_EQ(answer->ptclEncrypt, 0);
}

TEST_F(TqE2eTest, EncryptedServersRefuseRequestsBeforeTheHandshake) {
    TqE2eClient directory;
    ASSERT_TRUE(directory.connect(server_.port("dir.plain"), false));
    auto answer = directory.request(1002101, base("TqDomainQrcode", {{"operationType", "login"}}));
    ASSERT_TRUE(answer);
    // The refusal is an answer, not a disconnect: the same connection goes on to carry the 7108
    // request below, which gets a different state, 4.
    EXPECT_EQ((*answer->body)["stateCode"], 3);
    // A seed that was not sealed with the packet key fails the handshake.
    auto refused = directory.request(
        7108, base("TqDomainMobile", {{"initSeq", tq::base64Encode(tq::Bytes(128, 7))}}));
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused->body)["stateCode"], 4);
}

// The directory connection that asked for the code must stay open throughout, because the scan and
// confirm notifications arrive on it. The control calls play the part of the device that scans.
TEST_F(TqE2eTest, QrCodeLoginWithItsPushes) {
    TqE2eClient directory;
    connectSecure(directory, "dir.plain");
    auto code = directory.request(1002101, base("TqDomainQrcode", {{"operationType", "login"}}));
    ASSERT_TRUE(code);
    const std::string qr = (*code->body)["QrCode"];
    ASSERT_FALSE(qr.empty());

    ASSERT_EQ(server_.control("POST", "/qrcodes/" + qr + "/scan").status, 200);
    auto scanned = directory.notification(1002201);
    ASSERT_TRUE(scanned) << directory.error();
    EXPECT_EQ((*scanned->body)["QrCode"], qr);
    EXPECT_EQ((*scanned->body)["status"], 1);

    // The confirmation decides who logs in and where: its mobile returns as loginName, and its
    // domain selects the server profile whose TLS port is used next.
    auto confirm = server_.control("POST", "/qrcodes/" + qr + "/confirm",
                                   {{"mobile", "13800000002"}, {"domain", kDemoAlphaDomain}});
    ASSERT_EQ(confirm.status, 200) << confirm.body.dump();
    auto confirmed = directory.notification(1002202);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ((*confirmed->body)["loginName"], "13800000002");
    const json& profile = (*confirmed->body)["realServerInfo"];
    EXPECT_EQ(profile["tuqoraDomain"], kDemoAlphaDomain);

    TqE2eClient org;
    ASSERT_TRUE(
        org.connect(profile["serverAttr"]["sslPort"].get<std::uint16_t>(), true, server_.caFile()));
    ASSERT_EQ(org.handshake(packetCertificate()), 0);
    org.setEncrypt(3);
    auto login = org.request(3109, base(kDemoAlphaDomain, {{"loginQRCode", qr}, {"allowPush", 1}}));
    ASSERT_TRUE(login);
    EXPECT_EQ((*login->body)["stateCode"], 0);
    EXPECT_EQ((*login->body)["userId"], 20002);
    // In a password login the client derives the session key itself. Here there is no password to
    // derive it from, so the server's answer supplies one: 16 bytes once decoded from base64.
    EXPECT_EQ(tq::base64Decode((*login->body)["sessionKey"].get<std::string>())->size(), 16u);
    EXPECT_FALSE(login->body->contains("password"));

    // The request is identical to the one that just succeeded, so the change from 0 to 106 can
    // only come from the code having been used.
    auto again = org.request(3109, base(kDemoAlphaDomain, {{"loginQRCode", qr}, {"allowPush", 1}}));
    ASSERT_TRUE(again);
    EXPECT_EQ((*again->body)["stateCode"], 106) << "a code logs in once";
}

TEST_F(TqE2eTest, ReconnectBindAndLogoutPresentTheSession) {
    TqE2eClient first;
    connectSecure(first, std::string(kDemoAlphaDomain) + ".tls");
    auto random = first.request(7101, base(kDemoAlphaDomain, {{"loginName", kMobile}}));
    ASSERT_TRUE(random);
    // The session key is what the client derived for its login.
    const json body =
        loginBody(kDemoAlphaDomain, kMobile, "demo1234", (*random->body)["svalue"], "alpha-01");
    auto login = first.request(3106, body);
    ASSERT_TRUE(login);
    ASSERT_EQ((*login->body)["stateCode"], 0);
    const std::string session = (*login->body)["sessionId"];
    // The session id comes from the server's answer, but the key comes from the request body,
    // since that is where the client put the key it derived.
    const std::string key = body["sessionKey"];

    // Proves knowledge of the key without sending it: each call takes a new nonce and the current
    // time and sends them along with a token computed from both and the secret.
    auto presenting = [&](const std::string& secret) {
        const std::string nonce = tqdev::randomHex(18);
        const auto timestamp = static_cast<std::uint64_t>(TqClock::shared().wallMillis());
        return base(kDemoAlphaDomain, {{"sessionId", session},
                                       {"random", nonce},
                                       {"timestamp", timestamp},
                                       {"authToken", tqdev::authToken(nonce, timestamp, secret)}});
    };
    TqE2eClient again;
    connectSecure(again, std::string(kDemoAlphaDomain) + ".tls");
    // The session id is valid and the token is well formed, but it was made with another secret,
    // hence 103. The failed attempt must not harm the session, because the next request presents
    // the right key and succeeds.
    auto wrong = again.request(3102, presenting("bm90LXRoZS1rZXk="));
    ASSERT_TRUE(wrong);
    EXPECT_EQ((*wrong->body)["stateCode"], 103);
    auto reconnect = again.request(3102, presenting(key));
    ASSERT_TRUE(reconnect);
    EXPECT_EQ((*reconnect->body)["stateCode"], 0);

    TqE2eClient shortSession;
    connectSecure(shortSession, std::string(kDemoAlphaDomain) + ".tls");
    auto bind = shortSession.request(3105, presenting(key));
    ASSERT_TRUE(bind);
    EXPECT_EQ((*bind->body)["stateCode"], 0);

    auto logout = again.request(3103, base(kDemoAlphaDomain, {{"sessionId", session}}));
    ASSERT_TRUE(logout);
    EXPECT_EQ((*logout->body)["stateCode"], 0);
    // The same key was accepted before the logout, so 105 tells an ended session apart from the
    // 103 given for a wrong key.
    auto afterLogout = again.request(3102, presenting(key));
    ASSERT_TRUE(afterLogout);
    EXPECT_EQ((*afterLogout->body)["stateCode"], 105);
}

TEST_F(TqE2eTest, SyncStateAnswersConfiguredItemFlags) {
    TqE2eClient org;
    connectSecure(org, std::string(kDemoAlphaDomain) + ".tls");
    const json login = passwordLogin(org, kDemoAlphaDomain, kMobile, "demo1234", "alpha-01");
    ASSERT_EQ(login["stateCode"], 0);
    const std::vector<std::string>& items = kTqExpectedSyncItems;
    // Keeps the order of the names it is given, which the last request of this test depends on.
    // CONTACT alone carries an earlier synchronisation time; the others send "0".
    auto syncBody = [&](const std::vector<std::string>& names) {
        json list = json::array();
        for (const auto& name : names) {
            list.push_back(
                {{"itemName", name}, {"itemValue", name == "CONTACT" ? "1700000000000" : "0"}});
        }
        return json{{"lastSynchTimeList", list},
                    {"sessionId", login["sessionId"]},
                    {"recordDomain", kDemoAlphaDomain},
                    {"orgId", 1001}};
    };
    // Names are map keys, so repeats would collapse and the size check for 22 counts distinct
    // items. That check must precede the lookups, as operator[] on the map adds an empty entry for
    // a missing name.
    auto flagsOf = [](const json& answer) {
        std::map<std::string, std::string> flags;
        for (const auto& item : answer["synchStatusList"]) {
            flags[item["itemName"]] = item["itemValue"];
        }
        return flags;
    };
    auto first = org.request(4108, syncBody(items));
    ASSERT_TRUE(first);
    ASSERT_EQ((*first->body)["stateCode"], 0);
    auto flags = flagsOf(*first->body);
    EXPECT_EQ(flags.size(), 22u);
    EXPECT_EQ(flags["QUN"], "1") << "never synchronised";
    EXPECT_EQ(flags["CONTACT"], "0") << "synchronised before";

    // Scripted flags override what the times would give: the same body is sent again, yet QUN goes
    // from "1" to "0" and CONTACT from "0" to "1".
    ASSERT_EQ(server_.control("PUT", "/sync-flags", {{"QUN", "0"}, {"CONTACT", "1"}}).status, 200);
    auto second = org.request(4108, syncBody(items));
    ASSERT_TRUE(second);
    flags = flagsOf(*second->body);
    EXPECT_EQ(flags["QUN"], "0");
    EXPECT_EQ(flags["CONTACT"], "1");

    // items refers to a shared constant list, so a copy is swapped. The names stay the same and
    // only the first two change places, which leaves order as the sole reason for the refusal.
    auto swapped = items;
    std::swap(swapped[0], swapped[1]);
    auto refused = org.request(4108, syncBody(swapped));
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused->body)["stateCode"], 2) << "items go in their fixed order";
}

TEST_F(TqE2eTest, AScriptedUpdatePackageIsOfferedUntilRemoved) {
    TqE2eClient org;
    connectSecure(org, std::string(kDemoAlphaDomain) + ".tls");
    const json login = passwordLogin(org, kDemoAlphaDomain, kMobile, "demo1234", "alpha-01");
    ASSERT_EQ(login["stateCode"], 0);
    // One body serves all three 7102 requests, so the differing answers come from the package
    // being set and removed, not from the client.
    const json asked = base(kDemoAlphaDomain, {{"sessionId", login["sessionId"]}});
    auto none = org.request(7102, asked);
    ASSERT_TRUE(none);
    EXPECT_EQ((*none->body)["needUpdate"], 0);

    const json package = {{"versionMajor", "4.1.0"},
                          {"versionMin", "700000"},
                          {"packageUrl", "https://dl.example.test/tuqora.deb"},
                          {"packageDesc", "修复问题"},
                          {"forced", true}};
    ASSERT_EQ(server_.control("PUT", "/update-package", package).status, 200);
    auto offered = org.request(7102, asked);
    ASSERT_TRUE(offered);
    EXPECT_EQ((*offered->body)["needUpdate"], 1);
    const json& info = (*offered->body)["updatePackageInfo"];
    EXPECT_EQ(info["versionMajor"], "4.1.0");
    EXPECT_EQ(info["versionMin"], "700000");
    // The package was scripted with forced set to true, and the client sees that as updateType 1.
    // recordDomain was not part of the script either; the server fills it in.
    EXPECT_EQ(info["updateType"], 1);
    EXPECT_EQ(info["packageUrl"], "https://dl.example.test/tuqora.deb");
    EXPECT_EQ(info["packageDesc"], "修复问题");
    EXPECT_EQ(info["recordDomain"], kDemoAlphaDomain);

    // Reported changed even to a client that synchronised it before.
    json list = json::array();
    // With a past time on each item, nothing would normally be reported as changed, as CONTACT
    // shows in the sync test. UPDATE_PACKAGE must still answer "1" and the rest "0".
    for (const auto& name : kTqExpectedSyncItems) {
        list.push_back({{"itemName", name}, {"itemValue", "1700000000000"}});
    }
    auto state = org.request(4108, json{{"lastSynchTimeList", list},
                                        {"sessionId", login["sessionId"]},
                                        {"recordDomain", kDemoAlphaDomain},
                                        {"orgId", 1001}});
    ASSERT_TRUE(state);
    for (const auto& item : (*state->body)["synchStatusList"]) {
        EXPECT_EQ(item["itemValue"], item["itemName"] == "UPDATE_PACKAGE" ? "1" : "0")
            << item["itemName"];
    }

    ASSERT_EQ(server_.control("DELETE", "/update-package").status, 200);
    auto removed = org.request(7102, asked);
    ASSERT_TRUE(removed);
    EXPECT_EQ((*removed->body)["needUpdate"], 0);
}

TEST_F(TqE2eTest, OtherAccountOperationsCheckWhatTheyAreSent) {
    TqE2eClient org;
    connectSecure(org, std::string(kDemoAlphaDomain) + ".tls");
    const std::string fresh = "13900000009";
    auto sms = org.request(
        1101,
        base(kDemoAlphaDomain, {{"mobile", fresh},
                                {"clientNativeId", TqE2eClient::seal(packetCertificate(),
                                                                     TqE2eClient::nativeId())}}));
    ASSERT_TRUE(sms);
    ASSERT_EQ((*sms->body)["stateCode"], 0);
    // The control interface stands in for the phone that would receive the message: codes are
    // listed by mobile number.
    const std::string code = server_.control("GET", "/sms").body["codes"][fresh];
    ASSERT_EQ(code.size(), 6u);
    // The registration carries the sealed hash, not the password. The later login starts from the
    // plain password again, so it succeeds only if both sides derive the same hash.
    const auto hash = tqdev::passwordHash("newpass1");
    const std::string sealed =
        TqE2eClient::seal(packetCertificate(), std::string(hash.begin(), hash.end()));
    // This code has seven characters and the issued one has six, so the two can never match by
    // chance. The refusal must not use up the real code, which the next request sends.
    auto wrongCode = org.request(1103, base(kDemoAlphaDomain, {{"loginName", fresh},
                                                               {"password", sealed},
                                                               {"checkCode", "000000x"},
                                                               {"name", "新人"},
                                                               {"isSecLogin", 1}}));
    ASSERT_TRUE(wrongCode);
    EXPECT_EQ((*wrongCode->body)["stateCode"], 107);
    auto registered = org.request(1103, base(kDemoAlphaDomain, {{"loginName", fresh},
                                                                {"password", sealed},
                                                                {"checkCode", code},
                                                                {"name", "新人"},
                                                                {"isSecLogin", 1}}));
    ASSERT_TRUE(registered);
    ASSERT_EQ((*registered->body)["stateCode"], 0);
    auto isRegistered = org.request(
        1104, base(kDemoAlphaDomain, {{"mobile", fresh}, {"serverIdentity", "alpha-01"}}));
    ASSERT_TRUE(isRegistered);
    EXPECT_EQ((*isRegistered->body)["result"], 1);
    const json login = passwordLogin(org, kDemoAlphaDomain, fresh, "newpass1", "alpha-01");
    EXPECT_EQ(login["stateCode"], 0) << "the new user logs in with the registered password";

    const json session = {
        {"sessionId", login["sessionId"]}, {"recordDomain", kDemoAlphaDomain}, {"orgId", 1001}};
    json token = session;
    token.update({{"token", "abc"}, {"status", 1}, {"cert", 0}, {"tokenType", 3}});
    auto device = org.request(1106, token);
    ASSERT_TRUE(device);
    EXPECT_EQ((*device->body)["stateCode"], 0);
    // Differs from the accepted request by the clientInfo field alone, so the 2 shows that an
    // unexpected field is refused rather than ignored.
    json withInfo = token;
    withInfo["clientInfo"] = TqE2eClient::clientInfo();
    auto refused = org.request(1106, withInfo);
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused->body)["stateCode"], 2)
        << "the device token request carries no client info";
    // The user asked about is not the one logged in here, and nothing in this test has connected
    // that user, so the list must be an empty array.
    auto online = org.request(
        1123, base(kDemoAlphaDomain,
                   {{"sessionId", login["sessionId"]}, {"userUniId", "u20001@alpha.tuqora.test"}}));
    ASSERT_TRUE(online);
    EXPECT_EQ((*online->body)["onlineClientTypes"], json::array());
    auto noSession =
        org.request(7102, base(kDemoAlphaDomain, {{"loginName", fresh}, {"edition", 0}}));
    ASSERT_TRUE(noSession);
    EXPECT_EQ((*noSession->body)["stateCode"], 105);
}

TEST_F(TqE2eTest, AnAddedNumberRegistersWhereItWasAddedWithScriptedSmsAnswers) {
    const std::string added = "13800000006";  // added by alpha, no account yet
    // Opens a new directory connection on each call and returns a copy of the body, as the answer
    // dies with the lambda. Without an answer it returns null, which fails the caller's checks
    // instead of being dereferenced.
    const auto serverList = [&] {
        TqE2eClient directory;
        connectSecure(directory, "dir.tls");
        auto list = directory.request(
            1001103, base("TqDomainMobile",
                          {{"secretMobile", tqdev::md5Hex(added)},
                           {"clientNativeId",
                            TqE2eClient::seal(packetCertificate(), TqE2eClient::nativeId())}}));
        return list ? *list->body : json();
    };
    json list = serverList();
    ASSERT_EQ(list["stateCode"], 0) << list.dump();
    ASSERT_EQ(list["serverList"].size(), 1u);
    EXPECT_EQ(list["serverList"][0]["tuqoraDomain"], kDemoAlphaDomain);
    EXPECT_EQ(list["serverList"][0]["userRegistered"], 0);

    TqE2eClient org;
    connectSecure(org, std::string(kDemoAlphaDomain) + ".tls");
    // A lost answer gives null, which equals neither 0 nor 1, so it fails both the check before
    // the registration and the one after it.
    const auto isRegistered = [&] {
        auto answer = org.request(
            1104, base(kDemoAlphaDomain, {{"mobile", added}, {"serverIdentity", "alpha-01"}}));
        return answer ? (*answer->body)["result"] : json();
    };
    EXPECT_EQ(isRegistered(), 0);

    // The replies must be an array, so a string is refused with 400. It must leave nothing queued
    // either, or the sequence checked below would be shifted.
    EXPECT_EQ(server_.control("POST", "/sms/replies", {{"replies", "13"}}).status, 400);
    ASSERT_EQ(server_.control("POST", "/sms/replies", {{"replies", {13, 7, 0}}}).status, 200);
    const std::pair<int, std::string> expected[] = {
        {13, "无操作权限"}, {7, "短信发送失败"}, {0, ""}};
    // Each request takes the next scripted reply: 13, then 7, then 0. The two failures must carry
    // their description and store no code, so the code read after the loop comes from the third
    // request.
    for (const auto& [code, desc] : expected) {
        auto sms = org.request(
            1101, base(kDemoAlphaDomain,
                       {{"mobile", added},
                        {"clientNativeId",
                         TqE2eClient::seal(packetCertificate(), TqE2eClient::nativeId())}}));
        ASSERT_TRUE(sms);
        EXPECT_EQ((*sms->body)["stateCode"], code);
        if (code != 0) {
            EXPECT_EQ((*sms->body)["stateDesc"], desc);
            EXPECT_FALSE(server_.control("GET", "/sms").body["codes"].contains(added));
        }
    }
    // An empty list shows that the three requests consumed the three replies, one each.
    EXPECT_EQ(server_.control("GET", "/sms/replies").body["replies"], json::array());
    const std::string code = server_.control("GET", "/sms").body["codes"][added];

    // No name: the one the organisation gave the number.
    const auto hash = tqdev::passwordHash("added-2024");
    auto registered = org.request(
        1103, base(kDemoAlphaDomain,
                   {{"loginName", added},
                    {"password",
                     TqE2eClient::seal(packetCertificate(), std::string(hash.begin(), hash.end()))},
                    {"checkCode", code},
                    {"name", ""},
                    {"isSecLogin", 1}}));
    ASSERT_TRUE(registered);
    ASSERT_EQ((*registered->body)["stateCode"], 0) << registered->body->dump();
    EXPECT_EQ(isRegistered(), 1);
    list = serverList();
    ASSERT_EQ(list["serverList"].size(), 1u);
    EXPECT_EQ(list["serverList"][0]["userRegistered"], 1);
    // The registration sent an empty name, so finding this number together with a name in the user
    // list proves that the server supplied it.
    bool named = false;
    const auto users = server_.control("GET", "/users");
    for (const auto& user : users.body["users"]) {
        named = named || (user["mobile"] == added && user["name"] == "陈静");
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(passwordLogin(org, kDemoAlphaDomain, added, "added-2024", "alpha-01")["stateCode"],
              0);
}

TEST_F(TqE2eTest, ACertificateFromAnotherCaIsRefused) {
    // A first start of its own: a CA of its own.
    TqDevServerProcess other(TqDevServerProcess::Options{{}, {}, {}, {}, true});
    std::string error;
    ASSERT_TRUE(other.start(error)) << error;
    TqE2eClient client;
    EXPECT_FALSE(client.connect(server_.port("dir.tls"), true, other.caFile()));
    TqE2eClient wrongName;
    // The CA is now the right one but the expected host name is not, so the name check is tested
    // on its own.
    EXPECT_FALSE(wrongName.connect(server_.port("dir.tls"), true, server_.caFile(), "example.org"));
    TqE2eClient right;
    // The same port and CA with a matching name must succeed; otherwise the two refusals above
    // could simply mean that the port was unreachable.
    EXPECT_TRUE(right.connect(server_.port("dir.tls"), true, server_.caFile(), "localhost"))
        << right.error();
}

TEST_F(TqE2eTest, TwoInstancesDoNotDisturbEachOther) {
    TqDevServerProcess other;
    std::string error;
    ASSERT_TRUE(other.start(error)) << error;
    EXPECT_NE(other.port("dir.tls"), server_.port("dir.tls"));
    EXPECT_NE(other.controlPort(), server_.controlPort());

    TqE2eClient org;
    connectSecure(org, std::string(kDemoAlphaDomain) + ".tls");
    ASSERT_EQ(passwordLogin(org, kDemoAlphaDomain, kMobile, "demo1234", "alpha-01")["stateCode"],
              0);
    // Control requests are not counted as connections: the one entry is org, and the other
    // instance reports none although it is being queried.
    EXPECT_EQ(server_.control("GET", "/connections").body["connections"].size(), 1u);
    EXPECT_EQ(other.control("GET", "/connections").body["connections"].size(), 0u);
    // User 20001 is logged in on server_ but not here, so the push is refused with 409. Shared
    // session state between the instances would let it through.
    EXPECT_EQ(other
                  .control("POST", "/push",
                           {{"userId", 20001}, {"command", 3203}, {"body", json::object()}})
                  .status,
              409);
    EXPECT_EQ(other.control("GET", "/frames").body["frames"].size(), 0u);
    EXPECT_EQ(other.stop(), 0);
}

}  // namespace
