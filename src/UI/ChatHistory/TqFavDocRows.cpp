/*
 * Builds and changes the rows of the document list as plain data, with no table or network
 * involved. Local files and resource records become shared rows, either a library file or a
 * document, and merge puts newer ones in front of those shown. The look-ups find a row again by id
 * or by pointer. For an upload, uploadRecord turns a row back into a resource record, and
 * renewForRestart sets the row to uploading again. A row's type and the alternative held in its
 * document must agree, because later checks read both.
 */
#include "UI/ChatHistory/TqFavDocRows.h"

#include <algorithm>
#include <filesystem>

#include "TqProtocol/Util/CoreUtils.h"

namespace tq::favdoc {

namespace {

std::string favDocFileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The name's title and extension: "a.tar.gz" gives "a.tar" and "gz".
std::pair<std::string, std::string> favDocTitleAndType(const std::string& fileName) {
    // The split is at the last dot, and a leading dot alone starts no extension: ".profile" gives
    // the title ".profile" and an empty type. A name ending in a dot, "report.", gives "report"
    // and an empty type, since the lone dot is erased.
    const std::filesystem::path name(fileName);
    std::string type = name.extension().string();
    if (!type.empty() && type.front() == '.') {
        type.erase(0, 1);
    }
    return {name.stem().string(), type};
}

Row favDocFileRow(const std::string& fileName, const std::string& sizeText,
                  const std::string& resourceId, std::int64_t now, std::int32_t status) {
    auto row = std::make_shared<TqDocumentUiModel>();
    TqModelFile file;
    auto [title, type] = favDocTitleAndType(fileName);
    file.title = std::move(title);
    file.fileType = std::move(type);
    file.fileSize = sizeText;
    file.value = resourceId;
    file.cellType = TqModelFile::kCellTypeFile;
    // A library row keeps its time only as text in the subtitle, while a document row stores `now`
    // as a number in createTime.
    file.subTitle = librarySubtitle(sizeText, now);
    row->type = TqDocumentUiModel::kTypeFile;
    row->document = std::move(file);
    row->status = status;
    return row;
}

Row favDocDocumentRow(const std::string& name, const std::string& mimeType,
                      const std::string& sizeText, const std::string& resourceId,
                      const std::string& domain, std::int64_t now, std::int32_t status) {
    auto row = std::make_shared<TqDocumentUiModel>();
    TqModelDocument document;
    document.documentName = name;
    document.mimeType = mimeType;
    document.showSize = sizeText;
    document.resourceId = resourceId;
    document.recordDomain = domain;
    document.createTime = now;
    row->type = TqDocumentUiModel::kTypeDocument;
    row->document = std::move(document);
    row->status = status;
    return row;
}

}  // namespace

std::string librarySubtitle(const std::string& sizeText, std::int64_t now) {
    return sizeText + "," + CoreUtils::showTimeWithDate(now);
}

Row myDocumentRow(const LocalFile& file, const std::string& domain, std::int64_t now,
                  std::int32_t status) {
    const std::string name = favDocFileName(file.path);
    // A MIME type supplied with the file wins; the name is used to find one only when it is empty.
    const std::string mime =
        file.mimeType.empty() ? CoreUtils::getMimeByFilename(name) : file.mimeType;
    Row row = favDocDocumentRow(name, mime, CoreUtils::getFileSizeString(file.size),
                                file.resourceId, domain, now, status);
    // uploadRecord copies this path into the record, so a restarted upload can find the file.
    row->localPath = file.path;
    return row;
}

Row libraryRow(const LocalFile& file, std::int64_t now, std::int32_t status) {
    Row row = favDocFileRow(favDocFileName(file.path), CoreUtils::getFileSizeString(file.size),
                            file.resourceId, now, status);
    row->localPath = file.path;
    return row;
}

Row rowForRecord(Mode mode, const TqModelResourceInfo& record, const std::string& domain,
                 std::int64_t now) {
    const std::string name = record.fileName.value_or("");
    const std::string sizeText = CoreUtils::getFileSizeString(record.size);
    const std::string resourceId = record.resourceId.value_or("");
    // The mode decides the kind of row: a library row drops the record's MIME type and the domain,
    // a document row keeps both. A missing name, id or type becomes an empty string.
    if (mode == kModeWorkDocuments) {
        return favDocFileRow(name, sizeText, resourceId, now, kStatusUploading);
    }
    return favDocDocumentRow(name, record.mimeType.value_or(""), sizeText, resourceId, domain, now,
                             kStatusUploading);
}

std::size_t mergeCount(const Rows& shown, const Rows& incoming) {
    if (shown.empty()) {
        return incoming.size();
    }
    // Only the first shown row is looked at, so `shown` must be newest first; a null first row
    // counts as time 0.
    const std::int64_t newest = shown.front() ? shown.front()->createTime() : 0;
    // Walks from the oldest incoming row and stops at the first one not older than `newest`. With
    // `newest` 50 and incoming times 90, 70, 50, 40, index 3 fails, index 2 matches and the result
    // is 3. Testing k before decrementing it keeps the unsigned index from wrapping below 0.
    for (std::size_t k = incoming.size(); k-- > 0;) {
        if (incoming[k] && incoming[k]->createTime() >= newest) {
            return k + 1;
        }
    }
    return 0;
}

std::size_t merge(Rows& shown, const Rows& incoming) {
    const std::size_t count = mergeCount(shown, incoming);
    // Going in as one block keeps the incoming order. Rows already shown move down by `count`:
    // with 3 inserted, index 2 becomes 5, so an index taken earlier must be shifted or looked up
    // again.
    shown.insert(shown.begin(), incoming.begin(),
                 incoming.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

int indexByResourceId(const Rows& rows, const std::string& resourceId) {
    if (resourceId.empty()) {
        return -1;
    }
    // Null entries are skipped rather than dereferenced.
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& row) {
        return row && row->resourceId() == resourceId;
    });
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

int indexOfRow(const Rows& rows, const Row& row) {
    // Compares the shared pointers, not the contents, so an equal copy of a row is not found. A
    // null `row` gives -1 even if the list holds a null entry.
    const auto found = std::find(rows.begin(), rows.end(), row);
    return row == nullptr || found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

bool isLibraryFile(const TqDocumentUiModel& row) {
    const auto* file = std::get_if<TqModelFile>(&row.document);
    // A row without a cell type is compared as "" and so is not a file.
    return row.type == TqDocumentUiModel::kTypeFile && file != nullptr &&
           file->cellType.value_or("") == TqModelFile::kCellTypeFile;
}

bool hasDeleteItem(const TqDocumentUiModel& row, std::int64_t currentFolderId) {
    if (row.type == TqDocumentUiModel::kTypeFile) {
        const auto* file = std::get_if<TqModelFile>(&row.document);
        const std::string cellType = file != nullptr ? file->cellType.value_or("") : "";
        // These checks apply to library rows only; a document row is judged by its status alone,
        // whatever the current folder is.
        if (cellType == "folder" || cellType == "lib" || currentFolderId == kSearchFolderId) {
            return false;
        }
    }
    return row.status != kStatusUploading;
}

bool recordReadsFile(const TqDocumentUiModel& row,
                     const std::optional<TqModelResourceInfo>& given) {
    // Mirrors the branches of uploadRecord: only a library row without a given record gets its
    // size and digest from disk. A change to either function must be matched in the other.
    return !given && row.type == TqDocumentUiModel::kTypeFile;
}

TqModelResourceInfo uploadRecord(const TqDocumentUiModel& row,
                                 const std::optional<TqModelResourceInfo>& given) {
    TqModelResourceInfo record;
    if (given) {
        // The copy comes first so that the row's own id and path, set after it, replace those of
        // the given record.
        record.copyFromOther(*given);
        record.resourceId = row.resourceId();
        record.localPath = row.localPath;
        return record;
    }
    record.resourceId = row.resourceId();
    record.localPath = row.localPath;
    if (row.type == TqDocumentUiModel::kTypeFile) {
        // Without a local path the file is not touched: the size is 0 and the digest stays unset.
        const std::string path = row.localPath.value_or("");
        const std::string name = favDocFileName(path);
        record.fileName = name;
        record.mimeType = CoreUtils::getMimeByFilename(name);
        record.size = path.empty() ? 0 : CoreUtils::getFileLength(path);
        record.md5 = path.empty() ? std::nullopt : CoreUtils::getMD5WithFilePath(path);
    } else if (const auto* document = std::get_if<TqModelDocument>(&row.document)) {
        // Only type and name are taken from the document; size and digest keep the record's
        // defaults.
        record.mimeType = document->mimeType;
        record.fileName = document->documentName;
    }
    return record;
}

void renewForRestart(TqDocumentUiModel& row, std::int64_t now) {
    if (auto* file = std::get_if<TqModelFile>(&row.document)) {
        // The stored size text is reused, so the file is not measured again; only the time part
        // changes.
        file->subTitle = librarySubtitle(file->fileSize.value_or(""), now);
    } else if (auto* document = std::get_if<TqModelDocument>(&row.document)) {
        document->createTime = now;
    }
    // From here hasDeleteItem refuses the row until its status changes.
    row.status = kStatusUploading;
}

// Returns a pointer to a constant, which the caller must not free. The reason variants contain
// "%@", so ask for one only when there is a reason to put in.
const char* deleteFailureKey(Mode mode, bool withReason) {
    if (mode == kModeWorkDocuments) {
        return withReason ? kWorkDeleteFailedReason : kWorkDeleteFailed;
    }
    return withReason ? kMyDeleteFailedReason : kMyDeleteFailed;
}

}  // namespace tq::favdoc
