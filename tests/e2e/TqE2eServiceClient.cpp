#include "e2e/TqE2eServiceClient.h"

#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Network/SocketMaintainer.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "e2e/TqE2eCompletion.h"

void TqE2eServiceClient::CountingSink::dispatchPtclNotify(
    const std::shared_ptr<TqResponsePackage>& package, const std::string& domain) {
    dispatch->dispatchPtclNotify(package, domain);
    ++finished;
}

TqE2eServiceClient::TqE2eServiceClient(std::shared_ptr<TqDNSCache> dnsCache)
    : sink_(std::make_shared<CountingSink>()) {
    framework_ = std::make_unique<TqProtocolFramework>(SocketConnection::Environment{
        std::move(dnsCache), [sink = std::weak_ptr<CountingSink>(sink_)] {
            return std::static_pointer_cast<TqPtclNotifySink>(sink.lock());
        }});
    transport_ = std::make_shared<TqFrameworkTransport>(*framework_);
    dispatch_ = std::make_shared<TqPtclNotifyDispatch>(transport_, registry_);
    dispatch_->registeNotifyProtocol();
    sink_->dispatch = dispatch_;
    manager_ = std::make_unique<TqServiceManager>(transport_, *dispatch_);
    tqRegisterServices(*manager_);
}

TqE2eServiceClient::~TqE2eServiceClient() {
    for (const auto& domain : framework_->socketPool()->domains()) {
        framework_->socketPool()->closeSessionSocket(domain);
    }
}

std::int32_t TqE2eServiceClient::login(const std::string& mobile,
                                       const std::shared_ptr<TqOrganization>& org) {
    TqE2eCompletion<TqRespLoginMobilePassword> answer;
    manager_->getAccountService()->loginWithMobile(mobile, "demo1234", std::nullopt, std::nullopt,
                                                   std::nullopt, org, answer.callback());
    return answer.get()->stateCode;
}
