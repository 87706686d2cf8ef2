// The conversation list of an opened store of 10,000 conversations (100,000
// messages), from the request to the sorted list in the caller's hands,
// beside its floors: six statements (the conversation rows, each dialog's
// newest message and draft with their text, the unread counts, the 2,000
// groups and the user's member rows) on a bare keyed SQLCipher connection
// of the same file with the store's page cache (32 MiB), read into plain
// rows and put in the same order. Two floors: the statements the store ran
// before it kept a copy of each dialog's last message (the newest messages
// sought among all rows and texts), kept for the record, and the ones it
// runs now (the copies); ours is compared with the second, the same work
// done by the libraries alone. The floors install the store's word
// tokenizer, which the text table's schema names; nothing else of ours.
//
// Warm: the store (and the floor's connection) has read the list before,
// and the floor's statements are prepared once and reused. Cold: each run
// reads the list from a store just opened (and the floor from a connection
// just opened and keyed), so that no page is in either's page cache and
// no statement prepared; the file itself stays in the system's cache.
//
// Ours goes through the conversation bus as a window asks it: the service
// queue reads and sorts, the list comes back on the main queue (here a
// serial queue stands in for it), every dialog named, so nothing is fetched.
// The store is generated once into <build>/bench-cache and copied into a
// fresh home for each run.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "BenchSmoke.h"
#include "Business/Conversation/TqConversationBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqCore.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Base/TqDBQueue.h"
#include "TqDB/Base/TqDBTokenizer.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/TqStandardPaths.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqServiceManager.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDomain = "example.org";
constexpr const char* kMobile = "13800000000";
constexpr const char* kUserUniId = "u1";
const int kConversations = tqbench::smokeSize(10'000, 200);
constexpr int kMessagesEach = 10;
constexpr std::uint64_t kTimeBase = 1'600'000'000'000;
// Bumped whenever the generated data or the schema changes.
constexpr const char* kCacheVersion = "v4";

const char* const kNames[] = {"张伟",     "李娜",  "王芳", "刘洋",    "研发部",
                              "销售周会", "Alice", "Bob",  "Project", "Release team"};

std::shared_ptr<TqOrganization> organization() {
    auto org = TqOrganization::organizationWithDomain(kDomain);
    TqOrgSession session;
    session.userUniId = kUserUniId;
    org->setSession(session);
    return org;
}

std::string dialogIdOf(int index) {
    // One in five a group.
    return index % 5 == 0 ? "Qun-" + std::to_string(100000 + index) + "@" + kDomain
                          : "u" + std::to_string(200000 + index) + "@" + kDomain;
}

// The conversations and their messages: a few pinned, some with unread
// messages, some with a draft; send times unique and interleaved. Every
// group conversation has its group and the user's member row, a few muted.
void generate(TqPlatform& platform) {
    auto* conversations = platform.dbWithClass<TqDBConversation>();
    auto* messages = platform.dbWithClass<TqDBUserMessage>();
    auto* groups = platform.dbWithClass<TqDBGroup>();
    std::mt19937_64 random(42);
    conversations->inTransactionCatchException([&](TqDBConnection& db) {
        for (int i = 0; i < kConversations; ++i) {
            TqModelUserDialog dialog;
            dialog.dialogId = dialogIdOf(i);
            dialog.dialogType = i % 5 == 0 ? 0 : 2;
            dialog.name = std::string(kNames[random() % std::size(kNames)]) + std::to_string(i);
            dialog.topFlag = random() % 33 == 0 ? 1 : 0;
            dialog.photoResId = "photo-" + std::to_string(i);
            conversations->addConversationUserDialog(db, dialog);
            if (i % 5 == 0) {
                TqModelGroup group;
                group.dialogId = dialog.dialogId;
                group.groupId = 100000 + i;
                group.name = dialog.name;
                group.photoResId = dialog.photoResId;
                group.memberCount = 20;
                groups->addGroup(db, group);
                TqModelGroupMember me;
                me.dialogId = dialog.dialogId;
                me.userUniId = kUserUniId;
                me.name = "我";
                me.forbidSmsDown = random() % 10 == 0 ? 1 : 0;
                groups->addGroupMember(db, me);
            }
        }
    });
    std::uint64_t serial = 0;
    for (int first = 0; first < kConversations; first += 500) {
        messages->inTransactionCatchException([&](TqDBConnection& db) {
            for (int i = first; i < std::min(first + 500, kConversations); ++i) {
                const int unread = random() % 10 < 3 ? 1 + static_cast<int>(random() % 5) : 0;
                const bool draft = random() % 20 == 0;
                for (int m = 0; m < kMessagesEach + (draft ? 1 : 0); ++m) {
                    ++serial;
                    TqModelUserMessage message;
                    message.dialogId = dialogIdOf(i);
                    message.messageType = i % 5 == 0 ? 2 : 1;
                    message.serverId = draft && m == kMessagesEach ? 0 : 9'000'000 + serial;
                    message.clientRecordId = "crid-" + std::to_string(serial);
                    message.recordDomain = kDomain;
                    message.sender = "u" + std::to_string(300000 + random() % 500);
                    message.sendTime = kTimeBase + (random() % 1'000'000) * 1000 + serial % 1000;
                    message.message =
                        "今天的例会改到十点，请大家准时参加 review the release notes " +
                        std::to_string(serial);
                    message.direction = m >= kMessagesEach - unread ? 2 : 1;
                    message.beenRead = m >= kMessagesEach - unread ? 0 : 1;
                    message.sendingState = draft && m == kMessagesEach ? -1 : 0;
                    (void)messages->insertMessageDB(db, message);
                }
            }
        });
    }
}

// The store in a home of this run, from the cache (made on the first run).
struct Store {
    // The process's objects, as a main makes them.
    TqCore core;
    std::unique_ptr<TqPlatMgr> registry;
    std::shared_ptr<TqPlatform> platform;
    std::shared_ptr<LocalOrganization> org;
    std::unique_ptr<TqConversationBus> bus;
    std::string path;
    std::string key;

    Store() {
        tqbench::benchHome();
        registry = std::make_unique<TqPlatMgr>(TqUserDefaults::standard(),
                                               TqStandardPaths::writableLocation(0));
        registry->setLoginMobile(kMobile);
        const fs::path cache =
            fs::path(TQ_BENCH_CACHE_DIR) / (std::string("conversations-") + kCacheVersion +
                                            (tqbench::smokeRun() ? "-smoke" : "") + ".sqlite");
        {
            TqPlatform probe(organization(), *registry);
            path = probe.databasePath().string();
        }
        std::error_code error;
        if (fs::exists(cache)) {
            fs::create_directories(fs::path(path).parent_path(), error);
            fs::copy_file(cache, path, fs::copy_options::overwrite_existing, error);
        } else {
            TqPlatform made(organization(), *registry);
            made.afterPlatformLogin();
            generate(made);
        }
        org = std::make_shared<LocalOrganization>(organization());
        open();
        key = platform->getDBCryptKey();
        if (!fs::exists(cache)) {
            // A consistent copy of the generated file, WAL folded in.
            platform->dbQueue()->updateDatabase([](TqDBConnection& db) {
                auto rows = db.executeQuery("PRAGMA wal_checkpoint(TRUNCATE)");
                while (rows.next()) {
                }
            });
            fs::create_directories(cache.parent_path(), error);
            fs::copy_file(path, cache, fs::copy_options::overwrite_existing, error);
        }
    }

    // The store (again), with page caches and statements of its own.
    void open() {
        bus.reset();
        platform.reset();
        registry = std::make_unique<TqPlatMgr>(TqUserDefaults::standard(),
                                               TqStandardPaths::writableLocation(0));
        registry->setLoginMobile(kMobile);
        platform = registry->createPlatformWithOrg(org->organization());
        platform->afterPlatformLogin();
        bus = std::make_unique<TqConversationBus>(core.serviceManager(), *registry);
    }
};

Store& store() {
    static Store made;
    return made;
}

// --- The floor ---------------------------------------------------------------------------

struct RawMessage {
    std::string dialogId;
    std::uint64_t sendTime = 0;
    std::int64_t serverId = 0;
    std::int32_t sendingState = 0;
    std::string sender;
    std::string clientRecordId;
    std::string text;
};

struct RawGroup {
    std::string dialogId;
    std::string name;
    std::string photoResId;
    std::int64_t groupId = 0;
    std::int32_t memberCount = 0;
    std::int32_t muted = 0;
};

struct RawConversation {
    std::string dialogId;
    std::string name;
    std::string photoResId;
    std::int32_t dialogType = 0;
    std::int32_t topFlag = 0;
    std::int64_t unread = 0;
    std::optional<RawMessage> last;
    std::optional<RawMessage> draft;
    std::optional<RawGroup> group;

    std::uint64_t updateTime() const {
        if (last && last->sendTime != 0 && (!draft || draft->sendTime <= last->sendTime)) {
            return last->sendTime;
        }
        return draft ? draft->sendTime : 0;
    }
};

std::string text(sqlite3_stmt* statement, int column) {
    const auto* bytes = sqlite3_column_text(statement, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                 : std::string();
}

// The statements of each dialog's last message and of the drafts, with
// their text: the store's before it kept a copy of each last message (the
// rows dialogLastMessage names, their text by docid; the drafts' text
// through the full-text table), and the ones it runs now (the copies; the
// drafts' text by docid from the content rows).
struct Reading {
    const char* lastMessages;
    const char* drafts;
};
constexpr Reading kFromTheRows = {
    "select userMessage.*, FTS_userMessage_content.c0message as message from userMessage left "
    "join FTS_userMessage_content on messageDocid=FTS_userMessage_content.docid where id in "
    "(select msgId from dialogLastMessage)",
    "select * from userMessage left join FTS_userMessage on messageDocid=docid where "
    "sendingState = -1"};
constexpr Reading kFromTheCopies = {
    "select * from dialogListMessage",
    "select userMessage.*, FTS_userMessage_content.c0message as message from userMessage left "
    "join FTS_userMessage_content on messageDocid=FTS_userMessage_content.docid where "
    "sendingState = -1"};

class RawList {
public:
    // Opened and keyed as the store's reader is (its first page read);
    // the statements are prepared by `prepare`.
    RawList(const Store& s, Reading reading) : reading_(reading) {
        db_ = tqbench::openRawSQLCipher(s.path, s.key, SQLITE_OPEN_READONLY, false);
        (void)TqDBTokenizerRegistry::installModule(db_);
        sqlite3_exec(db_, "PRAGMA journal_mode", nullptr, nullptr, nullptr);
    }
    ~RawList() {
        for (auto* statement : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    RawList(const RawList&) = delete;
    RawList& operator=(const RawList&) = delete;

    void prepare() {
        // The statements of the store, as its tables write them.
        const char* const texts[] = {
            "select dialogId, dialogType, topFlag, name, photoResId from conversation",
            reading_.lastMessages,
            reading_.drafts,
            "select count(*),dialogId from userMessage where beenRead=0 and direction=2 group by "
            "dialogId",
            "select dialogId, name, photoResId, groupId, memberCount from qunGroup",
            "select dialogId, forbitSmsDown from groupMember where userUniId = ?"};
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            sqlite3_prepare_v2(db_, texts[i], -1, &statements_[i], nullptr);
        }
    }

    bool ok() const {
        return std::all_of(std::begin(statements_), std::end(statements_),
                           [](sqlite3_stmt* s) { return s != nullptr; });
    }

    std::vector<RawConversation> list() {
        std::vector<RawConversation> conversations;
        sqlite3_stmt* rows = statements_[0];
        while (sqlite3_step(rows) == SQLITE_ROW) {
            RawConversation c;
            c.dialogId = text(rows, 0);
            c.dialogType = sqlite3_column_int(rows, 1);
            c.topFlag = sqlite3_column_int(rows, 2);
            c.name = text(rows, 3);
            c.photoResId = text(rows, 4);
            conversations.push_back(std::move(c));
        }
        sqlite3_reset(rows);
        auto last = newest(statements_[1]);
        auto drafts = newest(statements_[2]);
        std::map<std::string, std::int64_t> unread;
        sqlite3_stmt* counts = statements_[3];
        while (sqlite3_step(counts) == SQLITE_ROW) {
            unread[text(counts, 1)] = sqlite3_column_int64(counts, 0);
        }
        sqlite3_reset(counts);
        std::map<std::string, RawGroup> groups;
        sqlite3_stmt* groupRows = statements_[4];
        while (sqlite3_step(groupRows) == SQLITE_ROW) {
            RawGroup g;
            g.dialogId = text(groupRows, 0);
            g.name = text(groupRows, 1);
            g.photoResId = text(groupRows, 2);
            g.groupId = sqlite3_column_int64(groupRows, 3);
            g.memberCount = sqlite3_column_int(groupRows, 4);
            std::string key = g.dialogId;
            groups.emplace(std::move(key), std::move(g));
        }
        sqlite3_reset(groupRows);
        std::map<std::string, std::int32_t> muted;
        sqlite3_stmt* members = statements_[5];
        sqlite3_bind_text(members, 1, kUserUniId, -1, SQLITE_STATIC);
        while (sqlite3_step(members) == SQLITE_ROW) {
            muted[text(members, 0)] = sqlite3_column_int(members, 1);
        }
        sqlite3_reset(members);
        for (auto& c : conversations) {
            if (auto it = last.find(c.dialogId); it != last.end()) {
                c.last = std::move(it->second);
            }
            if (auto it = drafts.find(c.dialogId); it != drafts.end()) {
                c.draft = std::move(it->second);
            }
            if (auto it = unread.find(c.dialogId); it != unread.end()) {
                c.unread = it->second;
            }
            if (c.dialogType == 0) {
                if (auto it = groups.find(c.dialogId); it != groups.end()) {
                    c.group = std::move(it->second);
                    const auto mute = muted.find(c.dialogId);
                    c.group->muted = mute != muted.end() && mute->second == 1 ? 1 : 0;
                }
            }
        }
        std::stable_sort(conversations.begin(), conversations.end(),
                         [](const RawConversation& a, const RawConversation& b) {
                             if (a.topFlag != b.topFlag) {
                                 return a.topFlag > b.topFlag;
                             }
                             return a.updateTime() > b.updateTime();
                         });
        return conversations;
    }

private:
    // Each dialog's row with the greatest send time.
    std::map<std::string, RawMessage> newest(sqlite3_stmt* statement) {
        // Each statement's own: the copies' columns are in another order.
        std::map<std::string, int> columns;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            columns[sqlite3_column_name(statement, i)] = i;
        }
        std::map<std::string, RawMessage> found;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            RawMessage m;
            m.dialogId = text(statement, columns["dialogId"]);
            m.sendTime =
                static_cast<std::uint64_t>(sqlite3_column_int64(statement, columns["sendTime"]));
            m.serverId = sqlite3_column_int64(statement, columns["serverId"]);
            m.sendingState = sqlite3_column_int(statement, columns["sendingState"]);
            m.sender = text(statement, columns["sender"]);
            m.clientRecordId = text(statement, columns["clientRecordId"]);
            m.text = text(statement, columns["message"]);
            auto it = found.find(m.dialogId);
            if (it == found.end()) {
                found.emplace(m.dialogId, std::move(m));
            } else if (it->second.sendTime < m.sendTime) {
                it->second = std::move(m);
            }
        }
        sqlite3_reset(statement);
        return found;
    }

    Reading reading_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statements_[6] = {};
};

void rawWarm(benchmark::State& state, Reading reading) {
    RawList raw(store(), reading);
    raw.prepare();
    if (!raw.ok()) {
        state.SkipWithError("the floor's statements did not prepare");
        return;
    }
    // Warm: its pages read once before the time starts.
    (void)raw.list();
    for (auto _ : state) {
        auto conversations = raw.list();
        if (conversations.size() != static_cast<std::size_t>(kConversations)) {
            state.SkipWithError("the floor did not read every conversation");
            break;
        }
        benchmark::DoNotOptimize(conversations.data());
    }
}

// The floor from a connection just opened: statements prepared and every
// page read and deciphered within the time.
void rawCold(benchmark::State& state, Reading reading) {
    Store& s = store();
    for (auto _ : state) {
        state.PauseTiming();
        auto raw = std::make_unique<RawList>(s, reading);
        state.ResumeTiming();
        raw->prepare();
        auto conversations = raw->list();
        if (!raw->ok() || conversations.size() != static_cast<std::size_t>(kConversations)) {
            state.SkipWithError("the floor did not read every conversation");
            break;
        }
        benchmark::DoNotOptimize(conversations.data());
        state.PauseTiming();
        raw.reset();
        state.ResumeTiming();
    }
}

// The floor of the store's reading before the copies: the last messages
// sought among all rows and texts.
void BM_ConversationListRawSQLCipher(benchmark::State& state) { rawWarm(state, kFromTheRows); }
BENCHMARK(BM_ConversationListRawSQLCipher)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConversationListColdRawSQLCipher(benchmark::State& state) { rawCold(state, kFromTheRows); }
BENCHMARK(BM_ConversationListColdRawSQLCipher)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// The floor of the store's reading now: the copies of the last messages.
void BM_ConversationListCopiesRawSQLCipher(benchmark::State& state) {
    rawWarm(state, kFromTheCopies);
}
BENCHMARK(BM_ConversationListCopiesRawSQLCipher)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConversationListColdCopiesRawSQLCipher(benchmark::State& state) {
    rawCold(state, kFromTheCopies);
}
BENCHMARK(BM_ConversationListColdCopiesRawSQLCipher)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// The bus's list as a window gets it: asked on this thread, read and sorted
// on the service queue, handed back on the main queue.
std::size_t listThroughTheBus(Store& s) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::size_t> size;
    s.bus->getConversationList(s.org, [&](std::vector<TqModelConversation> conversations) {
        std::lock_guard lock(mutex);
        size = conversations.size();
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return size.has_value(); });
    return *size;
}

void BM_ConversationListThroughTheBus(benchmark::State& state) {
    Store& s = store();
    (void)listThroughTheBus(s);
    for (auto _ : state) {
        if (listThroughTheBus(s) != static_cast<std::size_t>(kConversations)) {
            state.SkipWithError("the bus did not list every conversation");
            break;
        }
    }
}
BENCHMARK(BM_ConversationListThroughTheBus)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first list of a store just opened, as at every start.
void BM_ConversationListColdThroughTheBus(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        state.PauseTiming();
        s.open();
        state.ResumeTiming();
        if (listThroughTheBus(s) != static_cast<std::size_t>(kConversations)) {
            state.SkipWithError("the bus did not list every conversation");
            break;
        }
    }
}
BENCHMARK(BM_ConversationListColdThroughTheBus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace
