#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/TqClock.h"
#include "Platform/TqIoLoop.h"

// One HTTP/1.1 request of the control API: small, with a JSON body or none.
struct TqDevHttpRequest {
    std::string method;
    std::string path;  // without the query
    std::map<std::string, std::string> query;
    std::string body;
    // Header lines, names in lower case.
    std::map<std::string, std::string> headers;
};

struct TqDevHttpResponse {
    TqDevHttpResponse() = default;
    TqDevHttpResponse(int statusCode, nlohmann::ordered_json json)
        : status(statusCode), body(std::move(json)) {}

    int status = 200;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // Bytes sent instead of the JSON body, with their type.
    std::optional<std::string> raw;
    std::string contentType = "application/octet-stream";
    // Further header lines ("Content-Range", ...).
    std::vector<std::pair<std::string, std::string>> headers;
    // A scripted fault: the connection closes after this many bytes of the
    // body, the head having announced all of it.
    std::optional<std::size_t> dropAfter;
    // A slow server: the answer leaves this long after it was made. Only its
    // own connection waits.
    std::optional<std::chrono::milliseconds> delay;
};

// {"error": reason} with the status.
inline TqDevHttpResponse tqDevHttpError(int status, const std::string& reason) {
    return {status, {{"error", reason}}};
}

// Parses the head and body of a request; nothing when it is malformed.
std::optional<TqDevHttpRequest> parseHttpRequest(const std::string& head, std::string body);

// Serves one request per connection (Connection: close), over plain TCP or,
// given a TLS context, over TLS, and hands each to `route`, which answers
// through the completion it is given, on any thread. A request must arrive
// whole within `deadline` (the TLS handshake included), and its body must
// come with a Content-Length (411 otherwise). `slot` is held until the
// connection closes.
class TqDevHttpSession : public std::enable_shared_from_this<TqDevHttpSession> {
public:
    using Reply = std::function<void(TqDevHttpResponse)>;
    using Route = std::function<void(TqDevHttpRequest, Reply)>;

    TqDevHttpSession(TqIoLoop& loop, boost::asio::ip::tcp::socket socket, Route route,
                     TqClock::Duration deadline, std::shared_ptr<void> slot = nullptr,
                     boost::asio::ssl::context* tls = nullptr);
    void start();

private:
    void readHead();
    void readBody(std::size_t length);
    void respond(const TqDevHttpResponse& response);
    // The answer sent once its delay has passed.
    void respondLater(TqDevHttpResponse response);
    void close();
    boost::asio::ip::tcp::socket& lowest();

    std::shared_ptr<TqStrandQueue> queue_;
    boost::asio::ip::tcp::socket socket_;
    std::unique_ptr<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>> tls_;
    Route route_;
    const TqClock::Duration deadline_;
    std::shared_ptr<void> slot_;
    TqTimerHandle timer_;
    // The wait of a delayed answer, on the connection's own loop: it goes
    // with the loop, as the connection's reads do.
    std::unique_ptr<boost::asio::steady_timer> delay_;
    bool responding_ = false;
    std::string buffer_;
    std::string head_;
    std::string out_;
};
