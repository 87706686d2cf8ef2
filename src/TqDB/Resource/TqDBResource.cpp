/*
 * Keeps the rows of the resource table, keyed by resId, through blocks on the database queue. Full
 * records are read by getResourceInfosByIds and written by insertResource, which first merges in
 * what the stored row knows; both turn a row into a model with getResourceInfoFromResultSet. The
 * narrow writers change a single column or delete the row, most of them through the update
 * template. Display sizes can arrive before the record itself, so updateResDisplaySize may create
 * a row that insertResource completes later.
 */
#include "TqDB/Resource/TqDBResource.h"

#include "TqDB/Base/TqDBResultSet.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// NULL and "" count alike as unknown, so neither can displace a stored value in insertResource.
bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

// A LIKE pattern of the id's prefix: its own "%", "_" and "\" are matched
// as themselves.
std::string prefixPattern(std::string_view prefix) {
    // For example "a_1" becomes "a\_1%", which matches "a_1" and "a_1x" but not "ab1"; unescaped,
    // the "_" would match any character. The reserved size is exact when nothing needs escaping,
    // and the string grows otherwise.
    std::string pattern;
    pattern.reserve(prefix.size() + 1);
    for (char c : prefix) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

void logFailure(const char* operation, const std::string& resId, TqDBConnection& db) {
    TQLOG_ERROR("%s resId:%s, Err %d: %s", operation, resId.c_str(), db.lastErrorCode(),
                db.lastErrorMessage().c_str());
}

}  // namespace

TqDBResource::TqDBResource(std::shared_ptr<TqDBQueue> dbQueue) : TqDBBase(std::move(dbQueue)) {}

void TqDBResource::createTable(TqDBConnection& db) {
    // kCreateSql has no IF NOT EXISTS, so this check is what keeps creation from failing on a
    // database that already has the table.
    if (!tableIsExist(db, "resource") && !db.executeUpdate(kCreateSql)) {
        TQLOG_ERROR("DBResource createTable Err %d: %s", db.lastErrorCode(),
                    db.lastErrorMessage().c_str());
    }
}

// The row must already stand on a record (next() returned true) and hold all the columns named
// here, as SELECT * gives them.
TqModelResourceInfo TqDBResource::getResourceInfoFromResultSet(const TqDBResultSet& row) {
    TqModelResourceInfo info;
    info.resourceId = row.stringForColumn("resId");
    info.mimeType = row.stringForColumn("mimeType");
    info.uri = row.stringForColumn("uri");
    info.fileName = row.stringForColumn("fileName");
    info.systemFileName = row.stringForColumn("systemFileName");
    info.filePath = row.stringForColumn("filePath");
    info.size = row.unsignedLongLongIntForColumn("size");
    info.md5 = row.stringForColumn("md5");
    info.createTime = row.unsignedLongLongIntForColumn("createTime");
    info.modifyTime = row.unsignedLongLongIntForColumn("modifyTime");
    info.isEncrypted = row.intForColumn("isEncrypted");
    info.cipherAlgorithm = row.intForColumn("cipherAlgorithm");
    info.resUrl = row.stringForColumn("resUrl");
    info.fileSize = row.unsignedLongLongIntForColumn("fileSize");
    info.fileMd5 = row.stringForColumn("fileMd5");
    info.provider = row.stringForColumn("provider");
    info.recordDomain = row.stringForColumn("recordDomain");
    info.cipherKey = row.stringForColumn("cipherKey");
    info.localPath = row.stringForColumn("localPath");
    info.displaySize = row.stringForColumn("displaySize");
    return info;
}

std::optional<TqModelResourceInfo> TqDBResource::getResoureInfoById(const std::string& resId) {
    // The answer has one entry per id asked, so front() exists even when the id has no row; it is
    // then empty.
    return std::move(getResourceInfosByIds({resId}).front());
}

std::vector<std::optional<TqModelResourceInfo>> TqDBResource::getResourceInfosByIds(
    const std::vector<std::string>& resIds) {
    // One slot per id, filled by index: an id without a row leaves its slot empty instead of
    // shifting the later ones, and a repeated id is answered in each of its places.
    std::vector<std::optional<TqModelResourceInfo>> infos(resIds.size());
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        for (std::size_t i = 0; i < resIds.size(); ++i) {
            auto rows = db.executeQuery("SELECT * FROM resource WHERE resId = ?", resIds[i]);
            // next() is false both for a missing row and for a failed query; hadError tells them
            // apart, so that only a failure is logged.
            if (rows.next()) {
                infos[i] = getResourceInfoFromResultSet(rows);
            } else if (db.hadError()) {
                logFailure("getResourceInfosByIds", resIds[i], db);
            }
        }
    });
    return infos;
}

void TqDBResource::insertResource(TqModelResourceInfo& info) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        {
            // The read shares a block with the write below, so the merge and the REPLACE are one
            // visit to the queue. The inner scope ends the result set before the write starts.
            auto rows = db.executeQuery("SELECT * From resource where resId = ?", info.resourceId);
            if (rows.next()) {
                const TqModelResourceInfo stored = getResourceInfoFromResultSet(rows);
                if (info.size == 0) {
                    info.size = stored.size;
                }
                // With a stored size of 2048 and md5 "x", a record of size 0 and md5 "y" is stored
                // as 2048 and "y". Only the size and these four texts are carried over; the other
                // columns take the record's values even when those are empty.
                for (auto field :
                     {&TqModelResourceInfo::md5, &TqModelResourceInfo::cipherKey,
                      &TqModelResourceInfo::localPath, &TqModelResourceInfo::displaySize}) {
                    if (isEmpty(info.*field)) {
                        info.*field = stored.*field;
                    }
                }
            }
        }
        // REPLACE drops the old row and writes a new one, so a column left out of this list would
        // become NULL. The names, the placeholders and the arguments must stay in the same order.
        if (!db.executeUpdate(
                "REPLACE INTO resource (resId, mimeType, uri, fileName, systemFileName, filePath, "
                "size, md5, createTime, modifyTime, isEncrypted, cipherAlgorithm, resUrl, "
                "fileSize, fileMd5, provider, recordDomain, cipherKey, localPath, displaySize) "
                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                info.resourceId, info.mimeType, info.uri, info.fileName, info.systemFileName,
                info.filePath, info.size, info.md5, info.createTime, info.modifyTime,
                info.isEncrypted, info.cipherAlgorithm, info.resUrl, info.fileSize, info.fileMd5,
                info.provider, info.recordDomain, info.cipherKey, info.localPath,
                info.displaySize)) {
            logFailure("insertResource", info.resourceId.value_or(""), db);
        }
    });
}

template <class... Args>
bool TqDBResource::update(const char* operation, const std::string& resId, const char* sql,
                          const Args&... args) {
    bool ok = false;
    // The arguments are bound to the placeholders in order; resId serves only the log, so callers
    // pass it again among the arguments.
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        ok = db.executeUpdate(sql, args...);
        if (!ok) {
            logFailure(operation, resId, db);
        }
    });
    return ok;
}

bool TqDBResource::updateResLocalPath(const std::string& localPath, const std::string& resId) {
    return update("updateResLocalPath", resId, "UPDATE resource SET localPath = ? WHERE resId = ?",
                  localPath, resId);
}

bool TqDBResource::updateCipherKey(const std::string& cipherKey, const std::string& resId) {
    return update("updateCipherKey", resId, "UPDATE resource SET cipherKey = ? WHERE resId = ?",
                  cipherKey, resId);
}

bool TqDBResource::deleteResourceById(const std::string& resId) {
    return update("deleteResourceById", resId, "delete from resource where resId = ?", resId);
}

std::optional<std::string> TqDBResource::getResDisplaySizeById(const std::string& resId) {
    // Starts as "" for an id without a row; a row found overwrites it, with nothing when its
    // column is NULL. A failed query is logged and also answers "".
    std::optional<std::string> size = std::string();
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("SELECT displaySize FROM resource WHERE resId = ?", resId);
        if (rows.next()) {
            size = rows.stringForColumnIndex(0);
        } else if (db.hadError()) {
            logFailure("getResDisplaySizeById", resId, db);
        }
    });
    return size;
}

std::string TqDBResource::getResThumbnailDisplaySizeById(const std::string& resId) {
    std::string size;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        // The ESCAPE character must be the one prefixPattern writes. In ascending order an id
        // comes before its own extensions, so "a1" wins over "a1_s" unless its displaySize is
        // NULL.
        auto rows = db.executeQuery(
            "SELECT displaySize FROM resource WHERE resId like ? ESCAPE '\\' and displaySize IS "
            "NOT NULL order by resId ASC limit 1",
            prefixPattern(resId));
        if (rows.next()) {
            size = rows.stringForColumnIndex(0).value_or("");
        } else if (db.hadError()) {
            logFailure("getResThumbnailDisplaySizeById", resId, db);
        }
    });
    return size;
}

void TqDBResource::updateResDisplaySize(const std::string& displaySize, const std::string& resId) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        bool exists = false;
        {
            auto rows = db.executeQuery("SELECT null From resource where resId = ?", resId);
            exists = rows.next();
        }
        // An existing row must be updated in place, since replacing it would lose its other
        // columns. A new row holds NULL in all but these two.
        const bool ok =
            exists ? db.executeUpdate("UPDATE resource SET displaySize = ? WHERE resId = ?",
                                      displaySize, resId)
                   : db.executeUpdate("INSERT INTO resource (displaySize,resId) VALUES (?,?)",
                                      displaySize, resId);
        if (!ok) {
            TQLOG_ERROR("updateResourceInfoDisplaySize:%s withID:%s, Err %d: %s",
                        displaySize.c_str(), resId.c_str(), db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
        }
    });
}
