#pragma once

#include <sqlcipher/sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "Platform/TqTypes.h"

// A prepared statement of the dev server's SQLite state that finalises
// itself; outside values are always bound, never spliced into the text.
// SQL the engine cannot prepare throws: the linked engine is an old one
// (no upserts, no window functions), and such a statement must fail loudly,
// not read as "no rows".
struct TqDevStatement {
    sqlite3_stmt* stmt = nullptr;
    TqDevStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            std::string message = std::string("cannot prepare: ") + sqlite3_errmsg(db) + ": " + sql;
            sqlite3_finalize(stmt);
            throw std::runtime_error(message);
        }
    }
    ~TqDevStatement() { sqlite3_finalize(stmt); }
    TqDevStatement(const TqDevStatement&) = delete;
    TqDevStatement& operator=(const TqDevStatement&) = delete;

    TqDevStatement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(stmt, index, value);
        return *this;
    }
    TqDevStatement& bind(int index, const std::string& value) {
        sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    TqDevStatement& bind(int index, const tq::Bytes& value) {
        sqlite3_bind_blob(stmt, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // Ready for the next values.
    TqDevStatement& reset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return *this;
    }
    bool step() { return stmt && sqlite3_step(stmt) == SQLITE_ROW; }
    bool run() { return stmt && sqlite3_step(stmt) == SQLITE_DONE; }
    std::int64_t integer(int column) { return sqlite3_column_int64(stmt, column); }
    std::string text(int column) {
        const auto* value = sqlite3_column_text(stmt, column);
        return value ? std::string(reinterpret_cast<const char*>(value),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                     : std::string();
    }
    tq::Bytes blob(int column) {
        const auto* value = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
        return value ? tq::Bytes(value, value + sqlite3_column_bytes(stmt, column)) : tq::Bytes();
    }
};

// Runs SQL text of our own (schemas, transaction control); false, with the
// engine's message in `error`, when it fails.
inline bool tqDevExec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : "sqlite error";
        sqlite3_free(message);
        return false;
    }
    return true;
}

// The hot statements of one connection, prepared once and reused. A lease
// resets its statement when it ends, so no read stays open between uses; a
// statement already leased (a nested use of the same text) is prepared anew
// for the inner lease. Clear it before the connection closes.
class TqDevStatementCache {
public:
    explicit TqDevStatementCache(sqlite3* db) : db_(db) {}

    class Lease {
    public:
        Lease(TqDevStatement* shared, std::unique_ptr<TqDevStatement> own, bool* busy)
            : own_(std::move(own)), statement_(own_ ? own_.get() : shared), busy_(busy) {}
        ~Lease() {
            statement_->reset();
            if (busy_ != nullptr) {
                *busy_ = false;
            }
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        TqDevStatement& operator*() const { return *statement_; }
        TqDevStatement* operator->() const { return statement_; }

    private:
        std::unique_ptr<TqDevStatement> own_;
        TqDevStatement* statement_;
        bool* busy_;
    };

    Lease get(const std::string& sql) {
        auto& entry = entries_[sql];
        if (!entry.statement) {
            entry.statement = std::make_unique<TqDevStatement>(db_, sql.c_str());
        } else if (entry.busy) {
            return Lease(nullptr, std::make_unique<TqDevStatement>(db_, sql.c_str()), nullptr);
        }
        entry.busy = true;
        return Lease(entry.statement.get(), nullptr, &entry.busy);
    }

    void clear() { entries_.clear(); }

private:
    struct Entry {
        std::unique_ptr<TqDevStatement> statement;
        bool busy = false;
    };
    sqlite3* db_;
    std::unordered_map<std::string, Entry> entries_;
};

// Many reads as one snapshot: one read transaction instead of one per
// statement (the shared-memory locks of each). Inside a transaction that is
// already open it does nothing.
class TqDevReadTransaction {
public:
    explicit TqDevReadTransaction(sqlite3* db)
        : db_(sqlite3_get_autocommit(db) != 0 &&
                      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
                  ? db
                  : nullptr) {}
    ~TqDevReadTransaction() {
        if (db_ != nullptr) {
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    TqDevReadTransaction(const TqDevReadTransaction&) = delete;
    TqDevReadTransaction& operator=(const TqDevReadTransaction&) = delete;

private:
    sqlite3* db_;
};
