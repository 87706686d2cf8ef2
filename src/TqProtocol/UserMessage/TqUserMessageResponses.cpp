/*
 * Lists for every answer class of the message area the members that take part in its JSON
 * conversion, and gives the one body parser that the message synchronisation overrides.
 */
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespSendInstantMessage, serverTime, userMessageId, userMessage);
TQ_JSON_FIELDS(TqRespSyncUserMessage, synchUserMessageCmds, dialogBeenReadList);
TQ_JSON_FIELDS(TqRespQueryHistoryMsgs, userMessages);
TQ_JSON_FIELDS(TqRespCountQunMessageByLoginName, count);
TQ_JSON_FIELDS(TqRespQueryPreQunMessageByLoginName, userMessages);
TQ_JSON_FIELDS(TqRespQueryUserDialog, userDialogList);
TQ_JSON_FIELDS(TqRespSyncTopDialog, serverSynchTime, synchTopDialogCmds);
TQ_JSON_FIELDS(TqRespAddTopDialog, userDialog);
TQ_JSON_FIELDS(TqRespDeleteTopDialog);
TQ_JSON_FIELDS(TqRespQueryPermanentDialogIds, dialogIdList, serverSynchTime);
TQ_JSON_FIELDS(TqRespQueryDialogBeenRead, dialogBeenReadList, serverSynchTime);
TQ_JSON_FIELDS(TqRespQueryMessageUnreadCount, dataItemList);
TQ_JSON_FIELDS(TqRespQueryCombinedMessage, userMessages, userInfos);

// The qualified call goes straight to TqRespDataBase, so a parseBody of the class in between,
// TqRespSyncUserMessageBase, would not run for this answer.
void TqRespSyncUserMessage::parseBody(const nlohmann::ordered_json* body) {
    // Every level's fields at once; the commands are counted as parsed.
    TqRespDataBase::parseBody(body);
}
