#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Platform/TqClock.h"
#include "Platform/TqIoLoop.h"

// One HTTP/1.1 request of the control API: small, with a JSON body or none.
struct TqDevHttpRequest {
    std::string method;
    std::string path;  // without the query
    std::map<std::string, std::string> query;
    std::string body;
};

struct TqDevHttpResponse {
    int status = 200;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
};

// Parses the head and body of a request; nothing when it is malformed.
std::optional<TqDevHttpRequest> parseHttpRequest(const std::string& head, std::string body);

// Serves one request per connection (Connection: close) and hands each to
// `route`, which answers through the completion it is given, on any thread.
// A request must arrive whole within `deadline`, and its body must come with
// a Content-Length (411 otherwise). `slot` is held until the connection closes.
class TqDevHttpSession : public std::enable_shared_from_this<TqDevHttpSession> {
public:
    using Reply = std::function<void(TqDevHttpResponse)>;
    using Route = std::function<void(TqDevHttpRequest, Reply)>;

    TqDevHttpSession(TqIoLoop& loop, boost::asio::ip::tcp::socket socket, Route route,
                     TqClock::Duration deadline, std::shared_ptr<void> slot = nullptr);
    void start();

private:
    void readHead();
    void readBody(std::size_t length);
    void respond(const TqDevHttpResponse& response);

    std::shared_ptr<TqStrandQueue> queue_;
    boost::asio::ip::tcp::socket socket_;
    Route route_;
    const TqClock::Duration deadline_;
    std::shared_ptr<void> slot_;
    TqTimerHandle timer_;
    bool responding_ = false;
    std::string buffer_;
    std::string head_;
    std::string out_;
};
