/*
 * Keeps the protocol services in a map by name and gives access to the file-transfer managers, the
 * synchronisation factory and the delegate. Services and the synchronisation factory share one
 * reader-writer lock, while the manager map and the delegate slot are shared objects with their
 * own mutexes. That lets the functions from resNetMgrLookup and delegateLookup keep working after
 * this object is gone. Lookups return shared pointers, so a result stays valid after the lock is
 * released or the service is replaced.
 */
#include "TqProtocol/Base/TqServiceManager.h"

#include "Platform/TqSharedSlot.h"
#include "TqProtocol/Base/TqContactServiceProtocol.h"
#include "TqProtocol/Base/TqGroupServiceProtocol.h"
#include "TqProtocol/Base/TqOrgServiceProtocol.h"
#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Base/TqUserMsgServiceProtocol.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/Util/QrLog.h"

std::shared_ptr<TqResNetMgrProtocol> TqResNetMgrMap::get(const std::string& domain) {
    if (domain.empty()) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (auto found = managers_.find(domain); found != managers_.end()) {
        return found->second;
    }
    // The factory runs under mutex_, so two threads asking for a new domain cannot both create a
    // manager. It must therefore not call back into this map, or it would deadlock.
    auto manager = factory_ ? factory_(domain) : nullptr;
    // A null result is not stored, so the next call for the domain asks the factory again.
    if (manager) {
        managers_.emplace(domain, manager);
    }
    return manager;
}

// Affects only domains without a manager so far; get returns stored ones before it looks at the
// factory.
void TqResNetMgrMap::setFactory(Factory factory) {
    std::lock_guard lock(mutex_);
    factory_ = std::move(factory);
}

// Shared between the manager and the functions of delegateLookup, so the mutex lives as long as
// the last of them.
struct TqServiceManager::DelegateSlot {
    std::mutex mutex;
    std::weak_ptr<TqServiceManagerDelegate> delegate;
};

TqServiceManager& TqServiceManager::instance() {
    return TqSharedSlot<TqServiceManager>::get("service manager");
}

// The dispatcher is kept by reference and must outlive the manager, whereas the transport is
// co-owned.
TqServiceManager::TqServiceManager(std::shared_ptr<TqServiceTransport> transport,
                                   TqPtclNotifyDispatch& dispatch)
    : transport_(std::move(transport)),
      dispatch_(dispatch),
      resNetMgrs_(std::make_shared<TqResNetMgrMap>()),
      delegate_(std::make_shared<DelegateSlot>()) {}

TqServiceManager::~TqServiceManager() = default;

void TqServiceManager::addService(std::shared_ptr<TqService> service) {
    if (!service) {
        return;
    }
    std::unique_lock lock(servicesMutex_);
    // insert_or_assign takes the pointer by reference, so std::move does not empty it before
    // serviceName() has been read, whatever the order of the arguments.
    services_.insert_or_assign(std::string(service->serviceName()), std::move(service));
}

std::shared_ptr<TqService> TqServiceManager::findServiceByName(std::string_view name) const {
    std::shared_lock lock(servicesMutex_);
    // The map's std::less<> comparator lets a string_view be looked up without building a
    // std::string.
    const auto found = services_.find(name);
    return found != services_.end() ? found->second : nullptr;
}

// Null both when nothing is stored under the key and when the stored service does not implement
// this interface; the same holds for the three getters below.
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

std::shared_ptr<SyncServiceProtocol> TqServiceManager::createSyncService() {
    // The factory is copied out and called without the lock, because it receives this manager and
    // may look up or add services, which takes servicesMutex_ again.
    SyncServiceFactory factory;
    {
        std::shared_lock lock(servicesMutex_);
        factory = syncServiceFactory_;
    }
    if (!factory) {
        TQLOG_ERROR("no synchronisation service registered");
        return nullptr;
    }
    return factory(*this);
}

void TqServiceManager::setSyncServiceFactory(SyncServiceFactory factory) {
    std::unique_lock lock(servicesMutex_);
    syncServiceFactory_ = std::move(factory);
}

TqPtclNotifyProtocol& TqServiceManager::getPtclNotifyProtocol() const { return dispatch_; }

std::shared_ptr<TqResNetMgrProtocol> TqServiceManager::getResNetMgr(const std::string& domain) {
    return resNetMgrs_->get(domain);
}

void TqServiceManager::setResNetMgrFactory(TqResNetMgrMap::Factory factory) {
    resNetMgrs_->setFactory(std::move(factory));
}

std::function<std::shared_ptr<TqResNetMgrProtocol>(const std::string&)>
TqServiceManager::resNetMgrLookup() const {
    return [managers = resNetMgrs_](const std::string& domain) { return managers->get(domain); };
}

std::shared_ptr<TqServiceManagerDelegate> TqServiceManager::delegate() const {
    // The lock covers only the promotion to a shared pointer; the caller then keeps the delegate
    // alive while using it.
    std::lock_guard lock(delegate_->mutex);
    return delegate_->delegate.lock();
}

void TqServiceManager::setDelegate(std::weak_ptr<TqServiceManagerDelegate> delegate) {
    {
        std::lock_guard lock(delegate_->mutex);
        // Copied rather than moved, since the same pointer is still needed for the log switches
        // after the lock is released.
        delegate_->delegate = delegate;
    }
    // The log front asks the same object whether to trace bodies.
    QrLog::setSwitches(std::move(delegate));
}

std::function<std::shared_ptr<TqServiceManagerDelegate>()> TqServiceManager::delegateLookup()
    const {
    // Capturing the slot rather than the current delegate means that functions handed out earlier
    // also see a later setDelegate.
    return [slot = delegate_] {
        std::lock_guard lock(slot->mutex);
        return slot->delegate.lock();
    };
}
