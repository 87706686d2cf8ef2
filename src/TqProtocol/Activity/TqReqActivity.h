#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TqProtocol/Activity/TqActivityResponses.h"
#include "TqProtocol/Base/TqService.h"

class TqServiceManager;

// The protocol service of group activities: one query (10105) on the
// organisation's session connection and its typed answer (see TqService for
// the pattern). The client only reads activities. Stateless.
class TqReqActivity final : public TqService {
public:
    static constexpr std::string_view getName() { return "TqReqActivity"; }
    std::string_view serviceName() const override { return getName(); }

    explicit TqReqActivity(std::shared_ptr<TqServiceTransport> transport);
    ~TqReqActivity() override;

    // Makes the service over the manager's transport and registers it.
    static void registerWith(TqServiceManager& manager);

    // 10105: at most `count` activities of `category` in the group of
    // `dialogId` ("Qun-<id>@<domain>", whose id and domain travel; any other
    // dialog id asks for group 0) changed since `lastSynchTime`.
    void queryNewActivityWithDialogId(const std::string& dialogId, std::uint64_t lastSynchTime,
                                      std::int32_t count, std::int32_t category,
                                      const std::string& org,
                                      TqRespCallback<TqRespQueryNewActivity> cb);
};
