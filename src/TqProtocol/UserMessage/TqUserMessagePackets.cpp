/*
 * Lists, for each request packet, the members that form its own part of the JSON body. Members
 * double as the server's field names, so renaming one changes the request, and a new member needs
 * an entry here.
 */
#include "TqProtocol/UserMessage/TqUserMessagePackets.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclSendInstantMessage, userMessage, sendSmsMode, transactionId);
TQ_JSON_FIELDS(TqPtclSyncUserMessage, lastSynchTime, batchSize, synchBeginTime, maxServerRecId);
TQ_JSON_FIELDS(TqPtclQueryHistoryMsgs, dialogId, userMessageId, type, count, attachmentType);
// Empty because the class adds no members; its fields are those listed for TqPtclQueryHistoryMsgs.
TQ_JSON_FIELDS(TqPtclQueryNewMsgs);
TQ_JSON_FIELDS(TqPtclCountQunMessageByLoginName, type, dialogId, userUniId);
TQ_JSON_FIELDS(TqPtclQueryPreQunMessageByLoginName, type, dialogId, userUniId, userMessageId,
               count);
TQ_JSON_FIELDS(TqPtclDeleteQunMessages, dialogId, userMessageIdList, isClear);
TQ_JSON_FIELDS(TqPtclQueryUserDialog, userDiaglogIdList);
TQ_JSON_FIELDS(TqPtclSyncTopDialog, lastSynchTime);
TQ_JSON_FIELDS(TqPtclAddTopDialog, dialogId);
TQ_JSON_FIELDS(TqPtclDeleteTopDialog, dialogId);
TQ_JSON_FIELDS(TqPtclQueryPermanentDialogIds);
TQ_JSON_FIELDS(TqPtclQueryDialogBeenRead, dialogIdList);
TQ_JSON_FIELDS(TqPtclMarkDialogBeenRead, dialogId, lastReadMessageId);
// recordDomain is not listed because it belongs to the base class, not to this packet.
TQ_JSON_FIELDS(TqPtclRevokeMessage, messageId);
TQ_JSON_FIELDS(TqPtclModifyMessageBeenRead, dialogId, userMessageIdList);
TQ_JSON_FIELDS(TqPtclQueryMessageUnreadCount, userMessageIdList, dialogId);
TQ_JSON_FIELDS(TqPtclQueryCombinedMessage, combinedMessageId, pageNo, pageSize);
