#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "TqProtocol/Base/TqResponseBlock.h"
#include "TqProtocol/Network/KwSocket.h"
#include "TqProtocol/Network/TqSocketAddressList.h"
#include "TqProtocol/Network/TqSocketDelegate.h"

class KwSocket;
class TqRequestPackage;
class TqStrandQueue;

// Turns an address list into one connected socket: starts a socket for the
// first address at once and for each further address 5 seconds after the
// previous one, lets them run side by side, adopts the first that connects
// and closes the others, and reports failure only when every address has
// been tried and every attempt has failed. An empty list fails at once.
// Serves one open of one connection; lives on that connection's queue.
class TqSocketProxy final : public TqSocketDelegate,
                            public std::enable_shared_from_this<TqSocketProxy> {
public:
    // Seconds between the starts of two addresses.
    static constexpr double kRetryTimeout = 5;

    TqSocketProxy();
    ~TqSocketProxy() override;
    TqSocketProxy(const TqSocketProxy&) = delete;
    TqSocketProxy& operator=(const TqSocketProxy&) = delete;

    // Set by the connection before opening.
    void setDelegate(std::weak_ptr<TqSocketDelegate> delegate);
    void setMaintainerQueue(std::shared_ptr<TqStrandQueue> queue) {
        maintainerQueue_ = std::move(queue);
    }
    void setType(std::int32_t type) { type_ = type; }
    void setEncryptType(std::int32_t encryptType) { encryptType_ = encryptType; }
    void setHeartBeat(bool heartBeat) { heartBeat_ = heartBeat; }
    void setSsl(bool ssl) { ssl_ = ssl; }
    // What its sockets are made with (KwSocket::Tools).
    void setSocketTools(KwSocket::Tools tools) { socketTools_ = std::move(tools); }

    // Starts the schedule on the list. On the maintainer queue, like
    // everything here but the delegate's notification path.
    void openConnectionAddresses(std::vector<TqDialAddress> addresses);
    bool startRetryConnect();
    // One step: answers true when a socket has been adopted already.
    bool doRetryConnectTimeout();
    void startNextRetryConnectTimer(double seconds);
    void endRetryConnectTimer();

    // Detaches and closes every socket; resetConnection() closes them as
    // failed (pending requests are answered -12 either way).
    void closeConnection();
    void resetConnection();
    // Lets go of the proxy's adopted socket so that it ends on its queue.
    static void releaseConnection(const std::shared_ptr<TqSocketProxy>& proxy);

    // Hands the package to the adopted socket; without one it is answered
    // -12 at once.
    void sendPackage(std::shared_ptr<TqRequestPackage> package, TqResponseBlock block);

    // Towards the sockets.
    void onNotifySocketState(std::int32_t state, const std::optional<std::string>& desc,
                             const std::shared_ptr<KwSocket>& socket) override;
    void onNotifyData(const std::shared_ptr<TqResponsePackage>& package,
                      const std::shared_ptr<KwSocket>& socket) override;
    void getSessionId(std::optional<std::string>& sessionId, tq::Bytes& sessionKey) override;
    std::int64_t getOrgId() override;
    std::string recordDomain() override;

    // On the maintainer queue.
    const std::shared_ptr<KwSocket>& realSocket() const { return realSocket_; }
    const std::vector<std::shared_ptr<KwSocket>>& retrySocketArray() const {
        return retrySocketArray_;
    }
    const std::vector<TqDialAddress>& serverAddresses() const { return serverAddresses_; }
    std::size_t retryIndex() const { return retryIndex_; }
    // Some address of the list could be dialled at all (a host and a port).
    bool hasDialableAddress() const;
    std::int32_t type() const { return type_; }

private:
    // Detaches every socket and stops it with `stop`.
    void stopSockets(void (KwSocket::*stop)());

    std::shared_ptr<TqSocketDelegate> delegate() const;
    std::string tag() const;
    // Tells the connection that nothing connected, once.
    void relayFailure(const std::optional<std::string>& desc,
                      const std::shared_ptr<KwSocket>& socket);

    mutable std::mutex delegateMutex_;
    std::weak_ptr<TqSocketDelegate> delegate_;
    std::shared_ptr<TqStrandQueue> maintainerQueue_;
    std::int32_t type_ = 0;
    std::int32_t encryptType_ = 0;
    bool heartBeat_ = true;
    bool ssl_ = false;
    KwSocket::Tools socketTools_;

    std::shared_ptr<KwSocket> realSocket_;
    std::vector<TqDialAddress> serverAddresses_;
    TqTimerHandle retryTimer_;
    std::vector<std::shared_ptr<KwSocket>> retrySocketArray_;
    std::size_t retryIndex_ = 0;
    bool closed_ = false;
    bool failureRelayed_ = false;
};
