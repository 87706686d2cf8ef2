/*
 * Turns a list of addresses into one adopted socket by running staggered attempts side by side.
 * openConnectionAddresses() starts the first step, doRetryConnectTimeout() opens one address per
 * step and arms the timer for the next, and onNotifySocketState() settles the race as sockets
 * report back. The steps share retryIndex_ (addresses started), retrySocketArray_ (attempts still
 * undecided) and realSocket_ (the winner). The delegate and maintainer queue must be set before
 * opening, and the proxy must be owned by a shared_ptr, because its callbacks hold it through
 * weak_from_this().
 */
#include "TqProtocol/Network/TqSocketProxy.h"

#include <algorithm>
#include <chrono>

#include "Platform/TqIoLoop.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Network/KwSocket.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The pointer borrows from `value`, so it is good only while that optional lives unchanged. The
// fallback keeps a null pointer from reaching a %s.
const char* text(const std::optional<std::string>& value) {
    return value ? value->c_str() : "(null)";
}

}  // namespace

TqSocketProxy::TqSocketProxy() = default;

TqSocketProxy::~TqSocketProxy() = default;

void TqSocketProxy::setDelegate(std::weak_ptr<TqSocketDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

// Answers a strong reference, so the owner cannot vanish in the middle of a call, and the lock is
// gone before the caller uses it. Null when the owner has ended or was never set. The mutex is
// needed because notifications arrive on another queue than the one that opens and closes.
std::shared_ptr<TqSocketDelegate> TqSocketProxy::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

std::string TqSocketProxy::tag() const {
    char value[64];
    std::snprintf(value, sizeof value, "%p", static_cast<const void*>(this));
    return value;
}

void TqSocketProxy::openConnectionAddresses(std::vector<TqDialAddress> addresses) {
    retrySocketArray_.reserve(addresses.size());
    serverAddresses_ = std::move(addresses);
    if (serverAddresses_.empty()) {
        // Nothing can connect: the connection learns so at once (after this
        // call returns, so that it has its proxy in place).
        TQLOG_ERROR("tryconnectProxy without address, domain:%s, s:%s, st:%d",
                    recordDomain().c_str(), tag().c_str(), type_);
        // The posted step holds the proxy weakly, so a pending failure does not prolong its life.
        std::weak_ptr<TqSocketProxy> weak = weak_from_this();
        maintainerQueue_->post([weak] {
            auto self = weak.lock();
            // A close may run between the post and this step; a closed proxy then stays silent.
            if (!self || self->closed_) {
                return;
            }
            self->relayFailure(tq::kStateNetworkErrorText, nullptr);
        });
        return;
    }
    startRetryConnect();
}

// False is the normal answer, even when an attempt has just been started; true means that a socket
// was adopted earlier.
bool TqSocketProxy::startRetryConnect() {
    retryIndex_ = 0;
    return doRetryConnectTimeout();
}

// With three addresses the steps at 0, 5 and 10 seconds start indexes 0, 1 and 2. The timer is
// armed after the last one too, so a step at 15 seconds finds retryIndex_ 3 and starts nothing. An
// attempt that fails early does not bring the next address forward.
bool TqSocketProxy::doRetryConnectTimeout() {
    if (realSocket_) {
        return true;
    }
    endRetryConnectTimer();
    if (closed_) {
        return false;
    }
    if (retryIndex_ >= serverAddresses_.size()) {
        // Every socket that could not even start has gone: nothing is left
        // that would report.
        if (retrySocketArray_.empty() && !serverAddresses_.empty()) {
            // No single socket is to blame here, hence the null. If the last failing attempt has
            // reported already, relayFailure() drops this second report.
            relayFailure(tq::kStateNetworkErrorText, nullptr);
        }
        return false;
    }
    const TqDialAddress& address = serverAddresses_[retryIndex_];
    auto socket =
        KwSocket::initSocketWithDelegate(weak_from_this(), encryptType_, heartBeat_, ssl_);
    socket->setType(type_);
    socket->setMaintainerQueue(maintainerQueue_);
    socket->setServerName(address.serverName);
    socket->setTools(socketTools_);
    // The attempt is listed before it opens, because stopSockets() and the check for the last
    // failure look for running attempts here.
    retrySocketArray_.push_back(socket);
    TQLOG_INFO("tryconnectProxy:%p, c:%zu, domain:%s, s:%s, st:%d, url:%s, port:%d",
               static_cast<void*>(socket.get()), retryIndex_, recordDomain().c_str(), tag().c_str(),
               type_, address.addressUrl.c_str(), address.addressPort);
    // Index and timer are settled before the socket opens, so a report made from inside
    // openConnection() would find them up to date. With a single address the index is then 1 of 1,
    // and that attempt's failure counts as the last.
    ++retryIndex_;
    startNextRetryConnectTimer(kRetryTimeout);
    socket->openConnection(address.addressUrl, address.addressPort);
    return false;
}

// Checks form only: a non-empty host and a port from 1 to 65535, so port 0 or 70000 does not
// count. The host is not resolved, and an empty list answers false.
bool TqSocketProxy::hasDialableAddress() const {
    return std::any_of(serverAddresses_.begin(), serverAddresses_.end(), [](const auto& address) {
        return !address.addressUrl.empty() && address.addressPort > 0 &&
               address.addressPort <= 65535;
    });
}

// The callback holds the proxy weakly, so a waiting timer does not keep it alive. Should a step
// still arrive after a cancel, the realSocket_ and closed_ checks in doRetryConnectTimeout() turn
// it away.
void TqSocketProxy::startNextRetryConnectTimer(double seconds) {
    std::weak_ptr<TqSocketProxy> weak = weak_from_this();
    retryTimer_ = TqClock::shared().scheduleAfter(
        std::chrono::duration_cast<TqClock::Duration>(std::chrono::duration<double>(seconds)),
        maintainerQueue_, [weak] {
            if (auto self = weak.lock()) {
                self->doRetryConnectTimeout();
            }
        });
}

void TqSocketProxy::endRetryConnectTimer() { retryTimer_.cancel(); }

void TqSocketProxy::closeConnection() { stopSockets(&KwSocket::closeConnection); }

void TqSocketProxy::resetConnection() { stopSockets(&KwSocket::resetConnection); }

// Sets closed_, which is not cleared again, so a stopped proxy starts no further address. Each
// socket loses its delegate before it is stopped; otherwise its closing could come back as a state
// change and be taken for a failed attempt.
void TqSocketProxy::stopSockets(void (KwSocket::*stop)()) {
    closed_ = true;
    endRetryConnectTimer();
    // The list is emptied first, so the loop runs over a local copy that nothing called from it
    // can change.
    auto attempts = std::move(retrySocketArray_);
    retrySocketArray_.clear();
    for (const auto& socket : attempts) {
        socket->setDelegate({});
        ((*socket).*stop)();
    }
    // The adopted socket is stopped but stays in realSocket_, where releaseConnection() can still
    // pick it up.
    if (realSocket_) {
        realSocket_->setDelegate({});
        ((*realSocket_).*stop)();
    }
}

void TqSocketProxy::releaseConnection(const std::shared_ptr<TqSocketProxy>& proxy) {
    if (proxy && proxy->realSocket_) {
        KwSocket::releaseConnection(std::move(proxy->realSocket_));
        // Leaves the member empty even if the callee merely took a reference to the moved pointer.
        proxy->realSocket_.reset();
    }
}

// Packages are not held back for a socket still connecting: before an adoption the block is
// answered at once, and the caller must send again. A null package is tolerated by the log line.
void TqSocketProxy::sendPackage(std::shared_ptr<TqRequestPackage> package, TqResponseBlock block) {
    if (!realSocket_) {
        TQLOG_ERROR("proxy sendPackage:%d, type:%u, domain:%s",
                    package ? package->getHeaderSeq() : 0,
                    package ? package->getPtclModelType() : 0, recordDomain().c_str());
        block.answer(TqResponsePackage::makeState(tq::kStateTimeout, tq::kStateTimeoutText));
        return;
    }
    realSocket_->sendPackage(std::move(package), std::move(block));
}

// A connect adopts the socket, a failure either ends an attempt or is passed on, and other states
// go straight to the owner. Before an adoption those other states pass from any attempt, so the
// owner may hear of several sockets connecting.
void TqSocketProxy::onNotifySocketState(std::int32_t state, const std::optional<std::string>& desc,
                                        const std::shared_ptr<KwSocket>& socket) {
    const std::string domain = recordDomain();
    void* which = static_cast<void*>(socket.get());
    TQLOG_INFO("notifySocketStateChangeProxy:%d, reason:%s, domain:%s, socket:%p, type:%d", state,
               text(desc), domain.c_str(), which, type_);
    if (state == KwSocket::kStateConnected) {
        TQLOG_INFO("didconnect0Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                   tag().c_str(), type_);
        // The first to connect stays. A connect report that was already under way from another
        // attempt ends here.
        if (realSocket_) {
            TQLOG_INFO("has didconnectProxy:%p, domain:%s, s:%s, st:%d, old:%p", which,
                       domain.c_str(), tag().c_str(), type_, static_cast<void*>(realSocket_.get()));
            return;
        }
        realSocket_ = socket;
        TQLOG_INFO("didconnect11Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                   tag().c_str(), type_);
        endRetryConnectTimer();
        TQLOG_INFO("didconnect12Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                   tag().c_str(), type_);
        TQLOG_INFO("didconnect2Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                   tag().c_str(), type_);
        // Emptied before the losers are closed, so that anything running during the closing sees
        // no open attempts.
        auto attempts = std::move(retrySocketArray_);
        retrySocketArray_.clear();
        for (const auto& other : attempts) {
            // The winner is in the list as well; closing it here would cut the connection just
            // made.
            if (other == socket) {
                continue;
            }
            TQLOG_INFO("didconnect13Proxy:%p, domain:%s, s:%s, st:%d",
                       static_cast<void*>(other.get()), domain.c_str(), tag().c_str(), type_);
            // Detached before closing, so the loser's end is not reported back as a state of this
            // proxy.
            other->setDelegate({});
            other->closeConnection();
            TQLOG_INFO("didconnect16Proxy:%p, domain:%s, s:%s, st:%d",
                       static_cast<void*>(other.get()), domain.c_str(), tag().c_str(), type_);
            KwSocket::releaseConnection(other);
        }
        TQLOG_INFO("didconnect3Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                   tag().c_str(), type_);
        // The owner hears last, when realSocket_ is set and the losers are gone, so it can call
        // sendPackage() from within this notification.
        if (auto owner = delegate()) {
            owner->onNotifySocketState(state, desc, socket);
        }
        return;
    }
    if (state == KwSocket::kStateFailed) {
        TQLOG_INFO("disconnect0Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                   tag().c_str(), type_);
        if (!socket) {
            return;
        }
        // The loss of an established connection bypasses relayFailure() and its once-only flag. No
        // other address is tried; what follows is left to the owner.
        if (socket == realSocket_) {
            TQLOG_INFO("disconnect1Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                       tag().c_str(), type_);
            if (auto owner = delegate()) {
                owner->onNotifySocketState(state, desc, socket);
            }
            return;
        }
        TQLOG_INFO("disconnect2Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                   tag().c_str(), type_);
        socket->setDelegate({});
        socket->closeConnection();
        TQLOG_INFO("disconnect21Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                   tag().c_str(), type_);
        // Must come before the check below, which counts this attempt as finished.
        std::erase(retrySocketArray_, socket);
        KwSocket::releaseConnection(socket);
        // With three addresses, a first failure at 2 seconds leaves the index at 1 and stays
        // quiet. If the third starts at 10 seconds and is the last to fail, the index is 3 and the
        // list empty, so its reason is the one the owner gets.
        if (retryIndex_ >= serverAddresses_.size() && retrySocketArray_.empty()) {
            TQLOG_INFO("disconnect22Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                       tag().c_str(), type_);
            relayFailure(desc, socket);
        }
        TQLOG_INFO("disconnect3Proxy:%p, domain:%s, s:%s, st:%d", which, domain.c_str(),
                   tag().c_str(), type_);
        return;
    }
    if (realSocket_ && socket != realSocket_) {
        return;
    }
    if (auto owner = delegate()) {
        owner->onNotifySocketState(state, desc, socket);
    }
}

// An empty list, the timer step and the last failing attempt can all lead here. The flag is set
// before the owner is called, so a nested call cannot report twice, and it is not reset.
void TqSocketProxy::relayFailure(const std::optional<std::string>& desc,
                                 const std::shared_ptr<KwSocket>& socket) {
    if (failureRelayed_) {
        return;
    }
    failureRelayed_ = true;
    endRetryConnectTimer();
    if (auto owner = delegate()) {
        owner->onNotifySocketState(KwSocket::kStateFailed, desc, socket);
    }
}

// Passed on without comparing `socket` to the adopted one; the owner gets the socket along with
// the package.
void TqSocketProxy::onNotifyData(const std::shared_ptr<TqResponsePackage>& package,
                                 const std::shared_ptr<KwSocket>& socket) {
    if (auto owner = delegate()) {
        owner->onNotifyData(package, socket);
    }
}

// Without an owner both outputs keep what the caller put in them.
void TqSocketProxy::getSessionId(std::optional<std::string>& sessionId, tq::Bytes& sessionKey) {
    if (auto owner = delegate()) {
        owner->getSessionId(sessionId, sessionKey);
    }
}

std::int64_t TqSocketProxy::getOrgId() {
    auto owner = delegate();
    return owner ? owner->getOrgId() : 0;
}

std::string TqSocketProxy::recordDomain() {
    auto owner = delegate();
    return owner ? owner->recordDomain() : std::string();
}
