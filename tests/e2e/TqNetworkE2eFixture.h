#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "Platform/TqIoLoop.h"
#include "Platform/TqNetworkMonitor.h"
#include "Platform/TqUserDefaults.h"
#include "TqProtocol/Base/ProtocolGlobal.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Network/KwSocket.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Network/TqSocketDelegate.h"
#include "e2e/TqE2eFixture.h"
#include "support/TqFakeNetworkMonitor.h"
#include "support/TqFakeServiceManagerDelegate.h"
#include "support/TqTestHome.h"
#include "support/TqTestMainLoop.h"

// A socket delegate that records what its socket reports.
class TqRecordingSocketDelegate final : public TqSocketDelegate {
public:
    struct State {
        std::int32_t state;
        std::optional<std::string> desc;
        KwSocket* socket;
    };

    explicit TqRecordingSocketDelegate(std::string domain, std::int64_t orgId = 0)
        : domain_(std::move(domain)), orgId_(orgId) {}

    void onNotifySocketState(std::int32_t state, const std::optional<std::string>& desc,
                             const std::shared_ptr<KwSocket>& socket) override {
        std::lock_guard lock(mutex_);
        states_.push_back({state, desc, socket.get()});
    }
    void onNotifyData(const std::shared_ptr<TqResponsePackage>& package,
                      const std::shared_ptr<KwSocket>&) override {
        std::lock_guard lock(mutex_);
        notifications_.push_back(package);
    }
    void getSessionId(std::optional<std::string>& sessionId, tq::Bytes& sessionKey) override {
        std::lock_guard lock(mutex_);
        sessionId = sessionId_;
        sessionKey = sessionKey_;
    }
    std::int64_t getOrgId() override { return orgId_; }
    std::string recordDomain() override { return domain_; }

    void setSession(std::string sessionId, tq::Bytes sessionKey) {
        std::lock_guard lock(mutex_);
        sessionId_ = std::move(sessionId);
        sessionKey_ = std::move(sessionKey);
    }
    std::vector<State> states() const {
        std::lock_guard lock(mutex_);
        return states_;
    }
    std::vector<std::int32_t> stateCodes() const {
        std::vector<std::int32_t> out;
        for (const auto& state : states()) {
            out.push_back(state.state);
        }
        return out;
    }
    // A socket's state changes before its delegate hears of it, on the
    // socket's queue: tests await the report, not the state.
    bool lastStateIs(std::int32_t state) const {
        std::lock_guard lock(mutex_);
        return !states_.empty() && states_.back().state == state;
    }
    std::vector<std::shared_ptr<TqResponsePackage>> notifications() const {
        std::lock_guard lock(mutex_);
        return notifications_;
    }

private:
    const std::string domain_;
    const std::int64_t orgId_;
    mutable std::mutex mutex_;
    std::vector<State> states_;
    std::vector<std::shared_ptr<TqResponsePackage>> notifications_;
    std::optional<std::string> sessionId_;
    tq::Bytes sessionKey_;
};

// What a caller's block received.
class TqAnswers {
public:
    TqResponseBlock block(int tag = 0) {
        return TqResponseBlock([this, tag](std::shared_ptr<TqResponsePackage> frame) {
            std::lock_guard lock(mutex_);
            answers_.push_back(
                {tag, frame->stateCode(), frame->stateDesc(), frame, TqClock::shared().now()});
        });
    }
    struct Answer {
        int tag;
        std::int32_t code;
        std::optional<std::string> desc;
        std::shared_ptr<TqResponsePackage> frame;
        TqClock::TimePoint at;
    };
    std::vector<Answer> all() const {
        std::lock_guard lock(mutex_);
        return answers_;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return answers_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Answer> answers_;
};

// The end-to-end fixture of the connection layer: a dev server of its own,
// the server's packet certificate and CA configured, a fake network monitor
// and the virtual clock. Real I/O is awaited with generous deadlines; the
// time rules run on the virtual clock.
class TqNetworkE2eTest : public TqE2eTest {
protected:
    using Clock = std::chrono::steady_clock;
    // How long real input and output may take before a wait fails. Only a
    // failing wait takes it all; on a loaded machine (CI, parallel tests) a
    // synchronisation of thousands of messages under the sanitizers has
    // taken 35 s.
    static constexpr auto kIo = std::chrono::seconds(60);

    // The process already runs in a home of its own (the test main gives
    // each test process one): the settings store, the DNS cache and the
    // log files land there.
    void SetUp() override {
        TqE2eTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const auto config = server_.clientConfig();
        ::setenv("TQ_SERVER_CERT", config.value("TqPacketCertificateFile", std::string()).c_str(),
                 1);
        ::setenv("TQ_CA_FILE", server_.caFile().c_str(), 1);
        monitor_ = std::make_shared<TqFakeNetworkMonitor>();
        TqNetworkMonitor::install(monitor_);
        dnsCache_ = std::make_shared<TqDNSCache>(TqUserDefaults::standard());
        delegate_ = std::make_shared<TqFakeServiceManagerDelegate>();
        packetKey_ = ProtocolGlobal::make();
    }

    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = kIo) {
        return TqTestMainLoop::shared().runUntil(done, timeout);
    }

    // Moves the virtual clock on by `by`, in half-second steps, while a
    // request of the test waits unanswered on a connection. Without reads,
    // the connection probes with heartbeats 5, 8 and 10 s after its last
    // write and ends itself if no echo has been read by then; an echo read
    // late (a loaded machine) would end the connection the test watches.
    // So after each step `roundTrip` makes an answered request on the same
    // connection: its answer comes after any echo, and once it is read, so
    // is the echo.
    void advanceWithRoundTrips(std::chrono::milliseconds by,
                               const std::function<void()>& roundTrip) {
        constexpr std::chrono::milliseconds kStep(500);
        for (std::chrono::milliseconds moved(0); moved < by; moved += kStep) {
            clock_->advance(std::min(kStep, by - moved));
            roundTrip();
        }
    }

    // The fake delegate as the connections ask for it.
    std::function<std::shared_ptr<TqServiceManagerDelegate>()> delegateLookup() const {
        return [delegate = delegate_] {
            return std::static_pointer_cast<TqServiceManagerDelegate>(delegate);
        };
    }

    // Runs `task` on `queue` and waits until it has run.
    static void onQueue(const std::shared_ptr<TqExecutor>& queue, std::function<void()> task) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        queue->post([task = std::move(task), done] {
            task();
            *done = true;
        });
        ASSERT_TRUE(waitFor([&] { return done->load(); }));
    }

    static std::shared_ptr<TqStrandQueue> newQueue() {
        return std::make_shared<TqStrandQueue>("TqQSocketCnnt", TqIoLoop::network());
    }

    // A socket to a listener of the dev server, on its own queue.
    std::shared_ptr<KwSocket> newSocket(const std::shared_ptr<TqSocketDelegate>& delegate,
                                        std::int32_t encryptType, bool ssl,
                                        std::int32_t type = KwSocket::kTypeSession,
                                        std::shared_ptr<TqStrandQueue> queue = nullptr) {
        auto socket = KwSocket::initSocketWithDelegate(delegate, encryptType, true, ssl);
        socket->setType(type);
        socket->setMaintainerQueue(queue ? queue : newQueue());
        KwSocket::Tools tools;
        tools.dnsCache = dnsCache_;
        tools.packetKey = packetKey_;
        socket->setTools(std::move(tools));
        return socket;
    }

    void open(const std::shared_ptr<KwSocket>& socket, const std::string& host,
              std::uint16_t port) {
        onQueue(socket->maintainerQueue(), [=] { socket->openConnection(host, port); });
    }

    void send(const std::shared_ptr<KwSocket>& socket, std::shared_ptr<TqRequestPackage> package,
              TqResponseBlock block) {
        onQueue(socket->maintainerQueue(), [=] { socket->sendPackage(package, block); });
    }

    // A request the dev server answers (with a state code of its choosing).
    static std::shared_ptr<TqRequestPackage> request(std::uint32_t command = 7101) {
        return std::make_shared<TqRequestPackage>(static_cast<std::int32_t>(command));
    }

    std::uint16_t port(const std::string& listener) const { return server_.port(listener); }

    // The frames the server logged, optionally only those received.
    nlohmann::ordered_json frames(bool incomingOnly = true) const {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        const auto reply = server_.control("GET", "/frames");
        for (const auto& frame : reply.body["frames"]) {
            if (!incomingOnly || frame["direction"] == "in") {
                out.push_back(frame);
            }
        }
        return out;
    }
    std::vector<std::uint32_t> commandsIn() const {
        std::vector<std::uint32_t> out;
        for (const auto& frame : frames()) {
            if (frame.value("kind", std::string()) != "heartbeat") {
                out.push_back(frame.value("command", 0u));
            }
        }
        return out;
    }
    std::size_t heartbeatsIn() const {
        std::size_t count = 0;
        for (const auto& frame : frames()) {
            count += frame.value("kind", std::string()) == "heartbeat" ? 1 : 0;
        }
        return count;
    }
    nlohmann::ordered_json connections() const {
        return server_.control("GET", "/connections").body["connections"];
    }
    // The dev server's live connections on one listener.
    std::vector<nlohmann::ordered_json> connectionsOn(const std::string& listener) const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& connection : connections()) {
            if (connection.value("listener", std::string()) == listener) {
                out.push_back(connection);
            }
        }
        return out;
    }
    // Scripts faults on the next connection a listener accepts.
    void faultNext(const std::string& listener, const nlohmann::ordered_json& faults) {
        auto reply =
            server_.control("POST", "/faults/next", {{"listener", listener}, {"faults", faults}});
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
    }

    // A profile of an organisation of the dev server, as its server list has it.
    std::shared_ptr<TqOrganization> profile(const std::string& domain, bool tls) const {
        auto org = TqOrganization::organizationWithDomain(domain);
        const bool encrypted = domain != kBeta;
        org->updateInfo([&](TqOrgServerInfo& info) {
            info.orgId = domain == kAlpha ? 1001 : domain == kBeta ? 1002 : 1003;
            info.serverIp = "127.0.0.1";
            info.serverPort = port(domain + ".plain");
            info.serverAttr.encryptType = encrypted ? 3 : 0;
            info.serverAttr.enableSSL = tls ? 1 : 0;
            info.serverAttr.sslIP = "127.0.0.1";
            info.serverAttr.sslPort = port(domain + ".tls");
        });
        return org;
    }

    // Logs in over a client of the test's own and answers the session id
    // and key the server issued.
    std::pair<std::string, tq::Bytes> loginSession(const std::string& domain) {
        TqE2eClient client;
        connectSecure(client, domain + ".tls");
        const std::string mobile = "13800000001";
        auto random = client.request(7101, base(domain, {{"loginName", mobile}}));
        if (!random || !random->body) {
            ADD_FAILURE() << "no server random: " << client.error();
            return {};
        }
        const std::string svalue = (*random->body)["svalue"];
        auto body = loginBody(domain, mobile, "demo1234", svalue,
                              domain == kAlpha ? "alpha-01" : "beta-01");
        auto answer = client.request(3106, body);
        if (!answer || !answer->body || (*answer->body)["stateCode"] != 0) {
            ADD_FAILURE() << "login refused";
            return {};
        }
        return {(*answer->body)["sessionId"].get<std::string>(),
                tq::base64Decode(body["sessionKey"].get<std::string>()).value_or(tq::Bytes())};
    }

    static constexpr const char* kAlpha = "alpha.tuqora.test";  // encrypted packets
    static constexpr const char* kBeta = "beta.tuqora.test";    // plain packets
    static constexpr const char* kGamma = "gamma.tuqora.test";  // encrypted, 20,000 members

    TqScopedVirtualClock clock_;
    std::shared_ptr<TqFakeNetworkMonitor> monitor_;
    std::shared_ptr<TqDNSCache> dnsCache_;
    std::shared_ptr<TqFakeServiceManagerDelegate> delegate_;
    // The packet key of the sockets a test makes by hand (one per test, as
    // an organisation's profile keeps one).
    std::shared_ptr<const ProtocolGlobal> packetKey_;
};
