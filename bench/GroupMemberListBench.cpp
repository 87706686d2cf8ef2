// A 2,000-member group's member list: stored in one transaction (the old
// rows of the group deleted, every member written), then read back and
// sorted for display (owner, assistants, then everyone by pinyin), beside
// the floor: the same statements on a keyed SQLCipher file of the same
// kind (WAL), with the bare sqlite3 calls, statements prepared once, the
// pinyin readings written and read with nlohmann-json, the same models
// built and the same sort.
//
// The store reads on its read queue, never on the caller's thread, so the
// rows are made on one thread and sorted and freed on another. The second
// read floor does the same with a bare worker thread, which shows what
// that hop alone costs.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "TqDB/Base/TqDBQueue.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqProtocol/Util/CoreUtils.h"

namespace {

// Times writing and reading one group's members through two holders, Ours and Raw, each opened on
// first use with a database file of its own. Both are fed from members(), one list built once, and
// both reads end in sortForDisplay() and the same check on size and first row, so the timed work
// differs in the storage path. A read benchmark calls store() before its timed loop, so it can run
// without the store benchmark. Worker lends Raw a second thread: it takes one task, and the caller
// sleeps until that task is done.
constexpr const char* kDialog = "Qun-5002@alpha.tuqora.test";
constexpr const char* kKey = "bench-key";
constexpr int kMembers = 2000;

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵",
                                 "吴", "周", "徐", "孙", "马", "朱", "胡", "郭"};
const char* const kGiven[] = {"伟", "芳",   "娜",   "敏", "静",   "丽",   "强",   "磊",
                              "军", "秀英", "建华", "涛", "子涵", "浩然", "欣怡", "俊杰"};

// The member list as an answer brings it: names with their pinyin.
std::vector<TqModelGroupMember> makeMembers() {
    std::vector<TqModelGroupMember> out;
    for (int i = 0; i < kMembers; ++i) {
        TqModelGroupMember m;
        m.dialogId = kDialog;
        m.registered = 1;
        m.userId = 900001 + i;
        m.userDomain = "alpha.tuqora.test";
        m.userUniId = "u" + std::to_string(900001 + i);
        // The surname cycles with i and the given name shifts by one more each round of 16, so 256
        // different names come out before they repeat. For i = 17 the indexes are 1 and (1 + 119)
        // % 16 = 8; i = 256 gives the same name as i = 0, so the sort has many ties.
        m.name = std::string(kSurnames[i % 16]) + kGiven[(i / 16 + i * 7) % 16];
        m.status = 0;
        m.inviterUserUniId = "u20002";
        m.sequence = i;
        m.company = "阿尔法科技";
        m.position = "工程师";
        m.branchPath = "阿尔法科技/研发部/客户端组";
        // Member 0 is the owner, 1 to 3 are assistants and the other 1,996 are plain members. The
        // read checks need that one owner at the front after sorting.
        m.roleCode = i == 0 ? "QUN-CREATOR" : i < 4 ? "QUN-MANAGER" : "QUN-MEMBER";
        m.enterTime = 1700000000000 + i;
        m.enterCount = 1;
        m.recordDomain = "alpha.tuqora.test";
        auto pinyin = CoreUtils::chineseName(*m.name);
        m.pinyinOfName = pinyin.pinyin;
        m.pinyinOfNameArray = pinyin.pinyinArray;
        out.push_back(std::move(m));
    }
    return out;
}

const std::vector<TqModelGroupMember>& members() {
    static const std::vector<TqModelGroupMember> made = makeMembers();
    return made;
}

// Display order: the owner, the assistants, then everyone by pinyin.
void sortForDisplay(std::vector<TqModelGroupMember>& list) {
    const auto rank = [](const TqModelGroupMember& m) {
        return m.isCreator() ? 0 : m.isAssistant() ? 1 : 2;
    };
    // Stable, so members with equal rank and equal pinyin keep the order in which they were read.
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        const int ra = rank(a);
        const int rb = rank(b);
        // Pinyin decides only within a rank. The readings are optionals, so a member without one
        // sorts before those of its rank that have one.
        return ra != rb ? ra < rb : a.pinyinOfName < b.pinyinOfName;
    });
}

// --- Ours ---------------------------------------------------------------------

struct Ours {
    std::shared_ptr<TqDBQueue> queue;
    std::unique_ptr<TqDBGroup> table;
    Ours() {
        queue = TqDBQueue::databaseQueueWithPath(tqbench::benchHome() / "ours.db", kKey);
        table = std::make_unique<TqDBGroup>(queue);
        // The table has to exist before the first store(), so it is created as soon as the queue
        // is open.
        queue->inTransaction([&](TqDBConnection& db, bool&) { table->createTable(db); });
    }
    bool store(const std::vector<TqModelGroupMember>& list) {
        return table->inTransactionCatchException([&](TqDBConnection& db) {
            // The delete has to come before the adds: after them it would wipe the rows just
            // written, and without it members no longer in the list would stay in the table.
            table->removeGroupMemberByDialogId(db, kDialog);
            for (const auto& m : list) {
                table->addGroupMember(db, m);
            }
        });
    }
};

Ours& ours() {
    static Ours made;
    return made;
}

void BM_StoreMemberListOurs(benchmark::State& state) {
    auto& o = ours();
    for (auto _ : state) {
        // A failed store marks the benchmark as an error, so its time is not taken for that of a
        // complete write.
        if (!o.store(members())) {
            state.SkipWithError("not stored");
        }
    }
}
BENCHMARK(BM_StoreMemberListOurs)->Unit(benchmark::kMillisecond);

void BM_ReadSortedMemberListOurs(benchmark::State& state) {
    auto& o = ours();
    o.store(members());
    for (auto _ : state) {
        auto list = o.table->getGroupMembersByDialogId(kDialog);
        sortForDisplay(list);
        // The size is tested first, so an empty list stops at 0 != 2000 and front() is not called
        // on it.
        if (list.size() != kMembers || !list.front().isCreator()) {
            state.SkipWithError("not read back");
        }
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_ReadSortedMemberListOurs)->Unit(benchmark::kMillisecond);

// --- The floor ------------------------------------------------------------------

struct Raw {
    sqlite3* db = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* replace = nullptr;
    sqlite3_stmt* select = nullptr;

    Raw() {
        const auto path = (tqbench::benchHome() / "raw.db").string();
        db = tqbench::openRawSQLCipher(path, kKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // The table must be there before the statements below, because SQLite looks up table and
        // column names when it prepares a statement.
        sqlite3_exec(db, TqDBGroup::kCreateMemberSql, nullptr, nullptr, nullptr);
        sqlite3_exec(db, TqDBGroup::kCreateMemberIndexSql, nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "delete from groupMember where dialogId=? ", -1, &remove, nullptr);
        // The column order here sets the bind numbers in store(): dialogId is 1 and
        // pinyinJsonOfName is 24. A column put in the middle moves the number of each one after
        // it.
        sqlite3_prepare_v2(
            db,
            "REPLACE INTO groupMember (dialogId, registered, loginName, userId, userDomain, "
            "userUniId, name, sign, photoResId, status, inviterUserUniId, forbitSmsDown, gagged, "
            "title, sequence, company, position, branchPath, roleCode, enterTime, enterCount, "
            "recordDomain, pinyinOfName, pinyinJsonOfName) VALUES "
            "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            -1, &replace, nullptr);
        // The star returns columns in the order of the table definition, and read() takes them by
        // index, so a change to that definition must be followed there.
        sqlite3_prepare_v2(db, "select * from groupMember where dialogid=? and (status!=1)", -1,
                           &select, nullptr);
    }

    static void text(sqlite3_stmt* s, int at, const std::optional<std::string>& value) {
        if (value) {
            // SQLite takes its own copy of the bytes, so the binding does not depend on how long
            // the caller's string lives. An empty string is stored as empty text, not as null.
            sqlite3_bind_text(s, at, value->data(), static_cast<int>(value->size()),
                              SQLITE_TRANSIENT);
        } else {
            // Resetting a statement keeps its old bindings, so a missing value must be bound as
            // null; otherwise the row would take the text of the member before it.
            sqlite3_bind_null(s, at);
        }
    }
    static std::optional<std::string> column(sqlite3_stmt* s, int at) {
        const auto* value = sqlite3_column_text(s, at);
        if (value == nullptr) {
            return std::nullopt;
        }
        // The length is asked for after the text, so it counts the bytes of that text form. The
        // copy is needed because SQLite's pointer is good only until the statement moves on.
        return std::string(reinterpret_cast<const char*>(value),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, at)));
    }

    bool store(const std::vector<TqModelGroupMember>& list) {
        sqlite3_exec(db, "begin exclusive transaction", nullptr, nullptr, nullptr);
        sqlite3_bind_text(remove, 1, kDialog, -1, SQLITE_STATIC);
        sqlite3_step(remove);
        sqlite3_reset(remove);
        bool ok = true;
        for (const auto& m : list) {
            sqlite3_stmt* s = replace;
            text(s, 1, m.dialogId);
            sqlite3_bind_int64(s, 2, m.registered);
            text(s, 3, m.loginName);
            sqlite3_bind_int64(s, 4, m.userId);
            text(s, 5, m.userDomain);
            text(s, 6, m.userUniId);
            text(s, 7, m.name);
            text(s, 8, m.sign);
            text(s, 9, m.photoResId);
            sqlite3_bind_int64(s, 10, m.status);
            text(s, 11, m.inviterUserUniId);
            sqlite3_bind_int64(s, 12, m.forbidSmsDown);
            sqlite3_bind_int64(s, 13, m.gagged);
            text(s, 14, m.title);
            sqlite3_bind_int64(s, 15, m.sequence);
            text(s, 16, m.company);
            text(s, 17, m.position);
            text(s, 18, m.branchPath);
            text(s, 19, m.roleCode);
            // An absent time or count is written as 0, so read() returns 0 for it and not an empty
            // optional.
            sqlite3_bind_int64(s, 20, m.enterTime.value_or(0));
            sqlite3_bind_int64(s, 21, m.enterCount.value_or(0));
            text(s, 22, m.recordDomain);
            text(s, 23, m.pinyinOfName);
            std::optional<std::string> pinyin;
            if (m.pinyinOfNameArray) {
                // The nested lists become one JSON text, for example {{"a","b"},{"c"}} becomes
                // [["a","b"],["c"]]. Without an array the column stays null, and read() then
                // leaves the field empty.
                pinyin = nlohmann::json(*m.pinyinOfNameArray).dump();
            }
            text(s, 24, pinyin);
            // The step stands before ok, so each member is still written after an earlier one
            // failed, while one failure keeps ok false.
            ok = sqlite3_step(s) == SQLITE_DONE && ok;
            sqlite3_reset(s);
        }
        // The commit is run before ok is looked at, so the transaction is closed even if a row
        // failed, and the caller still gets false.
        return sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }

    std::vector<TqModelGroupMember> read() {
        std::vector<TqModelGroupMember> out;
        sqlite3_bind_text(select, 1, kDialog, -1, SQLITE_STATIC);
        // The loop ends on any result but a row, so an error midway gives a shorter list, which
        // the callers' size check catches.
        while (sqlite3_step(select) == SQLITE_ROW) {
            sqlite3_stmt* s = select;
            auto& m = out.emplace_back();
            m.dialogId = column(s, 0);
            m.registered = sqlite3_column_int(s, 1);
            m.loginName = column(s, 2);
            m.userId = sqlite3_column_int64(s, 3);
            m.userDomain = column(s, 4);
            m.userUniId = column(s, 5);
            m.name = column(s, 6);
            m.sign = column(s, 7);
            m.photoResId = column(s, 8);
            m.status = sqlite3_column_int(s, 9);
            m.inviterUserUniId = column(s, 10);
            m.forbidSmsDown = sqlite3_column_int(s, 11);
            m.gagged = sqlite3_column_int(s, 12);
            m.title = column(s, 13);
            m.sequence = sqlite3_column_int(s, 14);
            m.company = column(s, 15);
            m.position = column(s, 16);
            m.branchPath = column(s, 17);
            m.roleCode = column(s, 18);
            // Values such as 1700000000000 do not fit in 32 bits, so this column needs the 64-bit
            // call.
            m.enterTime = sqlite3_column_int64(s, 19);
            m.enterCount = sqlite3_column_int64(s, 20);
            m.recordDomain = column(s, 21);
            m.pinyinOfName = column(s, 22);
            if (const auto pinyin = column(s, 23)) {
                m.pinyinOfNameArray =
                    nlohmann::json::parse(*pinyin).get<std::vector<std::vector<std::string>>>();
            }
        }
        // SQLite refuses new bindings on a statement that was stepped and not reset, so the next
        // read() depends on this.
        sqlite3_reset(select);
        return out;
    }
};

Raw& raw() {
    static Raw made;
    return made;
}

void BM_StoreMemberListRawSQLCipher(benchmark::State& state) {
    auto& r = raw();
    for (auto _ : state) {
        if (!r.store(members())) {
            state.SkipWithError("not stored");
        }
    }
}
BENCHMARK(BM_StoreMemberListRawSQLCipher)->Unit(benchmark::kMillisecond);

void BM_ReadSortedMemberListRawSQLCipher(benchmark::State& state) {
    auto& r = raw();
    r.store(members());
    for (auto _ : state) {
        auto list = r.read();
        sortForDisplay(list);
        if (list.size() != kMembers || !list.front().isCreator()) {
            state.SkipWithError("not read back");
        }
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_ReadSortedMemberListRawSQLCipher)->Unit(benchmark::kMillisecond);

// One thread that runs one task at a time for its caller, who waits.
class Worker {
public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so the worker cannot miss it between testing its condition and
            // going to sleep.
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void run(const std::function<void()>& task) {
        std::unique_lock lock(mutex_);
        // Only the address is kept. It stays valid because run() does not return until the worker
        // has cleared it. There is one slot, so callers must not overlap.
        task_ = &task;
        wake_.notify_all();
        done_.wait(lock, [&] { return task_ == nullptr; });
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The condition is tested before sleeping, so a task handed over before the thread got
            // here is still found. The mutex stays held while the task runs, so a task must not
            // call run() on the same worker, and an exception leaving it would end the program.
            wake_.wait(lock, [&] { return stop_ || task_ != nullptr; });
            if (stop_) {
                return;
            }
            (*task_)();
            // Clearing the pointer is what tells run() that the task is finished; the notification
            // only wakes it to look.
            task_ = nullptr;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void()>* task_ = nullptr;
    bool stop_ = false;
    // Declared last because members are built in declaration order: the thread starts in loop() at
    // once and needs the mutex, the conditions and the flags ready.
    std::thread thread_;
};

// The read itself runs off the benchmark thread, so compare wall time here: by default the
// library's CPU time counts only the thread running the loop.
void BM_ReadSortedMemberListRawSQLCipherOnAThread(benchmark::State& state) {
    auto& r = raw();
    r.store(members());
    // Made outside the loop, so starting and joining the thread are not timed, only the handover.
    Worker worker;
    for (auto _ : state) {
        std::vector<TqModelGroupMember> list;
        worker.run([&] { list = r.read(); });
        sortForDisplay(list);
        if (list.size() != kMembers || !list.front().isCreator()) {
            state.SkipWithError("not read back");
        }
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_ReadSortedMemberListRawSQLCipherOnAThread)->Unit(benchmark::kMillisecond);

}  // namespace
