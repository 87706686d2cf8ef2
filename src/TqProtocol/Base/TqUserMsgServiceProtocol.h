#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Base/TqService.h"

// What the protocol layer reads of the answer of one message batch. The
// message service's own answer class derives from it, adds the commands
// and read marks it parses, and answers their number in
// synchUserMessageCmdCount().
class TqRespSyncUserMessageBase : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespSyncUserMessageBase, TqRespDataBase);

    // Where the next batch starts.
    std::uint64_t serverSynchTime = 0;
    // 0 when the server has nothing beyond this batch.
    std::uint64_t lastSynchTimeServer = 0;

    // The commands of the batch; here, the elements of the body's
    // "synchUserMessageCmds".
    virtual std::size_t synchUserMessageCmdCount() const { return bodyCommandCount_; }

    void parseBody(const nlohmann::ordered_json* body) override;

private:
    std::size_t bodyCommandCount_ = 0;
};

// The message service's operations that the protocol layer calls (the
// synchronisation). The message service implements it and registers under
// "TqReqUserMessage". Each operation follows the service pattern: without
// a route the block is answered at once on the caller's thread with -13;
// otherwise exactly once on the protocol-response queue. The item answers
// are objects of the operation's own response class, handed on unchanged.
class TqUserMsgServiceProtocol {
public:
    static constexpr std::string_view kServiceName = "TqReqUserMessage";

    virtual ~TqUserMsgServiceProtocol() = default;

    // One batch of at most `batchSize` messages changed since
    // `lastSynchTime`, continuing after `beginTime` and `maxId`.
    virtual void querySyncUserMessage(std::uint64_t lastSynchTime, std::int32_t batchSize,
                                      std::uint64_t beginTime, std::uint64_t maxId,
                                      const std::string& domain,
                                      TqRespCallback<TqRespSyncUserMessageBase> cb) = 0;
    // The pinned dialogs changed since `lastSynchTime`.
    virtual void querySyncTopDialog(std::uint64_t lastSynchTime, const std::string& domain,
                                    TqRespCallback<TqRespDataBase> cb) = 0;
    virtual void queryPermanentDialogIdsOrg(const std::string& domain,
                                            TqRespCallback<TqRespDataBase> cb) = 0;
    // How far each dialog has been read.
    virtual void queryDialogBeenReadOrg(const std::string& domain,
                                        TqRespCallback<TqRespDataBase> cb) = 0;
};
