#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Business/TqBaseBus.h"
#include "TqProtocol/Activity/TqActivityResponses.h"

class LocalOrganization;
class TqServiceManager;

// The business object of group activities (votes and the like), as the
// activity service reports them; it stores nothing. Created ninth by the
// business manager.
class TqActivityBus final : public TqBaseBus {
public:
    explicit TqActivityBus(TqServiceManager& serviceManager);
    ~TqActivityBus() override;

    // The group's activities changed since `lastSynchTime` (the group
    // notice window asks 0, count 0, category -1). The answer, whatever its
    // state code, reaches `cb` once on the main queue.
    void queryNewActivityWithDialogId(const std::string& dialogId, std::uint64_t lastSynchTime,
                                      std::int32_t count, std::int32_t category,
                                      const std::shared_ptr<LocalOrganization>& org,
                                      TqRespCallback<TqRespQueryNewActivity> cb);

private:
    TqServiceManager& serviceManager_;
};
