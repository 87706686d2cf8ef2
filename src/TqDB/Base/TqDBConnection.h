#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBResultSet.h"
#include "TqDB/Base/TqDBValue.h"

struct sqlite3;
struct TqDBStatement;
class TqDBConnection;

// Work a table keeps for the end of the running transaction: what it derives
// from its rows (a summary table), written once per transaction however many
// statements touched those rows, instead of once per row.
class TqDBDeferredWork {
public:
    virtual ~TqDBDeferredWork() = default;
    // Writes what was kept, in the transaction; false (or a failed
    // statement) rolls the transaction back instead of committing it.
    virtual bool writeDeferred(TqDBConnection& db) = 0;
    // The transaction was rolled back: what was kept is gone with it.
    virtual void dropDeferred() = 0;
};

// The engine's error of the last statement: its code (26: the file is not a
// database under this key) and message. Code 0 means success.
struct TqDBError {
    int code = 0;
    std::string message;
};

// One open connection to an encrypted database file. Not thread-safe: the
// database queue (TqDBQueue) uses each connection on one serial queue only,
// and every table reaches it through a block of that queue.
//
// Statements take positional arguments ("?"), never values formatted into
// the text; with caching on, each text is prepared once per connection.
// Inside a transaction any failed statement dooms it: commit() then rolls
// back and answers false. Savepoints keep their own failures, so that a
// failure in a nested transaction stays there.
class TqDBConnection {
public:
    explicit TqDBConnection(std::filesystem::path path);
    ~TqDBConnection();
    TqDBConnection(const TqDBConnection&) = delete;
    TqDBConnection& operator=(const TqDBConnection&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Opens the file read-write, creating it when missing.
    [[nodiscard]] bool open();
    // The key text as SQLCipher's passphrase (or its raw "x'…'" form).
    [[nodiscard]] bool setKey(std::string_view key);
    // Closes, finalising the cached statements; open result sets are closed
    // first. Answers false when the engine refused.
    bool close();
    bool isOpen() const { return db_ != nullptr; }

    template <class... Args>
    TqDBResultSet executeQuery(std::string_view sql, const Args&... args) {
        const std::array<TqDBValue, sizeof...(Args)> values{TqDBValue(args)...};
        return executeQueryWithArguments(sql, values);
    }
    template <class... Args>
    bool executeUpdate(std::string_view sql, const Args&... args) {
        const std::array<TqDBValue, sizeof...(Args)> values{TqDBValue(args)...};
        return executeUpdateWithArguments(sql, values);
    }
    // The first column of the first row as text; nothing for no row or NULL.
    template <class... Args>
    std::optional<std::string> stringForQuery(std::string_view sql, const Args&... args) {
        const std::array<TqDBValue, sizeof...(Args)> values{TqDBValue(args)...};
        return stringForQueryWithArguments(sql, values);
    }
    // The first column of the first row as an integer; nothing for no row.
    template <class... Args>
    std::optional<std::int64_t> longForQuery(std::string_view sql, const Args&... args) {
        const std::array<TqDBValue, sizeof...(Args)> values{TqDBValue(args)...};
        return longForQueryWithArguments(sql, values);
    }

    TqDBResultSet executeQueryWithArguments(std::string_view sql,
                                            std::span<const TqDBValue> arguments);
    bool executeUpdateWithArguments(std::string_view sql, std::span<const TqDBValue> arguments);
    std::optional<std::string> stringForQueryWithArguments(std::string_view sql,
                                                           std::span<const TqDBValue> arguments);
    std::optional<std::int64_t> longForQueryWithArguments(std::string_view sql,
                                                          std::span<const TqDBValue> arguments);

    // The last statement's outcome.
    bool hadError() const { return lastError_.code != 0; }
    int lastErrorCode() const { return lastError_.code; }
    const std::string& lastErrorMessage() const { return lastError_.message; }
    const TqDBError& lastError() const { return lastError_; }

    void setShouldCacheStatements(bool on);
    bool shouldCacheStatements() const { return cacheStatements_; }

    // "begin exclusive transaction" / "begin deferred transaction".
    bool beginTransaction();
    bool beginDeferredTransaction();
    // Rolls back instead, and answers false, when a statement failed since
    // the transaction began.
    bool commit();
    bool rollback();
    bool isInTransaction() const;

    bool startSavePoint(std::string_view name);
    // Keeps the work of the savepoint in the enclosing transaction (or
    // commits it when the savepoint began the transaction).
    bool releaseSavePoint(std::string_view name);
    bool rollbackToSavePoint(std::string_view name);
    // The first statement that failed since the innermost transaction or
    // savepoint began, if one did.
    bool failedInCurrentScope() const;
    std::optional<TqDBError> currentScopeFailure() const;

    // Has `work` written just before the running transaction commits (its
    // outermost commit, or the release of the savepoint that began it),
    // once however often it is deferred; dropped when the transaction rolls
    // back. Only inside a transaction.
    void deferUntilCommit(TqDBDeferredWork& work);
    // Writes the deferred work now, inside the transaction (for a read
    // that must see it before the commit); false when a write failed.
    bool writeDeferredWork();
    bool hasDeferredWork() const { return !deferred_.empty(); }

    std::int64_t lastInsertRowId() const;
    std::int32_t changes() const;
    bool hasOpenResultSets() const { return !resultSets_.empty(); }

    // The engine handle, for the store's own glue (tokenizer, SQL functions).
    sqlite3* handle() const { return db_; }

private:
    friend class TqDBResultSet;
    struct StatementCache;

    // Prepares or takes the cached statement and binds the arguments; null
    // (with the error recorded) when either fails.
    TqDBStatement* prepare(std::string_view sql, std::span<const TqDBValue> arguments,
                           bool copyArguments);
    void release(TqDBStatement* statement);
    void recordEngineError(std::string_view sql);
    void recordError(int code, std::string message, std::string_view sql);
    void clearError() { lastError_ = {}; }
    bool runControl(const std::string& sql);
    bool begin(const std::string& sql);
    void popScope();
    void dropDeferredWork();

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    bool cacheStatements_ = false;
    std::unique_ptr<StatementCache> cache_;
    // The open result sets, closed with the connection.
    std::vector<TqDBResultSet*> resultSets_;
    TqDBError lastError_;
    // One entry per open transaction or savepoint: the first statement
    // that failed inside it.
    std::vector<std::optional<TqDBError>> scopes_;
    // The work to write before the running transaction commits.
    std::vector<TqDBDeferredWork*> deferred_;
};
