/*
 * Decides which conversation is current and which pane shows it. Table selection, open requests
 * and moves to a neighbour meet in selectTableRow, which settles the old conversation, sets the
 * new current entry, clears its unread count and lets onConversationChange swap the pane. Panes
 * are cached by dialog id, so returning to a conversation finds its earlier pane; currChatWidget_
 * points into that cache and is null while the welcome view is shown. Open requests that arrive
 * before the list is loaded wait for listLoadFinished.
 */
#include "UI/Conversation/TqChatSelection.h"

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqConversationServices.h"

namespace {

constexpr std::string_view kGroupPrefix = "Qun-";
// Notices are read where they are kept; the server has no read mark.
constexpr std::int32_t kNoticeType = -3;

// A null entry and a missing id both give an empty string.
std::string dialogIdOf(const TqConversationItem& entry) {
    return entry ? entry->conversationModel.dialogId.value_or(std::string()) : std::string();
}

// Needs a non-null entry, unlike dialogIdOf.
bool isGroup(const TqConversationItem& entry) {
    return entry->conversationModel.dialogType == TqModelConversation::kGroup;
}

}  // namespace

// The list and the host are kept as references and must outlive this object.
TqChatSelection::TqChatSelection(TqConversationList& list,
                                 std::shared_ptr<TqConversationServices> services,
                                 TqChatSelectionHost& host)
    : list_(list), services_(std::move(services)), host_(host) {}

TqChatSelection::~TqChatSelection() = default;

void TqChatSelection::start() {
    // A second start would subscribe twice and handle each event twice, so it returns early.
    if (!subscriptions_.empty()) {
        return;
    }
    subscriptions_.push_back(TqNotification::observe<TqOpenConversationEvent>(
        [this](const TqOpenConversationEvent& request) { onNotifyOpenConversation(request); },
        list_.domain()));
    subscriptions_.push_back(TqNotification::observe<TqMoveNextConversationEvent>(
        [this](const TqMoveNextConversationEvent& request) { moveNextConversation(request.next); },
        list_.domain()));
}

// --- Selection -----------------------------------------------------------------

void TqChatSelection::selectTableRow(int row) {
    // -1 stands for no selection and leads to the welcome view. With 5 rows, row 5 becomes -1.
    if (row >= list_.rowCount()) {
        row = -1;
    }
    // Choosing another row takes two passes: this one only moves the table's selection, and the
    // call that comes back with the same row does the work below. Without the return the work
    // would run twice.
    if (row != host_.selectedRow()) {
        // The table's selection change comes back here with the row selected.
        host_.selectRowIndex(row);
        return;
    }
    const TqConversationItem entry = row >= 0 ? list_.entryAt(row) : nullptr;
    // Runs before the new entry is set, because killCurrentConversation reads the old one from the
    // list. Choosing the same entry again does not count as leaving it.
    if (entry != list_.currChatUIModel()) {
        killCurrentConversation();
    }
    list_.setCurrChatUIModel(entry);
    if (entry) {
        // Must precede markChatBeenRead, which zeroes the unread count. It is also needed when the
        // count is 0, since clearChatUnReadCount then leaves the holder alone and it would keep
        // the previous conversation's values.
        fillHolder(entry);
        markChatBeenRead(entry, row);
        const auto& model = entry->conversationModel;
        const std::string dialogId = dialogIdOf(entry);
        switch (model.dialogType) {
            case TqModelConversation::kSinglePerson:
            case TqModelConversation::kPublicAccount:
            case TqModelConversation::kPublicAccountOther:
                services_->queryUserDialog(dialogId, list_.org());
                break;
            case TqModelConversation::kGroup:
                // Group details are fetched only while they are missing; a person or public
                // account is queried at each selection.
                if (!model.group) {
                    services_->queryQunList(dialogId, list_.org());
                }
                break;
            default:
                break;
        }
    }
    // Comes last, so that a pane made or shown now finds the current entry set and the holder
    // filled.
    onConversationChange(entry, row);
}

void TqChatSelection::fillHolder(const TqConversationItem& entry) {
    const auto& model = entry->conversationModel;
    TqConversationMgr& holder = list_.holder();
    holder.lastMsg = model.lastMsg;
    // An entry without a group, or a group without this array, gives an empty list, so ids of the
    // previous conversation do not linger.
    holder.atReplyMeArray = model.group && model.group->atReplyMeArray
                                ? *model.group->atReplyMeArray
                                : std::vector<std::int64_t>();
    holder.unreadCount = model.unReadCount;
    holder.btnAtTop = 2;
}

void TqChatSelection::onConversationChange(const TqConversationItem& entry, int /*index*/) {
    if (currChatWidget_) {
        // Compares entry objects, not dialog ids. When the pane already shows this entry it is
        // only made current again, without being hidden and shown.
        if (entry && currChatWidget_->cvsUIModel() == entry) {
            currChatWidget_->setCurrentChat();
            return;
        }
        // The old pane is told before the next one is shown. It stays in the cache; only the
        // pointer is cleared.
        currChatWidget_->killCurrentChat(list_.org());
        currChatWidget_ = nullptr;
    }
    TqChatPane* pane = nullptr;
    if (entry) {
        // The lookup creates an empty slot for a new dialog id, which makePane fills. If that
        // returns null the slot stays empty, and the next selection tries again.
        auto& cached = dictChatViewControllers_[dialogIdOf(entry)];
        if (!cached) {
            cached = host_.makePane(entry, isGroup(entry));
        }
        pane = cached.get();
    } else {
        // Made at first need and reused. It never becomes currChatWidget_, so header updates and
        // input text pass it by.
        if (!welcomeView_) {
            welcomeView_ = host_.makeWelcome();
        }
        pane = welcomeView_.get();
    }
    if (!pane) {
        return;
    }
    host_.showPane(*pane);
    if (entry) {
        // Set before setCurrentChat, so isChatCurrent already sees the new pane if it is asked
        // during that call.
        currChatWidget_ = pane;
        pane->setCurrentChat();
    }
}

TqChatPane* TqChatSelection::chatViewControllerByModel(const TqConversationItem& entry) const {
    // Uses find because operator[] would add an empty slot for a dialog that has no pane.
    const auto found = dictChatViewControllers_.find(dialogIdOf(entry));
    return found == dictChatViewControllers_.end() ? nullptr : found->second.get();
}

// Before the neighbour's pane takes the removed one's place: hiding it would
// store what its input holds as the removed dialog's draft.
void TqChatSelection::entryWillRemove(const TqConversationItem& entry) {
    if (TqChatPane* pane = chatViewControllerByModel(entry)) {
        pane->conversationRemoved();
    }
}

void TqChatSelection::onRemoveConversation(const TqConversationItem& entry) {
    const auto found = dictChatViewControllers_.find(dialogIdOf(entry));
    if (found == dictChatViewControllers_.end()) {
        return;
    }
    // Cleared first, so the next onConversationChange does not call killCurrentChat on a pane that
    // has been given away.
    if (found->second.get() == currChatWidget_) {
        currChatWidget_ = nullptr;
    }
    // The pane leaves the cache before the host gets it, so a lookup during dropPaneView no longer
    // finds it. From then on the host owns it.
    std::unique_ptr<TqChatPane> pane = std::move(found->second);
    dictChatViewControllers_.erase(found);
    host_.dropPaneView(std::move(pane));
}

// Marks the current conversation read and refreshes its pane without going through selectTableRow,
// so the user and group queries are not repeated.
void TqChatSelection::reselectCurrentRow() {
    const int index = currentConversationIndex();
    if (index < 0) {
        return;
    }
    const TqConversationItem entry = list_.currChatUIModel();
    markChatBeenRead(entry, index);
    onConversationChange(entry, index);
}

int TqChatSelection::currentConversationIndex() const {
    const auto& current = list_.currChatUIModel();
    if (!current) {
        return -1;
    }
    // The selected row is tried first and saves a search, but it counts only if it really holds
    // the current entry. The table may have another row selected or none, and the list is then
    // searched.
    const int selected = host_.selectedRow();
    if (selected >= 0 && selected < list_.rowCount() && list_.entryAt(selected) == current) {
        return selected;
    }
    return list_.conversationItemIndex(current);
}

// --- Read marks ----------------------------------------------------------------

void TqChatSelection::markChatBeenRead(const TqConversationItem& entry, int index) {
    clearChatUnReadCount(entry, index, true);
    callDialogBeenRead(entry);
}

// The count is saved first because clearing wipes it and two later steps depend on it. With 5
// unread, the holder takes the 5, the entry drops to 0 and the total is recalculated. A repeated
// call finds 0 and leaves the 5 in the holder, so marking twice does not lose it.
void TqChatSelection::clearChatUnReadCount(const TqConversationItem& entry, int index,
                                           bool modifyModel) {
    const std::int32_t unread = entry->conversationModel.unReadCount;
    if (unread != 0) {
        fillHolder(entry);
    }
    TqConversationList::clearUnread(*entry);
    // `modifyModel` governs only the redraw of the row; the entry's count is cleared either way.
    if (modifyModel) {
        list_.relaodTableItemWithIndex(index);
    }
    if (unread != 0) {
        list_.calcConversationUnreadCount();
    }
}

void TqChatSelection::callDialogBeenRead(const TqConversationItem& entry) {
    if (entry->conversationModel.dialogType == kNoticeType) {
        return;
    }
    // Sent even when the local count was already 0.
    services_->markDialogBeenRead(dialogIdOf(entry), list_.org());
}

// Messages that arrived while the pane was out of view keep the dialog
// unread on the server.
void TqChatSelection::killCurrentConversation() {
    const TqConversationItem current = list_.currChatUIModel();
    // With 3 messages still unread no call is made, so the server keeps the dialog unread.
    if (current && current->conversationModel.unReadCount == 0) {
        callDialogBeenRead(current);
    }
    list_.setCurrChatUIModel(nullptr);
}

// Being the current entry is not enough: its pane must exist and the host must report that pane as
// active and visible.
bool TqChatSelection::isChatCurrent(const TqConversationItem& entry) {
    return entry && entry == list_.currChatUIModel() && currChatWidget_ &&
           host_.isActiveVisible(*currChatWidget_);
}

void TqChatSelection::updateHeaderAndName() {
    if (currChatWidget_) {
        currChatWidget_->updateHeaderAndName();
    }
}

// --- Visibility ----------------------------------------------------------------

void TqChatSelection::visibleChanged(bool visible) {
    const TqConversationItem current = list_.currChatUIModel();
    if (!current) {
        return;
    }
    const int index = currentConversationIndex();
    // Happens on hiding as well as on showing, so what arrived up to the moment of hiding counts
    // as read. Only showing touches the pane.
    markChatBeenRead(current, index);
    if (visible) {
        onConversationChange(current, index);
    }
}

void TqChatSelection::applicationDidBecomeActive() {
    if (list_.currChatUIModel() && host_.isTableShown()) {
        reselectCurrentRow();
    }
}

void TqChatSelection::applicationDidResignActive() {
    const TqConversationItem current = list_.currChatUIModel();
    // Marks as read what came in before the application lost focus; the pane itself is left alone.
    if (current && host_.isTableShown()) {
        markChatBeenRead(current, currentConversationIndex());
    }
}

// --- Requests ------------------------------------------------------------------

// Requests that come before the list is loaded would open an entry the load
// then drops; the newest one waits for the load.
void TqChatSelection::listLoadFinished() {
    if (auto waiting = std::move(waitingOpen_)) {
        // A moved-from optional still holds a value. Without the reset, a later load would open
        // the same request again.
        waitingOpen_.reset();
        onNotifyOpenConversation(*waiting);
    }
    openWebUrlDialogId();
}

void TqChatSelection::onNotifyOpenConversation(const TqOpenConversationEvent& request) {
    if (!list_.isCvsListLoaded()) {
        // Overwrites a request that is already waiting, so only the latest is opened.
        waitingOpen_ = request;
        return;
    }
    // Comes before the check for an empty id, so a request without an id still closes the search.
    host_.cancelSearch();
    const std::string& dialogId = request.dialogId;
    if (dialogId.empty()) {
        return;
    }
    int listed = -1;
    const bool isListed = list_.getConversationItemByDialogId(dialogId, &listed) != nullptr;
    // A dialog already in the list is accepted as it is; the id is checked only when a new entry
    // would have to be made for it.
    if (!isListed && !tq::isAcceptableDialogId(dialogId, list_.domain())) {
        TQLOG_WARN("open request dropped: dialog id not of this organisation (%s)",
                   list_.domain().c_str());
        return;
    }
    TqConversationItem entry = switchToDialogId(dialogId);
    if (!entry) {
        // Either sign is enough: an id beginning with "Qun-" counts as a group even if the request
        // gives another type.
        if (request.dialogType == TqModelConversation::kGroup ||
            dialogId.starts_with(kGroupPrefix)) {
            // A group the user is not in the list of: nothing to open.
            return;
        }
        const int index =
            addNewChatItem(dialogId, request.dialogType, request.name, request.photoResId);
        // The entry is kept because selecting may move rows; its position is looked up again
        // before scrolling instead of reusing `index`.
        entry = list_.entryAt(index);
        selectTableRow(index);
        if (request.isNeedScrollToVisible) {
            const int now = list_.conversationItemIndex(entry);
            if (now >= 0) {
                host_.scrollRowToVisible(now);
            }
        }
    }
    // Done after the selection, when currChatWidget_ is the pane of the requested conversation.
    if (request.message && !request.message->empty() && currChatWidget_) {
        currChatWidget_->setInputMessage(*request.message);
    }
}

TqConversationItem TqChatSelection::switchToDialogId(const std::string& dialogId) {
    int index = -1;
    TqConversationItem entry = list_.getConversationItemByDialogId(dialogId, &index);
    if (!entry) {
        return nullptr;
    }
    // The current conversation only needs refreshing; any other goes through the full selection.
    if (entry == list_.currChatUIModel()) {
        reselectCurrentRow();
    } else {
        selectTableRow(index);
    }
    // The row is looked up again because the selection may have changed the order.
    index = list_.conversationItemIndex(entry);
    if (index >= 0) {
        host_.scrollRowToVisible(index);
    }
    return entry;
}

// The entry lives in memory only until the conversation gets a message.
int TqChatSelection::addNewChatItem(const std::string& dialogId, std::int32_t dialogType,
                                    const std::optional<std::string>& name,
                                    const std::optional<std::string>& photoResId) {
    TqModelConversation model;
    model.dialogId = dialogId;
    model.dialogType = dialogType;
    model.name = name;
    model.photoResId = photoResId;
    auto entry = std::make_shared<TqConversationItemUIModel>(std::move(model));
    const int index = list_.sortConversationItem(entry, -1, false);
    // Without a name the row has nothing to show, so the user's details are requested.
    if (!name || name->empty()) {
        services_->queryUserDialog(dialogId, list_.org());
    }
    return index;
}

void TqChatSelection::openWebUrlDialogId() {
    // The load's end asks again; the id stays kept until then.
    if (!list_.isCvsListLoaded()) {
        return;
    }
    // Taken only once the list is loaded, because the id is handed over here and an early return
    // after this point would lose it.
    const std::string dialogId = services_->takeWebUrlDialogId();
    if (dialogId.empty()) {
        return;
    }
    TQLOG_INFO("openWebUrlDialogId dialogId:%s", dialogId.c_str());
    if (!tq::isAcceptableDialogId(dialogId, list_.domain())) {
        TQLOG_WARN("address dialog id dropped: not of this organisation (%s)",
                   list_.domain().c_str());
        return;
    }
    TqOpenConversationEvent request;
    request.dialogId = dialogId;
    request.isNeedScrollToVisible = true;
    if (dialogId.starts_with(kGroupPrefix)) {
        // A group must already be in the list, since its dialog type comes from the entry;
        // otherwise the user is told to join it first. Other ids are treated as a single person
        // without a lookup.
        const auto entry = list_.getConversationItemByDialogId(dialogId, nullptr);
        if (!entry) {
            services_->alertInfo("提示", "请先加入该群组");
            return;
        }
        request.dialogType = entry->conversationModel.dialogType;
    } else {
        request.dialogType = TqModelConversation::kSinglePerson;
    }
    services_->openChatWithInfo(request, list_.org());
}

// Without a current entry there is no place to move from.
void TqChatSelection::moveNextConversation(bool next) {
    const int index = list_.conversationItemIndex(list_.currChatUIModel());
    if (index < 0) {
        return;
    }
    // Stops at the ends without wrapping: in a list of 5, next from row 4 and previous from row 0
    // do nothing.
    if (next && index + 1 < list_.rowCount()) {
        selectTableRow(index + 1);
    } else if (!next && index > 0) {
        selectTableRow(index - 1);
    }
}

// Scrolls only: the conversation is not chosen.
void TqChatSelection::scrollToUnReadChat() {
    host_.cancelSearch();
    const int count = list_.rowCount();
    int start = 0;
    int passes = 1;
    if (!currUnreadDialogId_.empty()) {
        int index = -1;
        // Continues after the conversation shown last time. If that one has left the list, a
        // single pass from the top is enough.
        if (list_.getConversationItemByDialogId(currUnreadDialogId_, &index)) {
            start = index + 1;
            passes = 2;
        }
    }
    // With 6 rows and row 3 shown last, the first pass tries rows 4 and 5 and the second starts at
    // 0. The second pass reaches row 3 again, so a lone unread conversation is found each time.
    for (int pass = 0; pass < passes; ++pass, start = 0) {
        for (int i = start; i < count; ++i) {
            const auto& model = list_.entryAt(i)->conversationModel;
            // Only groups can be muted here; an entry without group data always counts when it has
            // unread messages.
            const bool muted = model.group && model.group->isForbidSMS != 0;
            if (model.unReadCount != 0 && !muted) {
                host_.scrollRowToTop(i);
                // The id is remembered, not the row, because rows change places between calls.
                currUnreadDialogId_ = model.dialogId.value_or(std::string());
                return;
            }
        }
    }
}

// --- Row menu ------------------------------------------------------------------

void TqChatSelection::menuWillOpen(int row) {
    if (row >= 0 && row < list_.rowCount()) {
        host_.setRightSelected(list_.entryAt(row));
    }
}

void TqChatSelection::menuDidClose(const std::string& /*dialogId*/) {
    host_.setRightSelected(nullptr);
}

// The server's word decides: a refusal keeps the flag and the place.
void TqChatSelection::onMenuItemChangeTopFlag(const TqConversationItem& entry) {
    const std::string dialogId = dialogIdOf(entry);
    // The server's answer may come after this object is gone. alive_ ends with it, so the weak
    // pointer has to be tested before list_ is touched.
    std::weak_ptr<bool> alive = alive_;
    const auto apply = [this, alive, dialogId](std::int32_t topFlag) {
        // The entry may have left the list meanwhile: no entry is made.
        if (alive.expired() || !list_.getConversationItemByDialogId(dialogId, nullptr)) {
            return;
        }
        TqModelConversation update;
        update.dialogId = dialogId;
        update.topFlag = topFlag;
        list_.refreshConversations({update}, 5);
    };
    // A set flag is removed and an unset one added. Adding applies the value the server returns:
    // an answer of (0, 7) stores 7, while a non-zero state code changes nothing.
    if (entry->conversationModel.topFlag != 0) {
        services_->deleteTopDialog(dialogId, list_.org(), [apply](std::int32_t stateCode) {
            if (stateCode == 0) {
                apply(0);
            }
        });
    } else {
        services_->addTopDialog(dialogId, list_.org(),
                                [apply](std::int32_t stateCode, std::int32_t topFlag) {
                                    if (stateCode == 0) {
                                        apply(topFlag);
                                    }
                                });
    }
}

void TqChatSelection::onMenuItemDelete(const TqConversationItem& entry) {
    // Only the request is sent from here; the cached pane is dropped in onRemoveConversation.
    services_->removeConversation(dialogIdOf(entry), list_.org());
}

// --- Search view ---------------------------------------------------------------

void TqChatSelection::showSearchResultView(bool hideList, bool reselect) {
    host_.setTableHidden(hideList);
    // Brings the current conversation's pane up to date and marks it read, whether the list is
    // being hidden or shown.
    if (reselect) {
        reselectCurrentRow();
    }
}
