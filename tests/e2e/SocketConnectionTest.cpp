/*
 * Drives client socket connections against the dev server, first one at a time and then through
 * the pool that keeps them per domain and socket type. A test sends packages, breaks the
 * connection from the server's side or changes the network status, then compares the answers, the
 * commands the server saw and the states reported to the delegate. In those state lists 1 is an
 * opening, 2 a connection made and 3 a failure or reset. Retry delays run on a fake clock, so
 * tests advance time, then run an empty task on the connection's queue before they check that
 * nothing happened.
 */
#include <algorithm>
#include <chrono>

#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Network/SocketConnection.h"
#include "TqProtocol/Network/SocketMaintainer.h"
#include "TqProtocol/Network/TqPtclNotifySink.h"
#include "TqProtocol/Network/TqSocketProxy.h"
#include "e2e/TqNetworkE2eFixture.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// What the notification dispatcher would receive.
class RecordingSink final : public TqPtclNotifySink {
public:
    void dispatchPtclNotify(const std::shared_ptr<TqResponsePackage>& package,
                            const std::string& domain) override {
        // Notifications are delivered from the connection's side while the test thread polls
        // received(), so both take the lock.
        std::lock_guard lock(mutex_);
        received_.emplace_back(package, domain);
    }
    // Hands out a copy made under the lock, so the caller can go through it while further
    // notifications arrive.
    std::vector<std::pair<std::shared_ptr<TqResponsePackage>, std::string>> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::shared_ptr<TqResponsePackage>, std::string>> received_;
};

// Builds connections that share the fixture's DNS cache, delegate and recording sink, and reads
// back what they reported.
class SocketConnectionTest : public TqNetworkE2eTest {
protected:
    SocketConnection::Environment environment() {
        SocketConnection::Environment environment;
        environment.dnsCache = dnsCache_;
        // A lookup function rather than the sink itself. It captures a shared pointer, so the sink
        // lives at least as long as the environment that refers to it.
        environment.notifySink = [sink = sink_] {
            return std::static_pointer_cast<TqPtclNotifySink>(sink);
        };
        environment.delegate = delegateLookup();
        return environment;
    }

    std::shared_ptr<SocketConnection> connection(std::shared_ptr<TqOrganization> org,
                                                 std::int32_t type = KwSocket::kTypeSession) {
        return SocketConnection::make(std::move(org), type, environment());
    }

    // Keeps the order of the reports and leaves out other domains, so tests with two connections
    // can check each sequence on its own.
    std::vector<std::int32_t> reported(const std::string& domain) const {
        std::vector<std::int32_t> out;
        for (const auto& change : delegate_->stateChanges()) {
            if (change.domain == domain) {
                out.push_back(change.state);
            }
        }
        return out;
    }

    static bool connected(const std::shared_ptr<SocketConnection>& connection) {
        return connection->socketCurState() == KwSocket::kStateConnected;
    }

    // Closes the server's side of every open connection on `listener`.
    void dropConnections(const std::string& listener) {
        for (const auto& connection : connections()) {
            // The server's list still holds connections that have ended, marked by a "closed"
            // field. Those are skipped.
            if (connection["listener"] == listener && !connection.contains("closed")) {
                const auto id = connection["id"].get<std::uint64_t>();
                server_.control("POST", "/connections/" + std::to_string(id) + "/close");
            }
        }
    }

    // Created with the fixture object, so it is there whenever environment() is called.
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

TEST_F(SocketConnectionTest, PackagesSentBeforeTheConnectionWaitAndGoOutInOrder) {
    auto alpha = connection(profile(kAlpha, true));
    alpha->openSocket();
    TqAnswers answers;
    for (int i = 0; i < 5; ++i) {
        alpha->sendPackage(request(900000 + i), answers.block(i));
    }
    // Only after these five answers is the sixth package sent, so it goes out over the open
    // connection while the others were sent without waiting for one.
    ASSERT_TRUE(waitFor([&] { return answers.size() == 5; }));
    alpha->sendPackage(request(900005), answers.block(5));
    ASSERT_TRUE(waitFor([&] { return answers.size() == 6; }));
    // 7108 is the key handshake. It has to come first and only once, as the six packages share one
    // connection.
    EXPECT_EQ(commandsIn(),
              (std::vector<std::uint32_t>{7108, 900000, 900001, 900002, 900003, 900004, 900005}));
    for (const auto& answer : answers.all()) {
        EXPECT_EQ(answer.code, 1) << "the server does not serve these commands";
    }
    // The address that connected is remembered for the next open.
    EXPECT_EQ(alpha->org()->info()->cacheSerIp, "127.0.0.1");
    EXPECT_EQ(alpha->org()->info()->cacheSerPort, port(std::string(kAlpha) + ".tls"));
}

TEST_F(SocketConnectionTest, SessionConnectionReopensAtOnceAndReportsOnlyReconnections) {
    auto alpha = connection(profile(kAlpha, true));
    alpha->openSocket();
    ASSERT_TRUE(waitFor([&] { return connected(alpha); }));
    EXPECT_EQ(reported(kAlpha), (std::vector<std::int32_t>{1})) << "the first 2 is not reported";

    dropConnections(std::string(kAlpha) + ".tls");
    // The reports alone are not enough: the test also waits until the connection is usable again.
    // The drop adds 3, 1 and 2 to the first 1.
    ASSERT_TRUE(waitFor([&] { return reported(kAlpha).size() == 4 && connected(alpha); }));
    EXPECT_EQ(reported(kAlpha), (std::vector<std::int32_t>{1, 3, 1, 2}));
    // Index 1 is the report of the drop, the first 3 in the sequence.
    EXPECT_EQ(delegate_->stateChanges()[1].reason, "网络异常");
    // One handshake for each of the two connections.
    EXPECT_EQ(commandsIn(), (std::vector<std::uint32_t>{7108, 7108}));
}

// A server that refuses the key handshake at once: the first failure
// reopens at once, the next ones wait 1 s, doubling up to 60 s; a
// connection that succeeds, or a network change, starts over.
TEST_F(SocketConnectionTest, SessionConnectionBacksOffWhileTheServerRefusesAtOnce) {
    const std::string listener = std::string(kAlpha) + ".tls";
    auto refuseHandshakes = [&](int count) {
        // The fault makes the server answer the handshake command with state code 9. It is used up
        // after count connections to this listener.
        const json faults = {{"stateCode", {{"code", 9}, {"commands", {7108}}}}};
        const auto reply = server_.control(
            "POST", "/faults/next", {{"listener", listener}, {"count", count}, {"faults", faults}});
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
    };
    auto alpha = connection(profile(kAlpha, true));
    // Counts over the whole test and never starts again, so the expected numbers below add up from
    // step to step.
    auto failures = [&] { return std::ranges::count(reported(kAlpha), KwSocket::kStateFailed); };
    // Waits until `count` failures are reported and no proxy is at work.
    auto failedTimes = [&](std::ptrdiff_t count) {
        // A failure may be reported while its proxy is still there, or while an immediate reopen
        // is under way. Without a proxy the connection is idle and waits for its timer.
        return waitFor([&] { return failures() == count && !alpha->hasProxy(); });
    };
    // Nothing reopens a moment before `delay` has passed; at `delay` it does.
    auto reopensAfter = [&](std::chrono::milliseconds delay) {
        const auto before = failures();
        clock_->advance(delay - 1ms);
        // Runs an empty task on the connection's queue and waits for it, so work the clock has
        // already put there is done before the checks.
        onQueue(alpha->socketQueue(), [] {});
        EXPECT_EQ(failures(), before);
        EXPECT_FALSE(alpha->hasProxy()) << "too early";
        clock_->advance(1ms);
        EXPECT_TRUE(waitFor([&] { return failures() == before + 1 && !alpha->hasProxy(); }))
            << "reopened and refused again after " << delay.count() << " ms";
    };

    // Nine refusals cover everything up to the success: the first attempt, the reopen at once, and
    // one for each of the seven delays below.
    refuseHandshakes(9);
    alpha->openSocket();
    ASSERT_TRUE(failedTimes(2)) << "the first failure reopens at once";
    onQueue(alpha->socketQueue(), [] {});
    EXPECT_EQ(failures(), 2);
    EXPECT_FALSE(alpha->hasProxy()) << "the second waits";
    // After 32 s, doubling would give 64 s, but the delay is capped at 60 s.
    for (const auto delay : {1s, 2s, 4s, 8s, 16s, 32s, 60s}) {
        reopensAfter(delay);
    }
    // The script is used up: the next reopen, 60 s on, connects. A package
    // sent meanwhile waits for it rather than dialling at once.
    TqAnswers answers;
    alpha->sendPackage(request(), answers.block());
    // One second short of the 60 s delay, so neither the timer nor the waiting package may have
    // opened anything yet.
    clock_->advance(59s);
    onQueue(alpha->socketQueue(), [] {});
    EXPECT_FALSE(connected(alpha));
    EXPECT_EQ(answers.size(), 0u);
    clock_->advance(1s);
    ASSERT_TRUE(waitFor([&] { return connected(alpha) && answers.size() == 1; }));
    EXPECT_EQ(answers.all()[0].code, 101) << "the server's answer";
    // Nine refused handshakes and the one that succeeded.
    EXPECT_EQ(std::ranges::count(commandsIn(), 7108u), 10);

    // A success starts over: the next failure reopens at once.
    refuseHandshakes(2);
    dropConnections(listener);
    ASSERT_TRUE(failedTimes(11)) << "dropped, then refused at once";
    reopensAfter(1s);

    // So does a network change (the pool resets and reopens).
    refuseHandshakes(1);
    // A 2 s wait would be due now. The reset does away with it, so the open below dials at once
    // and the clock is not advanced again.
    alpha->resetSocket();
    alpha->openSocket();
    ASSERT_TRUE(waitFor([&] { return connected(alpha); }))
        << "refused once, reopened at once, connected";
    // From 12, the reset adds one and the refused handshake another.
    EXPECT_EQ(failures(), 14) << "the reset reports one of its own";
}

TEST_F(SocketConnectionTest, FailureWithoutNetworkWaitsForTheNetwork) {
    auto beta = connection(profile(kBeta, false));
    beta->openSocket();
    ASSERT_TRUE(waitFor([&] { return connected(beta); }));
    // The monitor only says that there is no network; the dev server can still be reached. What is
    // tested is that the connection asks the monitor before it reopens.
    monitor_->setStatus({false, false, ""});
    dropConnections(std::string(kBeta) + ".plain");
    ASSERT_TRUE(waitFor([&] { return reported(kBeta).size() == 2; }));
    EXPECT_EQ(reported(kBeta), (std::vector<std::int32_t>{1, 3}));
    bool hasProxy = true;
    // The proxy is read on the connection's own queue, where it is not being changed at the same
    // moment. The call waits for the task, so hasProxy is set before it is checked. It starts as
    // true, so a task that did not run would fail the test.
    onQueue(beta->socketQueue(), [&] { hasProxy = beta->realSocket() != nullptr; });
    EXPECT_FALSE(hasProxy);
    // The next package opens it again.
    TqAnswers answers;
    // The monitor still reports no network here, so it is the package alone that makes the
    // connection dial again.
    beta->sendPackage(request(), answers.block());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.all()[0].code, 101);
}

TEST_F(SocketConnectionTest, ShortSessionFailureAnswersWaitingPackagesQuietly) {
    // No session: the server refuses the binding.
    auto shortSession = connection(profile(kAlpha, true), KwSocket::kTypeShortSession);
    TqAnswers answers;
    shortSession->openSocket();
    shortSession->sendPackage(request(), answers.block());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.all()[0].code, tq::kStateTimeout);
    EXPECT_EQ(answers.all()[0].desc, "网络超时");
    // Well past the 1 s after which a session connection would retry.
    clock_->advance(10s);
    bool hasProxy = true;
    onQueue(shortSession->socketQueue(), [&] { hasProxy = shortSession->realSocket() != nullptr; });
    EXPECT_FALSE(hasProxy) << "not reopened";
    // Unlike a session connection, this type does not even report the opening.
    EXPECT_TRUE(delegate_->stateChanges().empty());
    // The handshake passed and the binding, 3105, was refused. The package itself never reached
    // the server.
    EXPECT_EQ(commandsIn(), (std::vector<std::uint32_t>{7108, 3105}));
}

TEST_F(SocketConnectionTest, EveryPackageIsAnsweredWhenNothingCanCarryIt) {
    // No address at all: the failure is reported at once. The send opens
    // the connection itself, so that there is one attempt: an open before
    // it could fail before the send arrives, and the send would then try
    // (and report) once more.
    auto nowhere = connection(TqOrganization::organizationWithDomain("nowhere.test"));
    // Shared by all the connections of this test, so the expected sizes and the indexes used below
    // keep growing.
    TqAnswers answers;
    nowhere->sendPackage(request(), answers.block(1));
    // The answer and the report may come in either order, so both are waited for.
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1 && !reported("nowhere.test").empty(); }));
    EXPECT_EQ(answers.all()[0].code, tq::kStateTimeout);
    EXPECT_EQ(reported("nowhere.test"), (std::vector<std::int32_t>{3}));

    // Closed (logout) while the handshake is unanswered: waiting packages
    // are answered, not dropped.
    faultNext(std::string(kAlpha) + ".tls", {{"silent", true}});
    auto alpha = connection(profile(kAlpha, true));
    alpha->openSocket();
    alpha->sendPackage(request(), answers.block(2));
    // Once the handshake has reached the server, the connection is known to be in the middle of
    // it, with the package still waiting behind it.
    ASSERT_TRUE(waitFor([&] { return commandsIn().size() == 1; }));
    alpha->closeSocket();
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.all()[1].code, tq::kStateTimeout);
    alpha->sendPackage(request(), answers.block(3));
    ASSERT_TRUE(waitFor([&] { return answers.size() == 3; })) << "a closed connection answers too";

    // After the user left, a connection without proxy never opens again.
    auto beta = connection(profile(kBeta, false));
    // Set before the open, while there is no proxy yet. Both the open and the send must then leave
    // the connection closed.
    beta->setSessionSocketUserExitState(true);
    beta->openSocket();
    beta->sendPackage(request(), answers.block(4));
    ASSERT_TRUE(waitFor([&] { return answers.size() == 4; }));
    EXPECT_EQ(answers.all()[3].code, tq::kStateTimeout);
}

TEST_F(SocketConnectionTest, ResetFailsWaitingPackagesAndReportsForEitherType) {
    faultNext(std::string(kAlpha) + ".tls", {{"silent", true}});
    // A failure of a short session is not reported, as an earlier test shows, so the report below
    // can only come from the reset.
    auto alpha = connection(profile(kAlpha, true), KwSocket::kTypeShortSession);
    TqAnswers answers;
    alpha->openSocket();
    alpha->sendPackage(request(), answers.block());
    // Waiting for the handshake to arrive makes sure that the reset hits a connection at work, not
    // one that has yet to dial.
    ASSERT_TRUE(waitFor([&] { return commandsIn().size() == 1; }));
    alpha->resetSocket();
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1 && reported(kAlpha).size() == 1; }));
    EXPECT_EQ(answers.all()[0].code, tq::kStateTimeout);
    EXPECT_EQ(reported(kAlpha), (std::vector<std::int32_t>{3}));
    EXPECT_FALSE(delegate_->stateChanges()[0].reason) << "a reset has no reason";
}

TEST_F(SocketConnectionTest, CachedIpStillHasToShowTheConfiguredServerName) {
    struct Case {
        const char* serverName;
        bool connects;
    };
    // The IP and port are the same in both rows; only the name the certificate has to match
    // differs.
    for (const Case& c : {Case{"localhost", true}, Case{"wrong-name.test", false}}) {
        SCOPED_TRACE(c.serverName);
        // The name's cached IP leads the list and is dialled first.
        dnsCache_->storeIPAddress("127.0.0.1", c.serverName);
        auto org = profile(kBeta, true);
        org->updateInfo([&](TqOrgServerInfo& info) { info.serverAttr.sslIP = c.serverName; });
        auto beta = connection(org);
        // The dialled address pairs the cached IP with the configured name, and TLS checks the
        // certificate against that name, not against the IP.
        ASSERT_EQ(beta->socketAddresses().front(),
                  (TqDialAddress{{"127.0.0.1", port(std::string(kBeta) + ".tls")}, c.serverName}));
        beta->openSocket();
        if (c.connects) {
            ASSERT_TRUE(waitFor([&] { return connected(beta); }));
        } else {
            clock_->advance(1s);  // both attempts on the cached IP, none on the name yet
            // The socket on the IP has failed; the name is next, in 5 s.
            ASSERT_TRUE(waitFor([&] {
                bool failed = false;
                onQueue(beta->socketQueue(), [&] {
                    const auto& proxy = beta->realSocket();
                    // Retry index 1 with no sockets means that the proxy has moved past the cached
                    // IP and has not dialled the name yet. The proxy may also be null, hence the
                    // first check.
                    failed = proxy && proxy->retryIndex() == 1 && proxy->retrySocketArray().empty();
                });
                return failed;
            }));
            EXPECT_FALSE(connected(beta));
            // The TCP connection was made, but the client gave up in the TLS handshake, so the
            // server read no frame at all.
            EXPECT_TRUE(frames().empty()) << "nothing got past TLS";
        }
        // Ends the retries still pending in the second row, so that they do not run on after the
        // loop.
        beta->closeSocket();
    }
}

// Adds the pool on top of the connection fixture. Tests reach connections through the pool's own
// lookup, where type 0 is the session and 1 the short session.
class SocketPoolTest : public SocketConnectionTest {
protected:
    void SetUp() override {
        SocketConnectionTest::SetUp();
        // After the fake network monitor is in place: the pool follows it.
        pool_ = SocketMaintainer::make(environment());
    }

    std::shared_ptr<SocketMaintainer> pool_;
};

TEST_F(SocketPoolTest, OneConnectionPerDomainAndSocketTypeAndBaseFieldsFromTheProfile) {
    auto alpha = profile(kAlpha, true);
    auto beta = profile(kBeta, false);
    TqOrgSession session;
    session.sessionId = "s-1";
    alpha->setSession(session);
    TqAnswers answers;
    auto own = request();
    // The two fields set here are treated differently: the pool keeps a record domain that is
    // already set, but replaces the session id with the profile's, whatever it holds.
    own->recordDomain = "group.example";
    own->sessionId = "stale";
    pool_->sendPackage(own, alpha, answers.block(1));
    pool_->sendPackage(request(), alpha, answers.block(2));
    pool_->sendPackage(request(), beta, answers.block(3));
    pool_->sendShortSessionPackage(request(), alpha, answers.block(4));
    // Four answers over three connections: the first two packages share alpha's session
    // connection, the third opens beta's, the fourth alpha's short session.
    ASSERT_TRUE(waitFor([&] { return answers.size() == 4; }));

    const auto session0 = pool_->findSocketConnection(kAlpha, 0);
    const auto session1 = pool_->findSocketConnection(kAlpha, 1);
    ASSERT_NE(session0, nullptr);
    ASSERT_NE(session1, nullptr);
    EXPECT_NE(session0, session1);
    EXPECT_EQ(session1->socketType(), 1);
    EXPECT_NE(pool_->findSocketConnection(kBeta, 0), nullptr);
    EXPECT_EQ(pool_->findSocketConnection(kBeta, 1), nullptr);
    // Adding a pair that is already there gives back the existing connection instead of a second
    // one.
    EXPECT_EQ(pool_->addSocketConnection(alpha, 0), session0);

    EXPECT_EQ(own->recordDomain, "group.example") << "a record domain of the service's own stays";
    EXPECT_EQ(own->sessionId, "s-1");
    EXPECT_EQ(own->orgId, 1001u);

    // Logout: the domain is forgotten; the next package makes new connections.
    pool_->closeSessionSocket(kAlpha);
    EXPECT_EQ(pool_->findSocketConnection(kAlpha, 0), nullptr);
    pool_->sendPackage(request(), alpha, answers.block(5));
    ASSERT_TRUE(waitFor([&] { return answers.size() == 5; }));
    // session0 is still held here, so its address can't have been used again, and different
    // pointers do mean different connections.
    EXPECT_NE(pool_->findSocketConnection(kAlpha, 0), session0);
}

// A logout's connections leave the pool when it is sent; its answer may
// come after a new login opened connections of the domain, and closes
// only its own.
TEST_F(SocketPoolTest, ADetachedConnectionsCloseLeavesTheDomainsNewOnesOpen) {
    auto alpha = profile(kAlpha, true);
    TqAnswers answers;
    pool_->sendPackage(request(), alpha, answers.block(1));
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    // Kept by the test, so that its state can still be read after it has left the pool.
    const auto old = pool_->findSocketConnection(kAlpha, 0);
    ASSERT_NE(old, nullptr);

    // Takes the domain's connections out of the pool at once and hands back a function that closes
    // just those. Until it is called the old connection stays open.
    const auto closeOld = pool_->detachSessionSocket(kAlpha);
    EXPECT_EQ(pool_->findSocketConnection(kAlpha, 0), nullptr);
    pool_->sendPackage(request(), alpha, answers.block(2));
    // No wait stands between the send and this lookup: a new connection has to be in the pool as
    // soon as sendPackage has returned.
    const auto fresh = pool_->findSocketConnection(kAlpha, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2 && connected(fresh); }));

    closeOld();
    // The old connection has to be down before the third package is sent, or the test would not
    // show that its close left the new one alone.
    ASSERT_TRUE(waitFor([&] { return !connected(old); }));
    pool_->sendPackage(request(), alpha, answers.block(3));
    ASSERT_TRUE(waitFor([&] { return answers.size() == 3; }));
    // The server's own answer each time, never the close's -12.
    const auto all = answers.all();
    for (const auto& answer : all) {
        // All three have to match the first answer. The check against the timeout code is needed
        // as well, because three timeouts would also be equal to each other.
        EXPECT_EQ(answer.code, all[0].code) << answer.tag;
        EXPECT_NE(answer.code, tq::kStateTimeout) << answer.tag;
    }
    EXPECT_TRUE(connected(fresh));
    EXPECT_EQ(pool_->findSocketConnection(kAlpha, 0), fresh);
}

// The process's end: every connection has closed when the call returns,
// those a logout detached and has not closed yet too, so that nothing they
// read reaches the stores that go next.
TEST_F(SocketPoolTest, ShutdownHasClosedEveryConnectionWhenItReturns) {
    auto alpha = profile(kAlpha, true);
    auto beta = profile(kBeta, false);
    TqAnswers answers;
    pool_->sendPackage(request(), alpha, answers.block(1));
    pool_->sendPackage(request(), beta, answers.block(2));
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    const auto detached = pool_->findSocketConnection(kAlpha, 0);
    const auto pooled = pool_->findSocketConnection(kBeta, 0);
    ASSERT_TRUE(waitFor([&] { return connected(detached) && connected(pooled); }));
    // The function is kept and not called, so this connection is in neither place: out of the
    // pool, but still open.
    const auto closeLater = pool_->detachSessionSocket(kAlpha);

    pool_->shutdown();
    // Checked directly, without waitFor, because the rule is that the connections are closed by
    // the time the call returns.
    EXPECT_FALSE(connected(detached));
    EXPECT_FALSE(connected(pooled));
    EXPECT_EQ(pool_->findSocketConnection(kBeta, 0), nullptr);
    // The logout's answer may still come after the shutdown, so calling the function then has to
    // be harmless.
    closeLater();
}

TEST_F(SocketPoolTest, NetworkChangeResetsEveryConnectionAndReopensThem) {
    auto alpha = profile(kAlpha, true);
    auto beta = profile(kBeta, false);
    TqAnswers answers;
    pool_->sendPackage(request(), alpha, answers.block());
    pool_->sendPackage(request(), beta, answers.block());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    // Kept to show below that a reset works on the same connection object and does not replace it
    // in the pool.
    const auto alphaConnection = pool_->findSocketConnection(kAlpha, 0);

    // Another network: every connection is reset (reported 3) and reopened.
    monitor_->setStatus({true, true, "wlan0"});
    // The full lists are compared, so an extra reset or a second reopening would make the wait run
    // out. The lists in the message show where it stopped.
    ASSERT_TRUE(waitFor([&] {
        return reported(kAlpha) == std::vector<std::int32_t>{1, 3, 1, 2} &&
               reported(kBeta) == std::vector<std::int32_t>{1, 3, 1, 2};
    })) << testing::PrintToString(reported(kAlpha))
        << testing::PrintToString(reported(kBeta));
    EXPECT_EQ(pool_->findSocketConnection(kAlpha, 0), alphaConnection) << "the same connection";

    // The same status again changes nothing.
    monitor_->setStatus({true, true, "wlan0"});
    // The pool handles status changes on its own queue. Once this empty task is done, a wrong
    // reset would already have begun before the next package goes out.
    onQueue(pool_->maintainerQueue(), [] {});
    pool_->sendPackage(request(), beta, answers.block());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 3; }));
    EXPECT_EQ(reported(kBeta).size(), 4u);

    // Network lost: reset, and nothing reopens by itself until it is back.
    monitor_->setStatus({false, false, ""});
    ASSERT_TRUE(waitFor([&] { return reported(kBeta).size() == 5; }));
    // 60 s is the longest delay between retries, so any retry timer still set would have fired by
    // now.
    clock_->advance(60s);
    onQueue(pool_->maintainerQueue(), [] {});
    EXPECT_EQ(reported(kBeta), (std::vector<std::int32_t>{1, 3, 1, 2, 3}));
    monitor_->setStatus({true, false, "eth0"});
    ASSERT_TRUE(waitFor([&] {
        // Both domains are waited for, though only beta's list is compared below. Each gains three
        // reports: 5 + 3 is 8.
        return reported(kBeta).size() == 8 && reported(kAlpha).size() == 8;
    })) << testing::PrintToString(reported(kBeta));
    EXPECT_EQ(reported(kBeta), (std::vector<std::int32_t>{1, 3, 1, 2, 3, 3, 1, 2}))
        << "a reset for the new status, then the reopened connection";
    pool_->sendPackage(request(), beta, answers.block());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 4; }));
    // Index 3 is the fourth package of this test, answered by the server over the reopened
    // connection.
    EXPECT_EQ(answers.all()[3].code, 101);
}

TEST_F(SocketPoolTest, ServerNotificationsReachTheDispatcherWithTheDomain) {
    TqAnswers answers;
    pool_->sendPackage(request(), profile(kAlpha, true), answers.block());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    std::uint64_t id = 0;
    // Only alpha was opened in this test, so the connection that is not closed is the one to push
    // to.
    for (const auto& connection : connections()) {
        if (!connection.contains("closed")) {
            id = connection["id"];
        }
    }
    auto pushed = server_.control(
        "POST", "/push", {{"connection", id}, {"command", 4201}, {"body", {{"synchType", 1}}}});
    ASSERT_EQ(pushed.status, 200) << pushed.body.dump();
    // The push is not an answer to a request, so it shows up in the sink and not in the answers.
    ASSERT_TRUE(waitFor([&] { return sink_->received().size() == 1; }));
    // received() returns a temporary vector, so the pair is copied out of it. Binding a reference
    // here would leave it pointing into a destroyed vector.
    const auto [package, domain] = sink_->received()[0];
    EXPECT_EQ(domain, kAlpha);
    EXPECT_EQ(package->getPtclModelType(), 4201u);
    EXPECT_EQ((*package->body())["synchType"], 1);
}

}  // namespace
