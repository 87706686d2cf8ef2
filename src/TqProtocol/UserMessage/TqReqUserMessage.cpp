/*
 * Turns each message operation into one request: a method creates the packet class of its command,
 * copies its arguments into the fields, and passes packet, organisation and callback to the
 * inherited request(). The methods return nothing, so an outcome reaches the caller only through
 * the callback. No method checks its arguments or keeps anything between calls. registerWith()
 * additionally makes the server's message notifications known to the dispatcher. The last four
 * overloads serve the synchronisation interface by adapting the callback and calling the typed
 * method of the same name.
 */
#include "TqProtocol/UserMessage/TqReqUserMessage.h"

#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"
#include "TqProtocol/UserMessage/TqUserMessagePackets.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TqReqUserMessage::TqReqUserMessage(std::shared_ptr<TqServiceTransport> transport)
    : TqService(std::move(transport)) {}

TqReqUserMessage::~TqReqUserMessage() = default;

// Callers get no pointer back from here; the new service is reachable afterwards only through the
// manager it was added to.
void TqReqUserMessage::registerWith(TqServiceManager& manager) {
    manager.addService(std::make_shared<TqReqUserMessage>(manager.transport()));
    auto& dispatch = manager.notifyDispatch();
    // The class and the code are given separately, so a pair taken from two different classes
    // would still compile. Keep both halves of each call on the same class.
    dispatch.registerNotifyType<TqPtclNotifyInstantMessage>(
        TqPtclNotifyInstantMessage::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyInstantMessages>(
        TqPtclNotifyInstantMessages::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyDialogBeenRead>(
        TqPtclNotifyDialogBeenRead::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyRevokeMessage>(TqPtclNotifyRevokeMessage::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyMessageUnreadCount>(
        TqPtclNotifyMessageUnreadCount::kNotifyType);
    // Only these two notifications have an acknowledgement class with a field of its own, filled
    // by its initWithNotifyProtocol(). A new notification whose acknowledgement must carry ids
    // needs a line here too.
    dispatch.registry().registerAcknowledgement<TqRespNotifyInstantMessage>();
    dispatch.registry().registerAcknowledgement<TqRespNotifyInstantMessages>();
}

// Two names change on the way into the packet: beginTime becomes synchBeginTime and maxId becomes
// maxServerRecId. Three of the arguments are unsigned 64-bit, so swapping them compiles without an
// error; check the order at each call.
void TqReqUserMessage::querySyncUserMessage(std::uint64_t lastSynchTime, std::int32_t batchSize,
                                            std::uint64_t beginTime, std::uint64_t maxId,
                                            const std::string& org,
                                            TqRespCallback<TqRespSyncUserMessage> cb) {
    auto package = std::make_shared<TqPtclSyncUserMessage>();
    package->lastSynchTime = lastSynchTime;
    package->batchSize = batchSize;
    package->synchBeginTime = beginTime;
    package->maxServerRecId = maxId;
    // The packet is moved away here, so every field has to be set before this call. The same holds
    // for the other operations.
    request(std::move(package), org, std::move(cb));
}

// Type 0 asks for messages of every kind, and attachmentType stays unset, which leaves it out of
// the body. To page further back, the caller passes the server id it has reached: serverId 500
// with count 20 asks for 20 messages before 500.
void TqReqUserMessage::queryHistoryMsgs(const std::string& dialogId, std::uint64_t serverId,
                                        std::int32_t count, const std::string& org,
                                        TqRespCallback<TqRespQueryHistoryMsgs> cb) {
    auto package = std::make_shared<TqPtclQueryHistoryMsgs>();
    package->dialogId = dialogId;
    package->userMessageId = serverId;
    package->type = 0;
    package->count = count;
    request(std::move(package), org, std::move(cb));
}

void TqReqUserMessage::sendMessage(const TqModelUserMessage& message, std::int32_t sendMode,
                                   const std::string& org,
                                   TqRespCallback<TqRespSendInstantMessage> cb) {
    // The message is assigned into the packet from a const reference, so the caller's object is
    // left as it was. Its client record id is put in the body a second time as the transaction id;
    // set clientRecordId before calling, since nothing here makes one.
    auto package = std::make_shared<TqPtclSendInstantMessage>();
    package->userMessage = message;
    package->sendSmsMode = sendMode;
    package->transactionId = message.clientRecordId;
    request(std::move(package), org, std::move(cb));
}

// The id list is taken by value and moved into the packet, so a caller that no longer needs its
// list can move it in without a copy. An empty list is sent as it is.
void TqReqUserMessage::deleteQunMessages(std::vector<std::uint64_t> serverIds,
                                         const std::string& dialogId,
                                         const std::string& recordDomain, const std::string& org,
                                         TqRespCallback<TqRespDataBase> cb) {
    // The packet class declares no recordDomain; the field set below is inherited from
    // TqRequestPackage. It is separate from org, which is given to request() and not written into
    // the packet here.
    auto package = std::make_shared<TqPtclDeleteQunMessages>();
    package->userMessageIdList = std::move(serverIds);
    package->dialogId = dialogId;
    package->recordDomain = recordDomain;
    request(std::move(package), org, std::move(cb));
}

void TqReqUserMessage::queryUserDialog(std::vector<std::string> dialogIds, const std::string& org,
                                       TqRespCallback<TqRespQueryUserDialog> cb) {
    auto package = std::make_shared<TqPtclQueryUserDialog>();
    package->userDiaglogIdList = std::move(dialogIds);
    request(std::move(package), org, std::move(cb));
}

// Unlike the message synchronisation, this request has no batch size and no continuation position:
// the time is the only limit it carries.
void TqReqUserMessage::querySyncTopDialog(std::uint64_t lastSynchTime, const std::string& org,
                                          TqRespCallback<TqRespSyncTopDialog> cb) {
    auto package = std::make_shared<TqPtclSyncTopDialog>();
    package->lastSynchTime = lastSynchTime;
    request(std::move(package), org, std::move(cb));
}

void TqReqUserMessage::addTopDialog(const std::string& dialogId, const std::string& org,
                                    TqRespCallback<TqRespAddTopDialog> cb) {
    auto package = std::make_shared<TqPtclAddTopDialog>();
    package->dialogId = dialogId;
    request(std::move(package), org, std::move(cb));
}

void TqReqUserMessage::deleteTopDialog(const std::string& dialogId, const std::string& org,
                                       TqRespCallback<TqRespDeleteTopDialog> cb) {
    auto package = std::make_shared<TqPtclDeleteTopDialog>();
    package->dialogId = dialogId;
    request(std::move(package), org, std::move(cb));
}

void TqReqUserMessage::queryPermanentDialogIdsOrg(
    const std::string& org, TqRespCallback<TqRespQueryPermanentDialogIds> cb) {
    request(std::make_shared<TqPtclQueryPermanentDialogIds>(), org, std::move(cb));
}

// The packet goes out as constructed. Its dialogIdList stays nullopt and is therefore absent,
// whereas assigning an empty vector would give the field a value.
void TqReqUserMessage::queryDialogBeenReadOrg(const std::string& org,
                                              TqRespCallback<TqRespQueryDialogBeenRead> cb) {
    request(std::make_shared<TqPtclQueryDialogBeenRead>(), org, std::move(cb));
}

// One id stands for a whole stretch of the dialog: serverId 900 marks it read up to message 900.
// Receipts for individual messages go through modifyMessageBeenReadIdList() instead.
void TqReqUserMessage::markDialogBeenRead(const std::string& dialogId, std::uint64_t serverId,
                                          const std::string& org,
                                          TqRespCallback<TqRespDataBase> cb) {
    auto package = std::make_shared<TqPtclMarkDialogBeenRead>();
    package->dialogId = dialogId;
    package->lastReadMessageId = serverId;
    request(std::move(package), org, std::move(cb));
}

void TqReqUserMessage::revokeMessageWithServerId(std::uint64_t serverId,
                                                 const std::string& recordDomain,
                                                 const std::string& org,
                                                 TqRespCallback<TqRespDataBase> cb) {
    // This packet holds the id as a signed 64-bit number, unlike the other requests here, hence
    // the cast. Ids up to 2^63 - 1 keep their value.
    auto package = std::make_shared<TqPtclRevokeMessage>();
    package->messageId = static_cast<std::int64_t>(serverId);
    package->recordDomain = recordDomain;
    request(std::move(package), org, std::move(cb));
}

// Names each message read, where markDialogBeenRead() gives only a last position. All ids in one
// call share a single dialog and record domain, so messages from different dialogs need separate
// calls.
void TqReqUserMessage::modifyMessageBeenReadIdList(std::vector<std::uint64_t> serverIds,
                                                   const std::string& dialogId,
                                                   const std::string& recordDomain,
                                                   const std::string& org,
                                                   TqRespCallback<TqRespDataBase> cb) {
    auto package = std::make_shared<TqPtclModifyMessageBeenRead>();
    package->userMessageIdList = std::move(serverIds);
    package->dialogId = dialogId;
    package->recordDomain = recordDomain;
    request(std::move(package), org, std::move(cb));
}

// Takes the same three values as modifyMessageBeenReadIdList() but asks for counts instead of
// reporting a read, and so has an answer class of its own.
void TqReqUserMessage::queryMessageUnreadCount(std::vector<std::uint64_t> serverIds,
                                               const std::string& dialogId,
                                               const std::string& recordDomain,
                                               const std::string& org,
                                               TqRespCallback<TqRespQueryMessageUnreadCount> cb) {
    auto package = std::make_shared<TqPtclQueryMessageUnreadCount>();
    package->userMessageIdList = std::move(serverIds);
    package->dialogId = dialogId;
    package->recordDomain = recordDomain;
    request(std::move(package), org, std::move(cb));
}

namespace {

// The media pages differ only in their command code.
template <class Package>
std::shared_ptr<Package> mediaPage(const std::string& dialogId, const std::string& attachmentType,
                                   std::uint64_t serverId, std::int32_t count) {
    // Works for any packet class with these five fields; TqPtclQueryNewMsgs inherits them from
    // TqPtclQueryHistoryMsgs. The type of 1 makes attachmentType count, so the two are set
    // together.
    auto package = std::make_shared<Package>();
    package->dialogId = dialogId;
    package->userMessageId = serverId;
    package->type = 1;
    package->count = count;
    package->attachmentType = attachmentType;
    return package;
}

}  // namespace

void TqReqUserMessage::queryHistoryMedia(const std::string& dialogId,
                                         const std::string& attachmentType, std::uint64_t serverId,
                                         std::int32_t count, const std::string& org,
                                         TqRespCallback<TqRespQueryHistoryMsgs> cb) {
    request(mediaPage<TqPtclQueryHistoryMsgs>(dialogId, attachmentType, serverId, count), org,
            std::move(cb));
}

// Moves in the opposite direction to queryHistoryMedia() from the same kind of position: the
// packet class alone turns "before serverId" into "after serverId". Both share one answer class.
void TqReqUserMessage::queryNewMedia(const std::string& dialogId, const std::string& attachmentType,
                                     std::uint64_t serverId, std::int32_t count,
                                     const std::string& org,
                                     TqRespCallback<TqRespQueryHistoryMsgs> cb) {
    request(mediaPage<TqPtclQueryNewMsgs>(dialogId, attachmentType, serverId, count), org,
            std::move(cb));
}

// Pages by number, not by server id as the history queries do. With a pageSize of 20, pageNo 2
// asks for the second twenty messages; keep pageSize the same between calls or the pages will not
// line up.
void TqReqUserMessage::QueryCombinedMessage(std::uint64_t combinedMessageId, std::int32_t pageNo,
                                            std::int32_t pageSize, const std::string& org,
                                            TqRespCallback<TqRespQueryCombinedMessage> cb) {
    auto package = std::make_shared<TqPtclQueryCombinedMessage>();
    package->combinedMessageId = combinedMessageId;
    package->pageNo = pageNo;
    package->pageSize = pageSize;
    request(std::move(package), org, std::move(cb));
}

// The synchronisation's view: the same operations, their answers handed on
// as the base classes it reads.
void TqReqUserMessage::querySyncUserMessage(std::uint64_t lastSynchTime, std::int32_t batchSize,
                                            std::uint64_t beginTime, std::uint64_t maxId,
                                            const std::string& domain,
                                            TqRespCallback<TqRespSyncUserMessageBase> cb) {
    // The explicit conversion selects the typed overload. Passing cb unchanged would match this
    // very method and recurse without end. It works because a callback that accepts the base
    // answer can also be given the derived one.
    querySyncUserMessage(lastSynchTime, batchSize, beginTime, maxId, domain,
                         TqRespCallback<TqRespSyncUserMessage>(std::move(cb)));
}

void TqReqUserMessage::querySyncTopDialog(std::uint64_t lastSynchTime, const std::string& domain,
                                          TqRespCallback<TqRespDataBase> cb) {
    querySyncTopDialog(lastSynchTime, domain, TqRespCallback<TqRespSyncTopDialog>(std::move(cb)));
}

void TqReqUserMessage::queryPermanentDialogIdsOrg(const std::string& domain,
                                                  TqRespCallback<TqRespDataBase> cb) {
    // Here too the converted callback type is all that separates the two overloads, as domain and
    // org have the same type.
    queryPermanentDialogIdsOrg(domain,
                               TqRespCallback<TqRespQueryPermanentDialogIds>(std::move(cb)));
}

void TqReqUserMessage::queryDialogBeenReadOrg(const std::string& domain,
                                              TqRespCallback<TqRespDataBase> cb) {
    queryDialogBeenReadOrg(domain, TqRespCallback<TqRespQueryDialogBeenRead>(std::move(cb)));
}
