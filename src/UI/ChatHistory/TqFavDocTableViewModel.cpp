/*
 * Fills and edits the rows of a document table in one of two modes, a personal list or a paged
 * folder library with search. A load sets newDocFetching_, which turns further loads away, and
 * asks services_; the answer goes into dataArray and the table, and onLoadFinished then tells the
 * delegate. Library loads and searches also take a number from requestGeneration_, so that an
 * answer overtaken by a later request is dropped. An upload shows its row first and finds it again
 * by resource id when the answer comes. Service answers check a weak copy of life_ before they
 * touch the model.
 */
#include "UI/ChatHistory/TqFavDocTableViewModel.h"

#include "UI/ChatHistory/TqWorkDocNavigation.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <mutex>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqSearchTask.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/Conversation/TqChatInputRules.h"
#include "UI/NSUIControl/TqTableRowView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Rules/TqUIRules.h"

namespace {

constexpr const char* kFavDocRowViewIdentifier = "TqTableRowView";
// The library's search runs this long after the last keystroke.
constexpr double kWorkDocSearchDelaySeconds = 0.3;
// Given to the search task as its count; dealSearch sends one request per search and asks for no
// further page.
constexpr std::int64_t kWorkDocSearchCount = 50;

// The rows of library items (listed, type 1).
std::vector<tq::favdoc::Row> workDocRows(const std::vector<TqModelFile>& files) {
    // Each row holds its own copy of the file, so the rows outlive the reply they came from. The
    // listed status also keeps them out of heldUploads_, which takes uploading and failed rows.
    std::vector<tq::favdoc::Row> rows;
    rows.reserve(files.size());
    for (const TqModelFile& file : files) {
        auto row = std::make_shared<TqDocumentUiModel>();
        row->type = TqDocumentUiModel::kTypeFile;
        row->document = file;
        row->status = tq::favdoc::kStatusListed;
        rows.push_back(std::move(row));
    }
    return rows;
}

QString favDocText(const char* key) { return tq::uiText(key); }

// The organization, its profile and the profile's info may each be null; the limit is then 0 and
// is handed to checkFiles as such.
std::int64_t favDocResourceLimit(const std::shared_ptr<LocalOrganization>& org) {
    const auto profile = org ? org->organization() : nullptr;
    const auto info = profile ? profile->info() : nullptr;
    return info ? info->serverAttr.resourceMaxSize : 0;
}

}  // namespace

TqFavDocTableViewModel::TqFavDocTableViewModel(TqTableView* tableView, Mode mode,
                                               TqFavDocServices& services,
                                               TqChatDocServices& rowServices)
    : TqTableViewModel<Row>(tableView),
      services_(services),
      rowServices_(rowServices),
      mode_(mode) {
    // Mouse events of a Qt scroll area go to its viewport, so the filter sits there and not on the
    // table itself.
    if (tableView != nullptr) {
        tableView->viewport()->installEventFilter(this);
    }
    // In the other mode the fetcher is not set here, which is why clickRow and
    // refetchCurrentFolder test it first. The flag becomes a page argument where 0 means the first
    // page and anything else the one after currentPage_.
    if (mode_ == tq::favdoc::kModeWorkDocuments) {
        folderFetcher_ = [this](const TqModelFile& folder, bool nextPage) {
            fetchWorkDocById(folder, nextPage ? 1 : 0);
        };
    }
}

TqFavDocTableViewModel::~TqFavDocTableViewModel() = default;

std::int32_t TqFavDocTableViewModel::viewType() const {
    return mode_ == tq::favdoc::kModeWorkDocuments ? tq::docrow::kViewWorkDocuments
                                                   : tq::docrow::kViewMyDocuments;
}

// --- Loading -------------------------------------------------------------------------

void TqFavDocTableViewModel::setFetchNewDocWaitting(bool waiting) {
    // The flag is the gate that resets, fetches and dealSearch test on entry, and the indicator
    // follows it. Whoever sets it must see that it is cleared on the way out, on failure and on
    // empty answers too, or later loads are turned away.
    newDocFetching_ = waiting;
    if (waiting) {
        startLoadingIndicator();
    } else {
        stopLoadingIndicator();
    }
}

std::vector<TqFilePathUiModel>& TqFavDocTableViewModel::currentFolderPaths() {
    // Puts the root step back whenever the path is empty, so callers may use back() and begin() +
    // 1 without a test. They get the member itself, and their edits change the model's path.
    if (currentFolderPaths_.empty()) {
        currentFolderPaths_.emplace_back(0, tq::favdoc::kRootStepName,
                                         tq::favdoc::kRootStepCellType);
    }
    return currentFolderPaths_;
}

void TqFavDocTableViewModel::resetMyDoc() {
    // A reset during a load is ignored and not queued: the rows stay as they are and the running
    // request goes on.
    if (newDocFetching_) {
        return;
    }
    if (mode_ == tq::favdoc::kModeMyDocuments) {
        enableUpload_ = true;
        clearRows();
        fetchMyDoc();
        return;
    }
    enableUpload_ = false;
    clearRows();
    // The folder to load again is taken from the path; without a suitable step the library starts
    // over from its root.
    const TqFilePathUiModel* step = tq::workdoc::reloadStep(currentFolderPaths_);
    if (step == nullptr) {
        fetchRootWorkDoc();
        return;
    }
    // The step points into currentFolderPaths_, which the fetch hands on by reference for
    // planning. Its fields are copied into a folder item first, so that nothing depends on the
    // step afterwards.
    TqModelFile folder;
    folder.fileId = step->folderId;
    folder.title = step->name;
    folder.cellType = step->cellType;
    fetchWorkDocById(folder, 0);
}

void TqFavDocTableViewModel::clearRows() {
    if (!dataArray.empty()) {
        clearAllData();
    }
}

// --- The work-document library -------------------------------------------------------

void TqFavDocTableViewModel::fetchRootWorkDoc() {
    if (newDocFetching_) {
        return;
    }
    clearRows();
    setFetchNewDocWaitting(true);
    // Set before the request goes out, because onPageAnswer compares the folder id of the page
    // with this one and drops a page of another folder.
    currentFolderId_ = tq::workdoc::kRootFolderId;
    enableUpload_ = false;
    canPullDown_ = true;
    currentPage_ = 1;
    tq::workdoc::createFolderPath(currentFolderPaths_, tq::workdoc::kRootFolderId,
                                  tq::workdoc::kRootName, tq::workdoc::kStepCellType);
    // Called for its effect alone: should the path be empty at this point, the root step is added.
    currentFolderPaths();
    // The callback keeps the number by value. If a later request raises the counter to 8 while
    // this one carries 7, its answer no longer matches and is ignored.
    const std::uint64_t generation = ++requestGeneration_;
    services_.loginLibbaseAuth(
        svrOrg(), [this, life = std::weak_ptr<char>(life_), generation](TqLibraryReply reply) {
            if (!life.expired()) {
                onPageAnswer(reply, true, generation);
            }
        });
}

void TqFavDocTableViewModel::fetchWorkDocById(const TqModelFile& item, std::int32_t page) {
    // Turns away a fetch during a load, a fetch of the search results, which are no real folder,
    // and an item whose cell type has no id parameter to ask with. Rows, path and flag are
    // untouched in these cases.
    if (newDocFetching_ || item.fileId == tq::workdoc::kSearchFolderId ||
        !tq::workdoc::itemIdParam(item.cellType.value_or(""))) {
        return;
    }
    std::int32_t number = 1;
    if (page == 0) {
        clearRows();
        canPullDown_ = true;
    } else {
        // An earlier page without cells cleared canPullDown_, so the end of the folder was reached
        // and no more pages are asked for until a first page is loaded again.
        if (!canPullDown_) {
            return;
        }
        // With currentPage_ at 2 this asks for page 3. currentPage_ itself moves only when the
        // answer arrives, so after a failed request the next try asks for page 3 again. A first
        // page is planned with 0 instead.
        number = currentPage_ + 1;
    }
    setFetchNewDocWaitting(true);
    auto request = tq::workdoc::planFolderFetch(currentFolderPaths(), currentFolderId_, item,
                                                page == 0 ? 0 : number);
    enableUpload_ = false;
    // Raised before the test for an address, so an older answer is stale even when no new request
    // can be sent.
    const std::uint64_t generation = ++requestGeneration_;
    if (!request || request->url.empty()) {
        // Nothing can be asked: the list must not stay loading, or no later
        // reset, fetch or page would ever be accepted.
        setFetchNewDocWaitting(false);
        onLoadFinished();
        return;
    }
    services_.queryWorkDocFileList(
        svrOrg(), request->url, std::move(request->params),
        [this, life = std::weak_ptr<char>(life_), generation](TqLibraryReply reply) {
            if (!life.expired()) {
                onPageAnswer(reply, false, generation);
            }
        });
}

// Ends a load that brought no rows. A code of 0, as when a reply succeeded without a page, ends it
// silently; another code is shown as a toast if it translates to some text.
void TqFavDocTableViewModel::endRequest(std::int32_t code, const std::optional<std::string>& desc) {
    if (code != 0) {
        const std::string text = TqUIRules::translateErrorCode(code, desc.value_or(""));
        if (!text.empty()) {
            services_.toast(QString::fromStdString(text), toastHost());
        }
    }
    setFetchNewDocWaitting(false);
    onLoadFinished();
}

void TqFavDocTableViewModel::onPageAnswer(const TqLibraryReply& reply, bool root,
                                          std::uint64_t generation) {
    // Returns without clearing the loading flag, since the flag now belongs to the newer request.
    if (generation != requestGeneration_) {
        return;
    }
    // The rows on screen stay as they are on a failure; for a next page that means the pages read
    // so far are kept.
    if (reply.code != 0 || !reply.page) {
        endRequest(reply.code, reply.desc);
        return;
    }
    const TqModelFileStruct& page = *reply.page;
    if (page.currentFolderId() != currentFolderId_) {
        return;
    }
    // The page also carries what the path needs, so the steps are updated from it here. The result
    // decides whether files may be uploaded; the fetch had switched that off until this answer.
    enableUpload_ = tq::workdoc::buildFolderPathInfo(currentFolderPaths(), page);
    if (!page.content.empty()) {
        // The page number comes from the answer and not from the request, and is the base for the
        // next page's number.
        currentPage_ = page.content.front().page;
    }
    // No cells means there is nothing further to page through. Existing rows stay, and the load is
    // ended by hand as no insert does it on this way.
    if (page.content.empty() || page.content.front().cells.empty()) {
        canPullDown_ = false;
        setFetchNewDocWaitting(false);
        onLoadFinished();
        return;
    }
    const std::vector<Row> rows = workDocRows(page.content.front().cells);
    // The root page is merged at the top, while folder pages are appended, so that page 2 follows
    // page 1. Both ways clear the loading flag themselves, and so it is not cleared again here.
    if (root) {
        mergeRows(rows, true);
    } else {
        dealInsertWorkDocuments(rows);
    }
    onLoadFinished();
}

void TqFavDocTableViewModel::searchDoc(const std::string& keyword) {
    if (keyword.empty()) {
        return;
    }
    // One task is made on first use and kept for later searches; clearing it before the new
    // keyword removes what the last search left.
    if (!searchTask_) {
        searchTask_ = services_.newSearchTask();
    }
    searchTask_->clearData();
    // A search may start while a list request is out: its answer, once the
    // search started, is stale.
    setFetchNewDocWaitting(false);
    searchTask_->setKeyWords(keyword);
    // The timer is made once and its closure holds no keyword: dealSearch reads it from the task
    // when it fires. Typing "a", "ab", "abc" within the delay therefore searches for "abc".
    if (!searchTimer_) {
        searchTimer_ = std::make_unique<TqTimer>(
            kWorkDocSearchDelaySeconds, false,
            [this, life = std::weak_ptr<char>(life_)] {
                if (!life.expired()) {
                    dealSearch();
                }
            },
            TqMainThread::executor());
    }
    searchTimer_->start();
}

void TqFavDocTableViewModel::dealSearch() {
    // A folder load that began during the delay keeps its place, and this search is dropped
    // without a message.
    if (newDocFetching_ || !searchTask_) {
        return;
    }
    // The address to search with belongs to a step of the path. If there is no such step, or it
    // offers no search action, nothing is cleared and the current list stays.
    const TqFilePathUiModel* step =
        tq::workdoc::searchedStep(currentFolderPaths(), currentFolderId_);
    if (step == nullptr) {
        return;
    }
    const auto found = step->actions.find(tq::workdoc::kSearchFileList);
    if (found == step->actions.end() || found->second.empty()) {
        return;
    }
    // Copied because the iterator points into a step of the path, and addFolderPath below may move
    // or replace the steps.
    const std::string url = found->second;
    clearRows();
    canPullDown_ = true;
    currentPage_ = 1;
    enableUpload_ = false;
    // From here on the model counts as being in the search results: fetchWorkDocById refuses this
    // id, and uploads held for another folder are not put back into the list.
    currentFolderId_ = tq::workdoc::kSearchFolderId;
    setFetchNewDocWaitting(true);
    tq::workdoc::addFolderPath(currentFolderPaths(), tq::workdoc::kSearchFolderId,
                               tq::workdoc::searchStepName(searchTask_->keyWords()),
                               tq::workdoc::kStepCellType);
    const std::uint64_t generation = ++requestGeneration_;
    // Held weakly so that the callback does not keep the task alive; an answer that finds the task
    // gone is dropped.
    std::weak_ptr<TqSearchTask> task = searchTask_;
    searchTask_->searchTextWithCount(
        kWorkDocSearchCount, FTSProtocol::kDocuments, url, svrOrg(),
        [this, life = std::weak_ptr<char>(life_), task, generation](TqSearchTask::Answer answer) {
            if (!life.expired() && !task.expired()) {
                onSearchAnswer(generation, std::move(answer.hits), answer.code, answer.text);
            }
        });
}

void TqFavDocTableViewModel::onSearchAnswer(std::uint64_t generation,
                                            std::vector<TqFTSResultModel> hits, std::int32_t code,
                                            const std::optional<std::string>& text) {
    if (generation != requestGeneration_) {
        return;
    }
    if (code != 0) {
        endRequest(code, text);
        return;
    }
    // A hit whose origin is not a library file is skipped, so there can be fewer rows than hits,
    // or none at all.
    std::vector<TqModelFile> files;
    for (const TqFTSResultModel& hit : hits) {
        if (const auto* file = hit.origin<TqModelFile>()) {
            files.push_back(*file);
        }
    }
    if (files.empty()) {
        setFetchNewDocWaitting(false);
        onLoadFinished();
        return;
    }
    mergeRows(workDocRows(files), true);
    onLoadFinished();
}

void TqFavDocTableViewModel::fetchMyDoc() {
    if (newDocFetching_) {
        return;
    }
    setFetchNewDocWaitting(true);
    // Shortens the path to its first step, so a path of three steps becomes one.
    // currentFolderPaths() guarantees that first step, without which begin() + 1 would be past the
    // end.
    auto& path = currentFolderPaths();
    path.erase(path.begin() + 1, path.end());
    services_.queryPreDocuments(
        svrOrg(), 0, 0,
        [this, life = std::weak_ptr<char>(life_)](std::shared_ptr<TqRespQueryPreDocuments> resp) {
            if (life.expired()) {
                return;
            }
            // A missing response is treated as one that could not be parsed, so it reaches the
            // user as an error and not as an empty list.
            const std::int32_t code = resp ? resp->stateCode : tq::kStateNotParsed;
            if (code != 0) {
                services_.toast(QString::fromStdString(TqUIRules::translateErrorCode(
                                    code, resp ? resp->stateDesc.value_or("") : "")),
                                toastHost());
                setFetchNewDocWaitting(false);
                onLoadFinished();
                return;
            }
            if (resp->documents.empty()) {
                setFetchNewDocWaitting(false);
                onLoadFinished();
                return;
            }
            // The rows of one answer live in one block (a long list is one
            // allocation, not one per row); each row shares its ownership.
            auto block = std::make_shared<std::vector<TqDocumentUiModel>>(resp->documents.size());
            std::vector<Row> rows;
            rows.reserve(block->size());
            for (std::size_t i = 0; i < block->size(); ++i) {
                TqDocumentUiModel& row = (*block)[i];
                row.type = TqDocumentUiModel::kTypeDocument;
                // Moved out of the response, which is not read again after this loop.
                row.document = std::move(resp->documents[i]);
                // This shared pointer points at one element but counts the whole block. One
                // surviving row keeps the block alive, and the block must not grow or shrink once
                // rows point into it.
                rows.emplace_back(block, &row);
            }
            // The list was empty or cleared before the request on the usual way, so unlisted rows
            // alone mean uploads added meanwhile. An empty list is tested first because all_of is
            // true for it; that case goes through the merge.
            if (!dataArray.empty() &&
                std::all_of(dataArray.begin(), dataArray.end(), [](const Row& row) {
                    return row->status != tq::favdoc::kStatusListed;
                })) {
                insertBelowUploads(rows);
            } else {
                dealInsertNewDocuments(rows);
            }
            onLoadFinished();
        });
}

// Files uploaded while the list was asked are newer than anything listed:
// merged against them, the whole answer would be left out. It goes below
// them instead, without the documents they already show.
void TqFavDocTableViewModel::insertBelowUploads(const std::vector<Row>& rows) {
    std::vector<Row> listed;
    for (const Row& row : rows) {
        if (srcIndexByResId(row->resourceId()) < 0) {
            listed.push_back(row);
        }
    }
    // Read before the insert, as it is the index of the first new row. With 2 uploads shown and 5
    // answered documents, one of them already among the uploads, 4 rows go in from index 2.
    const int first = numberOfData();
    dataArray.insert(dataArray.end(), listed.begin(), listed.end());
    if (TqTableView* table = tableView(); table != nullptr && !listed.empty()) {
        table->insertRows(first, static_cast<int>(listed.size()));
    }
    setFetchNewDocWaitting(false);
}

void TqFavDocTableViewModel::onLoadFinished() {
    if (!heldUploads_.empty()) {
        // Taken out and cleared at once, so held rows get a single chance to return. If another
        // folder is open by now they are dropped.
        std::vector<Row> held = std::move(heldUploads_);
        heldUploads_.clear();
        if (heldFolderId_ == currentFolderId_) {
            std::vector<Row> back;
            for (const Row& row : held) {
                // The status is read now and not when the row was held: the row object is shared,
                // and uploadFinished may have changed it during the fetch. An upload that has
                // succeeded since then is not put back.
                const bool pending = row->status == tq::favdoc::kStatusUploading ||
                                     row->status == tq::favdoc::kStatusFailed;
                // A row is also left out if it is in the list already, either as the same row or
                // as another with its resource id, so that no file shows twice.
                if (pending && tq::favdoc::indexOfRow(dataArray, row) < 0 &&
                    srcIndexByResId(row->resourceId()) < 0) {
                    back.push_back(row);
                }
            }
            if (!back.empty()) {
                const bool wasEmpty = dataArray.empty();
                dataArray.insert(dataArray.begin(), back.begin(), back.end());
                if (TqTableView* table = tableView()) {
                    if (wasEmpty) {
                        table->reloadData();
                    } else {
                        table->insertRows(0, static_cast<int>(back.size()));
                    }
                    table->scrollRowToTop(0);
                }
            }
        }
    }
    if (searchTask_) {
        searchTask_->updateNextStart(0, FTSProtocol::kDocuments);
    }
    // The owner hears the number of rows after each load, 0 included. A delegate that is not of
    // this type is simply not told.
    if (auto* owner = dynamic_cast<TqFavDocTableViewModelDelegate*>(delegate())) {
        owner->loadMessageFinished(numberOfData(), false);
    }
}

// --- Rows ----------------------------------------------------------------------------

void TqFavDocTableViewModel::dealInsertNewDocuments(const std::vector<Row>& rows) {
    if (rows.empty()) {
        return;
    }
    mergeRows(rows, true);
}

void TqFavDocTableViewModel::endLoading(bool endsLoading) {
    if (endsLoading) {
        setFetchNewDocWaitting(false);
    }
}

// Puts new rows above the old ones. Uploads pass false for endsLoading: their rows may arrive
// while a list request is still out, and clearing the flag would let a second load start beside
// it.
void TqFavDocTableViewModel::mergeRows(const std::vector<Row>& rows, bool endsLoading) {
    TqTableView* table = tableView();
    const bool wasEmpty = dataArray.empty();
    // Must be read before the insert, which moves the old rows down and with them the visible
    // range. Without a table the list counts as being at its top.
    const bool wasAtTop = table == nullptr || table->rowsInView().first <= 0;
    // The count covers the rows really added, which can be fewer than were given. With 3 added
    // they are rows 0 to 2, so last is 2 and the table is told to insert 3 at row 0.
    const std::size_t count = tq::favdoc::merge(dataArray, rows);
    if (count == 0) {
        endLoading(endsLoading);
        return;
    }
    const int last = static_cast<int>(count) - 1;
    if (table == nullptr) {
        endLoading(endsLoading);
        return;
    }
    // A table without rows is reloaded as a whole and shown from its first row, so the scroll
    // rules for inserts do not apply.
    if (wasEmpty) {
        table->reloadData();
        endLoading(endsLoading);
        table->scrollRowToVisible(0);
        return;
    }
    table->insertRows(0, static_cast<int>(count));
    endLoading(endsLoading);
    // A list read from its top shows the new rows there; one read further
    // down stays where it is (the table keeps its first row in view).
    if (wasAtTop) {
        table->scrollRowToTop(last);
    } else if (table->rowsInView().second < last) {
        table->scrollRowToVisible(last);
    }
}

void TqFavDocTableViewModel::dealInsertWorkDocuments(const std::vector<Row>& rows) {
    TqTableView* table = tableView();
    // The old row count is the index of the first appended row, and 0 tells that the table was
    // empty before.
    const int first = numberOfData();
    dataArray.insert(dataArray.end(), rows.begin(), rows.end());
    if (table == nullptr || rows.empty()) {
        setFetchNewDocWaitting(false);
        return;
    }
    if (first == 0) {
        table->reloadData();
        setFetchNewDocWaitting(false);
        table->scrollRowToVisible(0);
        return;
    }
    table->insertRows(first, static_cast<int>(rows.size()));
    setFetchNewDocWaitting(false);
    // Read after the insert. If the first new row is in view or above it, the table goes on from
    // there, but not back up: with first at 50 and top at 52, row 52 is used. Otherwise it scrolls
    // just far enough to show the first new row.
    const auto [top, bottom] = table->rowsInView();
    if (first <= bottom) {
        table->scrollRowToTop(std::max(first, top));
    } else {
        table->scrollRowToVisible(first);
    }
}

// A miss gives a negative index and, where a row was asked for, sets it to null, so no value from
// an earlier call is left in it.
int TqFavDocTableViewModel::srcIndexByResId(const std::string& resId, Row* row) const {
    const int index = tq::favdoc::indexByResourceId(dataArray, resId);
    if (row != nullptr) {
        *row = index >= 0 ? dataArray[static_cast<std::size_t>(index)] : nullptr;
    }
    return index;
}

void TqFavDocTableViewModel::reloadRowView(int index) {
    TqTableView* table = tableView();
    if (table == nullptr || index < 0 || index >= numberOfData()) {
        return;
    }
    // A row without a cell at the moment needs no work, because viewForRow loads it from dataArray
    // when the table asks for it.
    if (auto* cell = dynamic_cast<TqChatDocTableCellView*>(table->viewAt(index))) {
        cell->setDelegate(this);
        cell->loadView(dataArray[static_cast<std::size_t>(index)], svrOrg(), nullptr, viewType());
    }
}

void TqFavDocTableViewModel::updateDocumentItemModel(const Row& row, const std::string& rawResId) {
    if (!row || row->resourceId().empty()) {
        return;
    }
    // Looked up by the id the upload started with, since the new row from the server may carry a
    // different one. If the row was deleted or its folder left meanwhile, there is nothing to
    // replace.
    const int index = srcIndexByResId(rawResId);
    if (index < 0) {
        return;
    }
    dataArray[static_cast<std::size_t>(index)] = row;
    reloadRowView(index);
}

void TqFavDocTableViewModel::removeRow(const Row& row) {
    // Found at the time of removal, not when the request was sent: uploads may have pushed the row
    // down, or a reload may have taken it away, in which case nothing happens.
    const int index = tq::favdoc::indexOfRow(dataArray, row);
    if (index < 0) {
        return;
    }
    // The data shrinks before the table is told, so that whatever the table asks for during the
    // removal matches the rows that remain.
    dataArray.erase(dataArray.begin() + index);
    if (TqTableView* table = tableView()) {
        table->removeRows(index, 1);
    }
    // Without rows left the owner has to hear the count of 0, just as after an empty load.
    if (dataArray.empty()) {
        onLoadFinished();
    }
}

// --- Uploads -------------------------------------------------------------------------

// What the stage queue checked and the main thread has not taken yet: the
// files of one call, in their order. One main task takes all that arrived
// meanwhile, so that a burst of small files costs the main thread one
// table update rather than one each.
struct TqFavDocTableViewModel::CheckedInbox {
    // What became of one path: messages for a refused file, or a row with the record to upload.
    // The row is null when no attachment came out of the check.
    struct Checked {
        std::vector<std::string> refusals;
        Row row;
        std::optional<TqModelResourceInfo> record;
    };
    std::mutex lock;
    std::vector<Checked> items;
    // True from the moment a main task is posted until takeChecked empties the list. Read and
    // written under the lock, together with items.
    bool posted = false;
};

void TqFavDocTableViewModel::uploadLocalFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    // Whatever the check needs is copied here, on the calling thread. The stage closure hands
    // `this` on without reading through it, as the model may be gone by the time it runs.
    const auto org = svrOrg();
    const std::int64_t limit = favDocResourceLimit(org);
    const std::string domain = org ? org->domain() : std::string();
    const Mode mode = mode_;
    auto inbox = std::make_shared<CheckedInbox>();
    services_.onStage([this, life = std::weak_ptr<char>(life_), paths, limit, domain, mode, inbox] {
        // One path at a time, so that refusals and rows come in the order
        // the files were given, and a large digest holds back no row before it.
        for (const std::string& path : paths) {
            // With a single path given there is a single file to look at, so the first attachment
            // and the first length belong together.
            tq::chatinput::CheckedFiles checked = tq::chatinput::checkFiles({path}, limit);
            CheckedInbox::Checked item;
            item.refusals = std::move(checked.refusals);
            if (!checked.attachments.empty()) {
                const TqModelAttachmentFile& file = checked.attachments.front();
                tq::favdoc::LocalFile local{path, checked.lengths.front(),
                                            file.resourceId.value_or(""),
                                            file.mimeType.value_or("")};
                const std::int64_t now = CoreUtils::getLongFormatWithNowDate();
                TqModelResourceInfo& record = item.record.emplace();
                record.resourceId = local.resourceId;
                record.fileName = file.displayFileName();
                record.localPath = path;
                record.mimeType = CoreUtils::getMimeByFilename(path);
                // The digest reads the whole file, so it is taken here on the stage queue and
                // travels in the record. A personal document gets no size or digest at this point.
                if (mode == tq::favdoc::kModeWorkDocuments) {
                    item.row = tq::favdoc::libraryRow(local, now);
                    record.size = local.size;
                    record.md5 = CoreUtils::getMD5WithFilePath(path);
                } else {
                    item.row = tq::favdoc::myDocumentRow(local, domain, now);
                }
            }
            // Locked only after the file has been read, so the main thread does not wait for a
            // digest. The guard lasts to the end of the loop body and so covers the test of posted
            // as well.
            std::lock_guard guard(inbox->lock);
            inbox->items.push_back(std::move(item));
            // If three files are checked before the main thread gets to run, the first posts the
            // task and the other two only add their items; one call then takes all three.
            if (!inbox->posted) {
                inbox->posted = true;
                TqMainThread::executor()->post([this, life, inbox] {
                    if (!life.expired()) {
                        takeChecked(*inbox);
                    }
                });
            }
        }
    });
}

void TqFavDocTableViewModel::takeChecked(CheckedInbox& inbox) {
    std::vector<CheckedInbox::Checked> items;
    {
        std::lock_guard guard(inbox.lock);
        // The list is swapped out and posted reset under the same lock. A file checked right after
        // that posts a new task, so no item is left behind.
        items.swap(inbox.items);
        inbox.posted = false;
    }
    std::vector<Row> rows;
    for (const auto& item : items) {
        for (const std::string& refusal : item.refusals) {
            services_.toast(favDocText(refusal.c_str()), toastHost());
        }
        if (item.row) {
            rows.push_back(item.row);
        }
    }
    if (rows.empty()) {
        return;
    }
    // Each file's row goes to the top: the last one given ends up first.
    mergeRows(std::vector<Row>(rows.rbegin(), rows.rend()), false);
    // Tells the owner the new row count before any upload starts.
    onLoadFinished();
    // Uploads begin once the rows are in dataArray, because their answers look the row up there by
    // resource id. They start in the order the files were given, although the rows show the
    // reverse.
    for (auto& item : items) {
        if (item.row) {
            startUpload(item.row, std::move(item.record), false);
        }
    }
}

void TqFavDocTableViewModel::uploadResource(
    const std::optional<TqModelAttachmentFile>& attachment) {
    if (!attachment) {
        return;
    }
    const std::string resId = attachment->resourceId.value_or("");
    const auto org = svrOrg();
    const std::string domain = org ? org->domain() : std::string();
    // The resource bus reads its store off the main thread and answers here.
    services_.queryResourceInfo(resId, org,
                                [this, life = std::weak_ptr<char>(life_),
                                 domain](std::optional<TqModelResourceInfo> record) {
                                    // Without a record there is nothing to send, and no row is
                                    // shown.
                                    if (!record || life.expired()) {
                                        return;
                                    }
                                    Row row = tq::favdoc::rowForRecord(
                                        mode_, *record, domain,
                                        CoreUtils::getLongFormatWithNowDate());
                                    mergeRows({row}, false);
                                    onLoadFinished();
                                    startUpload(row, std::move(record), false);
                                });
}

void TqFavDocTableViewModel::uploadFileToMyDocument(
    const std::shared_ptr<TqDocumentUiModel>& document) {
    // Restarts the upload of a row already in the list. No record is passed, so one is built from
    // the row itself.
    if (document) {
        startUpload(document, std::nullopt, true);
    }
}

void TqFavDocTableViewModel::startUpload(const Row& row, std::optional<TqModelResourceInfo> given,
                                         bool renew) {
    if (renew) {
        const std::string resId = row->resourceId();
        // Changes the shared row in place, so its place in the list stays and only its cell has to
        // be loaded again.
        tq::favdoc::renewForRestart(*row, CoreUtils::getLongFormatWithNowDate());
        reloadRowView(srcIndexByResId(resId));
    }
    // The record can be made right here if that does not mean reading the file, as with a library
    // file whose record was given.
    if (!tq::favdoc::recordReadsFile(*row, given)) {
        sendUpload(row, tq::favdoc::uploadRecord(*row, given));
        return;
    }
    // A library file's size and digest are read off the main thread, as for
    // a new upload; the row is a copy there, read only.
    services_.onStage([this, life = std::weak_ptr<char>(life_), row, snapshot = *row] {
        TqModelResourceInfo record = tq::favdoc::uploadRecord(snapshot, std::nullopt);
        // Only the record is built on the stage queue; sending goes back to the main thread, since
        // sendUpload uses the folder path and the services.
        TqMainThread::executor()->post([this, life, row, record = std::move(record)]() mutable {
            if (!life.expired()) {
                sendUpload(row, std::move(record));
            }
        });
    });
}

void TqFavDocTableViewModel::sendUpload(const Row& row, TqModelResourceInfo record) {
    const auto org = svrOrg();
    // Copied before the record is moved into the call; the answer needs it to find the row.
    const std::string resId = record.resourceId.value_or("");
    if (row->type == TqDocumentUiModel::kTypeDocument) {
        services_.uploadLocalFileToMyDocument(
            org, std::move(record),
            [this, life = std::weak_ptr<char>(life_), row,
             resId](std::shared_ptr<TqRespCreateDocument> resp) {
                if (life.expired()) {
                    return;
                }
                // The local row is replaced by one made from the server's document. A success
                // without a document does not count as one and is handled with the failures below.
                if (resp && resp->stateCode == 0 && resp->document) {
                    auto uploaded = std::make_shared<TqDocumentUiModel>();
                    uploaded->type = TqDocumentUiModel::kTypeDocument;
                    uploaded->document = *resp->document;
                    uploaded->status = tq::favdoc::kStatusUploaded;
                    updateDocumentItemModel(uploaded, resId);
                    return;
                }
                const std::int32_t code = resp ? resp->stateCode : tq::kStateNotParsed;
                std::optional<std::string> desc = resp ? resp->stateDesc : std::nullopt;
                // The server's own description comes first; the translated code stands in when
                // there is none or it is empty.
                if (!desc || desc->empty()) {
                    desc = TqUIRules::translateErrorCode(code, "");
                }
                uploadFinished(row, resId, tq::favdoc::kStatusFailed, desc);
            });
        return;
    }
    const std::string url = currentFolderAction(tq::favdoc::kUploadFileAction);
    if (url.empty()) {
        return;
    }
    services_.uploadLocalFileToWorkDocument(
        org, std::move(record), url,
        [this, life = std::weak_ptr<char>(life_), row, resId](TqLibraryReply reply) {
            if (life.expired()) {
                return;
            }
            if (reply.code != 0) {
                std::optional<std::string> desc = reply.desc;
                if (!desc || desc->empty()) {
                    desc = TqUIRules::translateErrorCode(reply.code, "");
                }
                uploadFinished(row, resId, tq::favdoc::kStatusFailed, desc);
                return;
            }
            // The status is changed before the folder is fetched again. refetchCurrentFolder holds
            // back uploading and failed rows, so this one is left to the new page and not added a
            // second time.
            uploadFinished(row, resId, tq::favdoc::kStatusUnderReview, std::nullopt);
            refetchCurrentFolder();
        });
}

void TqFavDocTableViewModel::uploadFinished(const Row& row, const std::string& resId,
                                            std::int32_t status,
                                            const std::optional<std::string>& failure) {
    // Written to the shared row first, so a row that is out of the list and waiting in
    // heldUploads_ gets its new status too, even if the lookup below finds nothing.
    row->status = status;
    updateDocumentItemModel(row, resId);
    if (failure) {
        services_.toast(QString::fromStdString(*failure), toastHost());
    }
}

// An empty string means the open folder does not offer the action; callers then send no request.
std::string TqFavDocTableViewModel::currentFolderAction(const char* key) {
    const auto& step = currentFolderPaths().back();
    const auto found = step.actions.find(key);
    return found == step.actions.end() ? std::string() : found->second;
}

void TqFavDocTableViewModel::refetchCurrentFolder() {
    if (!folderFetcher_) {
        return;
    }
    // The fetch of a first page empties the list: uploads of this folder
    // still running or failed come back once its page is in.
    heldUploads_.clear();
    for (const Row& row : dataArray) {
        if (row->status == tq::favdoc::kStatusUploading ||
            row->status == tq::favdoc::kStatusFailed) {
            heldUploads_.push_back(row);
        }
    }
    // Remembered so that onLoadFinished can tell whether the same folder is still open when the
    // page arrives.
    heldFolderId_ = currentFolderId_;
    const TqFilePathUiModel& step = currentFolderPaths().back();
    TqModelFile folder;
    folder.fileId = step.folderId;
    folder.title = step.name;
    folder.cellType = step.cellType;
    folderFetcher_(folder, false);
}

// --- Menu and delete -----------------------------------------------------------------

QMenu* TqFavDocTableViewModel::menuForMyDocument(
    const std::shared_ptr<TqDocumentUiModel>& document) {
    if (!document) {
        return nullptr;
    }
    TqTableView* table = tableView();
    const int index = tq::favdoc::indexOfRow(dataArray, document);
    // The row the menu belongs to is selected first, even if no menu follows because the row
    // cannot be deleted.
    if (table != nullptr && index >= 0 && table->selectedRow() != index) {
        table->selectRowIndex(index);
    }
    if (!tq::favdoc::hasDeleteItem(*document, currentFolderId_)) {
        return nullptr;
    }
    // The table, if there is one, owns the menu as its parent.
    auto* menu = new QMenu(table);
    QAction* item = menu->addAction(favDocText(tq::favdoc::kDeleteItem));
    // With the model as context, Qt drops the connection when the model is destroyed. The captured
    // pointer keeps the row alive while the menu is open.
    connect(item, &QAction::triggered, this, [this, document] { onMenuItemDelete(document); });
    return menu;
}

void TqFavDocTableViewModel::onMenuItemDelete(const Row& row) {
    if (!row) {
        return;
    }
    const char* title = mode_ == tq::favdoc::kModeWorkDocuments ? tq::favdoc::kConfirmWorkDocuments
                                                                : tq::favdoc::kConfirmMyDocuments;
    TqTableView* table = tableView();
    // The answer comes later, when the list may have changed, so the row itself is kept and not
    // its index.
    services_.confirm(favDocText(title), favDocText(tq::favdoc::kConfirmDelete),
                      table != nullptr ? table->window() : nullptr,
                      [this, life = std::weak_ptr<char>(life_), row](bool confirmed) {
                          if (confirmed && !life.expired()) {
                              deleteConfirmed(row);
                          }
                      });
}

void TqFavDocTableViewModel::deleteConfirmed(const Row& row) {
    // A failed upload is taken off the list without asking the server.
    if (row->status == tq::favdoc::kStatusFailed) {
        removeRow(row);
        return;
    }
    const auto org = svrOrg();
    if (mode_ == tq::favdoc::kModeMyDocuments) {
        const auto* document = std::get_if<TqModelDocument>(&row->document);
        // The id is 0 if the row does not hold a document of this kind. The row goes only after
        // the server agreed; on a failure it stays and the reason is shown.
        services_.deleteDocument(org, document != nullptr ? document->documentId : 0,
                                 [this, life = std::weak_ptr<char>(life_),
                                  row](std::shared_ptr<TqRespDeleteDocument> r) {
                                     if (life.expired()) {
                                         return;
                                     }
                                     if (r && r->stateCode == 0) {
                                         removeRow(row);
                                     } else {
                                         deleteFailed(r ? r->stateDesc : std::nullopt);
                                     }
                                 });
        return;
    }
    // The address for deleting comes from the open folder, as it does for uploads.
    const std::string url = currentFolderAction(tq::favdoc::kDeleteFileAction);
    if (url.empty()) {
        return;
    }
    const auto* file = std::get_if<TqModelFile>(&row->document);
    services_.removeFile(org, file != nullptr ? file->fileId : 0, url,
                         [this, life = std::weak_ptr<char>(life_), row](TqLibraryReply reply) {
                             if (life.expired()) {
                                 return;
                             }
                             if (reply.code == 0) {
                                 removeRow(row);
                             } else {
                                 deleteFailed(reply.desc);
                             }
                         });
}

void TqFavDocTableViewModel::deleteFailed(const std::optional<std::string>& reason) {
    const bool withReason = reason && !reason->empty();
    // The text is chosen by whether a reason exists, as only the one with a reason is filled in. A
    // text "Failed: %@" with the reason "in use" would read "Failed: in use".
    QString text = favDocText(tq::favdoc::deleteFailureKey(mode_, withReason));
    if (withReason) {
        text.replace(QStringLiteral("%@"), QString::fromStdString(*reason));
    }
    services_.alertInfo(favDocText(tq::favdoc::kDeleteFailedTitle), text);
}

// --- The table -----------------------------------------------------------------------

int TqFavDocTableViewModel::heightOfRow(TqTableView& /*table*/, int /*row*/) { return kRowHeight; }

TqTableCellView* TqFavDocTableViewModel::viewForRow(TqTableView& table, int row) {
    auto* cell =
        table.makeView<TqChatDocTableCellView>(TqChatDocTableCellView::kIdentifier, rowServices_);
    // Set on each call together with the content, as the cell handed out is not assumed to be
    // prepared for this model. The row index has to be within dataArray.
    cell->setDelegate(this);
    cell->loadView(dataArray[static_cast<std::size_t>(row)], svrOrg(), nullptr, viewType());
    return cell;
}

TqTableRowView* TqFavDocTableViewModel::rowViewForRow(TqTableView& table, int /*row*/) {
    auto* rowView = table.makeRowView<TqTableRowView>(kFavDocRowViewIdentifier);
    // A dark grey at a tenth of full opacity: 0.1 * 255 is 25.5, which rounds to an alpha of 26.
    rowView->setSelectedBackgroundColor(QColor(46, 46, 48, qRound(0.1 * 255)));
    return rowView;
}

QMenu* TqFavDocTableViewModel::menuForRow(TqTableView& table, int row) {
    if (row < 0 || row >= numberOfData()) {
        return nullptr;
    }
    // A cell that is present gives its own menu; without one the menu is made from the row's data.
    if (auto* cell = dynamic_cast<TqChatDocTableCellView*>(table.viewAt(row))) {
        return cell->menuForEvent();
    }
    return menuForMyDocument(dataArray[static_cast<std::size_t>(row)]);
}

void TqFavDocTableViewModel::clickRow(TqTableView& table, int row) {
    // One click acts in the library alone; the personal list waits for a double click.
    if (mode_ != tq::favdoc::kModeWorkDocuments || row < 0 || row >= numberOfData()) {
        return;
    }
    const Row& item = dataArray[static_cast<std::size_t>(row)];
    if (tq::favdoc::isLibraryFile(*item)) {
        if (auto* cell = dynamic_cast<TqChatDocTableCellView*>(table.viewAt(row))) {
            cell->onClickDownload();
        }
        return;
    }
    const auto* folder = std::get_if<TqModelFile>(&item->document);
    if (folder == nullptr || !folderFetcher_) {
        return;
    }
    // The fetcher or the owner may change the rows: nothing of them is read
    // afterwards.
    const TqModelFile opened = *folder;
    // Becomes null if the fetch leads to the model being destroyed, so the members below are
    // touched only while it still exists.
    QPointer<QObject> self(this);
    folderFetcher_(opened, false);
    if (!self) {
        return;
    }
    auto& path = currentFolderPaths();
    // Opening a folder from search results takes the search out of the path: root, search, folder
    // becomes root, folder.
    path.erase(std::remove_if(path.begin(), path.end(),
                              [](const TqFilePathUiModel& step) {
                                  return step.folderId == tq::favdoc::kSearchFolderId;
                              }),
               path.end());
    if (auto* owner = dynamic_cast<TqFavDocTableViewModelDelegate*>(delegate())) {
        owner->jumpSubFolder();
    }
}

void TqFavDocTableViewModel::tableDoubleClicked(int row) {
    TqTableView* table = tableView();
    // In the library every press on a file row already ran its action.
    if (table == nullptr || mode_ != tq::favdoc::kModeMyDocuments || row < 0 ||
        row >= numberOfData()) {
        return;
    }
    if (auto* cell = dynamic_cast<TqChatDocTableCellView*>(table->viewAt(row))) {
        cell->onClickDownload();
    }
}

bool TqFavDocTableViewModel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && tableView() != nullptr &&
        watched == tableView()->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A double click beside the rows needs no test here, since tableDoubleClicked turns
            // away an index outside the list.
            tableDoubleClicked(tableView()->rowAt(mouse->position().toPoint()));
        }
    }
    // The event is only observed: the base filter returns false, so the viewport still handles the
    // double click itself.
    return QObject::eventFilter(watched, event);
}

#include "moc_TqFavDocTableViewModel.cpp"
