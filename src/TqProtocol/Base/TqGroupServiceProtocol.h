#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Base/TqService.h"

// What the protocol layer reads of the answer of one group batch. The
// group service's own answer class derives from it, adds the commands it
// parses and answers their number in synchQunCmdCount().
class TqRespSyncGroupBase : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespSyncGroupBase, TqRespDataBase);

    // Where the next batch starts.
    std::int64_t serverSynchTime = 0;
    std::int64_t lastSynchTimeServer = 0;
    // How the end of the sequence is told: 0 by the batch's size and
    // lastSynchTimeServer, 1 by synchComplete.
    std::int32_t serverBatchSize = 0;
    std::int32_t synchComplete = 0;

    // The commands of the batch; here, the elements of the body's
    // "synchQunCmds".
    virtual std::size_t synchQunCmdCount() const { return bodyCommandCount_; }

    void parseBody(const nlohmann::ordered_json* body) override;

private:
    std::size_t bodyCommandCount_ = 0;
};

// The group service's operations that the protocol layer calls (the
// synchronisation). The group service implements it and registers under
// "TqReqGroup"; the service pattern as for TqUserMsgServiceProtocol.
class TqGroupServiceProtocol {
public:
    static constexpr std::string_view kServiceName = "TqReqGroup";

    virtual ~TqGroupServiceProtocol() = default;

    // One batch of at most `batchSize` groups changed since `lastSynchTime`,
    // continuing after `beginTime` and `maxId`; the request tells the server
    // that it may decide the end itself (serverBatchSize 1).
    virtual void querySyncGroup(std::uint64_t lastSynchTime, std::int32_t batchSize,
                                std::uint64_t beginTime, std::uint64_t maxId,
                                const std::string& domain,
                                TqRespCallback<TqRespSyncGroupBase> cb) = 0;
};
