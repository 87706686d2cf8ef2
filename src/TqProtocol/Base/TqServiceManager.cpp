#include "TqProtocol/Base/TqServiceManager.h"

#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqContactServiceProtocol.h"
#include "TqProtocol/Base/TqFrameworkTransport.h"
#include "TqProtocol/Base/TqGroupServiceProtocol.h"
#include "TqProtocol/Base/TqOrgServiceProtocol.h"
#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Base/TqUserMsgServiceProtocol.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/SyncService/TqSyncService.h"

std::shared_ptr<TqResNetMgrProtocol> TqResNetMgrMap::get(const std::string& domain) {
    if (domain.empty()) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (auto found = managers_.find(domain); found != managers_.end()) {
        return found->second;
    }
    auto manager = factory_ ? factory_(domain) : nullptr;
    if (manager) {
        managers_.emplace(domain, manager);
    }
    return manager;
}

void TqResNetMgrMap::setFactory(Factory factory) {
    std::lock_guard lock(mutex_);
    factory_ = std::move(factory);
}

TqServiceManager& TqServiceManager::instance() {
    // Never destroyed: services may answer until the process ends. The
    // dispatcher and its table exist before any connection delivers.
    static auto* manager =
        new TqServiceManager(TqFrameworkTransport::shared(), TqPtclNotifyDispatch::shared());
    return *manager;
}

void serviceManagerSetDelegate(std::weak_ptr<TqServiceManagerDelegate> delegate) {
    TqServiceManager::instance().setDelegate(std::move(delegate));
}

TqServiceManager& serviceManagerShared() { return TqServiceManager::instance(); }

TqServiceManager::TqServiceManager(std::shared_ptr<TqServiceTransport> transport,
                                   TqPtclNotifyDispatch& dispatch)
    : transport_(std::move(transport)),
      dispatch_(dispatch),
      resNetMgrs_(std::make_shared<TqResNetMgrMap>()) {
    auto account = std::make_shared<TqReqAccount>(
        transport_,
        [managers = resNetMgrs_](const std::string& domain) { return managers->get(domain); });
    account->installNotifyChecks(dispatch_);
    addService(std::move(account));
}

TqServiceManager::~TqServiceManager() = default;

void TqServiceManager::addService(std::shared_ptr<TqService> service) {
    if (!service) {
        return;
    }
    std::unique_lock lock(servicesMutex_);
    services_.insert_or_assign(std::string(service->serviceName()), std::move(service));
}

std::shared_ptr<TqService> TqServiceManager::findServiceByName(std::string_view name) const {
    std::shared_lock lock(servicesMutex_);
    const auto found = services_.find(name);
    return found != services_.end() ? found->second : nullptr;
}

std::shared_ptr<TqReqAccount> TqServiceManager::getAccountService() const {
    return findService<TqReqAccount>();
}

std::shared_ptr<TqAccountServiceProtocol> TqServiceManager::getAccountServiceProtocol() const {
    return getAccountService();
}

std::shared_ptr<TqUserMsgServiceProtocol> TqServiceManager::getUserMsgServiceProtocol() const {
    return std::dynamic_pointer_cast<TqUserMsgServiceProtocol>(
        findServiceByName(TqUserMsgServiceProtocol::kServiceName));
}

std::shared_ptr<TqOrgServiceProtocol> TqServiceManager::getOrgServiceProtocol() const {
    return std::dynamic_pointer_cast<TqOrgServiceProtocol>(
        findServiceByName(TqOrgServiceProtocol::kServiceName));
}

std::shared_ptr<TqContactServiceProtocol> TqServiceManager::getContactServiceProtocol() const {
    return std::dynamic_pointer_cast<TqContactServiceProtocol>(
        findServiceByName(TqContactServiceProtocol::kServiceName));
}

std::shared_ptr<TqGroupServiceProtocol> TqServiceManager::getGroupServiceProtocol() const {
    return std::dynamic_pointer_cast<TqGroupServiceProtocol>(
        findServiceByName(TqGroupServiceProtocol::kServiceName));
}

std::shared_ptr<SyncServiceProtocol> TqServiceManager::createSyncService() const {
    TqSyncService::Neighbours neighbours;
    neighbours.account = getAccountServiceProtocol();
    neighbours.userMsg = getUserMsgServiceProtocol();
    neighbours.org = getOrgServiceProtocol();
    neighbours.contact = getContactServiceProtocol();
    neighbours.group = getGroupServiceProtocol();
    neighbours.resNetMgr = [managers = resNetMgrs_](const std::string& domain) {
        return managers->get(domain);
    };
    neighbours.managerDelegate = [] { return TqServiceManagerDelegateHolder::current(); };
    return std::make_shared<TqSyncService>(transport_, std::move(neighbours));
}

TqPtclNotifyProtocol& TqServiceManager::getPtclNotifyProtocol() const { return dispatch_; }

std::shared_ptr<TqResNetMgrProtocol> TqServiceManager::getResNetMgr(const std::string& domain) {
    return resNetMgrs_->get(domain);
}

void TqServiceManager::setResNetMgrFactory(TqResNetMgrMap::Factory factory) {
    resNetMgrs_->setFactory(std::move(factory));
}

std::shared_ptr<TqServiceManagerDelegate> TqServiceManager::delegate() const {
    return TqServiceManagerDelegateHolder::current();
}

void TqServiceManager::setDelegate(std::weak_ptr<TqServiceManagerDelegate> delegate) {
    TqServiceManagerDelegateHolder::set(std::move(delegate));
}
