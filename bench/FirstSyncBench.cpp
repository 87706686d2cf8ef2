// A full first synchronisation: 100,000 messages in 200 batches of 500 and
// 200 groups, from a dev server in this process (its own fixtures: the demo
// organisations with three of 张伟's dialogs grown to 100,000 messages and
// 198 more groups) over TLS into a new keyed store (goal: at most 1.3 times
// storing the same batches directly through the message table).
//
//   BM_FirstSyncOurs            the synchronisation task from its start to
//                               its end report, over the real connection
//                               and services; counters: the share of the
//                               run in which the item handlers held the
//                               protocol-response thread (handler_share;
//                               message batches are stored on the run's
//                               writer queue meanwhile), the share in which
//                               the message writer was storing
//                               (writer_share; it overlaps the network's)
//                               and what was stored
//   BM_FirstSyncCodec           the run's answers, as JSON text, read into
//                               the answer classes as the frame decoder and
//                               the services read them (the codec's share)
//   BM_FirstSyncMessageTable    the same 200 batches (the run's decoded
//                               messages) stored directly through the
//                               message table, each with its time in one
//                               transaction: the goal's reference
//   BM_FirstSyncRawSQLCipher    the store's floor: the same batches through
//                               the bare SQLCipher calls on a keyed WAL file
//                               of the same schema (BenchMessageStore.h's
//                               floor), statements prepared once and reused
//   BM_FirstSyncRatios          ours beside the codec-and-store floor (the
//                               codec's time plus the store's floor, means of
//                               this run) and beside the message table: goal
//                               at most 1.3 times the floor
//
// The store's share is handler_share + writer_share (the groups and the
// other items are stored in their handlers); the network's runs alongside
// the writer's. Every store is made before its timing starts; the groups (200 rows
// and their members) are stored by ours only. Times are wall times.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "BenchHome.h"
#include "BenchMessageStore.h"
#include "BenchSmokeFixtures.h"
#include "Business/ClientServerSyncTask.h"
#include "Business/Organization/LocalOrganization.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDevServer.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqFrameworkTransport.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Group/TqGroupResponses.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Network/TqProtocolFramework.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqStandaloneMessageBus.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Each benchmark's mean wall time of this run (ms), for the ratios.
std::map<std::string, double>& means() {
    static std::map<std::string, double> made;
    return made;
}

void recordMean(benchmark::State& state, const char* name, double totalMillis) {
    if (state.iterations() > 0) {
        means()[name] = totalMillis / static_cast<double>(state.iterations());
    }
}

double millisOf(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

constexpr const char* kDomain = "alpha.tuqora.test";
constexpr const char* kMobile = "13800000001";
// A smoke run synchronises a hundredth.
const std::int64_t kMessages = tqbench::smokeSize<std::int64_t>(100'000, 1'000);
const int kGroups = tqbench::smokeSize(200, 20);

// The demo fixtures with 张伟's three alpha dialogs at 100,000 messages and
// 200 alpha groups of his.
fs::path benchFixtures() {
    std::ifstream in(tqbench::smokeFixtures(TQ_BENCH_FIXTURES));
    json data = json::parse(in);
    const std::int64_t counts[] = {kMessages * 4 / 10, kMessages * 3 / 10, kMessages * 3 / 10};
    int next = 0;
    for (auto& dialog : data["chat"]["dialogs"]) {
        const bool his = dialog.value("domain", "") == kDomain &&
                         (dialog.contains("qunId") || dialog["members"].front() == 20001 ||
                          dialog["members"].back() == 20001);
        dialog["count"] = his && next < 3 ? counts[next++] : std::int64_t{0};
    }
    int groups = 0;
    for (const auto& group : data["groups"]) {
        groups += group.value("domain", "") == kDomain ? 1 : 0;
    }
    for (int i = 0; groups < kGroups; ++i, ++groups) {
        data["groups"].push_back({{"domain", kDomain},
                                  {"qunId", 7000 + i},
                                  {"name", "项目组 " + std::to_string(i)},
                                  {"creator", 20001},
                                  {"members", {20001, 20002, 20003}}});
    }
    const fs::path file = tqbench::benchHome() / "first-sync-fixtures.json";
    std::ofstream(file) << data.dump();
    return file;
}

// The dev server, the client's connection and services, and 张伟 logged in.
struct Environment {
    std::unique_ptr<TqDevServer> server;
    std::shared_ptr<TqDNSCache> dnsCache;
    TqResponseRegistry registry;
    std::unique_ptr<TqProtocolFramework> framework;
    std::shared_ptr<TqFrameworkTransport> transport;
    std::shared_ptr<TqPtclNotifyDispatch> dispatch;
    std::unique_ptr<TqServiceManager> services;
    std::shared_ptr<TqOrganization> profile;
    int runs = 0;

    Environment() {
        const fs::path home = tqbench::benchHome();
        TqUserDefaults::standard().reopen(home / ".config/Tuqora/settings.json");
        TqMainThread::install(std::make_shared<TqSerialQueue>("bench-main"));
        std::fprintf(stderr, "seeding the dev server with %lld messages (a minute or so)\n",
                     static_cast<long long>(kMessages));
        TqDevOptions options;
        options.stateDir = home / "devserver";
        options.fixtures = benchFixtures();
        server = std::make_unique<TqDevServer>(options);
        std::string error;
        if (!server->start(error)) {
            std::fprintf(stderr, "dev server: %s\n", error.c_str());
            std::abort();
        }
        const json status = server->status();
        std::ifstream configFile(status.value("clientConfig", std::string()));
        const json config = json::parse(configFile);
        ::setenv("TQ_SERVER_CERT", config.value("TqPacketCertificateFile", "").c_str(), 1);
        ::setenv("TQ_CA_FILE", status.value("caFile", std::string()).c_str(), 1);

        dnsCache = std::make_shared<TqDNSCache>(TqUserDefaults::standard());
        SocketConnection::Environment environment;
        environment.dnsCache = dnsCache;
        framework = std::make_unique<TqProtocolFramework>(std::move(environment));
        transport = std::make_shared<TqFrameworkTransport>(*framework);
        dispatch = std::make_shared<TqPtclNotifyDispatch>(transport, registry);
        services = std::make_unique<TqServiceManager>(transport, *dispatch);
        tqRegisterServices(*services);

        profile = TqOrganization::organizationWithDomain(kDomain);
        profile->updateInfo([&](TqOrgServerInfo& info) {
            info.orgId = 1001;
            info.serverIp = "127.0.0.1";
            info.serverPort = port(status, std::string(kDomain) + ".plain");
            info.serverAttr.encryptType = 3;
            info.serverAttr.enableSSL = 1;
            info.serverAttr.sslIP = "127.0.0.1";
            info.serverAttr.sslPort = port(status, std::string(kDomain) + ".tls");
            info.serverIdentity = "alpha-01";
        });
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<std::int32_t> login;
        services->getAccountService()->loginWithMobile(
            kMobile, "demo1234", std::nullopt, std::nullopt, std::nullopt, profile,
            [&](std::shared_ptr<TqRespLoginMobilePassword> answer) {
                std::lock_guard lock(mutex);
                login = answer->stateCode;
                answered.notify_all();
            });
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, std::chrono::seconds(60), [&] { return login.has_value(); }) ||
            *login != 0) {
            std::fprintf(stderr, "login failed\n");
            std::abort();
        }
    }

    static std::uint16_t port(const json& status, const std::string& listener) {
        for (const auto& entry : status.value("listeners", json::array())) {
            if (entry.value("name", std::string()) == listener) {
                return entry["port"].get<std::uint16_t>();
            }
        }
        return 0;
    }

    // A new keyed store of the organisation in a folder of its own.
    struct Store {
        std::unique_ptr<TqPlatMgr> platMgr;
        std::shared_ptr<TqPlatform> platform;
        // The client's road for synchronised messages.
        std::unique_ptr<TqStandaloneMessageBus> messageBus;
        fs::path folder;
        ~Store() {
            messageBus.reset();
            platform.reset();
            platMgr.reset();
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    };
    std::unique_ptr<Store> newStore() {
        auto store = std::make_unique<Store>();
        store->folder = tqbench::benchHome() / ("stores-" + std::to_string(++runs));
        store->platMgr = std::make_unique<TqPlatMgr>(TqUserDefaults::standard(),
                                                     (store->folder / "share").string());
        store->platMgr->setLoginMobile(kMobile);
        store->platform = store->platMgr->createPlatformWithOrg(profile);
        if (!store->platform) {
            std::fprintf(stderr, "no store\n");
            std::abort();
        }
        store->platform->afterPlatformLogin();
        store->messageBus =
            std::make_unique<TqStandaloneMessageBus>(*services, *store->platMgr, store->folder);
        return store;
    }
};

Environment& environment() {
    static auto* env = new Environment;
    return *env;
}

// The task as the manager makes it, timing its handlers and keeping copies
// of the decoded batches of the first run (the handler takes the messages
// out of the answers it is handed).
class TimedTask final : public ClientServerSyncTask {
public:
    using ClientServerSyncTask::ClientServerSyncTask;

    std::uint64_t onSyncUserMsg(std::shared_ptr<TqRespSyncUserMessageBase> resp,
                                bool finished) override {
        if (capture) {
            auto typed = std::dynamic_pointer_cast<TqRespSyncUserMessage>(resp);
            keep(messages, typed ? std::static_pointer_cast<TqRespSyncUserMessageBase>(
                                       std::make_shared<TqRespSyncUserMessage>(*typed))
                                 : resp);
        }
        return timed([&] { return ClientServerSyncTask::onSyncUserMsg(resp, finished); });
    }
    std::uint64_t onSyncGroup(std::shared_ptr<TqRespSyncGroupBase> resp, bool finished) override {
        keep(groups, resp);
        return timed([&] { return ClientServerSyncTask::onSyncGroup(resp, finished); });
    }
    void onSyncDialogBeenRead(std::shared_ptr<TqRespDataBase> resp) override {
        timed([&] {
            ClientServerSyncTask::onSyncDialogBeenRead(resp);
            return 0;
        });
    }

    std::atomic<std::int64_t> handlerNanos{0};
    // Filled by the message writer's calls (see newTask).
    std::shared_ptr<std::atomic<std::int64_t>> writerNanos =
        std::make_shared<std::atomic<std::int64_t>>(0);
    bool capture = false;
    std::mutex mutex;
    std::vector<std::shared_ptr<TqRespSyncUserMessageBase>> messages;
    std::vector<std::shared_ptr<TqRespSyncGroupBase>> groups;

private:
    template <class Answer>
    void keep(std::vector<Answer>& list, const Answer& answer) {
        if (capture) {
            std::lock_guard lock(mutex);
            list.push_back(answer);
        }
    }
    template <class Work>
    std::uint64_t timed(Work&& work) {
        return timedInto(handlerNanos, std::forward<Work>(work));
    }

public:
    template <class Work>
    static auto timedInto(std::atomic<std::int64_t>& nanos, Work&& work) {
        const auto start = std::chrono::steady_clock::now();
        auto result = work();
        nanos += std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
        return result;
    }
};

// One synchronisation into `store`; its end code.
std::int32_t synchronise(Environment::Store& store, const std::shared_ptr<TimedTask>& task) {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<std::int32_t> code;
    task->startSync(std::make_shared<LocalOrganization>(environment().profile),
                    [&](std::int32_t value) {
                        std::lock_guard lock(mutex);
                        code = value;
                        ended.notify_all();
                    });
    std::unique_lock lock(mutex);
    ended.wait_for(lock, std::chrono::minutes(10), [&] { return code.has_value(); });
    (void)store;
    return code.value_or(-1);
}

std::shared_ptr<TimedTask> newTask(Environment::Store& store) {
    auto parts = store.messageBus->syncParts();
    auto nanos = std::make_shared<std::atomic<std::int64_t>>(0);
    parts.messageWriter.batch =
        [nanos, batch = std::move(parts.messageWriter.batch)](
            std::vector<TqModelUserMessage> added, std::vector<TqModelUserMessage> changed,
            std::vector<TqModelUserMessage> removed, const std::string& domain) {
            return TimedTask::timedInto(*nanos, [&] {
                return batch(std::move(added), std::move(changed), std::move(removed), domain);
            });
        };
    auto task = std::make_shared<TimedTask>(std::move(parts));
    task->writerNanos = std::move(nanos);
    return task;
}

std::int64_t storedMessages(Environment::Store& store) {
    std::int64_t count = 0;
    store.platform->dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("select count(*) from userMessage");
        if (rows.next()) {
            count = rows.longLongIntForColumnIndex(0);
        }
    });
    return count;
}

// The answers of one run, decoded, in the order they came.
struct Captured {
    std::vector<std::shared_ptr<TqRespSyncUserMessage>> messages;
    std::vector<std::shared_ptr<TqRespSyncGroup>> groups;
    // The same answers as JSON text.
    std::vector<std::string> messageTexts;
    std::vector<std::string> groupTexts;
};

const Captured& captured() {
    static const Captured made = [] {
        auto store = environment().newStore();
        auto task = newTask(*store);
        task->capture = true;
        if (synchronise(*store, task) != 0) {
            std::fprintf(stderr, "the capturing run failed\n");
            std::abort();
        }
        Captured c;
        for (const auto& answer : task->messages) {
            auto typed = std::dynamic_pointer_cast<TqRespSyncUserMessage>(answer);
            if (typed && !typed->synchUserMessageCmds.empty()) {
                c.messages.push_back(typed);
                c.messageTexts.push_back(tq::toJson(*typed).dump());
            }
        }
        for (const auto& answer : task->groups) {
            if (auto typed = std::dynamic_pointer_cast<TqRespSyncGroup>(answer)) {
                c.groups.push_back(typed);
                c.groupTexts.push_back(tq::toJson(*typed).dump());
            }
        }
        std::fprintf(stderr, "captured %zu message batches, %zu group batches\n", c.messages.size(),
                     c.groups.size());
        return c;
    }();
    return made;
}

// The run's messages by batch, as the handler stores them on a first
// synchronisation (read).
std::vector<std::vector<TqModelUserMessage>> messageBatches() {
    std::vector<std::vector<TqModelUserMessage>> batches;
    for (const auto& answer : captured().messages) {
        auto& batch = batches.emplace_back();
        for (const auto& cmd : answer->synchUserMessageCmds) {
            batch.push_back(cmd.userMsg);
            batch.back().beenRead = 1;
        }
    }
    return batches;
}

void BM_FirstSyncOurs(benchmark::State& state) {
    (void)captured();
    double handlerShare = 0;
    double writerShare = 0;
    double total = 0;
    std::int64_t messages = 0;
    std::size_t groups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = environment().newStore();
        auto task = newTask(*store);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const auto code = synchronise(*store, task);
        const auto wall = std::chrono::steady_clock::now() - start;
        total += millisOf(wall);
        state.PauseTiming();
        if (code != 0) {
            state.SkipWithError("the synchronisation failed");
            break;
        }
        const auto wallNanos =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count());
        handlerShare += static_cast<double>(task->handlerNanos.load()) / wallNanos;
        writerShare += static_cast<double>(task->writerNanos->load()) / wallNanos;
        messages = storedMessages(*store);
        groups = store->platform->dbWithClass<TqDBGroup>()->allGroupArray().size();
        store.reset();
        state.ResumeTiming();
    }
    if (state.iterations() > 0) {
        state.counters["handler_share"] = handlerShare / static_cast<double>(state.iterations());
        state.counters["writer_share"] = writerShare / static_cast<double>(state.iterations());
    }
    recordMean(state, "ours", total);
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["batches"] = static_cast<double>(captured().messages.size());
}

void BM_FirstSyncCodec(benchmark::State& state) {
    const auto& c = captured();
    const auto read = [](const std::string& text, auto* typed) {
        auto frame = std::make_shared<TqResponsePackage>();
        frame->setBody(*tq::JSONValue(text));
        return frame->convertToClassObj<std::remove_pointer_t<decltype(typed)>>();
    };
    std::size_t expected = 0;
    for (const auto& answer : c.messages) {
        expected += answer->synchUserMessageCmds.size();
    }
    for (const auto& answer : c.groups) {
        expected += answer->synchQunCmds.size();
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t commands = 0;
        for (const auto& text : c.messageTexts) {
            commands += read(text, static_cast<TqRespSyncUserMessage*>(nullptr))
                            ->synchUserMessageCmds.size();
        }
        for (const auto& text : c.groupTexts) {
            commands += read(text, static_cast<TqRespSyncGroup*>(nullptr))->synchQunCmds.size();
        }
        if (commands != expected) {
            state.SkipWithError("the answers did not read back whole");
            break;
        }
        benchmark::DoNotOptimize(commands);
        total += millisOf(std::chrono::steady_clock::now() - start);
    }
    recordMean(state, "codec", total);
}

void BM_FirstSyncMessageTable(benchmark::State& state) {
    const auto batches = messageBatches();
    const auto& answers = captured().messages;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = environment().newStore();
        auto* table = store->platform->dbWithClass<TqDBUserMessage>();
        auto* settings = store->platform->dbWithClass<TqDBSettings>();
        auto copies = batches;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const std::uint64_t time = i + 1 == copies.size() ? answers[i]->serverSynchTime : 0;
            if (!table->insertSyncBatch(copies[i], *settings, time)) {
                state.SkipWithError("a batch was not stored");
                break;
            }
        }
        total += millisOf(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    recordMean(state, "table", total);
}

void BM_FirstSyncRawSQLCipher(benchmark::State& state) {
    using namespace tqbench::messagestore;
    std::vector<std::vector<BenchMessage>> batches;
    for (const auto& batch : messageBatches()) {
        auto& plain = batches.emplace_back();
        for (const auto& m : batch) {
            BenchMessage b;
            b.serverId = m.serverId;
            b.contentType = m.contentType;
            b.direction = m.direction;
            b.dialogId = m.dialogId.value_or("");
            b.sender = m.sender.value_or("");
            b.clientRecordId = m.clientRecordId.value_or("");
            b.sendTime = m.sendTime;
            b.text = m.message;
            b.mimeType = m.mimeType;
            b.attachmentResId = m.attachmentResId;
            b.attachmentName = m.attachmentName;
            b.extraContent = m.extraContent();
            plain.push_back(std::move(b));
        }
    }
    int run = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = tqbench::benchHome() / ("floor-" + std::to_string(++run) + ".db");
        {
            // The schema as the store makes it.
            auto queue = TqDBQueue::databaseQueueWithPath(file, kKey);
            TqDBSettings settings(queue);
            TqDBUserMessage table(queue);
            queue->inTransaction([&](TqDBConnection& db, bool&) {
                settings.createTable(db);
                table.createTable(db);
            });
        }
        auto raw = std::make_unique<RawStore>(file);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < batches.size(); ++i) {
            if (!raw->storeBatch(batches[i], kTimeBase + i)) {
                state.SkipWithError("the floor did not store a batch");
                break;
            }
        }
        total += millisOf(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        raw.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(file.string() + suffix);
        }
        state.ResumeTiming();
    }
    recordMean(state, "store_floor", total);
}

// Reads the means the four above recorded in this run; nothing timed.
void BM_FirstSyncRatios(benchmark::State& state) {
    for (auto _ : state) {
    }
    const auto& m = means();
    if (!m.contains("ours") || !m.contains("codec") || !m.contains("store_floor")) {
        // Run alone (a filter): nothing to compare, which is no failure.
        state.SetLabel("no ratio: the benchmarks above did not run in this run");
        return;
    }
    const double floor = m.at("codec") + m.at("store_floor");
    state.counters["ours_ms"] = m.at("ours");
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = m.at("ours") / floor;
    if (m.contains("table")) {
        state.counters["table_ms"] = m.at("table");
        state.counters["ratio_to_table"] = m.at("ours") / m.at("table");
    }
}

BENCHMARK(BM_FirstSyncOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstSyncCodec)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstSyncMessageTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstSyncRawSQLCipher)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstSyncRatios)->Iterations(1);

}  // namespace
