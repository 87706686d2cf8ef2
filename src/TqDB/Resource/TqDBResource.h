#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBBase.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"

class TqDBResultSet;

// The organisation's file resources (table `resource`): one row per
// resource the account uploaded, downloaded or looked up, with the server's
// description, the file key, the local path of a finished download and a
// picture's display size. A newer description from the server never wipes
// out what the row already knows (insertResource). The resource bus is its
// caller; every operation waits for its block on the database queue.
class TqDBResource final : public TqDBBase {
public:
    static constexpr std::string_view getName() { return "TqDBResource"; }
    static constexpr const char* kCreateSql =
        "create table resource (resId text PRIMARY KEY, mimeType text, uri text, fileName text, "
        "systemFileName text, filePath text, size integer, md5 text, createTime integer, "
        "modifyTime integer, isEncrypted integer, cipherAlgorithm integer, resUrl text, "
        "fileSize integer, fileMd5 text, provider text, recordDomain text, cipherKey text, "
        "localPath text, displaySize text)";

    explicit TqDBResource(std::shared_ptr<TqDBQueue> dbQueue);
    std::string_view tableClassName() const override { return getName(); }

    void createTable(TqDBConnection& db) override;

    // A model from the row's columns, by name.
    static TqModelResourceInfo getResourceInfoFromResultSet(const TqDBResultSet& row);

    // The stored record, or nothing.
    std::optional<TqModelResourceInfo> getResoureInfoById(const std::string& resId);
    // The stored records of many ids, in their order, read in one visit to
    // the store (a chat's pictures asked together).
    std::vector<std::optional<TqModelResourceInfo>> getResourceInfosByIds(
        const std::vector<std::string>& resIds);
    // Stores the record. Where the stored row knows what the record lacks (a
    // size of 0; an empty digest, key, local path or display size), the
    // record is completed from it first, in place, and stored so.
    void insertResource(TqModelResourceInfo& info);
    // False only when the statement fails; an id without a row is no error.
    bool updateResLocalPath(const std::string& localPath, const std::string& resId);
    bool updateCipherKey(const std::string& cipherKey, const std::string& resId);
    bool deleteResourceById(const std::string& resId);

    // A picture's display size: "" when the id has no row, nothing when its
    // row has none.
    std::optional<std::string> getResDisplaySizeById(const std::string& resId);
    // The display size of the first record (by id) whose id begins with
    // `resId` (the id's own record included) and has one; "" when none has.
    std::string getResThumbnailDisplaySizeById(const std::string& resId);
    // Stores a display size, making a row of only the id and the size when
    // the id has none.
    void updateResDisplaySize(const std::string& displaySize, const std::string& resId);

private:
    // One statement in its own block on the write queue; a failure is logged
    // with the operation's name.
    template <class... Args>
    bool update(const char* operation, const std::string& resId, const char* sql,
                const Args&... args);
};
