#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "Business/ClientServerSyncTask.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqCore.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Base/TqDBConnection.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/Org/TqDBOrg.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqFrameworkTransport.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Network/SocketMaintainer.h"
#include "TqProtocol/Network/TqProtocolFramework.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqNetworkE2eFixture.h"
#include "support/TqStandaloneMessageBus.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// 张伟's dialogs in alpha, as the control API names them.
constexpr const char* kDialogs[] = {"20001:20002", "20001:20003", "Qun-5001@alpha.tuqora.test"};

// How hard the fault suite pushes: the CI run by default, more through the
// environment (make sync-faults).
int fromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// The synchronisation probe as a child process, its progress lines
// ("sync-event <what it is about to store>") coming on a pipe from its
// standard output, so that a kill can follow a chosen one.
class ProbeProcess {
public:
    explicit ProbeProcess(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        progress_ = fds[0];
    }
    ~ProbeProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (progress_ >= 0) {
            ::close(progress_);
        }
    }
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // Reads progress until the `k`-th event or the end of the output (the
    // probe ended, or stays silent past `limit`); the events read.
    std::vector<std::string> readEvents(std::size_t k, std::chrono::milliseconds limit = 120s) {
        std::vector<std::string> events;
        const std::string mark = "sync-event ";
        while (events.size() < k) {
            pollfd ready{progress_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) {
                break;
            }
            char chunk[256];
            const auto n = ::read(progress_, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            pending_.append(chunk, static_cast<std::size_t>(n));
            for (auto end = pending_.find('\n'); end != std::string::npos;
                 end = pending_.find('\n')) {
                if (pending_.compare(0, mark.size(), mark) == 0) {
                    events.push_back(pending_.substr(mark.size(), end - mark.size()));
                }
                pending_.erase(0, end + 1);
            }
        }
        return events;
    }

    // SIGKILL, unless it ended first; true when the kill is what ended it.
    bool kill() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
        }
        const auto status = wait();
        return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
    }

    // Its exit code once it ended by itself, else nothing.
    std::optional<int> exitCode() {
        readEvents(std::numeric_limits<std::size_t>::max());
        const auto status = wait();
        return status && WIFEXITED(*status) ? std::optional<int>(WEXITSTATUS(*status))
                                            : std::nullopt;
    }

private:
    std::optional<int> wait() {
        int status = 0;
        if (!status_ && pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
            status_ = status;
        }
        return status_;
    }

    pid_t pid_ = 0;
    int progress_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

// The synchronisation task over the real connections into a keyed store of
// its own, against the dev server's stored messages and groups.
class SyncTaskTest : public TqNetworkE2eTest {
protected:
    void SetUp() override {
        TqNetworkE2eTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The client's objects as a process makes them, owned by one core.
        TqCore::Options options;
        options.delegate = delegate_;
        options.dataLocation = home() / ".local/share";
        core_ = std::make_unique<TqCore>(options);
        framework_ = &core_->framework();
        manager_ = &core_->serviceManager();
        platMgr_ = &core_->platMgr();
        platMgr_->setLoginMobile(kMobile);
        login();
        if (HasFatalFailure()) {
            return;
        }
        platform_ = platMgr_->createPlatformWithOrg(org_->organization());
        ASSERT_TRUE(platform_);
        platform_->afterPlatformLogin();
        ASSERT_TRUE(platform_->dbWithClass<TqDBSettings>());
        messageBus_ = std::make_unique<TqStandaloneMessageBus>(*manager_, *platMgr_, home());
    }

    void TearDown() override {
        if (framework_) {
            for (const auto& domain : framework_->socketPool()->domains()) {
                framework_->socketPool()->closeSessionSocket(domain);
            }
        }
        waitFor([] { return false; }, 100ms);
        messageBus_.reset();
        platform_.reset();
        core_.reset();
        TqNetworkE2eTest::TearDown();
    }

    static std::filesystem::path home() {
        const char* value = std::getenv("HOME");
        return value ? value : "/tmp";
    }

    void login() {
        std::atomic<std::int32_t> state{1};
        std::atomic<bool> done{false};
        auto alpha = profile(kAlpha, true);
        alpha->updateInfo([&](TqOrgServerInfo& info) { info.serverIdentity = "alpha-01"; });
        manager_->getAccountService()->loginWithMobile(
            kMobile, kPassword, std::nullopt, std::nullopt, std::nullopt, alpha,
            [&](std::shared_ptr<TqRespLoginMobilePassword> answer) {
                state = answer->stateCode;
                done = true;
            });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
        ASSERT_EQ(state, 0);
        org_ = std::make_shared<LocalOrganization>(alpha);
    }

    // One run of a new task; its end code, or nothing when it never ended.
    // With `timeOut`, time goes on while it waits, so that requests the
    // server leaves unanswered time out; without, the clock stands still.
    std::optional<std::int32_t> run(bool timeOut = false) {
        auto holder = std::make_shared<std::shared_ptr<ClientServerSyncTask>>(
            std::make_shared<ClientServerSyncTask>(messageBus_->syncParts()));
        auto code = std::make_shared<std::atomic<std::int32_t>>(1);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        (*holder)->startSync(org_, [holder, code, ended](std::int32_t value) {
            *code = value;
            *ended = true;
            holder->reset();
        });
        if (!timeOut) {
            waitFor([&] { return ended->load(); }, 120s);
        }
        for (int step = 0; step < 400 && !ended->load(); ++step) {
            if (!waitFor([&] { return ended->load(); }, 50ms)) {
                clock_->advance(500ms);
            }
        }
        if (!ended->load()) {
            return std::nullopt;
        }
        return code->load();
    }

    // The server's live messages of the user's dialogs: server id to
    // nothing but presence.
    std::set<std::uint64_t> serverMessages() {
        std::set<std::uint64_t> ids;
        for (const char* dialog : kDialogs) {
            const auto reply = server_.control(
                "GET", std::string("/messages?domain=") + kAlpha + "&dialog=" + dialog);
            EXPECT_EQ(reply.status, 200) << dialog;
            for (const auto& m : reply.body.value("messages", json::array())) {
                if (!m.value("removed", false)) {
                    ids.insert(m["serverId"].get<std::uint64_t>());
                }
            }
        }
        return ids;
    }

    // The groups the user is a member of on the server.
    std::set<std::int64_t> serverGroups() {
        std::set<std::int64_t> ids;
        const auto list = server_.control("GET", std::string("/groups?domain=") + kAlpha);
        for (const auto& g : list.body.value("groups", json::array())) {
            if (g.value("dismissed", 0) != 0) {
                continue;
            }
            const auto qunId = g["qunId"].get<std::int64_t>();
            const auto one = server_.control(
                "GET", std::string("/groups?domain=") + kAlpha + "&qunId=" + std::to_string(qunId));
            for (const auto& m : one.body["qun"].value("members", json::array())) {
                if (m.value("userId", 0) == 20001 && m.value("status", 0) == 0) {
                    ids.insert(qunId);
                }
            }
        }
        return ids;
    }
    std::set<std::int64_t> storedGroups() {
        std::set<std::int64_t> ids;
        for (const auto& g : platform_->dbWithClass<TqDBGroup>()->allGroupArray()) {
            ids.insert(g.groupId);
        }
        return ids;
    }

    struct Stored {
        std::multiset<std::uint64_t> ids;
        std::map<std::uint64_t, int> read;
    };
    Stored storedMessages() {
        Stored out;
        platform_->dbQueue()->queryInDatabase([&](TqDBConnection& db) {
            auto rows = db.executeQuery("select serverId, beenRead from userMessage");
            while (rows.next()) {
                const auto id = rows.unsignedLongLongIntForColumnIndex(0);
                out.ids.insert(id);
                out.read[id] = rows.intForColumnIndex(1);
            }
        });
        return out;
    }

    // Adds messages from 李娜 to 张伟; their server ids.
    std::vector<std::uint64_t> sendFromPeer(int count) {
        std::vector<std::uint64_t> ids;
        for (int i = 0; i < count; ++i) {
            const auto reply = server_.control(
                "POST", "/messages",
                {{"domain", kAlpha},
                 {"from", 20002},
                 {"userMessage",
                  {{"dialogId", "u20001@alpha.tuqora.test"},
                   {"messageType", 1},
                   {"contentType", 0},
                   {"clientRecordId", "peer-" + std::to_string(++peerMessages_) + "-" +
                                          std::to_string(clock_->now().time_since_epoch().count())},
                   {"message", "5paw5raI5oGv"}}}});
            EXPECT_EQ(reply.status, 200) << reply.body.dump();
            if (reply.body.contains("userMessageId")) {
                ids.push_back(reply.body["userMessageId"].get<std::uint64_t>());
            }
        }
        return ids;
    }

    std::uint64_t currentConnection() {
        // The newest live session connection of the user.
        std::uint64_t id = 0;
        for (const auto& c : connections()) {
            if (c.contains("userId") && !c.value("shortSession", false) && !c.contains("closed")) {
                id = std::max(id, c["id"].get<std::uint64_t>());
            }
        }
        return id;
    }

    void injectFault(const json& fault) {
        const auto id = currentConnection();
        ASSERT_NE(id, 0u) << connections().dump();
        ASSERT_EQ(
            server_.control("POST", "/connections/" + std::to_string(id) + "/faults", fault).status,
            200);
    }

    // A fresh session after a fault took the connection down.
    void reconnect() {
        for (const auto& domain : framework_->socketPool()->domains()) {
            framework_->socketPool()->closeSessionSocket(domain);
        }
        waitFor([] { return false; }, 50ms);
        login();
    }

    // Makes each message the peer sends a new one: the server takes a
    // record id it has seen for a resend.
    int peerMessages_ = 0;
    std::unique_ptr<TqCore> core_;
    TqProtocolFramework* framework_ = nullptr;
    TqServiceManager* manager_ = nullptr;
    TqPlatMgr* platMgr_ = nullptr;
    std::shared_ptr<TqPlatform> platform_;
    std::unique_ptr<TqStandaloneMessageBus> messageBus_;
    std::shared_ptr<LocalOrganization> org_;
};

TEST_F(SyncTaskTest, AFirstRunStoresEveryMessageReadAndALaterOneOnlyWhatIsNew) {
    ASSERT_EQ(run(), std::optional<std::int32_t>(0));
    const auto server = serverMessages();
    ASSERT_GT(server.size(), 1000u);
    auto stored = storedMessages();
    EXPECT_EQ(std::set<std::uint64_t>(stored.ids.begin(), stored.ids.end()), server);
    EXPECT_EQ(stored.ids.size(), server.size()) << "no message twice";
    for (const auto& [id, read] : stored.read) {
        ASSERT_EQ(read, 1) << "first synchronisation: " << id;
    }
    const auto groups = serverGroups();
    EXPECT_FALSE(groups.empty());
    EXPECT_EQ(storedGroups(), groups);
    auto* settings = platform_->dbWithClass<TqDBSettings>();
    EXPECT_GT(settings->syncUserMsgTime(), 0u);
    EXPECT_GT(settings->syncGroupTime(), 0u);
    EXPECT_EQ(settings->syncOrgModifiedStructTime(), 1u) << "the organisation's default data";
    EXPECT_GT(settings->syncSelfCardTime(), 0u);
    auto* org = platform_->dbWithClass<TqDBOrg>();
    EXPECT_TRUE(org->getRootNode());
    EXPECT_TRUE(org->findOrgCard(org_->userUniId().value_or("")));

    // Messages after the user's read position arrive unread.
    const auto fresh = sendFromPeer(3);
    ASSERT_EQ(fresh.size(), 3u);
    ASSERT_EQ(run(), std::optional<std::int32_t>(0));
    stored = storedMessages();
    EXPECT_EQ(stored.ids.size(), server.size() + 3);
    for (const auto id : fresh) {
        EXPECT_EQ(stored.read[id], 0) << id;
    }
}

// Drops, split frames and silence while a first synchronisation runs; the
// runs that fail leave the store consistent, and once a run completes the
// store holds the server's messages exactly.
TEST_F(SyncTaskTest, FaultsDuringSynchronisationLoseAndDoubleNothing) {
    const int rounds = fromEnvironment("TQ_SYNC_FAULT_ROUNDS", 6);
    const int extra = fromEnvironment("TQ_SYNC_FAULT_EXTRA_MESSAGES", 0);
    const unsigned seed = static_cast<unsigned>(fromEnvironment("TQ_SYNC_FAULT_SEED", 29));
    std::mt19937 random(seed);
    if (extra > 0) {
        sendFromPeer(extra);
    }
    const std::vector<json> faults = {
        {{"dropAfter", 4}},       {{"split", {{"chunk", 7}, {"gapMs", 0}}}},
        {{"unanswered", {4102}}}, {{"closeMidFrame", true}},
        {{"dropAfter", 9}},       {{"unanswered", {4106}}},
        {{"silent", true}},
    };
    int survived = 0;
    for (int round = 0; round < rounds; ++round) {
        const json& fault = faults[random() % faults.size()];
        SCOPED_TRACE("round " + std::to_string(round) + ": " + fault.dump());
        injectFault(fault);
        const bool silent = fault.contains("silent") || fault.contains("unanswered");
        const auto code = run(silent);
        ASSERT_TRUE(code.has_value()) << "a run ends, whatever the fault";
        // Whatever was stored so far is stored once.
        const auto stored = storedMessages();
        EXPECT_EQ(std::set<std::uint64_t>(stored.ids.begin(), stored.ids.end()).size(),
                  stored.ids.size());
        ++survived;
        reconnect();
        if (HasFatalFailure()) {
            return;
        }
        if (round % 2 == 1) {
            sendFromPeer(2);
        }
    }
    std::optional<std::int32_t> code;
    for (int attempt = 0; attempt < 3 && code != std::optional<std::int32_t>(0); ++attempt) {
        code = run();
    }
    ASSERT_EQ(code, std::optional<std::int32_t>(0));
    const auto server = serverMessages();
    const auto stored = storedMessages();
    EXPECT_EQ(stored.ids.size(), server.size()) << "none doubled";
    EXPECT_EQ(std::set<std::uint64_t>(stored.ids.begin(), stored.ids.end()), server) << "none lost";
    std::printf("sync fault suite: %d faults survived, %zu messages\n", survived, server.size());
}

// The client process itself killed with SIGKILL at random points of its
// synchronisation and started again: once a run completes, its store holds
// the server's messages and groups exactly.
TEST_F(SyncTaskTest, AClientKilledAtRandomPointsLosesAndDoublesNothing) {
    const int kills = fromEnvironment("TQ_SYNC_KILLS", 4);
    std::mt19937 random(static_cast<unsigned>(fromEnvironment("TQ_SYNC_FAULT_SEED", 29)));
    const auto probeHome = home() / "probe";
    std::filesystem::create_directories(probeHome);
    const std::vector<std::string> args = {TQ_SYNC_PROBE, probeHome.string(),
                                           std::to_string(port(std::string(kAlpha) + ".plain")),
                                           std::to_string(port(std::string(kAlpha) + ".tls"))};
    constexpr std::size_t kBatch = ClientServerSyncTask::kUserMsgBatchSize;
    // What the peer sends between runs, so that no run is empty: a batch in
    // the CI run, two in the long one.
    const int fresh = fromEnvironment("TQ_SYNC_KILL_MESSAGES", kBatch / 5);
    // Messages the probe has still to store, at the least: the kill point
    // is drawn from the events a run surely has, its login and one per
    // message batch (group and read-position stores come between them).
    std::size_t pending = serverMessages().size();
    int killed = 0;
    for (int i = 0; i < kills; ++i) {
        const std::size_t events = 1 + (pending + kBatch - 1) / kBatch;
        const std::size_t k = 1 + random() % events;
        // Past the announcement: into the store's transaction, or between
        // its commit and the time written after it.
        const auto delay = std::chrono::microseconds(random() % 4000);
        ProbeProcess probe(args);
        ASSERT_TRUE(probe.started());
        const auto seen = probe.readEvents(k);
        if (seen.size() == k) {
            std::this_thread::sleep_for(delay);
        }
        if (probe.kill()) {
            ++killed;
            // A batch announced may have been stored whole.
            const auto batches =
                static_cast<std::size_t>(std::count(seen.begin(), seen.end(), "messages"));
            pending -= std::min(pending, batches * kBatch);
        } else {
            pending = 0;
        }
        if (i + 1 < kills) {
            pending += sendFromPeer(fresh).size();
        }
    }
    std::optional<int> code;
    for (int attempt = 0; attempt < 3 && code != std::optional<int>(0); ++attempt) {
        ProbeProcess probe(args);
        code = probe.exitCode();
    }
    ASSERT_EQ(code, std::optional<int>(0));

    // The probe's store, opened here after it ended.
    TqPlatMgr probeStores(TqUserDefaults::standard(), (probeHome / ".local/share").string());
    probeStores.setLoginMobile(kMobile);
    auto platform = probeStores.createPlatformWithOrg(org_->organization());
    ASSERT_TRUE(platform);
    platform->afterPlatformLogin();
    std::multiset<std::uint64_t> ids;
    platform->dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("select serverId from userMessage");
        while (rows.next()) {
            ids.insert(rows.unsignedLongLongIntForColumnIndex(0));
        }
    });
    const auto server = serverMessages();
    EXPECT_EQ(ids.size(), server.size()) << "none doubled";
    EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()), server) << "none lost";
    std::set<std::int64_t> groups;
    for (const auto& g : platform->dbWithClass<TqDBGroup>()->allGroupArray()) {
        groups.insert(g.groupId);
    }
    EXPECT_EQ(groups, serverGroups());
    std::printf("sync kill suite: %d of %d runs killed, %zu messages\n", killed, kills,
                server.size());
}

}  // namespace
