#include "Business/TqCore.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "Business/ClientServerSyncTask.h"
#include "Business/TqBuzManager.h"
#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqIoLoop.h"
#include "Platform/TqSharedSlot.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Base/TqFrameworkTransport.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Network/SocketMaintainer.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Network/TqProtocolFramework.h"
#include "TqProtocol/Network/TqTlsClientContext.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/TqServicesRegistration.h"

namespace {

// How long the network loop may take to finish the closes of the last
// connections before it stops.
constexpr std::chrono::seconds kNetworkGrace(2);

std::string configuredCaFile(const std::string& given) {
    if (!given.empty()) {
        return given;
    }
    const char* configured = std::getenv(TqTlsClientContext::kCaFileVariable);
    return configured ? configured : "";
}

}  // namespace

TqCore::TqCore(Options options) : installed_(options.installShared) {
    if (options.clock) {
        previousClock_ = TqClock::install(options.clock);
        clockInstalled_ = true;
    }
    queues_ = std::make_unique<TqQueue::Set>();
    defaults_ = options.defaults ? options.defaults : &TqUserDefaults::standard();
    network_ = std::make_unique<TqIoLoop>("TqNetwork", 2);
    tlsContext_ = TqTlsClientContext::makeInBackground(configuredCaFile(options.caFile));
    dnsCache_ = std::make_shared<TqDNSCache>(*defaults_);

    registry_ = std::make_unique<TqResponseRegistry>();
    // The connections ask for the dispatcher and the delegate when they
    // need them; the manager that holds the delegate is made after the
    // framework, before any connection exists.
    auto managerDelegate =
        std::make_shared<std::function<std::shared_ptr<TqServiceManagerDelegate>()>>();
    auto sink = std::make_shared<std::weak_ptr<TqPtclNotifyDispatch>>();
    SocketConnection::Environment environment;
    environment.dnsCache = dnsCache_;
    environment.notifySink = [sink]() -> std::shared_ptr<TqPtclNotifySink> { return sink->lock(); };
    environment.delegate = [managerDelegate] {
        return *managerDelegate ? (*managerDelegate)() : nullptr;
    };
    environment.tlsContext = tlsContext_;
    environment.loop = network_.get();
    framework_ = std::make_unique<TqProtocolFramework>(std::move(environment));
    transport_ = std::make_shared<TqFrameworkTransport>(*framework_);

    dispatch_ = std::make_shared<TqPtclNotifyDispatch>(transport_, *registry_);
    dispatch_->registeNotifyProtocol();
    *sink = dispatch_;

    serviceManager_ = std::make_unique<TqServiceManager>(transport_, *dispatch_);
    *managerDelegate = serviceManager_->delegateLookup();
    if (!options.delegate.expired()) {
        serviceManager_->setDelegate(options.delegate);
    }
    tqRegisterServices(*serviceManager_);

    const std::string dataLocation = options.dataLocation.empty()
                                         ? TqPlatMgr::applicationSupportLocation()
                                         : options.dataLocation.string();
    platMgr_ = std::make_unique<TqPlatMgr>(*defaults_, dataLocation);

    if (installed_) {
        installUpper(true);
        installLower(true);
    }
}

TqCore::~TqCore() {
    if (installed_) {
        installUpper(false);
    }
    // No request leaves after this, and the connections close on their
    // own queues: once they have, every answer read before has been handed
    // to the protocol-response queue and none arrives later.
    transport_->shutdown();
    framework_->socketPool()->shutdown();
    // Large answers a connection read before its close are decoded on
    // another thread of the loop.
    network_->settle("the network's last answers");
    // A synchronisation run stores on threads of its own: it reaches
    // neither the framework nor the stores after this, though it goes on
    // until its work ends.
    ClientServerSyncTask::stopRunsOver(*platMgr_);
    // The answers run their blocks, which reach the business layer's
    // stores, before those go; then the work they and the windows queued
    // for the business layer (a draft saved at quit) still finds it and
    // its stores. What is queued later runs when the queues end and finds
    // neither.
    queues_->ptclResp->settle("the protocol answers");
    if (const auto service = queues_->service.nativeQueue()) {
        service->settle("the service queue");
    }
    {
        std::lock_guard lock(businessMutex_);
        business_.reset();
    }
    platMgr_.reset();
    serviceManager_.reset();
    dispatch_.reset();
    transport_.reset();
    framework_.reset();
    registry_.reset();
    network_->shutdown(kNetworkGrace);
    if (installed_) {
        // What is destroyed from here on no longer posts anywhere.
        installLower(false);
    }
    network_.reset();
    dnsCache_.reset();
    tlsContext_ = {};
    // What the queues still hold runs before their threads end.
    queues_.reset();
    if (clockInstalled_) {
        TqClock::install(std::move(previousClock_));
    }
}

TqCore& TqCore::shared() { return TqSharedSlot<TqCore>::get("TqCore"); }

TqBuzManager& TqCore::business(const std::function<std::shared_ptr<TqBuzManager>()>& make) {
    std::lock_guard lock(businessMutex_);
    if (!business_) {
        business_ = make();
    }
    return *business_;
}

void TqCore::installLower(bool on) {
    TqQueue::install(on ? queues_.get() : nullptr);
    TqIoLoop::installNetwork(on ? network_.get() : nullptr);
    TqTlsClientContext::installShared(on ? tlsContext_ : TqTlsContextFuture());
    TqDNSCache::installShared(on ? dnsCache_ : nullptr);
}

void TqCore::installUpper(bool on) {
    TqSharedSlot<TqResponseRegistry>::install(on ? registry_.get() : nullptr);
    TqSharedSlot<TqProtocolFramework>::install(on ? framework_.get() : nullptr);
    TqSharedSlot<TqPtclNotifyDispatch>::install(on ? dispatch_.get() : nullptr);
    TqSharedSlot<TqServiceManager>::install(on ? serviceManager_.get() : nullptr);
    TqSharedSlot<TqPlatMgr>::install(on ? platMgr_.get() : nullptr);
    TqSharedSlot<TqCore>::install(on ? this : nullptr);
}
