/*
 * Routes outgoing packages to per-domain connections and drives those connections through opens,
 * resets and closes. Both send calls funnel into sendRawPackage, which fills the package and lets
 * findOrCreate pick, make and open the connection under the table's lock. Bulk operations copy the
 * matching shared pointers under that lock and call the connections after releasing it. Network
 * reports hop onto the pool's serial queue, where the last status acted on decides whether
 * connections are reset before they are opened. Detached connections are remembered weakly so that
 * shutdown can still close them.
 */
#include "TqProtocol/Network/SocketMaintainer.h"

#include <algorithm>

#include "Platform/TqIoLoop.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Network/KwSocket.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"

std::shared_ptr<SocketMaintainer> SocketMaintainer::make(
    SocketConnection::Environment environment) {
    // The constructor is private, so std::make_shared cannot reach it.
    auto pool = std::shared_ptr<SocketMaintainer>(new SocketMaintainer(std::move(environment)));
    // Registration uses weak_from_this(), which stays empty until a shared_ptr owns the object, so
    // it cannot move into the constructor.
    pool->registerForNetworkReachabilityNotifications();
    return pool;
}

// The queue's initialiser reads environment_, not the moved-from parameter. This relies on
// environment_ being declared before maintainerQueue_ in the class.
SocketMaintainer::SocketMaintainer(SocketConnection::Environment environment)
    : environment_(std::move(environment)),
      maintainerQueue_(std::make_shared<TqStrandQueue>(
          "TqQSocketMaintainer", environment_.loop ? *environment_.loop : TqIoLoop::network())) {
    if (!environment_.dnsCache) {
        environment_.dnsCache = TqDNSCache::sharedDNSCache();
    }
}

SocketMaintainer::~SocketMaintainer() = default;

void SocketMaintainer::registerForNetworkReachabilityNotifications() {
    // The observer holds the pool weakly, so a subscription cannot keep the pool alive, and a
    // report that comes after its end does nothing.
    std::weak_ptr<SocketMaintainer> weak = weak_from_this();
    reach_ = TqNetworkMonitor::shared().observe([weak](const TqNetworkStatus& status) {
        if (auto self = weak.lock()) {
            self->reachabilityChanged(status);
        }
    });
}

bool SocketMaintainer::sendPackage(std::shared_ptr<TqRequestPackage> package,
                                   const std::shared_ptr<TqOrganization>& org,
                                   TqResponseBlock block) {
    return sendRawPackage(std::move(package), std::move(block), kSocketTypeSession, org);
}

bool SocketMaintainer::sendShortSessionPackage(std::shared_ptr<TqRequestPackage> package,
                                               const std::shared_ptr<TqOrganization>& org,
                                               TqResponseBlock block) {
    return sendRawPackage(std::move(package), std::move(block), kSocketTypeShortSession, org);
}

bool SocketMaintainer::sendRawPackage(std::shared_ptr<TqRequestPackage> package,
                                      TqResponseBlock block, std::int32_t socketType,
                                      const std::shared_ptr<TqOrganization>& org) {
    if (!package || !org) {
        TQLOG_ERROR("sendRawPackage without %s", package ? "organisation" : "package");
        // A missing package or organisation is reported through the block alone; the return value
        // stays true, so callers cannot detect the failure from it.
        block.answer(TqResponsePackage::makeState(tq::kStateNetworkError, std::nullopt));
        return true;
    }
    // One snapshot of the profile for the whole package.
    const auto info = org->info();
    static const std::string kNoDomain;
    // Both branches are lvalues, so this binds without a copy. The reference may point into the
    // profile, which info keeps in place until the send is done.
    const std::string& domain = info->tuqoraDomain ? *info->tuqoraDomain : kNoDomain;
    package->sessionId = org->sessionId();
    // A record domain set by the caller is kept, while the session id and organisation id are
    // overwritten on each send.
    if (!package->recordDomain) {
        package->recordDomain = domain;
    }
    package->orgId = static_cast<std::uint64_t>(info->orgId);
    findOrCreate(org, domain, socketType, false)->sendPackage(std::move(package), std::move(block));
    return true;
}

std::shared_ptr<SocketConnection> SocketMaintainer::addSocketConnection(
    const std::shared_ptr<TqOrganization>& org, std::int32_t socketType) {
    return findOrCreate(org, org->domain(), socketType, true);
}

// Lookup and insertion share one hold of the lock, which is what keeps a domain at one connection
// per type. With only a type 0 connection present, a request for type 1 matches nothing and
// appends a second connection; the next request for type 1 gets that one back.
std::shared_ptr<SocketConnection> SocketMaintainer::findOrCreate(
    const std::shared_ptr<TqOrganization>& org, const std::string& domain, std::int32_t socketType,
    bool openAlways) {
    std::shared_ptr<SocketConnection> connection;
    {
        std::lock_guard lock(mutex_);
        auto& connections = sockets_[domain];
        for (const auto& candidate : connections) {
            if (candidate->socketType() == socketType) {
                connection = candidate;
                break;
            }
        }
        if (!connection) {
            // The organisation is used only here: a connection found in the table is returned
            // without being handed the caller's org.
            connection = SocketConnection::make(org, socketType, environment_);
            connections.push_back(connection);
        }
        // Inside the lock: a close of the domain cannot come between the
        // lookup and the open, and calls keep their order on the connection.
        // A send skips the open while a proxy is at work: a connection that
        // lost it meanwhile opens again for the package itself.
        if (openAlways || !connection->hasProxy()) {
            connection->openSocket();
        }
    }
    return connection;
}

std::shared_ptr<SocketConnection> SocketMaintainer::findSocketConnection(
    const std::string& domain, std::int32_t socketType) const {
    std::lock_guard lock(mutex_);
    // Uses find because operator[] would add an empty entry, and domains() would then list a
    // domain that has no connection.
    auto found = sockets_.find(domain);
    if (found == sockets_.end()) {
        return nullptr;
    }
    for (const auto& connection : found->second) {
        if (connection->socketType() == socketType) {
            return connection;
        }
    }
    return nullptr;
}

// The copy lets callers use the connections with the lock free, and its shared pointers keep them
// alive if the domain is detached meanwhile.
std::vector<std::shared_ptr<SocketConnection>> SocketMaintainer::connectionsOf(
    const std::string& domain) const {
    std::lock_guard lock(mutex_);
    auto found = sockets_.find(domain);
    return found == sockets_.end() ? std::vector<std::shared_ptr<SocketConnection>>{}
                                   : found->second;
}

std::vector<std::shared_ptr<SocketConnection>> SocketMaintainer::allConnections() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<SocketConnection>> all;
    for (const auto& [domain, connections] : sockets_) {
        all.insert(all.end(), connections.begin(), connections.end());
    }
    return all;
}

std::vector<std::string> SocketMaintainer::domains() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [domain, connections] : sockets_) {
        out.push_back(domain);
    }
    return out;
}

void SocketMaintainer::openSessionSocket(const std::string& domain) {
    for (const auto& connection : connectionsOf(domain)) {
        connection->openSocket();
    }
}

void SocketMaintainer::openAllSessionSocket() {
    for (const auto& connection : allConnections()) {
        connection->openSocket();
    }
}

void SocketMaintainer::resetSessionSocket(const std::string& domain) {
    for (const auto& connection : connectionsOf(domain)) {
        connection->resetSocket();
    }
}

void SocketMaintainer::resetAllSessionSocket() {
    for (const auto& connection : allConnections()) {
        connection->resetSocket();
    }
}

void SocketMaintainer::closeSessionSocket(const std::string& domain) {
    // The trailing call runs the returned closer at once, after detachSessionSocket has released
    // the lock.
    detachSessionSocket(domain)();
}

// The closer captures the connections themselves, not the domain. If A is detached and B is then
// made for the same domain, running the closer closes A and leaves B open. For an unknown domain
// the closer does nothing.
std::function<void()> SocketMaintainer::detachSessionSocket(const std::string& domain) {
    std::vector<std::shared_ptr<SocketConnection>> detached;
    {
        std::lock_guard lock(mutex_);
        auto found = sockets_.find(domain);
        if (found != sockets_.end()) {
            detached = std::move(found->second);
            sockets_.erase(found);
        }
        // Entries whose connections are gone are dropped here, so the list does not grow with each
        // logout.
        std::erase_if(detached_, [](const auto& weak) { return weak.expired(); });
        // Stored as weak pointers: the closer is the owner from here on, and this list only lets
        // shutdown reach connections that still exist.
        detached_.insert(detached_.end(), detached.begin(), detached.end());
    }
    return [detached = std::move(detached)] {
        for (const auto& connection : detached) {
            connection->closeSocket();
        }
    };
}

void SocketMaintainer::shutdown() {
    // The connections a logout detached read on until their close comes:
    // they end here too.
    std::vector<std::shared_ptr<SocketConnection>> all;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [domain, connections] : sockets_) {
            all.insert(all.end(), connections.begin(), connections.end());
        }
        // Emptied in the same hold of the lock as the copy, so no connection can be added in
        // between and be forgotten without a close.
        sockets_.clear();
        for (const auto& weak : detached_) {
            if (auto connection = weak.lock()) {
                all.push_back(std::move(connection));
            }
        }
        detached_.clear();
    }
    // Every close is requested before the first wait below, so one slow connection does not delay
    // the start of the others' closes. The lock is already free, so work on those queues may still
    // call into the pool.
    for (const auto& connection : all) {
        connection->closeSocket();
    }
    for (const auto& connection : all) {
        connection->socketQueue()->settle("a connection's close");
    }
}

void SocketMaintainer::setSessionSocketUserExitState(bool userExit, const std::string& domain) {
    for (const auto& connection : connectionsOf(domain)) {
        connection->setSessionSocketUserExitState(userExit);
    }
}

void SocketMaintainer::reachabilityChanged(const TqNetworkStatus& status) {
    TQLOG_INFO(status.reachable ? "**Reachable YES**" : "**Reachable NO**");
    std::weak_ptr<SocketMaintainer> weak = weak_from_this();
    // The status is captured by value because the caller's reference need not outlive this call.
    maintainerQueue_->post([weak, status] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // Time may pass before the queue runs this, so connectivity is asked again and a report
        // counts only if both agree. A reachable report without a connection is dropped, as is an
        // unreachable one while connected.
        const bool connected = CoreUtils::connectedToNetwork();
        if (status.reachable) {
            if (!connected) {
                return;
            }
            // A repeat of the status last acted on skips the reset, so working connections are not
            // cut: the same report twice in a row resets at most once but asks for an open both
            // times.
            if (self->lastConnectStatus_ != status) {
                self->lastConnectStatus_ = status;
                self->resetAllSessionSocket();
            }
            self->openAllSessionSocket();
            return;
        }
        if (!connected) {
            // Forgets the network from before the loss, so that when it returns it is compared
            // with the default status and not with itself.
            self->lastConnectStatus_ = TqNetworkStatus{};
            self->resetAllSessionSocket();
        }
    });
}
