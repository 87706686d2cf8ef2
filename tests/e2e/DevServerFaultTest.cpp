/*
 * Scripts faults into the dev server through its control API and checks what a client then meets
 * on the wire: silence, resets, cut or split frames, delays, false state codes. A test opens a
 * connection, has the server register it by a heartbeat, posts a script for its id and then sends.
 * A script for a connection yet to come is posted against the listener instead. Further tests send
 * broken bytes while another client stays connected, and the last ones check the frame codec
 * directly, without a server.
 */
#include <chrono>

#include "e2e/TqE2eFixture.h"

namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The id of the only connection open on the server.
std::uint64_t onlyConnection(const TqDevServerProcess& server) {
    // Gives 0 when there is no connection or more than one, so that a fault cannot land on the
    // wrong client. Callers rely on real ids not being 0.
    const auto connections = server.control("GET", "/connections").body["connections"];
    return connections.size() == 1 ? connections[0]["id"].get<std::uint64_t>() : 0;
}

class TqE2eFaultTest : public TqE2eTest {
protected:
    // A raw plain connection to the directory server with `faults` scripted on it.
    void connectWith(TqE2eClient& client, const json& faults) {
        ASSERT_TRUE(client.connect(server_.port("dir.plain"), false));
        // A heartbeat round trip makes sure the server has registered the connection.
        ASSERT_TRUE(client.sendBytes(kHeartbeat));
        ASSERT_EQ(client.readSome(10s), kHeartbeat);
        // Needs `client` to be the sole connection at this point. The heartbeat above was answered
        // before the script is in place, so the fault does not touch it, but it still counts as
        // the connection's first frame.
        const auto id = onlyConnection(server_);
        ASSERT_NE(id, 0u);
        auto reply =
            server_.control("POST", "/connections/" + std::to_string(id) + "/faults", faults);
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
    }
};

TEST_F(TqE2eFaultTest, SilentConnectionReadsButNeverAnswers) {
    TqE2eClient client;
    connectWith(client, {{"silent", true}});
    ASSERT_TRUE(client.sendBytes(kHeartbeat));
    EXPECT_FALSE(client.readSome(300ms)) << "no answer, and the connection stays open";
    const auto frames = server_.control("GET", "/frames").body["frames"];
    // The log ends with the inbound heartbeat: the server read it, and no outgoing frame follows.
    EXPECT_EQ(frames.back()["kind"], "heartbeat");
    EXPECT_EQ(frames.back()["direction"], "in");
}

TEST_F(TqE2eFaultTest, RefusedConnectionIsResetAtOnce) {
    // Scripted before connecting, because a connection that is reset at once has no id to post a
    // script to.
    ASSERT_EQ(server_
                  .control("POST", "/faults/next",
                           {{"listener", "dir.tls"}, {"faults", {{"refuse", true}}}})
                  .status,
              200);
    TqE2eClient refused;
    EXPECT_FALSE(refused.connect(server_.port("dir.tls"), true, server_.caFile()));
    TqE2eClient next;
    EXPECT_TRUE(next.connect(server_.port("dir.tls"), true, server_.caFile()))
        << "the script is used up by one connection";
}

TEST_F(TqE2eFaultTest, CloseMidFrameSendsHalfAFrame) {
    TqE2eClient client;
    connectWith(client, {{"closeMidFrame", true}});
    // Half an answer must not be taken for a frame. The error text tells the close apart from
    // running into the 2 s limit.
    auto answer = client.request(1002101, {{"operationType", "login"}}, 2s);
    EXPECT_FALSE(answer);
    EXPECT_EQ(client.error(), "closed by the server");
}

TEST_F(TqE2eFaultTest, CloseMidFrameCutsTheRawBytes) {
    TqE2eClient client;
    connectWith(client, {{"closeMidFrame", true}});
    ASSERT_TRUE(client.sendBytes(kHeartbeat));
    tq::Bytes received;
    ASSERT_TRUE(client.waitForClose(10s, &received));
    // A heartbeat has 4 bytes, and half of it gets through before the close.
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(TqE2eFaultTest, SplitFramesArriveInPiecesAndStillDecode) {
    TqE2eClient client;
    // The pieces are told apart only by the pause between them: long
    // enough here that a reader late on a loaded machine still sees two.
    connectWith(client, {{"split", {{"chunk", 3}, {"gapMs", 500}}}});
    ASSERT_TRUE(client.sendBytes(kHeartbeat));
    auto first = client.readSome(10s);
    ASSERT_TRUE(first);
    // The 4 bytes come as 3 and 1. A read that returned all 4 would mean the server had not paused
    // between the pieces.
    EXPECT_EQ(first->size(), 3u);
    auto rest = client.readSome(10s);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->size(), 1u);
    // A whole answer still decodes when it comes in pieces (short pauses,
    // as an answer has many).
    ASSERT_EQ(
        server_
            .control("POST", "/connections/" + std::to_string(onlyConnection(server_)) + "/faults",
                     {{"split", {{"chunk", 3}, {"gapMs", 20}}}})
            .status,
        200);
    // Posting a script again changes the pause from 500 to 20 ms; with the long one an answer of
    // many 3 byte pieces would take too long to arrive.
    auto answer = client.request(1002101, {{"operationType", "login"}});
    ASSERT_TRUE(answer) << client.error();
    // The server's ordinary code for this bare request, the same as in the test of scripted codes.
    // So the content came through the splitting intact.
    EXPECT_EQ((*answer->body)["stateCode"], 3);
}

TEST_F(TqE2eFaultTest, DelayedAnswersWaitTheirTime) {
    TqE2eClient client;
    connectWith(client, {{"delayMs", 400}});
    // Started after connectWith(), so that the time for connecting and scripting does not count
    // towards the 400 ms. There is no upper bound, as a loaded machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.sendBytes(kHeartbeat));
    ASSERT_EQ(client.readSome(10s), kHeartbeat);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
}

TEST_F(TqE2eFaultTest, ScriptedStateCodeAnswersTheNamedCommands) {
    TqE2eClient client;
    // "commands" limits the script to 7108. The second request below goes over the same connection
    // and must not be affected.
    connectWith(client, {{"stateCode", {{"code", 9}, {"desc", "x"}, {"commands", {7108}}}}});
    auto refused = client.request(7108, {{"initSeq", "AAAA"}, {"clientInfo", json::object()}});
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused->body)["stateCode"], 9);
    EXPECT_EQ((*refused->body)["stateDesc"], "x");
    auto other = client.request(1002101, {{"operationType", "login"}});
    ASSERT_TRUE(other);
    EXPECT_EQ((*other->body)["stateCode"], 3) << "other commands are answered as usual";
}

TEST_F(TqE2eFaultTest, DropAfterFramesClosesOnTheNthFrame) {
    TqE2eClient client;
    // The heartbeat sent in connectWith() counts as the first frame. Of the two sent below, one is
    // therefore the second and gets its echo, and the next is the third, on which the server
    // closes.
    connectWith(client, {{"dropAfter", 3}});
    ASSERT_TRUE(client.sendBytes(kHeartbeat));
    ASSERT_EQ(client.readSome(10s), kHeartbeat) << "the second frame is answered";
    ASSERT_TRUE(client.sendBytes(kHeartbeat));
    tq::Bytes received;
    EXPECT_TRUE(client.waitForClose(10s, &received));
    EXPECT_TRUE(received.empty()) << "the third frame is not";
}

TEST_F(TqE2eFaultTest, BadFaultScriptsAreRefused) {
    TqE2eClient client;
    ASSERT_TRUE(client.connect(server_.port("dir.plain"), false));
    ASSERT_TRUE(client.sendBytes(kHeartbeat));
    ASSERT_TRUE(client.readSome(10s));
    const auto path = "/connections/" + std::to_string(onlyConnection(server_)) + "/faults";
    // One script for each kind of mistake: an unknown name, a chunk size of 0, a negative delay
    // and a state code without its code. An unknown name that was silently ignored would leave a
    // test running without the fault it asked for.
    for (const json& script : {json{{"silnet", true}}, json{{"split", {{"chunk", 0}}}},
                               json{{"delayMs", -5}}, json{{"stateCode", {{"desc", "x"}}}}}) {
        EXPECT_EQ(server_.control("POST", path, script).status, 400) << script.dump();
    }
    EXPECT_EQ(server_.control("POST", "/faults/next", {{"listener", "nope"}}).status, 400);
}

// One client with a finished key handshake stays connected while others send broken bytes on
// connections of their own. Its request at the end shows that the damage stayed with those who
// caused it.
TEST_F(TqE2eTest, GarbageOversizedAndTruncatedInputLeaveOthersServed) {
    TqE2eClient healthy;
    connectSecure(healthy, "dir.tls");

    struct Case {
        const char* name;
        tq::Bytes bytes;
        bool closes;
    };
    // The size field says 36, and with its own 4 bytes that makes the 40 sent. The frame is thus
    // complete, and only the tag is wrong.
    tq::Bytes badTag = {0, 0, 0, 36, 'N', 'O', 'P', 'E'};
    badTag.resize(40, 0);
    // A length that is too large closes the connection, while a bad tag or an unfinished frame
    // leaves it open without an answer. 0xfffffffc plus the 4 bytes of the field itself would wrap
    // to 0 in 32 bits. The text is read as a length as well: "GET " is 0x47455420, over a billion.
    // The truncated frame announces 256 bytes and brings 2 of them.
    const std::vector<Case> cases = {
        {"oversized length", {0x7f, 0xff, 0xff, 0xff, 1, 2, 3}, true},
        {"length near 4 GiB", {0xff, 0xff, 0xff, 0xfc}, true},
        {"wrong packet tag", badTag, false},
        {"truncated frame then hang-up", {0, 0, 1, 0, 'K', 'W'}, false},
        {"text",
         {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TqE2eClient raw;
        ASSERT_TRUE(raw.connect(server_.port("dir.plain"), false));
        ASSERT_TRUE(raw.sendBytes(c.bytes));
        if (c.closes) {
            EXPECT_TRUE(raw.waitForClose(10s));
        } else {
            EXPECT_FALSE(raw.readSome(200ms)) << "dropped without an answer";
        }
    }
    auto answer = healthy.request(1002101, base("TqDomainQrcode", {{"operationType", "login"}}));
    ASSERT_TRUE(answer) << healthy.error();
    EXPECT_EQ((*answer->body)["stateCode"], 0);
    // The control API has to cope with bad input too: a request path without its leading slash
    // gets 400.
    EXPECT_EQ(tqDevHttp(server_.controlPort(), "GET", "no-slash", nullptr).status, 400);
    EXPECT_EQ(server_.control("GET", "/status").status, 200);
}

// Fixes the layout byte by byte. A round trip alone would also pass if encoder and decoder shared
// the same mistake. Numbers such as 0x0102 have unequal bytes, so a swapped order would show.
TEST(TqDevFrameTest, GoldenHeaderBytes) {
    TqDevFrame frame;
    frame.msgAction = 1;
    frame.seq = 0x0102;
    frame.time = 0x0000018c00000001ull;
    frame.ptclModelType = 1104;
    frame.body = nlohmann::ordered_json{{"a", 1}};
    const auto bytes = encodeFrame(frame, std::nullopt);
    ASSERT_TRUE(bytes);
    const tq::Bytes expected = {0,   0,   0,   39,   // packageSize: 32 + 7 body bytes
                                'K', 'W', 'R', 'P',  // tag
                                0,   2,              // version
                                0,   0,   1,         // encrypt, zip, action
                                1,   2,              // seq
                                1,   0,   2,         // body format, body version
                                0,   0,   1,   0x8c, 0,   0,   0,  1,  // time
                                0,   0,                                // status code
                                0,   0,   4,   0x50,                   // command 1104
                                0,   0,   0,   7,                      // body length
                                '{', '"', 'a', '"',  ':', '1', '}'};
    EXPECT_EQ(*bytes, expected);
    // The same bytes are read back without a key, as the frame was written without one.
    const auto decoded = decodeFrame(bytes->data(), bytes->size(), std::nullopt);
    EXPECT_EQ(decoded.issue, TqDevDecodeIssue::none);
    EXPECT_EQ(decoded.frame.seq, 0x0102);
    EXPECT_EQ((*decoded.frame.body)["a"], 1);
}

TEST(TqDevFrameTest, BodiesFromTheThresholdOnAreZippedAndEncrypted) {
    tqdev::Key16 key{};
    key.fill(7);
    // The two sizes on either side of the threshold: 256 is the largest body left unzipped, 257
    // the smallest that is zipped.
    for (std::size_t size : {256u, 257u}) {
        TqDevFrame frame;
        frame.ptclEncrypt = 3;
        // The JSON around the text takes 8 characters, {"k":" and "}, so 248 x's make a body of
        // 256. The assertion below keeps this sum honest.
        frame.body = nlohmann::ordered_json{{"k", std::string(size - 8, 'x')}};
        ASSERT_EQ(frame.body->dump().size(), size);
        const auto bytes = encodeFrame(frame, key);
        ASSERT_TRUE(bytes);
        // By the layout in the golden frame, byte 11 is the zip field: 4 bytes of size, 4 of tag,
        // 2 of version and 1 for encryption come before it.
        EXPECT_EQ((*bytes)[11], size >= 257 ? 3 : 0) << size;
        const auto decoded = decodeFrame(bytes->data(), bytes->size(), key);
        EXPECT_EQ(decoded.issue, TqDevDecodeIssue::none);
        EXPECT_EQ(decoded.frame.body, frame.body);
        // Without the key both sizes are reported as unreadable, so encryption, unlike zipping,
        // does not depend on the length of the body.
        EXPECT_EQ(decodeFrame(bytes->data(), bytes->size(), std::nullopt).issue,
                  TqDevDecodeIssue::noKey);
    }
}

}  // namespace
