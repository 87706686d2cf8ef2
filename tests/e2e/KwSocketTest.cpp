/*
 * End-to-end tests drive KwSocket over loopback against a dev server process and check both ends:
 * what the recording delegate heard and what frames the server logged. A test usually opens a
 * socket, waits for its state, sends requests or moves the fixture's clock, then waits for the
 * outcome. Server faults are scripted either before opening, for the next connection, or on a
 * connection that is already open. Timeouts run on clock_, so minutes of idle time pass at once,
 * while waitFor covers the real delay of sockets and queues.
 */
#include <chrono>

#include "TqProtocol/Base/TqStateCodes.h"
#include "e2e/TqNetworkE2eFixture.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// Adds to the network fixture a way to get a connected socket and to script faults on the server's
// end of it. The helpers share delegateOf_, which belongs to the latest connected() call.
class KwSocketTest : public TqNetworkE2eTest {
protected:
    // A connected socket to one of the dev server's listeners.
    std::shared_ptr<KwSocket> connected(const std::string& domain, bool tls,
                                        std::int32_t type = KwSocket::kTypeSession) {
        // Replaced on every call, so a test that opens a second socket this way loses its view of
        // the first one's states.
        delegateOf_ = std::make_shared<TqRecordingSocketDelegate>(domain, 1001);
        // The 3 given for kAlpha is the encrypt value later expected on its frames; other domains
        // pass 0.
        auto socket = newSocket(delegateOf_, domain == kAlpha ? 3 : 0, tls, type);
        // Listener names are the domain plus a suffix: kBeta without TLS opens the port of kBeta +
        // ".plain".
        open(socket, "127.0.0.1", port(domain + (tls ? ".tls" : ".plain")));
        // EXPECT rather than ASSERT, because a function returning a value cannot use ASSERT. A
        // failed connect is recorded and the socket is still returned, so the test goes on.
        EXPECT_TRUE(waitFor([&] { return socket->state() == KwSocket::kStateConnected; }))
            << "state " << socket->state();
        return socket;
    }

    // The id of the open connection the server has on `listener`.
    std::uint64_t serverConnection(const std::string& listener) {
        // Zero stands for not found: the result of waitFor is dropped, and callers have to check
        // the id.
        std::uint64_t id = 0;
        waitFor([&] {
            for (const auto& connection : connections()) {
                // Closed connections stay in the server's list and must be skipped. With two open
                // ones on the same listener, the first listed wins.
                if (connection["listener"] == listener && !connection.contains("closed")) {
                    id = connection["id"];
                    return true;
                }
            }
            return false;
        });
        return id;
    }

    // Call this after connected(), since it needs an open connection on the listener. A failed
    // ASSERT leaves this helper but not the calling test, which continues without the fault in
    // place.
    void scriptConnection(const std::string& listener, const json& faults) {
        const auto id = serverConnection(listener);
        ASSERT_NE(id, 0u);
        auto reply =
            server_.control("POST", "/connections/" + std::to_string(id) + "/faults", faults);
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
    }

    std::shared_ptr<TqRecordingSocketDelegate> delegateOf_;
};

TEST_F(KwSocketTest, PlainSocketIsConnectedWithoutHandshakeAndAnswersRequests) {
    auto socket = connected(kBeta, false);
    // The delegate hears 1 on opening and 2 once connected, with nothing in between.
    EXPECT_EQ(delegateOf_->stateCodes(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_FALSE(socket->secureConnectBuilded());

    TqAnswers answers;
    send(socket, request(7101), answers.block());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.all()[0].code, 101) << "the server's own refusal: no such user";
    // The request is the sole command logged, which proves that no 7108 handshake went out before
    // it.
    EXPECT_EQ(commandsIn(), (std::vector<std::uint32_t>{7101}));
}

TEST_F(KwSocketTest, SecureSocketIsConnectedOnlyAfterTheKeyHandshakeAndEncryptsAfterIt) {
    auto socket = connected(kAlpha, true);
    EXPECT_EQ(delegateOf_->stateCodes(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(socket->secureConnectBuilded());

    TqAnswers answers;
    send(socket, request(7101), answers.block());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.all()[0].code, 101);
    const auto in = frames();
    // Exactly two frames: the handshake that connecting sent by itself, then the request. An extra
    // frame would shift the indexes below.
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0]["command"], 7108);
    EXPECT_EQ(in[0]["encrypt"], 0) << "the handshake itself goes out plain";
    EXPECT_EQ(in[0]["body"]["recordDomain"], kAlpha);
    EXPECT_TRUE(in[0]["body"].contains("clientInfo"));
    EXPECT_FALSE(in[0]["body"].contains("sessionId"));
    EXPECT_EQ(in[1]["command"], 7101);
    EXPECT_EQ(in[1]["encrypt"], 3);
}

TEST_F(KwSocketTest, RefusedHandshakeFailsTheSocketWithTheServersText) {
    // Must be set before open(), as it applies to the listener's next connection and the handshake
    // starts while connecting. The fault is limited to command 7108.
    faultNext(std::string(kAlpha) + ".tls",
              {{"stateCode", {{"code", 9}, {"desc", "x"}, {"commands", {7108}}}}});
    auto recorder = std::make_shared<TqRecordingSocketDelegate>(kAlpha);
    auto socket = newSocket(recorder, 3, true);
    open(socket, "127.0.0.1", port(std::string(kAlpha) + ".tls"));
    ASSERT_TRUE(waitFor([&] { return recorder->lastStateIs(KwSocket::kStateFailed); }));
    const auto states = recorder->states();
    // Two states mean that the failure is reported once and that the socket never passed through
    // connected.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].state, 1);
    EXPECT_EQ(states[1].state, 3);
    EXPECT_EQ(states[1].desc, "x");
}

// A short session socket takes two steps before it counts as connected: the 7108 key handshake,
// then a 3105 bind that presents the session from an earlier login.
TEST_F(KwSocketTest, ShortSessionSocketBindsToTheLoggedInSession) {
    const auto [sessionId, sessionKey] = loginSession(kAlpha);
    ASSERT_FALSE(sessionId.empty());
    // Empties the server's log after the login, so that the two frames counted below belong to
    // this socket alone.
    ASSERT_EQ(server_.control("DELETE", "/frames").status, 200);

    auto recorder = std::make_shared<TqRecordingSocketDelegate>(kAlpha, 1001);
    // The session has to be on the delegate before open(), because the bind is sent as part of
    // connecting.
    recorder->setSession(sessionId, sessionKey);
    auto socket = newSocket(recorder, 3, true, KwSocket::kTypeShortSession);
    open(socket, "127.0.0.1", port(std::string(kAlpha) + ".tls"));
    ASSERT_TRUE(waitFor([&] { return socket->state() == KwSocket::kStateConnected; }));
    EXPECT_TRUE(socket->bindConnectBuilded());
    // The bind adds no state of its own: the delegate still hears just 1 and 2.
    EXPECT_EQ(recorder->stateCodes(), (std::vector<std::int32_t>{1, 2}));
    const auto in = frames();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0]["command"], 7108);
    EXPECT_EQ(in[1]["command"], 3105);
    EXPECT_EQ(in[1]["encrypt"], 0);
    EXPECT_EQ(in[1]["body"]["orgId"], 1001);
    for (const char* key : {"random", "timestamp", "authToken", "sessionId", "clientInfo"}) {
        EXPECT_TRUE(in[1]["body"].contains(key)) << key;
    }

    // A session the server does not know is refused with its text.
    auto stranger = std::make_shared<TqRecordingSocketDelegate>(kAlpha, 1001);
    // The key is still the real one, so the unknown session id is the only difference from the
    // bind that succeeded.
    stranger->setSession("no-such-session", sessionKey);
    auto refused = newSocket(stranger, 3, true, KwSocket::kTypeShortSession);
    open(refused, "127.0.0.1", port(std::string(kAlpha) + ".tls"));
    ASSERT_TRUE(waitFor([&] { return stranger->lastStateIs(KwSocket::kStateFailed); }));
    EXPECT_EQ(stranger->states().back().desc, "会话无效");
}

TEST_F(KwSocketTest, SilentServerEndsTheHandshakeByTheProbeAfterTenSeconds) {
    faultNext(std::string(kAlpha) + ".tls", {{"silent", true}});
    auto recorder = std::make_shared<TqRecordingSocketDelegate>(kAlpha);
    auto socket = newSocket(recorder, 3, true);
    open(socket, "127.0.0.1", port(std::string(kAlpha) + ".tls"));
    // The clock may move only once the handshake is out; advancing earlier would race with the
    // connect and shift the probe times.
    ASSERT_TRUE(waitFor([&] { return commandsIn().size() == 1; })) << "the handshake is written";

    // Stops 100 ms short of the ten seconds: both heartbeats are out, yet the socket must still be
    // connecting.
    clock_->advance(9900ms);
    ASSERT_TRUE(waitFor([&] { return heartbeatsIn() == 2; })) << "heartbeats at 5 and 8 seconds";
    EXPECT_EQ(socket->state(), KwSocket::kStateConnecting);

    clock_->advance(100ms);
    ASSERT_TRUE(waitFor([&] { return recorder->lastStateIs(KwSocket::kStateFailed); }));
    EXPECT_EQ(recorder->states().back().desc, "网络超时");
    EXPECT_EQ(socket->pendingTaskCount(), 0u) << "the handshake's task is answered too";
}

// Unanswered heartbeats tighten the schedule: 285 s, then 5 s later at 290, then 3 s later at 293,
// and failure 2 s after that at 295.
TEST_F(KwSocketTest, IdleConnectionHeartbeatsAt285ThenProbesAndFailsAt295) {
    auto socket = connected(kBeta, false);
    scriptConnection(std::string(kBeta) + ".plain", {{"silent", true}});

    clock_->advance(284s);
    EXPECT_EQ(heartbeatsIn(), 0u);
    // Each pair is the time to advance and the total heartbeats expected after it. Starting from
    // 284 s, the steps reach 285, 290 and 293.
    const std::vector<std::pair<std::chrono::milliseconds, std::size_t>> steps = {
        {1s, 1}, {5s, 2}, {3s, 3}};
    for (const auto& [by, expected] : steps) {
        clock_->advance(by);
        // The copy in the capture is needed because C++17 lambdas cannot capture a structured
        // binding directly. Waiting at every step lets one heartbeat reach the server before the
        // clock moves again.
        ASSERT_TRUE(waitFor([&, expected = expected] { return heartbeatsIn() == expected; }))
            << "heartbeat " << expected << " of 3";
        EXPECT_EQ(socket->state(), KwSocket::kStateConnected);
    }
    // 293 s plus 1.9 s is 294.9 s, just before the limit; the 100 ms that follow reach 295 s.
    clock_->advance(1900ms);
    EXPECT_EQ(socket->state(), KwSocket::kStateConnected);
    clock_->advance(100ms);
    ASSERT_TRUE(waitFor([&] { return delegateOf_->lastStateIs(KwSocket::kStateFailed); }));
    EXPECT_EQ(delegateOf_->states().back().desc, "网络超时");
}

TEST_F(KwSocketTest, AnsweredHeartbeatReturnsTheScheduleToIdle) {
    auto socket = connected(kBeta, false);
    clock_->advance(285s);
    ASSERT_TRUE(waitFor([&] { return heartbeatsIn() == 1; }));
    // The server's echo, four zero bytes, is read and skipped.
    ASSERT_TRUE(waitFor([&] { return socket->timeOutIndex() == 1; }));
    // The wait above must come first: until the echo is read, the probe schedule is still running
    // and would send a second heartbeat after 5 s. Back at idle, 284 s is one second short of the
    // next one.
    clock_->advance(284s);
    EXPECT_EQ(heartbeatsIn(), 1u);
    EXPECT_EQ(socket->state(), KwSocket::kStateConnected);

    // A request answered over the zero frames still finds its task.
    TqAnswers answers;
    send(socket, request(7101), answers.block());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.all()[0].code, 101);
}

// Sending a request starts the short probe even on an idle connection, so a dead link shows after
// 10 s instead of 295 s. The pending request then gets the timeout code and the socket fails.
TEST_F(KwSocketTest, RequestOnIdleConnectionFailsByTheProbeBeforeItsOwnTimeout) {
    auto socket = connected(kBeta, false);
    scriptConnection(std::string(kBeta) + ".plain", {{"silent", true}});
    TqAnswers answers;
    send(socket, request(7101), answers.block());
    clock_->advance(9900ms);
    EXPECT_EQ(answers.size(), 0u);
    clock_->advance(100ms);
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.all()[0].code, tq::kStateTimeout);
    EXPECT_EQ(answers.all()[0].desc, "网络超时");
    EXPECT_EQ(socket->state(), KwSocket::kStateFailed);
}

TEST_F(KwSocketTest, FramesSplitIntoPiecesAndPipelinedFramesFindTheirRequests) {
    // Over TLS every piece is a record of its own; sent back to back, many
    // of them arrive in one segment and a frame spans several.
    struct Case {
        bool tls;
        int gapMs;
    };
    // Plain TCP needs the 2 ms gap to keep the pieces apart, while TLS runs without one to pack
    // many records together.
    for (const Case& c : {Case{false, 2}, Case{true, 0}}) {
        SCOPED_TRACE(c.tls ? "tls" : "plain");
        auto socket = connected(kBeta, c.tls);
        // Answers are cut into 3-byte pieces, so the reader has to reassemble even the smallest
        // parts of a frame.
        scriptConnection(std::string(kBeta) + (c.tls ? ".tls" : ".plain"),
                         {{"split", {{"chunk", 3}, {"gapMs", c.gapMs}}}, {"delayMs", 30}});
        TqAnswers answers;
        constexpr int kCount = 40;
        // All requests go out in one turn of the maintainer queue, so they are pipelined instead
        // of each waiting for the answer before it.
        onQueue(socket->maintainerQueue(), [&] {
            for (int i = 0; i < kCount; ++i) {
                // Unknown commands are answered too, each under its own code.
                socket->sendPackage(request(i % 2 == 0 ? 7101 : 900000 + i), answers.block(i));
            }
        });
        ASSERT_TRUE(waitFor([&] { return answers.size() == kCount; }));
        for (const auto& answer : answers.all()) {
            // The tag recomputes what was sent, whatever order the answers arrive in: tag 4
            // expects 7101 with code 101, tag 5 expects 900005 with code 1.
            const std::uint32_t expected = answer.tag % 2 == 0 ? 7101 : 900000 + answer.tag;
            EXPECT_EQ(answer.frame->getPtclModelType(), expected);
            EXPECT_EQ(answer.code, answer.tag % 2 == 0 ? 101 : 1);
        }
    }
}

TEST_F(KwSocketTest, SequenceNumbersWrapFrom65535ToOne) {
    auto socket = connected(kBeta, false);
    // Uses up 1 to 65534 without sending anything. The next request takes 65535 and the one after
    // it 1, since 0 is skipped.
    onQueue(socket->maintainerQueue(), [&] {
        for (int i = 0; i < 65534; ++i) {
            socket->getSeq();
        }
    });
    TqAnswers answers;
    send(socket, request(7101), answers.block(1));
    send(socket, request(7101), answers.block(2));
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    std::vector<std::uint16_t> seqs;
    for (const auto& frame : frames()) {
        seqs.push_back(frame["seq"]);
    }
    EXPECT_EQ(seqs, (std::vector<std::uint16_t>{65535, 1}));
    // Both answers still find their tasks across the wrap.
    for (const auto& answer : answers.all()) {
        EXPECT_EQ(answer.code, 101);
    }
}

TEST_F(KwSocketTest, ServerCertificateFromAnotherCaIsRefused) {
    // A first start of its own: a CA of its own.
    TqDevServerProcess stranger(TqDevServerProcess::Options{{}, {}, {}, {}, true});
    std::string error;
    ASSERT_TRUE(stranger.start(error)) << error;
    auto recorder = std::make_shared<TqRecordingSocketDelegate>(kBeta);
    auto socket = newSocket(recorder, 0, true);
    open(socket, "127.0.0.1", stranger.port(std::string(kBeta) + ".tls"));
    clock_->advance(1s);  // the second attempt
    ASSERT_TRUE(waitFor([&] { return recorder->lastStateIs(KwSocket::kStateFailed); }));
    EXPECT_EQ(socket->state(), KwSocket::kStateFailed);
    EXPECT_FALSE(socket->isConnected());
    // The retry is not reported: two attempts still give a single 1 and a single 3.
    EXPECT_EQ(recorder->stateCodes(), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(recorder->states().back().desc, "网络异常");
    // The refusal comes before any protocol frame is written, so the stranger's log stays empty.
    const auto strangerFrames = stranger.control("GET", "/frames");
    EXPECT_TRUE(strangerFrames.body["frames"].empty());
}

// Each case connects to the same address; only the name the certificate is checked against
// changes.
TEST_F(KwSocketTest, ServerCertificateMustNameTheConfiguredServer) {
    struct Case {
        const char* serverName;
        std::int32_t expected;
    };
    for (const Case& c : {Case{"other.example", KwSocket::kStateFailed},
                          Case{"localhost", KwSocket::kStateConnected},
                          Case{"127.0.0.1", KwSocket::kStateConnected}}) {
        SCOPED_TRACE(c.serverName);
        auto recorder = std::make_shared<TqRecordingSocketDelegate>(kBeta);
        auto socket = newSocket(recorder, 0, true);
        socket->setServerName(c.serverName);
        open(socket, "127.0.0.1", port(std::string(kBeta) + ".tls"));
        // Lets the refused case make its second attempt and fail. The accepted names do not depend
        // on it.
        clock_->advance(1s);
        // Waits for either outcome, so a wrong one shows up at once in the comparison below rather
        // than as a timeout.
        ASSERT_TRUE(waitFor([&] {
            return socket->state() == KwSocket::kStateFailed ||
                   socket->state() == KwSocket::kStateConnected;
        }));
        EXPECT_EQ(socket->state(), c.expected);
        onQueue(socket->maintainerQueue(), [&] { socket->closeConnection(); });
    }
}

TEST_F(KwSocketTest, NameResolvedIsCachedAndDroppedWhenTheConnectionEndsWithAnError) {
    auto recorder = std::make_shared<TqRecordingSocketDelegate>(kBeta);
    auto socket = newSocket(recorder, 0, true);
    // A host name, unlike the literal address in the other tests, makes the socket resolve and
    // fill the cache.
    open(socket, "localhost", port(std::string(kBeta) + ".tls"));
    ASSERT_TRUE(waitFor([&] { return socket->state() == KwSocket::kStateConnected; }));
    const auto cached = dnsCache_->ipAddressForUrl("localhost");
    ASSERT_TRUE(cached);
    EXPECT_TRUE(*cached == "::1" || *cached == "127.0.0.1") << *cached;

    const auto id = serverConnection(std::string(kBeta) + ".tls");
    ASSERT_EQ(server_.control("POST", "/connections/" + std::to_string(id) + "/close").status, 200);
    ASSERT_TRUE(waitFor([&] { return recorder->lastStateIs(KwSocket::kStateFailed); }));
    EXPECT_EQ(recorder->states().back().desc, "网络异常");
    // Checked without waiting: the entry has to be gone by the time the failure is reported, so
    // that a later connect resolves afresh.
    EXPECT_FALSE(dnsCache_->ipAddressForUrl("localhost"));
}

// A request is never left without an answer: a socket that was never opened answers it right away,
// and closing answers those still waiting on a silent server.
TEST_F(KwSocketTest, CloseAnswersPendingRequestsAndNotReadySocketsAnswerAtOnce) {
    auto recorder = std::make_shared<TqRecordingSocketDelegate>(kBeta);
    auto idle = newSocket(recorder, 0, false);
    TqAnswers answers;
    send(idle, request(7101), answers.block(1));
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; })) << "a socket not connected";
    EXPECT_EQ(answers.all()[0].code, tq::kStateTimeout);

    auto socket = connected(kBeta, false);
    scriptConnection(std::string(kBeta) + ".plain", {{"silent", true}});
    send(socket, request(7101), answers.block(2));
    onQueue(socket->maintainerQueue(), [&] { socket->closeConnection(); });
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    // Index 1 is the second request, because the first was already answered before this one was
    // sent.
    EXPECT_EQ(answers.all()[1].code, tq::kStateTimeout);
    // A close from this side ends in closed, not in failed.
    EXPECT_EQ(delegateOf_->stateCodes().back(), KwSocket::kStateClosed);
}

TEST_F(KwSocketTest, ServerNotificationReachesTheDelegateWithTheSocketsEncryption) {
    auto socket = connected(kAlpha, true);
    // The server pushes to a connection it knows by id.
    const auto id = serverConnection(std::string(kAlpha) + ".tls");
    auto pushed = server_.control(
        "POST", "/push",
        {{"connection", id}, {"command", 5201}, {"body", {{"userMessage", {{"serverId", 7}}}}}});
    ASSERT_EQ(pushed.status, 200) << pushed.body.dump();
    ASSERT_TRUE(waitFor([&] { return delegateOf_->notifications().size() == 1; }));
    const auto notification = delegateOf_->notifications()[0];
    EXPECT_EQ(notification->getPtclModelType(), 5201u);
    // The header carries the 3 this socket was created with, although the push request named no
    // encryption.
    EXPECT_EQ(notification->packageHeader.ptclEncrypt, 3);
    // Has to stop the test here, as the next line dereferences the body.
    ASSERT_NE(notification->body(), nullptr);
    EXPECT_EQ((*notification->body())["userMessage"]["serverId"], 7);
}

}  // namespace
