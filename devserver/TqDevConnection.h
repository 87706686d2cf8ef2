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

    TqDevConnection(std::uint64_t id, TqDevListenerInfo listener, Tcp::socket socket,
                    boost::asio::ssl::context* tls, TqIoLoop& loop, TqDevFrameHandler& handler,
                    TqDevFrameLog& log, TqDevFaults faults, std::size_t maxFrameSize);
    ~TqDevConnection();

    void start();

    std::uint64_t id() const { return id_; }
    const TqDevListenerInfo& listener() const { return listener_; }

    // Any thread. Frames go out in the order they are handed in.
    void send(TqDevFrame frame);
    // The answer to `request`: same command code and sequence number.
    void answer(const TqDevFrame& request, nlohmann::ordered_json body);
    // A server notification with the next sequence number of this connection;
    // answers that number.
    std::uint16_t push(std::uint32_t command, nlohmann::ordered_json body);
    // The packet key agreed in the connection handshake.
    void setPacketKey(const tqdev::Key16& key);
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
    const std::size_t maxFrameSize_;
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

    std::atomic<std::uint32_t> pushCount_{0};

    // Read by the control API from other threads.
    mutable std::mutex mutex_;
    TqDevFaults faults_;
    std::uint64_t framesIn_ = 0;
    std::uint64_t framesOut_ = 0;
    std::string closedReason_;
};
