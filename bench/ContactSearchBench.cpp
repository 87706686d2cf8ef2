// The contact searcher's first page from the stored single chats: every
// single chat of an opened store read and its name matched against the
// keyword, as a search box's first keystroke asks it (start -1, a page
// large enough that no chat is left out), up to the hits in the caller's
// hands. Its floor: the same statement ("SELECT * FROM conversation where
// dialogType = ?") prepared once on a bare keyed SQLCipher connection of the
// same file with the store's page cache, the rows' id, name and picture
// read, followed by the same matcher calls and the same hits. Warm: both
// have read the rows before. Goal: at most 1.2 times the floor.
//
// Ours is called as a search box calls it, on the main thread (the thread of
// the benchmark is marked as the main queue's), where the answer comes
// before the call returns; the store reads on its read queue. Wall time is
// compared, since that read runs on the store's thread; so that a loaded
// machine's scheduling shows apart from the work, each also reports the
// processor time of the whole process per search (process_cpu_ms).
// Sizes: 1,000 chats (the smallest, for a quick run) and 10,000.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchDirectoryNames.h"
#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "Business/Searcher/ContactFTS.h"
#include "Business/Searcher/TqFTSUtils.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/TqStandardPaths.h"
#include "TqProtocol/Base/TqOrganization.h"

namespace {

constexpr const char* kContactSearchMobile = "13800000000";
constexpr const char* kContactSearchKeyword = "zw";
// Large enough for every chat of the store.
constexpr std::int64_t kContactSearchPage = 1'000'000;

// A store of `count` single chats named as a directory's people, and a few
// groups and public accounts the statement leaves out.
struct ContactSearchStore {
    std::unique_ptr<TqPlatMgr> registry;
    std::shared_ptr<TqPlatform> platform;
    std::string domain;
    std::string path;
    std::string key;

    explicit ContactSearchStore(std::size_t count) : domain("s" + std::to_string(count) + ".org") {
        tqbench::benchHome();
        registry = std::make_unique<TqPlatMgr>(TqUserDefaults::standard(),
                                               TqStandardPaths::writableLocation(0));
        registry->setLoginMobile(kContactSearchMobile);
        auto org = TqOrganization::organizationWithDomain(domain);
        // A user of its own: a store's file is named after its user.
        TqOrgSession session;
        session.userUniId = "u" + std::to_string(count);
        org->setSession(session);
        platform = registry->createPlatformWithOrg(org);
        platform->afterPlatformLogin();
        auto* conversations = platform->dbWithClass<TqDBConversation>();
        const auto names = tqbench::directoryNames(count);
        conversations->inTransactionCatchException([&](TqDBConnection& db) {
            for (std::size_t i = 0; i < count + count / 10; ++i) {
                TqModelUserDialog dialog;
                const bool single = i < count;
                dialog.dialogId = "u" + std::to_string(100000 + i) + "@" + domain;
                dialog.dialogType = single ? 2 : static_cast<std::int32_t>(i % 2 == 0 ? 0 : 3);
                dialog.name = single ? names[i] : "群" + std::to_string(i);
                dialog.photoResId = "photo-" + std::to_string(i);
                conversations->addConversationUserDialog(db, dialog);
            }
        });
        platform->dbQueue()->updateDatabase([](TqDBConnection& db) {
            auto rows = db.executeQuery("PRAGMA wal_checkpoint(TRUNCATE)");
            while (rows.next()) {
            }
        });
        path = platform->databasePath().string();
        key = platform->getDBCryptKey();
    }
};

ContactSearchStore& contactSearchStore(std::size_t count) {
    static std::map<std::size_t, std::unique_ptr<ContactSearchStore>> stores;
    auto& store = stores[count];
    if (!store) {
        store = std::make_unique<ContactSearchStore>(count);
    }
    return *store;
}

// The processor time of every thread of the process, in milliseconds.
double contactSearchProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void contactSearchProcessCpu(benchmark::State& state, double startMs) {
    state.counters["process_cpu_ms"] = benchmark::Counter((contactSearchProcessCpuMs() - startMs) /
                                                          static_cast<double>(state.iterations()));
}

void contactSearchSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->ArgName("chats")->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_ContactSearchStoredChats(benchmark::State& state) {
    auto& store = contactSearchStore(static_cast<std::size_t>(state.range(0)));
    TqSearchServices services;
    services.platMgr = store.registry.get();
    auto searcher = std::make_shared<ContactFTS>(services);
    const TqExecutor::CurrentScope onMain(TqMainThread::executor().get());
    std::size_t hits = 0;
    const double cpuStart = contactSearchProcessCpuMs();
    for (auto _ : state) {
        bool answered = false;
        searcher->search(kContactSearchKeyword, -1, kContactSearchPage, std::nullopt, store.domain,
                         [&](TqFTSAnswer answer) {
                             hits = answer.hits.size();
                             answered = true;
                         });
        if (!answered) {
            state.SkipWithError("not answered before the call returned");
            break;
        }
    }
    contactSearchProcessCpu(state, cpuStart);
    state.SetLabel(std::to_string(hits) + " hits");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContactSearchStoredChats)->Apply(contactSearchSizes);

// What the floor keeps of a hit.
struct RawContactHit {
    std::string dialogId;
    std::string name;
    std::string photoResId;
    TqFTSUtils::Ranges ranges;
};

std::string contactSearchText(sqlite3_stmt* statement, int column) {
    const auto* bytes = sqlite3_column_text(statement, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                 : std::string();
}

void BM_ContactSearchFloorRawSQLCipher(benchmark::State& state) {
    auto& store = contactSearchStore(static_cast<std::size_t>(state.range(0)));
    sqlite3* db =
        tqbench::openRawSQLCipher(store.path, store.key, SQLITE_OPEN_READONLY, /*wal=*/false);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM conversation where dialogType = ?", -1, &statement,
                       nullptr);
    if (!statement) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    // The columns by name, once, as a careful caller reads `SELECT *`.
    int idColumn = 0;
    int nameColumn = 0;
    int photoColumn = 0;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const std::string column = sqlite3_column_name(statement, i);
        idColumn = column == "dialogId" ? i : idColumn;
        nameColumn = column == "name" ? i : nameColumn;
        photoColumn = column == "photoResId" ? i : photoColumn;
    }
    std::size_t found = 0;
    const double cpuStart = contactSearchProcessCpuMs();
    for (auto _ : state) {
        std::vector<RawContactHit> hits;
        sqlite3_bind_int(statement, 1, 2);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string name = contactSearchText(statement, nameColumn);
            auto ranges = TqFTSUtils::matchAssociatingSearch(name, kContactSearchKeyword);
            if (ranges.empty()) {
                continue;
            }
            hits.push_back({contactSearchText(statement, idColumn), std::move(name),
                            contactSearchText(statement, photoColumn), std::move(ranges)});
        }
        sqlite3_reset(statement);
        found = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    contactSearchProcessCpu(state, cpuStart);
    state.SetLabel(std::to_string(found) + " hits");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
BENCHMARK(BM_ContactSearchFloorRawSQLCipher)->Apply(contactSearchSizes);

}  // namespace
