#include "TqDB/Base/TqDBQueue.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <exception>
#include <future>
#include <mutex>

#include "Platform/TqExecutor.h"
#include "TqDB/Base/TqDBCipherKey.h"
#include "TqDB/Base/TqDBRankFunction.h"
#include "TqDB/Base/TqDBTokenizer.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// Savepoint names count up across the process, whatever the queue.
std::atomic<long> g_savePoints{0};
std::atomic<int> g_queues{0};

TqDBError notOpen() { return {SQLITE_MISUSE, "the database is not open"}; }

}  // namespace

std::shared_ptr<TqDBQueue> TqDBQueue::databaseQueueWithPath(const std::filesystem::path& path,
                                                            const std::string& dbKey) {
    return std::shared_ptr<TqDBQueue>(new TqDBQueue(path, dbKey));
}

TqDBQueue::TqDBQueue(std::filesystem::path path, std::string dbKey)
    : path_(std::move(path)), description_("TqDBQueue" + std::to_string(++g_queues)) {
    // Each connection is used by one thread at a time (its queue's), so the
    // engine needs no lock of its own. Takes effect only before the engine
    // first starts in the process; later the engine refuses, harmlessly.
    static std::once_flag multiThread;
    std::call_once(multiThread, [] { sqlite3_config(SQLITE_CONFIG_MULTITHREAD); });

    tokenizer_ = std::make_shared<TqDBWordTokenizer>();
    TqDBTokenizerRegistry::registerTokenizer(TqDBTokenizerRegistry::kTokenizerKey, tokenizer_);
    // The queues' threads start while the key is derived; a queue whose
    // connections fail drops them again.
    auto update = std::make_shared<TqSerialQueue>(description_ + ".write");
    auto query = std::make_shared<TqSerialQueue>(description_ + ".read");

    if (!dbKey.empty()) {
        if (sqlite3_compileoption_used("HAS_CODEC") != 1) {
            // Another SQLite library answers in this process: a keyed file
            // would be written in the clear or not at all.
            TQLOG_ERROR("the SQLite library in this process has no cipher; %s stays closed",
                        description_.c_str());
            TqDBCipherKey::wipe(dbKey);
            return;
        }
        // Derived once here, not once per connection.
        auto raw = TqDBCipherKey::rawKeyForFile(path_, dbKey);
        key_ = raw ? std::move(*raw) : dbKey;
        TqDBCipherKey::wipe(dbKey);
    }
    const bool opened = createConnection(write_, "_db_write") != nullptr &&
                        createConnection(read_, "_db_read") != nullptr;
    TqDBCipherKey::wipe(key_);
    if (!opened) {
        return;
    }
    // Every page read is deciphered and checked; lists that read across the
    // whole store (the conversation list above all) keep theirs deciphered
    // here instead of again on each read, and so do batches, which read the
    // dialogs they wrote to (their unread counts) inside their transaction.
    // A bound, not an allocation.
    for (auto* db : {read_.get(), write_.get()}) {
        if (!db->executeUpdate("PRAGMA cache_size = -" + std::to_string(kReadCacheKiB))) {
            TQLOG_WARN("cache size not set: %s", db->lastErrorMessage().c_str());
        }
    }
    update_ = std::move(update);
    query_ = std::move(query);
}

TqDBQueue::~TqDBQueue() {
    // Queued work runs to its end before the connections close.
    update_.reset();
    query_.reset();
}

TqDBConnection* TqDBQueue::createConnection(std::unique_ptr<TqDBConnection>& field,
                                            const char* name) {
    if (field) {
        return field.get();
    }
    auto db = std::make_unique<TqDBConnection>(path_);
    if (!db->open()) {
        TQLOG_ERROR("%s open failed, path:%s, Err %d: %s", name, path_.c_str(), db->lastErrorCode(),
                    db->lastErrorMessage().c_str());
        return nullptr;
    }
    if (!key_.empty() && !db->setKey(key_)) {
        TQLOG_INFO("_db_write setKey error");
    }
    // The first statement reads the file: a wrong key or a file that is no
    // database fails here (26).
    const auto mode = db->stringForQuery("PRAGMA journal_mode = WAL");
    TQLOG_INFO("%s journal_mode:%s", name, mode ? mode->c_str() : "(null)");
    if (db->hadError()) {
        openError_ = db->lastErrorCode();
        field = std::move(db);
        return nullptr;
    }
    db->setShouldCacheStatements(true);
    if (!TqDBTokenizerRegistry::installModule(db->handle())) {
        TQLOG_ERROR("%s: the full-text tokenizer is missing", name);
    }
    if (!TqDBRankFunction::install(db->handle())) {
        TQLOG_ERROR("%s: the rank function is missing", name);
    }
    field = std::move(db);
    return field.get();
}

bool TqDBQueue::onWriteQueue() const { return update_ && update_->isCurrent(); }

bool TqDBQueue::onReadQueue() const { return query_ && query_->isCurrent(); }

bool TqDBQueue::isUsable() const { return update_ && query_ && write_ && read_; }

void TqDBQueue::runAndWait(TqSerialQueue& queue, const std::function<void()>& work) {
    // The promise's state outlives both sides, so the queue's thread never
    // touches the caller's stack after the caller has woken; a task dropped
    // unrun breaks the promise instead of leaving the caller waiting.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    queue.post([&work, done] {
        try {
            work();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    try {
        finished.get();
    } catch (const std::future_error&) {
        TQLOG_ERROR("a block for %s was dropped unrun", description_.c_str());
    }
}

void TqDBQueue::warnOpenResultSets(const TqDBConnection& db) const {
    if (db.hasOpenResultSets()) {
        TQLOG_ERROR(
            "Warning: there is at least one open result set around after performing "
            "a block on %s",
            description_.c_str());
    }
}

void TqDBQueue::queryInDatabase(const TqDBBlock& block) {
    if (onReadQueue()) {
        runInline(read_, block);
    } else if (onWriteQueue()) {
        runInline(write_, block);
    } else {
        runWaiting(query_, read_, block, "queryInDatabase");
    }
}

void TqDBQueue::updateDatabase(const TqDBBlock& block) {
    if (onWriteQueue()) {
        runInline(write_, block);
    } else {
        runWaiting(update_, write_, block, "updateDatabase");
    }
}

void TqDBQueue::runInline(const std::unique_ptr<TqDBConnection>& db, const TqDBBlock& block) {
    if (db) {
        block(*db);
    }
}

void TqDBQueue::runWaiting(const std::shared_ptr<TqSerialQueue>& queue,
                           const std::unique_ptr<TqDBConnection>& db, const TqDBBlock& block,
                           const char* operation) {
    if (!queue) {
        TQLOG_ERROR("%s: %s has no open database", operation, description_.c_str());
        return;
    }
    runAndWait(*queue, [&] {
        if (db) {
            block(*db);
            warnOpenResultSets(*db);
        }
    });
}

bool TqDBQueue::beginTransaction(bool deferred, const TqDBRollbackBlock& block) {
    if (onWriteQueue()) {
        return transactionOnWriteQueue(deferred, block);
    }
    if (!update_) {
        TQLOG_ERROR("inTransaction: %s has no open database", description_.c_str());
        return true;
    }
    bool rolledBack = true;
    runAndWait(*update_, [&] {
        rolledBack = transactionOnWriteQueue(deferred, block);
        if (write_) {
            warnOpenResultSets(*write_);
        }
    });
    return rolledBack;
}

bool TqDBQueue::inTransaction(const TqDBRollbackBlock& block) {
    return beginTransaction(false, block);
}

bool TqDBQueue::transactionOnWriteQueue(bool deferred, const TqDBRollbackBlock& block) {
    if (!write_) {
        return true;
    }
    TqDBConnection& db = *write_;
    if (db.isInTransaction()) {
        bool undone = true;
        (void)savePointOnWriteQueue(block, undone);
        return undone;
    }
    if (!(deferred ? db.beginDeferredTransaction() : db.beginTransaction())) {
        return true;
    }
    bool rollback = false;
    try {
        block(db, rollback);
    } catch (...) {
        db.rollback();
        throw;
    }
    if (rollback) {
        db.rollback();
        return true;
    }
    // commit() rolls back instead when a statement of the block failed.
    if (!db.commit()) {
        if (db.isInTransaction()) {
            db.rollback();
        }
        return true;
    }
    return false;
}

std::optional<TqDBError> TqDBQueue::inSavePoint(const TqDBRollbackBlock& block) {
    bool undone = true;
    if (onWriteQueue()) {
        return savePointOnWriteQueue(block, undone);
    }
    if (!update_) {
        TQLOG_ERROR("inSavePoint: %s has no open database", description_.c_str());
        return notOpen();
    }
    std::optional<TqDBError> result;
    runAndWait(*update_, [&] { result = savePointOnWriteQueue(block, undone); });
    return result;
}

std::optional<TqDBError> TqDBQueue::savePointOnWriteQueue(const TqDBRollbackBlock& block,
                                                          bool& undone) {
    undone = true;
    const std::string name = "savePoint" + std::to_string(g_savePoints++);
    if (!write_) {
        return notOpen();
    }
    TqDBConnection& db = *write_;
    if (!db.startSavePoint(name)) {
        return db.lastError();
    }
    // Rolling back to a savepoint keeps it open; releasing it afterwards
    // leaves no transaction behind that the savepoint began.
    const auto undo = [&db, &name]() -> std::optional<TqDBError> {
        std::optional<TqDBError> error;
        if (!db.rollbackToSavePoint(name)) {
            error = db.lastError();
        }
        if (!db.releaseSavePoint(name) && !error) {
            error = db.lastError();
        }
        return error;
    };
    bool rollback = false;
    try {
        block(db, rollback);
    } catch (...) {
        (void)undo();
        throw;
    }
    if (auto failure = db.currentScopeFailure()) {
        auto error = undo();
        return error ? error : failure;
    }
    if (rollback) {
        return undo();
    }
    if (!db.releaseSavePoint(name)) {
        auto error = db.lastError();
        (void)undo();
        return error;
    }
    undone = false;
    return std::nullopt;
}

std::int64_t TqDBQueue::dbVersion() {
    std::int64_t version = 0;
    queryInDatabase([&version](TqDBConnection& db) {
        version = db.longForQuery("PRAGMA user_version").value_or(0);
    });
    return version;
}

void TqDBQueue::setDBVersion(std::int64_t version) {
    updateDatabase([version](TqDBConnection& db) {
        // A number of ours, not outside text; the pragma takes no argument.
        db.executeUpdate("PRAGMA user_version = " + std::to_string(version));
    });
}

int TqDBQueue::getDBError() {
    if (openError_ == 0) {
        return 0;
    }
    // A connection that failed to open leaves no queues behind, so no
    // thread is using either connection.
    if (read_) {
        read_->close();
        read_.reset();
    }
    if (write_) {
        write_->close();
        write_.reset();
    }
    return openError_;
}

std::int64_t TqDBQueue::lastInsertRowId() const { return write_ ? write_->lastInsertRowId() : 0; }

std::int32_t TqDBQueue::changedRows() const { return write_ ? write_->changes() : 0; }

void TqDBQueue::closeDBQueue() {
    if (onReadQueue() || onWriteQueue()) {
        // Waiting on its own queue would never end.
        TQLOG_ERROR("closeDBQueue called from a block of %s; nothing closed", description_.c_str());
        return;
    }
    const auto closeRead = [this] {
        if (read_) {
            read_->close();
            read_.reset();
        }
    };
    const auto closeWrite = [this] {
        if (write_) {
            write_->close();
            write_.reset();
        }
    };
    if (query_) {
        runAndWait(*query_, closeRead);
    } else {
        closeRead();
    }
    if (update_) {
        runAndWait(*update_, closeWrite);
    } else {
        closeWrite();
    }
}
