#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "TqProtocol/Base/TqService.h"

class SyncServiceProtocol;
class TqAccountServiceProtocol;
class TqContactServiceProtocol;
class TqGroupServiceProtocol;
class TqOrgServiceProtocol;
class TqPtclNotifyDispatch;
class TqPtclNotifyProtocol;
class TqReqAccount;
class TqResNetMgrProtocol;
class TqServiceManagerDelegate;
class TqServiceTransport;
class TqUserMsgServiceProtocol;

// The file-transfer manager of each domain, made on first use by the
// factory the file-transfer layer installs; a manager once made stays.
class TqResNetMgrMap {
public:
    using Factory = std::function<std::shared_ptr<TqResNetMgrProtocol>(const std::string& domain)>;

    // Null for an empty domain and while no factory is installed.
    std::shared_ptr<TqResNetMgrProtocol> get(const std::string& domain);
    void setFactory(Factory factory);

private:
    std::mutex mutex_;
    Factory factory_;
    std::map<std::string, std::shared_ptr<TqResNetMgrProtocol>> managers_;
};

// The one object through which the business layer reaches the protocol
// layer and is called back: the registry of protocol services (one
// stateless service per area, keyed by its getName()), the file-transfer
// manager of each domain, the notification dispatcher and the delegate.
// Every area's service, the account and synchronisation services included,
// is added by its own folder's registerWith, which the service layers'
// registration function (tqRegisterServices of tq_services) calls; the
// owner of the process's objects (TqCore) calls it before any business
// object exists. This layer itself names no service.
class TqServiceManager {
public:
    // The manager of the process's TqCore (a thin accessor for the windows;
    // everything below them is handed its manager).
    static TqServiceManager& instance();

    // A manager over a given transport and dispatcher, with no service yet.
    TqServiceManager(std::shared_ptr<TqServiceTransport> transport, TqPtclNotifyDispatch& dispatch);
    ~TqServiceManager();
    TqServiceManager(const TqServiceManager&) = delete;
    TqServiceManager& operator=(const TqServiceManager&) = delete;

    // Stores the service under its serviceName(), replacing one stored
    // under the same key.
    void addService(std::shared_ptr<TqService> service);
    // The service stored under the key, or null.
    std::shared_ptr<TqService> findServiceByName(std::string_view name) const;
    // The service of class T (its getName() as key), or null.
    template <class T>
    std::shared_ptr<T> findService() const {
        return std::dynamic_pointer_cast<T>(findServiceByName(T::getName()));
    }

    // The account service (callers include its header).
    template <class Account = TqReqAccount>
    std::shared_ptr<Account> getAccountService() const {
        return findService<Account>();
    }
    // The account service as the synchronisation and the business layer
    // see it (callers include its header).
    template <class Protocol = TqAccountServiceProtocol>
    std::shared_ptr<Protocol> getAccountServiceProtocol() const {
        return std::dynamic_pointer_cast<Protocol>(findServiceByName(Protocol::kServiceName));
    }
    // The services of the message, directory and contact areas, typed by
    // what the protocol layer asks of them; null until their layer has
    // registered them.
    std::shared_ptr<TqUserMsgServiceProtocol> getUserMsgServiceProtocol() const;
    std::shared_ptr<TqOrgServiceProtocol> getOrgServiceProtocol() const;
    std::shared_ptr<TqContactServiceProtocol> getContactServiceProtocol() const;
    std::shared_ptr<TqGroupServiceProtocol> getGroupServiceProtocol() const;

    // A new synchronisation service on every call, over the services
    // registered now; the caller owns it, for one run. Null until the
    // synchronisation's folder has registered its factory.
    std::shared_ptr<SyncServiceProtocol> createSyncService();
    using SyncServiceFactory =
        std::function<std::shared_ptr<SyncServiceProtocol>(TqServiceManager&)>;
    void setSyncServiceFactory(SyncServiceFactory factory);

    // Where the business objects register their notification handlers.
    TqPtclNotifyProtocol& getPtclNotifyProtocol() const;

    // What the registration functions of the service layers build on: the
    // transport their services send through, and the dispatcher whose
    // table their notification classes join.
    const std::shared_ptr<TqServiceTransport>& transport() const { return transport_; }
    TqPtclNotifyDispatch& notifyDispatch() const { return dispatch_; }

    // The domain's file-transfer manager, created on first use through the
    // installed factory; null for an empty domain and while no factory is
    // installed (the file-transfer layer installs it at start-up). Two
    // threads asking for a new domain get the same manager.
    std::shared_ptr<TqResNetMgrProtocol> getResNetMgr(const std::string& domain);
    void setResNetMgrFactory(TqResNetMgrMap::Factory factory);
    // getResNetMgr as a function that services keep; it holds the map, not
    // the manager.
    std::function<std::shared_ptr<TqResNetMgrProtocol>(const std::string&)> resNetMgrLookup() const;

    // The business layer, held weakly and fetched at each use; null while
    // none is set. Setting it also makes it the log front's switches.
    std::shared_ptr<TqServiceManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<TqServiceManagerDelegate> delegate);
    // delegate() as a function that connections and workers keep; it holds
    // the slot, not the manager.
    std::function<std::shared_ptr<TqServiceManagerDelegate>()> delegateLookup() const;

private:
    struct DelegateSlot;

    std::shared_ptr<TqServiceTransport> transport_;
    TqPtclNotifyDispatch& dispatch_;
    std::shared_ptr<TqResNetMgrMap> resNetMgrs_;
    std::shared_ptr<DelegateSlot> delegate_;
    mutable std::shared_mutex servicesMutex_;
    std::map<std::string, std::shared_ptr<TqService>, std::less<>> services_;
    SyncServiceFactory syncServiceFactory_;
};
