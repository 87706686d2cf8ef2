#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Platform/TqClock.h"
#include "Platform/TqIoLoop.h"
#include "TqDevFaults.h"
#include "TqDevFrame.h"
#include "TqDevFrameLog.h"

class TqDevConnection;

// What a listener serves: the directory server or one organisation's server,
// over plain TCP or TLS.
struct TqDevListenerInfo {
    std::string name;  // "dir.plain", "alpha.tuqora.test.tls", ...
    bool directory = false;
    std::string domain;  // the organisation's domain; empty for the directory
    bool tls = false;
    std::uint16_t port = 0;
    bool keyHandshake = false;  // the server asks for the key handshake (7108) first
};

// What one connection may hold and how long it may take.
struct TqDevConnectionLimits {
    std::size_t maxFrameSize = 16u << 20;  // once logged in
    // Until the connection is logged in, frames are small: a handshake or a
    // login request. Each body may then gunzip to 16 times this.
    std::size_t maxLoginFrameSize = 64u << 10;
    // From the accept to the end of the TLS handshake and the key handshake
    // or, on an organisation that asks for none, the login.
    TqClock::Duration handshakeTimeout = std::chrono::seconds(30);
    // With nothing read for this long the connection is closed: a client
    // sends a heartbeat after 285 s of silence.
    TqClock::Duration idleTimeout = std::chrono::seconds(600);
};

// The protocol side that answers what a connection reads.
class TqDevFrameHandler {
public:
    virtual ~TqDevFrameHandler() = default;
    // A request, or an acknowledgement of a notification, read whole.
    virtual void onFrame(const std::shared_ptr<TqDevConnection>& connection, TqDevFrame frame,
                         TqDevDecodeIssue issue) = 0;
    virtual void onClosed(std::uint64_t connectionId) = 0;
};

// One client connection: cuts frames from the stream (bounded in size),
// answers heartbeats, hands frames to the handler, and writes what the
// server sends, applying the connection's fault script on the way. Its
// socket, buffers and key live on its own strand of the server's loop.
class TqDevConnection : public std::enable_shared_from_this<TqDevConnection> {
public:
    using Tcp = boost::asio::ip::tcp;

    // `slot` is held until the connection closes (what the server counts
    // open connections by).
    TqDevConnection(std::uint64_t id, TqDevListenerInfo listener, Tcp::socket socket,
                    boost::asio::ssl::context* tls, TqIoLoop& loop, TqDevFrameHandler& handler,
                    TqDevFrameLog& log, TqDevFaults faults, TqDevConnectionLimits limits,
                    std::shared_ptr<void> slot = nullptr);
    ~TqDevConnection();

    void start();

    std::uint64_t id() const { return id_; }
    const TqDevListenerInfo& listener() const { return listener_; }

    // Any thread. Frames go out in the order they are handed in.
    void send(TqDevFrame frame);
    // The answer to `request`: same command code and sequence number.
    void answer(const TqDevFrame& request, nlohmann::ordered_json body, tq::Bytes attachment = {});
    // A server notification with the next sequence number of this connection;
    // answers that number.
    std::uint16_t push(std::uint32_t command, nlohmann::ordered_json body);
    // The packet key agreed in the connection handshake.
    void setPacketKey(const tqdev::Key16& key);
    // Whether a session is logged in on the connection: frames up to the
    // larger limit are read only then.
    void setLoggedIn(bool loggedIn);
    void close(const std::string& reason);

    void setFaults(TqDevFaults faults);
    TqDevFaults faults() const;
    nlohmann::ordered_json describe() const;

private:
    struct Outgoing {
        tq::Bytes bytes;
        TqClock::TimePoint notBefore;
    };

    template <class Buffers, class Handler>
    void asyncWrite(const Buffers& buffers, Handler handler);
    Tcp::socket& lowest();

    void readMore();
    void cutFrames();
    bool handshaken() const;
    void armWatch();
    void watch();
    void handleFrame(const std::uint8_t* data, std::size_t size);
    void enqueue(tq::Bytes bytes);
    void pump();
    void closeNow(const std::string& reason);

    const std::uint64_t id_;
    const TqDevListenerInfo listener_;
    std::shared_ptr<TqStrandQueue> queue_;
    std::optional<Tcp::socket> plain_;
    std::unique_ptr<boost::asio::ssl::stream<Tcp::socket>> tls_;
    TqDevFrameHandler& handler_;
    TqDevFrameLog& log_;
    const TqDevConnectionLimits limits_;
    std::shared_ptr<void> slot_;
    std::string peer_;

    // Strand only.
    tq::Bytes inbox_;
    std::array<std::uint8_t, 65536> readBuffer_{};
    std::deque<Outgoing> outbox_;
    std::size_t headWritten_ = 0;
    bool writing_ = false;
    bool closed_ = false;
    std::optional<tqdev::Key16> key_;
    std::uint8_t lastEncrypt_ = 0;
    TqTimerHandle waitTimer_;
    bool tlsDone_ = false;
    bool loggedIn_ = false;
    TqClock::TimePoint accepted_;
    TqClock::TimePoint lastRead_;
    TqTimerHandle watchTimer_;

    std::atomic<std::uint32_t> pushCount_{0};

    // Read by the control API from other threads.
    mutable std::mutex mutex_;
    TqDevFaults faults_;
    std::uint64_t framesIn_ = 0;
    std::uint64_t framesOut_ = 0;
    std::string closedReason_;
};
