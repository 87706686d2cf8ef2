// The group and message searchers over an opened store, from the call to
// the answer in the caller's hands: the store is read on the service queue
// and the answer comes on the main thread (a serial queue stands in for it
// here, and the benchmark's thread waits for the answer).
//
// - Messages: 100,000 text messages in 200 conversations, a planted word on
//   every 20th; the first pass (start -1, count 3) and an opened section's
//   next page (start 3, count 30). Floor: the search's full-text statement
//   (rank order, with the message and its conversation, and the snippet)
//   prepared once on a bare keyed SQLCipher connection of the same file,
//   with the store's tokenizer and rank function installed, its rows read
//   into plain values. Goal: at most 1.5 times the floor. The store's
//   search replaces that one statement by statements that rank only the
//   page's share of the hits, so ours comes in far under it; the store
//   beside a bare copy of its own statements is ConversationSearchBench.
// - Groups: 2,000 stored groups named as a directory's people, a pinyin
//   keyword. Floor: the same matcher calls on the same names held in memory,
//   the same hits. The searcher's own part is the store's read.
//
// Wall time is compared; each also reports the processor time of the whole
// process per search (process_cpu_ms), so that a loaded machine's
// scheduling shows apart from the work.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <ctime>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchDirectoryNames.h"
#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "BenchSearchStore.h"
#include "BenchSmoke.h"
#include "Business/Searcher/MessageFTS.h"
#include "Business/Searcher/TqFTSGroup.h"
#include "Business/Searcher/TqFTSUtils.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/TqStandardPaths.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqOrganization.h"

namespace {

constexpr const char* kGmsMobile = "13800000001";
constexpr const char* kGmsDomain = "gms.org";
constexpr const char* kGmsWord = "kickoff";
constexpr const char* kGmsGroupKeyword = "zw";
const std::size_t kGmsMessages = tqbench::smokeSize<std::size_t>(100'000, 2'000);
const std::size_t kGmsGroups = tqbench::smokeSize<std::size_t>(2'000, 200);
constexpr std::size_t kGmsConversations = 200;
constexpr std::size_t kGmsPlantEvery = 20;

// One store of messages and groups, made once per run in the bench home.
struct GmsStore : tqbench::SearchStore {
    std::vector<std::string> groupNames;

    GmsStore() {
        TqMainThread::install(std::make_shared<TqSerialQueue>("bench-main"));
        open(kGmsMobile, kGmsDomain, "gms-user");
        addMessages({kGmsMessages, kGmsConversations, kGmsPlantEvery, kGmsWord}, kGmsDomain);
        addGroups();
        finish();
    }

    void addGroups() {
        auto* groups = platform->dbWithClass<TqDBGroup>();
        groupNames = tqbench::directoryNames(kGmsGroups);
        groups->inTransactionCatchException([&](TqDBConnection& db) {
            for (std::size_t i = 0; i < groupNames.size(); ++i) {
                TqModelGroup group;
                group.dialogId = "Qun-" + std::to_string(i) + "@" + kGmsDomain;
                group.name = groupNames[i];
                group.photoResId = "photo-" + std::to_string(i);
                group.mode = 3;
                (void)groups->addGroup(db, group);
            }
        });
    }
};

GmsStore& gmsStore() {
    static GmsStore store;
    return store;
}

double gmsProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void gmsProcessCpu(benchmark::State& state, double startMs) {
    state.counters["process_cpu_ms"] =
        benchmark::Counter((gmsProcessCpuMs() - startMs) / static_cast<double>(state.iterations()));
}

// The message pages measured: (start, count).
struct GmsPage {
    std::int64_t start;
    std::int64_t count;
};
const GmsPage kGmsPages[] = {{-1, 3}, {3, 30}};

void gmsPages(benchmark::internal::Benchmark* b) {
    b->DenseRange(0, 1)->ArgName("page")->Unit(benchmark::kMillisecond)->UseRealTime();
}

std::string gmsPageLabel(const GmsPage& page, std::size_t hits) {
    return "start " + std::to_string(page.start) + " count " + std::to_string(page.count) + ": " +
           std::to_string(hits) + " hits";
}

// A searcher's one answer, waited for.
template <class Searcher>
TqFTSAnswer gmsSearch(Searcher& searcher, const std::string& keyword, std::int64_t start,
                      std::int64_t count) {
    std::promise<TqFTSAnswer> answered;
    searcher.search(keyword, start, count, std::nullopt, kGmsDomain,
                    [&answered](TqFTSAnswer given) { answered.set_value(std::move(given)); });
    return answered.get_future().get();
}

void BM_MessageSearcher(benchmark::State& state) {
    auto& store = gmsStore();
    const GmsPage page = kGmsPages[state.range(0)];
    TqSearchServices services;
    services.platMgr = store.registry.get();
    auto searcher = std::make_shared<MessageFTS>(services);
    std::size_t hits = 0;
    const double cpuStart = gmsProcessCpuMs();
    for (auto _ : state) {
        const TqFTSAnswer answer = gmsSearch(*searcher, kGmsWord, page.start, page.count);
        if (answer.hits.size() != static_cast<std::size_t>(page.count)) {
            state.SkipWithError("no full page");
            break;
        }
        hits = answer.hits.size();
    }
    gmsProcessCpu(state, cpuStart);
    state.SetLabel(gmsPageLabel(page, hits));
}
BENCHMARK(BM_MessageSearcher)->Apply(gmsPages);

// The search's statement across conversations, as a careful caller writes
// it with the bare API: the full-text table first (cross joins keep SQLite
// from walking the conversations and matching once for each), the message
// and its conversation by key.
constexpr const char* kGmsFloorSql =
    "select userMessage.*, FTS_userMessage.*, snippet(FTS_userMessage, char(1), char(1), "
    "'...', 0, 5) as snippet, conversation.* from FTS_userMessage cross join userMessage on "
    "FTS_userMessage.docid = userMessage.messageDocid cross join conversation on "
    "userMessage.dialogId = conversation.dialogId where FTS_userMessage match ?1 and "
    "userMessage.messageType in (1, 2) and userMessage.sendingState = 0 and "
    "userMessage.sender is not 'system' order by rank(matchinfo(FTS_userMessage), '', 1.0) "
    "desc, userMessage.sendTime desc, userMessage.id desc limit ?2 offset ?3";

void BM_MessageSearcherFloorRawSQLCipher(benchmark::State& state) {
    auto& store = gmsStore();
    const GmsPage page = kGmsPages[state.range(0)];
    sqlite3* db = store.openRawReader();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, kGmsFloorSql, -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    const std::string pattern = std::string("\"") + kGmsWord + "*\"";
    const int columns = sqlite3_column_count(stmt);
    std::size_t hits = 0;
    const double cpuStart = gmsProcessCpuMs();
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 2, page.count);
        sqlite3_bind_int64(stmt, 3, page.start < 0 ? 0 : page.start);
        std::vector<tqbench::RawRow> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows.push_back(tqbench::readRawRow(stmt, columns));
        }
        sqlite3_reset(stmt);
        if (rows.size() != static_cast<std::size_t>(page.count)) {
            state.SkipWithError("the floor found no full page");
            break;
        }
        hits = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    gmsProcessCpu(state, cpuStart);
    state.SetLabel(gmsPageLabel(page, hits));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_MessageSearcherFloorRawSQLCipher)->Apply(gmsPages);

void BM_GroupSearcher(benchmark::State& state) {
    auto& store = gmsStore();
    TqSearchServices services;
    services.platMgr = store.registry.get();
    auto searcher = std::make_shared<TqFTSGroup>(services);
    std::size_t hits = 0;
    const double cpuStart = gmsProcessCpuMs();
    for (auto _ : state) {
        const TqFTSAnswer answer = gmsSearch(*searcher, kGmsGroupKeyword, -1, 3);
        if (answer.hits.empty()) {
            state.SkipWithError("no hits");
            break;
        }
        hits = answer.hits.size();
    }
    gmsProcessCpu(state, cpuStart);
    state.SetLabel(std::to_string(hits) + " hits of " + std::to_string(kGmsGroups));
}
BENCHMARK(BM_GroupSearcher)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the floor keeps of a hit.
struct GmsGroupHit {
    std::string name;
    TqFTSUtils::Ranges ranges;
};

void BM_GroupSearcherFloorMatcher(benchmark::State& state) {
    const std::vector<std::string>& names = gmsStore().groupNames;
    std::size_t hits = 0;
    const double cpuStart = gmsProcessCpuMs();
    for (auto _ : state) {
        std::vector<GmsGroupHit> found;
        for (const std::string& name : names) {
            auto ranges = TqFTSUtils::matchAssociatingSearch(name, kGmsGroupKeyword);
            if (!ranges.empty()) {
                found.push_back({name, std::move(ranges)});
            }
        }
        hits = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    gmsProcessCpu(state, cpuStart);
    state.SetLabel(std::to_string(hits) + " hits of " + std::to_string(kGmsGroups));
}
BENCHMARK(BM_GroupSearcherFloorMatcher)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
