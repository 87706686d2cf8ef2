/*
 * Lists the JSON fields of the message notifications and builds the two acknowledgements that
 * report message ids. Each acknowledgement runs the base initialisation first, then reads the ids
 * out of the notification it answers.
 */
#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclNotifyInstantMessage, userMessage, mute);
TQ_JSON_FIELDS(TqPtclNotifyInstantMessages, userMessages);
TQ_JSON_FIELDS(TqPtclNotifyDialogBeenRead, dialogId, lastReadMessageId);
TQ_JSON_FIELDS(TqPtclNotifyRevokeMessage, messageId, recordDomain);
TQ_JSON_FIELDS(TqPtclNotifyMessageUnreadCount, messageReadItemList);
TQ_JSON_FIELDS(TqRespNotifyInstantMessage, userMessageId);
TQ_JSON_FIELDS(TqRespNotifyInstantMessages, userMessageIdList);

void TqRespNotifyInstantMessage::initWithNotifyProtocol(const TqPtclNotifyDataBase& notify,
                                                        std::uint32_t code) {
    TqRespNotifyPackage::initWithNotifyProtocol(notify, code);
    // The cast gives null for any other notification class; that case and a notification without a
    // message both leave the id at 0.
    const auto* message = dynamic_cast<const TqPtclNotifyInstantMessage*>(&notify);
    userMessageId = message && message->userMessage ? message->userMessage->serverId : 0;
}

void TqRespNotifyInstantMessages::initWithNotifyProtocol(const TqPtclNotifyDataBase& notify,
                                                         std::uint32_t code) {
    TqRespNotifyPackage::initWithNotifyProtocol(notify, code);
    // Clearing first keeps ids from an earlier call out. Messages with ids 7, 9, 7 give exactly
    // that list, duplicates included.
    userMessageIdList.clear();
    if (const auto* batch = dynamic_cast<const TqPtclNotifyInstantMessages*>(&notify)) {
        userMessageIdList.reserve(batch->userMessages.size());
        for (const auto& message : batch->userMessages) {
            userMessageIdList.push_back(message.serverId);
        }
    }
}
