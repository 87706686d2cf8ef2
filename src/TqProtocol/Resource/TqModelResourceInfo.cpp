/*
 * Describes one stored file and answers whether a local path holds a complete copy of it. Both
 * existence tests go through one helper; they differ in the size and digest they ask for, the
 * plain file's or those of the form that is downloaded. A description can be refreshed from
 * another one or made from a local file, whose digest the caller still has to add.
 */
#include "TqProtocol/Resource/TqModelResourceInfo.h"

#include <filesystem>
#include <system_error>

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"

TQ_JSON_FIELDS(TqModelResourceInfo, resourceId, mimeType, uri, fileName, systemFileName, filePath,
               size, md5, createTime, modifyTime, isEncrypted, cipherAlgorithm, resUrl, fileSize,
               fileMd5, provider, recordDomain, cipherKey, localPath, displaySize);

namespace {

// The completeness test: a regular file of the expected length whose MD5
// text equals the expected one exactly.
bool holdsFile(const std::string& path, std::uint64_t expectedSize,
               const std::string& expectedMd5) {
    if (path.empty()) {
        return false;
    }
    bool complete = false;
    // The block's flag is ignored, so the test itself decides. Each early return leaves `complete`
    // false.
    TqSecurityScopedBookmarks::instance().useAccessingSecurityScopedResourceWithFilePath(
        path, [&](bool) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) {
                return;
            }
            const auto length = std::filesystem::file_size(path, ec);
            // A failed size query ends here too. The length goes first because the digest needs
            // the whole file read.
            if (ec || length != expectedSize) {
                return;
            }
            const auto digest = EncryptUtils::fileMD5(path);
            // A digest that couldn't be computed counts as incomplete.
            complete = digest && *digest == expectedMd5;
        });
    return complete;
}

}  // namespace

// With isEncrypted 1, size 1000 and fileSize 1024 this gives 1024; with isEncrypted 0 it gives
// 1000.
std::uint64_t TqModelResourceInfo::downloadSize() const {
    return isEncrypted != 0 ? fileSize : size;
}

std::string TqModelResourceInfo::downloadMd5() const {
    return (isEncrypted != 0 ? fileMd5 : md5).value_or("");
}

// A plain overwrite, not a merge: a member that is unset in `other` becomes unset here. A new
// member has to be added by hand.
void TqModelResourceInfo::copyFromOther(const TqModelResourceInfo& other) {
    if (&other == this) {
        return;
    }
    mimeType = other.mimeType;
    uri = other.uri;
    fileName = other.fileName;
    systemFileName = other.systemFileName;
    filePath = other.filePath;
    size = other.size;
    md5 = other.md5;
    createTime = other.createTime;
    modifyTime = other.modifyTime;
    isEncrypted = other.isEncrypted;
    cipherAlgorithm = other.cipherAlgorithm;
    resUrl = other.resUrl;
    fileSize = other.fileSize;
    fileMd5 = other.fileMd5;
    provider = other.provider;
    recordDomain = other.recordDomain;
}

bool TqModelResourceInfo::checkResFileExist(const std::string& path) const {
    return holdsFile(path, size, md5.value_or(""));
}

bool TqModelResourceInfo::checkDownloadFileExist(const std::string& path) const {
    return holdsFile(path, downloadSize(), downloadMd5());
}

std::optional<TqModelResourceInfo> TqModelResourceInfo::generateResInfo(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    // md5 stays unset and isEncrypted 0, so downloadSize() equals the length read here.
    TqModelResourceInfo info;
    info.resourceId = CoreUtils::getUUID();
    info.mimeType = CoreUtils::getMimeByFilename(path);
    info.fileName = std::filesystem::path(path).filename().string();
    info.size = CoreUtils::getFileLength(path);
    info.localPath = path;
    return info;
}
