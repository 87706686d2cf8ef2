// The contact table under a synchronisation of 2,000 contacts: replacing
// the whole list in one transaction and reading it back into the models,
// beside the floors: the same statements with the bare sqlite3 calls on a
// keyed SQLCipher file of the same schema in WAL mode, one prepared
// statement reused, the pinyin readings written and read as JSON text
// with nlohmann-json, the rows read into plain structs.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "TqDB/Contact/TqDBContact.h"

namespace {

// Both read benchmarks compare the size of their result with this, and all four count their items
// by it, so the data and the checks change together.
constexpr int kContacts = 2000;
constexpr const char* kKey = "bench-key";

// The moduli in makeContacts are the lengths of these two arrays, 10 and 11, and have to follow
// any change here. As they share no factor, the names repeat only after 110 contacts: number 10 is
// 张晓明, and number 110 is 张伟 again, as number 0 was.
const char* const kSurnames[] = {"张", "李", "王", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
const char* const kGiven[] = {"伟", "娜", "芳", "洋", "敏", "静", "磊", "强", "军", "丽", "晓明"};

// Every contactUniId has to differ: the raw table has a unique index on it, and a repeated value
// would make "replace into" delete the earlier row, leaving fewer than kContacts. The last one, i
// = 1999, gets contactId 901999 and "u31999".
std::vector<TqModelContact> makeContacts() {
    std::vector<TqModelContact> out;
    for (int i = 0; i < kContacts; ++i) {
        TqModelContact c;
        c.contactId = 900000 + static_cast<std::uint64_t>(i);
        c.sourceType = 1;
        c.orgId = 1001;
        c.orgMemberId = 30000 + static_cast<std::uint64_t>(i);
        c.ownerUserId = 20001;
        c.mobile = "139" + std::to_string(10000000 + i);
        c.contactUserId = 30000 + static_cast<std::uint64_t>(i);
        c.contactDomain = "alpha.tuqora.test";
        c.contactUniId = "u" + std::to_string(30000 + i);
        c.name = std::string(kSurnames[i % 10]) + kGiven[i % 11];
        c.photoResId = "res-photo-" + std::to_string(i);
        c.position = "工程师";
        c.branchPath = "阿尔法科技-研发部-客户端组";
        c.remarks = "";
        c.createTime = c.modifyTime = c.contactTime = 1700000000000 + static_cast<std::uint64_t>(i);
        c.registered = 1;
        c.recordDomain = "alpha.tuqora.test";
        // Comes after the name is set and before the move, which leaves c unusable.
        c.computePinyin();
        out.push_back(std::move(c));
    }
    return out;
}

// Built once, at the first call. Both stores call it from their constructors, before any timed
// loop, so making the models and their pinyin costs no benchmark time.
const std::vector<TqModelContact>& contacts() {
    static const auto made = makeContacts();
    return made;
}

// The table on a keyed store of its own.
struct Table {
    std::shared_ptr<TqDBQueue> queue;
    std::unique_ptr<TqDBContact> table;
    Table() {
        queue = TqDBQueue::databaseQueueWithPath(tqbench::benchHome() / "contacts.db", kKey);
        table = std::make_unique<TqDBContact>(queue);
        // The table has to exist before replaceAllContacts below can fill it.
        queue->inTransaction([&](TqDBConnection& db, bool&) { table->createTable(db); });
        // Filled at once, so the read benchmark has its rows even when a filter runs it alone, and
        // the first timed replacement already has 2,000 rows to delete.
        table->replaceAllContacts(contacts());
    }
};

Table& table() {
    static Table made;
    return made;
}

// The same schema on a file of its own, through the bare calls.
struct Raw {
    // Both statements stay prepared as long as the process runs, so no timed run pays for
    // compiling SQL.
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* select = nullptr;
    Raw() {
        const auto path = (tqbench::benchHome() / "contacts-raw.db").string();
        db = tqbench::openRawSQLCipher(path, kKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // The table comes before the indexes and both statements: SQLite compiles a statement
        // against the schema as it stands, and naming a missing table would leave the handle null.
        sqlite3_exec(db, TqDBContact::kCreateContactSql, nullptr, nullptr, nullptr);
        sqlite3_exec(
            db,
            "CREATE UNIQUE INDEX contact_contactUniId_index ON contact('contactUniId' ASC);"
            "CREATE INDEX contact_contactTime_index ON contact('contactTime' DESC)",
            nullptr, nullptr, nullptr);
        // The 23 columns and placeholders stand in the order of the bind numbers in replace(). A
        // column added here needs its placeholder, its bind and its read in the raw read
        // benchmark.
        sqlite3_prepare_v2(
            db,
            "replace into contact (id,sourceType, marked, orgId, orgMemberId, "
            "ownerUserId,mobile,contactUserId,contactDomain,contactUniId,name,"
            "photoResId, position,branchPath, remarks,createTime, modifyTime,"
            "registered,status,recordDomain,contactTime,pinyinOfName,"
            "pinyinJsonOfName) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            -1, &insert, nullptr);
        // The rows are read by position, so the reading code depends on the order in which
        // kCreateContactSql declares the columns.
        sqlite3_prepare_v2(db, "SELECT * FROM contact", -1, &select, nullptr);
        replace();
    }
    // An absent value is stored as NULL, an empty string as text of length zero. SQLITE_STATIC
    // makes SQLite keep the pointer instead of a copy, so the bytes must stay in place until the
    // row has been stepped.
    static void text(sqlite3_stmt* s, int at, const std::optional<std::string>& value) {
        if (value) {
            sqlite3_bind_text(s, at, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_null(s, at);
        }
    }
    // SQLite's integers are signed 64-bit; a value of 2^63 or more would be stored as a negative
    // number.
    static std::int64_t n(std::uint64_t value) { return static_cast<std::int64_t>(value); }
    // True only if the delete, each insert and the commit succeeded. The single transaction spares
    // a commit for each of the 2,000 rows.
    bool replace() {
        sqlite3_exec(db, "begin exclusive transaction", nullptr, nullptr, nullptr);
        bool ok = sqlite3_exec(db, "DELETE FROM contact", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (const auto& c : contacts()) {
            // Held in a local of the loop body because text() binds its bytes without a copy: it
            // has to outlive the step below.
            const std::optional<std::string> pinyin =
                c.pinyinOfNameArray ? std::optional(nlohmann::json(*c.pinyinOfNameArray).dump())
                                    : std::nullopt;
            sqlite3_bind_int64(insert, 1, n(c.contactId));
            sqlite3_bind_int(insert, 2, c.sourceType);
            sqlite3_bind_int(insert, 3, c.marked);
            sqlite3_bind_int64(insert, 4, n(c.orgId));
            sqlite3_bind_int64(insert, 5, n(c.orgMemberId));
            sqlite3_bind_int64(insert, 6, n(c.ownerUserId));
            text(insert, 7, c.mobile);
            sqlite3_bind_int64(insert, 8, n(c.contactUserId));
            text(insert, 9, c.contactDomain);
            text(insert, 10, c.contactUniId);
            text(insert, 11, c.name);
            text(insert, 12, c.photoResId);
            text(insert, 13, c.position);
            text(insert, 14, c.branchPath);
            text(insert, 15, c.remarks);
            sqlite3_bind_int64(insert, 16, n(c.createTime));
            sqlite3_bind_int64(insert, 17, n(c.modifyTime));
            sqlite3_bind_int(insert, 18, c.registered);
            sqlite3_bind_int(insert, 19, c.status);
            text(insert, 20, c.recordDomain);
            sqlite3_bind_int64(insert, 21, n(c.contactTime));
            text(insert, 22, c.pinyinOfName);
            text(insert, 23, pinyin);
            // The step stands left of "&& ok", so it still runs after an earlier row has failed.
            ok = sqlite3_step(insert) == SQLITE_DONE && ok;
            // A statement that has been stepped refuses new binds until it is reset.
            sqlite3_reset(insert);
        }
        // The commit is likewise evaluated first, so it is issued whatever ok says.
        return sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }
};

Raw& raw() {
    static Raw made;
    return made;
}

// What a careful caller keeps of a row.
struct PlainContact {
    std::int64_t id = 0, orgId = 0, orgMemberId = 0, ownerUserId = 0, contactUserId = 0,
                 createTime = 0, modifyTime = 0, contactTime = 0;
    int sourceType = 0, marked = 0, registered = 0, status = 0;
    std::optional<std::string> mobile, contactDomain, contactUniId, name, photoResId, position,
        branchPath, remarks, recordDomain, pinyinOfName;
    // Stays empty when the column is NULL or its text is not a JSON array.
    std::vector<std::vector<std::string>> pinyin;
};

// The text pointer holds only until the next step or reset, hence the copy. The length is asked
// after the text, so it counts the bytes of the UTF-8 form.
std::optional<std::string> column(sqlite3_stmt* s, int at) {
    const auto* value = sqlite3_column_text(s, at);
    return value ? std::optional<std::string>(std::in_place, reinterpret_cast<const char*>(value),
                                              static_cast<std::size_t>(sqlite3_column_bytes(s, at)))
                 : std::nullopt;
}

// Each run deletes and rewrites the same list, so the table is equally large at the start of every
// iteration.
void BM_ReplaceContacts(benchmark::State& state) {
    auto& t = table();
    for (auto _ : state) {
        if (!t.table->replaceAllContacts(contacts())) {
            state.SkipWithError("the contacts were not stored");
        }
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ReplaceContacts)->Unit(benchmark::kMillisecond);

void BM_ReplaceContactsRawFloor(benchmark::State& state) {
    auto& r = raw();
    for (auto _ : state) {
        if (!r.replace()) {
            state.SkipWithError("the contacts were not stored");
        }
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ReplaceContactsRawFloor)->Unit(benchmark::kMillisecond);

void BM_ReadAllContacts(benchmark::State& state) {
    auto& t = table();
    for (auto _ : state) {
        const auto all = t.table->allContacts();
        // The size is compared first, which keeps back() away from an empty vector. Looking for
        // the readings on the last row shows that the pinyin was read as well.
        if (all.size() != kContacts || !all.back().pinyinOfNameArray) {
            state.SkipWithError("the contacts were not read");
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ReadAllContacts)->Unit(benchmark::kMillisecond);

void BM_ReadAllContactsRawFloor(benchmark::State& state) {
    auto& r = raw();
    for (auto _ : state) {
        std::vector<PlainContact> all;
        // Deferred takes no lock until the first step reads.
        sqlite3_exec(r.db, "begin deferred transaction", nullptr, nullptr, nullptr);
        while (sqlite3_step(r.select) == SQLITE_ROW) {
            auto* s = r.select;
            PlainContact c;
            // Columns count from 0 where binds count from 1: contactTime is bound at 21 and read
            // at 20.
            c.id = sqlite3_column_int64(s, 0);
            c.sourceType = sqlite3_column_int(s, 1);
            c.marked = sqlite3_column_int(s, 2);
            c.orgId = sqlite3_column_int64(s, 3);
            c.orgMemberId = sqlite3_column_int64(s, 4);
            c.ownerUserId = sqlite3_column_int64(s, 5);
            c.mobile = column(s, 6);
            c.contactUserId = sqlite3_column_int64(s, 7);
            c.contactDomain = column(s, 8);
            c.contactUniId = column(s, 9);
            c.name = column(s, 10);
            c.photoResId = column(s, 11);
            c.position = column(s, 12);
            c.branchPath = column(s, 13);
            c.remarks = column(s, 14);
            c.createTime = sqlite3_column_int64(s, 15);
            c.modifyTime = sqlite3_column_int64(s, 16);
            c.registered = sqlite3_column_int(s, 17);
            c.status = sqlite3_column_int(s, 18);
            c.recordDomain = column(s, 19);
            c.contactTime = sqlite3_column_int64(s, 20);
            c.pinyinOfName = column(s, 21);
            if (const auto text = column(s, 22)) {
                // With exceptions off, malformed text gives a discarded value, for which
                // is_array() is false.
                const auto parsed = nlohmann::json::parse(*text, nullptr, false);
                if (parsed.is_array()) {
                    c.pinyin = parsed.get<std::vector<std::vector<std::string>>>();
                }
            }
            all.push_back(std::move(c));
        }
        // Puts the shared statement back at its start for the next iteration.
        sqlite3_reset(r.select);
        sqlite3_exec(r.db, "commit", nullptr, nullptr, nullptr);
        if (all.size() != kContacts || all.back().pinyin.empty()) {
            state.SkipWithError("the contacts were not read");
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ReadAllContactsRawFloor)->Unit(benchmark::kMillisecond);

}  // namespace
