/*
 * Stores favourites in the `favorite` table and reads them back as models. Apart from the table's
 * creation and the row reader, which work on what the caller hands them, each operation passes a
 * block to the shared queue: reads through queryInDatabase, writes through updateDatabase. The
 * blocks fill a local of the method by reference and the method then returns it, so the code
 * relies on the queue having run the block before its call returns. A failed write is logged and
 * answered with false; the reads log nothing themselves.
 */
#include "TqDB/Favorite/TqDBFavorite.h"

#include "TqProtocol/Util/QrLog.h"

namespace {

// Values are bound by position, so this column list and the arguments in addFavorite must change
// together and in the same order. REPLACE removes a row that collides on a unique key before it
// inserts the new one.
constexpr const char* kReplaceSql =
    "REPLACE INTO favorite (favId, qunId, userId, title, authorName, authorResId, content, cache, "
    "resId, mimeType, attachmentName, sourceCategory, sourceId, createTime, modifyTime, "
    "sourceCreateTime, contentType, status, loginName, extraContent, sourceDomain) values "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

}  // namespace

// Runs on the caller's connection, not through the queue. An existing table is left as it is, so a
// changed kCreateSql does not reach it. A failure is only logged; the caller gets no answer.
void TqDBFavorite::createTable(TqDBConnection& db) {
    if (!tableIsExist(db, "favorite") && !db.executeUpdate(kCreateSql)) {
        TQLOG_ERROR("TqDBFavorite createTable Err %d: %s", db.lastErrorCode(),
                    db.lastErrorMessage().c_str());
    }
}

// Reads by column name, so the column order of `select *` does not matter. The row must already be
// positioned by a successful next().
TqModelFavorite TqDBFavorite::getFavoriteModelByResultSet(const TqDBResultSet& row) {
    TqModelFavorite f;
    f.favId = row.longLongIntForColumn("favId");
    f.qunId = row.longLongIntForColumn("qunId");
    f.userId = row.longLongIntForColumn("userId");
    f.title = row.stringForColumn("title");
    f.authorName = row.stringForColumn("authorName");
    f.authorResId = row.stringForColumn("authorResId");
    f.content = row.stringForColumn("content");
    f.cache = row.stringForColumn("cache");
    f.resId = row.stringForColumn("resId");
    f.mimeType = row.stringForColumn("mimeType");
    f.attachmentName = row.stringForColumn("attachmentName");
    f.sourceCategory = row.intForColumn("sourceCategory");
    f.sourceId = row.longLongIntForColumn("sourceId");
    f.createTime = row.longLongIntForColumn("createTime");
    f.modifyTime = row.longLongIntForColumn("modifyTime");
    f.sourceCreateTime = row.longLongIntForColumn("sourceCreateTime");
    f.contentType = row.intForColumn("contentType");
    f.status = row.intForColumn("status");
    f.loginName = row.stringForColumn("loginName");
    f.extraContent = row.stringForColumn("extraContent");
    f.sourceDomain = row.stringForColumn("sourceDomain");
    return f;
}

// Empty when no row has the id.
std::optional<TqModelFavorite> TqDBFavorite::getFavById(std::int64_t favId) {
    std::optional<TqModelFavorite> favorite;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("select * from favorite where favId = ?", favId);
        if (rows.next()) {
            favorite = getFavoriteModelByResultSet(rows);
        }
    });
    return favorite;
}

// Pages from the highest id down, with the last id already shown as an exclusive bound. With ids
// 9, 7, 4, 2 and a count of 2, favId 0 gives 9 and 7, then favId 7 gives 4 and 2. Rows added or
// removed between calls do not shift the pages, as a growing offset would.
std::vector<TqModelFavorite> TqDBFavorite::getFavMsgs(std::int64_t favId, std::int32_t count) {
    std::vector<TqModelFavorite> page;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows =
            favId != 0
                ? db.executeQuery(
                      "select * from favorite where favId < ? order by favId desc limit 0,?", favId,
                      count)
                : db.executeQuery("select * from favorite order by favId desc limit 0,?", count);
        while (rows.next()) {
            page.push_back(getFavoriteModelByResultSet(rows));
        }
    });
    return page;
}

// Writes the whole model: a field left unset in `f`, such as the cache, does not keep the value of
// the row it replaces.
bool TqDBFavorite::addFavorite(const TqModelFavorite& f) {
    bool stored = false;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        stored = db.executeUpdate(kReplaceSql, f.favId, f.qunId, f.userId, f.title, f.authorName,
                                  f.authorResId, f.content, f.cache, f.resId, f.mimeType,
                                  f.attachmentName, f.sourceCategory, f.sourceId, f.createTime,
                                  f.modifyTime, f.sourceCreateTime, f.contentType, f.status,
                                  f.loginName, f.extraContent, f.sourceDomain);
        if (!stored) {
            // The id only: the favourite holds a chat message's content.
            TQLOG_ERROR("addFavorite:%lld, Err %d: %s", static_cast<long long>(f.favId),
                        db.lastErrorCode(), db.lastErrorMessage().c_str());
        }
    });
    return stored;
}

// Ids below 1 are refused before the queue is used. The answer is that of the statement; whether a
// row matched is not checked here.
bool TqDBFavorite::removeFavorite(std::int64_t favId) {
    if (favId < 1) {
        TQLOG_WARN("removeFavorite:%lld names no favourite; nothing removed",
                   static_cast<long long>(favId));
        return false;
    }
    bool removed = false;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        removed = db.executeUpdate("DELETE FROM favorite WHERE favId = ?", favId);
        if (!removed) {
            TQLOG_ERROR("removeFavorite:%lld, Err %d: %s", static_cast<long long>(favId),
                        db.lastErrorCode(), db.lastErrorMessage().c_str());
        }
    });
    return removed;
}

// Clearing the table has its own method, since removeFavorite takes no id that means all.
bool TqDBFavorite::removeAllFavorites() {
    bool removed = false;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        removed = db.executeUpdate("DELETE FROM favorite");
        if (!removed) {
            TQLOG_ERROR("removeFavorite:all, Err %d: %s", db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
        }
    });
    return removed;
}

bool TqDBFavorite::updateCache(std::int64_t favId, const std::string& cache) {
    // An empty cache is refused without a log line, so this method cannot blank a stored one. Only
    // 0 is refused as an id here, while removeFavorite also turns away negative ones.
    if (favId == 0 || cache.empty()) {
        return false;
    }
    bool updated = false;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        updated = db.executeUpdate("UPDATE favorite SET cache=? where favId=?", cache, favId);
        if (!updated) {
            // Its size only: the cache is fetched message content.
            TQLOG_ERROR("updateFav:%lld, Cache:%zu bytes Err %d: %s", static_cast<long long>(favId),
                        cache.size(), db.lastErrorCode(), db.lastErrorMessage().c_str());
        }
    });
    return updated;
}
