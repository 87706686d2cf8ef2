#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TqDB/Base/TqDBConnection.h"

class TqSerialQueue;
class TqDBWordTokenizer;

// A block of work on one connection.
using TqDBBlock = std::function<void(TqDBConnection& db)>;
// A block of a transaction or savepoint: setting `rollback` undoes its work.
using TqDBRollbackBlock = std::function<void(TqDBConnection& db, bool& rollback)>;

// The one access path to an organisation's encrypted database file: a write
// connection on a serial write queue and a read connection on a serial read
// queue (the WAL journal lets reads run beside a write). Every statement of
// the store runs in a block handed to one of the two.
//
// Calls from outside a queue wait until their block has run. Inline rules
// keep a queue from waiting on itself: on the write queue, reads and writes
// run at once on the write connection (so a read inside a write sees the
// write's uncommitted rows); on the read queue, reads run at once. Nothing on
// the write queue ever waits for the read queue.
//
// Transactions: a failed statement rolls its transaction back; a
// transaction begun inside another is a savepoint, whose failure (its
// block's flag, a failed statement or an exception) undoes only its own work
// and is reported to its caller. An exception thrown by a block rolls back
// and reaches the caller.
//
// A queue whose file could not be opened under its key has no usable
// connection: its operations run no block, touch no file and report
// failure. The platform keeps such a queue (TqPlatform).
class TqDBQueue : public std::enable_shared_from_this<TqDBQueue> {
public:
    // The page cache of the read connection, in KiB.
    static constexpr int kReadCacheKiB = 32 * 1024;

    // Opens both connections with the key (empty: no key), in multi-thread
    // mode, with WAL, the statement cache, the full-text tokenizer module
    // and the "rank" function, a larger page cache on the read connection;
    // registers this queue's word tokenizer under
    // "TokenizerKey". Answers the queue even when a connection failed.
    static std::shared_ptr<TqDBQueue> databaseQueueWithPath(const std::filesystem::path& path,
                                                            const std::string& dbKey);
    ~TqDBQueue();
    TqDBQueue(const TqDBQueue&) = delete;
    TqDBQueue& operator=(const TqDBQueue&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void queryInDatabase(const TqDBBlock& block);
    void updateDatabase(const TqDBBlock& block);

    // Runs the block in a transaction ("begin deferred transaction" when
    // `deferred`, else "begin exclusive transaction") and commits it unless
    // the block set its flag or a statement failed. Inside a transaction on
    // the write queue, a savepoint instead. Answers true when the work was
    // rolled back (or never ran).
    bool beginTransaction(bool deferred, const TqDBRollbackBlock& block);
    bool inTransaction(const TqDBRollbackBlock& block);

    // The block inside a savepoint "savePoint<n>" on the write connection.
    // Answers the error of opening, rolling back or releasing the savepoint,
    // else that of a failed statement that made it roll back; nothing when
    // the work was kept or the block itself asked to roll back.
    std::optional<TqDBError> inSavePoint(const TqDBRollbackBlock& block);

    // "PRAGMA user_version", on the read path; 0 when unreadable.
    std::int64_t dbVersion();
    void setDBVersion(std::int64_t version);

    // The error that kept a connection from opening (26: not a database
    // under this key), 0 when both opened. A non-zero answer drops both
    // connections.
    int getDBError();

    TqDBConnection* databaseForRead() const { return read_.get(); }
    TqDBConnection* databaseForWrite() const { return write_.get(); }
    // Of the write connection, read at once: only inside a write block,
    // right after the caller's own statement.
    std::int64_t lastInsertRowId() const;
    std::int32_t changedRows() const;

    // Closes the read connection on the read queue, then the write
    // connection on the write queue. Never from a block of this queue.
    void closeDBQueue();

    // True when both connections and both queues are there.
    bool isUsable() const;

    const std::shared_ptr<TqDBWordTokenizer>& tokenizer() const { return tokenizer_; }

private:
    TqDBQueue(std::filesystem::path path, std::string dbKey);

    // Opens one connection; null when it failed to open or to answer the
    // WAL pragma (kept in `field` for getDBError in the second case).
    TqDBConnection* createConnection(std::unique_ptr<TqDBConnection>& field, const char* name);
    bool onWriteQueue() const;
    bool onReadQueue() const;
    void runInline(const std::unique_ptr<TqDBConnection>& db, const TqDBBlock& block);
    // The block on the queue's connection, waited for.
    void runWaiting(const std::shared_ptr<TqSerialQueue>& queue,
                    const std::unique_ptr<TqDBConnection>& db, const TqDBBlock& block,
                    const char* operation);
    // Runs the work on the serial queue and waits for it; what it throws is
    // thrown here.
    void runAndWait(TqSerialQueue& queue, const std::function<void()>& work);
    bool transactionOnWriteQueue(bool deferred, const TqDBRollbackBlock& block);
    // The savepoint of a nested transaction or of inSavePoint; `undone`
    // says whether its work was rolled back.
    std::optional<TqDBError> savePointOnWriteQueue(const TqDBRollbackBlock& block, bool& undone);
    void warnOpenResultSets(const TqDBConnection& db) const;

    std::filesystem::path path_;
    std::string key_;  // wiped once both connections are keyed
    std::string description_;
    std::shared_ptr<TqDBWordTokenizer> tokenizer_;
    std::unique_ptr<TqDBConnection> write_;
    std::unique_ptr<TqDBConnection> read_;
    // The engine's error when a connection opened but could not read the
    // file (26: not a database under this key).
    int openError_ = 0;
    // After the connections: destroyed first, so that queued work has run
    // before a connection closes.
    std::shared_ptr<TqSerialQueue> update_;
    std::shared_ptr<TqSerialQueue> query_;
};
