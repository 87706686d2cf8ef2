/*
 * Keeps one organisation's connection of one socket type going over a series of short-lived
 * proxies. Public calls become closures in a mutex-guarded inbox, which a single task on the
 * serial queue drains, so the connection state is changed there without further locks. An open
 * builds and configures a proxy; the proxy's state callbacks then drive the rest: connecting
 * flushes the waiting packages, failing answers them, detaches the proxy and, for a session
 * connection, may schedule another open. A proxy is taken off the connection before it is closed
 * or reset, so its late reports cannot disturb a successor.
 */
#include "TqProtocol/Network/SocketConnection.h"

#include <algorithm>
#include <chrono>

#include "Platform/TqIoLoop.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqSendPackageTask.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Network/KwSocket.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Network/TqPtclNotifySink.h"
#include "TqProtocol/Network/TqSocketProxy.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"

// The constructor is private, which rules out std::make_shared here. Ownership by a shared_ptr is
// required, because the queued operations call shared_from_this and the proxy and timers get weak
// references.
std::shared_ptr<SocketConnection> SocketConnection::make(std::shared_ptr<TqOrganization> org,
                                                         std::int32_t socketType,
                                                         Environment environment) {
    return std::shared_ptr<SocketConnection>(
        new SocketConnection(std::move(org), socketType, std::move(environment)));
}

// Members are initialised in the order the class declares them, so domain_ reads org_ rather than
// the moved-from parameter, and environment_ is already filled when socketQueue_ picks its loop.
SocketConnection::SocketConnection(std::shared_ptr<TqOrganization> org, std::int32_t socketType,
                                   Environment environment)
    : org_(std::move(org)),
      socketType_(socketType),
      domain_(org_ ? org_->domain() : std::string()),
      environment_(std::move(environment)),
      socketQueue_(std::make_shared<TqStrandQueue>(
          "TqQSocketCnnt", environment_.loop ? *environment_.loop : TqIoLoop::network())) {
    if (!environment_.dnsCache) {
        environment_.dnsCache = TqDNSCache::sharedDNSCache();
    }
    waitingTasks_.reserve(20);
    inbox_.reserve(8);
    draining_.reserve(8);
}

// Queued operations hold a shared_ptr to the connection, so none can be waiting or running once
// this starts, and waitingTasks_ can be read without going through the queue.
SocketConnection::~SocketConnection() {
    // Whatever still waits can never be sent now.
    for (const auto& task : waitingTasks_) {
        task->responseWithStateCode(tq::kStateTimeout, tq::kStateTimeoutText);
    }
    if (realSocket_) {
        realSocket_->setDelegate({});
        auto proxy = std::move(realSocket_);
        // The closure owns the proxy and does not touch the connection, which may be gone when it
        // runs. The delegate was cleared first, so closing reports nothing to a dying object.
        socketQueue_->dispatch([proxy] {
            proxy->closeConnection();
            TqSocketProxy::releaseConnection(proxy);
        });
    }
}

std::shared_ptr<TqExecutor> SocketConnection::socketQueue() const { return socketQueue_; }

// This does not pass through the inbox, so a task given here can run ahead of public operations
// that were called earlier and still wait there.
void SocketConnection::dispatchOnQueue(TqTask task) { socketQueue_->dispatch(std::move(task)); }

// The public operations keep their call order: each goes through the inbox,
// never inline ahead of an earlier one. One task on the queue drains the
// inbox, so a caller sending many packages wakes the queue once, not once
// per package.
void SocketConnection::enqueue(TqTask task) {
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(std::move(task));
        if (drainPosted_) {
            return;
        }
        // Set under the same lock as the push: later callers see that a drain is due and only add
        // their task.
        drainPosted_ = true;
    }
    socketQueue_->post([self = shared_from_this()] { self->drainInbox(); });
}

// Runs batches until the inbox is found empty. The emptiness check and the clearing of
// drainPosted_ share one lock, so a task pushed at that moment is either seen here or posts a new
// drain; apart, it could be stranded.
void SocketConnection::drainInbox() {
    for (;;) {
        {
            std::lock_guard lock(inboxMutex_);
            if (inbox_.empty()) {
                drainPosted_ = false;
                return;
            }
            draining_.swap(inbox_);
        }
        // The tasks run without the lock, so one that calls a public operation again does not
        // deadlock. Its new task lands in inbox_ and is taken by the next round.
        for (auto& task : draining_) {
            task();
        }
        draining_.clear();
    }
}

void SocketConnection::openSocket() {
    enqueue([self = shared_from_this()] { self->openSocketOnQueue(); });
}

void SocketConnection::sendPackage(std::shared_ptr<TqRequestPackage> package,
                                   TqResponseBlock block) {
    enqueue([self = shared_from_this(), package = std::move(package), block = std::move(block)] {
        self->sendPackageOnQueue(package, block);
    });
}

void SocketConnection::closeSocket() {
    enqueue([self = shared_from_this()] {
        // Nothing sets this back. It comes first so that no later send or timer on this queue
        // opens a proxy again.
        self->closed_ = true;
        self->reopenTimer_.cancel();
        self->socketCurState_ = KwSocket::kStateFailed;
        if (auto proxy = self->detachProxy()) {
            proxy->closeConnection();
            TqSocketProxy::releaseConnection(proxy);
        }
        // Logged out: what waits is answered, not dropped.
        self->notifyDelayFailure();
    });
}

// Drops the present proxy but does not dial: the next openSocket or sendPackage does. Cancelling
// the timer matters for that, since a pending reopen would hold the open back.
void SocketConnection::resetSocket() {
    enqueue([self = shared_from_this()] {
        self->socketCurState_ = KwSocket::kStateFailed;
        // Another network: whatever failed before may work now.
        self->consecutiveFailures_ = 0;
        self->reopenTimer_.cancel();
        self->notifyDelayFailure();
        if (auto proxy = self->detachProxy()) {
            proxy->resetConnection();
            TqSocketProxy::releaseConnection(proxy);
        }
        // Reported by hand, because the detached proxy no longer has a delegate to tell.
        self->reportState(KwSocket::kStateFailed, std::nullopt);
    });
}

void SocketConnection::setSessionSocketUserExitState(bool userExit) {
    enqueue([self = shared_from_this(), userExit] { self->userExit_ = userExit; });
}

std::vector<TqDialAddress> SocketConnection::socketAddresses() {
    return tq::buildSocketAddresses(*org_, *environment_.dnsCache);
}

void SocketConnection::openSocketOnQueue() {
    // At most one proxy is at work at a time. A pending reopen also turns other opens away, so a
    // burst of sends during a 60 s wait cannot cut the wait short; the timer does the opening.
    if (userExit_ || realSocket_ || closed_ || reopenTimer_.isScheduled()) {
        return;
    }
    const auto info = org_->info();
    auto proxy = std::make_shared<TqSocketProxy>();
    proxy->setDelegate(weak_from_this());
    proxy->setMaintainerQueue(socketQueue_);
    proxy->setType(socketType_);
    proxy->setEncryptType(info->serverAttr.encryptType);
    proxy->setHeartBeat(true);
    proxy->setSsl(info->serverAttr.enableSSL > 0);
    KwSocket::Tools tools;
    tools.dnsCache = environment_.dnsCache;
    tools.tlsContext = environment_.tlsContext;
    tools.loop = environment_.loop;
    tools.delegate = environment_.delegate;
    if (info->serverAttr.encryptType > 0) {
        // Made on first use: an organisation that never encrypts needs no
        // certificate.
        tools.packetKey = org_->packetKey();
    }
    proxy->setSocketTools(std::move(tools));
    // Stored before dialling starts, because the connected callback reaches sendDelayPackage,
    // which uses realSocket_ without a check.
    realSocket_ = proxy;
    hasProxy_ = true;
    proxy->openConnectionAddresses(socketAddresses());
}

void SocketConnection::sendPackageOnQueue(std::shared_ptr<TqRequestPackage> package,
                                          TqResponseBlock block) {
    if (realSocket_ && socketCurState_ == KwSocket::kStateConnected) {
        realSocket_->sendPackage(std::move(package), std::move(block));
        return;
    }
    // With a proxy still at work, a package is kept even after the user has left, since that proxy
    // will yet connect or fail and so settle it.
    if (!realSocket_ && (userExit_ || closed_)) {
        // No proxy will open again for it.
        TQLOG_ERROR("connection closed by the user, type:%u, domain:%s",
                    package ? package->getPtclModelType() : 0, domain_.c_str());
        block.answer(TqResponsePackage::makeState(tq::kStateTimeout, tq::kStateTimeoutText));
        return;
    }
    waitingTasks_.push_back(TqSendPackageTask::make(std::move(package), std::move(block)));
    if (!realSocket_) {
        // As the pool does before every send: a waiting package always has
        // a proxy at work, or a reopen due, that will send it or fail it.
        openSocketOnQueue();
    }
}

void SocketConnection::sendDelayPackage() {
    // The list is emptied before the loop, so the packages go out in arrival order and none can be
    // handed over twice.
    auto waiting = std::move(waitingTasks_);
    waitingTasks_.clear();
    for (const auto& task : waiting) {
        realSocket_->sendPackage(task->requset(), task->takeResponseBlock());
    }
}

void SocketConnection::notifyDelayFailure() {
    auto waiting = std::move(waitingTasks_);
    waitingTasks_.clear();
    for (const auto& task : waiting) {
        task->responseWithStateCode(tq::kStateTimeout, tq::kStateTimeoutText);
    }
}

// May return null when no proxy is at work. hasProxy_ mirrors realSocket_ for readers on other
// threads, so the two change together. Clearing the delegate keeps the caller's close or reset
// from coming back into onNotifySocketState.
std::shared_ptr<TqSocketProxy> SocketConnection::detachProxy() {
    auto proxy = std::move(realSocket_);
    realSocket_.reset();
    hasProxy_ = false;
    if (proxy) {
        proxy->setDelegate({});
    }
    return proxy;
}

void SocketConnection::reportState(std::int32_t state, const std::optional<std::string>& reason) {
    if (auto delegate = environment_.delegate ? environment_.delegate() : nullptr) {
        delegate->onSocketStateChange(state, reason, domain_);
    }
}

// For example, 2 gives 1 s << 1 = 2 s, 4 gives 8 s and 6 gives 32 s; 7 gives 64 s, cut to 60 s.
// Capping the shift at 6 also keeps it within the integer's width however long the failures go on.
TqClock::Duration SocketConnection::reopenDelay(std::uint32_t failures) {
    constexpr auto kFirst = std::chrono::seconds(1);
    constexpr auto kLongest = std::chrono::seconds(60);
    if (failures <= 1) {
        return failures == 0 ? TqClock::Duration::zero() : kFirst;
    }
    // 1 s << 6 is past the longest wait already.
    const auto delay = kFirst * (1u << std::min<std::uint32_t>(failures - 1, 6));
    return std::min<TqClock::Duration>(delay, kLongest);
}

void SocketConnection::scheduleReopen() {
    // The count is raised after it is read: the first failure passes 0 and reopens without a wait,
    // the second passes 1 and waits 1 s.
    const TqClock::Duration delay = reopenDelay(consecutiveFailures_++);
    std::weak_ptr<SocketConnection> weak = weak_from_this();
    if (delay == TqClock::Duration::zero()) {
        // Posted rather than called, so the failure handling under way finishes before a new proxy
        // is built.
        socketQueue_->post([weak] {
            if (auto self = weak.lock()) {
                self->openSocketOnQueue();
            }
        });
        return;
    }
    TQLOG_INFO("reopen in %lld ms, failures:%u, domain:%s",
               static_cast<long long>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()),
               consecutiveFailures_, domain_.c_str());
    reopenTimer_ = TqClock::shared().scheduleAfter(delay, socketQueue_, [weak] {
        if (auto self = weak.lock()) {
            // The handle is let go before the open, which turns back while the timer counts as
            // scheduled.
            self->reopenTimer_.release();
            self->openSocketOnQueue();
        }
    });
}

void SocketConnection::onNotifySocketState(std::int32_t state,
                                           const std::optional<std::string>& desc,
                                           const std::shared_ptr<KwSocket>& socket) {
    TQLOG_INFO("notifySocketStateChange:%d, reason:%s, domain:%s, socket:%p, type:%d", state,
               desc ? desc->c_str() : "(null)", domain_.c_str(), static_cast<void*>(socket.get()),
               socketType_);
    if (state == KwSocket::kStateClosed) {
        return;
    }
    if (state == KwSocket::kStateFailed) {
        socketCurState_ = KwSocket::kStateFailed;
        // Waiting packages are answered for either socket type. Only a session connection goes on
        // to report and reopen; a short session is opened again by its next package or openSocket.
        notifyDelayFailure();
        auto proxy = detachProxy();
        // A list with nothing to dial would fail again at once, for ever:
        // such a connection waits for the next package or network change.
        const bool dialable = proxy && proxy->hasDialableAddress();
        TqSocketProxy::releaseConnection(proxy);
        if (socketType_ == KwSocket::kTypeSession) {
            reportState(state, desc);
            if (dialable && CoreUtils::connectedToNetwork()) {
                scheduleReopen();
            }
        }
        return;
    }
    if (state == KwSocket::kStateConnected) {
        consecutiveFailures_ = 0;
        if (socket) {
            org_->setCacheServer(socket->url(), socket->port());
        }
        // Sent before the state changes below. Newer packages come through the inbox on this same
        // queue, so they cannot overtake the ones that waited.
        sendDelayPackage();
    }
    // Must be worked out before socketCurState_ is set below. A connect straight from state 0 goes
    // unreported, while one that follows a failure, with state 3 stored, is reported.
    const bool firstConnect =
        state == KwSocket::kStateConnected && socketCurState_ == kNeverConnected;
    if (!userExit_ && socketType_ == KwSocket::kTypeSession && !firstConnect) {
        reportState(state, desc);
    }
    if (state == KwSocket::kStateConnected) {
        socketCurState_ = KwSocket::kStateConnected;
    }
}

void SocketConnection::onNotifyData(const std::shared_ptr<TqResponsePackage>& package,
                                    const std::shared_ptr<KwSocket>&) {
    if (auto sink = environment_.notifySink ? environment_.notifySink() : nullptr) {
        sink->dispatchPtclNotify(package, domain_);
    } else {
        TQLOG_ERROR("notification without dispatcher, type:%u, domain:%s",
                    package->getPtclModelType(), domain_.c_str());
    }
}

void SocketConnection::getSessionId(std::optional<std::string>& sessionId, tq::Bytes& sessionKey) {
    // Id and key are read from one session result, so that they belong together.
    const auto session = org_->session();
    sessionId = session->sessionId;
    sessionKey = session->sessionKey;
}

std::int64_t SocketConnection::getOrgId() { return org_->orgId(); }

std::string SocketConnection::recordDomain() { return domain_; }
