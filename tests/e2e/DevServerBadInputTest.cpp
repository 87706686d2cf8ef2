// The dev server under input a hostile or careless peer sends: deep and
// mistyped JSON, large frames before login, many and idle connections, slow
// requests of the control API.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TqProtocol/Base/TqPackageHeader.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "e2e/TqE2eFixture.h"
#include "support/TqSyncItemNames.h"

namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Both the organisation's domain, as logins and request bodies name it, and the stem of its
// listener names: the tests append ".plain" to get the port to connect to.
constexpr const char* kBeta = "beta.tuqora.test";

// A request frame around a body text as it is, unzipped and unencrypted
// unless `zip`.
tq::Bytes requestFrame(std::uint32_t command, std::uint16_t seq, const std::string& body,
                       bool zip = false) {
    // The header is filled by hand so that a test can wrap a body that no JSON value would
    // serialise to. The caller picks `seq`, and answerTo() later finds the reply by it.
    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.ptclVersion = 2;
    header.msgAction = TqPackageHeader::kActionRequest;
    header.seq = seq;
    header.bodyFormat = 1;
    header.bodyVersion = 2;
    header.ptclModelType = command;
    // The zipped form leaves the size fields to encodeFrame(), since the length after compression
    // is not known here. The two empty arguments go in where the unzipped path has nothing to pass
    // either.
    if (zip) {
        return tq::encodeFrame(header, body, {}, {}).value();
    }
    // The size field counts what comes after it: the rest of the header, the 4 bytes of the body
    // length and the body itself. A wrong sum would make the server wait for more bytes or cut the
    // next frame at the wrong place.
    header.packageSize =
        static_cast<std::uint32_t>(TqPackageHeader::kSizeAfterLength + 4 + body.size());
    tq::Bytes bytes(TqPackageHeader::kSize);
    header.encode(bytes.data());
    const auto length = static_cast<std::uint32_t>(body.size());
    // The body length goes out high byte first. For 30,000 nested arrays the body has 60,000
    // bytes, 0xEA60, so the four bytes are 00 00 EA 60. `shift` must be signed: the loop ends when
    // it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Puts `depth` openings before `depth` closings with nothing between them: nested("[", "]", 2) is
// "[[]]", and depth 0 gives an empty text. It builds the text in a flat loop, so the depth costs
// the test itself no stack.
std::string nested(const std::string& open, const std::string& close, std::size_t depth) {
    std::string text;
    text.reserve(depth * (open.size() + close.size()));
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

// The answer to the request with `seq`, read from a raw connection.
std::optional<TqDevFrame> answerTo(TqE2eClient& client, std::uint16_t seq) {
    // Frames that are not the wanted response are dropped, pushes and answers to other requests
    // alike, so answers must be asked for in the order they are expected. The 10 s start anew with
    // each frame read; an empty result means nextFrame() gave no frame.
    for (;;) {
        auto frame = client.nextFrame(10s);
        if (!frame || (frame->msgAction == TqDevFrame::kActionResponse && frame->seq == seq)) {
            return frame;
        }
    }
}

// Sends four bodies beyond the nesting limit on one connection, each of which must be answered and
// leave the connection usable for the next. The answer carries the same code for any malformed
// request, so the server's frame log is what shows that depth was the reason. The end pins the
// limit from the other side.
TEST_F(TqE2eTest, DeeplyNestedBodiesAreRefusedAndTheServerLivesOn) {
    struct Case {
        const char* name;
        std::string body;
        bool zip;
    };
    // The last case sits right above the limit: one object around 256 arrays makes 257 levels. The
    // gzipped ones are small on the wire and grow only when unpacked, so the limit has to hold on
    // the unpacked text.
    const std::vector<Case> cases = {
        {"30,000 arrays as they are", nested("[", "]", 30'000), false},
        {"50,000 arrays gzipped", nested("[", "]", 50'000), true},
        {"objects in objects gzipped", "{\"a\":" + nested("{\"a\":", "}", 20'000) + "1}", true},
        {"one level too deep", "{\"a\":" + nested("[", "]", 256) + "}", false},
    };
    TqE2eClient client;
    ASSERT_TRUE(client.connect(server_.port("dir.plain"), false));
    std::uint16_t seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each request takes a fresh number, so a late answer to an earlier case cannot pass for
        // this one.
        ASSERT_TRUE(client.sendBytes(requestFrame(1123, ++seq, c.body, c.zip)));
        auto answer = answerTo(client, seq);
        ASSERT_TRUE(answer) << client.error();
        EXPECT_EQ((*answer->body)["stateCode"], 2) << "a malformed request";
    }
    const auto frames = server_.control("GET", "/frames");
    ASSERT_EQ(frames.status, 200);
    std::size_t refused = 0;
    // Frames that were read without trouble have no "issue", hence the empty default. Each
    // comparison adds 0 or 1.
    for (const auto& frame : frames.body["frames"]) {
        refused += frame.value("issue", std::string()) == "body nests too deep";
    }
    // An exact count: a lower one means that some body was turned away for another reason than its
    // depth.
    EXPECT_EQ(refused, cases.size());

    // 256 levels are still read.
    ASSERT_TRUE(client.sendBytes(requestFrame(1123, ++seq, nested("[", "]", 256))));
    auto answer = answerTo(client, seq);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer->body)["stateCode"], 2) << "read, and refused for its shape";
    json last;
    // The list is copied out of the reply before the loop. A range-for straight over a member of
    // the temporary reply would run on freed memory.
    const json all = server_.control("GET", "/frames").body["frames"];
    // Each inbound frame overwrites the one before, which leaves the latest, as the list runs from
    // old to new. The final entry of the list would not do, because the server's own answer is
    // logged after the request.
    for (const auto& frame : all) {
        if (frame["direction"] == "in") {
            last = frame;
        }
    }
    EXPECT_FALSE(last.contains("issue"));
    // The outermost array holds one element, the next array. So the body was parsed and kept, not
    // just let through.
    EXPECT_EQ(last["body"].size(), 1u);
}

// Each case sends a known command with a member of the wrong type or value. What matters is that a
// reply comes at all and that it is no success; the exact code is left open. All cases share one
// connection, so one that broke it would fail those after it.
TEST_F(TqE2eTest, MistypedRequestMembersGetARefusalNotSilence) {
    // A plain organisation, so that the session's requests need no handshake.
    TqE2eClient client;
    ASSERT_TRUE(client.connect(server_.port(std::string(kBeta) + ".plain"), false));
    const json login = client.passwordLogin(kBeta, "13800000001", "demo1234", "beta-01");
    ASSERT_EQ(login["stateCode"], 0) << login.dump();
    // Cases that get something else wrong carry this real session, so that a missing login is not
    // what they are refused for.
    const json session = login["sessionId"];

    // A complete list of the expected items in which a single name, the fourth, is a number. The
    // other entries are well formed, so the server has to check every item and not just the first.
    json items = json::array();
    for (const auto& name : kTqExpectedSyncItems) {
        items.push_back({{"itemName", name}, {"itemValue", "0"}});
    }
    items[3]["itemName"] = 5;
    struct Case {
        std::uint32_t command;
        json body;
    };
    // Wrong types appear at the top level, inside a list and in place of a whole list. The last
    // case differs: -1 is a number, as a batch size should be, but not one that can be used.
    const std::vector<Case> cases = {
        {3105, {{"sessionId", 5}}},
        {3105, {{"sessionId", session}, {"random", 5}, {"timestamp", "1"}, {"authToken", {}}}},
        {3102, {{"sessionId", json::array({session})}}},
        {3106, {{"loginName", 5}, {"pwdMD5WithSValue", json::object()}}},
        {7101, {{"loginName", json::array()}}},
        {4108, {{"sessionId", session}, {"lastSynchTimeList", items}}},
        {4108, {{"sessionId", session}, {"lastSynchTimeList", 5}}},
        {14127, {{"sessionId", session}, {"isLoadToRoot", "1"}}},
        {2109, {{"sessionId", session}, {"userUniId", 20001}}},
        {1123, {{"sessionId", session}, {"userUniId", true}}},
        {4102, {{"sessionId", session}, {"lastSynchTime", "0"}, {"batchSize", -1}}},
    };
    for (const auto& c : cases) {
        // The cases have no names, so the body itself tells in a failure which one it was.
        SCOPED_TRACE(c.body.dump());
        auto answer = client.request(c.command, TqE2eClient::requestBody(kBeta, c.body), 10s);
        ASSERT_TRUE(answer) << client.error();
        EXPECT_NE((*answer->body)["stateCode"], 0);
    }
    auto still = client.request(
        1104, TqE2eClient::requestBody(kBeta,
                                       {{"mobile", "13800000001"}, {"serverIdentity", "beta-01"}}));
    ASSERT_TRUE(still) << "the connection is still served";
    EXPECT_EQ((*still->body)["stateCode"], 0);
}

// Runs bad requests against the control API and checks that each gets status 400 and a "field"
// that names the member at fault, so that whoever writes a test script finds the mistake from the
// reply alone. Requests that JSON values cannot express follow as raw HTTP, and a last status call
// shows that the API still answers.
TEST_F(TqE2eTest, ControlApiNamesTheMemberOfTheWrongType) {
    TqE2eClient client;
    ASSERT_TRUE(client.connect(server_.port("dir.plain"), false));
    ASSERT_TRUE(client.sendBytes(kHeartbeat));
    // The echo has to arrive before the list is asked for: until the server has registered the
    // connection there is no id to build the path from.
    ASSERT_EQ(client.readSome(10s), kHeartbeat);
    const auto id = server_.control("GET", "/connections").body["connections"][0]["id"];
    const std::string faults = "/connections/" + id.dump() + "/faults";
    struct Case {
        const char* method;
        std::string path;
        json body;
        const char* field;
    };
    // Not all of these are wrong types. A count of 0 and a connection of -1 are out of range, and
    // "versionMin", "userMessage" and the "from" of a revocation are left out altogether; a
    // missing member is named like a mistyped one. The expected path goes down to the member for
    // "userMessage.clientRecordId", but stops at "faults.stateCode" even when it is "desc" or
    // "commands" inside it that is wrong.
    const std::vector<Case> cases = {
        {"POST", "/faults/next", {{"listener", 5}}, "listener"},
        {"POST", "/faults/next", {{"listener", "dir.plain"}, {"count", "x"}}, "count"},
        {"POST", "/faults/next", {{"listener", "dir.plain"}, {"count", 0}}, "count"},
        {"POST", "/faults/next", {{"listener", "dir.plain"}, {"faults", 5}}, "faults"},
        {"POST",
         "/faults/next",
         {{"listener", "dir.plain"}, {"faults", {{"stateCode", {{"code", 9}, {"desc", 5}}}}}},
         "faults.stateCode"},
        {"POST",
         "/faults/next",
         {{"listener", "dir.plain"},
          {"faults", {{"stateCode", {{"code", 9}, {"commands", 7108}}}}}},
         "faults.stateCode"},
        {"POST",
         "/push",
         {{"domain", 5}, {"userId", 20001}, {"command", 5201}, {"body", json::object()}},
         "domain"},
        {"POST",
         "/push",
         {{"userId", "20001"}, {"command", 5201}, {"body", json::object()}},
         "userId"},
        {"POST",
         "/push",
         {{"connection", -1}, {"command", 5201}, {"body", json::object()}},
         "connection"},
        {"POST",
         "/push",
         {{"userId", 20001}, {"command", "5201"}, {"body", json::object()}},
         "command"},
        {"POST", "/push", {{"userId", 20001}, {"command", 5201}, {"body", json::array()}}, "body"},
        {"PUT", "/sync-flags", {{"QUN", 1}}, "QUN"},
        {"PUT",
         "/update-package",
         {{"versionMajor", "4.1.0"}, {"packageUrl", "https://x.test/p"}},
         "versionMin"},
        {"PUT",
         "/update-package",
         {{"versionMajor", "4.1.0"},
          {"versionMin", "1"},
          {"packageUrl", "https://x.test/p"},
          {"forced", "yes"}},
         "forced"},
        {"PUT", "/sync-batches", {{"messages", 5}}, "messages"},
        {"POST",
         "/messages",
         {{"domain", 5}, {"from", 20001}, {"userMessage", {{"dialogId", "Qun-5001@x"}}}},
         "domain"},
        {"POST",
         "/messages",
         {{"domain", "alpha.tuqora.test"},
          {"from", 20001},
          {"userMessage",
           {{"dialogId", "Qun-5001@alpha.tuqora.test"},
            {"messageType", 2},
            {"contentType", 0},
            {"clientRecordId", 7}}}},
         "userMessage.clientRecordId"},
        {"POST", "/messages", {{"domain", "alpha.tuqora.test"}, {"from", 20001}}, "userMessage"},
        {"PUT", "/message-pushes", {{"batch", "2"}}, "batch"},
        {"POST",
         "/messages/revoke",
         {{"domain", "alpha.tuqora.test"}, {"from", 20001}, {"messageId", "5"}},
         "messageId"},
        {"POST", "/messages/revoke", {{"domain", "alpha.tuqora.test"}, {"messageId", 5}}, "from"},
        // A message the server never stored is refused like the user's own 5121.
        {"POST",
         "/messages/revoke",
         {{"domain", "alpha.tuqora.test"}, {"from", 20001}, {"messageId", 987654321}},
         "messageId"},
        {"POST",
         "/notices",
         {{"domain", "alpha.tuqora.test"}, {"from", 20001}, {"to", 20002}},
         "to"},
        {"POST",
         "/activities",
         {{"domain", "alpha.tuqora.test"}, {"from", 20001}, {"qunId", "5001"}, {"category", 1}},
         "qunId"},
        {"POST",
         "/config-check/replies",
         {{"replies", json::array({json{{"status", 200}}})}},
         "replies"},
        {"POST",
         "/config-check/replies",
         {{"replies", json::array({json{{"body", json::object()}, {"text", "x"}}})}},
         "replies"},
        {"POST", "/config-check/replies", {{"replies", "x"}}, "replies"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const auto reply = server_.control(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, 400) << reply.body.dump();
        // The default makes a reply without "field" fail this comparison, with the reply printed,
        // instead of throwing.
        EXPECT_EQ(reply.body.value("field", std::string()), c.field) << reply.body.dump();
    }
    // The same kind of mistakes in a script for a connection that is already open. Here only the
    // status is checked, not which member the reply names.
    for (const json& script : {json{{"unanswered", 3102}}, json{{"stateCode", {{"code", "9"}}}}}) {
        EXPECT_EQ(server_.control("POST", faults, script).status, 400) << script.dump();
    }
    // Sent as raw text, with the length computed by hand: the 8 extra bytes are the seven of
    // {"QUN": and the closing brace, so 300 levels, 600 bytes, announce 608. With a larger number
    // the server would wait for bytes that never come.
    const std::string deep = nested("[", "]", 300);
    const auto deepReply = tqDevHttpRaw(
        server_.controlPort(),
        "PUT /sync-flags HTTP/1.1\r\nContent-Length: " + std::to_string(deep.size() + 8) +
            "\r\n\r\n{\"QUN\":" + deep + "}");
    EXPECT_EQ(deepReply.status, 400);
    // The chunked body is well formed, one chunk of 2 bytes and the end chunk. It is refused all
    // the same, with 411, because the API wants a Content-Length.
    const auto chunked = tqDevHttpRaw(server_.controlPort(),
                                      "POST /push HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                      "2\r\n{}\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.status, 411);
    EXPECT_EQ(server_.control("GET", "/status").status, 200);
}

// The control API revokes as the user it names, as that user's own 5121
// would: never another author's message, and once.
TEST_F(TqE2eTest, ControlRevokesOnlyAsTheMessagesAuthor) {
    // User 20002 writes to 20001, so both take part in the dialog but only 20002 is the author.
    // The tries below differ in nothing but the user they name.
    const auto posted = server_.control("POST", "/messages",
                                        {{"domain", "alpha.tuqora.test"},
                                         {"from", 20002},
                                         {"userMessage",
                                          {{"dialogId", "u20001@alpha.tuqora.test"},
                                           {"messageType", 1},
                                           {"contentType", 0},
                                           {"message", "5pKk5Zue"},
                                           {"clientRecordId", "control-revoke-1"}}}});
    // Fatal on failure, since without a stored message there is no id to revoke.
    ASSERT_EQ(posted.status, 200) << posted.body.dump();
    const auto id = posted.body.value("userMessageId", std::int64_t{0});
    const auto revoke = [&](std::int64_t from) {
        return server_.control(
            "POST", "/messages/revoke",
            {{"domain", "alpha.tuqora.test"}, {"from", from}, {"messageId", id}});
    };
    // The other user's try has to come first, while the message still stands. After the author's
    // own revocation a 400 would not show whose message it was.
    const auto byOther = revoke(20001);
    EXPECT_EQ(byOther.status, 400) << byOther.body.dump();
    // The HTTP status only says that the call was refused. The protocol's own reply is handed on
    // in "answer", and its code 110 tells the reason.
    EXPECT_EQ(byOther.body["answer"].value("stateCode", 0), 110) << byOther.body.dump();
    EXPECT_EQ(revoke(20002).status, 200);
    EXPECT_EQ(revoke(20002).status, 400) << "a revoked message was revoked again";
    // The dialog of two users is found under both ids, the lower one first, although the message
    // was posted to "u20001@...".
    const auto stored =
        server_.control("GET", "/messages?domain=alpha.tuqora.test&dialog=20001:20002");
    bool removed = false;
    // The dialog can hold other messages too, so the flag counts only on the one with this id. A
    // revoked message stays in the list and is marked, not deleted.
    for (const auto& message : stored.body["messages"]) {
        removed = removed || (message.value("serverId", std::int64_t{0}) == id &&
                              message.value("removed", false));
    }
    EXPECT_TRUE(removed) << stored.body.dump();
}

TEST_F(TqE2eTest, ASlowDemoPageHoldsOnlyItsOwnConnection) {
    // The demo web application's slow page at its longest wait, never
    // read: meanwhile the server answers everything else, each answer
    // within the control call's own time-out of 10 s.
    const int slow = tqDevConnectLoopback(server_.controlPort());
    ASSERT_GE(slow, 0);
    const std::string request = "GET /webapp/slow?seconds=30 HTTP/1.1\r\nHost: x\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send; without it SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(slow, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // Quick answers prove something only once the slow request has reached the server. So the loop
    // keeps asking until the request shows up in the server's list, and each of these calls is
    // itself a check that the server still answers. The 20 s limit lies below the page's 30 s, so
    // the page is still waiting throughout.
    bool heard = false;
    const auto start = std::chrono::steady_clock::now();
    while (!heard && std::chrono::steady_clock::now() - start < 20s) {
        const auto listed = server_.control("GET", "/webapp-requests");
        ASSERT_EQ(listed.status, 200) << "the server waited with the slow page";
        for (const auto& kept : listed.body["requests"]) {
            heard = heard || kept.value("path", "") == "/webapp/slow";
        }
        if (!heard) {
            std::this_thread::sleep_for(20ms);
        }
    }
    EXPECT_TRUE(heard) << "the slow page's request never arrived";
    ::close(slow);
}

// A dev server of its own per test, started with the limits under test.
class TqE2eLimitsTest : public ::testing::Test {
protected:
    // The server is made here and not in the fixture's constructor, because each test brings its
    // own arguments. It must be called before open() and openConnections(), which use `server_`
    // unchecked.
    void start(std::vector<std::string> arguments) {
        server_ = std::make_unique<TqDevServerProcess>(
            TqDevServerProcess::Options{{}, std::move(arguments), {}, {}});
        std::string error;
        ASSERT_TRUE(server_->start(error)) << error;
    }

    // An open plain connection the server has registered.
    void open(TqE2eClient& client, const std::string& listener) {
        ASSERT_TRUE(client.connect(server_->port(listener), false));
        ASSERT_TRUE(client.sendBytes(kHeartbeat));
        ASSERT_EQ(client.readSome(10s), kHeartbeat);
    }

    // Counts connections as the server sees them, which can lag behind a close on the client's
    // side.
    std::size_t openConnections() {
        return server_->control("GET", "/connections").body["connections"].size();
    }

    // Prints the log while the process object still exists. The pointer is null in a test that
    // failed before it made a server.
    void TearDown() override {
        if (HasFailure() && server_) {
            std::cerr << "dev server log:\n" << server_->log();
        }
    }

    // Googletest builds a new fixture object for each test, so no test meets the limits or
    // connections of another.
    std::unique_ptr<TqDevServerProcess> server_;
};

TEST_F(TqE2eLimitsTest, FramesBeforeLoginAreSmallAndLargerOnesComeAfterIt) {
    // The body below has 6,015 bytes: 13 before the x's, 6,000 of them and 2 after. That is over
    // the 4,096 allowed before login, and the same text is then sent both without and with a
    // login.
    start({"--max-login-frame-size", "4096"});
    const std::string large = "{\"feedback\":\"" + std::string(6000, 'x') + "\"}";
    TqE2eClient stranger;
    ASSERT_TRUE(stranger.connect(server_->port(std::string(kBeta) + ".plain"), false));
    ASSERT_TRUE(stranger.sendBytes(requestFrame(7103, 1, large)));
    EXPECT_TRUE(stranger.waitForClose(10s)) << "closed at the size field, before the body";

    TqE2eClient member;
    ASSERT_TRUE(member.connect(server_->port(std::string(kBeta) + ".plain"), false));
    // The login is the only difference between this connection and the stranger's.
    ASSERT_EQ(member.passwordLogin(kBeta, "13800000004", "demo1234", "beta-01")["stateCode"], 0);
    ASSERT_TRUE(member.sendBytes(requestFrame(7103, 90, large)));
    auto answer = answerTo(member, 90);
    ASSERT_TRUE(answer) << member.error();
    EXPECT_EQ((*answer->body)["stateCode"], 105) << "read whole, refused for its missing session";
}

TEST_F(TqE2eLimitsTest, ConnectionsOverTheLimitAreRefusedUntilOneCloses) {
    // Two connections on different listeners fill the limit, so it counts over all listeners
    // together and not for each one.
    start({"--max-connections", "2"});
    TqE2eClient first;
    TqE2eClient second;
    open(first, "dir.plain");
    open(second, std::string(kBeta) + ".plain");
    TqE2eClient third;
    // Connecting still succeeds: the server accepts the third connection and then closes it, so
    // the refusal shows as a close and not as a failed connect.
    ASSERT_TRUE(third.connect(server_->port("dir.plain"), false));
    EXPECT_TRUE(third.waitForClose(10s));
    EXPECT_EQ(server_->control("GET", "/status").status, 200) << "the control API is apart";

    first.close();
    // The server learns of the close in its own time, and a fourth connection opened too early
    // would be refused as well. The wait ends when one connection is left, or after 500 rounds of
    // 10 ms, about 5 s.
    for (int i = 0; i < 500 && openConnections() > 1; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    TqE2eClient fourth;
    open(fourth, "dir.plain");
    EXPECT_TRUE(server_->log().find("refusing new ones") != std::string::npos);
}

TEST_F(TqE2eLimitsTest, UnfinishedHandshakesAndIdleConnectionsAreClosed) {
    // Two limits in play: 1 s to finish a handshake or login, and 2 s of silence once that is
    // done. The waits of 10 s below only leave room for a loaded machine.
    start({"--handshake-timeout", "1", "--idle-timeout", "2"});
    // TLS that never says hello, and a directory connection that never runs
    // the key handshake, however busy with heartbeats.
    TqE2eClient tlsSilent;
    // TLS is switched off in the client although the port expects it, so the connection is up but
    // no client hello is sent.
    ASSERT_TRUE(tlsSilent.connect(server_->port("dir.tls"), false));
    TqE2eClient noKey;
    open(noKey, "dir.plain");
    EXPECT_TRUE(tlsSilent.waitForClose(10s));
    EXPECT_TRUE(noKey.waitForClose(10s));

    // Every organisation's ports too, also those of one that asks for no key
    // handshake: there only a login keeps a connection.
    std::vector<std::unique_ptr<TqE2eClient>> silent;
    for (const auto& listener : server_->status()["listeners"]) {
        if (listener["role"] == "organisation") {
            silent.push_back(std::make_unique<TqE2eClient>());
            ASSERT_TRUE(silent.back()->connect(listener["port"].get<std::uint16_t>(), false));
        }
    }
    // Without a minimum the checks below would pass on an empty list.
    ASSERT_GE(silent.size(), 4u);
    // All connections were opened before the first wait, so their time-outs run side by side and
    // the loop takes little longer than one of them.
    for (std::size_t i = 0; i < silent.size(); ++i) {
        EXPECT_TRUE(silent[i]->waitForClose(10s)) << "organisation port " << i;
    }

    // Logged in, only silence closes it.
    TqE2eClient idle;
    open(idle, std::string(kBeta) + ".plain");
    ASSERT_EQ(idle.passwordLogin(kBeta, "13800000004", "demo1234", "beta-01")["stateCode"], 0);
    TqE2eClient beating;
    open(beating, std::string(kBeta) + ".plain");
    ASSERT_EQ(beating.passwordLogin(kBeta, "13800000001", "demo1234", "beta-01")["stateCode"], 0);
    const auto start = std::chrono::steady_clock::now();
    // 2.5 s is longer than the idle limit of 2 s, and a beat every 250 ms stays well inside it. A
    // server that measured from the login and not from the last bytes read would close `beating`
    // in this loop.
    while (std::chrono::steady_clock::now() - start < 2500ms) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(beating.sendBytes(kHeartbeat));
        ASSERT_EQ(beating.readSome(10s), kHeartbeat);
    }
    EXPECT_TRUE(idle.waitForClose(10s));
    ASSERT_TRUE(beating.sendBytes(kHeartbeat));
    EXPECT_EQ(beating.readSome(10s), kHeartbeat) << "heartbeats keep a connection";
    // Both closings look alike to a client. The log tells them apart, with the number of seconds
    // given on the command line.
    const std::string log = server_->log();
    EXPECT_NE(log.find("no handshake within 1 s"), std::string::npos);
    EXPECT_NE(log.find("nothing read for 2 s"), std::string::npos);

    // A control API request whose head never ends.
    const auto slow = tqDevHttpRaw(server_->controlPort(), "GET /status HTTP/1.1\r\nHost: x\r\n");
    EXPECT_EQ(slow.status, 408);
}

TEST_F(TqE2eLimitsTest, ASecondServerOnTheSameStateFolderSaysWhoHoldsItAndExits) {
    start({});
    // The third option is the folder to keep the state in; here it is the one the running server
    // already holds.
    TqDevServerProcess second(TqDevServerProcess::Options{{}, {}, server_->stateDir(), {}});
    std::string error;
    EXPECT_FALSE(second.start(error));
    // The process id comes from the first server's own status, so the message must name the actual
    // holder and not just say that the folder is taken.
    EXPECT_NE(error.find("is in use by process " + server_->status()["pid"].dump()),
              std::string::npos)
        << error;
    // Read after the failed start: had the second server written its own ports there first,
    // clients would be sent to a server that is gone.
    const auto config = server_->clientConfig();
    EXPECT_EQ(config["TqDirSslPort"], server_->port("dir.tls")) << "its configuration stays";
    EXPECT_EQ(server_->control("GET", "/status").status, 200);
}

}  // namespace
