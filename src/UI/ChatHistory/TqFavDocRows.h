#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Document/TqDocumentUiModel.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"

// The rows of the documents list (my documents and the work-document
// library) without widgets: new rows for uploads, the merge of a newest-first
// list, the look-ups by resource id and by identity, the upload record of a
// row, the menu's rule and the texts of the list. Rows are shared with the
// row views, which set a row's status when the user cancels.
namespace tq::favdoc {

using Row = std::shared_ptr<TqDocumentUiModel>;
using Rows = std::vector<Row>;

// The list's mode, fixed at creation.
enum Mode : std::int32_t {
    kModeMyDocuments = 0,
    kModeWorkDocuments = 1,
};

// The row's status (TqDocumentUiModel::status).
enum Status : std::int32_t {
    kStatusListed = 0,
    kStatusUploading = 1,
    kStatusUploaded = 2,
    kStatusFailed = 3,
    kStatusUnderReview = 4,
};

// The folder id of a library search's results.
inline constexpr std::int64_t kSearchFolderId = -1;
// The root step of every path.
inline constexpr char kRootStepName[] = "全部文档";
inline constexpr char kRootStepCellType[] = "lib";
// The current folder's actions the model uses.
inline constexpr char kUploadFileAction[] = "uploadFile";
inline constexpr char kDeleteFileAction[] = "deleteFile";

// Texts.
inline constexpr char kConfirmMyDocuments[] = "我的文档";
inline constexpr char kConfirmWorkDocuments[] = "工作文档";
inline constexpr char kConfirmDelete[] = "确定删除该文档？";
inline constexpr char kDeleteItem[] = "删除";
inline constexpr char kDeleteFailedTitle[] = "删除";
inline constexpr char kMyDeleteFailed[] = "操作失败，请稍后重试";
inline constexpr char kMyDeleteFailedReason[] = "操作失败，请稍后重试。原因:%@";
inline constexpr char kWorkDeleteFailed[] = "操作失败";
inline constexpr char kWorkDeleteFailedReason[] = "操作失败。原因:%@";

// The file facts a new row is made of.
struct LocalFile {
    std::string path;
    std::uint64_t size = 0;
    std::string resourceId;  // a new UUID
    std::string mimeType;
};

// A my-documents row (type 0, status `status`) for a local file: its name,
// its MIME type, the size text, the resource id, the domain and `now` as
// creation time; the local path kept.
Row myDocumentRow(const LocalFile& file, const std::string& domain, std::int64_t now,
                  std::int32_t status = kStatusUploading);
// A library row (type 1) for a local file: the name without extension as
// title, the extension, the size text, the resource id as value, "file",
// and the size text and the time text of `now` as subtitle.
Row libraryRow(const LocalFile& file, std::int64_t now, std::int32_t status = kStatusUploading);
// The row of a dropped attachment's resource record, without local path.
Row rowForRecord(Mode mode, const TqModelResourceInfo& record, const std::string& domain,
                 std::int64_t now);
// The library subtitle: "<size text>,<time text of now>".
std::string librarySubtitle(const std::string& sizeText, std::int64_t now);

// How many rows of the newest-first `incoming` go in front of `shown`: all
// of them into an empty list, else those down to the last one at least as
// new as the first row shown (0: none).
std::size_t mergeCount(const Rows& shown, const Rows& incoming);
// Puts that many rows of `incoming`, in their order, in front of `shown`;
// answers how many went in.
std::size_t merge(Rows& shown, const Rows& incoming);

// The index of the first row with the resource id, or -1 (an empty id
// finds nothing).
int indexByResourceId(const Rows& rows, const std::string& resourceId);
// The index of that very row, or -1.
int indexOfRow(const Rows& rows, const Row& row);

// Whether the row's menu has "删除": not for folders and libraries, not for
// library rows shown as search results, not while the row uploads.
bool hasDeleteItem(const TqDocumentUiModel& row, std::int64_t currentFolderId);
// A library row for a file (not a folder or a library).
bool isLibraryFile(const TqDocumentUiModel& row);

// The upload record of a row. With `given`: a copy of it with the row's
// resource id and local path. Without (a restart from the row): a library
// row takes its value as resource id and the name, type, size and digest of
// its local file (reads the file: off the main thread); a my-documents row
// its document's resource id, type and name and its local path.
TqModelResourceInfo uploadRecord(const TqDocumentUiModel& row,
                                 const std::optional<TqModelResourceInfo>& given);
// Whether building the row's record reads its file.
bool recordReadsFile(const TqDocumentUiModel& row, const std::optional<TqModelResourceInfo>& given);
// A restart's renewal: the time text of a library row, the creation time of
// a document; the row uploads again.
void renewForRestart(TqDocumentUiModel& row, std::int64_t now);

// The text key of a failed delete's sheet in `mode`: the one with "%@" for
// the server's reason when there is one.
const char* deleteFailureKey(Mode mode, bool withReason);

}  // namespace tq::favdoc
