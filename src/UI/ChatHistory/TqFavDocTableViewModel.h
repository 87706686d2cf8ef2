#pragma once

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/TqFTSResultModel.h"
#include "TqProtocol/Document/TqDocumentUiModel.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "UI/ChatHistory/TqChatDocServices.h"
#include "UI/ChatHistory/TqChatDocTableCellView.h"
#include "UI/ChatHistory/TqFavDocRows.h"
#include "UI/ChatHistory/TqFavDocServices.h"
#include "UI/NSUIControl/TqTableViewModel.h"

class QMenu;
class TqSearchTask;
class TqTimer;

// The owner of a documents list (the documents browser): the organisation,
// the end of every load (the row count, never more) and a folder opened.
class TqFavDocTableViewModelDelegate : public TqTableViewModelDelegate {
public:
    virtual void loadMessageFinished(int /*count*/, bool /*hasMore*/) {}
    virtual void jumpSubFolder() {}
};

// The documents list in one of two modes: my documents (the whole list in
// one request, new rows merged in by creation time) or the work-document
// library (pages appended, uploads and deletes through the addresses the
// current folder's page handed out, folders opened through the library's
// navigation, which sets the folder fetcher). Uploads check the files on
// the stage queue (the chat's checks; in the library also each file's
// digest), show a row in status 1 at the top and follow it to its end;
// deletes ask first. Rows are TqChatDocTableCellView of view type 1 or 2,
// shared with their views, which report cancels and restarts here.
//
// Every answer of the buses, sheets and the stage queue is dropped once the
// model is gone.
class TqFavDocTableViewModel : public QObject,
                               public TqTableViewModel<tq::favdoc::Row>,
                               public TqChatDocTableCellViewDelegate {
    Q_OBJECT

public:
    using Row = tq::favdoc::Row;
    using Mode = tq::favdoc::Mode;
    // Asks the first page (`nextPage` false) or the next page of a library
    // folder or library.
    using FolderFetcher = std::function<void(const TqModelFile& folder, bool nextPage)>;

    static constexpr int kRowHeight = 71;

    TqFavDocTableViewModel(TqTableView* tableView, Mode mode,
                           TqFavDocServices& services = TqFavDocServices::shared(),
                           TqChatDocServices& rowServices = TqChatDocServices::shared());
    ~TqFavDocTableViewModel() override;

    Mode mode() const { return mode_; }

    // --- My documents ---
    // Not while loading. My documents: uploads on, rows removed, the list
    // fetched again. The library: uploads off, rows removed, the root (or
    // the folder under search results) fetched again from its first page.
    void resetMyDoc();
    void fetchMyDoc();
    bool isDocFetching() const { return newDocFetching_; }
    // The loading state and the list's spinner.
    void setFetchNewDocWaitting(bool waiting);

    // --- The work-document library (not while loading) ---
    // The root, after the library's authentication; the path cut back to it.
    void fetchRootWorkDoc();
    // The first page (`page` 0) or the next page of a folder or library:
    // a child of the folder shown, or a step of the path shown again. A
    // request without an address ends the loading at once.
    void fetchWorkDocById(const TqModelFile& item, std::int32_t page);
    // Searches the current folder for the keyword 0.3 s after the last call
    // (the search results become the path's top step).
    void searchDoc(const std::string& keyword);
    void dealSearch();
    bool canPullDown() const { return canPullDown_; }
    std::int32_t currentPage() const { return currentPage_; }

    // --- Rows ---
    // A newest-first list merged in at the top (only rows at least as new
    // as the first row shown); the loading state ends.
    void dealInsertNewDocuments(const std::vector<Row>& rows);
    // Rows added at the end (a library page); the loading state ends.
    void dealInsertWorkDocuments(const std::vector<Row>& rows);
    // Replaces the first row with the resource id `rawResId` by `row` and
    // loads its view again when on screen.
    void updateDocumentItemModel(const Row& row, const std::string& rawResId);
    // The row's index and the row of a resource id (-1 and null for none).
    int srcIndexByResId(const std::string& resId, Row* row = nullptr) const;
    // Reports the end of a load to the owner.
    void onLoadFinished();

    // --- Uploads ---
    void uploadLocalFiles(const std::vector<std::string>& paths);
    // A dropped attachment (already on the server): its record is asked and
    // the document made from it, without checks.
    void uploadResource(const std::optional<TqModelAttachmentFile>& attachment);

    // --- The library's state, kept for its navigation ---
    // The path from the root to the folder shown; the root step first made
    // on the first ask.
    std::vector<TqFilePathUiModel>& currentFolderPaths();
    std::int64_t currentFolderId() const { return currentFolderId_; }
    void setCurrentFolderId(std::int64_t folderId) { currentFolderId_ = folderId; }
    bool enableUpload() const { return enableUpload_; }
    void setEnableUpload(bool enable) { enableUpload_ = enable; }
    void setFolderFetcher(FolderFetcher fetcher) { folderFetcher_ = std::move(fetcher); }
    // Set by the library's search; load finished sets its document start back.
    void setSearchTask(std::shared_ptr<TqSearchTask> task) { searchTask_ = std::move(task); }
    const std::shared_ptr<TqSearchTask>& searchTask() const { return searchTask_; }

    // --- The row's delegate ---
    QMenu* menuForMyDocument(const std::shared_ptr<TqDocumentUiModel>& document) override;
    void uploadFileToMyDocument(const std::shared_ptr<TqDocumentUiModel>& document) override;
    // The menu's "删除": a confirmation, then the delete.
    void onMenuItemDelete(const Row& row);

    // --- The table ---
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    QMenu* menuForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;
    void tableDoubleClicked(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct CheckedInbox;
    // Shows what the stage queue checked so far: the refusals' toasts, the
    // rows at the top, their uploads started.
    void takeChecked(CheckedInbox& inbox);
    // `endsLoading`: a list's answer, which ends the loading state; an
    // upload's row leaves a list request that is out waiting.
    void mergeRows(const std::vector<Row>& rows, bool endsLoading);
    void endLoading(bool endsLoading);
    void insertBelowUploads(const std::vector<Row>& rows);
    // Starts the row's upload with the record (or one built from the row;
    // `renew`: a restart from the row).
    void startUpload(const Row& row, std::optional<TqModelResourceInfo> given, bool renew);
    void sendUpload(const Row& row, TqModelResourceInfo record);
    void uploadFinished(const Row& row, const std::string& resId, std::int32_t status,
                        const std::optional<std::string>& failure);
    void deleteConfirmed(const Row& row);
    void deleteFailed(const std::optional<std::string>& reason);
    void removeRow(const Row& row);
    void reloadRowView(int index);
    std::string currentFolderAction(const char* key);
    // A root, folder or next page answered (`root`: its rows merged, else
    // appended); dropped when a later request replaced it.
    void onPageAnswer(const TqLibraryReply& reply, bool root, std::uint64_t generation);
    void onSearchAnswer(std::uint64_t generation, std::vector<TqFTSResultModel> hits,
                        std::int32_t code, const std::optional<std::string>& text);
    // A failed request's toast, the loading state ended, load finished.
    void endRequest(std::int32_t code, const std::optional<std::string>& desc);
    void clearRows();
    void refetchCurrentFolder();
    std::int32_t viewType() const;
    QWidget* toastHost() const { return parentClassView(); }

    TqFavDocServices& services_;
    TqChatDocServices& rowServices_;
    Mode mode_;
    bool newDocFetching_ = false;
    std::int64_t currentFolderId_ = 0;
    std::vector<TqFilePathUiModel> currentFolderPaths_;
    bool enableUpload_ = false;
    std::shared_ptr<TqSearchTask> searchTask_;
    std::unique_ptr<TqTimer> searchTimer_;
    bool canPullDown_ = false;
    std::int32_t currentPage_ = 0;
    // Each library request's number; only the last one's answer counts.
    std::uint64_t requestGeneration_ = 0;
    FolderFetcher folderFetcher_;
    // Uploads still running or failed when their folder was fetched again,
    // put back at the top once that folder's page is in.
    std::vector<Row> heldUploads_;
    std::int64_t heldFolderId_ = 0;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};
