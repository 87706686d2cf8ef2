#include "TqDB/Base/TqDBConnection.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "TqDB/Base/TqDBStatement.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// Lookup by std::string_view without making a std::string per statement.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

bool bindValue(sqlite3_stmt* stmt, int index, const TqDBValue& value, bool copy) {
    const auto destructor = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    switch (value.kind()) {
        case TqDBValue::Kind::null:
            return sqlite3_bind_null(stmt, index) == SQLITE_OK;
        case TqDBValue::Kind::integer:
            return sqlite3_bind_int64(stmt, index, value.integer()) == SQLITE_OK;
        case TqDBValue::Kind::real:
            return sqlite3_bind_double(stmt, index, value.real()) == SQLITE_OK;
        case TqDBValue::Kind::text:
            return value.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
                   sqlite3_bind_text(stmt, index, static_cast<const char*>(value.data()),
                                     static_cast<int>(value.size()), destructor) == SQLITE_OK;
        case TqDBValue::Kind::blob:
            // An empty blob is an empty value, not NULL.
            if (value.size() == 0) {
                return sqlite3_bind_zeroblob(stmt, index, 0) == SQLITE_OK;
            }
            return value.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
                   sqlite3_bind_blob(stmt, index, value.data(), static_cast<int>(value.size()),
                                     destructor) == SQLITE_OK;
    }
    return false;
}

}  // namespace

struct TqDBConnection::StatementCache {
    std::unordered_map<std::string, std::unique_ptr<TqDBStatement>, TextHash, std::equal_to<>>
        statements;
};

TqDBConnection::TqDBConnection(std::filesystem::path path) : path_(std::move(path)) {}

TqDBConnection::~TqDBConnection() { close(); }

bool TqDBConnection::open() {
    if (db_) {
        return true;
    }
    const int rc =
        sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        recordError(rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc), "open");
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    clearError();
    return true;
}

bool TqDBConnection::setKey(std::string_view key) {
    if (!db_) {
        return false;
    }
    const int rc = sqlite3_key(db_, key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) {
        recordEngineError("key");
        return false;
    }
    return true;
}

bool TqDBConnection::close() {
    if (!db_) {
        return true;
    }
    while (!resultSets_.empty()) {
        resultSets_.back()->close();
    }
    cache_.reset();
    const int rc = sqlite3_close_v2(db_);
    db_ = nullptr;
    scopes_.clear();
    return rc == SQLITE_OK;
}

void TqDBConnection::setShouldCacheStatements(bool on) {
    cacheStatements_ = on;
    if (!on) {
        cache_.reset();
    }
}

TqDBStatement* TqDBConnection::prepare(std::string_view sql, std::span<const TqDBValue> arguments,
                                       bool copyArguments) {
    if (!db_) {
        recordError(SQLITE_MISUSE, "the database is not open", sql);
        return nullptr;
    }
    TqDBStatement* statement = nullptr;
    std::unique_ptr<TqDBStatement> uncached;
    if (cacheStatements_) {
        if (!cache_) {
            cache_ = std::make_unique<StatementCache>();
        }
        if (auto found = cache_->statements.find(sql);
            found != cache_->statements.end() && !found->second->inUse) {
            statement = found->second.get();
        }
    }
    if (!statement) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK) {
            recordEngineError(sql);
            sqlite3_finalize(stmt);
            return nullptr;
        }
        uncached = std::make_unique<TqDBStatement>();
        uncached->stmt = stmt;
        // A text already cached but in use (a query nested in its own loop)
        // gets a statement of its own, finalised after use.
        if (cacheStatements_ && !cache_->statements.contains(sql)) {
            uncached->cached = true;
            statement = uncached.get();
            cache_->statements.emplace(std::string(sql), std::move(uncached));
        } else {
            statement = uncached.release();
        }
    }
    statement->inUse = true;

    const int expected = sqlite3_bind_parameter_count(statement->stmt);
    if (expected != static_cast<int>(arguments.size())) {
        release(statement);
        recordError(SQLITE_RANGE,
                    "the statement takes " + std::to_string(expected) + " arguments, given " +
                        std::to_string(arguments.size()),
                    sql);
        return nullptr;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!bindValue(statement->stmt, static_cast<int>(i) + 1, arguments[i], copyArguments)) {
            recordEngineError(sql);
            release(statement);
            return nullptr;
        }
    }
    return statement;
}

void TqDBConnection::release(TqDBStatement* statement) {
    sqlite3_reset(statement->stmt);
    sqlite3_clear_bindings(statement->stmt);
    statement->inUse = false;
    if (!statement->cached) {
        delete statement;
    }
}

TqDBResultSet TqDBConnection::executeQueryWithArguments(std::string_view sql,
                                                        std::span<const TqDBValue> arguments) {
    // The rows are read after this call returns: the engine keeps its own
    // copy of the arguments.
    TqDBStatement* statement = prepare(sql, arguments, true);
    if (!statement) {
        return {};
    }
    clearError();
    return TqDBResultSet(this, statement);
}

bool TqDBConnection::executeUpdateWithArguments(std::string_view sql,
                                                std::span<const TqDBValue> arguments) {
    TqDBStatement* statement = prepare(sql, arguments, false);
    if (!statement) {
        return false;
    }
    int rc = sqlite3_step(statement->stmt);
    // A statement that answers rows (a pragma) has run once it gave the first.
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(statement->stmt);
    }
    const bool done = rc == SQLITE_DONE;
    if (done) {
        clearError();
    } else {
        recordEngineError(sql);
    }
    release(statement);
    return done;
}

std::optional<std::string> TqDBConnection::stringForQueryWithArguments(
    std::string_view sql, std::span<const TqDBValue> arguments) {
    auto rows = executeQueryWithArguments(sql, arguments);
    if (!rows.next()) {
        return std::nullopt;
    }
    return rows.stringForColumnIndex(0);
}

std::optional<std::int64_t> TqDBConnection::longForQueryWithArguments(
    std::string_view sql, std::span<const TqDBValue> arguments) {
    auto rows = executeQueryWithArguments(sql, arguments);
    if (!rows.next()) {
        return std::nullopt;
    }
    return rows.longLongIntForColumnIndex(0);
}

void TqDBConnection::recordEngineError(std::string_view sql) {
    recordError(sqlite3_errcode(db_), sqlite3_errmsg(db_), sql);
}

void TqDBConnection::recordError(int code, std::string message, std::string_view sql) {
    // The statement text only: values are bound, and never logged.
    TQLOG_ERROR("DB Error: %d \"%s\" in: %.*s", code, message.c_str(),
                static_cast<int>(std::min<std::size_t>(sql.size(), 200)), sql.data());
    lastError_ = {code == SQLITE_OK ? SQLITE_ERROR : code, std::move(message)};
    if (!scopes_.empty() && !scopes_.back()) {
        scopes_.back() = lastError_;
    }
}

bool TqDBConnection::runControl(const std::string& sql) {
    if (!db_) {
        recordError(SQLITE_MISUSE, "the database is not open", sql);
        return false;
    }
    // Control statements go around the cache and the failure marks: they
    // open and close the scopes those marks belong to.
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        TQLOG_ERROR("DB Error: %d \"%s\" in: %s", rc, text.c_str(), sql.c_str());
        lastError_ = {sqlite3_errcode(db_) ? sqlite3_errcode(db_) : rc, std::move(text)};
        return false;
    }
    clearError();
    return true;
}

bool TqDBConnection::beginTransaction() { return begin("begin exclusive transaction"); }

bool TqDBConnection::beginDeferredTransaction() { return begin("begin deferred transaction"); }

bool TqDBConnection::begin(const std::string& sql) {
    if (!runControl(sql)) {
        return false;
    }
    // One empty scope made in place: GCC's optimiser, with the sanitizers,
    // takes the copy of an empty optional for a read of its uninitialised
    // value.
    scopes_.clear();
    scopes_.emplace_back();
    return true;
}

bool TqDBConnection::commit() {
    if (scopes_.size() == 1 && !failedInCurrentScope() && !writeDeferredWork()) {
        rollback();
        return false;
    }
    if (failedInCurrentScope() || scopes_.size() > 1) {
        // A failed statement dooms the whole transaction, and a commit with
        // savepoints still open would end them unchecked.
        rollback();
        return false;
    }
    const bool committed = runControl("commit transaction");
    if (committed || !isInTransaction()) {
        scopes_.clear();
    }
    return committed;
}

bool TqDBConnection::rollback() {
    dropDeferredWork();
    const bool rolledBack = runControl("rollback transaction");
    if (rolledBack || !isInTransaction()) {
        scopes_.clear();
    }
    return rolledBack;
}

bool TqDBConnection::isInTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

bool TqDBConnection::startSavePoint(std::string_view name) {
    // Savepoint names are ours ("savePoint<n>"), never outside text.
    if (!runControl("savepoint '" + std::string(name) + "'")) {
        return false;
    }
    scopes_.emplace_back();
    return true;
}

bool TqDBConnection::releaseSavePoint(std::string_view name) {
    // Releasing the savepoint that began the transaction commits it.
    if (scopes_.size() == 1 && !failedInCurrentScope() && !writeDeferredWork()) {
        return false;
    }
    if (!runControl("release savepoint '" + std::string(name) + "'")) {
        return false;
    }
    popScope();
    return true;
}

bool TqDBConnection::rollbackToSavePoint(std::string_view name) {
    if (!runControl("rollback transaction to savepoint '" + std::string(name) + "'")) {
        return false;
    }
    // The failed work is gone; the savepoint stays open until released.
    if (!scopes_.empty()) {
        scopes_.back().reset();
    }
    // Back to the savepoint that began the transaction, nothing is left to
    // derive from; within it, work kept for rows that are gone again only
    // derives the same rows once more.
    if (scopes_.size() <= 1) {
        dropDeferredWork();
    }
    return true;
}

void TqDBConnection::deferUntilCommit(TqDBDeferredWork& work) {
    if (std::find(deferred_.begin(), deferred_.end(), &work) == deferred_.end()) {
        deferred_.push_back(&work);
    }
}

bool TqDBConnection::writeDeferredWork() {
    // Each taken off the list before it writes: its own statements may
    // defer it again, and a failure leaves nothing behind to write twice.
    while (!deferred_.empty()) {
        TqDBDeferredWork* work = deferred_.front();
        deferred_.erase(deferred_.begin());
        if (!work->writeDeferred(*this) || failedInCurrentScope()) {
            dropDeferredWork();
            return false;
        }
    }
    return true;
}

void TqDBConnection::dropDeferredWork() {
    auto dropped = std::move(deferred_);
    deferred_.clear();
    for (auto* work : dropped) {
        work->dropDeferred();
    }
}

void TqDBConnection::popScope() {
    if (scopes_.empty()) {
        return;
    }
    auto failure = std::move(scopes_.back());
    scopes_.pop_back();
    // Failed work released into the enclosing transaction dooms it too.
    if (failure && !scopes_.empty() && !scopes_.back()) {
        scopes_.back() = std::move(failure);
    }
}

bool TqDBConnection::failedInCurrentScope() const { return !scopes_.empty() && scopes_.back(); }

std::optional<TqDBError> TqDBConnection::currentScopeFailure() const {
    return scopes_.empty() ? std::nullopt : scopes_.back();
}

std::int64_t TqDBConnection::lastInsertRowId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

std::int32_t TqDBConnection::changes() const { return db_ ? sqlite3_changes(db_) : 0; }
