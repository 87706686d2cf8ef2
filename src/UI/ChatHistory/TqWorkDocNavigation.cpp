/*
 * Keeps the breadcrumb path of the work-document library and plans requests from it. Each step
 * carries a map of action URLs, which `buildFolderPathInfo` fills from a loaded page and
 * `planFolderFetch` reads to build the next request. So a page's URLs must be stored on its step
 * before they can serve a later fetch; a step without them falls back to the root's. The search
 * results are a step too, under the reserved id `kSearchFolderId`, and most functions treat it
 * specially. The functions hold no state: the caller owns the path and the current folder id.
 */
#include "UI/ChatHistory/TqWorkDocNavigation.h"

#include <algorithm>
#include <utility>

#include "Controls/TqKit.h"

namespace tq::workdoc {

namespace {

constexpr char kWorkDocEllipsis[] = "...";

std::string stepAction(const TqFilePathUiModel& step, const char* key) {
    const auto found = step.actions.find(key);
    return found == step.actions.end() ? std::string() : found->second;
}

std::string rootAction(const Path& path, const char* key) {
    const auto* root = getPathUiModelById(path, kRootFolderId);
    return root != nullptr ? stepAction(*root, key) : std::string();
}

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::string searchStepName(const std::string& keyword) {
    return tq::uiText(kSearchStepName)
        .replace(QStringLiteral("%@"), QString::fromStdString(keyword))
        .toStdString();
}

QString shownStepName(const TqFilePathUiModel& step) {
    const QString name = QString::fromStdString(step.name);
    // A name exactly at the limit is shown whole. A longer one is cut and gains three dots; a
    // search step also keeps its tail. If the limit were 10 and the tail 2 long, a search name
    // would show 8 + 3 + 2 = 13 characters.
    if (name.size() <= kStepNameLimit) {
        return name;
    }
    const QString tail = tq::uiText(kSearchStepTail);
    if (step.folderId == kSearchFolderId && name.contains(tail)) {
        return name.left(kStepNameLimit - tail.size()) + QLatin1String(kWorkDocEllipsis) + tail;
    }
    return name.left(kStepNameLimit) + QLatin1String(kWorkDocEllipsis);
}

std::optional<std::string> itemIdParam(const std::string& cellType) {
    // The type becomes the parameter name, so "lib" gives "libId". Any other type gives nothing,
    // and `planFolderFetch` then makes no request.
    if (cellType == "lib" || cellType == "folder" || cellType == "file") {
        return cellType + "Id";
    }
    return std::nullopt;
}

const TqFilePathUiModel* getPathUiModelById(const Path& path, std::int64_t folderId) {
    const auto found = std::find_if(path.begin(), path.end(), [folderId](const auto& step) {
        return step.folderId == folderId;
    });
    return found == path.end() ? nullptr : &*found;
}

TqFilePathUiModel* getPathUiModelById(Path& path, std::int64_t folderId) {
    // Casting const away is sound because the path passed in is itself not const.
    return const_cast<TqFilePathUiModel*>(getPathUiModelById(std::as_const(path), folderId));
}

void createFolderPath(Path& path, std::int64_t folderId, const std::string& title,
                      const std::string& cellType) {
    // An empty path gets only the root step, whatever folder was asked for.
    if (path.empty()) {
        path.emplace_back(kRootFolderId, kRootName, kStepCellType);
        return;
    }
    (void)title;
    (void)cellType;
    // Drops the steps after the folder: root, A, B cut to A becomes root, A. An id not on the path
    // would empty it, so `planFolderFetch` passes an id it has just found.
    while (!path.empty() && path.back().folderId != folderId) {
        path.pop_back();
    }
}

void addFolderPath(Path& path, std::int64_t folderId, const std::string& name,
                   const std::string& cellType) {
    if (folderId == kSearchFolderId) {
        // A second search renames the existing step, so the path holds one search step however
        // often the keyword changes.
        if (auto* search = getPathUiModelById(path, kSearchFolderId)) {
            search->name = name;
            return;
        }
    }
    path.emplace_back(folderId, name, cellType);
}

void removeSearchFolderPath(Path& path) {
    const auto found = std::find_if(path.begin(), path.end(), [](const auto& step) {
        return step.folderId == kSearchFolderId;
    });
    if (found != path.end()) {
        path.erase(found);
    }
}

// Returns whether the page offers an upload, even when its folder is not on the path and no URLs
// can be stored.
bool buildFolderPathInfo(Path& path, const TqModelFileStruct& page) {
    bool uploads = false;
    const auto& navigation = page.navigationRight;
    if (navigation) {
        for (const auto& button : navigation->subButtons) {
            if (button.actions.empty()) {
                continue;
            }
            const auto& first = button.actions.front();
            if (nonEmpty(first.action) && first.actionType.value_or("") == "upload") {
                uploads = true;
            }
        }
    }
    TqFilePathUiModel* step = getPathUiModelById(path, page.currentFolderId());
    if (step == nullptr) {
        return uploads;
    }
    auto& actions = step->actions;
    if (!page.content.empty()) {
        const auto& content = page.content.front();
        // Position gives the first two actions their meaning and the type is checked only from the
        // third on. An empty action is skipped but still counts, so the second keeps index 1.
        for (std::size_t i = 0; i < content.actions.size(); ++i) {
            const auto& action = content.actions[i];
            if (!nonEmpty(action.action)) {
                continue;
            }
            if (i == 0) {
                actions[kQueryFileList] = *action.action;
            } else if (i == 1) {
                actions[kQueryLibList] = *action.action;
            } else if (action.actionType.value_or("") == "delete") {
                actions[kDeleteFile] = *action.action;
            }
        }
        if (content.headerView && !content.headerView->actions.empty() &&
            nonEmpty(content.headerView->actions.front().action)) {
            actions[kSearchFileList] = *content.headerView->actions.front().action;
        }
    }
    if (navigation) {
        for (const auto& button : navigation->subButtons) {
            if (button.actions.empty()) {
                continue;
            }
            const auto& first = button.actions.front();
            if (nonEmpty(first.action) && first.actionType.value_or("") == "upload") {
                // With several upload buttons the last one's URL stays.
                actions[kUploadFile] = *first.action;
            }
        }
    }
    return uploads;
}

// Both refusals, for the search step and for an unknown type, come before the path is touched.
// Otherwise opening a folder updates the path and `currentFolderId` at once, without waiting for
// the reply.
std::optional<FolderRequest> planFolderFetch(Path& path, std::int64_t& currentFolderId,
                                             const TqModelFile& item, std::int32_t page) {
    if (item.fileId == kSearchFolderId) {
        return std::nullopt;
    }
    const std::string itemType = item.cellType.value_or("");
    const auto itemParam = itemIdParam(itemType);
    if (!itemParam) {
        return std::nullopt;
    }
    if (path.empty()) {
        createFolderPath(path, kRootFolderId, kRootName, kStepCellType);
    }
    const std::string itemId = std::to_string(item.fileId);
    FolderRequest request;
    const TqFilePathUiModel* step = getPathUiModelById(path, item.fileId);
    // A folder not yet on the path is a step down: its URL comes from the current folder, or from
    // the root if that has none. `page` plays no part here.
    if (step == nullptr) {
        const auto* current = getPathUiModelById(path, currentFolderId);
        request.url = current != nullptr ? stepAction(*current, kQueryFileList) : std::string();
        if (request.url.empty()) {
            request.url = rootAction(path, kQueryFileList);
        }
        request.params[*itemParam] = itemId;
        // Appended only after the URL has been copied out, since growing the path may move the
        // steps that `current` points to.
        addFolderPath(path, item.fileId, item.title.value_or(""), itemType);
        currentFolderId = item.fileId;
        return request;
    }
    const std::string libList = stepAction(*step, kQueryLibList);
    const auto stepParam = itemIdParam(step->cellType).value_or(*itemParam);
    const std::string stepId = std::to_string(step->folderId);
    // A further page of a folder already on the path; neither the path nor the current folder
    // changes.
    if (page != 0) {
        if (!libList.empty()) {
            request.url = libList;
        } else {
            request.url = rootAction(path, kQueryFileList);
            request.params[*itemParam] = itemId;
        }
        request.params["page"] = std::to_string(page);
        return request;
    }
    if (!libList.empty()) {
        request.url = libList;
        const auto query = URLHelper::URLDecode(libList).second;
        // The id is added only if the URL does not carry it already. For a "folder" step with id 7
        // and no "folderId" in the query, the request gets folderId=7.
        if (!query || query->find(stepParam) == query->end()) {
            request.params[stepParam] = stepId;
        }
    } else {
        request.url = rootAction(path, kQueryFileList);
        request.params[stepParam] = stepId;
    }
    const std::int64_t stepFolder = step->folderId;
    createFolderPath(path, stepFolder, step->name, step->cellType);
    currentFolderId = stepFolder;
    return request;
}

const TqFilePathUiModel* searchedStep(const Path& path, std::int64_t currentFolderId) {
    if (currentFolderId == kSearchFolderId) {
        // Starts at 1 so that `path[i - 1]` exists; a search step in first place has nothing below
        // it and gives null.
        for (std::size_t i = 1; i < path.size(); ++i) {
            if (path[i].folderId == kSearchFolderId) {
                return &path[i - 1];
            }
        }
        return nullptr;
    }
    return getPathUiModelById(path, currentFolderId);
}

const TqFilePathUiModel* reloadStep(const Path& path) {
    if (path.empty() || path.back().folderId == kRootFolderId) {
        return nullptr;
    }
    // For root, A, search this gives A, as the search step itself cannot be fetched. A path ending
    // at the root gives null above.
    if (path.back().folderId == kSearchFolderId) {
        return path.size() >= 2 ? &path[path.size() - 2] : nullptr;
    }
    return &path.back();
}

}  // namespace tq::workdoc
