#pragma once

// The Asio side of KwSocket, shared by its two source files only.

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <memory>
#include <optional>
#include <string>

#include "Platform/TqClock.h"
#include "Platform/TqIoLoop.h"
#include "TqProtocol/Base/TqFrameSplitter.h"
#include "TqProtocol/Network/KwSocket.h"

// One connection attempt: resolving, connecting and (when asked) TLS; the
// attempt that connects first becomes the socket's connection. Everything
// here is touched on the socket's maintainer queue only. Closing detaches
// it: its completions still run (with an error) but change nothing.
struct KwSocket::Attempt {
    using Tcp = boost::asio::ip::tcp;

    Attempt(boost::asio::io_context& io, std::shared_ptr<boost::asio::ssl::context> tlsContext)
        : resolver(io), tls(std::move(tlsContext)) {
        if (tls) {
            stream.emplace(Tcp::socket(io), *tls);
        } else {
            plain.emplace(io);
        }
    }

    Tcp::socket& lowest() { return stream ? stream->next_layer() : *plain; }

    void close() {
        closed = true;
        connectTimer.cancel();
        resolver.cancel();
        boost::system::error_code ignored;
        lowest().shutdown(Tcp::socket::shutdown_both, ignored);
        lowest().close(ignored);
    }

    template <class Buffers, class Handler>
    void asyncReadSome(const Buffers& buffers, Handler handler) {
        if (stream) {
            stream->async_read_some(buffers, std::move(handler));
        } else {
            plain->async_read_some(buffers, std::move(handler));
        }
    }

    template <class Buffers, class Handler>
    void asyncWriteSome(const Buffers& buffers, Handler handler) {
        if (stream) {
            stream->async_write_some(buffers, std::move(handler));
        } else {
            plain->async_write_some(buffers, std::move(handler));
        }
    }

    // Decrypts the TLS records already read from the socket into the read
    // buffer after its first `used` bytes, without socket I/O. The
    // asynchronous read hands over one record at a time, while a peer that
    // answers many requests sends many records in one segment: taken
    // together, their answers leave for the response queue in one hand-off.
    // Stops at a partial record or a full buffer. An error is left in
    // `error`, for the caller to report after the bytes before it.
    std::size_t readBuffered(std::size_t used, boost::system::error_code& error);

    Tcp::resolver resolver;
    std::shared_ptr<boost::asio::ssl::context> tls;  // outlives the stream
    std::optional<boost::asio::ssl::stream<Tcp::socket>> stream;
    std::optional<Tcp::socket> plain;
    TqTimerHandle connectTimer;
    std::string peer;  // the address reached
    bool closed = false;
    std::array<std::uint8_t, 64 * 1024> readBuffer{};
};

// The read queue's state: the bytes not yet cut into frames.
struct KwSocket::Reader {
    TqFrameSplitter splitter;
    bool failed = false;
};
