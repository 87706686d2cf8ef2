/*
 * Runs a block of statements as one transaction on the shared queue, turning exceptions into a
 * logged rollback and a false answer, and looks up tables in SQLite's own schema.
 */
#include "TqDB/Base/TqDBBase.h"

#include <exception>
#include <utility>

#include "TqProtocol/Util/QrLog.h"

TqDBBase::TqDBBase(std::shared_ptr<TqDBQueue> dbQueue) : dbQueue_(std::move(dbQueue)) {}

TqDBBase::~TqDBBase() = default;

void TqDBBase::createTable(TqDBConnection&) {}

void TqDBBase::updateTable(TqDBConnection&, std::int64_t, std::int64_t) {}

bool TqDBBase::inTransactionCatchException(const std::function<void(TqDBConnection& db)>& block) {
    if (!dbQueue_) {
        return false;
    }
    const bool rolledBack = dbQueue_->inTransaction([&block](TqDBConnection& db, bool& rollback) {
        const char* reason = nullptr;
        std::string what;
        try {
            block(db);
        } catch (const std::exception& exception) {
            // Copied because the exception may be gone once the handler ends, while `reason` is
            // read after it.
            what = exception.what();
            reason = what.c_str();
        } catch (...) {
            reason = "unknown exception";
        }
        if (reason) {
            rollback = true;
            TQLOG_ERROR("TqDBBase inTransactionCatchException:%s", reason);
            TQLOG_ERROR("TqDBBase Transaction Rollback:%s", db.lastErrorMessage().c_str());
        } else if (const auto failure = db.currentScopeFailure()) {
            // The scope keeps its first failure, even if later statements succeeded and cleared
            // the last error; commit() refuses such a scope.
            TQLOG_ERROR("TqDBBase Transaction Rollback:%s", failure->message.c_str());
        }
    });
    return !rolledBack;
}

bool TqDBBase::tableIsExist(TqDBConnection& db, std::string_view tableName) {
    auto rows = db.executeQuery(
        "select count(*) as c from sqlite_master  where type ='table' and name = ? ", tableName);
    // count(*) gives one row even for no match, so a missing row means the query failed, which
    // also answers false.
    return rows.next() && rows.longLongIntForColumnIndex(0) > 0;
}
