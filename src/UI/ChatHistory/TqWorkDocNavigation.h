#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Document/TqDocumentUiModel.h"
#include "TqProtocol/Document/TqModelFileStruct.h"
#include "TqProtocol/Util/URLHelper.h"

// The work-document library's navigation without widgets. The library's
// pages hand out the addresses of everything the client may do next; the
// client keeps the path of folders from the root to the folder shown, puts
// on each step the addresses its page offered and drives every request by
// them, adding only its parameters. The root is step 0, the search results
// step -1 on top of the folder searched.
namespace tq::workdoc {

using Path = std::vector<TqFilePathUiModel>;

// The addresses a step keeps, by role.
inline constexpr char kQueryFileList[] = "queryFileList";    // lists a child of the step
inline constexpr char kQueryLibList[] = "queryLibList";      // lists the step again, next pages
inline constexpr char kDeleteFile[] = "deleteFile";          // deletes a file of the step
inline constexpr char kSearchFileList[] = "searchFileList";  // searches in the step
inline constexpr char kUploadFile[] = "uploadFile";          // uploads into the step

inline constexpr std::int64_t kRootFolderId = 0;
inline constexpr std::int64_t kSearchFolderId = -1;
inline constexpr char kRootName[] = "全部文档";
inline constexpr char kStepCellType[] = "lib";
// The search step's name, "%@" the keyword.
inline constexpr char kSearchStepName[] = "与“%@”相关的文件";
// What a long search step's shortened name keeps at its end.
inline constexpr char kSearchStepTail[] = "”相关的文件";
inline constexpr int kStepNameLimit = 20;

// The search step's name for a keyword.
std::string searchStepName(const std::string& keyword);
// A step's name as the path bar shows it (plain text): names over 20
// characters cut to 20 and "...", the search step's keeping its tail after
// the "...".
QString shownStepName(const TqFilePathUiModel& step);

// The name of the parameter that identifies an item to the library
// ("<cellType>Id"); nothing for a type the library does not list ("lib",
// "folder" and "file" only, since the type becomes a parameter name).
std::optional<std::string> itemIdParam(const std::string& cellType);

// The first step with the id, or null.
const TqFilePathUiModel* getPathUiModelById(const Path& path, std::int64_t folderId);
TqFilePathUiModel* getPathUiModelById(Path& path, std::int64_t folderId);
// Cuts the path back to the step with the id (the root step alone for an
// empty path; an empty path when no step has the id). Only the id counts.
void createFolderPath(Path& path, std::int64_t folderId, const std::string& title,
                      const std::string& cellType);
// Appends a step without actions; for the search id renames a search step
// that is there already.
void addFolderPath(Path& path, std::int64_t folderId, const std::string& name,
                   const std::string& cellType);
void removeSearchFolderPath(Path& path);

// Stores the page's addresses on the step of the page's folder (keys
// replaced, never removed; nothing without such a step) and answers whether
// the page allows uploads.
bool buildFolderPathInfo(Path& path, const TqModelFileStruct& page);

// One folder request: where it goes and with what; the path and current
// folder already changed as the request asks.
struct FolderRequest {
    std::string url;  // empty: no address for it
    TqQueryParams params;
};

// Plans the request for the first page (`page` 0) or page `page` of the
// item, changing the path and the current folder: a child of the folder
// shown is appended; a step of the path shown again cuts the path back to
// it; a next page changes neither. Nothing for an item whose type the
// library does not list.
std::optional<FolderRequest> planFolderFetch(Path& path, std::int64_t& currentFolderId,
                                             const TqModelFile& item, std::int32_t page);

// The step a search in the current folder searches: the one below the
// search step while results are shown, else the current folder's.
const TqFilePathUiModel* searchedStep(const Path& path, std::int64_t currentFolderId);

// The step a reload shows again: the root (null: a root fetch) or the
// folder the search step stands on.
const TqFilePathUiModel* reloadStep(const Path& path);

}  // namespace tq::workdoc
