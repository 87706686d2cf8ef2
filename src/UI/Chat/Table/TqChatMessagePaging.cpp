// The paging of TqChatMessageView: older and newer message pages,
// favourites, chat records, a highlighted message and its neighbours.

#include "Business/Organization/LocalOrganization.h"
#include "Catalog/TqUtf16.h"
#include "TqProtocol/Favorite/TqModelUserMessageFavorite.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Rules/TqUIRules.h"

namespace {

// Turns favourites into message rows in the order they came, so that they can pass through the
// same filtering and row building as ordinary messages.
std::vector<TqChatMessageView::Message> favoriteRows(const std::vector<TqModelFavorite>& items) {
    std::vector<TqChatMessageView::Message> page;
    page.reserve(items.size());
    for (const auto& favorite : items) {
        page.push_back(std::make_shared<TqModelUserMessage>(createUserMessageFavorite(favorite)));
    }
    return page;
}

// A zero id means not known and matches nothing, so two messages that both lack ids are never
// taken for the same one. Differing msgIds do not settle it: an equal non-zero serverId still
// makes them one message.
bool sameMessage(const TqModelUserMessage& a, const TqModelUserMessage& b) {
    if (a.msgId != 0 && a.msgId == b.msgId) {
        return true;
    }
    return a.serverId != 0 && a.serverId == b.serverId;
}

}  // namespace

// --- Flags ---------------------------------------------------------------------------------

void TqChatMessageView::setFetchHistoryMsgWaitting(bool fetching, bool more) {
    // Both directions share this one flag, so a fetch at either end blocks the other until it
    // finishes. Only the end markers are separate: hideMore_ for the top and hideBottomMore_ for
    // the bottom.
    historyMsgFetching_ = fetching;
    hideMore_ = !more;
    if (tableView_ != nullptr) {
        tableView_->setLoading(fetching);
    }
}

void TqChatMessageView::setFetchBottomMsgWaitting(bool fetching, bool more) {
    historyMsgFetching_ = fetching;
    hideBottomMore_ = !more;
    if (tableView_ != nullptr) {
        tableView_->setLoading(fetching);
    }
}

// Reads hideMore_, so it must run after the flag has been settled for the page. Chat records grow
// at the bottom and report through chatRecordLoadFinished instead.
void TqChatMessageView::onloadFinished() {
    if (delegate_ != nullptr) {
        delegate_->loadMessageFinished(dataArray_.size(), !hideMore_);
    }
}

void TqChatMessageView::chatRecordLoadFinished(bool arrived) {
    if (delegate_ != nullptr) {
        delegate_->loadMessageFinished(dataArray_.size(), arrived);
    }
}

void TqChatMessageView::showError(std::int32_t code, const std::optional<std::string>& desc) {
    const std::string text = TqUIRules::translateErrorCode(code, desc.value_or(""));
    if (!text.empty() && tableView_ != nullptr) {
        tableView_->showToast(QString::fromStdString(text));
    }
}

// A page repeats a row when that row has the same msgId, else the same
// non-zero serverId. Only rows of the edge's send time can be repeated:
// the page is cut at that time.
bool TqChatMessageView::shownAtEdge(const TqModelUserMessage& message, bool atTop) const {
    const int count = numberOfData();
    // Walks inwards from the chosen edge and gives up at the first row with another send time.
    // With send times 100, 100, 105 at the top and a message of time 100, it compares two rows and
    // stops at the third.
    for (int k = 0; k < count; ++k) {
        const auto& shown =
            *dataArray_[static_cast<std::size_t>(atTop ? k : count - 1 - k)]->userMsg;
        if (shown.sendTime != message.sendTime) {
            return false;
        }
        if (sameMessage(shown, message)) {
            return true;
        }
    }
    return false;
}

// Drops from a page what the table shows already. `atTop` picks the edge the page joins, and
// `newerShown` says on which side of that edge's send time the shown rows lie. For an older page
// joining at a top row of time 100, a message of time 120 is dropped, one of 90 is kept, and one
// of exactly 100 is looked up among the edge rows. An empty table keeps every non-null message.
std::vector<TqChatMessageView::Message> TqChatMessageView::unshownOf(
    const std::vector<Message>& page, bool atTop, bool newerShown) const {
    std::vector<Message> fresh;
    fresh.reserve(page.size());
    const bool hadRows = !dataArray_.empty();
    const std::uint64_t edge =
        hadRows ? (atTop ? dataArray_.front() : dataArray_.back())->userMsg->sendTime : 0;
    for (const auto& message : page) {
        if (!message) {
            continue;
        }
        if (hadRows) {
            const bool beyond = newerShown ? message->sendTime > edge : message->sendTime < edge;
            if (beyond || (message->sendTime == edge && shownAtEdge(*message, atTop))) {
                continue;
            }
        }
        fresh.push_back(message);
    }
    return fresh;
}

// Lowers the anchors from which the next older page is asked; they never move up here, and zero
// stands for not set. The result says whether the message had a serverId. Callers go on to the
// next row until one has: after a row of time 50 without a serverId and one of time 60 with
// serverId 7, fresh anchors end as 50 and 7.
bool TqChatMessageView::updateFirstMsg(const TqModelUserMessage& message) {
    const auto sendTime = static_cast<std::int64_t>(message.sendTime);
    if (correctMsgTime_ == 0 || sendTime < correctMsgTime_) {
        correctMsgTime_ = sendTime;
    }
    if (message.serverId == 0) {
        return false;
    }
    if (correctServerId_ == 0 || message.serverId < correctServerId_) {
        correctServerId_ = message.serverId;
    }
    return true;
}

// --- Message pages -------------------------------------------------------------------------

void TqChatMessageView::fetchHistoryMsg() {
    if (historyMsgFetching_ || hideMore_) {
        return;
    }
    // The top counts as finished while the request runs; the answer then sets the real value.
    setFetchHistoryMsgWaitting(true, false);
    // Row count and anchors are noted before the request so that the answer can tell whether the
    // page added rows or only moved the anchors.
    const std::size_t rows = dataArray_.size();
    const auto anchors = std::make_pair(correctMsgTime_, correctServerId_);
    loadHistoryMsg(correctMsgTime_, correctServerId_, kPageSize, [this, rows, anchors](bool more) {
        // The flag has to be cleared before the repeated call below, which would otherwise return
        // at once. Requiring moved anchors keeps a page that changes nothing from being asked for
        // again and again.
        setFetchHistoryMsgWaitting(false, more);
        // A page whose messages all show already (the synchronisation added
        // them above the anchor meanwhile) moved the anchor past itself:
        // the next page is asked at once, as the user asked for more.
        if (more && dataArray_.size() == rows &&
            anchors != std::make_pair(correctMsgTime_, correctServerId_)) {
            fetchHistoryMsg();
        }
    });
}

void TqChatMessageView::loadHistoryMsg(std::int64_t sendTime, std::uint64_t serverId,
                                       std::int32_t count, std::function<void(bool more)> done) {
    services_->getHistoryMsgs(
        currDialogId(), sendTime, serverId, count, serverOrg(),
        pageGuarded([this, done = std::move(done)](TqMessagePage page) {
            // Stays true after an error, so the user can try the same page again. Only an empty
            // page without an error marks the end of the history.
            bool more = true;
            if (page.stateCode != 0) {
                showError(page.stateCode, page.stateDesc);
            } else if (!page.items.empty()) {
                dealInsertHistoryUserMsgs(sharedMessages(std::move(page.items)));
            } else {
                more = false;
            }
            // Runs before onloadFinished because the callback settles hideMore_, which the
            // delegate is told about there.
            if (done) {
                done(more);
            }
            onloadFinished();
        }));
}

void TqChatMessageView::insertDataArray(const std::vector<Message>& messages) {
    dealInsertHistoryUserMsgs(messages);
}

// Puts an older page above the rows. Duplicates go first, then the rest is turned round, given
// rows, inserted and shown, and after that the anchors move to it. What follows depends on whether
// the table was empty: a first page scrolls to the bottom and may make this view the current one,
// a later page keeps the reader's place.
void TqChatMessageView::dealInsertHistoryUserMsgs(const std::vector<Message>& page) {
    // Taken before the insertion, as afterwards the table is no longer empty and the choice
    // between inserting and reloading would come out wrong.
    const bool hadRows = !dataArray_.empty();
    const std::vector<Message> fresh = unshownOf(page, true, true);
    if (fresh.empty()) {
        // Shown already: the next older page starts below this one.
        for (const auto& message : page) {
            if (message) {
                updateFirstMsg(*message);
            }
        }
        return;
    }
    // The page comes newest first; the rows go in oldest first.
    std::vector<Row> rows;
    rows.reserve(fresh.size());
    std::vector<TqModelUserMessage> candidates;
    std::int64_t reference = 0;
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
        auto row = makeRow(*it);
        // The reference passes from each row to the next one and starts at 0 for the page, so rows
        // must be handled oldest first.
        reference = updateLastMsg(*row, reference);
        checkQueryUnreadMsg(**it, candidates);
        rows.push_back(std::move(row));
    }
    const int count = static_cast<int>(rows.size());
    dataArray_.insert(dataArray_.begin(), std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
    showInsertedRows(0, count, hadRows);
    // Reads the messages through dataArray_, since the entries of `rows` were moved out. The
    // oldest row comes first, so the loop usually ends there; it goes on only past rows without a
    // serverId.
    for (int i = 0; i < count; ++i) {
        if (updateFirstMsg(*dataArray_[static_cast<std::size_t>(i)]->userMsg)) {
            break;
        }
    }
    if (hadRows) {
        if (tableView_ != nullptr) {
            tableView_->keepPlaceAfterInsertAbove(count);
        }
        queryUnreadMsgs(std::move(candidates));
        return;
    }
    doScrollToBottom();
    queryUnreadMsgs(std::move(candidates));
    // The jump state is the domain's: a hidden pane's late first page must
    // not take it from the pane on show, which told its table already.
    if (delegate_ == nullptr || delegate_->isCurrentMsgView()) {
        becomeCurrentMsgView();
    }
}

void TqChatMessageView::fetchNewMsg() {
    if (historyMsgFetching_ || hideBottomMore_) {
        return;
    }
    setFetchBottomMsgWaitting(true, false);
    // Points into the last row and is used only to build the request's arguments. It is not
    // captured, because the rows may change before the answer arrives.
    const TqModelUserMessage* last =
        dataArray_.empty() ? nullptr : dataArray_.back()->userMsg.get();
    services_->getNewMsgs(
        currDialogId(), last != nullptr ? static_cast<std::int64_t>(last->sendTime) : 0,
        last != nullptr ? last->serverId : 0, kPageSize, serverOrg(),
        pageGuarded([this](TqMessagePage page) {
            // After an error more is still assumed, so the fetch can be repeated. A page with
            // messages also keeps the bottom open, whatever its length; only an empty page closes
            // it.
            if (page.stateCode != 0) {
                showError(page.stateCode, page.stateDesc);
                setFetchBottomMsgWaitting(false, true);
            } else if (!page.items.empty()) {
                dealInsertNewUserMsgs(sharedMessages(std::move(page.items)), true);
            } else {
                // Clears the shared fetching flag first, as fetchHistoryMsg below returns at once
                // while it is set.
                setFetchBottomMsgWaitting(false, false);
                // A highlighted message alone: its older neighbours instead.
                if (numberOfData() == 1) {
                    fetchHistoryMsg();
                }
            }
        }));
}

// Adds a page below the rows in the order given, unlike the older pages, which are turned round.
// It serves both newer messages and chat records. Each way out ends in setFetchBottomMsgWaitting,
// so the caller must not clear the flag for a page with items.
void TqChatMessageView::dealInsertNewUserMsgs(const std::vector<Message>& page, bool more) {
    const bool hadRows = !dataArray_.empty();
    const std::vector<Message> fresh = unshownOf(page, false, false);
    if (fresh.empty()) {
        setFetchBottomMsgWaitting(false, more);
        return;
    }
    const int from = numberOfData();
    std::int64_t reference = 0;
    for (const auto& message : fresh) {
        auto row = makeRow(message);
        reference = updateLastMsg(*row, reference);
        dataArray_.push_back(std::move(row));
    }
    showInsertedRows(from, static_cast<int>(fresh.size()), hadRows);
    // Matters mostly when the anchors are still unset, as after a first page. Newer messages do
    // not lower anchors that are already set.
    for (int i = from; i < numberOfData(); ++i) {
        if (updateFirstMsg(*dataArray_[static_cast<std::size_t>(i)]->userMsg)) {
            break;
        }
    }
    setFetchBottomMsgWaitting(false, more);
}

// --- Favourites ----------------------------------------------------------------------------

void TqChatMessageView::fetchNewFavorite() {
    if (historyMsgFetching_ || hideMore_) {
        return;
    }
    setFetchHistoryMsgWaitting(true, false);
    const auto first =
        dataArray_.empty() ? 0 : static_cast<std::int64_t>(dataArray_.front()->userMsg->msgId);
    services_->getNewFavorites(first, kPageSize, serverOrg(),
                               pageGuarded([this](TqFavoritePage page) {
                                   if (page.stateCode != 0) {
                                       showError(page.stateCode, page.stateDesc);
                                       setFetchHistoryMsgWaitting(false, true);
                                   } else if (!page.items.empty()) {
                                       // A page shorter than asked for is taken as the last one. A
                                       // full one leaves the end open, and if nothing follows, the
                                       // next fetch comes back empty and closes it.
                                       const bool more = page.items.size() >= kPageSize;
                                       dealInsertNewFavorites(favoriteRows(page.items), more);
                                   } else {
                                       setFetchHistoryMsgWaitting(false, false);
                                   }
                                   onloadFinished();
                               }));
}

void TqChatMessageView::dealInsertNewFavorites(const std::vector<Message>& page, bool more) {
    const bool hadRows = !dataArray_.empty();
    std::vector<Row> rows;
    // Favourites keep the page's order. The shown rows lie on the older side of the top edge, so
    // with a top row of time 100 a favourite of time 90 is dropped and one of 120 is kept.
    for (const auto& message : unshownOf(page, true, false)) {
        rows.push_back(makeRow(message));
    }
    if (rows.empty()) {
        // The fetching flag must be cleared on this way out too, or no later fetch would start.
        setFetchHistoryMsgWaitting(false, more);
        return;
    }
    const int count = static_cast<int>(rows.size());
    dataArray_.insert(dataArray_.begin(), std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
    showInsertedRows(0, count, hadRows);
    setFetchHistoryMsgWaitting(false, more);
    if (tableView_ == nullptr) {
        return;
    }
    // With rows already shown the reader's place is kept; a first page is shown from its top.
    if (hadRows) {
        tableView_->keepPlaceAfterInsertAbove(count);
    } else {
        tableView_->scrollRowToVisible(0);
    }
}

// Older favourites join at the bottom, starting from the last row's msgId. An error leaves the end
// open for another try.
void TqChatMessageView::fetchHistoryFavorite() {
    if (historyMsgFetching_ || hideBottomMore_) {
        return;
    }
    setFetchBottomMsgWaitting(true, false);
    const auto last =
        dataArray_.empty() ? 0 : static_cast<std::int64_t>(dataArray_.back()->userMsg->msgId);
    services_->getHistoryFavorites(
        last, kPageSize, serverOrg(), pageGuarded([this](TqFavoritePage page) {
            if (page.stateCode != 0) {
                showError(page.stateCode, page.stateDesc);
                setFetchBottomMsgWaitting(false, true);
            } else if (!page.items.empty()) {
                const bool more = page.items.size() >= kPageSize;
                dealInsertHistoryFavorites(favoriteRows(page.items), more);
            } else {
                setFetchBottomMsgWaitting(false, false);
            }
        }));
}

void TqChatMessageView::dealInsertHistoryFavorites(const std::vector<Message>& page, bool more) {
    const bool hadRows = !dataArray_.empty();
    const int from = numberOfData();
    // The filtered page is built in full before the first step of the loop, so the rows added
    // inside it do not shift the edge it was compared with.
    for (const auto& message : unshownOf(page, false, true)) {
        dataArray_.push_back(makeRow(message));
    }
    if (numberOfData() > from) {
        showInsertedRows(from, numberOfData() - from, hadRows);
    }
    // Also reached when every favourite was a duplicate, so the flag is cleared in that case as
    // well.
    setFetchBottomMsgWaitting(false, more);
}

void TqChatMessageView::resetNewFavorite() {
    // Clearing comes first: it resets the fetching flag and the end markers, either of which could
    // make fetchNewFavorite return without asking.
    clearRowsAndEnds();
    fetchNewFavorite();
}

// --- Chat records --------------------------------------------------------------------------

void TqChatMessageView::clearChatRecord() { clearRowsAndEnds(); }

// Begins a new round of pages. The fetching flag and the spinner are reset here directly, so that
// a request still under way does not hold up the first fetch of the new round.
void TqChatMessageView::startPageGeneration() {
    ++pageGeneration_;
    historyMsgFetching_ = false;
    if (tableView_ != nullptr) {
        tableView_->setLoading(false);
    }
}

// Empties the table and opens both ends again. Unlike clearAllData it leaves the time and serverId
// anchors as they are.
void TqChatMessageView::clearRowsAndEnds() {
    startPageGeneration();
    if (!dataArray_.empty()) {
        dataArray_.clear();
        if (tableView_ != nullptr) {
            tableView_->reloadData();
        }
    }
    hideMore_ = false;
    hideBottomMore_ = false;
}

// An empty table is reloaded as a whole; only one that had rows gets an insertion. `hadRows` must
// be the state before the rows went into dataArray_, and the rows must be in dataArray_ before
// this call, since the table reads them from there.
void TqChatMessageView::showInsertedRows(int row, int count, bool hadRows) {
    if (tableView_ == nullptr) {
        return;
    }
    if (hadRows) {
        tableView_->insertRows(row, count);
    } else {
        tableView_->reloadData();
    }
}

// Pages of a combined message go in at the bottom, addressed by page number instead of by the last
// row. Each of the three outcomes clears the fetching flag before the delegate is told.
void TqChatMessageView::fetchChatRecord(std::uint64_t combinedId, std::int32_t pageNo) {
    if (historyMsgFetching_ || hideBottomMore_) {
        return;
    }
    setFetchBottomMsgWaitting(true, false);
    services_->queryCombinedMessage(
        combinedId, pageNo, kPageSize, serverOrg(), pageGuarded([this](TqMessagePage page) {
            if (page.stateCode != 0) {
                showError(page.stateCode, page.stateDesc);
                setFetchBottomMsgWaitting(false, true);
                chatRecordLoadFinished(false);
                return;
            }
            if (page.items.empty()) {
                setFetchBottomMsgWaitting(false, false);
                chatRecordLoadFinished(true);
                return;
            }
            // Taken before the items are moved away below.
            const bool more = page.items.size() >= kPageSize;
            for (auto& message : page.items) {
                // Every record is drawn as received.
                message.direction = 2;
                // The entry found under the sender is stored whole as the name and photo text,
                // which the list binding splits at its last bar when it fills a header. A sender
                // without an entry, or with an empty one, keeps what the message brought.
                const auto info = page.userInfos.find(message.sender.value_or(""));
                if (info != page.userInfos.end() && !info->second.empty()) {
                    message.senderNameAndPhoto = info->second;
                }
            }
            dealInsertNewUserMsgs(sharedMessages(std::move(page.items)), more);
            // Comes after the insertion so that the row count handed to the delegate includes this
            // page.
            chatRecordLoadFinished(true);
        }));
}

// --- Clearing and the highlighted message --------------------------------------------------

void TqChatMessageView::clearAllData() {
    startPageGeneration();
    dataArray_.clear();
    if (tableView_ != nullptr) {
        tableView_->reloadData();
    }
    hideMore_ = false;
    correctServerId_ = 0;
    correctMsgTime_ = 0;
    lastMsgTime_ = 0;
}

// Leaves the hit as the only row and then loads its neighbours: newer messages first, and if there
// are none, fetchNewMsg sees the single row and asks for older ones.
void TqChatMessageView::makeMessageHighlight(const TqUserMsgUIModel& hit) {
    if (!hit.userMsg) {
        return;
    }
    clearAllData();
    // A copy is marked, so the highlight does not show up on the message the hit refers to.
    auto message = std::make_shared<TqModelUserMessage>(*hit.userMsg);
    if (const std::string text = message->message.value_or(""); !text.empty()) {
        // Covers the whole text, counted in UTF-16 units: "hello" gives 0 and 5, and a character
        // outside the basic plane counts as two. An empty text gets no range.
        message->searchHighlight = {TqTextRange{0, tq::utf16Length(text)}};
    }
    dataArray_.push_back(makeRow(message));
    if (tableView_ != nullptr) {
        tableView_->reloadData();
    }
    updateLastMsg(*dataArray_.back(), 0);
    // clearAllData has just reset the anchors, so this sets them to the hit itself, and older
    // pages are then asked for from there.
    updateFirstMsg(*message);
    fetchNewMsg();
}
