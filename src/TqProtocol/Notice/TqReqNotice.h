#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Notice/TqNoticeResponses.h"

class TqServiceManager;

// The protocol service of notices: the notice synchronisation (3002102) and
// one notice's detail (3002103), each on the organisation's session
// connection with its typed answer (see TqService for the pattern).
// Stateless; the caller keeps the synchronisation time ("syncNoticeTime").
class TqReqNotice final : public TqService {
public:
    static constexpr std::string_view getName() { return "TqReqNotice"; }
    std::string_view serviceName() const override { return getName(); }

    explicit TqReqNotice(std::shared_ptr<TqServiceTransport> transport);
    ~TqReqNotice() override;

    // Makes the service over the manager's transport and registers it.
    static void registerWith(TqServiceManager& manager);

    // 3002102: the notices changed since `lastQueryTime`.
    void querySyncNotice(std::uint64_t lastQueryTime, const std::string& org,
                         TqRespCallback<TqRespSynchNotice> cb);
    // 3002103: the notice `noticeId` of the organisation `noticeDomain`
    // (empty: the organisation asked).
    void queryNoticeDetail(std::uint64_t noticeId, const std::string& noticeDomain,
                           const std::string& org, TqRespCallback<TqRespQueryNoticeDetail> cb);
};
