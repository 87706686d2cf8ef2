// The conversation list and the message search, beside their floors: the
// same statements on the same keyed WAL file through the bare sqlite3 API
// (with the store's page cache), prepared once and reused, rows read into
// plain values. The floors install the store's word tokenizer and rank
// function, which the full-text table and the search statement name;
// nothing else of ours. The search has a second floor: the one statement
// its description gives, which the store's statements replace.
//
// - The conversation list: 10,000 conversations read for display (every
//   row into a model, a group id list decoded where a row has one).
// - The search across conversations of the 1,000,000-message store of
//   BenchMessageStore.h, first page of 50: a planted word on every 36th
//   message (about 25,000 hits) and a Chinese word of the generated text
//   (about 37,000), with 2,000 conversations; and within the busiest
//   conversation. The search store is derived from the message store once
//   and kept beside it in <build>/bench-cache.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BenchMessageStore.h"
#include "BenchRawSQLCipher.h"
#include "BenchSmoke.h"
#include "TqDB/Base/TqDBRankFunction.h"
#include "TqDB/Conversation/TqDBConversation.h"

using namespace tqbench::messagestore;

namespace {

const int kConversations = tqbench::smokeSize(10'000, 200);
constexpr int kPage = 50;
// Bumped whenever the derived search store changes.
constexpr const char* kSearchVersion = "s1";
constexpr const char* kPlantedWord = "kickoff";
// A smoke run's small store holds the word often enough for a page within
// the busy conversation.
const std::uint64_t kPlantEvery = tqbench::smokeSize<std::uint64_t>(36, 2);
// The words searched: the planted one and a Chinese one of the text.
const char* const kSearched[] = {kPlantedWord, "版本"};
constexpr const char* kBusyDialog = "dialog0";

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽",
                              "强", "磊", "洋", "艳", "勇", "军"};

// --- The floor ---

// One statement on a bare keyed connection.
class RawConnection {
public:
    RawConnection(const fs::path& path, const char* sql) {
        db_ = tqbench::openRawSQLCipher(path, kKey, SQLITE_OPEN_READWRITE);
        (void)TqDBTokenizerRegistry::installModule(db_);
        (void)TqDBRankFunction::install(db_);
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db_));
        }
    }
    ~RawConnection() {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    sqlite3* db() const { return db_; }
    sqlite3_stmt* stmt() const { return stmt_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

using tqbench::RawRow;

// A conversation row as the list keeps it.
struct RawConversation {
    std::optional<std::string> dialogId, displayRule, name, photoResId, remarkName;
    int dialogType = 0, topFlag = 0, muteFlag = 0, dialogEnded = 0;
    sqlite3_int64 topTime = 0;
    std::optional<std::vector<std::int64_t>> dialogGroupIdList;
};

std::optional<std::string> columnText(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// --- The stores ---

void createConversationTable(const std::shared_ptr<TqDBQueue>& queue) {
    TqDBConversation table(queue);
    queue->inTransaction([&](TqDBConnection& db, bool&) { table.createTable(db); });
}

// A dialog of the list: mostly single chats, a quarter groups, a few public
// accounts; some pinned, muted, renamed, with group id lists.
TqModelUserDialog makeDialog(int index, const std::string& dialogId) {
    std::mt19937 random(static_cast<std::uint32_t>(index) * 2654435761u);
    const auto pick = [&](std::uint32_t n) { return random() % n; };
    TqModelUserDialog d;
    d.dialogId = dialogId;
    const auto kind = pick(100);
    d.dialogType = kind < 70 ? 2 : kind < 95 ? static_cast<std::int32_t>(pick(2)) : 3 + pick(2);
    d.name = std::string(kSurnames[pick(std::size(kSurnames))]) + kGiven[pick(std::size(kGiven))] +
             (pick(2) ? kGiven[pick(std::size(kGiven))] : "");
    d.photoResId = "res-" + std::to_string(100000 + index);
    if (pick(5) == 0) {
        d.remarkName = "remark " + std::to_string(index);
    }
    if (pick(10) == 0) {
        d.dialogGroupIdList = std::vector<std::int64_t>{7000 + index, 9000 + index};
    }
    if (pick(50) == 0) {
        d.topFlag = 1;
        d.topTime = kTimeBase + static_cast<std::uint64_t>(index);
    }
    d.muteFlag = pick(10) == 0 ? 2 : 0;
    d.displayRule = "{\"show\":1}";
    return d;
}

void addDialogs(const std::shared_ptr<TqDBQueue>& queue, int count,
                const std::function<std::string(int)>& dialogId) {
    TqDBConversation table(queue);
    table.inTransactionCatchException([&](TqDBConnection& db) {
        for (int i = 0; i < count; ++i) {
            if (!table.addConversationUserDialog(db, makeDialog(i, dialogId(i)))) {
                throw std::runtime_error("the dialog was not stored");
            }
        }
    });
}

// 10,000 conversations in a store of their own, made once per run.
const fs::path& listStore() {
    static const fs::path path = [] {
        const fs::path made = tqbench::benchHome() / "conversations.db";
        auto queue = TqDBQueue::databaseQueueWithPath(made, kKey);
        createConversationTable(queue);
        addDialogs(queue, kConversations,
                   [](int i) { return "u" + std::to_string(100000 + i) + "@example.org"; });
        queue->closeDBQueue();
        return made;
    }();
    return path;
}

// The 1,000,000-message store with a conversation row per dialog and the
// planted word: made once from the message store, kept across runs.
fs::path cachedSearchStore() {
    const fs::path path =
        cacheFolder() / ("search-" + std::string(kCacheVersion) + "-" + kSearchVersion +
                         (tqbench::smokeRun() ? "-smoke.db" : "-1000000.db"));
    if (fs::exists(path)) {
        return path;
    }
    const fs::path source = cachedStore(1'000'000);
    const fs::path partial = path.string() + ".partial";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(partial.string() + suffix);
    }
    std::fprintf(stderr, "deriving %s (once)\n", path.c_str());
    fs::copy_file(source, partial);
    {
        auto queue = TqDBQueue::databaseQueueWithPath(partial, kKey);
        createConversationTable(queue);
        addDialogs(queue, kDialogs, [](int i) { return "dialog" + std::to_string(i); });
        bool planted = false;
        queue->updateDatabase([&](TqDBConnection& db) {
            planted = db.executeUpdate(
                "update FTS_userMessage set message = message || ' ' || ? where docid in "
                "(select messageDocid from userMessage where id % ? = 0 and messageDocid != 0)",
                kPlantedWord, kPlantEvery);
        });
        if (!planted) {
            std::fprintf(stderr, "deriving the search store failed\n");
            std::abort();
        }
        queue->closeDBQueue();
    }
    fs::rename(partial, path);
    return path;
}

// The search store, read by both sides of the search benchmarks.
const fs::path& searchStore() {
    static const fs::path copy = [] {
        const fs::path source = cachedSearchStore();
        const fs::path made = tqbench::benchHome() / "search.db";
        fs::copy_file(source, made);
        return made;
    }();
    return copy;
}

// The store's table classes on a store.
struct OurStore {
    std::shared_ptr<TqDBQueue> queue;
    std::unique_ptr<TqDBConversation> conversations;
    std::unique_ptr<TqDBUserMessage> messages;

    explicit OurStore(const fs::path& path)
        : queue(TqDBQueue::databaseQueueWithPath(path, kKey)),
          conversations(std::make_unique<TqDBConversation>(queue)),
          messages(std::make_unique<TqDBUserMessage>(queue)) {
        queue->inTransaction([&](TqDBConnection& db, bool&) {
            conversations->createTable(db);
            messages->createTable(db);
        });
    }
};

// --- The conversation list ---

void BM_ConversationListRawSQLCipher(benchmark::State& state) {
    RawConnection raw(listStore(), "SELECT * FROM conversation");
    sqlite3_stmt* stmt = raw.stmt();
    for (auto _ : state) {
        std::vector<RawConversation> list;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            RawConversation c;
            c.dialogId = columnText(stmt, 0);
            c.displayRule = columnText(stmt, 1);
            c.dialogType = sqlite3_column_int(stmt, 2);
            c.topFlag = sqlite3_column_int(stmt, 3);
            c.topTime = sqlite3_column_int64(stmt, 4);
            c.name = columnText(stmt, 5);
            c.photoResId = columnText(stmt, 6);
            c.remarkName = columnText(stmt, 7);
            if (sqlite3_column_type(stmt, 8) != SQLITE_NULL) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 8));
                const auto json = nlohmann::json::parse(
                    bytes, bytes + sqlite3_column_bytes(stmt, 8), nullptr, false);
                if (json.is_array()) {
                    c.dialogGroupIdList = json.get<std::vector<std::int64_t>>();
                }
            }
            c.muteFlag = sqlite3_column_int(stmt, 9);
            c.dialogEnded = sqlite3_column_int(stmt, 10);
            list.push_back(std::move(c));
        }
        sqlite3_reset(stmt);
        if (list.size() != static_cast<std::size_t>(kConversations)) {
            state.SkipWithError("the floor read no list");
            break;
        }
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_ConversationListStore(benchmark::State& state) {
    OurStore store(listStore());
    for (auto _ : state) {
        const auto list = store.conversations->getAllConversationList();
        if (list.size() != static_cast<std::size_t>(kConversations)) {
            state.SkipWithError("the store read no list");
            break;
        }
        benchmark::DoNotOptimize(list.data());
    }
}

BENCHMARK(BM_ConversationListRawSQLCipher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConversationListStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- The search ---

// The statements of the store's search, written out: the hits grouped by
// rank from the full-text index alone; then, group by group until the page
// is full, a small group's messages read by docid and sorted, a large
// group's found by walking the messages newest first; each with the page's
// rows read once more for their snippet.
constexpr const char* kMaxIdSql = "select max(id) from userMessage";
constexpr const char* kHitsSql =
    "select count(*) from FTS_userMessage where FTS_userMessage match ?1";
constexpr const char* kGroupsSql =
    "select r, count(*) from (select rank(matchinfo(FTS_userMessage), '', 1.0) as r from "
    "FTS_userMessage where FTS_userMessage match ?1 limit -1) group by r order by r desc";
#define TQ_SEARCHABLE                                                              \
    " and userMessage.messageType in (1, 2) and userMessage.sendingState = 0 and " \
    "userMessage.sender is not 'system'"
#define TQ_RANK "rank(matchinfo(FTS_userMessage), '', 1.0)"
#define TQ_ACROSS_ROWS                                                                        \
    "select userMessage.*, FTS_userMessage.*, snippet(FTS_userMessage, char(1), char(1), "    \
    "'...', 0, 5) as snippet, conversation.* from FTS_userMessage cross join userMessage on " \
    "FTS_userMessage.docid = userMessage.messageDocid cross join conversation on "            \
    "userMessage.dialogId = conversation.dialogId where FTS_userMessage match ?1 and "        \
    "FTS_userMessage.docid in ("
#define TQ_ACROSS_ORDER " order by " TQ_RANK " desc, userMessage.sendTime desc, userMessage.id desc"
#define TQ_WITHIN_ROWS                                                                     \
    "select userMessage.*, FTS_userMessage.*, snippet(FTS_userMessage, char(1), char(1), " \
    "'...', 0, 5) as snippet from FTS_userMessage cross join userMessage on "              \
    "FTS_userMessage.docid = userMessage.messageDocid where FTS_userMessage match ?1 and " \
    "FTS_userMessage.docid in ("
#define TQ_NEWEST " order by userMessage.sendTime desc, userMessage.id desc"
constexpr const char* kAcrossByDocidSql = TQ_ACROSS_ROWS
    "select FTS_userMessage.docid from FTS_userMessage cross join userMessage on "
    "FTS_userMessage.docid = userMessage.messageDocid cross join conversation on "
    "userMessage.dialogId = conversation.dialogId where FTS_userMessage match ?1 and " TQ_RANK
    " between ?4 and ?5" TQ_SEARCHABLE TQ_ACROSS_ORDER " limit ?2 offset ?3)" TQ_ACROSS_ORDER;
constexpr const char* kAcrossWalkSql = TQ_ACROSS_ROWS
    "select userMessage.messageDocid from userMessage indexed by message_sendTime_index cross "
    "join conversation on userMessage.dialogId = conversation.dialogId where "
    "+userMessage.messageDocid in (select docid from FTS_userMessage where FTS_userMessage "
    "match ?1 and " TQ_RANK " between ?4 and ?5)" TQ_SEARCHABLE TQ_NEWEST
    " limit ?2 offset ?3)" TQ_ACROSS_ORDER;
constexpr const char* kWithinByDocidSql = TQ_WITHIN_ROWS
    "select FTS_userMessage.docid from FTS_userMessage cross join userMessage on "
    "FTS_userMessage.docid = userMessage.messageDocid where FTS_userMessage match ?1 and "
    "FTS_userMessage.docid in (select messageDocid from userMessage where dialogId = "
    "?4)" TQ_SEARCHABLE TQ_NEWEST " limit ?2 offset ?3)" TQ_NEWEST;
constexpr const char* kWithinWalkSql = TQ_WITHIN_ROWS
    "select userMessage.messageDocid from userMessage indexed by "
    "message_dialogId_sendTime_index where userMessage.dialogId = ?4 and "
    "+userMessage.messageDocid in (select docid from FTS_userMessage where FTS_userMessage "
    "match ?1)" TQ_SEARCHABLE TQ_NEWEST " limit ?2 offset ?3)" TQ_NEWEST;

// The floor's search: the same statements, prepared once, and the same
// choice between them, for a first page.
class RawSearch {
public:
    explicit RawSearch(const fs::path& path) : raw_(path, kMaxIdSql) {
        for (const auto& [stmt, sql] :
             {std::pair{&hits_, kHitsSql}, std::pair{&groups_, kGroupsSql},
              std::pair{&acrossByDocid_, kAcrossByDocidSql},
              std::pair{&acrossWalk_, kAcrossWalkSql},
              std::pair{&withinByDocid_, kWithinByDocidSql},
              std::pair{&withinWalk_, kWithinWalkSql}}) {
            if (sqlite3_prepare_v2(raw_.db(), sql, -1, stmt, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(raw_.db()));
            }
        }
    }
    ~RawSearch() {
        for (auto* stmt :
             {hits_, groups_, acrossByDocid_, acrossWalk_, withinByDocid_, withinWalk_}) {
            sqlite3_finalize(stmt);
        }
    }

    // The first page's rows across conversations.
    std::size_t across(const std::string& pattern) {
        exec("begin deferred transaction");
        const sqlite3_int64 messages = single(raw_.stmt());
        struct Segment {
            double best, worst;
            bool walk;
        };
        std::vector<Segment> segments;
        bindPattern(groups_, pattern);
        while (sqlite3_step(groups_) == SQLITE_ROW) {
            const double rank = sqlite3_column_double(groups_, 0);
            const bool walk = walks(sqlite3_column_int64(groups_, 1), messages);
            if (!walk && !segments.empty() && !segments.back().walk) {
                segments.back().worst = rank;
            } else {
                segments.push_back({rank, rank, walk});
            }
        }
        sqlite3_reset(groups_);
        std::vector<RawRow> rows;
        for (const auto& segment : segments) {
            if (rows.size() >= static_cast<std::size_t>(kPage)) {
                break;
            }
            sqlite3_stmt* stmt = segment.walk ? acrossWalk_ : acrossByDocid_;
            bindPage(stmt, pattern, kPage - static_cast<int>(rows.size()));
            sqlite3_bind_double(stmt, 4, segment.worst);
            sqlite3_bind_double(stmt, 5, segment.best);
            readRows(stmt, rows);
        }
        exec("rollback transaction");
        return rows.size();
    }

    // The first page's rows within a conversation.
    std::size_t within(const std::string& pattern, const char* dialogId) {
        exec("begin deferred transaction");
        const sqlite3_int64 messages = single(raw_.stmt());
        bindPattern(hits_, pattern);
        const sqlite3_int64 hits = single(hits_);
        sqlite3_stmt* stmt = walks(hits, messages) ? withinWalk_ : withinByDocid_;
        bindPage(stmt, pattern, kPage);
        sqlite3_bind_text(stmt, 4, dialogId, -1, SQLITE_STATIC);
        std::vector<RawRow> rows;
        readRows(stmt, rows);
        exec("rollback transaction");
        return rows.size();
    }

private:
    static bool walks(sqlite3_int64 hits, sqlite3_int64 messages) {
        const double h = static_cast<double>(hits);
        return h * h * 8 > static_cast<double>(kPage) * static_cast<double>(messages);
    }
    void exec(const char* sql) { sqlite3_exec(raw_.db(), sql, nullptr, nullptr, nullptr); }
    static sqlite3_int64 single(sqlite3_stmt* stmt) {
        const sqlite3_int64 value =
            sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_reset(stmt);
        return value;
    }
    static void bindPattern(sqlite3_stmt* stmt, const std::string& pattern) {
        sqlite3_bind_text(stmt, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    }
    static void bindPage(sqlite3_stmt* stmt, const std::string& pattern, int size) {
        bindPattern(stmt, pattern);
        sqlite3_bind_int(stmt, 2, size);
        sqlite3_bind_int(stmt, 3, 0);
    }
    static void readRows(sqlite3_stmt* stmt, std::vector<RawRow>& rows) {
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows.push_back(tqbench::readRawRow(stmt, columns));
        }
        sqlite3_reset(stmt);
    }

    RawConnection raw_;
    sqlite3_stmt* hits_ = nullptr;
    sqlite3_stmt* groups_ = nullptr;
    sqlite3_stmt* acrossByDocid_ = nullptr;
    sqlite3_stmt* acrossWalk_ = nullptr;
    sqlite3_stmt* withinByDocid_ = nullptr;
    sqlite3_stmt* withinWalk_ = nullptr;
};

// What the store's search binds for one typed word: the word quoted, as a
// prefix.
std::string pattern(const char* word) { return "\"" + std::string(word) + "*\""; }

void BM_SearchAcrossRawSQLCipher(benchmark::State& state) {
    const char* word = kSearched[state.range(0)];
    state.SetLabel(word);
    RawSearch raw(searchStore());
    for (auto _ : state) {
        if (raw.across(pattern(word)) != kPage) {
            state.SkipWithError("the floor found no page");
            break;
        }
    }
}

void BM_SearchAcrossStore(benchmark::State& state) {
    const char* word = kSearched[state.range(0)];
    state.SetLabel(word);
    OurStore store(searchStore());
    for (auto _ : state) {
        const auto hits = store.messages->getFTSByKeyWords(word, kPage, 0, "");
        if (!hits || hits->size() != kPage) {
            state.SkipWithError("the store found no page");
            break;
        }
        benchmark::DoNotOptimize(hits->data());
    }
}

void BM_SearchWithinRawSQLCipher(benchmark::State& state) {
    RawSearch raw(searchStore());
    for (auto _ : state) {
        if (raw.within(pattern(kPlantedWord), kBusyDialog) != kPage) {
            state.SkipWithError("the floor found no page");
            break;
        }
    }
}

void BM_SearchWithinStore(benchmark::State& state) {
    OurStore store(searchStore());
    for (auto _ : state) {
        const auto hits = store.messages->getFTSByKeyWords(kPlantedWord, kPage, 0, kBusyDialog);
        if (!hits || hits->size() != kPage) {
            state.SkipWithError("the store found no page");
            break;
        }
        benchmark::DoNotOptimize(hits->data());
    }
}

// The search's own statement as its description gives it, one statement
// per page on the bare connection: the rows in rank (with the hits'
// offsets) or time order, read into plain values; the rows that cannot be
// searched are skipped after it. What the store's statements replace.
constexpr const char* kOwnAcrossSql =
    "select userMessage.*, FTS_userMessage.*, snippet(FTS_userMessage, char(1), char(1), "
    "'...', 0, 5) as snippet, conversation.* from FTS_userMessage inner join userMessage on "
    "docid = messageDocid inner join conversation on userMessage.dialogId = "
    "conversation.dialogId where FTS_userMessage match ?1 order by "
    "rank(matchinfo(FTS_userMessage), offsets(FTS_userMessage), 1.0) desc, "
    "userMessage.sendTime desc limit ?2 offset ?3";
constexpr const char* kOwnWithinSql =
    "select userMessage.*, FTS_userMessage.*, snippet(FTS_userMessage, char(1), char(1), "
    "'...', 0, 5) as snippet from FTS_userMessage inner join userMessage on docid = "
    "messageDocid where FTS_userMessage match ?1 and docid in (select messageDocid from "
    "userMessage where dialogId = ?4) order by userMessage.sendTime desc limit ?2 offset ?3";

// One page of the statement, its searchable rows kept.
std::size_t ownStatementPage(RawConnection& raw, const std::string& pattern, const char* dialogId) {
    sqlite3_stmt* stmt = raw.stmt();
    sqlite3_bind_text(stmt, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    sqlite3_bind_int(stmt, 2, kPage);
    sqlite3_bind_int(stmt, 3, 0);
    if (dialogId) {
        sqlite3_bind_text(stmt, 4, dialogId, -1, SQLITE_STATIC);
    }
    const int columns = sqlite3_column_count(stmt);
    int messageType = -1;
    int sendingState = -1;
    int sender = -1;
    for (int c = 0; c < columns; ++c) {
        const std::string_view name = sqlite3_column_name(stmt, c);
        messageType = name == "messageType" && messageType < 0 ? c : messageType;
        sendingState = name == "sendingState" && sendingState < 0 ? c : sendingState;
        sender = name == "sender" && sender < 0 ? c : sender;
    }
    std::vector<RawRow> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const int type = sqlite3_column_int(stmt, messageType);
        const auto* from = reinterpret_cast<const char*>(sqlite3_column_text(stmt, sender));
        if ((type == 1 || type == 2) && sqlite3_column_int(stmt, sendingState) == 0 &&
            (!from || std::string_view(from) != "system")) {
            rows.push_back(tqbench::readRawRow(stmt, columns));
        }
    }
    sqlite3_reset(stmt);
    return rows.size();
}

void BM_SearchAcrossOwnStatementRawSQLCipher(benchmark::State& state) {
    const char* word = kSearched[state.range(0)];
    state.SetLabel(word);
    RawConnection raw(searchStore(), kOwnAcrossSql);
    for (auto _ : state) {
        if (ownStatementPage(raw, pattern(word), nullptr) == 0) {
            state.SkipWithError("the statement found no page");
            break;
        }
    }
}

void BM_SearchWithinOwnStatementRawSQLCipher(benchmark::State& state) {
    RawConnection raw(searchStore(), kOwnWithinSql);
    for (auto _ : state) {
        if (ownStatementPage(raw, pattern(kPlantedWord), kBusyDialog) == 0) {
            state.SkipWithError("the statement found no page");
            break;
        }
    }
}

BENCHMARK(BM_SearchAcrossRawSQLCipher)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SearchAcrossStore)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchWithinRawSQLCipher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchWithinStore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchAcrossOwnStatementRawSQLCipher)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SearchWithinOwnStatementRawSQLCipher)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
