// Desktop notifications of new messages: whether a message may be
// notified, the notification of one message or of a synchronisation, and
// taking a dialog's notifications away once they are outdated or read.

#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Business/UserMessage/TqMessageAlerts.h"
#include "Business/UserMessage/TqUserMessageBusState.h"
#include "Platform/UserNotifier.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// The strings table's keys, shown as they are where no translation exists.
constexpr const char* kProductName = "Tuqora";
constexpr const char* kReplyPlaceholder = "快速回复";
constexpr const char* kSyncCountFormat = "个新通知";

// The label of a mention kind; none for any other kind.
std::string atReplayStringByType(std::int32_t kind) {
    // Any other kind gives an empty string, so notifyMessage can put the result in front of the
    // sender's name without testing it: the name then stands alone.
    switch (kind) {
        case TqUserMessageBus::kAtMe:
            return "[有人@我]";
        case TqUserMessageBus::kReplyMe:
            return "[有人回复我]";
        case TqUserMessageBus::kAtAll:
            return "[@全体成员]";
        default:
            return {};
    }
}

// The kind recorded for the message in the group's at-reply list, 0 when
// it has none.
std::int32_t mentionKindOf(const TqModelConversation& conversation, std::uint64_t serverId) {
    // A conversation that is no group, or a group without the list, has no marks and counts as not
    // mentioned.
    if (!conversation.group || !conversation.group->atReplyMeArray) {
        return 0;
    }
    const auto& marks = *conversation.group->atReplyMeArray;
    // The list is flat: a server id at each even index, its kind right after it. With {100, 1,
    // 205, 2} and serverId 205 the second step, i = 2, returns 2. The test on i + 1 leaves out a
    // last id that has no kind, and the first match wins.
    for (std::size_t i = 0; i + 1 < marks.size(); i += 2) {
        if (static_cast<std::uint64_t>(marks[i]) == serverId) {
            return static_cast<std::int32_t>(marks[i + 1]);
        }
    }
    return 0;
}

// The shell reads these back when the notification is clicked.
UserNotification notificationOf(const std::string& domain, const TqModelConversation& conversation,
                                std::optional<std::uint64_t> serverId) {
    // Sets only what identifies the dialog and the message. Title and text are left to the two
    // callers, which word them differently.
    UserNotification notification;
    notification.domain = domain;
    notification.dialogId = conversation.dialogId;
    notification.name = conversation.name;
    notification.photoResId = conversation.photoResId;
    notification.dialogType = conversation.dialogType;
    notification.serverId = serverId;
    return notification;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kSpace);
    // Text made of white space alone ends here; npos as a start would make substr throw.
    if (first == std::string_view::npos) {
        return {};
    }
    // For "  hi \n" first is 2 and the last other character is at 3, so 3 - 2 + 1 = 2 characters
    // are kept.
    return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

}  // namespace

std::int32_t TqUserMessageBus::isPushableMessage(const TqModelUserMessage& message,
                                                 std::int32_t mute) {
    return TqMessageAlerts::pushableMessage(message, mute);
}

// Falls back to 0 when the domain has no organisation or the organisation no profile, so the push
// rules get a number either way.
std::int64_t TqUserMessageBus::State::serverVersion(const std::string& domain) const {
    if (auto org = organization(domain)) {
        if (auto profile = org->organization()) {
            return profile->serverVersionFromInfo();
        }
    }
    return 0;
}

std::int32_t TqUserMessageBus::State::isPushableConversation(
    const TqModelConversation& conversation, const std::string& domain) const {
    return TqMessageAlerts::pushableConversation(conversation, serverVersion(domain));
}

// The peer's summary comes first. The trimmed raw text stands in when no such function was set,
// and a message without text gives an empty string.
std::string TqUserMessageBus::State::abstractMessage(const TqModelUserMessage& message) const {
    if (peers.abstractMessage) {
        return peers.abstractMessage(message);
    }
    return trimmed(message.message.value_or(""));
}

void TqUserMessageBus::State::pushLocalNotificationMsg(TqModelUserMessage message,
                                                       std::string domain, std::int32_t mute,
                                                       TqModelConversation conversation,
                                                       std::int32_t type) {
    // The arguments are moved into the job because it runs after the caller has returned. The weak
    // pointer keeps a queued notification from prolonging the state's life.
    TqQueue::dispatchOnServiceQueue([weak = weak_from_this(), message = std::move(message),
                                     domain = std::move(domain), mute,
                                     conversation = std::move(conversation), type] {
        // Entered, not only locked: the settings and organisations it reaches
        // belong to the bus's owner and go with the bus.
        if (auto state = State::enter(weak)) {
            state->notifyMessage(message, domain, mute, conversation, type);
        }
    });
}

void TqUserMessageBus::State::notifyMessage(const TqModelUserMessage& message,
                                            const std::string& domain, std::int32_t mute,
                                            const TqModelConversation& conversation,
                                            std::int32_t type) {
    // Not pushable ends it, push unless muted leaves the decision to the conversation, and any
    // other rule goes on without asking the conversation.
    const std::int32_t rule = isPushableMessage(message, mute);
    if (rule == kNotPushable || (rule == kPushUnlessMuted &&
                                 isPushableConversation(conversation, domain) == kNotPushable)) {
        return;
    }
    // Before the name test: a message of a nameless conversation sounds
    // once, on its first request.
    if (type == kNotifyFirst && settings.getMsgIncommingSound()) {
        settings.soundNewMsgWithPriority(message.priority);
    }
    if (!conversation.name || conversation.name->empty()) {
        return;
    }
    const std::string dialogId = message.dialogId.value_or("");
    std::string prefix;
    if (message.messageType == TqModelUserMessage::kMessageGroup) {
        std::optional<TqModelGroupMember> member;
        if (auto stores = storesOf(domain, "pushLocalNotificationMsg")) {
            member =
                stores->groups->getGroupMemberByUserUniId(message.sender.value_or(""), dialogId);
        }
        // A member without a name is treated like one that is not stored, since the prefix needs
        // the name. Without stores the member stays empty too and is asked for.
        if (!member || !member->name || member->name->empty()) {
            // The second pass stops here when there is still no usable name. Without this test an
            // unknown member would be asked for again and again.
            if (type == kNotifyMember) {
                return;
            }
            auto org = organization(domain);
            if (!org || !peers.queryQunMember) {
                TQLOG_ERROR("queryQunMember not asked:%s, %s", message.sender.value_or("").c_str(),
                            dialogId.c_str());
                return;
            }
            // Asks for the member and starts over through the queue with kNotifyMember. The found
            // member is not handed on: the second pass reads it from the store again and repeats
            // the push rules, but plays no sound.
            peers.queryQunMember(
                message.sender.value_or(""), dialogId, org,
                [weak = weak_from_this(), message, domain, mute, conversation](
                    std::optional<TqModelGroupMember> found, std::int32_t, std::string) {
                    // A failed fetch is only logged. The second pass still runs and ends at its
                    // kNotifyMember test unless the store has the member by then.
                    if (!found) {
                        TQLOG_ERROR("queryQunMember:%s, %s", message.sender.value_or("").c_str(),
                                    message.dialogId.value_or("").c_str());
                    }
                    if (auto self = weak.lock()) {
                        self->pushLocalNotificationMsg(message, domain, mute, conversation,
                                                       kNotifyMember);
                    }
                });
            return;
        }
        // With a mark the finished text reads "[有人@我]Sender: hello", without one "Sender: hello".
        // Messages outside groups keep an empty prefix and show the text alone.
        prefix =
            atReplayStringByType(mentionKindOf(conversation, message.serverId)) + *member->name;
    }
    // Reached after the sound and the member fetch, so neither of them depends on a notifier.
    if (!notifier) {
        return;
    }
    std::string text = abstractMessage(message);
    if (!prefix.empty()) {
        text = prefix + ": " + text;
    }
    UserNotification notification = notificationOf(domain, conversation, message.serverId);
    notification.title = *conversation.name;
    notification.informativeText = std::move(text);
    notification.hasActionButton = true;
    notification.hasReplyButton = true;
    notification.responsePlaceholder = kReplyPlaceholder;
    // A dialog keeps only its newest notification.
    removePushNotification(dialogId, message.serverId);
    notifier->deliverNotification(std::move(notification));
}

void TqUserMessageBus::State::pushpushLocalNotificationSyncMsgs(
    std::int32_t count, const std::string& domain, const TqModelConversation& conversation) {
    if (!notifier) {
        return;
    }
    // Without a last message there is no server id, which removePushNotification reads as 0: the
    // notification then goes with the first removal for its dialog.
    UserNotification notification = notificationOf(
        domain, conversation,
        conversation.lastMsg ? std::optional(conversation.lastMsg->serverId) : std::nullopt);
    notification.title = kProductName;
    // A count of 5 reads "5个新通知". Unlike notifyMessage, this leaves the dialog's earlier
    // notifications in place.
    notification.informativeText = std::to_string(count) + kSyncCountFormat;
    notifier->deliverNotification(std::move(notification));
}

void TqUserMessageBus::State::removePushNotification(const std::string& dialogId,
                                                     std::uint64_t serverId) {
    if (!notifier) {
        return;
    }
    // With ids 90, 100 and 120 delivered for the dialog and serverId 100, the first two go and 120
    // stays, as it is newer than what was read or replaced. Notifications without a dialog are
    // left alone.
    for (const auto& [id, notification] : notifier->deliveredNotifications()) {
        if (notification.dialogId && *notification.dialogId == dialogId &&
            notification.serverId.value_or(0) <= serverId) {
            notifier->removeDeliveredNotification(id);
        }
    }
}
