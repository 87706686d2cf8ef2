/*
 * Brings one socket through lookup, TCP connect, optional TLS and the protocol handshakes to the
 * connected state, and closes it again. openConnection() starts overlapping attempts; the first to
 * finish becomes innersocket_ and the others are closed. onSocketStateChange() then holds back the
 * connected state until the packet-key handshake and the session binding, where the socket needs
 * them, are answered with code 0. Failures and deliberate closes meet in closeSocketWithError(),
 * which takes effect once. The attempt list, timers and plain flags have no lock and rely on the
 * maintainer queue, which must be set before opening.
 */
#include "TqProtocol/Network/KwSocket.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <chrono>
#include <cinttypes>

#include "Platform/TqIoLoop.h"
#include "TqProtocol/Base/ProtocolGlobal.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Network/KwSocketAttempt.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Network/TqPtclBindSession.h"
#include "TqProtocol/Network/TqPtclInitConnection.h"
#include "TqProtocol/Network/TqSocketDelegate.h"
#include "TqProtocol/Network/TqTlsClientContext.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;

namespace {

// Goes through a floating-point duration because the timeouts are doubles; the cast to the clock's
// ticks truncates toward zero.
TqClock::Duration secondsToDuration(double seconds) {
    return std::chrono::duration_cast<TqClock::Duration>(std::chrono::duration<double>(seconds));
}

// Why TLS refused the server, for the log: the certificate check's own
// words when it was the certificate.
std::string tlsFailure(SSL* ssl, const boost::system::error_code& error) {
    const long verify = SSL_get_verify_result(ssl);
    // OpenSSL also reports X509_V_OK when the peer sent no certificate, so that case falls through
    // to the handshake's own error text.
    if (verify != X509_V_OK) {
        return std::string("certificate refused: ") +
               X509_verify_cert_error_string(static_cast<int>(verify));
    }
    return error.message();
}

}  // namespace

std::shared_ptr<KwSocket> KwSocket::initSocketWithDelegate(std::weak_ptr<TqSocketDelegate> delegate,
                                                           std::int32_t encryptType, bool heartBeat,
                                                           bool ssl) {
    // The constructor is private, so std::make_shared cannot reach it. The shared_ptr is required:
    // shared_from_this() and weak_from_this() are used throughout.
    return std::shared_ptr<KwSocket>(
        new KwSocket(std::move(delegate), encryptType, heartBeat, ssl));
}

KwSocket::KwSocket(std::weak_ptr<TqSocketDelegate> delegate, std::int32_t encryptType,
                   bool heartBeat, bool ssl)
    : encryptType_(encryptType),
      heartBeat_(heartBeat),
      ssl_(ssl),
      delegate_(std::move(delegate)),
      reader_(std::make_unique<Reader>()) {
    // The domain is copied once, so log lines and handshake packets still have it after the
    // delegate is detached. It stays empty when the delegate is already gone here. No lock is
    // needed, since no other thread can know the object yet.
    if (auto owner = delegate_.lock()) {
        domain_ = owner->recordDomain();
    }
}

KwSocket::~KwSocket() {
    // The attempts' sockets belong to the maintainer queue: they are closed
    // there, whichever thread lets go of the socket last.
    std::vector<std::shared_ptr<Attempt>> attempts = std::move(retryArray_);
    if (innersocket_) {
        attempts.push_back(std::move(innersocket_));
    }
    if (attempts.empty()) {
        return;
    }
    // The task owns the attempts and does not capture this, because it may run after the
    // destructor has returned.
    auto closeAll = [attempts = std::move(attempts)] {
        for (const auto& attempt : attempts) {
            attempt->close();
        }
    };
    if (maintainerQueue_) {
        maintainerQueue_->dispatch(std::move(closeAll));
    }
}

void KwSocket::setMaintainerQueue(std::shared_ptr<TqStrandQueue> queue) {
    maintainerQueue_ = std::move(queue);
}

void KwSocket::setDelegate(std::weak_ptr<TqSocketDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

// Returns a strong reference, or null once the delegate is detached or gone. The mutex is released
// before the caller uses the result, so a delegate may call setDelegate() from inside a callback
// without deadlock.
std::shared_ptr<TqSocketDelegate> KwSocket::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

TqDNSCache& KwSocket::dnsCache() {
    // The process-wide cache is stored into tools_ on first use, so later calls return the same
    // object.
    if (!tools_.dnsCache) {
        tools_.dnsCache = TqDNSCache::sharedDNSCache();
    }
    return *tools_.dnsCache;
}

std::shared_ptr<ssl::context> KwSocket::tlsContext() {
    // Waits, on the socket's queue, for a context still being made.
    return tools_.tlsContext.valid() ? tools_.tlsContext.get() : TqTlsClientContext::shared();
}

void KwSocket::stampClientInfo(TqRequestClientInfoPackage& package) const {
    // Calling an empty std::function throws, hence the test. The local shared_ptr keeps the
    // delegate alive while current() reads from its raw pointer.
    const auto delegate = tools_.delegate ? tools_.delegate() : nullptr;
    package.clientInfo = TqModelClientInfo::current(delegate.get());
}

TqStrandQueue& KwSocket::readQueue() {
    if (!socketReadQueue_) {
        // Without a loop in the tools the queue runs on the process's network loop.
        socketReadQueue_ = std::make_shared<TqStrandQueue>(
            "TqSocketRead", tools_.loop != nullptr ? *tools_.loop : TqIoLoop::network());
    }
    return *socketReadQueue_;
}

std::shared_ptr<TqExecutor> KwSocket::maintainerQueue() const { return maintainerQueue_; }

std::string KwSocket::recordDomain() const { return domain_; }

std::string KwSocket::tag() const {
    char text[64];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(this));
    return text;
}

// Needs the maintainer queue to be set; there is no fallback to the calling thread.
void KwSocket::dispatchOnQueue(TqTask task) { maintainerQueue_->dispatch(std::move(task)); }

void KwSocket::releaseConnection(std::shared_ptr<KwSocket> socket) {
    if (!socket) {
        return;
    }
    // Copied before the socket is moved into the task, since the queue is reached through the
    // socket.
    auto queue = socket->maintainerQueue_;
    if (!queue) {
        return;
    }
    // Posted rather than dispatched: even when called on the maintainer queue, the reference is
    // dropped in a later task, not underneath a socket method that is still running. The caller
    // must move its reference in, or its own copy keeps the socket alive.
    queue->post([socket = std::move(socket)]() mutable { socket.reset(); });
}

void KwSocket::cacheUrl(TqDNSCache& cache, const std::string& ip, const std::string& url) {
    cache.storeIPAddress(ip, url);
}

void KwSocket::clearCacheHost(TqDNSCache& cache, const std::string& url) {
    cache.removeIPAddressForUrl(url);
}

// ---------------------------------------------------------------------------
// Connecting.

void KwSocket::openConnection(const std::string& host, std::int32_t port) {
    url_ = host;
    port_ = port;
    // A name given through setServerName() wins, so a host dialled by IP address can still be
    // checked against the name in its certificate.
    if (serverName_.empty()) {
        serverName_ = host;
    }
    if (opened_ || closed_ || state_ != kStateClosed) {
        TQLOG_ERROR("openConnection again:%s", host.c_str());
        return;
    }
    opened_ = true;
    if (innersocket_) {
        onSocketStateChange(kStateConnected, std::nullopt);
        return;
    }
    // The attempt's completions are delivered through the maintainer queue, so they run after this
    // call returns. The connecting state is therefore set before an attempt can succeed, which
    // onHandshakeAnswer() depends on.
    if (startRetryConnect()) {
        onSocketStateChange(kStateConnecting, std::nullopt);
    } else {
        onSocketStateChange(kStateFailed, std::nullopt);
    }
}

bool KwSocket::startRetryConnect() {
    retryIndex_ = 0;
    return doRetryConnectTimeout();
}

// Runs one step of the schedule: it starts an attempt and arms the timer for the next step. With
// waits of 1 and 3 seconds, attempt one starts at 0 s, attempt two at 1 s, and the call at 4 s
// finds retryIndex_ at 2 and starts nothing. Returns whether an attempt was started, or true when
// a connection already exists.
bool KwSocket::doRetryConnectTimeout() {
    if (innersocket_) {
        return true;
    }
    retryTimer_.cancel();
    constexpr std::size_t kSteps = std::size(kRetryTimeouts);
    if (retryIndex_ >= kSteps) {
        // Attempts still in flight end the socket when the last one fails.
        if (retryArray_.empty() && !closed_) {
            closeSocketWithError(tq::kStateNetworkError, std::nullopt);
        }
        return false;
    }
    // The context decides the kind of attempt: with one, Attempt builds a TLS stream, with null a
    // plain socket.
    auto attempt =
        std::make_shared<Attempt>(maintainerQueue_->context(), ssl_ ? tlsContext() : nullptr);
    const bool started = startAttempt(attempt);
    TQLOG_INFO("tryconnect:%p, c:%zu, domain:%s, s:%s, st:%d", static_cast<void*>(attempt.get()),
               retryIndex_, domain_.c_str(), tag().c_str(), type_);
    // Timers and completions hold the socket weakly, so a pending one does not keep a released
    // socket alive.
    std::weak_ptr<KwSocket> weak = weak_from_this();
    retryTimer_ = TqClock::shared().scheduleAfter(secondsToDuration(kRetryTimeouts[retryIndex_]),
                                                  maintainerQueue_, [weak] {
                                                      if (auto self = weak.lock()) {
                                                          self->doRetryConnectTimeout();
                                                      }
                                                  });
    // Advanced after the wait was chosen, so the first attempt is followed by kRetryTimeouts[0].
    // From here on it equals the number of steps taken, which onAttemptFailed() compares with the
    // length of the schedule.
    ++retryIndex_;
    return started;
}

bool KwSocket::startAttempt(const std::shared_ptr<Attempt>& attempt) {
    if (url_.empty() || port_ <= 0 || port_ > 65535) {
        TQLOG_ERROR("tryconnect refused: host:%s, port:%d, domain:%s", url_.c_str(), port_,
                    domain_.c_str());
        return false;
    }
    // Listed before any asynchronous work begins, so that closing the socket or another attempt's
    // success can find and close it.
    retryArray_.push_back(attempt);
    std::weak_ptr<KwSocket> weak = weak_from_this();
    // One timer covers lookup, TCP connect and TLS together; it is cancelled when the attempt
    // connects or closes.
    attempt->connectTimer = TqClock::shared().scheduleAfter(
        secondsToDuration(kConnectTimeout), maintainerQueue_, [weak, attempt] {
            if (auto self = weak.lock()) {
                self->onAttemptFailed(attempt, "connect timed out");
            }
        });
    // Numeric hosts need no lookup; names are looked up afresh every time.
    attempt->resolver.async_resolve(
        url_, std::to_string(port_),
        maintainerQueue_->wrap([weak, attempt](const boost::system::error_code& error,
                                               const asio::ip::tcp::resolver::results_type& found) {
            auto self = weak.lock();
            // Cancelling cannot recall a completion that is already queued, which may even carry
            // success. The closed flag is what stops it from reviving a discarded attempt.
            if (!self || attempt->closed) {
                return;
            }
            if (error || found.empty()) {
                self->onAttemptFailed(attempt,
                                      "resolve: " + (error ? error.message() : "no address"));
                return;
            }
            // IPv6 first when a name has both kinds of address.
            std::vector<asio::ip::tcp::endpoint> endpoints;
            for (const auto& entry : found) {
                endpoints.push_back(entry.endpoint());
            }
            // The partition is stable, so the resolver's order survives within each family: v4a,
            // v6a, v4b, v6b becomes v6a, v6b, v4a, v4b.
            std::stable_partition(endpoints.begin(), endpoints.end(),
                                  [](const auto& endpoint) { return endpoint.address().is_v6(); });
            // Tries the endpoints in order and stops at the first that connects; an error arrives
            // only after the whole list has failed.
            asio::async_connect(
                attempt->lowest(), endpoints,
                self->maintainerQueue_->wrap(
                    [weak, attempt](const boost::system::error_code& connectError,
                                    const asio::ip::tcp::endpoint& reached) {
                        auto socket = weak.lock();
                        if (!socket || attempt->closed) {
                            return;
                        }
                        if (connectError) {
                            socket->onAttemptFailed(attempt, "connect: " + connectError.message());
                            return;
                        }
                        attempt->peer = reached.address().to_string();
                        boost::system::error_code ignored;
                        // Turns off Nagle's algorithm so that small packets are not held back. A
                        // failure is ignored because the connection works without the option.
                        attempt->lowest().set_option(asio::ip::tcp::no_delay(true), ignored);
                        socket->onAttemptResolved(attempt);
                    }));
        }));
    return true;
}

// Reached once TCP is connected, not merely when the name is resolved. A plain attempt is finished
// at this point; a TLS attempt still has its handshake ahead, with the connect timer running.
void KwSocket::onAttemptResolved(const std::shared_ptr<Attempt>& attempt) {
    if (!attempt->stream) {
        onAttemptConnected(attempt);
        return;
    }
    // TLS runs before anything is written, and the server must prove it is
    // the configured server: the chain verifies and the certificate names it.
    if (!TqTlsClientContext::prepare(attempt->stream->native_handle(), serverName_)) {
        onAttemptFailed(attempt, "tls: cannot check the server name " + serverName_);
        return;
    }
    std::weak_ptr<KwSocket> weak = weak_from_this();
    attempt->stream->async_handshake(
        asio::ssl::stream_base::client,
        maintainerQueue_->wrap([weak, attempt](const boost::system::error_code& error) {
            auto self = weak.lock();
            if (!self || attempt->closed) {
                return;
            }
            if (error) {
                // The verify result is read before onAttemptFailed() closes the attempt.
                self->onAttemptFailed(
                    attempt, "tls: " + tlsFailure(attempt->stream->native_handle(), error));
                return;
            }
            self->onAttemptConnected(attempt);
        }));
}

void KwSocket::onAttemptConnected(const std::shared_ptr<Attempt>& attempt) {
    attempt->connectTimer.cancel();
    TQLOG_INFO("didconnect:%p, domain:%s, s:%s, st:%d, peer:%s", static_cast<void*>(attempt.get()),
               domain_.c_str(), tag().c_str(), type_, attempt->peer.c_str());
    if (innersocket_ || closed_) {
        TQLOG_INFO("TqSocket has didconnect:%p, domain:%s, s:%s, st:%d, old:%p",
                   static_cast<void*>(attempt.get()), domain_.c_str(), tag().c_str(), type_,
                   static_cast<void*>(innersocket_.get()));
        closeAttempt(attempt);
        return;
    }
    // When the host was dialled by address, peer and url_ are normally the same text and there is
    // no name to cache.
    if (!attempt->peer.empty() && attempt->peer != url_) {
        cacheUrl(dnsCache(), attempt->peer, url_);
    }
    // Set before the list is cleared, so the winning attempt keeps an owner. Cancelling the retry
    // timer stops a second attempt from starting beside a working connection.
    innersocket_ = attempt;
    connected_ = true;
    retryTimer_.cancel();
    for (const auto& other : retryArray_) {
        if (other != attempt) {
            TQLOG_INFO("didconnect close other:%p, domain:%s, s:%s, st:%d",
                       static_cast<void*>(other.get()), domain_.c_str(), tag().c_str(), type_);
            other->close();
        }
    }
    retryArray_.clear();
    // Comes before the state change, which may send the first handshake packet: a handshake that
    // gets no answer is left to the heartbeat to end.
    checkTimeOut();
    onSocketStateChange(kStateConnected, std::nullopt);
    // The state change calls the delegate, which may close the socket at once; reading must not
    // start on it then.
    if (!closed_) {
        readNext();
    }
}

// The argument must not refer to an element of retryArray_ itself, because std::erase moves
// elements while still comparing against it. The completions pass their own captured pointer.
void KwSocket::closeAttempt(const std::shared_ptr<Attempt>& attempt) {
    attempt->close();
    std::erase(retryArray_, attempt);
}

void KwSocket::onAttemptFailed(const std::shared_ptr<Attempt>& attempt, const std::string& error) {
    // A timeout and a failing completion can both report the same attempt; the first closes it and
    // the second stops here.
    if (attempt->closed) {
        return;
    }
    TQLOG_INFO("disconnect0:%p, domain:%s, s:%s, st:%d", static_cast<void*>(attempt.get()),
               domain_.c_str(), tag().c_str(), type_);
    TQLOG_ERROR("socketDidDisconnect:%p, domain:%s, s:%s, desc:%s, type:%d",
                static_cast<void*>(attempt.get()), domain_.c_str(), tag().c_str(), error.c_str(),
                type_);
    clearCacheHost(dnsCache(), url_);
    closeAttempt(attempt);
    // Ends the socket only when no attempt is left and none will follow. If attempt one fails at
    // 0.2 s, retryIndex_ is 1 and the step at 1 s still comes; if attempt two then fails at 1.5 s,
    // retryIndex_ is 2 and the socket fails at once, without waiting for 4 s. If both hang, they
    // time out at 30 s and 31 s, and the second timeout closes the socket.
    if (retryIndex_ >= std::size(kRetryTimeouts) && retryArray_.empty() && !innersocket_) {
        closeSocketWithError(tq::kStateNetworkError, std::nullopt);
    }
}

// An established connection is not retried: its loss ends the socket. After a local close closed_
// is already set, so the error that close provokes is not reported again.
void KwSocket::onInnerDisconnected(const std::string& error) {
    if (closed_) {
        return;
    }
    TQLOG_INFO("disconnect0:%p, domain:%s, s:%s, st:%d", static_cast<void*>(innersocket_.get()),
               domain_.c_str(), tag().c_str(), type_);
    TQLOG_ERROR("socketDidDisconnect:%p, domain:%s, s:%s, desc:%s, type:%d",
                static_cast<void*>(innersocket_.get()), domain_.c_str(), tag().c_str(),
                error.c_str(), type_);
    clearCacheHost(dnsCache(), url_);
    closeSocketWithError(tq::kStateNetworkError, std::nullopt);
}

// ---------------------------------------------------------------------------
// States, handshake and binding.

void KwSocket::onSocketStateChange(std::int32_t state, const std::optional<std::string>& reason) {
    // States other than connected are stored before the callbacks run, so these already see the
    // new value. Connected is not stored here: state_ stays connecting, although connected_ is
    // true, until the handshakes are done.
    if (state != kStateConnected) {
        state_ = state;
        if (state == kStateFailed) {
            secureConnectBuilded_ = false;
            bindConnectBuilded_ = false;
        }
        // Every pending request is answered now, whatever ended the socket.
        if (state == kStateFailed || state == kStateClosed) {
            notifyAllFailure();
        }
        if (auto owner = delegate()) {
            // shared_from_this() needs a living owner, so this path must not be reached from the
            // destructor.
            owner->onNotifySocketState(state, reason, shared_from_this());
        }
        return;
    }
    if (isSecureSocket() && !secureConnectBuilded_) {
        sendInitConnection();
        return;
    }
    onSocketStateConnected();
}

// A binding socket passes here twice. An encrypted short-session socket goes: init packet, answer
// 0, this method sends the binding and returns, answer 0, this method again, where onBind()
// returns false and state 2 is reported.
void KwSocket::onSocketStateConnected() {
    if (onBind()) {
        return;
    }
    state_ = kStateConnected;
    if (auto owner = delegate()) {
        owner->onNotifySocketState(kStateConnected, std::nullopt, shared_from_this());
    }
}

namespace {

// The handshake answers come back on the protocol-response queue; they
// touch the socket only on its maintainer queue.
TqResponseBlock handshakeBlock(
    std::weak_ptr<KwSocket> weak, std::shared_ptr<TqExecutor> queue,
    std::function<void(KwSocket&, std::int32_t, const std::optional<std::string>&)> handle) {
    return TqResponseBlock([weak = std::move(weak), queue = std::move(queue),
                            handle = std::move(handle)](std::shared_ptr<TqResponsePackage> frame) {
        // The code and text are copied out, so the posted task does not hold the frame. An answer
        // that arrives after the socket is gone is dropped by the weak pointer.
        queue->post([weak, handle, code = frame->stateCode(), desc = frame->stateDesc()] {
            if (auto self = weak.lock()) {
                handle(*self, code, desc);
            }
        });
    });
}

}  // namespace

void KwSocket::sendInitConnection() {
    auto init = std::make_shared<TqPtclInitConnection>();
    stampClientInfo(*init);
    if (tools_.packetKey && !tools_.packetKey->encryptSeedRSA().empty()) {
        init->connectInitSeq = tools_.packetKey->encryptSeedRSA();
    } else {
        TQLOG_ERROR("no packet key seed for the handshake, domain:%s", domain_.c_str());
    }
    init->recordDomain = domain_;
    if (auto owner = delegate()) {
        init->orgId = static_cast<std::uint64_t>(owner->getOrgId());
    }
    // Set to 0 even though the socket's own encryptType_ is above 0, since this packet belongs to
    // the handshake that precedes encrypted traffic.
    init->setEncrypType(0);
    // Uses sendTask() because sendPackage() refuses a socket that has not finished its handshake.
    sendTask(init,
             handshakeBlock(
                 weak_from_this(), maintainerQueue_,
                 [](KwSocket& self, std::int32_t code, const std::optional<std::string>& desc) {
                     self.onHandshakeAnswer(TqPtclInitConnection::protocolType(), code, desc);
                 }));
}

// Returns true when a binding was sent and the caller must wait for its answer, false when none is
// needed or it is already done.
bool KwSocket::onBind() {
    if (!isBindSocket() || bindConnectBuilded_) {
        return false;
    }
    std::optional<std::string> sessionId;
    tq::Bytes sessionKey;
    std::int64_t orgId = 0;
    if (auto owner = delegate()) {
        owner->getSessionId(sessionId, sessionKey);
        orgId = owner->getOrgId();
    }
    auto bind = std::make_shared<TqPtclBindSession>();
    stampClientInfo(*bind);
    bind->random = CoreUtils::getUUID();
    bind->timestamp = static_cast<std::uint64_t>(TqClock::shared().wallMillis());
    // The longest 64-bit value has 20 digits, so it fits with its terminator.
    char timestamp[24];
    std::snprintf(timestamp, sizeof timestamp, "%" PRIu64, bind->timestamp);
    // The token is computed from the same random and timestamp that travel in the packet, so
    // neither may change afterwards. With random "r" and timestamp 1000 the input is "r;1000;"
    // followed by the encoded session key.
    bind->authToken = EncryptUtils::getEncryptAuthToken(*bind->random + ";" + timestamp + ";" +
                                                        EncryptUtils::base64EncodeData(sessionKey));
    bind->sessionId = std::move(sessionId);
    bind->recordDomain = domain_;
    bind->orgId = static_cast<std::uint64_t>(orgId);
    bind->setEncrypType(0);
    sendTask(bind,
             handshakeBlock(
                 weak_from_this(), maintainerQueue_,
                 [](KwSocket& self, std::int32_t code, const std::optional<std::string>& desc) {
                     self.onHandshakeAnswer(TqPtclBindSession::protocolType(), code, desc);
                 }));
    return true;
}

void KwSocket::onHandshakeAnswer(std::uint32_t command, std::int32_t code,
                                 const std::optional<std::string>& desc) {
    if (closed_ || state_ != kStateConnecting) {
        return;  // the socket ended meanwhile
    }
    TQLOG_INFO("handshake type:%u, code:%d, domain:%s, s:%s, st:%d", command, code, domain_.c_str(),
               tag().c_str(), type_);
    // A positive code is a refusal and closes the socket with that code and its text. Zero moves
    // on to the next step. Negative codes, such as the -12 given to pending requests, leave the
    // socket as it is.
    if (code > 0) {
        closeSocketWithError(code, desc);
        return;
    }
    if (code < 0) {
        // A handshake without answer is ended by the heartbeat probe.
        return;
    }
    if (command == static_cast<std::uint32_t>(TqPtclInitConnection::protocolType())) {
        secureConnectBuilded_ = true;
    } else {
        bindConnectBuilded_ = true;
    }
    onSocketStateConnected();
}

// ---------------------------------------------------------------------------
// Closing.

void KwSocket::closeConnection() { closeSocketWithError(tq::kStateSuccess, std::nullopt); }

// Differs from closeConnection() in the code alone, which makes the delegate see the failed state
// and the fixed network-error text.
void KwSocket::resetConnection() { closeSocketWithError(tq::kStateNetworkError, std::nullopt); }

void KwSocket::closeSocketWithError(std::int32_t code,
                                    const std::optional<std::string>& description) {
    if (closed_) {
        return;
    }
    // Set before any callback: a delegate or response block that closes the socket again from
    // within returns at the check above.
    closed_ = true;
    std::optional<std::string> reason = description;
    std::int32_t state = kStateClosed;
    // Network and timeout codes replace the description with their fixed texts; another code, such
    // as a refused handshake's, keeps the one passed in.
    if (code != tq::kStateSuccess) {
        state = kStateFailed;
        if (code == tq::kStateNetworkError) {
            reason = tq::kStateNetworkErrorText;
        } else if (code == tq::kStateTimeout) {
            reason = tq::kStateTimeoutText;
        }
    }
    TQLOG_INFO("closeSocket code:%d, reason:%s, domain:%s, s:%s, st:%d", code,
               reason.value_or("").c_str(), domain_.c_str(), tag().c_str(), type_);
    // Pending requests are answered first, then the delegate is told, and only afterwards are the
    // timers and sockets shut down.
    onSocketStateChange(state, reason);
    endHeartBeatTimer();
    retryTimer_.cancel();
    for (const auto& attempt : retryArray_) {
        attempt->close();
    }
    retryArray_.clear();
    if (innersocket_) {
        // Closed but not reset; the destructor closes it again, which is harmless because close()
        // ignores errors.
        innersocket_->close();
    }
    connected_ = false;
    // Drops only the bytes still waiting. writing_ is left alone, because Asio needs a write's
    // buffer to stay valid until its completion has run.
    outbox_.clear();
}
