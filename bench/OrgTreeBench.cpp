// The organisation directory in its keyed store, at 20,000 members in 1,000
// departments (the dev server's generated organisation, answered by its own
// code and read into the client's answer classes before timing):
//
//   BM_StoreTree*        the whole tree from its answers into an empty store,
//                        as the default data's sequence stores it (the old
//                        roots go; each node is looked up and inserted, each
//                        member replaced), in one transaction
//   BM_RefreshSweep*     one division opened again after the server renamed
//                        one of its departments: the refresh's sequence (the
//                        division marked fresh, its children marked, the
//                        members and nodes received stored, the marked ones
//                        swept) in one transaction, on the full store
//   BM_LoadChildren*     a department's sub-departments and member entries
//                        with their members, read for display (goal: 5 ms)
//
// Each beside its floor: the same statements through the bare SQLCipher
// calls on a store of its own with the same schema, key and journal,
// statements prepared once and kept, values bound from the same models and
// read back into plain values (the pinyin arrays through nlohmann-json on
// both sides). Times are wall times: our operations run on the store's
// queues, whose hand-offs are part of what a caller waits for.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "BenchSmokeFixtures.h"
#include "TqDB/Base/TqDBQueue.h"
#include "TqDB/Org/TqDBOrg.h"
#include "TqDevOrgStore.h"
#include "TqDevStore.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Org/TqOrgResponses.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Both sides encrypt their files with the same key, so neither gains from a different one.
constexpr const char* kKey = "org-bench-key";
constexpr std::int64_t kGamma = 1003;
constexpr const char* kDomain = "gamma.tuqora.test";

// The answers of the generated organisation, as the client reads them.
struct Answers {
    // The models are kept as parsed and passed on by const reference, so every pass of both sides
    // stores the same input.
    TqModelOrganization entity;
    std::vector<TqModelOrgStruct> nodes;
    std::vector<TqModelOrgMember> members;
    // Division 2's children, one department renamed.
    std::vector<TqModelOrgStruct> divisionNodes;
    std::vector<TqModelOrgMember> divisionMembers;
    // The third-level department with the most members.
    std::int64_t busiest = 0;
};

// Wraps the lists in a response body and converts it with the client's own class, so the models
// hold what the client would have read. The state code has to be added before the body is moved
// into the frame.
std::shared_ptr<TqRespQueryOrgDataByStructIdList> read(json lists) {
    auto frame = std::make_shared<TqResponsePackage>();
    lists["stateCode"] = 0;
    frame->setBody(std::move(lists));
    return frame->convertToClassObj<TqRespQueryOrgDataByStructIdList>();
}

// Built on first use and shared by all benchmarks. The development server's stores are local to
// the initialiser and go when it ends; the models remain.
const Answers& answers() {
    static const Answers made = [] {
        const fs::path dir = tqbench::benchHome() / "devserver";
        fs::create_directories(dir);
        std::string error;
        const fs::path fixtures = tqbench::smokeFixtures(TQ_BENCH_FIXTURES);
        auto store = TqDevStore::open(dir / "state.sqlite", fixtures, error);
        // Tried only if the first store opened. Either failure leaves orgs null and ends the
        // program, as nothing can be measured without the answers.
        auto orgs = store ? TqDevOrgStore::open(*store, fixtures, error) : nullptr;
        if (!orgs) {
            std::fprintf(stderr, "no dev server state: %s\n", error.c_str());
            std::abort();
        }
        Answers a;
        a.entity.parseJsonData(*orgs->entity(kGamma, kDomain));
        TqDevOrgAnswer all;
        // The root is added by itself, then what lies below it, both into one answer that is read
        // in a single step.
        orgs->addNode(kGamma, 1, kDomain, all);
        orgs->addChildren(kGamma, 1, true, kDomain, all);
        auto tree = read({{"orgStructList", all.structs}, {"orgMemberList", all.members}});
        a.nodes = std::move(*tree->orgStructList);
        a.members = std::move(*tree->orgMemberList);

        TqDevOrgAnswer division;
        orgs->addChildren(kGamma, 2, false, kDomain, division);
        // Changes the first child in the answer, so the refresh brings a row that differs from the
        // one stored with the full tree.
        division.structs[0]["name"] = "华北研发部";
        auto changed =
            read({{"orgStructList", division.structs}, {"orgMemberList", division.members}});
        a.divisionNodes = std::move(*changed->orgStructList);
        // A division need not have members directly below it, so an absent list is read as an
        // empty one.
        a.divisionMembers = changed->orgMemberList.value_or(std::vector<TqModelOrgMember>{});

        std::map<std::int64_t, int> perDepartment;
        for (const auto& node : a.nodes) {
            // Counts member entries whose code has three dashes, such as "1-2-3-4", under their
            // parent, which makes that parent a department of the third level.
            if (node.type == 1 && node.code &&
                std::count(node.code->begin(), node.code->end(), '-') == 3) {
                ++perDepartment[node.parentId];
            }
        }
        int most = 0;
        // The map runs through the ids in ascending order and the comparison is strict, so of two
        // equally full departments the one with the lower id is taken.
        for (const auto& [id, count] : perDepartment) {
            if (count > most) {
                most = count;
                a.busiest = id;
            }
        }
        return a;
    }();
    return made;
}

// A keyed store file with the directory's schema, made through the store.
std::shared_ptr<TqDBQueue> newStore(const fs::path& file, std::unique_ptr<TqDBOrg>& table) {
    // The write-ahead log and its shared-memory file go along with the database, since leftovers
    // would not belong to the new file. Names that do not exist are simply passed over.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(file.string() + suffix);
    }
    auto queue = TqDBQueue::databaseQueueWithPath(file, kKey);
    table = std::make_unique<TqDBOrg>(queue);
    // Creates the schema in one transaction. The raw side calls this function too, so both sides
    // work on the same tables and indexes.
    queue->inTransaction([&](TqDBConnection& db, bool&) { table->createTable(db); });
    return queue;
}

// --- Ours -------------------------------------------------------------------

void storeTree(TqDBOrg& table, const Answers& a) {
    // The entity is wrapped in a list of one; nodes and members are passed as they are.
    table.storeOrgDefaultData({a.entity}, a.nodes, a.members);
}

void BM_StoreTreeOurs(benchmark::State& state) {
    const auto& a = answers();
    const fs::path file = tqbench::benchHome() / "ours-store.db";
    for (auto _ : state) {
        // Each pass needs an empty store, because storing into a filled one would find the nodes
        // present. Making it is not timed.
        state.PauseTiming();
        std::unique_ptr<TqDBOrg> table;
        auto queue = newStore(file, table);
        state.ResumeTiming();
        storeTree(*table, a);
        state.PauseTiming();
        // Table and queue are both let go here, before the next pass deletes the file, and the
        // cost of that stays out of the time.
        table.reset();
        queue.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(a.nodes.size());
    state.counters["members"] = static_cast<double>(a.members.size());
}
// Five passes are enough for a run of this length, and wall time is used because the store works
// on its queues.
BENCHMARK(BM_StoreTreeOurs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

struct FullStore {
    std::unique_ptr<TqDBOrg> table;
    std::shared_ptr<TqDBQueue> queue;
    FullStore() {
        // newStore sets the table through its reference parameter, so it has to come before the
        // tree is stored.
        queue = newStore(tqbench::benchHome() / "ours-full.db", table);
        storeTree(*table, answers());
    }
};
// One filled store for the refresh and the load benchmark. It is kept for the whole run, so a load
// after a refresh reads the tree as the refresh left it.
FullStore& fullStore() {
    static FullStore store;
    return store;
}

void BM_RefreshSweepOurs(benchmark::State& state) {
    const auto& a = answers();
    auto& store = fullStore();
    for (auto _ : state) {
        // Every pass applies the same answer. The first one brings the new name; later ones write
        // the same rows again, so the passes stay comparable.
        store.table->refreshChildrenOfStruct(2, a.divisionNodes, a.divisionMembers);
    }
    state.counters["children"] = static_cast<double>(a.divisionNodes.size());
}
BENCHMARK(BM_RefreshSweepOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadChildrenOurs(benchmark::State& state) {
    const auto& a = answers();
    auto& store = fullStore();
    std::size_t shown = 0;
    for (auto _ : state) {
        // Two separate reads, as for the page: departments first, then the member entries with
        // their members.
        auto departments = store.table->childrenOrgNodeWithParentId(a.busiest);
        auto members = store.table->childrenOrgMemberWithParentId(a.busiest);
        shown = departments.size() + members.size();
        benchmark::DoNotOptimize(members.data());
    }
    // The raw benchmark reports the same counter, which shows whether both read the same number of
    // rows.
    state.counters["rows"] = static_cast<double>(shown);
}
BENCHMARK(BM_LoadChildrenOurs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- The floor ----------------------------------------------------------------

// One keyed connection with its statements prepared once.
class Raw {
public:
    explicit Raw(const fs::path& file) {
        db_ = tqbench::openRawSQLCipher(file, kKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    }
    // Every kept statement is finalised before the connection is closed, as SQLite would otherwise
    // refuse to close it.
    ~Raw() {
        for (auto& [sql, stmt] : statements_) {
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db_);
    }
    // A copy would finalise the same statements and close the same connection a second time.
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    // Prepares a statement on its first use and afterwards returns the same one, ready for new
    // values. The result is shared by all callers with the same SQL, so asking for it again ends a
    // read still going on with it.
    sqlite3_stmt* statement(const char* sql) {
        // The map compares the pointer and not the text, so the SQL has to be a string literal,
        // whose address stays the same from call to call. A new entry starts as null and is filled
        // in by the prepare below.
        auto& stmt = statements_[sql];
        if (stmt == nullptr) {
            sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        } else {
            // Reset comes first because a statement in use accepts no bindings. Clearing them
            // makes a parameter that is not bound again NULL instead of the previous row's value.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
        return stmt;
    }
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_;
};

void bindText(sqlite3_stmt* s, int i, const std::optional<std::string>& text) {
    if (text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once. The pinyin text bound in
        // rawReplaceMember is a temporary that is gone before the statement runs, so a borrowed
        // pointer would dangle.
        sqlite3_bind_text(s, i, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
        // An absent text is stored as NULL, which stays distinct from an empty one.
        sqlite3_bind_null(s, i);
    }
}
void step(sqlite3_stmt* s) {
    // Runs the statement to its end and drops any rows. The next call of statement() with the same
    // SQL resets it.
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
}

std::optional<std::string> pinyinJson(const TqModelOrgMember& m) {
    // No array gives NULL in the column, not the text of an empty list.
    if (!m.pinyinOfNameArray) {
        return std::nullopt;
    }
    return json(*m.pinyinOfNameArray).dump();
}

// Writes one member over any row it conflicts with. The bindings have to follow the column list
// exactly, since the 33 values are matched by position alone.
void rawReplaceMember(Raw& raw, const TqModelOrgMember& m) {
    auto* s = raw.statement(
        "REPLACE INTO organizationMember (memberId, userId, userUniId, orgId, name, company, path, "
        "position, mobile, telephone, email, fax, address, photoResId, roleCode, seq, registered, "
        "createTime, modifyTime, busiTags, posiTags, contactExs, visibleFlag, secondPosition, "
        "serialNumber, recordDomain, status, privateMessage, nation, birthday, politicsStatus, "
        "pinyinOfName, pinyinJsonOfName) VALUES "
        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // SQLite numbers parameters from 1, so the counter is raised before each use.
    int i = 0;
    sqlite3_bind_int64(s, ++i, m.memberId);
    sqlite3_bind_int64(s, ++i, m.userId);
    bindText(s, ++i, m.userUniId);
    sqlite3_bind_int64(s, ++i, m.orgId);
    // Covers parameters 5 to 15, name to roleCode. The list holds pointers so that the optional
    // strings are not copied.
    for (const auto* text : {&m.name, &m.company, &m.path, &m.position, &m.mobile, &m.telephone,
                             &m.email, &m.fax, &m.address, &m.photoResId, &m.roleCode}) {
        bindText(s, ++i, *text);
    }
    sqlite3_bind_int64(s, ++i, m.seq);
    sqlite3_bind_int64(s, ++i, m.registered);
    sqlite3_bind_int64(s, ++i, m.createTime);
    sqlite3_bind_int64(s, ++i, m.modifyTime);
    bindText(s, ++i, m.busiTagsStr);
    bindText(s, ++i, m.posiTagsStr);
    bindText(s, ++i, m.contactExsStr);
    sqlite3_bind_int64(s, ++i, m.visibleFlag);
    bindText(s, ++i, m.secondPosition);
    bindText(s, ++i, m.serialNumber);
    bindText(s, ++i, m.recordDomain);
    sqlite3_bind_int64(s, ++i, m.status);
    // Goes into the column privateMessage; the member and the column have different names.
    sqlite3_bind_int64(s, ++i, m.sendTuqora);
    bindText(s, ++i, m.nation);
    sqlite3_bind_int64(s, ++i, m.birthday);
    bindText(s, ++i, m.politicsStatus);
    bindText(s, ++i, m.pinyinOfName);
    bindText(s, ++i, pinyinJson(m));
    step(s);
}

// The node's columns from parentId to nameGroup, from `first` on.
int bindNode(sqlite3_stmt* s, int first, const TqModelOrgStruct& n) {
    // Fifteen values are bound and the next free parameter is returned: from 1 on that is 16, from
    // 2 on it is 17. Callers place the values that follow by this result.
    int i = first;
    sqlite3_bind_int64(s, i++, n.parentId);
    sqlite3_bind_int64(s, i++, n.orgId);
    bindText(s, i++, n.name);
    bindText(s, i++, n.code);
    sqlite3_bind_int64(s, i++, n.status);
    sqlite3_bind_int64(s, i++, n.type);
    sqlite3_bind_int64(s, i++, n.orgMemberId);
    sqlite3_bind_int64(s, i++, n.seq);
    sqlite3_bind_int64(s, i++, n.createTime);
    sqlite3_bind_int64(s, i++, n.modifyTime);
    bindText(s, i++, n.path);
    sqlite3_bind_int64(s, i++, n.level);
    // The column needDelete. Storing a node thereby always clears its deletion mark, which the
    // sweep in rawRefresh depends on.
    sqlite3_bind_int64(s, i++, 0);
    sqlite3_bind_int64(s, i++, n.selected ? 1 : 0);
    sqlite3_bind_int64(s, i++, n.group);
    return i;
}

void rawStoreTree(Raw& raw, const Answers& a) {
    // One transaction around the whole tree, so there is a single commit and not one per row.
    raw.exec("begin exclusive transaction");
    // Old roots go first; a root is a node whose parent is 0. Run after the nodes, this would
    // delete the new root.
    step(raw.statement("DELETE FROM organizationTree WHERE parentId = 0"));
    const auto& o = a.entity;
    auto* org = raw.statement(
        "REPLACE INTO organization (orgId, userId, loginName, name, contact, contactMobile, "
        "email, homepage, photoResId, orgInfoUrl, description, status, createTime, modifyTime, "
        "searchUnvisibleMember) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_bind_int64(org, 1, o.orgId);
    sqlite3_bind_int64(org, 2, o.userId);
    // The loop raises it before each use, so its nine texts land on parameters 3 to 11 and status
    // follows as 12.
    int i = 2;
    for (const auto* text : {&o.loginName, &o.name, &o.contact, &o.contactWay, &o.email,
                             &o.homepage, &o.photoResId, &o.orgInfoResId, &o.descr}) {
        bindText(org, ++i, *text);
    }
    sqlite3_bind_int64(org, 12, o.status);
    sqlite3_bind_int64(org, 13, o.createTime);
    sqlite3_bind_int64(org, 14, o.modifyTime);
    sqlite3_bind_int64(org, 15, o.searchUnvisibleMember);
    step(org);
    for (const auto& n : a.nodes) {
        // Looked up for every node, although a new store has none, because the sequence being
        // compared does the same.
        auto* find = raw.statement("SELECT needRefresh FROM organizationTree WHERE structId = ?");
        sqlite3_bind_int64(find, 1, n.structId);
        const bool exists = sqlite3_step(find) == SQLITE_ROW;
        // A node already stored keeps its refresh flag and a new one starts with 1. The value has
        // to be read before the reset, which ends access to the row.
        const auto needRefresh = exists ? sqlite3_column_int(find, 0) : 1;
        sqlite3_reset(find);
        if (exists) {
            auto* update = raw.statement(
                "UPDATE organizationTree SET parentId = ?, orgId = ?, name = ?, code = ?, status = "
                "?, type = ?, memberId = ?, seq = ?, createTime = ?, modifyTime = ?, path = ?, "
                "level = ?, needDelete = ?, selected = ?, nameGroup = ?, needRefresh = ? WHERE "
                "structId = ?");
            // The node's values take parameters 1 to 15, so the flag becomes 16 and the id in the
            // WHERE clause 17.
            const int next = bindNode(update, 1, n);
            sqlite3_bind_int64(update, next, needRefresh);
            sqlite3_bind_int64(update, next + 1, n.structId);
            step(update);
        } else {
            auto* insert = raw.statement(
                "INSERT INTO organizationTree (structId, parentId, orgId, name, code, status, "
                "type, memberId, seq, createTime, modifyTime, path, level, needDelete, selected, "
                "nameGroup, needRefresh) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
            sqlite3_bind_int64(insert, 1, n.structId);
            // The inner call binds parameters 2 to 16 and returns 17, the place of needRefresh,
            // which is set to 1 for a new node.
            sqlite3_bind_int64(insert, bindNode(insert, 2, n), 1);
            step(insert);
        }
    }
    for (const auto& m : a.members) {
        rawReplaceMember(raw, m);
    }
    raw.exec("commit");
}

// Mark and sweep over one parent's children. They are marked first, the received nodes are written
// with the mark cleared, and what is still marked was not in the answer and is deleted along with
// what lies below it.
void rawRefresh(Raw& raw, std::int64_t parentId, const std::vector<TqModelOrgStruct>& nodes,
                const std::vector<TqModelOrgMember>& members) {
    raw.exec("begin exclusive transaction");
    auto* fresh = raw.statement("UPDATE organizationTree SET needRefresh = ? WHERE structId = ?");
    // The parent has just been answered, so its refresh flag goes to 0.
    sqlite3_bind_int64(fresh, 1, 0);
    sqlite3_bind_int64(fresh, 2, parentId);
    step(fresh);
    // Has to run before the received nodes are written; afterwards it would mark those as well and
    // the sweep would delete them.
    auto* mark = raw.statement("UPDATE organizationTree SET needDelete = 1 WHERE parentId = ?");
    sqlite3_bind_int64(mark, 1, parentId);
    step(mark);
    for (const auto& m : members) {
        rawReplaceMember(raw, m);
    }
    for (const auto& n : nodes) {
        // needRefresh is missing from this column list, so a replaced row does not keep its old
        // flag but gets the column's default.
        auto* replace = raw.statement(
            "REPLACE into organizationTree(structId, parentId, orgId, name, code, status, type, "
            "memberId, seq, createTime, modifyTime, path ,level, needDelete, selected, nameGroup) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_bind_int64(replace, 1, n.structId);
        bindNode(replace, 2, n);
        step(replace);
    }
    // The codes are collected before anything is changed, because the updates below write to the
    // table this query is reading. Where the answer named every child, the list is normally empty.
    std::vector<std::string> codes;
    auto* marked =
        raw.statement("select code from organizationTree where needDelete = 1 and type= 0");
    while (sqlite3_step(marked) == SQLITE_ROW) {
        codes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(marked, 0)));
    }
    for (const auto& code : codes) {
        auto* below = raw.statement(
            "UPDATE organizationTree SET needDelete = 1 WHERE code = ?1 OR substr(code, 1, "
            "length(?2)) = ?2");
        // The dash keeps siblings apart: for code "1-2" the prefix "1-2-" matches "1-2-7" but not
        // "1-20". The department itself, and entries sharing its code, are caught by the equality.
        const std::string prefix = code + "-";
        sqlite3_bind_text(below, 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(below, 2, prefix.data(), static_cast<int>(prefix.size()),
                          SQLITE_TRANSIENT);
        step(below);
    }
    // Removes nodes only; the rows in organizationMember stay.
    step(raw.statement("DELETE FROM organizationTree WHERE needDelete = 1"));
    raw.exec("commit");
}

// A row's columns as plain values.
struct RawRow {
    // Numbers and texts go into separate lists, each in column order, so a value's position is not
    // its column number.
    std::vector<std::int64_t> numbers;
    std::vector<std::optional<std::string>> texts;
    json pinyin;
};

void readRow(sqlite3_stmt* s, RawRow& row) {
    const int columns = sqlite3_column_count(s);
    // Emptied first, so a row object can be filled again without keeping old values.
    row.numbers.clear();
    row.texts.clear();
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER:
                row.numbers.push_back(sqlite3_column_int64(s, c));
                break;
            case SQLITE_TEXT:
                row.texts.emplace_back(
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                static_cast<std::size_t>(sqlite3_column_bytes(s, c))));
                break;
            // NULL lands here and becomes an empty optional among the texts, so it still counts as
            // a value read.
            default:
                row.texts.emplace_back();
                break;
        }
    }
}

void BM_StoreTreeRawSQLCipher(benchmark::State& state) {
    const auto& a = answers();
    const fs::path file = tqbench::benchHome() / "raw-store.db";
    for (auto _ : state) {
        state.PauseTiming();
        {
            // Made by our own store class to get the same schema. The block ends its hold on the
            // file before the bare connection opens it.
            std::unique_ptr<TqDBOrg> schema;
            newStore(file, schema);
        }
        auto raw = std::make_unique<Raw>(file);
        state.ResumeTiming();
        rawStoreTree(*raw, a);
        state.PauseTiming();
        // Finalising the statements and closing the connection stay out of the time, as the
        // teardown does on our side.
        raw.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreTreeRawSQLCipher)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The statics run in the order written, once each. newStore deletes and recreates the file, so it
// must finish before the connection is opened, and the tree is stored through that connection
// afterwards.
Raw& rawFull() {
    static const bool made = [] {
        std::unique_ptr<TqDBOrg> schema;
        newStore(tqbench::benchHome() / "raw-full.db", schema);
        return true;
    }();
    (void)made;
    static Raw raw(tqbench::benchHome() / "raw-full.db");
    static const bool stored = [] {
        rawStoreTree(raw, answers());
        return true;
    }();
    (void)stored;
    return raw;
}

void BM_RefreshSweepRawSQLCipher(benchmark::State& state) {
    const auto& a = answers();
    auto& raw = rawFull();
    for (auto _ : state) {
        // Division 2 with the same answer as on our side. The tree was stored in rawFull, outside
        // the timed loop.
        rawRefresh(raw, 2, a.divisionNodes, a.divisionMembers);
    }
}
BENCHMARK(BM_RefreshSweepRawSQLCipher)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadChildrenRawSQLCipher(benchmark::State& state) {
    const auto& a = answers();
    auto& raw = rawFull();
    std::size_t shown = 0;
    for (auto _ : state) {
        // A new list for every pass, so its allocations are timed like those of the lists our
        // store returns.
        std::vector<RawRow> rows;
        auto* departments = raw.statement(
            "SELECT ALL * FROM organizationTree WHERE parentId = ? and type = ? ORDER BY seq ASC");
        sqlite3_bind_int64(departments, 1, a.busiest);
        // Type 0 picks departments; the member query below binds 1 for member entries.
        sqlite3_bind_int64(departments, 2, 0);
        while (sqlite3_step(departments) == SQLITE_ROW) {
            readRow(departments, rows.emplace_back());
        }
        auto* members = raw.statement(
            "SELECT ALL * FROM organizationTree a INNER JOIN organizationMember b ON a.memberId = "
            "b.memberId WHERE a.parentId = ? and a.type = ? and (b.visibleFlag is null or "
            "b.visibleFlag < ? or b.visibleFlag >=1000) ORDER BY a.code ASC, a.seq ASC, "
            "b.pinyinOfName ASC");
        sqlite3_bind_int64(members, 1, a.busiest);
        sqlite3_bind_int64(members, 2, 1);
        // The visibility limit: members with a flag from 2 to 999 are left out, those with none, a
        // lower or a higher one are read.
        sqlite3_bind_int64(members, 3, 2);
        while (sqlite3_step(members) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            readRow(members, row);
            // The pinyin list is taken from the last column of the joined row, and NULL there is
            // skipped. The parse is told not to throw, so malformed text gives a discarded value.
            if (const auto* text =
                    sqlite3_column_text(members, sqlite3_column_count(members) - 1)) {
                row.pinyin = json::parse(reinterpret_cast<const char*>(text), nullptr, false);
            }
        }
        shown = rows.size();
        // Keeps the rows in use, so that the compiler cannot drop the work of reading them.
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(shown);
}
BENCHMARK(BM_LoadChildrenRawSQLCipher)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
