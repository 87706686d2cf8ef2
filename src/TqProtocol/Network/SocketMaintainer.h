#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/TqNetworkMonitor.h"
#include "Platform/TqSubscription.h"
#include "TqProtocol/Base/TqResponseBlock.h"
#include "TqProtocol/Network/SocketConnection.h"

class TqExecutor;
class TqOrganization;
class TqRequestPackage;

// The socket pool: the organisations' connections, at most one per domain
// and socket type (0 session, 1 short session), created by the first
// package sent for them. It fills each outgoing package's session id,
// record domain and organisation id from the organisation, routes it to
// its connection, and resets and reopens every connection when the
// network changes. Its table is guarded by its own lock; sends go straight
// to the connection's queue, in call order.
class SocketMaintainer : public std::enable_shared_from_this<SocketMaintainer> {
public:
    static constexpr std::int32_t kSocketTypeSession = 0;
    static constexpr std::int32_t kSocketTypeShortSession = 1;

    // A pool that follows the process's network monitor.
    static std::shared_ptr<SocketMaintainer> make(SocketConnection::Environment environment = {});
    ~SocketMaintainer();
    SocketMaintainer(const SocketMaintainer&) = delete;
    SocketMaintainer& operator=(const SocketMaintainer&) = delete;

    // The package goes on the organisation's session connection; the
    // block (may be empty) gets its answer on the protocol-response queue:
    // the response, -12 on time-out or a failed connection. Any thread;
    // always true.
    bool sendPackage(std::shared_ptr<TqRequestPackage> package,
                     const std::shared_ptr<TqOrganization>& org, TqResponseBlock block);
    // The same on the short-session connection (the resource packets).
    bool sendShortSessionPackage(std::shared_ptr<TqRequestPackage> package,
                                 const std::shared_ptr<TqOrganization>& org, TqResponseBlock block);
    bool sendRawPackage(std::shared_ptr<TqRequestPackage> package, TqResponseBlock block,
                        std::int32_t socketType, const std::shared_ptr<TqOrganization>& org);

    // The domain's connection of that type, created when missing; opened
    // (when it has no proxy and the user has not left) before it is returned.
    std::shared_ptr<SocketConnection> addSocketConnection(
        const std::shared_ptr<TqOrganization>& org, std::int32_t socketType);
    std::shared_ptr<SocketConnection> findSocketConnection(const std::string& domain,
                                                           std::int32_t socketType) const;
    // Both socket types, despite the names.
    void openSessionSocket(const std::string& domain);
    void openAllSessionSocket();
    void resetSessionSocket(const std::string& domain);
    void resetAllSessionSocket();
    // Closes and forgets the domain's connections (logout).
    void closeSessionSocket(const std::string& domain);
    // Forgets the domain's connections at once and answers what closes
    // them, so that a later close cannot reach connections made since.
    std::function<void()> detachSessionSocket(const std::string& domain);
    void setSessionSocketUserExitState(bool userExit, const std::string& domain);
    // Closes and forgets every connection (those detached and not yet
    // closed too) and returns once each has closed on its own queue: what a
    // connection read before has then been handed to the protocol-response
    // queue, and nothing it reads arrives later.
    void shutdown();

    // What the network monitor reports; the work runs on the pool's queue.
    void reachabilityChanged(const TqNetworkStatus& status);
    // The pool's serial queue.
    std::shared_ptr<TqExecutor> maintainerQueue() const { return maintainerQueue_; }
    // The domains that have connections.
    std::vector<std::string> domains() const;

private:
    explicit SocketMaintainer(SocketConnection::Environment environment);
    void registerForNetworkReachabilityNotifications();
    std::shared_ptr<SocketConnection> findOrCreate(const std::shared_ptr<TqOrganization>& org,
                                                   const std::string& domain,
                                                   std::int32_t socketType, bool openAlways);
    std::vector<std::shared_ptr<SocketConnection>> connectionsOf(const std::string& domain) const;
    std::vector<std::shared_ptr<SocketConnection>> allConnections() const;

    SocketConnection::Environment environment_;
    std::shared_ptr<TqExecutor> maintainerQueue_;
    TqSubscription reach_;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::shared_ptr<SocketConnection>>> sockets_;
    // Detached by a logout, closed when its answer comes (or at shutdown).
    std::vector<std::weak_ptr<SocketConnection>> detached_;
    // Queue only: the network status last acted on.
    TqNetworkStatus lastConnectStatus_;
};
