#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Base/TqUserMsgServiceProtocol.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"

class TqModelUserMessage;
class TqServiceManager;

// The protocol service of the message area: seventeen operations, each one
// request of TqUserMessagePackets.h on the organisation's session
// connection and its typed answer (see TqService for the pattern: -13 at
// once without a route, otherwise exactly once on the protocol-response
// queue; a body without state code answers -14). It keeps no state:
// batching, paging positions and storing are its callers' work.
//
// `org` is the organisation's domain; server ids and times are unsigned
// 64-bit, counts and page numbers 32-bit.
class TqReqUserMessage final : public TqService, public TqUserMsgServiceProtocol {
public:
    static constexpr std::string_view getName() { return "TqReqUserMessage"; }
    std::string_view serviceName() const override { return getName(); }

    explicit TqReqUserMessage(std::shared_ptr<TqServiceTransport> transport);
    ~TqReqUserMessage() override;

    // Makes the service over the manager's transport and registers it, its
    // five notification classes under their command codes and the
    // acknowledgements of 5201 and 5202.
    static void registerWith(TqServiceManager& manager);

    // 4102: one batch of at most `batchSize` messages changed since
    // `lastSynchTime`, continuing after `beginTime` and `maxId`.
    void querySyncUserMessage(std::uint64_t lastSynchTime, std::int32_t batchSize,
                              std::uint64_t beginTime, std::uint64_t maxId, const std::string& org,
                              TqRespCallback<TqRespSyncUserMessage> cb);
    // 5104: `count` messages of the dialog before the server id.
    void queryHistoryMsgs(const std::string& dialogId, std::uint64_t serverId, std::int32_t count,
                          const std::string& org, TqRespCallback<TqRespQueryHistoryMsgs> cb);
    // 5101: sends the message, with its client record id as transaction id.
    void sendMessage(const TqModelUserMessage& message, std::int32_t sendMode,
                     const std::string& org, TqRespCallback<TqRespSendInstantMessage> cb);
    // 5110.
    void deleteQunMessages(std::vector<std::uint64_t> serverIds, const std::string& dialogId,
                           const std::string& recordDomain, const std::string& org,
                           TqRespCallback<TqRespDataBase> cb);
    // 5117.
    void queryUserDialog(std::vector<std::string> dialogIds, const std::string& org,
                         TqRespCallback<TqRespQueryUserDialog> cb);
    // 4107.
    void querySyncTopDialog(std::uint64_t lastSynchTime, const std::string& org,
                            TqRespCallback<TqRespSyncTopDialog> cb);
    // 5114 and 5115.
    void addTopDialog(const std::string& dialogId, const std::string& org,
                      TqRespCallback<TqRespAddTopDialog> cb);
    void deleteTopDialog(const std::string& dialogId, const std::string& org,
                         TqRespCallback<TqRespDeleteTopDialog> cb);
    // 5118.
    void queryPermanentDialogIdsOrg(const std::string& org,
                                    TqRespCallback<TqRespQueryPermanentDialogIds> cb);
    // 5119, without a dialog list.
    void queryDialogBeenReadOrg(const std::string& org,
                                TqRespCallback<TqRespQueryDialogBeenRead> cb);
    // 5116.
    void markDialogBeenRead(const std::string& dialogId, std::uint64_t serverId,
                            const std::string& org, TqRespCallback<TqRespDataBase> cb);
    // 5121, with the message's own record domain.
    void revokeMessageWithServerId(std::uint64_t serverId, const std::string& recordDomain,
                                   const std::string& org, TqRespCallback<TqRespDataBase> cb);
    // 5127.
    void modifyMessageBeenReadIdList(std::vector<std::uint64_t> serverIds,
                                     const std::string& dialogId, const std::string& recordDomain,
                                     const std::string& org, TqRespCallback<TqRespDataBase> cb);
    // 5128.
    void queryMessageUnreadCount(std::vector<std::uint64_t> serverIds, const std::string& dialogId,
                                 const std::string& recordDomain, const std::string& org,
                                 TqRespCallback<TqRespQueryMessageUnreadCount> cb);
    // 5104 and 5105 for attachments of one type ("doc" or "image"): before
    // the server id, or after it.
    void queryHistoryMedia(const std::string& dialogId, const std::string& attachmentType,
                           std::uint64_t serverId, std::int32_t count, const std::string& org,
                           TqRespCallback<TqRespQueryHistoryMsgs> cb);
    void queryNewMedia(const std::string& dialogId, const std::string& attachmentType,
                       std::uint64_t serverId, std::int32_t count, const std::string& org,
                       TqRespCallback<TqRespQueryHistoryMsgs> cb);
    // 5129: a page (from 1) of a merged chat record's messages.
    void QueryCombinedMessage(std::uint64_t combinedMessageId, std::int32_t pageNo,
                              std::int32_t pageSize, const std::string& org,
                              TqRespCallback<TqRespQueryCombinedMessage> cb);

    // What the synchronisation asks, answered with the same classes.
    void querySyncUserMessage(std::uint64_t lastSynchTime, std::int32_t batchSize,
                              std::uint64_t beginTime, std::uint64_t maxId,
                              const std::string& domain,
                              TqRespCallback<TqRespSyncUserMessageBase> cb) override;
    void querySyncTopDialog(std::uint64_t lastSynchTime, const std::string& domain,
                            TqRespCallback<TqRespDataBase> cb) override;
    void queryPermanentDialogIdsOrg(const std::string& domain,
                                    TqRespCallback<TqRespDataBase> cb) override;
    void queryDialogBeenReadOrg(const std::string& domain,
                                TqRespCallback<TqRespDataBase> cb) override;
};
