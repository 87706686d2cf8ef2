/*
 * Builds one client's protocol stack and logs it in. A push travels from a connection through the
 * counting sink to the dispatcher, while requests go through the service manager. The framework is
 * built before the manager, so the delegate lookup is filled in afterwards through a shared cell.
 */
#include "e2e/TqE2eServiceClient.h"

#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Network/SocketMaintainer.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "e2e/TqE2eCompletion.h"

void TqE2eCountingSink::dispatchPtclNotify(const std::shared_ptr<TqResponsePackage>& package,
                                           const std::string& domain) {
    dispatch->dispatchPtclNotify(package, domain);
    // Counted only after the dispatcher returns, so a test that sees the number rise knows the
    // dispatch call is over.
    ++finished;
}

SocketConnection::Environment TqE2eCountingSink::environment(
    std::shared_ptr<TqDNSCache> dnsCache, const std::shared_ptr<TqE2eCountingSink>& sink,
    std::function<std::shared_ptr<TqServiceManagerDelegate>()> delegate) {
    SocketConnection::Environment environment;
    environment.dnsCache = std::move(dnsCache);
    // Once the sink is gone, lock() gives null instead of keeping it alive.
    environment.notifySink = [weak = std::weak_ptr<TqE2eCountingSink>(sink)] {
        return std::static_pointer_cast<TqPtclNotifySink>(weak.lock());
    };
    environment.delegate = std::move(delegate);
    return environment;
}

TqE2eServiceClient::TqE2eServiceClient(std::shared_ptr<TqDNSCache> dnsCache)
    : sink_(std::make_shared<TqE2eCountingSink>()),
      delegate_(std::make_shared<std::function<std::shared_ptr<TqServiceManagerDelegate>()>>()) {
    // The cell is read at each call, not copied now: it gives null until the manager's lookup is
    // stored below.
    framework_ = std::make_unique<TqProtocolFramework>(TqE2eCountingSink::environment(
        std::move(dnsCache), sink_, [cell = delegate_] { return *cell ? (*cell)() : nullptr; }));
    transport_ = std::make_shared<TqFrameworkTransport>(*framework_);
    dispatch_ = std::make_shared<TqPtclNotifyDispatch>(transport_, registry_);
    dispatch_->registeNotifyProtocol();
    sink_->dispatch = dispatch_;
    manager_ = std::make_unique<TqServiceManager>(transport_, *dispatch_);
    *delegate_ = manager_->delegateLookup();
    tqRegisterServices(*manager_);
}

TqE2eServiceClient::~TqE2eServiceClient() {
    // Runs before the members are destroyed, while the sink, dispatcher and manager still exist.
    for (const auto& domain : framework_->socketPool()->domains()) {
        framework_->socketPool()->closeSessionSocket(domain);
    }
}

std::int32_t TqE2eServiceClient::login(const std::string& mobile,
                                       const std::shared_ptr<TqOrganization>& org) {
    // Blocks while running the main loop; after 60 seconds without an answer the test fails and a
    // default response supplies the code.
    TqE2eCompletion<TqRespLoginMobilePassword> answer;
    manager_->getAccountService()->loginWithMobile(mobile, "demo1234", std::nullopt, std::nullopt,
                                                   std::nullopt, org, answer.callback());
    return answer.get()->stateCode;
}
