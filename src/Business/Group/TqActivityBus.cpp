/*
 * Sends the query for a group's changed activities to the activity service and passes the answer
 * to the caller, with nothing written on the way.
 */
#include "Business/Group/TqActivityBus.h"

#include "Business/TqBusStoredRequest.h"
#include "TqProtocol/Activity/TqReqActivity.h"
#include "TqProtocol/Base/TqServiceManager.h"

TqActivityBus::TqActivityBus(TqServiceManager& serviceManager) : serviceManager_(serviceManager) {}

TqActivityBus::~TqActivityBus() = default;

void TqActivityBus::queryNewActivityWithDialogId(const std::string& dialogId,
                                                 std::uint64_t lastSynchTime, std::int32_t count,
                                                 std::int32_t category,
                                                 const std::shared_ptr<LocalOrganization>& org,
                                                 TqRespCallback<TqRespQueryNewActivity> cb) {
    // The last argument is the step that would store a successful answer; it is empty because
    // activities are not kept locally. The request closure copies `dialogId`, which is only a
    // reference here.
    tqBusAnsweredRequest(
        serviceManager_.findService<TqReqActivity>(), org, "queryNewActivityWithDialogId",
        std::move(cb),
        [=](TqReqActivity& service, const std::string& domain, auto answer) {
            service.queryNewActivityWithDialogId(dialogId, lastSynchTime, count, category, domain,
                                                 std::move(answer));
        },
        [](const TqRespQueryNewActivity&, const std::string&) {});
}
