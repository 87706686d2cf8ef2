#include "UI/Conversation/TqConversationList.h"

#include <algorithm>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Catalog/MutableArrayMove.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqConversationServices.h"
#include "UI/Main/TqShellEvents.h"

namespace {

// The group of a conversation for a change: snapshots are shared with
// readers on other queues, so a change goes to a fresh copy.
TqModelGroup& groupToChange(TqModelConversation& model) {
    auto copy = std::make_shared<TqModelGroup>(*model.group);
    TqModelGroup& group = *copy;
    model.group = std::move(copy);
    return group;
}

void setMarks(TqModelConversation& model, const TqModelConversation& from) {
    if (!model.group) {
        return;
    }
    groupToChange(model).atReplyMeArray =
        from.group ? from.group->atReplyMeArray : std::optional<std::vector<std::int64_t>>();
}

// The dialog's own attributes of another model, as a fetched dialog record
// brings them; message, draft, group and unread count stay.
void copyUserDialog(TqModelConversation& model, const TqModelConversation& from) {
    model.dialogId = from.dialogId;
    model.dialogType = from.dialogType;
    model.topFlag = from.topFlag;
    model.topTime = from.topTime;
    model.name = from.name;
    model.photoResId = from.photoResId;
    model.remarkName = from.remarkName;
    model.dialogGroupIdList = from.dialogGroupIdList;
    model.displayRule = from.displayRule;
    model.dialogEnded = from.dialogEnded;
    model.muteFlag = from.muteFlag;
}

bool isMuted(const TqModelConversation& model) {
    return model.group && model.group->isForbidSMS != 0;
}

}  // namespace

TqConversationList::TqConversationList(std::shared_ptr<LocalOrganization> org,
                                       std::shared_ptr<TqConversationMgr> holder,
                                       std::shared_ptr<TqConversationServices> services)
    : org_(std::move(org)),
      domain_(org_ ? org_->domain() : std::string()),
      holder_(std::move(holder)),
      list_(holder_->getConversation()),
      services_(std::move(services)) {}

TqConversationList::~TqConversationList() = default;

void TqConversationList::start() {
    if (!subscriptions_.empty()) {
        return;
    }
    subscriptions_.push_back(TqNotification::observe<TqUpdateConversationEvent>(
        [this](const TqUpdateConversationEvent& event) { onNotifyConversationUpdate(event); },
        domain_));
    subscriptions_.push_back(TqNotification::observe<TqRemoveConversationEvent>(
        [this](const TqRemoveConversationEvent& event) { onNotifyRemoveConversation(event); },
        domain_));
    subscriptions_.push_back(TqNotification::observe<TqModifyGroupMembersEvent>(
        [this](const TqModifyGroupMembersEvent& event) { onNotifyModifyGroupMembers(event); },
        domain_));
    subscriptions_.push_back(TqNotification::observe<TqRemoveMessagesEvent>(
        [this](const TqRemoveMessagesEvent& event) { onNotifyRemoveMessages(event); }, domain_));
    subscriptions_.push_back(TqNotification::observe<TqTimeChangedEvent>(
        [this](const TqTimeChangedEvent&) { onNotifyTimeChanged(); }));
    loadCurrentConversion();
}

void TqConversationList::loadCurrentConversion() {
    view().loadingChanged(true);
    std::weak_ptr<bool> alive = alive_;
    holder_->fetchConversationsWithOrg(org_, [this, alive] {
        if (alive.expired()) {
            return;
        }
        ++changingRows_;
        view().listWillLoad();
        isCvsListLoaded_ = true;
        view().listDidLoad();
        --changingRows_;
        TQLOG_INFO("chatlist count ui:%lu domain:%s", static_cast<unsigned long>(list_.size()),
                   domain_.c_str());
        calcConversationUnreadCount();
        doWaitingNotications();
        view().loadingChanged(false);
        view().listLoadFinished();
    });
}

bool TqConversationList::addWaitingNotication(std::function<void()> replay) {
    if (isCvsListLoaded_) {
        return false;
    }
    waitingNotications_.push_back(std::move(replay));
    return true;
}

void TqConversationList::doWaitingNotications() {
    auto waiting = std::move(waitingNotications_);
    waitingNotications_.clear();
    for (auto& replay : waiting) {
        replay();
    }
}

// --- Order ---------------------------------------------------------------------

// The bisection runs over the part of the list the entry can move into: above
// it when its key grew, below it when it shrank, all of it for a new entry.
// An equal key stops the search, and the entry goes in front of that one.
int TqConversationList::sortConversationItem(const TqConversationItem& entry, int from,
                                             bool bigger) {
    const TqModelConversation& model = entry->conversationModel;
    std::int32_t lo = 0;
    std::int32_t hi = static_cast<std::int32_t>(list_.size()) - 1;
    if (from >= 0) {
        if (bigger) {
            hi = from - 1;
        } else {
            lo = from + 1;
        }
    }
    const std::uint64_t time = model.updateTime();
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        const TqModelConversation& other = list_[static_cast<size_t>(mid)]->conversationModel;
        if (other.topFlag > model.topFlag) {
            lo = mid + 1;
        } else if (other.topFlag < model.topFlag) {
            hi = mid - 1;
        } else {
            const std::uint64_t otherTime = other.updateTime();
            if (otherTime > time) {
                lo = mid + 1;
            } else if (otherTime < time) {
                hi = mid - 1;
            } else {
                lo = mid;
                break;
            }
        }
    }
    const bool current = entry == currChatUIModel_;
    if (from < 0) {
        view().rowWillInsert(lo);
        list_.insert(list_.begin() + lo, entry);
        view().rowDidInsert();
        return lo;
    }
    if (lo > from) {
        lo -= 1;
        moveModelFrom(from, lo, 1);
        if (current) {
            view().scrollRowToVisible(lo);
        }
    } else if (lo < from) {
        if (current) {
            view().scrollRowToVisible(lo);
        }
        moveModelFrom(from, lo, 1);
    }
    return lo;
}

bool TqConversationList::moveModelFrom(int from, int to, int count) {
    if (count != 1 || from == to || !tq::canMoveObjectFrom(list_, from, to, count)) {
        return tq::moveObjectFrom(list_, from, to, count);
    }
    view().rowWillMove(from, to);
    tq::moveObjectFrom(list_, from, to, count);
    view().rowDidMove();
    return true;
}

TqConversationItem TqConversationList::getConversationItemByDialogId(const std::string& dialogId,
                                                                     int* index) const {
    for (size_t i = 0; i < list_.size(); ++i) {
        if (list_[i]->conversationModel.dialogId.value_or(std::string()) == dialogId) {
            if (index) {
                *index = static_cast<int>(i);
            }
            return list_[i];
        }
    }
    return nullptr;
}

int TqConversationList::conversationItemIndex(const TqConversationItem& entry) const {
    const auto found = std::find(list_.begin(), list_.end(), entry);
    return found == list_.end() ? -1 : static_cast<int>(found - list_.begin());
}

void TqConversationList::relaodTableItemWithIndex(int index) {
    if (index >= 0 && index < static_cast<int>(list_.size())) {
        view().rowChanged(index);
    }
}

// --- Refresh -------------------------------------------------------------------

void TqConversationList::refreshConversations(const std::vector<TqModelConversation>& conversations,
                                              std::int32_t updateType) {
    int counted = 0;
    for (const TqModelConversation& update : conversations) {
        const std::string dialogId = update.dialogId.value_or(std::string());
        int index = -1;
        TqConversationItem entry = getConversationItemByDialogId(dialogId, &index);
        Direction direction = Direction::stay;
        if (!entry) {
            if (updateType == 0 || updateType == 3) {
                continue;
            }
            TqModelConversation model = update;
            if (model.unReadCount == -1) {
                model.unReadCount = 0;
            }
            entry = std::make_shared<TqConversationItemUIModel>(std::move(model));
            direction = Direction::down;
            index = -1;
        } else {
            TqModelConversation& model = entry->conversationModel;
            const std::uint64_t before = model.updateTime();
            const std::uint64_t after = update.updateTime();
            const auto byTime = [&] {
                return after > before ? Direction::up
                                      : (after < before ? Direction::down : Direction::stay);
            };
            const auto byTop = [&] {
                return update.topFlag > model.topFlag
                           ? Direction::up
                           : (update.topFlag < model.topFlag ? Direction::down : Direction::stay);
            };
            bool dropped = false;
            switch (updateType) {
                case 0:
                    if (update.unReadCount != -1) {
                        model.unReadCount = update.unReadCount;
                    }
                    if (model.dialogType == TqModelConversation::kGroup) {
                        setMarks(model, update);
                    }
                    break;
                case 1:
                    direction = byTime();
                    // An older message the server already numbered is one
                    // the list has shown.
                    if (direction == Direction::down && update.lastMsg &&
                        update.lastMsg->serverId != 0) {
                        dropped = true;
                        break;
                    }
                    model.lastMsg = update.lastMsg;
                    if (update.unReadCount != -1) {
                        model.unReadCount = update.unReadCount;
                    }
                    if (update.group) {
                        setMarks(model, update);
                    }
                    break;
                case 2:
                    direction = byTime();
                    model.lastMsg = update.lastMsg;
                    if (update.group) {
                        setMarks(model, update);
                    }
                    break;
                case 3:
                    direction = byTime();
                    model.draftMsg = update.draftMsg;
                    break;
                case 4: {
                    direction = byTop();
                    const bool photoChanged =
                        update.photoResId && update.photoResId != model.photoResId;
                    const bool nameChanged =
                        !photoChanged && update.name && update.name != model.name;
                    copyUserDialog(model, update);
                    if (photoChanged || nameChanged) {
                        TqNotification::post(domain_, TqUpdateUserDialogEvent{dialogId});
                    }
                    break;
                }
                case 5:
                    direction = byTop();
                    model.topFlag = update.topFlag;
                    break;
                case 6:
                    copyUserDialog(model, update);
                    if (update.group) {
                        if (model.group) {
                            groupToChange(model).copySimpleGroup(*update.group);
                        } else {
                            model.group = update.group;
                        }
                        if (update.group->isForbidSMS != -1) {
                            groupToChange(model).isForbidSMS = update.group->isForbidSMS;
                        } else if (model.group->isForbidSMS == -1) {
                            groupToChange(model).isForbidSMS = 0;
                            TQLOG_ERROR("group ForbidSMS:%s, %s", dialogId.c_str(),
                                        model.name.value_or(std::string()).c_str());
                        }
                    }
                    break;
                case 7:
                    if (model.lastMsg) {
                        dropped = true;
                        break;
                    }
                    direction = byTime();
                    model.lastMsg = update.lastMsg;
                    break;
                default:
                    break;
            }
            if (dropped) {
                continue;
            }
            if ((updateType == 4 || updateType == 5) && direction != Direction::stay) {
                view().rowTopFlagChanged(index);
            }
        }

        const bool current = entry == currChatUIModel_;
        if (current && (updateType == 4 || updateType == 6)) {
            view().updateHeaderAndName();
        }
        if (current && view().isChatCurrent(entry)) {
            clearUnread(*entry);
            if (updateType == 1) {
                view().callDialogBeenRead(entry);
            }
        }
        if (direction != Direction::stay) {
            index = sortConversationItem(entry, index, direction == Direction::up);
        }
        ++counted;
        relaodTableItemWithIndex(index);
        if (updateType == 1) {
            checkOwnMembership(entry);
        }
    }
    if (counted > 0) {
        calcConversationUnreadCount();
    }
}

// A group conversation that arrives without its group may be one the user
// has left. Only a definite answer removes it: the server saying the user
// is no member (or that there is no such group); a time-out, a lost
// connection or any other refusal keeps the chat.
void TqConversationList::checkOwnMembership(const TqConversationItem& entry) {
    const TqModelConversation& model = entry->conversationModel;
    if (model.dialogType != TqModelConversation::kGroup || model.group) {
        return;
    }
    const auto own = org_ ? org_->userUniId() : std::nullopt;
    if (!own) {
        return;
    }
    const std::string dialogId = model.dialogId.value_or(std::string());
    std::weak_ptr<bool> alive = alive_;
    services_->queryQunMember(
        *own, dialogId, org_,
        [this, alive, entry, dialogId](std::optional<TqModelGroupMember> member,
                                       std::int32_t stateCode) {
            if (alive.expired()) {
                return;
            }
            const bool notMember = (stateCode == 0 && !member) || stateCode == kStateNoSuchGroup ||
                                   stateCode == kStateNotGroupMember;
            if (!notMember) {
                return;
            }
            const auto& last = entry->conversationModel.lastMsg;
            TQLOG_ERROR("queryQunMy:%s, serverId:%lu, domain:%s, code:%d", dialogId.c_str(),
                        static_cast<unsigned long>(last ? last->serverId : 0), domain_.c_str(),
                        stateCode);
            services_->removeConversation(dialogId, org_);
        });
}

void TqConversationList::clearUnread(TqConversationItemUIModel& entry) {
    TqModelConversation& model = entry.conversationModel;
    model.unReadCount = 0;
    if (model.group && model.group->atReplyMeArray) {
        groupToChange(model).atReplyMeArray.reset();
    }
}

// --- Counts --------------------------------------------------------------------

std::uint64_t TqConversationList::unreadTotal() const {
    std::int64_t total = 0;
    for (const auto& entry : list_) {
        if (!isMuted(entry->conversationModel)) {
            total += entry->conversationModel.unReadCount;
        }
    }
    return static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0));
}

void TqConversationList::calcConversationUnreadCount() {
    services_->updateUnReadNum(unreadTotal(), domain_);
}

// --- Removals ------------------------------------------------------------------

void TqConversationList::removeDialogByDialog(const std::string& dialogId) {
    int index = -1;
    if (auto entry = getConversationItemByDialogId(dialogId, &index)) {
        removeDialogByModel(entry, index);
        calcConversationUnreadCount();
    }
}

void TqConversationList::removeDialogByModel(const TqConversationItem& entry, int index) {
    if (index < 0 || index >= static_cast<int>(list_.size())) {
        return;
    }
    const TqConversationItem current = currChatUIModel_;
    view().entryWillRemove(entry);
    ++changingRows_;
    view().rowWillRemove(index);
    list_.erase(list_.begin() + index);
    view().rowDidRemove();
    --changingRows_;
    if (current && current == entry) {
        currChatUIModel_ = nullptr;
        const int count = static_cast<int>(list_.size());
        view().selectRow(index < count ? index : count - 1);
    }
    view().entryRemoved(entry);
}

// --- Notifications -------------------------------------------------------------

void TqConversationList::onNotifyConversationUpdate(const TqUpdateConversationEvent& event) {
    if (event.conversations.empty() ||
        addWaitingNotication([this, event] { onNotifyConversationUpdate(event); })) {
        return;
    }
    refreshConversations(event.conversations, static_cast<std::int32_t>(event.update));
}

void TqConversationList::onNotifyRemoveConversation(const TqRemoveConversationEvent& event) {
    if (event.conversations.empty() ||
        addWaitingNotication([this, event] { onNotifyRemoveConversation(event); })) {
        return;
    }
    for (const auto& dialogId : event.conversations) {
        removeDialogByDialog(dialogId);
    }
}

// A group's marks are pairs (server id, kind): a removed message matches the
// id of a pair only, and takes that pair away.
void TqConversationList::onNotifyRemoveMessages(const TqRemoveMessagesEvent& event) {
    if (event.messages.empty() ||
        addWaitingNotication([this, event] { onNotifyRemoveMessages(event); })) {
        return;
    }
    std::vector<std::string> collected;
    for (const auto& [dialogId, removed] : event.messages) {
        int index = -1;
        auto entry = getConversationItemByDialogId(dialogId, &index);
        if (!entry || !entry->conversationModel.lastMsg) {
            continue;
        }
        TqModelConversation& model = entry->conversationModel;
        const std::uint64_t lastId = model.lastMsg->msgId;
        const bool lastRemoved =
            std::any_of(removed.begin(), removed.end(),
                        [&](const TqModelUserMessage& message) { return message.msgId == lastId; });
        bool markRemoved = false;
        if (model.dialogType == TqModelConversation::kGroup && model.group &&
            model.group->atReplyMeArray && !model.group->atReplyMeArray->empty()) {
            std::vector<std::int64_t> marks = *model.group->atReplyMeArray;
            for (const auto& message : removed) {
                for (size_t q = 0; q + 1 < marks.size(); q += 2) {
                    if (static_cast<std::uint64_t>(marks[q]) == message.serverId) {
                        marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(q),
                                    marks.begin() + static_cast<std::ptrdiff_t>(q) + 2);
                        markRemoved = true;
                        break;
                    }
                }
            }
            if (markRemoved) {
                groupToChange(model).atReplyMeArray = std::move(marks);
            }
        }
        if (markRemoved || lastRemoved) {
            collected.push_back(dialogId);
        }
    }
    std::weak_ptr<bool> alive = alive_;
    for (const auto& dialogId : collected) {
        services_->lastMessageByDialogId(
            dialogId, org_, [this, alive, dialogId](std::optional<TqModelUserMessage> last) {
                if (alive.expired()) {
                    return;
                }
                TqModelConversation update;
                update.dialogId = dialogId;
                if (last) {
                    update.lastMsg = std::make_shared<const TqModelUserMessage>(std::move(*last));
                }
                update.unReadCount = -1;
                refreshConversations({update}, 2);
            });
    }
}

void TqConversationList::onNotifyModifyGroupMembers(const TqModifyGroupMembersEvent& event) {
    if (event.members.empty() ||
        addWaitingNotication([this, event] { onNotifyModifyGroupMembers(event); })) {
        return;
    }
    const auto own = org_ ? org_->userUniId() : std::nullopt;
    const auto member = std::find_if(
        event.members.begin(), event.members.end(),
        [&](const TqModelGroupMember& candidate) { return own && candidate.userUniId == own; });
    if (member == event.members.end()) {
        return;
    }
    int index = -1;
    auto entry = getConversationItemByDialogId(member->dialogId.value_or(event.dialogId), &index);
    if (!entry) {
        return;
    }
    if (entry->conversationModel.group) {
        groupToChange(entry->conversationModel).isForbidSMS = member->forbidSmsDown == 1 ? 1 : 0;
    }
    relaodTableItemWithIndex(index);
    calcConversationUnreadCount();
}

void TqConversationList::onNotifyTimeChanged() { view().timeChanged(); }
