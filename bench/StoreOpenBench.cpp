// Opening an organisation's store after a login, beside the floor: one
// keyed SQLCipher open of the same file with the bare sqlite3 calls (key,
// first read). SQLCipher's key derivation dominates both; the store opens
// two connections and must not pay for it twice. Closing is not measured,
// on either side: a store stays open until the process ends.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <memory>
#include <string>

#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Base/TqDBQueue.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/TqStandardPaths.h"
#include "TqProtocol/Base/TqOrganization.h"

namespace {

std::shared_ptr<TqOrganization> organization() {
    auto org = TqOrganization::organizationWithDomain("example.org");
    TqOrgSession session;
    session.userUniId = "u1";
    org->setSession(session);
    return org;
}

// The registry and a store made by a first login, with some settings.
struct Store {
    std::unique_ptr<TqPlatMgr> registry;
    std::string path;
    std::string key;

    Store() {
        tqbench::benchHome();
        registry = std::make_unique<TqPlatMgr>(TqUserDefaults::standard(),
                                               TqStandardPaths::writableLocation(0));
        registry->setLoginMobile("13800000000");
        TqPlatform platform(organization(), *registry);
        platform.afterPlatformLogin();
        auto* settings = platform.dbWithClass<TqDBSettings>();
        settings->setSyncUserMsgTime(1700000000000);
        settings->setSyncGroupTime(1700000000001);
        path = platform.databasePath().string();
        key = platform.getDBCryptKey();
    }
};

Store& store() {
    static Store made;
    return made;
}

void BM_OpenRawSQLCipher(benchmark::State& state) {
    const Store& s = store();
    for (auto _ : state) {
        sqlite3* db = tqbench::openRawSQLCipher(s.path, s.key,
                                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, false);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
        if (sqlite3_step(stmt) != SQLITE_ROW || sqlite3_column_int64(stmt, 0) != 4) {
            state.SkipWithError("the raw open did not read the store");
        }
        sqlite3_finalize(stmt);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenRawSQLCipher)->Unit(benchmark::kMillisecond);

// Both connections with WAL, tokenizer and rank, their queues, and the
// first read on the read queue.
void BM_OpenKeyedStore(benchmark::State& state) {
    const Store& s = store();
    for (auto _ : state) {
        auto queue = TqDBQueue::databaseQueueWithPath(s.path, s.key);
        if (queue->getDBError() != 0 || queue->dbVersion() != 4) {
            state.SkipWithError("the store did not open");
        }
        state.PauseTiming();
        queue.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenKeyedStore)->Unit(benchmark::kMillisecond);

// What a login does: the database key of the login, the file checks, the
// queue, the tables' creation transaction and the cached settings.
void BM_OpenPlatformAfterLogin(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        auto platform = std::make_unique<TqPlatform>(organization(), *s.registry);
        platform->afterPlatformLogin();
        if (platform->dbWithClass<TqDBSettings>()->syncGroupTime() != 1700000000001) {
            state.SkipWithError("the settings were not loaded");
        }
        state.PauseTiming();
        platform.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPlatformAfterLogin)->Unit(benchmark::kMillisecond);

}  // namespace
