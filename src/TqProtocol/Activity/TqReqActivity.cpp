/*
 * Turns a dialog id and the query limits into an activity package and passes it to the base
 * service's request together with the organisation and the callback. The service keeps no state
 * between queries.
 */
#include "TqProtocol/Activity/TqReqActivity.h"

#include "TqProtocol/Activity/TqActivityPackets.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Util/CoreUtils.h"

TqReqActivity::TqReqActivity(std::shared_ptr<TqServiceTransport> transport)
    : TqService(std::move(transport)) {}

TqReqActivity::~TqReqActivity() = default;

void TqReqActivity::registerWith(TqServiceManager& manager) {
    manager.addService(std::make_shared<TqReqActivity>(manager.transport()));
}

void TqReqActivity::queryNewActivityWithDialogId(const std::string& dialogId,
                                                 std::uint64_t lastSynchTime, std::int32_t count,
                                                 std::int32_t category, const std::string& org,
                                                 TqRespCallback<TqRespQueryNewActivity> cb) {
    auto package = std::make_shared<TqPtclQueryNewActivity>();
    package->lastSynchTime = static_cast<std::int64_t>(lastSynchTime);
    package->count = count;
    std::string domain;
    package->qunId = static_cast<std::int64_t>(CoreUtils::groupIdFromDialogId(dialogId, domain));
    // Without a domain, recordDomain keeps what the base package gave it.
    if (!domain.empty()) {
        package->recordDomain = std::move(domain);
    }
    package->category = category;
    request(std::move(package), org, std::move(cb));
}
