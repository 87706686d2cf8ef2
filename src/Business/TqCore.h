#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "TqProtocol/Network/TqTlsContextFuture.h"
#include "TqProtocol/Util/TqQueue.h"

class TqBuzManager;
class TqClock;
class TqDNSCache;
class TqFrameworkTransport;
class TqIoLoop;
class TqPlatMgr;
class TqProtocolFramework;
class TqPtclNotifyDispatch;
class TqResponseRegistry;
class TqServiceManager;
class TqServiceManagerDelegate;
class TqUserDefaults;
namespace boost::asio::ssl {
class context;
}

// The owner of the process's objects. `main` makes one (a test fixture or
// a tool its own) before anything else, and everything below the windows is
// handed what it uses from it. It makes, in this order: the clock it is
// given (installed while it lives) and the queues (stage, service,
// protocol responses), the settings store, the network loop, the TLS trust,
// the DNS cache, the response registry and the protocol framework with its
// transport, the notification dispatcher (the connections' sink), the
// service manager with every service registered (its delegate set by the
// business manager, or given here) and the platform registry of the
// organisations' stores. It ends them in the reverse order: the
// connections are closed first, and nothing is kept past it.
//
// A core made with `installShared` answers the process-wide accessors
// (`TqServiceManager::instance()`, `TqPlatMgr::instance()`,
// `TqQueue::serviceQueue()`, `TqIoLoop::network()` …) while it lives; one
// made without it (a second client in a test) is reached only through its
// own accessors.
class TqCore {
public:
    struct Options {
        // Installed as the process's clock while the core lives (a test's
        // virtual clock); null keeps the clock installed now.
        std::shared_ptr<TqClock> clock;
        // Null: the process's settings store.
        TqUserDefaults* defaults = nullptr;
        // The writable location the platform registry keeps the
        // organisations' files under; empty: the application's data folder.
        std::filesystem::path dataLocation;
        // The TLS trust's deployment CA file; empty: $TQ_CA_FILE.
        std::string caFile;
        // The service manager's delegate until the business manager sets
        // its own (tests and tools).
        std::weak_ptr<TqServiceManagerDelegate> delegate;
        bool installShared = true;
    };

    explicit TqCore(Options options);
    TqCore() : TqCore(Options{}) {}
    ~TqCore();
    TqCore(const TqCore&) = delete;
    TqCore& operator=(const TqCore&) = delete;

    // The core that installed itself (a thin accessor for the windows).
    static TqCore& shared();

    TqQueue::Set& queues() const { return *queues_; }
    TqUserDefaults& defaults() const { return *defaults_; }
    TqIoLoop& network() const { return *network_; }
    // Waits for the context while it is still being made.
    std::shared_ptr<boost::asio::ssl::context> tlsContext() const { return tlsContext_.get(); }
    const std::shared_ptr<TqDNSCache>& dnsCache() const { return dnsCache_; }
    TqResponseRegistry& registry() const { return *registry_; }
    TqProtocolFramework& framework() const { return *framework_; }
    const std::shared_ptr<TqFrameworkTransport>& transport() const { return transport_; }
    TqPtclNotifyDispatch& dispatch() const { return *dispatch_; }
    TqServiceManager& serviceManager() const { return *serviceManager_; }
    TqPlatMgr& platMgr() const { return *platMgr_; }
    // The business manager over this core, made by `make` on the first
    // call. It ends with the core, after the connections closed and the
    // synchronisation runs stopped and before the stores it reads go, so
    // that a later core (a test's next client) never meets buses that
    // still point into this one.
    TqBuzManager& business(const std::function<std::shared_ptr<TqBuzManager>()>& make);

private:
    // What the process-wide accessors answer: the queues, loop, TLS trust
    // and DNS cache (lower), and the objects above them (upper).
    void installLower(bool on);
    void installUpper(bool on);

    const bool installed_;
    std::shared_ptr<TqClock> previousClock_;
    bool clockInstalled_ = false;
    std::unique_ptr<TqQueue::Set> queues_;
    TqUserDefaults* defaults_ = nullptr;
    std::unique_ptr<TqIoLoop> network_;
    TqTlsContextFuture tlsContext_;
    std::shared_ptr<TqDNSCache> dnsCache_;
    std::unique_ptr<TqResponseRegistry> registry_;
    std::unique_ptr<TqProtocolFramework> framework_;
    std::shared_ptr<TqFrameworkTransport> transport_;
    std::shared_ptr<TqPtclNotifyDispatch> dispatch_;
    std::unique_ptr<TqServiceManager> serviceManager_;
    std::unique_ptr<TqPlatMgr> platMgr_;
    std::mutex businessMutex_;
    std::shared_ptr<TqBuzManager> business_;
};
