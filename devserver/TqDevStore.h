#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/TqTypes.h"

struct sqlite3;
struct TqDevStatement;
class TqDevStatementCache;

struct TqDevOrg {
    std::int64_t orgId = 0;
    std::string domain;
    std::string name;
    std::string serverIdentity;
    std::string serverName;
    int encryptType = 0;
    std::string openApiServer;
};

// A person's id in one organisation as the server issues it: a local part,
// "@", the organisation's domain. Clients tell a member of their own
// organisation from an outside contact by that domain.
std::string tqDevUserUniId(std::string_view local, std::string_view domain);

struct TqDevUser {
    std::int64_t userId = 0;
    std::string userUniId;
    std::string name;
    std::string mobile;
    tq::Bytes passwordHash;  // three MD5 passes over the password
    std::string svalue;      // the user's server random (salt)
};

// A mobile number an organisation added to its tree before the person
// registered.
struct TqDevAddedNumber {
    std::string name;
    std::int64_t structId = 0;
    std::string title;
};

struct TqDevSession {
    std::string sessionId;
    std::int64_t orgId = 0;
    std::int64_t userId = 0;
    tq::Bytes sessionKey;
    std::int64_t createdMillis = 0;
};

// The server's lasting state in SQLite: organisations, users and their
// memberships, the organisation tree, and the sessions it has issued.
// Seeded once from a fixture file. Used only from the server's state queue.
class TqDevStore {
public:
    ~TqDevStore();

    // Opens (creating) the database; seeds it from `fixtures` when it is new,
    // and checks it when it is not. Nothing, and in `error` the file, what is
    // wrong and how to start afresh, when that fails.
    static std::unique_ptr<TqDevStore> open(const std::filesystem::path& file,
                                            const std::filesystem::path& fixtures,
                                            std::string& error);

    std::vector<TqDevOrg> organisations();
    std::optional<TqDevOrg> organisation(const std::string& domain);
    // A person holds one user record in each organisation, under that
    // organisation's own user id, all with the person's mobile number,
    // password and server random. The first record of a number:
    std::optional<TqDevUser> userByMobile(const std::string& mobile);
    // The record of a number in one organisation:
    std::optional<TqDevUser> userByMobile(const std::string& mobile, std::int64_t orgId);
    // The person's record in another organisation (the record itself in its
    // own): what a request naming another organisation's item acts as.
    std::optional<TqDevUser> recordIn(const TqDevUser& person, std::int64_t orgId);
    // The organisations in which a number (by its MD5) holds a record.
    std::vector<TqDevOrg> organisationsOfMobileMd5(const std::string& md5Hex);
    std::optional<TqDevUser> userById(std::int64_t userId);
    std::optional<TqDevUser> userByUniId(const std::string& userUniId);
    std::vector<TqDevUser> users();
    std::vector<TqDevOrg> organisationsOf(std::int64_t userId);
    bool isMember(std::int64_t orgId, std::int64_t userId);

    // The organisations that added a number (by its MD5) that has not
    // registered with them.
    std::vector<TqDevOrg> organisationsAddingMobileMd5(const std::string& md5Hex);
    std::optional<TqDevAddedNumber> addedNumber(std::int64_t orgId, const std::string& mobile);

    // A new user in one organisation, from a registration (placed where the
    // organisation added the number, when it did). Nothing when the mobile
    // number is taken.
    std::optional<TqDevUser> addUser(const std::string& mobile, const std::string& name,
                                     const tq::Bytes& passwordHash, std::int64_t orgId);

    std::string createSession(std::int64_t orgId, std::int64_t userId, const tq::Bytes& key,
                              std::int64_t nowMillis);
    std::optional<TqDevSession> session(const std::string& sessionId);
    void endSession(const std::string& sessionId);

    // The organisation tree of one organisation: structures and members, as
    // JSON for the control API.
    nlohmann::ordered_json tree(std::int64_t orgId);

    // The connection, for the areas that keep tables of their own beside
    // these (the message area). State queue only.
    sqlite3* db() const { return db_; }

    // Makes an area's tables from `schema` (its CREATE TABLE IF NOT EXISTS
    // statements). True when the area is new, none of its tables being
    // there, and so to be seeded; false when they all are; nothing, and in
    // `error` what is wrong, when only some are (a damaged database) or the
    // schema fails.
    std::optional<bool> openArea(const char* schema, std::string& error);
    // Names a failed seed of a new area: in a database made at this start
    // the fixtures are at fault; in an older one, the file.
    std::string seedFault(const char* schema, const std::string& error) const;
    // "<file>: <problem>", and how to start afresh.
    std::string fault(const std::string& problem) const;
    // The connection's reused statements, for the queries every answer asks.
    TqDevStatementCache& statements() { return *statements_; }

private:
    // The organisations meeting `condition` (an SQL condition with one
    // parameter, `value`), in order of id.
    template <class Value>
    std::vector<TqDevOrg> organisationsWhere(const char* condition, const Value& value);
    TqDevStore(sqlite3* db, std::filesystem::path file, bool created);
    bool exec(const char* sql, std::string& error);
    // An existing database: sound pages, the server's tables, the seed.
    // False, with what is wrong, otherwise.
    bool check(std::string& problem);
    bool checkOrThrow(std::string& problem);
    bool seed(const std::filesystem::path& fixtures, std::string& error);

    using Statement = TqDevStatement;
    sqlite3* db_;
    std::unique_ptr<TqDevStatementCache> statements_;
    const std::filesystem::path file_;
    const bool created_;  // made at this start
};
