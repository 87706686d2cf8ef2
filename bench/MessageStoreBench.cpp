// The message table at synchronisation time and when a conversation opens,
// beside its floor: the same schema in the same keyed WAL file, the same
// statements written directly against the sqlite3 API, prepared once and
// reused. The floor installs the store's word tokenizer, which the
// full-text table's schema names (the file cannot be written without it);
// nothing else of ours.
//
// - Storing a 500-message synchronisation batch, with its synchronisation
//   time, in one transaction into stores of 100,000 and 1,000,000 messages:
//   de-duplication lookups, the text row, the message row and its indexes.
// - Reading the newest 50 messages of a busy conversation (5 % of all
//   messages) of the 1,000,000-message store, text joined in.
//
// The messages and their cached stores: BenchMessageStore.h (a few minutes
// to generate the large one, once).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchMessageStore.h"
#include "BenchSmoke.h"

using namespace tqbench::messagestore;

namespace {

constexpr const char* kBusyDialog = "dialog0";
constexpr int kBatch = 500;

// The busy conversation's store, read by both sides of the page benchmark.
const fs::path& pageStore() {
    static const fs::path copy = workingCopy(1'000'000, "page");
    return copy;
}

std::vector<BenchMessage> batchAt(std::uint64_t first) {
    std::vector<BenchMessage> batch;
    batch.reserve(kBatch);
    for (std::uint64_t i = first; i < first + kBatch; ++i) {
        batch.push_back(makeMessage(i));
    }
    return batch;
}

// The store's table classes on a working copy.
struct OurStore {
    std::shared_ptr<TqDBQueue> queue;
    std::unique_ptr<TqDBSettings> settings;
    std::unique_ptr<TqDBUserMessage> table;

    explicit OurStore(const fs::path& path)
        : queue(TqDBQueue::databaseQueueWithPath(path, kKey)),
          settings(std::make_unique<TqDBSettings>(queue)),
          table(std::make_unique<TqDBUserMessage>(queue)) {
        queue->inTransaction([&](TqDBConnection& db, bool&) {
            settings->createTable(db);
            table->createTable(db);
        });
        settings->loadPrivateSettings();
    }
};

void BM_SyncBatchRawSQLCipher(benchmark::State& state) {
    const auto size = static_cast<std::uint64_t>(state.range(0));
    RawStore raw(workingCopy(size, "floor"));
    std::uint64_t next = size;
    for (auto _ : state) {
        state.PauseTiming();
        const auto batch = batchAt(next);
        state.ResumeTiming();
        if (!raw.storeBatch(batch, kTimeBase + next)) {
            state.SkipWithError("the floor did not store the batch");
            break;
        }
        next += kBatch;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next - size));
}

void BM_SyncBatchStore(benchmark::State& state) {
    const auto size = static_cast<std::uint64_t>(state.range(0));
    OurStore store(workingCopy(size, "ours"));
    std::uint64_t next = size;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TqModelUserMessage> batch;
        batch.reserve(kBatch);
        for (const auto& m : batchAt(next)) {
            batch.push_back(toModel(m));
        }
        state.ResumeTiming();
        const auto stored = store.table->insertSyncBatch(batch, *store.settings, kTimeBase + next);
        if (!stored || stored->size() != kBatch ||
            stored->front() != TqDBUserMessage::StoreResult::kInserted) {
            state.SkipWithError("the store did not store the batch");
            break;
        }
        next += kBatch;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next - size));
}

BENCHMARK(BM_SyncBatchRawSQLCipher)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseRealTime();
BENCHMARK(BM_SyncBatchStore)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseRealTime();
BENCHMARK(BM_SyncBatchRawSQLCipher)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseRealTime();
BENCHMARK(BM_SyncBatchStore)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseRealTime();

// Opening a busy conversation: its newest 50 messages with their text.
void BM_NewestPageRawSQLCipher(benchmark::State& state) {
    RawStore raw(pageStore());
    for (auto _ : state) {
        if (raw.newestPage(kBusyDialog, 50) != 50) {
            state.SkipWithError("the floor read no page");
            break;
        }
    }
}

void BM_NewestPageStore(benchmark::State& state) {
    OurStore store(pageStore());
    for (auto _ : state) {
        const auto page = store.table->getHistoryMsgs(kBusyDialog, 0, 50);
        if (page.size() != 50) {
            state.SkipWithError("the store read no page");
            break;
        }
        benchmark::DoNotOptimize(page.data());
    }
}

BENCHMARK(BM_NewestPageRawSQLCipher)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NewestPageStore)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
