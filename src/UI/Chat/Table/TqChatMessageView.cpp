/*
 * Keeps the rows of a message table ordered by send time and tells the table view about each
 * change. Notifications of the organisation's domain bring new, changed and removed messages; each
 * is matched to a shown row or given a place by time, and dataArray_ is changed before the table
 * hears of it. The same paths carry over attachments, read counts and time lines, and report
 * received messages as read once they are in view. Conversation, table and delegate may be missing
 * at any moment, so they are tested at use. Multi-select state lives both in the rows and in
 * arraySelection_, and the two must change together.
 */
#include "UI/Chat/Table/TqChatMessageView.h"

#include <algorithm>
#include <cstdlib>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Conversation/TqConversationServices.h"
#include "UI/Main/TqShellEvents.h"

namespace {

// Send times count in milliseconds; dividing by this gives whole minutes.
constexpr std::int64_t kMinute = 60000;

// The newest row for which `pred` holds, or -1.
template <class Pred>
int lastIndexWhere(const std::vector<TqChatMessageView::Row>& rows, Pred pred) {
    // Walks from the end because the newest rows stand there and are the likeliest match. The
    // index is signed so that the loop can pass 0 and stop. Rows are dereferenced untested:
    // dataArray_ must not hold null.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
        if (pred(*rows[static_cast<std::size_t>(i)])) {
            return i;
        }
    }
    return -1;
}

// The shown dialog's entry of an event's messages; null when it has none.
const std::vector<TqModelUserMessage>* entryOf(const TqMessagesByDialog& messages,
                                               const std::string& dialogId) {
    // The result points into the event's own map and is valid only while the event is being
    // handled. An empty list counts as no entry, so handlers need a single null test.
    const auto it = messages.find(dialogId);
    return it == messages.end() || it->second.empty() ? nullptr : &it->second;
}

// In these types a sender's name and photo come from the member list, not from the conversation.
bool isGroupType(std::int32_t type) {
    return type == TqModelConversation::kGroup || type == TqModelConversation::kBroadcastGroup;
}

}  // namespace

TqChatMessageView::TqChatMessageView(TqChatMessageTableView* table, TqConversationItem conversation,
                                     int source, TqChatMessageDelegate* delegate,
                                     std::shared_ptr<TqChatMessageServices> services)
    : tableView_(table),
      conversation_(conversation),
      msgSource_(source),
      delegate_(delegate),
      services_(services ? std::move(services) : TqChatMessageServices::standard()) {
    // Comes last because observe reads the delegate and the source set above. The domain is taken
    // once, so the delegate must already know its organisation when the model is built.
    observe();
}

std::vector<TqChatMessageView::Message> TqChatMessageView::sharedMessages(
    std::vector<TqModelUserMessage> items) {
    std::vector<Message> shared;
    shared.reserve(items.size());
    // The parameter is the function's own copy, so its messages can be moved while the event they
    // came from stays intact for other observers.
    for (auto& item : items) {
        shared.push_back(std::make_shared<TqModelUserMessage>(std::move(item)));
    }
    return shared;
}

TqChatMessageView::~TqChatMessageView() {
    // Bubbles are deleted later than this model: an answer that reaches one
    // afterwards finds no delegate.
    endBubbles();
    // The table is told while the model's fields still exist, since they are destroyed after this
    // body.
    if (tableView_ != nullptr) {
        tableView_->modelEnding();
    }
}

std::shared_ptr<TqConversationItemUIModel> TqChatMessageView::conversation() const {
    // The model does not keep the conversation alive. Callers must test for null and hold the
    // returned pointer while they read from it.
    return conversation_.lock();
}

std::shared_ptr<LocalOrganization> TqChatMessageView::serverOrg() const {
    return delegate_ != nullptr ? delegate_->serverOrg() : nullptr;
}

std::string TqChatMessageView::currDialogId() const {
    const auto item = conversation();
    return item ? item->conversationModel.dialogId.value_or(std::string()) : std::string();
}

std::int32_t TqChatMessageView::dialogType() const {
    const auto item = conversation();
    // -1 stands for a conversation that no longer exists.
    return item ? item->conversationModel.dialogType : -1;
}

// What is observed depends on the source: a chat hears of new, changed and read messages;
// everything but a chat record hears of removals, header changes and the end of multi-select; all
// sources hear of time changes. The handlers ask for the dialog id at each event instead of
// capturing it.
void TqChatMessageView::observe() {
    const auto org = serverOrg();
    const std::string domain = org ? org->domain() : std::string();
    if (msgSource_ == kMessageSourceChat) {
        subscriptions_.push_back(TqNotification::observe<TqAddMessagesEvent>(
            [this](const TqAddMessagesEvent& event) {
                const std::string dialogId = currDialogId();
                const auto* list = entryOf(event.messages, dialogId);
                if (list == nullptr) {
                    return;
                }
                TQLOG_INFO("msgs dialogId:%s, messages:%ld", dialogId.c_str(),
                           static_cast<long>(list->size()));
                // The reply ids of this dialog are passed on for the jump button; a dialog without
                // any gives an empty list.
                const auto pairs = event.atReplys.find(dialogId);
                dataAddMessages(
                    sharedMessages(*list), event.mute,
                    pairs != event.atReplys.end() ? pairs->second : std::vector<std::int64_t>{});
            },
            domain));
        subscriptions_.push_back(TqNotification::observe<TqUpdateMessagesEvent>(
            [this](const TqUpdateMessagesEvent& event) {
                if (const auto* list = entryOf(event.messages, currDialogId())) {
                    // Updates take the same way as new messages: a known row gets the new content,
                    // an unknown message is inserted. The 1 fills the mute argument, which
                    // dataAddMessages does not read.
                    dataAddMessages(sharedMessages(*list), 1);
                }
            },
            domain));
        subscriptions_.push_back(TqNotification::observe<TqUpdateMessageUnreadEvent>(
            [this](const TqUpdateMessageUnreadEvent& event) {
                if (const auto* list = entryOf(event.messages, currDialogId())) {
                    dataUnreadMessages(*list);
                }
            },
            domain));
    }
    if (msgSource_ != kMessageSourceChatRecord) {
        subscriptions_.push_back(TqNotification::observe<TqRemoveMessagesEvent>(
            [this](const TqRemoveMessagesEvent& event) {
                if (const auto* list = entryOf(event.messages, currDialogId())) {
                    dataRemoveMessages(*list);
                }
            },
            domain));
        subscriptions_.push_back(TqNotification::observe<TqQueryOrgCardEvent>(
            [this](const TqQueryOrgCardEvent& event) {
                const auto org = serverOrg();
                // Reacts to the user's own card and to no other. The test for a missing id matters
                // because two empty optionals compare equal, which would pass a card without an id
                // as the user's own.
                if (!org || !event.card.userUniId || event.card.userUniId != org->userUniId() ||
                    tableView_ == nullptr) {
                    return;
                }
                // Direction 1 marks the user's own messages, 2 the received ones.
                updateShownHeaders(1, event.card.photoResId.value_or(""),
                                   event.card.name.value_or(""));
            },
            domain));
        subscriptions_.push_back(TqNotification::observe<TqHideMultiSelectToolsEvent>(
            [this](const TqHideMultiSelectToolsEvent&) { quitMessageMultiSelect(); }, domain));
        subscriptions_.push_back(TqNotification::observe<TqUpdateUserDialogEvent>(
            [this](const TqUpdateUserDialogEvent& event) {
                const auto item = conversation();
                const std::int32_t type = dialogType();
                // In these dialog types received messages carry the conversation's own name and
                // photo, so a changed dialog changes their headers. Group rows are left alone, as
                // theirs belong to the members.
                if (!item || tableView_ == nullptr || event.dialogId != currDialogId() ||
                    (type != TqModelConversation::kSinglePerson &&
                     type != TqModelConversation::kPublicAccount &&
                     type != TqModelConversation::kPublicAccountOther)) {
                    return;
                }
                updateShownHeaders(2, item->conversationModel.photoResId.value_or(""),
                                   item->conversationModel.name.value_or(""));
            },
            domain));
    }
    // Subscribed without a domain, unlike the others, because the clock concerns all organisations
    // alike.
    subscriptions_.push_back(
        TqNotification::observe<TqTimeChangedEvent>([this](const TqTimeChangedEvent&) {
            if (tableView_ == nullptr) {
                return;
            }
            for (int row : tableView_->rowsWithViews()) {
                if (row < numberOfData()) {
                    tableView_->updateRowTime(row);
                }
            }
        }));
}

void TqChatMessageView::updateShownHeaders(std::int32_t direction, const std::string& photoResId,
                                           const std::string& name) {
    // The caller must have tested tableView_, as both handlers in observe do. The row bound guards
    // against a view whose row is no longer in the data.
    for (int row : tableView_->rowsWithViews()) {
        if (row < numberOfData() &&
            dataArray_[static_cast<std::size_t>(row)]->userMsg->direction == direction) {
            tableView_->updateRowHeader(row, photoResId, name);
        }
    }
}

// --- Position and lookup -----------------------------------------------------------------

int TqChatMessageView::destIndexByTime(const TqModelUserMessage& message, int& srcIndex) const {
    // Binary search that needs dataArray_ in ascending send time. It returns the place for
    // insertion, behind rows of the same time, and sets srcIndex if it meets the message itself.
    // Example: times 10, 20, 20, 30 and a new message at 20 go through rows 1, 2 and 3 and give 3.
    srcIndex = -1;
    int lo = 0;
    int hi = numberOfData() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const TqModelUserMessage& at = *dataArray_[static_cast<std::size_t>(mid)]->userMsg;
        if (at.sendTime == message.sendTime) {
            if (at.msgId == message.msgId) {
                srcIndex = mid;
                return mid;
            }
            // Among equal times the search goes right only and can pass the message. Example: ids
            // 1, 2, 3 at the same time and a search for id 1 tests rows 1 and 2 and returns 3,
            // with srcIndex still -1. indexOfShown therefore goes on with a full scan.
            lo = mid + 1;
        } else if (at.sendTime > message.sendTime) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

int TqChatMessageView::srcIndexByMsgId(std::uint64_t msgId) const {
    return lastIndexWhere(
        dataArray_, [msgId](const TqUserMsgUIModel& row) { return row.userMsg->msgId == msgId; });
}

int TqChatMessageView::srcIndexByServerId(std::uint64_t serverId) const {
    return lastIndexWhere(dataArray_, [serverId](const TqUserMsgUIModel& row) {
        return row.userMsg->serverId == serverId;
    });
}

// Finds the row that shows a message, trying the cheapest way first, and returns -1 if there is
// none. destIndex is set in either case to the place its send time asks for, so a caller can see
// that a shown row has to move.
int TqChatMessageView::indexOfShown(const TqModelUserMessage& message, int& destIndex) const {
    int index = -1;
    destIndex = destIndexByTime(message, index);
    if (index == -1) {
        // Catches a row whose send time differs from the message's, and one the binary search
        // passed among equal times.
        index = srcIndexByMsgId(message.msgId);
    }
    // A row shown at its sending has no store id yet: the store gives it on
    // its own queue, and the later announcements carry it.
    if (index == -1 && message.clientRecordId && !message.clientRecordId->empty()) {
        index = lastIndexWhere(dataArray_, [&message](const TqUserMsgUIModel& row) {
            // The row must still be without a store id, so a stored row is not taken for the
            // message by its client record id alone.
            return row.userMsg->msgId == 0 && row.userMsg->clientRecordId == message.clientRecordId;
        });
    }
    return index;
}

// Decides whether a row shows its time: it does when it is more than one whole minute away from
// the reference. Example: against 120000 (minute 2), 239999 is minute 3 and shows none, 240000 is
// minute 4 and shows it. A lastTime of 0 means comparing with lastMsgTime_. The result is the time
// the next row should be compared with.
std::int64_t TqChatMessageView::updateLastMsg(TqUserMsgUIModel& row, std::int64_t lastTime) {
    const std::int64_t reference = lastTime != 0 ? lastTime : lastMsgTime_;
    const auto sendTime = static_cast<std::int64_t>(row.userMsg->sendTime);
    row.showTime = std::llabs(sendTime / kMinute - reference / kMinute) > 1;
    if (!row.showTime) {
        return reference;
    }
    // Kept at the maximum, so an older message inserted late does not pull the reference back.
    lastMsgTime_ = std::max(lastMsgTime_, sendTime);
    return sendTime;
}

TqChatMessageView::Row TqChatMessageView::makeRow(Message message) const {
    auto row = std::make_shared<TqUserMsgUIModel>();
    row->userMsg = std::move(message);
    return row;
}

// --- Scrolling ---------------------------------------------------------------------------

bool TqChatMessageView::needScrollToBottom() const {
    if (dataArray_.empty() || tableView_ == nullptr) {
        return true;
    }
    const auto [first, last] = tableView_->rowsInView();
    // last below first means that no row is in view, which counts as being at the bottom. The
    // answer describes the table as it is now, so ask before inserting rows or changing heights.
    return last < first || last >= numberOfData() - 1;
}

void TqChatMessageView::doScrollToBottom() {
    if (tableView_ != nullptr) {
        tableView_->scrollToBottom();
    }
}

// --- Adding, updating, removing ----------------------------------------------------------

void TqChatMessageView::dataAddMessages(const std::vector<Message>& messages, std::int32_t,
                                        const std::vector<std::int64_t>& atReplys) {
    if (messages.empty()) {
        return;
    }
    // Whether to follow is settled at the first insertion, before the table changes; afterwards
    // the new row itself would lie below the view. If messages only update rows it stays unset,
    // and the table does not scroll.
    std::optional<bool> follow;
    std::optional<bool> current;
    int unseen = 0;
    Message earliest;
    std::vector<TqModelUserMessage> candidates;
    for (const auto& message : messages) {
        if (!message) {
            continue;
        }
        int dest = 0;
        const int src = indexOfShown(*message, dest);
        if (src == -1) {
            if (!follow) {
                follow = needScrollToBottom();
            }
            auto row = makeRow(message);
            // New rows are compared with the running lastMsgTime_, not with the row they are put
            // next to.
            updateLastMsg(*row, 0);
            dataArray_.insert(dataArray_.begin() + dest, row);
            if (tableView_ != nullptr) {
                tableView_->insertRows(dest, 1);
            }
            TQLOG_INFO("msgs dialogId:%s, dstindex:%d", currDialogId().c_str(), dest);
            // Candidates are collected over the loop, so that one request covers them all.
            checkQueryUnreadMsg(*message, candidates);
            // Messages count as unseen while the user has scrolled up in a visible table and they
            // are not yet read. Example: three such messages in one event give unseen 3, and
            // earliest is the one with the smallest send time.
            if (!*follow) {
                if (!current) {
                    current = onCheckChatCurrent();
                }
                if (*current && message->beenRead == 0) {
                    ++unseen;
                    if (!earliest || message->sendTime < earliest->sendTime) {
                        earliest = message;
                    }
                }
            }
            continue;
        }
        const Row& row = dataArray_[static_cast<std::size_t>(src)];
        // Compares pointers: if the row already holds this very object there is nothing to carry
        // over.
        if (row->userMsg != message) {
            const TqModelUserMessage& old = *row->userMsg;
            // The attachment list already held by the row is kept while the message still refers
            // to the same attachment. Both comparisons demand a value on the old side, so two
            // missing values do not count as equal.
            if (auto files = old.attachmentFileList(); files && !files->empty()) {
                const bool sameExtra =
                    old.extraContent() && old.extraContent() == message->extraContent();
                const bool sameRes =
                    old.attachmentResId && old.attachmentResId == message->attachmentResId;
                if (sameExtra || sameRes) {
                    message->setAttachmentFileList(std::move(*files));
                }
            }
            // An allCount of 0 means the new copy knows no counts. Without this an update would
            // erase the read state, and also the mark by which dealBeenReadScrollOffset knows a
            // message as reported.
            if (message->allCount == 0) {
                message->allCount = old.allCount;
                message->readedCount = old.readedCount;
            }
            // Must follow the carrying over: old refers to the message released here, which may be
            // destroyed by it.
            row->userMsg = message;
        }
        // Remembered before updateLastMsg can change it, so that reloadRow sees whether the height
        // is affected.
        const bool oldShowTime = row->showTime;
        int at = src;
        // dest one past the row itself leaves it where it is.
        if (dest != src && dest != src + 1) {
            // dest was counted with the row still in its old place, so moving down loses one
            // position. Example: src 2 and dest 5 give target 4, while src 5 and dest 2 give
            // target 2.
            const int target = src < dest ? dest - 1 : dest;
            updateLastMsg(*row,
                          static_cast<std::int64_t>(
                              dataArray_[static_cast<std::size_t>(target)]->userMsg->sendTime));
            moveModel(src, target);
            at = target;
        }
        reloadRow(at, oldShowTime);
    }
    if (follow.value_or(false)) {
        doScrollToBottom();
    }
    queryUnreadMsgs(std::move(candidates));
    // Comes after the scroll, since it asks the table which rows are in view.
    dealBeenReadScrollOffset();
    // earliest is set whenever unseen is above 0, so it can be dereferenced here.
    if (unseen > 0 && jumpHooks_.newUnseenMessages) {
        jumpHooks_.newUnseenMessages(unseen, *earliest, atReplys);
    }
}

// to is the index the row has after the move. Example: A B C D with from 0 and to 2 becomes B C A
// D, because the insertion happens after the removal.
void TqChatMessageView::moveModel(int from, int to) {
    const int count = numberOfData();
    if (from == to || from < 0 || to < 0 || from >= count || to >= count) {
        TQLOG_ERROR("moveModelFrom out of range");
        return;
    }
    Row row = dataArray_[static_cast<std::size_t>(from)];
    dataArray_.erase(dataArray_.begin() + from);
    dataArray_.insert(dataArray_.begin() + to, std::move(row));
    if (tableView_ != nullptr) {
        tableView_->moveRow(from, to);
    }
}

void TqChatMessageView::reloadRow(int index, bool oldShowTime) {
    if (index < 0 || index >= numberOfData() || tableView_ == nullptr) {
        return;
    }
    TqUserMsgUIModel& row = *dataArray_[static_cast<std::size_t>(index)];
    // In a chat the time line is part of the row's height, so a changed flag needs a new height
    // before the redraw. The redraw itself happens in any case.
    if (msgSource_ == kMessageSourceChat && row.showTime != oldShowTime) {
        // A row never measured is measured with its new flag when asked.
        if (row.msgHeight > 0) {
            TqBubbleView::calcHeightShowTimeWithData(row);
        }
        tableView_->noteHeightOfRowChanged(index);
    }
    tableView_->refreshRowView(index);
}

void TqChatMessageView::dataRemoveMessages(const std::vector<TqModelUserMessage>& messages) {
    if (messages.empty()) {
        return;
    }
    // Asked once before the loop, so removalsEnded follows the messageRemoved calls even if the
    // button's state changes in between.
    const bool buttonShown = jumpHooks_.isButtonShown && jumpHooks_.isButtonShown();
    for (const auto& message : messages) {
        int dest = 0;
        // Searched anew for each message, because earlier removals shift the rows.
        const int src = indexOfShown(message, dest);
        if (src == -1) {
            continue;
        }
        const int last = numberOfData() - 1;
        // A removed row hands its time line to the next row if that has none; otherwise the rows
        // below would lose their time. It has to happen before the erase, while src + 1 is still
        // the next row.
        if (dataArray_[static_cast<std::size_t>(src)]->showTime && src < last &&
            !dataArray_[static_cast<std::size_t>(src) + 1]->showTime) {
            dataArray_[static_cast<std::size_t>(src) + 1]->showTime = true;
            reloadRow(src + 1, false);
        }
        dataArray_.erase(dataArray_.begin() + src);
        if (tableView_ != nullptr) {
            tableView_->removeRow(src);
        }
        if (buttonShown && jumpHooks_.messageRemoved) {
            // src is the index the row had; at this point it is already out of the data and the
            // table.
            jumpHooks_.messageRemoved(message, src);
        }
    }
    if (buttonShown && jumpHooks_.removalsEnded) {
        jumpHooks_.removalsEnded();
    }
}

// --- Reads and read counts ---------------------------------------------------------------

bool TqChatMessageView::enableUnRead() const {
    // Read reports and read counts exist just for the chat table, in group and one-to-one dialogs.
    const std::int32_t type = dialogType();
    return msgSource_ == kMessageSourceChat &&
           (type == TqModelConversation::kGroup || type == TqModelConversation::kSinglePerson);
}

bool TqChatMessageView::onCheckChatCurrent() const {
    return tableView_ != nullptr && tableView_->isActiveVisible();
}

void TqChatMessageView::dealBeenReadScrollOffset() {
    if (!enableUnRead() || !onCheckChatCurrent()) {
        return;
    }
    // Without rows in view last is below first and the loop does not run; a negative first is
    // raised to 0.
    const auto [first, last] = tableView_->rowsInView();
    std::vector<TqModelUserMessage> read;
    for (int i = std::max(first, 0); i <= last && i < numberOfData(); ++i) {
        TqModelUserMessage& message = *dataArray_[static_cast<std::size_t>(i)]->userMsg;
        // For received messages allCount serves as a mark: 0 is not yet reported, and setting it
        // to 1 keeps the next scroll from reporting the message again. The copy is taken after the
        // mark.
        if (message.readStatus != 0 && message.allCount == 0 && message.direction == 2) {
            message.allCount = 1;
            read.push_back(message);
        }
    }
    if (!read.empty()) {
        services_->modifyMessageBeenReadList(std::move(read), currDialogId(), serverOrg());
    }
}

// Picks the user's own messages whose count may still change. Example: 5 of 5 read is complete and
// skipped, 3 of 5 is asked for, and so is an allCount of 0, where nothing is known yet.
void TqChatMessageView::checkQueryUnreadMsg(const TqModelUserMessage& message,
                                            std::vector<TqModelUserMessage>& array) const {
    if (!enableUnRead() || message.readStatus == 0 || message.direction != 1) {
        return;
    }
    if (message.allCount != 0 && message.allCount == message.readedCount) {
        return;
    }
    array.push_back(message);
}

void TqChatMessageView::queryUnreadMsgs(std::vector<TqModelUserMessage> array) {
    if (array.empty()) {
        return;
    }
    services_->queryMessageUnreadCount(
        std::move(array), currDialogId(), serverOrg(),
        guarded([this](std::optional<std::vector<TqModelUserMessage>> filled) {
            // No answer leaves the shown counts as they are.
            if (filled) {
                dataUnreadMessages(*filled);
            }
        }));
}

void TqChatMessageView::dataUnreadMessages(const std::vector<TqModelUserMessage>& messages) {
    for (const auto& message : messages) {
        int dest = 0;
        const int src = indexOfShown(message, dest);
        if (src == -1) {
            continue;
        }
        // Written into the row's own message, so the counts outlast the row's view; after that
        // just the read mark is redrawn.
        TqModelUserMessage& shown = *dataArray_[static_cast<std::size_t>(src)]->userMsg;
        shown.allCount = message.allCount;
        shown.readedCount = message.readedCount;
        if (tableView_ != nullptr) {
            tableView_->updateRowUnRead(src);
        }
    }
}

// --- Sending, current table, names -------------------------------------------------------

void TqChatMessageView::sendViewModelUserMessage(TqModelUserMessage message) {
    const auto item = conversation();
    // The message is sent before the row is made, because the service takes it by reference and
    // may complete it; the row should show the completed message.
    services_->sendMessage(message, item ? std::optional(item->conversationModel) : std::nullopt,
                           serverOrg());
    auto row = makeRow(std::make_shared<TqModelUserMessage>(std::move(message)));
    updateLastMsg(*row, 0);
    // Appended without a search by time, as the newest message. When the bus announces it later,
    // indexOfShown recognises the row by its client record id, and dataAddMessages moves it if its
    // send time asks for another place.
    dataArray_.push_back(std::move(row));
    if (tableView_ != nullptr) {
        tableView_->insertRows(numberOfData() - 1, 1);
    }
    doScrollToBottom();
    if (jumpHooks_.messageSent) {
        jumpHooks_.messageSent();
    }
}

// Messages that came while the table was not visible were not reported as read, so the rows in
// view are gone through again.
void TqChatMessageView::becomeCurrentMsgView() {
    if (jumpHooks_.becameCurrent) {
        jumpHooks_.becameCurrent();
    }
    dealBeenReadScrollOffset();
}

void TqChatMessageView::resignCurrentMsgView() {
    if (jumpHooks_.resignedCurrent) {
        jumpHooks_.resignedCurrent();
    }
}

void TqChatMessageView::headerNameWithMsg(
    const Row& row, std::function<void(std::string photoResId, std::string name)> cb) {
    // Answers with photo and name from one of three sources: the user's card for own messages, the
    // conversation itself in a dialog that is no group, the member list otherwise. The callback
    // may run before this method returns, so callers must not count on a later answer.
    if (!row || !row->userMsg) {
        cb({}, {});
        return;
    }
    const TqModelUserMessage& message = *row->userMsg;
    const auto org = serverOrg();
    const std::string dialogId = currDialogId();
    // A card's or a member's picture and name; a line when it names neither.
    const auto answer = [this, cb, sender = message.sender.value_or(""),
                         serverId = message.serverId](const char* what, std::string dialog) {
        // The handler is generic because a card and a group member are different types that both
        // have photoResId and name. An incomplete answer is logged but still passed on, with empty
        // strings for what is missing.
        return guarded([cb, sender, serverId, what, dialog = std::move(dialog)](const auto& found) {
            if (!found ||
                (found->photoResId.value_or("").empty() && found->name.value_or("").empty())) {
                TQLOG_ERROR("%s member:%s, dialog:%s, serverId:%lu", what, sender.c_str(),
                            dialog.c_str(), static_cast<unsigned long>(serverId));
            }
            cb(found ? found->photoResId.value_or("") : std::string(),
               found ? found->name.value_or("") : std::string());
        });
    };
    if (message.direction == 1) {
        services_->getOrgCard(org ? org->userUniId().value_or("") : std::string(), org,
                              answer("card", dialogId));
        return;
    }
    const auto item = conversation();
    // If the conversation is already gone, its type is unknown and the member lookup below is
    // used.
    if (item && !isGroupType(item->conversationModel.dialogType)) {
        // A nameless conversation answers an empty name: every caller takes
        // it as unknown.
        if (item->conversationModel.name.value_or("").empty()) {
            cb({}, {});
        } else {
            cb(item->conversationModel.photoResId.value_or(""),
               item->conversationModel.name.value_or(""));
        }
        return;
    }
    // The message's own dialog is preferred to the shown one for finding its sender.
    const std::string messageDialog = message.dialogId.value_or(dialogId);
    services_->groupMemberByUserUniId(message.sender.value_or(""), messageDialog, org,
                                      answer("group", messageDialog));
}

// --- What the bubbles ask ----------------------------------------------------------------
// Pictures, reply, revoke, the avatar's menu and clicks, and mentions are
// in TqChatMessageRows.cpp.

void TqChatMessageView::messageContentSizeChanged(const TqBubbleDelegate::Row& data) {
    // Compares addresses, not ids: rows that are still being sent may share the msgId 0.
    const int row = lastIndexWhere(
        dataArray_, [&data](const TqUserMsgUIModel& shown) { return &shown == data.get(); });
    if (row < 0 || tableView_ == nullptr) {
        return;
    }
    // A picture that loaded at the bottom must not push the newest row
    // out of view.
    const bool atBottom = needScrollToBottom();
    tableView_->noteHeightOfRowChanged(row);
    tableView_->refreshRowView(row);
    if (atBottom) {
        doScrollToBottom();
    }
}

void TqChatMessageView::multiSelectMessage(const TqBubbleDelegate::Row& data) {
    if (data) {
        // Selected before the mode starts, so that the reload in enterMultiSelectMode already
        // finds the row marked.
        selectRow(data);
    }
    enterMultiSelectMode();
}

// --- Multi-select --------------------------------------------------------------------------

bool TqChatMessageView::selectRow(const Row& row) {
    if (!row || !row->userMsg || row->userMsg->isSystemMessage()) {
        return false;
    }
    // A row enters the list once, so the list's size is the number of selected messages that
    // clickRow compares with its limit.
    if (std::find(arraySelection_.begin(), arraySelection_.end(), row) == arraySelection_.end()) {
        arraySelection_.push_back(row);
    }
    row->bIfSelect = true;
    return true;
}

void TqChatMessageView::unselectRow(const Row& row) {
    if (!row) {
        return;
    }
    row->bIfSelect = false;
    // row must not refer to an element of arraySelection_ itself, since the erase moves the
    // elements it is being compared with. clickRow passes a reference into dataArray_.
    std::erase(arraySelection_, row);
}

void TqChatMessageView::enterMultiSelectMode() {
    if (delegate_ != nullptr) {
        delegate_->showMsgSelectToolView(true);
    }
    // Set before the reload, so that the rows are drawn for the new mode.
    multipeSelMode_ = true;
    if (tableView_ != nullptr) {
        tableView_->reloadData();
    }
}

void TqChatMessageView::quitMessageMultiSelect() {
    // Marks and list are cleared even if the mode is off, so no selection is left over.
    for (const auto& row : arraySelection_) {
        row->bIfSelect = false;
    }
    arraySelection_.clear();
    if (!multipeSelMode_) {
        return;
    }
    // Switched off before the table and the delegate are told: if either leads back here, the call
    // finds the mode off and returns.
    multipeSelMode_ = false;
    if (tableView_ != nullptr) {
        tableView_->reloadData();
    }
    if (delegate_ != nullptr) {
        delegate_->showMsgSelectToolView(false);
    }
}
