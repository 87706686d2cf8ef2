#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqResponseBlock.h"
#include "TqProtocol/Network/TqSocketAddressList.h"
#include "TqProtocol/Network/TqSocketDelegate.h"
#include "TqProtocol/Network/TqTlsContextFuture.h"

class TqDNSCache;
class TqIoLoop;
class TqOrganization;
class TqPtclNotifySink;
class TqRequestPackage;
class TqSendPackageTask;
class TqServiceManagerDelegate;
class TqSocketProxy;
class TqStrandQueue;
namespace boost::asio::ssl {
class context;
}

// The connection of one organisation and one socket type (0 session, 1
// short session) as the socket pool sees it. It outlives the TCP sockets:
// each open builds the address list afresh and hands it to a new address
// proxy. It keeps the packages that arrive while it is not connected and
// sends them in order once it is; fails them with -12 when the connection
// fails, is reset or is closed; reopens a failed session connection while
// the computer has a network (at once after the first failure, then after
// 1 s, doubling up to 60 s while the failures go on, so that a server that
// refuses at once is not dialled in a tight loop); remembers the address that connected
// last; reports the session connection's states to the service manager's
// delegate; and hands server notifications to the notification dispatcher.
//
// Everything runs on the connection's serial queue, which its proxy,
// sockets, timers and send tasks share; the public operations may be
// called from any thread and are carried out there in call order.
class SocketConnection final : public TqSocketDelegate,
                               public std::enable_shared_from_this<SocketConnection> {
public:
    // What the connections of a pool share; the owner of the process's
    // objects (TqCore) fills it. An empty DNS cache, TLS trust or loop is
    // the process's.
    struct Environment {
        std::shared_ptr<TqDNSCache> dnsCache;
        // Where server notifications go; read at the moment of use.
        std::function<std::shared_ptr<TqPtclNotifySink>()> notifySink;
        // Who hears the session connection's states; read at the moment of
        // use, may answer null.
        std::function<std::shared_ptr<TqServiceManagerDelegate>()> delegate;
        TqTlsContextFuture tlsContext;
        TqIoLoop* loop = nullptr;
    };

    // 0 never connected, 2 connected, 3 failed, closed or reset.
    static constexpr std::int32_t kNeverConnected = 0;

    static std::shared_ptr<SocketConnection> make(std::shared_ptr<TqOrganization> org,
                                                  std::int32_t socketType, Environment environment);
    ~SocketConnection() override;
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // Runs the task now when already on the connection's queue, else there.
    void dispatchOnQueue(TqTask task);

    // Opens unless the user has left or a proxy is at work.
    void openSocket();
    // Sends now when connected, else keeps the package until the connection
    // is made (answered -12 if it fails, is reset or is closed first),
    // opening it when no proxy is at work.
    void sendPackage(std::shared_ptr<TqRequestPackage> package, TqResponseBlock block);
    // Closes for good (logout): the proxy is closed and the waiting
    // packages are answered -12.
    void closeSocket();
    // Resets (network change): waiting packages -12, the proxy reset, state
    // 3 reported for either socket type; the next failure reopens at once.
    void resetSocket();
    void setSessionSocketUserExitState(bool userExit);

    // The address list an open tries.
    std::vector<TqDialAddress> socketAddresses();

    // Towards the proxy.
    void onNotifySocketState(std::int32_t state, const std::optional<std::string>& desc,
                             const std::shared_ptr<KwSocket>& socket) override;
    void onNotifyData(const std::shared_ptr<TqResponsePackage>& package,
                      const std::shared_ptr<KwSocket>& socket) override;
    void getSessionId(std::optional<std::string>& sessionId, tq::Bytes& sessionKey) override;
    std::int64_t getOrgId() override;
    std::string recordDomain() override;

    std::int32_t socketType() const { return socketType_; }
    const std::shared_ptr<TqOrganization>& org() const { return org_; }
    std::shared_ptr<TqExecutor> socketQueue() const;
    // Read anywhere; changed on the connection's queue.
    std::int32_t socketCurState() const { return socketCurState_.load(); }
    bool userExit() const { return userExit_.load(); }
    // A proxy is at work (as last seen on the connection's queue).
    bool hasProxy() const { return hasProxy_.load(); }
    // On the connection's queue.
    const std::shared_ptr<TqSocketProxy>& realSocket() const { return realSocket_; }
    std::size_t waitingCount() const { return waitingTasks_.size(); }

    // The wait before reopening after `failures` failures in a row: none
    // after the first, then 1 s doubling up to 60 s.
    static TqClock::Duration reopenDelay(std::uint32_t failures);

private:
    SocketConnection(std::shared_ptr<TqOrganization> org, std::int32_t socketType,
                     Environment environment);

    void enqueue(TqTask task);
    void drainInbox();
    void openSocketOnQueue();
    void sendPackageOnQueue(std::shared_ptr<TqRequestPackage> package, TqResponseBlock block);
    void sendDelayPackage();
    void notifyDelayFailure();
    // Takes the proxy off the connection; it reports nothing more.
    std::shared_ptr<TqSocketProxy> detachProxy();
    void reportState(std::int32_t state, const std::optional<std::string>& reason);
    void scheduleReopen();

    const std::shared_ptr<TqOrganization> org_;
    const std::int32_t socketType_;
    const std::string domain_;
    Environment environment_;
    std::shared_ptr<TqStrandQueue> socketQueue_;

    std::atomic<std::int32_t> socketCurState_{kNeverConnected};
    std::atomic<bool> userExit_{false};
    std::atomic<bool> hasProxy_{false};
    // Closed for good: nothing opens or waits any more.
    bool closed_ = false;
    // Operations waiting for the queue, in call order.
    std::mutex inboxMutex_;
    std::vector<TqTask> inbox_;
    bool drainPosted_ = false;
    // Queue only.
    // The inbox's operations while they run; the two swap, keeping their room.
    std::vector<TqTask> draining_;
    std::shared_ptr<TqSocketProxy> realSocket_;
    std::vector<std::shared_ptr<TqSendPackageTask>> waitingTasks_;
    // Session failures since the last connect or reset, and the reopen
    // they wait for; an open waits for it too.
    std::uint32_t consecutiveFailures_ = 0;
    TqTimerHandle reopenTimer_;
};
