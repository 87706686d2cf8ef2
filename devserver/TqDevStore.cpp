/*
 * Keeps the server's organisations, users, memberships, sessions and added numbers in one SQLite
 * database. open() is the way in: it creates or opens the file, checks an existing one before
 * touching it, makes the tables, and seeds a new file from JSON fixtures. After that, the lookups
 * prepare a statement on the shared connection, bind their values and turn rows into plain structs
 * through readOrg() and readUser(). Other areas share the same connection through openArea(),
 * which tells them whether their own tables still need seeding. Nothing here locks, so calls must
 * stay on the one queue that owns the store.
 */
#include "TqDevStore.h"

#include <sqlcipher/sqlite3.h>

#include <nlohmann/json.hpp>
#include <string_view>

#include "Platform/TqFileIO.h"
#include "TqDevCrypto.h"
#include "TqDevJson.h"
#include "TqDevSql.h"
#include "TqProtocol/Util/QrLog.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Runs at every start, which IF NOT EXISTS allows. A table that is already there stays as it is,
// so a column added here would not reach older databases. Note that users.mobile is not unique:
// one number may have a record per organisation, while members allows one place per user and
// organisation.
constexpr const char* kStoreSchema = R"sql(
CREATE TABLE IF NOT EXISTS orgs (
  org_id INTEGER PRIMARY KEY, domain TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  server_identity TEXT NOT NULL, server_name TEXT NOT NULL, encrypt_type INTEGER NOT NULL,
  open_api_server TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS users (
  user_id INTEGER PRIMARY KEY, user_uni_id TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  mobile TEXT NOT NULL, mobile_md5 TEXT NOT NULL, password_hash BLOB NOT NULL,
  svalue TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS structs (
  org_id INTEGER NOT NULL, struct_id INTEGER NOT NULL, parent_id INTEGER NOT NULL,
  name TEXT NOT NULL, sort INTEGER NOT NULL, PRIMARY KEY (org_id, struct_id));
CREATE TABLE IF NOT EXISTS members (
  org_id INTEGER NOT NULL, user_id INTEGER NOT NULL, struct_id INTEGER NOT NULL,
  title TEXT NOT NULL DEFAULT '', PRIMARY KEY (org_id, user_id));
CREATE TABLE IF NOT EXISTS sessions (
  session_id TEXT PRIMARY KEY, org_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  session_key BLOB NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS added_numbers (
  org_id INTEGER NOT NULL, mobile TEXT NOT NULL, mobile_md5 TEXT NOT NULL, name TEXT NOT NULL,
  struct_id INTEGER NOT NULL, title TEXT NOT NULL DEFAULT '', PRIMARY KEY (org_id, mobile));
)sql";

// The tables a seeded database holds; tables added later are made at start.
constexpr const char* kTables[] = {"orgs", "users", "structs", "members", "sessions"};

}  // namespace

namespace {

// Callers append their own WHERE or ORDER BY. readOrg() picks the columns by position, 0 to 6, so
// a change of order here has to be made there as well.
constexpr const char* kOrgColumns =
    "SELECT org_id, domain, name, server_identity, server_name, encrypt_type, open_api_server "
    "FROM orgs";
// Read by position in readUser(). The mobile_md5 column is left out because it serves only to
// search by and has no field in TqDevUser.
constexpr const char* kUserColumns =
    "SELECT user_id, user_uni_id, name, mobile, password_hash, svalue FROM users";

// Needs a statement that stands on a row of kOrgColumns.
template <class S>
TqDevOrg readOrg(S& s) {
    // Braces refuse a silent narrowing from 64 bits to int, hence the cast for the encryption
    // type.
    return TqDevOrg{s.integer(0), s.text(1), s.text(2),
                    s.text(3),    s.text(4), static_cast<int>(s.integer(5)),
                    s.text(6)};
}

// A template because it is given local statements as well as the one userById() takes from the
// statement cache.
template <class S>
TqDevUser readUser(S& s) {
    return TqDevUser{s.integer(0), s.text(1), s.text(2), s.text(3), s.blob(4), s.text(5)};
}

// The tables an area's schema makes.
std::vector<std::string> schemaTables(std::string_view schema) {
    // The match is literal, so an area's schema must spell its statements exactly like this,
    // capitals and single spaces included. A table declared in another way would go unnoticed by
    // openArea().
    constexpr std::string_view kCreate = "CREATE TABLE IF NOT EXISTS ";
    std::vector<std::string> tables;
    for (auto at = schema.find(kCreate); at != std::string_view::npos;
         at = schema.find(kCreate, at)) {
        // Moves past the prefix to the first letter of the name, which is also where the next
        // search starts, so the same statement is not found twice.
        at += kCreate.size();
        // For "CREATE TABLE IF NOT EXISTS orgs (" the name ends at the blank before the
        // parenthesis, giving "orgs".
        const auto end = schema.find_first_of(" (\n", at);
        tables.emplace_back(schema.substr(at, end - at));
    }
    return tables;
}

// Two names "a" and "b" give "a, b"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        out += (out.empty() ? "" : ", ") + name;
    }
    return out;
}

// Whatever goes wrong with a state file that exists, the way out is the same.
std::string faultIn(const fs::path& file, const std::string& problem) {
    return file.string() + ": " + problem +
           ". To start afresh, stop the server and delete that file; the next start "
           "seeds it again from the fixtures (sessions given out are lost)";
}

}  // namespace

// Takes over the connection: the destructor closes it. `created` must tell whether the file was
// absent before it was opened, as seedFault() words its message by it.
TqDevStore::TqDevStore(sqlite3* db, fs::path file, bool created)
    : db_(db),
      statements_(std::make_unique<TqDevStatementCache>(db)),
      file_(std::move(file)),
      created_(created) {}

std::string TqDevStore::fault(const std::string& problem) const { return faultIn(file_, problem); }

// Looks up the tables before running the schema, since afterwards they would all exist and a new
// area could not be told from an old one. With three tables in the schema, three missing means new
// (true), none missing means known (false), and one or two missing is an error.
std::optional<bool> TqDevStore::openArea(const char* schema, std::string& error) {
    std::vector<std::string> missing;
    const auto tables = schemaTables(schema);
    for (const auto& table : tables) {
        Statement found(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        if (!found.bind(1, table).step()) {
            missing.push_back(table);
        }
    }
    // Stops before the schema runs, which would otherwise fill the gap with empty tables and hide
    // the loss.
    if (!missing.empty() && missing.size() < tables.size()) {
        error = fault("it lacks the table" + std::string(missing.size() > 1 ? "s " : " ") +
                      joined(missing) + " beside the others of its area (a damaged database)");
        return std::nullopt;
    }
    // exec() leaves SQLite's bare message in `error`, which is then wrapped with the file name and
    // the way out.
    if (!exec(schema, error)) {
        error = fault("its tables cannot be made (" + error + ")");
        return std::nullopt;
    }
    // `missing` still describes the state before the schema ran.
    return !missing.empty();
}

// When the file was made at this start, the message goes back unchanged, without the advice to
// delete the file.
std::string TqDevStore::seedFault(const char* schema, const std::string& error) const {
    if (created_) {
        return error;
    }
    // A database from before the area existed, or one that lost its tables.
    return fault("it lacked the tables " + joined(schemaTables(schema)) +
                 ", and seeding them from the fixtures failed (" + error + ")");
}

// Members are destroyed only after this body has run, too late for the close below, so the cache
// is emptied by hand. With statements left over, sqlite3_close() would refuse and leave the
// connection open.
TqDevStore::~TqDevStore() {
    // Its statements must be finalised before the connection can close.
    statements_.reset();
    sqlite3_close(db_);
}

bool TqDevStore::exec(const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite allocates the message and may leave it null, so it is copied into `error` first
        // and then released with SQLite's own function, which accepts null.
        error = message ? message : "sqlite error";
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::unique_ptr<TqDevStore> TqDevStore::open(const fs::path& file, const fs::path& fixtures,
                                             std::string& error) {
    // Has to be asked before the open call, which may itself create the file. An empty file that
    // already exists counts as old and so fails in check() for lack of tables.
    const bool isNew = !fs::exists(file);
    auto fail = [&](const std::string& problem) {
        error = faultIn(file, problem);
        return nullptr;
    };
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A failed open usually still hands back a connection, which holds the message and must be
        // closed. The text is copied first because closing frees it.
        const std::string problem = db ? sqlite3_errmsg(db) : "cannot open the database";
        sqlite3_close(db);
        return fail(problem);
    }
    // From here the store owns the connection, so every early return below closes it.
    std::unique_ptr<TqDevStore> store(new TqDevStore(db, file, isNew));
    std::string problem;
    // Comes before the schema is run: creating missing tables first would make a foreign or
    // emptied database look complete.
    if (!isNew && !store->check(problem)) {
        return fail(problem);
    }
    if (!store->exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;", problem) ||
        !store->exec(kStoreSchema, problem)) {
        return fail(problem);
    }
    // seed() fills `error` itself, without the advice to delete the file, because the file is
    // removed here. The store goes first so that the connection is closed by then, and the next
    // start finds no file and seeds again.
    if (isNew && !store->seed(fixtures, error)) {
        store.reset();
        fs::remove(file);
        return nullptr;
    }
    return store;
}

// Turns an exception from the checks into a plain false with SQLite's message, so that open()
// reports it like any other problem.
bool TqDevStore::check(std::string& problem) {
    // A file that is no database fails already here, when the statement is
    // prepared.
    try {
        return checkOrThrow(problem);
    } catch (const std::exception&) {
        problem = sqlite3_errmsg(db_);
        return false;
    }
}

// Goes from the pages to the tables to the rows, each step relying on the one before: counting
// rows makes sense only once the table is known to exist.
bool TqDevStore::checkOrThrow(std::string& problem) {
    // Answers with the single row "ok" for a sound file, otherwise with a row for each problem
    // found.
    Statement integrity(db_, "PRAGMA quick_check");
    std::string damage;
    int rows = 0;
    int code = SQLITE_OK;
    // Steps the raw statement to keep the result code, which tells the normal end of the rows from
    // a failure halfway.
    while ((code = sqlite3_step(integrity.stmt)) == SQLITE_ROW) {
        const std::string row = integrity.text(0);
        // `rows` counts only rows other than "ok", and the first three of them go into the
        // message; the loop still runs on to get the final code.
        if (row != "ok" && rows++ < 3) {
            damage += (damage.empty() ? "" : "; ") + row;
        }
    }
    if (code != SQLITE_DONE) {
        problem = std::string("the database is damaged (") + sqlite3_errmsg(db_) + ")";
        return false;
    }
    if (!damage.empty()) {
        problem = "the database is damaged (" + damage + ")";
        return false;
    }
    std::string missing;
    for (const char* table : kTables) {
        Statement found(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        if (!found.bind(1, std::string(table)).step()) {
            missing += (missing.empty() ? "" : ", ") + std::string(table);
        }
    }
    if (!missing.empty()) {
        problem =
            "it lacks the tables " + missing + " (an empty file, or not the server's database)";
        return false;
    }
    // Just these two must hold rows. An organisation tree, memberships or sessions may rightly be
    // empty.
    for (const char* table : {"orgs", "users"}) {
        Statement count(db_, (std::string("SELECT COUNT(*) FROM ") + table).c_str());
        if (!count.step() || count.integer(0) == 0) {
            problem = std::string("its table ") + table +
                      " is empty: the seed from the fixtures is missing";
            return false;
        }
    }
    return true;
}

// Loads the fixtures in one transaction, so a new database gets all of them or none. Organisations
// go in first because memberships and added numbers find their organisation by its domain in the
// orgs table.
bool TqDevStore::seed(const fs::path& fixtures, std::string& error) {
    auto text = tq::readSmallFile(fixtures, 16 << 20);
    if (!text) {
        error = "cannot read the fixtures " + fixtures.string();
        return false;
    }
    // Text that does not parse becomes a JSON null, which the object test below then rejects along
    // with arrays and plain values.
    const json data = tqDevParseJson(*text).value_or(json());
    if (!data.is_object()) {
        error = "the fixtures are not a JSON object: " + fixtures.string();
        return false;
    }
    // Bad fixture fields throw from the JSON accessors; the transaction then rolls back.
    try {
        if (!exec("BEGIN", error)) {
            return false;
        }
        // A section missing from the fixtures counts as an empty list. Within a record, fields
        // read with at() are required and throw when absent, while those read with value() have a
        // default.
        for (const auto& org : data.value("organisations", json::array())) {
            Statement insert(db_,
                             "INSERT INTO orgs (org_id, domain, name, server_identity, "
                             "server_name, encrypt_type, open_api_server) VALUES (?,?,?,?,?,?,?)");
            const auto orgId = org.at("orgId").get<std::int64_t>();
            if (!insert.bind(1, orgId)
                     .bind(2, org.at("domain").get<std::string>())
                     .bind(3, org.at("name").get<std::string>())
                     .bind(4, org.value("serverIdentity", std::string()))
                     .bind(5, org.value("serverName", std::string()))
                     .bind(6, std::int64_t{org.value("encryptType", 0)})
                     .bind(7, org.value("openApiServer", std::string()))
                     .run()) {
                // Failed inserts throw as well, so they share the rollback below with bad fields.
                throw std::runtime_error("organisation " + std::to_string(orgId));
            }
            // Numbers the nodes 0, 1, 2 in file order, afresh for each organisation; tree() sorts
            // by it and so returns them in that order. A node without a parent gets parent 0.
            int sort = 0;
            for (const auto& node : org.value("structs", json::array())) {
                Statement s(db_,
                            "INSERT INTO structs (org_id, struct_id, parent_id, name, sort) "
                            "VALUES (?,?,?,?,?)");
                if (!s.bind(1, orgId)
                         .bind(2, node.at("id").get<std::int64_t>())
                         .bind(3, node.value("parent", std::int64_t{0}))
                         .bind(4, node.at("name").get<std::string>())
                         .bind(5, std::int64_t{sort++})
                         .run()) {
                    throw std::runtime_error("structure of organisation " + std::to_string(orgId));
                }
            }
        }
        for (const auto& user : data.value("users", json::array())) {
            const auto userId = user.at("userId").get<std::int64_t>();
            const auto mobile = user.at("mobile").get<std::string>();
            const auto memberships = user.value("memberships", json::array());
            // The first membership listed gives the domain for a user id the fixtures leave out:
            // user 7, first in the domain "north", becomes "u7@north". Without memberships the
            // domain part stays empty. The order of memberships therefore matters.
            const std::string home = memberships.empty()
                                         ? std::string()
                                         : memberships[0].at("domain").get<std::string>();
            Statement insert(db_,
                             "INSERT INTO users (user_id, user_uni_id, name, mobile, mobile_md5, "
                             "password_hash, svalue) VALUES (?,?,?,?,?,?,?)");
            if (!insert.bind(1, userId)
                     .bind(2, user.value("userUniId",
                                         tqDevUserUniId("u" + std::to_string(userId), home)))
                     .bind(3, user.at("name").get<std::string>())
                     .bind(4, mobile)
                     .bind(5, tqdev::md5Hex(mobile))
                     .bind(6, tqdev::passwordHash(user.at("password").get<std::string>()))
                     .bind(7, user.value("svalue", tqdev::randomHex(8)))
                     .run()) {
                throw std::runtime_error("user " + std::to_string(userId));
            }
            for (const auto& membership : memberships) {
                // The organisation's id comes from a SELECT by domain. An unknown domain selects
                // no row, and the insert then succeeds without adding anything, so the count of
                // changed rows has to be checked too.
                Statement member(db_,
                                 "INSERT INTO members (org_id, user_id, struct_id, title) "
                                 "SELECT org_id, ?, ?, ? FROM orgs WHERE domain = ?");
                if (!member.bind(1, userId)
                         .bind(2, membership.value("struct", std::int64_t{0}))
                         .bind(3, membership.value("title", std::string()))
                         .bind(4, membership.at("domain").get<std::string>())
                         .run() ||
                    sqlite3_changes(db_) != 1) {
                    throw std::runtime_error("membership of user " + std::to_string(userId));
                }
            }
        }
        // Numbers an organisation added that have no account yet.
        for (const auto& added : data.value("addedNumbers", json::array())) {
            const auto mobile = added.at("mobile").get<std::string>();
            // Uses the same insert by domain as the memberships, with the same check on changed
            // rows. A number listed twice for one organisation breaks the primary key and fails
            // the whole seed.
            Statement insert(db_,
                             "INSERT INTO added_numbers (org_id, mobile, mobile_md5, name, "
                             "struct_id, title) SELECT org_id, ?, ?, ?, ?, ? FROM orgs "
                             "WHERE domain = ?");
            if (!insert.bind(1, mobile)
                     .bind(2, tqdev::md5Hex(mobile))
                     .bind(3, added.at("name").get<std::string>())
                     .bind(4, added.value("struct", std::int64_t{0}))
                     .bind(5, added.value("title", std::string()))
                     .bind(6, added.at("domain").get<std::string>())
                     .run() ||
                sqlite3_changes(db_) != 1) {
                throw std::runtime_error("added number " + mobile);
            }
        }
        return exec("COMMIT", error);
    } catch (const std::exception& e) {
        std::string ignored;
        exec("ROLLBACK", ignored);
        error = std::string("bad fixtures: ") + e.what() + ": " + sqlite3_errmsg(db_);
        return false;
    }
}

std::string tqDevUserUniId(std::string_view local, std::string_view domain) {
    std::string id(local);
    id += '@';
    id += domain;
    return id;
}

std::vector<TqDevOrg> TqDevStore::organisations() {
    Statement s(db_, (std::string(kOrgColumns) + " ORDER BY org_id").c_str());
    std::vector<TqDevOrg> out;
    while (s.step()) {
        out.push_back(readOrg(s));
    }
    return out;
}

// Domains are unique in the table, so one step is enough.
std::optional<TqDevOrg> TqDevStore::organisation(const std::string& domain) {
    Statement s(db_, (std::string(kOrgColumns) + " WHERE domain = ?").c_str());
    s.bind(1, domain);
    return s.step() ? std::optional(readOrg(s)) : std::nullopt;
}

// Several records may carry the number; the lowest user id wins, which keeps the answer stable
// between calls.
std::optional<TqDevUser> TqDevStore::userByMobile(const std::string& mobile) {
    Statement s(db_, (std::string(kUserColumns) + " WHERE mobile = ? ORDER BY user_id").c_str());
    s.bind(1, mobile);
    return s.step() ? std::optional(readUser(s)) : std::nullopt;
}

std::optional<TqDevUser> TqDevStore::userByMobile(const std::string& mobile, std::int64_t orgId) {
    Statement s(db_, (std::string(kUserColumns) + " WHERE mobile = ? AND user_id IN "
                                                  "(SELECT user_id FROM members WHERE org_id = ?)")
                         .c_str());
    s.bind(1, mobile).bind(2, orgId);
    return s.step() ? std::optional(readUser(s)) : std::nullopt;
}

// The membership test comes first because one record may belong to several organisations; it is
// then returned unchanged. Otherwise the person's mobile number links to the separate record
// there, and the result is empty when there is none.
std::optional<TqDevUser> TqDevStore::recordIn(const TqDevUser& person, std::int64_t orgId) {
    return isMember(orgId, person.userId) ? std::optional(person)
                                          : userByMobile(person.mobile, orgId);
}

// Selecting with IN lists an organisation once, even if several of its users share the number.
std::vector<TqDevOrg> TqDevStore::organisationsOfMobileMd5(const std::string& md5Hex) {
    return organisationsWhere(
        "org_id IN (SELECT org_id FROM members WHERE user_id IN "
        "(SELECT user_id FROM users WHERE mobile_md5 = ?))",
        md5Hex);
}

// The SQL text is the same for every call and the id is bound, not written into it, so the cached
// statement can serve any user.
std::optional<TqDevUser> TqDevStore::userById(std::int64_t userId) {
    auto s = statements_->get(std::string(kUserColumns) + " WHERE user_id = ?");
    s->bind(1, userId);
    return s->step() ? std::optional(readUser(*s)) : std::nullopt;
}

std::optional<TqDevUser> TqDevStore::userByUniId(const std::string& userUniId) {
    Statement s(db_, (std::string(kUserColumns) + " WHERE user_uni_id = ?").c_str());
    s.bind(1, userUniId);
    return s.step() ? std::optional(readUser(s)) : std::nullopt;
}

std::vector<TqDevUser> TqDevStore::users() {
    Statement s(db_, (std::string(kUserColumns) + " ORDER BY user_id").c_str());
    std::vector<TqDevUser> out;
    while (s.step()) {
        out.push_back(readUser(s));
    }
    return out;
}

// `condition` becomes part of the SQL text as it stands, so pass only fixed text from the source
// and let outside data in through `value`. It must contain exactly one question mark.
template <class Value>
std::vector<TqDevOrg> TqDevStore::organisationsWhere(const char* condition, const Value& value) {
    Statement s(db_,
                (std::string(kOrgColumns) + " WHERE " + condition + " ORDER BY org_id").c_str());
    s.bind(1, value);
    std::vector<TqDevOrg> out;
    while (s.step()) {
        out.push_back(readOrg(s));
    }
    return out;
}

std::vector<TqDevOrg> TqDevStore::organisationsOf(std::int64_t userId) {
    return organisationsWhere("org_id IN (SELECT org_id FROM members WHERE user_id = ?)", userId);
}

bool TqDevStore::isMember(std::int64_t orgId, std::int64_t userId) {
    Statement s(db_, "SELECT 1 FROM members WHERE org_id = ? AND user_id = ?");
    s.bind(1, orgId).bind(2, userId);
    return s.step();
}

// Relies on addUser() deleting the added number once the person registers with that organisation.
std::vector<TqDevOrg> TqDevStore::organisationsAddingMobileMd5(const std::string& md5Hex) {
    return organisationsWhere("org_id IN (SELECT org_id FROM added_numbers WHERE mobile_md5 = ?)",
                              md5Hex);
}

std::optional<TqDevAddedNumber> TqDevStore::addedNumber(std::int64_t orgId,
                                                        const std::string& mobile) {
    Statement s(db_,
                "SELECT name, struct_id, title FROM added_numbers WHERE org_id = ? AND mobile = ?");
    s.bind(1, orgId).bind(2, mobile);
    if (!s.step()) {
        return std::nullopt;
    }
    return TqDevAddedNumber{s.text(0), s.integer(1), s.text(2)};
}

// Builds the user, enters it as a member, then drops the added number it replaces. An empty result
// may also mean an unknown organisation or a failed statement, so callers cannot take it as proof
// that the number is taken.
std::optional<TqDevUser> TqDevStore::addUser(const std::string& mobile, const std::string& name,
                                             const tq::Bytes& passwordHash, std::int64_t orgId) {
    // A number the organisation added takes its place in the tree.
    const auto added = addedNumber(orgId, mobile);
    // A person has a record of their own in each organisation: a member of
    // another one registers here afresh.
    if (userByMobile(mobile, orgId)) {
        return std::nullopt;
    }
    // Ids go on from the highest in use: 20007 leads to 20008, and an empty table starts at 20001.
    // Reading the maximum and inserting are separate steps, so two calls must not overlap.
    Statement next(db_, "SELECT COALESCE(MAX(user_id), 20000) + 1 FROM users");
    if (!next.step()) {
        return std::nullopt;
    }
    // The id with the domain stays empty until the organisation has been looked up.
    TqDevUser user{next.integer(0), "", name, mobile, passwordHash, tqdev::randomHex(8)};
    // An unknown organisation ends the call here, before anything is written.
    const auto orgs = organisationsWhere("org_id = ?", orgId);
    if (orgs.empty()) {
        return std::nullopt;
    }
    user.userUniId = tqDevUserUniId("u" + std::to_string(user.userId), orgs.front().domain);
    Statement insert(db_,
                     "INSERT INTO users (user_id, user_uni_id, name, mobile, mobile_md5, "
                     "password_hash, svalue) VALUES (?,?,?,?,?,?,?)");
    Statement member(db_,
                     "INSERT INTO members (org_id, user_id, struct_id, title) VALUES (?,?,?,?)");
    Statement taken(db_, "DELETE FROM added_numbers WHERE org_id = ? AND mobile = ?");
    // Runs in this order and stops at the first failure. Without an added number the member gets
    // structure 0 and no title, and the delete then matches no row, which still counts as success.
    if (!insert.bind(1, user.userId)
             .bind(2, user.userUniId)
             .bind(3, name)
             .bind(4, mobile)
             .bind(5, tqdev::md5Hex(mobile))
             .bind(6, passwordHash)
             .bind(7, user.svalue)
             .run() ||
        !member.bind(1, orgId)
             .bind(2, user.userId)
             .bind(3, added ? added->structId : std::int64_t{0})
             .bind(4, added ? added->title : std::string())
             .run() ||
        !taken.bind(1, orgId).bind(2, mobile).run()) {
        return std::nullopt;
    }
    return user;
}

// Returns an empty string when the row cannot be stored, so callers must test for that before
// handing the id out. Earlier sessions of the user stay, so one user may hold several at once.
std::string TqDevStore::createSession(std::int64_t orgId, std::int64_t userId, const tq::Bytes& key,
                                      std::int64_t nowMillis) {
    const std::string sessionId = tqdev::randomHex(16);
    Statement s(db_,
                "INSERT INTO sessions (session_id, org_id, user_id, session_key, created) "
                "VALUES (?,?,?,?,?)");
    if (!s.bind(1, sessionId)
             .bind(2, orgId)
             .bind(3, userId)
             .bind(4, key)
             .bind(5, nowMillis)
             .run()) {
        TQLOG_ERROR("cannot store a session: %s", sqlite3_errmsg(db_));
        return {};
    }
    return sessionId;
}

// Finds a session whatever its age; the creation time is returned for the caller to judge.
std::optional<TqDevSession> TqDevStore::session(const std::string& sessionId) {
    Statement s(db_,
                "SELECT session_id, org_id, user_id, session_key, created FROM sessions "
                "WHERE session_id = ?");
    s.bind(1, sessionId);
    if (!s.step()) {
        return std::nullopt;
    }
    return TqDevSession{s.text(0), s.integer(1), s.integer(2), s.blob(3), s.integer(4)};
}

// An id that is not stored deletes nothing and is no error.
void TqDevStore::endSession(const std::string& sessionId) {
    Statement s(db_, "DELETE FROM sessions WHERE session_id = ?");
    s.bind(1, sessionId).run();
}

// Gives two flat lists, not nested nodes: a reader rebuilds the tree by matching parentId, and a
// member's structId, to a structId in the first list.
json TqDevStore::tree(std::int64_t orgId) {
    // Starting from an explicit array makes an organisation without rows yield an empty list
    // instead of null.
    json structs = json::array();
    Statement s(db_,
                "SELECT struct_id, parent_id, name FROM structs WHERE org_id = ? ORDER BY sort");
    s.bind(1, orgId);
    while (s.step()) {
        structs.push_back(
            {{"structId", s.integer(0)}, {"parentId", s.integer(1)}, {"name", s.text(2)}});
    }
    json members = json::array();
    // The join takes names from users and places from members, so a membership without a user
    // record is left out.
    Statement m(db_,
                "SELECT u.user_id, u.user_uni_id, u.name, m.struct_id, m.title FROM members m "
                "JOIN users u ON u.user_id = m.user_id WHERE m.org_id = ? ORDER BY u.user_id");
    m.bind(1, orgId);
    while (m.step()) {
        members.push_back({{"userId", m.integer(0)},
                           {"userUniId", m.text(1)},
                           {"name", m.text(2)},
                           {"structId", m.integer(3)},
                           {"title", m.text(4)}});
    }
    // A brace list made up of pairs that start with a string becomes a JSON object, and the
    // ordered type keeps "structs" ahead of "members".
    return {{"structs", std::move(structs)}, {"members", std::move(members)}};
}
