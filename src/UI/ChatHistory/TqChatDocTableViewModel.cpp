/*
 * Keeps one conversation's document messages in dataArray, oldest at row 0, and serves them to the
 * table as rows, menus and double-click actions. Older pages go from fetchHistoryMsg to
 * insertAtTop, newer ones from fetchNewMsg to appendAtBottom, and search hits enter through
 * insertDataArray. lastHistoryServerId_ and newServerId_ mark the two ends of what is loaded and
 * are sent with the next request in their direction. The fetching flags keep the two directions
 * from overlapping, while hideHistoryMore_ closes the older one. clearAllData resets all of this
 * and makes answers still under way stale.
 */
#include "UI/ChatHistory/TqChatDocTableViewModel.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include <algorithm>

#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "UI/ChatHistory/TqChatDocTableCellView.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqTableRowView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Rules/TqUIRules.h"

namespace {

constexpr const char* kChatDocRowViewIdentifier = "TqChatDocRowView";

}  // namespace

// The services are held by reference and must outlive the model. A null table is accepted: rows
// are then kept without being shown. Double clicks are caught on the viewport, as that is the
// widget which receives a scroll area's mouse events.
TqChatDocTableViewModel::TqChatDocTableViewModel(
    TqTableView* tableView, std::shared_ptr<TqConversationItemUIModel> conversation,
    TqChatDocServices& services)
    : TqTableViewModel<TqModelUserMessage>(tableView),
      services_(services),
      cvsUIModel_(std::move(conversation)) {
    if (tableView != nullptr) {
        tableView->viewport()->installEventFilter(this);
    }
}

TqChatDocTableViewModel::~TqChatDocTableViewModel() = default;

std::string TqChatDocTableViewModel::dialogId() const {
    return cvsUIModel_ ? cvsUIModel_->conversationModel.dialogId.value_or("") : std::string();
}

// Without a conversation this is false, so fetchHistoryMsg ends at once and fetchNewMsg does
// nothing.
bool TqChatDocTableViewModel::isGroup() const {
    return cvsUIModel_ && cvsUIModel_->conversationModel.dialogType == 0;
}

// Reads the row count and hideHistoryMore_ as they stand, so callers must settle both before
// calling. A delegate that is not a TqChatDocTableViewModelDelegate is passed over silently.
void TqChatDocTableViewModel::reportFinished() {
    if (auto* owner = dynamic_cast<TqChatDocTableViewModelDelegate*>(delegate())) {
        owner->loadMessageFinished(numberOfData(), !hideHistoryMore_);
    }
}

void TqChatDocTableViewModel::fetchHistoryMsg() {
    if (isMsgFetching() || hideHistoryMore_) {
        return;
    }
    // The end is reported within this call, so the delegate has to be set beforehand. With
    // hideHistoryMore_ now true, later calls return at the guard above, and the report is not
    // repeated until clearAllData.
    if (!isGroup()) {
        hideHistoryMore_ = true;
        stopLoadingIndicator();
        reportFinished();
        return;
    }
    // Both flags are set before the request, so an answer delivered inside the call is not
    // overwritten afterwards. hideHistoryMore_ is only provisionally true here; each outcome below
    // sets it anew.
    historyMsgFetching_ = true;
    hideHistoryMore_ = true;
    startLoadingIndicator();
    const std::string dialog = dialogId();
    services_.getHistoryMedia(
        dialog, kMediaType, static_cast<std::uint64_t>(lastHistoryServerId_), kPageSize, svrOrg(),
        [this, life = std::weak_ptr<char>(life_), generation = generation_, dialog](
            std::shared_ptr<TqRespQueryHistoryMsgs> page, bool fromStore) {
            // The life check must come first: once the model is gone, generation_ and dialogId()
            // may not be read through `this`. A stale answer leaves the flags alone, because
            // clearAllData has already reset them and they may belong to a newer load.
            if (life.expired() || generation != generation_ || dialog != dialogId()) {
                return;
            }
            // A missing page is treated as a failure with its own code. The code below relies on
            // that code not being 0, since it then uses the page without another null check.
            const std::int32_t code = page ? page->stateCode : tq::kStateNotParsed;
            if (code != 0) {
                services_.toast(QString::fromStdString(TqUIRules::translateErrorCode(
                                    code, page ? page->stateDesc.value_or("") : "")),
                                parentClassView(), true);
                // A failure leaves the older direction open, so the next scroll past the top
                // repeats the request from the same lastHistoryServerId_.
                historyMsgFetching_ = false;
                hideHistoryMore_ = false;
                stopLoadingIndicator();
                reportFinished();
                return;
            }
            // An empty page means the oldest message has been reached. The older direction then
            // stays closed until clearAllData.
            if (page->userMessages.empty()) {
                historyMsgFetching_ = false;
                hideHistoryMore_ = true;
                stopLoadingIndicator();
                reportFinished();
                return;
            }
            // Noted before the insertion, which makes the list non-empty.
            const bool wasEmpty = dataArray.empty();
            insertAtTop(std::move(page->userMessages), true);
            reportFinished();
            // When the very first page came from the store, newer rows are asked for right away.
            // insertAtTop has cleared historyMsgFetching_ by now; otherwise fetchNewMsg would
            // return at its guard.
            if (fromStore && wasEmpty) {
                fetchNewMsg();
            }
        });
}

void TqChatDocTableViewModel::fetchNewMsg() {
    if (isMsgFetching() || !isGroup()) {
        return;
    }
    newMsgFetching_ = true;
    startLoadingIndicator();
    const std::string dialog = dialogId();
    services_.getNewMedia(
        dialog, kMediaType, static_cast<std::uint64_t>(newServerId_), kPageSize, svrOrg(),
        [this, life = std::weak_ptr<char>(life_), generation = generation_, dialog](
            std::shared_ptr<TqRespQueryHistoryMsgs> page, bool /*fromStore*/) {
            if (life.expired() || generation != generation_ || dialog != dialogId()) {
                return;
            }
            // Cleared before anything else, so that every exit below leaves the model free to load
            // and the repeated fetchNewMsg at the end gets past its guard.
            newMsgFetching_ = false;
            stopLoadingIndicator();
            const std::int32_t code = page ? page->stateCode : tq::kStateNotParsed;
            if (code != 0) {
                services_.toast(QString::fromStdString(TqUIRules::translateErrorCode(
                                    code, page ? page->stateDesc.value_or("") : "")),
                                parentClassView(), true);
                return;
            }
            // Only what is newer than the newest row listed: a page that
            // comes back unchanged ends the loop instead of repeating it.
            std::vector<TqModelUserMessage> newer;
            for (auto& message : page->userMessages) {
                // With newServerId_ at 40, a page of 40, 41, 42 yields 41 and 42. At 0 nothing is
                // listed yet, and the whole page is taken.
                if (newServerId_ == 0 ||
                    static_cast<std::int64_t>(message.serverId) > newServerId_) {
                    newer.push_back(std::move(message));
                }
            }
            if (newer.empty()) {
                return;
            }
            appendAtBottom(std::move(newer));
            // The owner's empty state goes once newer rows are listed.
            reportFinished();
            // Each round starts from the newServerId_ that appendAtBottom has just raised, and the
            // chain stops at a failure or at a page with nothing newer.
            fetchNewMsg();
        });
}

// Expects the rows newest first and reads both end ids before reversing them. Rows 30, 29, 28 are
// listed as 28, 29, 30, with lastHistoryServerId_ becoming 28 and, on an empty list, newServerId_
// 30. An empty vector changes nothing, not even the flags, so fetchHistoryMsg deals with empty
// pages itself.
void TqChatDocTableViewModel::insertAtTop(std::vector<TqModelUserMessage> rows, bool page) {
    if (rows.empty()) {
        return;
    }
    const int count = static_cast<int>(rows.size());
    const bool hadRows = !dataArray.empty();
    const auto newestId = static_cast<std::int64_t>(rows.front().serverId);
    const auto oldestId = static_cast<std::int64_t>(rows.back().serverId);
    std::reverse(rows.begin(), rows.end());
    dataArray.insert(dataArray.begin(), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
    TqTableView* table = tableView();
    if (table != nullptr) {
        if (hadRows) {
            table->insertRows(0, count);
        } else {
            table->reloadData();
        }
    }
    // Only the first insertion sets the newest id; an older page must not lower it, or fetchNewMsg
    // would list the same rows again.
    if (newServerId_ == 0) {
        newServerId_ = newestId;
    }
    lastHistoryServerId_ = oldestId;
    historyMsgFetching_ = false;
    hideHistoryMore_ = !page;
    stopLoadingIndicator();
    if (table != nullptr) {
        // The row that was first now has index `count`: after 25 rows are inserted, old row 0 is
        // row 25. Scrolling to it keeps the reader near the same place, while a first page opens
        // at its newest row.
        if (hadRows) {
            table->scrollRowToVisible(count);
        } else {
            table->scrollRowToBottom(numberOfData() - 1);
        }
    }
}

// Expects at least one row, oldest first, since back() becomes the newest id and front() the
// oldest one when the list was empty.
void TqChatDocTableViewModel::appendAtBottom(std::vector<TqModelUserMessage> rows) {
    // Asked before the insertion: afterwards the last row would be a new one out of view, and the
    // list would stop following.
    const bool follow = needScrollToBottom();
    const int first = numberOfData();
    const int count = static_cast<int>(rows.size());
    newServerId_ = static_cast<std::int64_t>(rows.back().serverId);
    if (lastHistoryServerId_ == 0) {
        lastHistoryServerId_ = static_cast<std::int64_t>(rows.front().serverId);
    }
    dataArray.insert(dataArray.end(), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
    if (TqTableView* table = tableView()) {
        if (first > 0) {
            table->insertRows(first, count);
        } else {
            table->reloadData();
        }
        if (follow) {
            table->scrollRowToBottom(numberOfData() - 1);
        }
    }
}

void TqChatDocTableViewModel::showSearchStatus(const QString& text) {
    services_.toast(text, parentClassView(), true);
}

bool TqChatDocTableViewModel::needScrollToBottom() {
    TqTableView* table = tableView();
    if (dataArray.empty() || table == nullptr || table->numberOfRows() == 0) {
        return true;
    }
    // With 50 rows the last index is 49, so the list follows only when row 49 is in view.
    return table->rowsInView().second >= table->numberOfRows() - 1;
}

void TqChatDocTableViewModel::insertDataArray(std::vector<TqModelUserMessage> rows, int /*index*/) {
    insertAtTop(std::move(rows), false);
}

// The generation moves on first, so any answer still under way no longer matches. The ids return
// to 0 and the older direction reopens, which lets the same model start again from an empty list.
void TqChatDocTableViewModel::clearAllData() {
    ++generation_;
    TqTableViewModel<TqModelUserMessage>::clearAllData();
    historyMsgFetching_ = false;
    newMsgFetching_ = false;
    hideHistoryMore_ = false;
    lastHistoryServerId_ = 0;
    newServerId_ = 0;
    stopLoadingIndicator();
}

void TqChatDocTableViewModel::tableDoubleClicked(int row) {
    TqTableView* table = tableView();
    if (table == nullptr || row < 0 || row >= numberOfData()) {
        return;
    }
    // The cast also covers a row for which the table gives no view; nothing happens then.
    if (auto* cell = dynamic_cast<TqChatDocTableCellView*>(table->viewAt(row))) {
        cell->onClickDownload();
    }
}

int TqChatDocTableViewModel::heightOfRow(TqTableView& /*table*/, int /*row*/) {
    return tq::docrow::kRowHeight;
}

// The row must lie within dataArray, as it is not checked here. The cell receives its own copy of
// the message, so it does not depend on the vector's storage, which insertions may move.
TqTableCellView* TqChatDocTableViewModel::viewForRow(TqTableView& table, int row) {
    auto* cell =
        table.makeView<TqChatDocTableCellView>(TqChatDocTableCellView::kIdentifier, services_);
    cell->setDelegate(nullptr);
    cell->loadView(dataArray[static_cast<std::size_t>(row)], svrOrg(), cvsUIModel_,
                   tq::docrow::kViewConversation);
    return cell;
}

TqTableRowView* TqChatDocTableViewModel::rowViewForRow(TqTableView& table, int /*row*/) {
    auto* rowView = table.makeRowView<TqTableRowView>(kChatDocRowViewIdentifier);
    rowView->setSelectedBackgroundColor(QColor(Qt::transparent));
    return rowView;
}

QMenu* TqChatDocTableViewModel::menuForRow(TqTableView& table, int row) {
    if (row < 0 || row >= numberOfData()) {
        return nullptr;
    }
    auto* cell = dynamic_cast<TqChatDocTableCellView*>(table.viewAt(row));
    return cell != nullptr ? cell->menuForEvent() : nullptr;
}

// The event is only observed: the base filter returns false, so the table still handles the double
// click itself. A position outside the rows is left to the range check in tableDoubleClicked.
bool TqChatDocTableViewModel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && tableView() != nullptr &&
        watched == tableView()->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            tableDoubleClicked(tableView()->rowAt(mouse->position().toPoint()));
        }
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_TqChatDocTableViewModel.cpp"
