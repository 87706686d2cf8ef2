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
#include "Platform/TqTypes.h"
#include "TqProtocol/Base/TqResponseBlock.h"
#include "TqProtocol/Base/TqSendTaskSocket.h"
#include "TqProtocol/Base/TqSendTaskTable.h"
#include "TqProtocol/Network/TqTlsContextFuture.h"

class ProtocolGlobal;
class TqDNSCache;
class TqIoLoop;
class TqRequestClientInfoPackage;
class TqRequestPackage;
class TqResponsePackage;
class TqServiceManagerDelegate;
class TqSocketDelegate;
class TqStrandQueue;
namespace boost::asio::ssl {
class context;
}

// One TCP connection, TLS when asked, from the client to one server
// address of one organisation. It connects with two overlapping attempts
// (the second a second after the first), runs the handshake the
// organisation asks for (the packet-key handshake on an encrypted socket,
// then the session binding on a short-session socket), reports its state
// to its delegate, numbers and registers what it sends, cuts what it reads
// into frames and hands responses to their send tasks and notifications to
// its delegate, and watches the connection with heartbeats.
//
// States: 0 closed, 1 connecting, 2 connected, 3 failed. A socket serves
// one connection: after a close or a failure its owner releases it with
// releaseConnection() and makes a new one. Everything runs on the
// maintainer queue, the owning connection's serial queue, where reads
// complete and small frames are decoded at once; a read that brings a
// large frame is decoded on a read queue of the socket's own, so that its
// decryption, gunzip and parse do not hold up writes and timers.
class KwSocket final : public TqSendTaskSocket, public std::enable_shared_from_this<KwSocket> {
public:
    static constexpr std::int32_t kStateClosed = 0;
    static constexpr std::int32_t kStateConnecting = 1;
    static constexpr std::int32_t kStateConnected = 2;
    static constexpr std::int32_t kStateFailed = 3;

    static constexpr std::int32_t kTypeSession = 0;
    static constexpr std::int32_t kTypeShortSession = 1;

    // Waits, in seconds, after each connect attempt: a second attempt one
    // second after the first, the end of the schedule three seconds later.
    static constexpr double kRetryTimeouts[] = {1, 3};
    // Each attempt's own limit for resolving, connecting and TLS.
    static constexpr double kConnectTimeout = 30;
    // Idle wait, then the probe's three steps.
    static constexpr double kHeartBeatTimeouts[] = {285, 5, 3, 2};
    // Reads whose frames are all at most this large (as they travel) are
    // decoded on the read completion; others go to the read queue.
    static constexpr std::uint64_t kInlineDecodeLimit = 4096;

    // A closed socket (state 0). Its delegate gives the domain for every
    // log line and answers the handshake's questions.
    static std::shared_ptr<KwSocket> initSocketWithDelegate(
        std::weak_ptr<TqSocketDelegate> delegate, std::int32_t encryptType, bool heartBeat,
        bool ssl);
    ~KwSocket() override;
    KwSocket(const KwSocket&) = delete;
    KwSocket& operator=(const KwSocket&) = delete;

    // Set by the creator before opening.
    void setType(std::int32_t type) { type_ = type; }
    void setMaintainerQueue(std::shared_ptr<TqStrandQueue> queue);
    // The name the server's certificate must carry: the host dialled unless
    // the host is an IP address that stands for a name.
    void setServerName(std::string serverName) { serverName_ = std::move(serverName); }
    // What the sockets of one protocol framework share, and the packet key
    // of the organisation; set by the creator before opening. An empty DNS
    // cache, TLS trust or loop is the process's; without a packet key an
    // encrypted socket's handshake and packets cannot be made.
    struct Tools {
        std::shared_ptr<TqDNSCache> dnsCache;
        TqTlsContextFuture tlsContext;
        TqIoLoop* loop = nullptr;
        std::shared_ptr<const ProtocolGlobal> packetKey;
        // Who answers the version in the handshake's client record.
        std::function<std::shared_ptr<TqServiceManagerDelegate>()> delegate;
    };
    void setTools(Tools tools) { tools_ = std::move(tools); }
    // An empty delegate detaches the socket: nothing is reported after it.
    void setDelegate(std::weak_ptr<TqSocketDelegate> delegate);

    // Connects to the host (a name or an IP address) and port. On the
    // maintainer queue.
    void openConnection(const std::string& host, std::int32_t port);
    // Closes without error: state 0. Pending requests are answered -12.
    void closeConnection();
    // Closes as a network error: state 3 "网络异常", pending requests -12.
    void resetConnection();
    // Drops the caller's reference so that the socket ends on its
    // maintainer queue.
    static void releaseConnection(std::shared_ptr<KwSocket> socket);
    // Runs the task now when already on the maintainer queue, else there.
    void dispatchOnQueue(TqTask task);

    // Sends a packet on a ready socket (connected, past its handshake and
    // binding) and answers the block with its response, its time-out or
    // the connection's failure. A socket that is not ready answers -12 at
    // once. On the maintainer queue.
    void sendPackage(std::shared_ptr<TqRequestPackage> package, TqResponseBlock block);
    // Numbers, registers and starts one send task, ready or not.
    void sendTask(std::shared_ptr<TqRequestPackage> package, TqResponseBlock block);
    // The next sequence number: 1 … 65535, then 1 again.
    std::uint16_t getSeq();
    // Answers every pending request with -12 "网络超时".
    void notifyAllFailure();

    // What the send tasks use.
    void writeData(const std::shared_ptr<TqRequestPackage>& package) override;
    std::shared_ptr<TqSendPackageTask> removeMessage(std::uint16_t seq,
                                                     const TqSendPackageTask* expected) override;
    void checkSocketBlock() override;
    std::shared_ptr<TqExecutor> maintainerQueue() const override;
    std::string recordDomain() const override;

    bool isSecureSocket() const { return encryptType_ > 0; }
    bool isBindSocket() const { return type_ == kTypeShortSession; }
    std::int32_t type() const { return type_; }
    std::int32_t encryptType() const { return encryptType_; }
    bool ssl() const { return ssl_; }
    bool heartBeat() const { return heartBeat_; }
    // The address the socket was opened with.
    const std::string& url() const { return url_; }
    std::int32_t port() const { return port_; }
    const std::string& serverName() const { return serverName_; }
    std::int32_t state() const { return state_.load(); }
    // An attempt has connected (and passed TLS).
    bool isConnected() const { return connected_.load(); }
    bool secureConnectBuilded() const { return secureConnectBuilded_.load(); }
    bool bindConnectBuilded() const { return bindConnectBuilded_.load(); }
    // The heartbeat step: 0 before the schedule starts, 1 idle, 2 to 4 probing.
    std::int32_t timeOutIndex() const { return timeOutIndex_.load(); }
    std::size_t pendingTaskCount() const { return sendingTasks_.size(); }

    // The DNS cache entries a socket keeps: the IP a name resolved to, and
    // its removal when the connection ended with an error.
    static void cacheUrl(TqDNSCache& cache, const std::string& ip, const std::string& url);
    static void clearCacheHost(TqDNSCache& cache, const std::string& url);

private:
    struct Attempt;
    struct Reader;

    KwSocket(std::weak_ptr<TqSocketDelegate> delegate, std::int32_t encryptType, bool heartBeat,
             bool ssl);
    std::shared_ptr<TqSocketDelegate> delegate() const;
    TqDNSCache& dnsCache();
    std::shared_ptr<boost::asio::ssl::context> tlsContext();
    TqStrandQueue& readQueue();
    // The handshake packets' client record, with the delegate's version.
    void stampClientInfo(TqRequestClientInfoPackage& package) const;

    // Connecting.
    bool startRetryConnect();
    bool doRetryConnectTimeout();
    bool startAttempt(const std::shared_ptr<Attempt>& attempt);
    void onAttemptResolved(const std::shared_ptr<Attempt>& attempt);
    void onAttemptConnected(const std::shared_ptr<Attempt>& attempt);
    void onAttemptFailed(const std::shared_ptr<Attempt>& attempt, const std::string& error);
    void onInnerDisconnected(const std::string& error);
    void closeAttempt(const std::shared_ptr<Attempt>& attempt);

    // States and handshake.
    void onSocketStateChange(std::int32_t state, const std::optional<std::string>& reason);
    void onSocketStateConnected();
    bool onBind();
    void sendInitConnection();
    void onHandshakeAnswer(std::uint32_t command, std::int32_t code,
                           const std::optional<std::string>& desc);
    void closeSocketWithError(std::int32_t code, const std::optional<std::string>& description);

    // Traffic.
    void readNext();
    void writeNext();
    void onRead(const std::uint8_t* data, std::size_t size);
    void onReceiveData(const std::uint8_t* data, std::size_t size);
    void onFrame(tq::Bytes frame);
    void onMessage(const std::shared_ptr<TqResponsePackage>& package);
    // The frame's body, read with the organisation's packet key.
    std::optional<std::string> parseBody(TqResponsePackage& package) const;
    void failFromReader(const std::string& why);

    // Heartbeat.
    void checkTimeOut();
    void startNextHeartBeatTimer(std::int32_t index);
    void armHeartBeatTimer();
    void doHeartBeatTimeout();
    void endHeartBeatTimer();
    void sendHeartBeatMsg();

    std::string tag() const;

    // Fixed at creation.
    const std::int32_t encryptType_;
    const bool heartBeat_;
    const bool ssl_;
    std::int32_t type_ = kTypeSession;
    std::string domain_;
    std::shared_ptr<TqStrandQueue> maintainerQueue_;
    // Made at the first read that needs it, on the tools' loop.
    std::shared_ptr<TqStrandQueue> socketReadQueue_;
    Tools tools_;

    // Guarded: the reader and the protocol-response queue use it too.
    mutable std::mutex delegateMutex_;
    std::weak_ptr<TqSocketDelegate> delegate_;

    // The send-task table, shared with the reader; it locks itself.
    TqSendTaskTable sendingTasks_;

    // Maintainer queue only.
    std::string url_;
    std::int32_t port_ = 0;
    std::string serverName_;
    bool opened_ = false;
    bool closed_ = false;
    std::shared_ptr<Attempt> innersocket_;
    std::vector<std::shared_ptr<Attempt>> retryArray_;
    std::size_t retryIndex_ = 0;
    TqTimerHandle retryTimer_;
    // Bytes waiting for the write under way, and that write's bytes: the
    // two swap, keeping their room, so that writing copies each frame once.
    tq::Bytes outbox_;
    tq::Bytes writing_;
    std::size_t written_ = 0;
    bool writeBusy_ = false;
    TqTimerHandle heartBeatTimer_;
    TqClock::TimePoint heartBeatDue_{};
    TqClock::TimePoint heartBeatArmedAt_{};

    // Maintainer queue writes them; tests and owners read them anywhere.
    std::atomic<std::int32_t> state_{kStateClosed};
    std::atomic<bool> connected_{false};
    std::atomic<bool> secureConnectBuilded_{false};
    std::atomic<bool> bindConnectBuilded_{false};
    std::atomic<std::int32_t> timeOutIndex_{0};

    // The reader's state: touched on the maintainer queue while no read
    // waits on the read queue, else on the read queue.
    std::unique_ptr<Reader> reader_;
    // Reads handed to the read queue and not yet decoded there.
    std::atomic<int> readQueuePending_{0};
};
