#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small HTTP/1.1 server on loopback, plain or TLS, for tests: it records
// every request it receives and answers each with what the test's responder
// returns. One connection at a time, one request per connection, bodies by
// Content-Length. Self-contained, so that the development server can take
// it over.
class TqHttpFixture {
public:
    struct Part {
        std::map<std::string, std::string> headers;  // names in lower case
        std::string name;
        std::string filename;
        std::string data;
    };

    struct Request {
        std::string method;
        std::string target;                                             // as sent: path and query
        std::string path;                                               // before "?"
        std::string rawQuery;                                           // after "?", as sent
        std::vector<std::pair<std::string, std::string>> headers = {};  // in order, as sent
        std::string body;

        // The value of the first header of that name (any case).
        std::optional<std::string> header(std::string_view name) const;
        // The query's parameters in order, names and values percent-decoded.
        std::vector<std::pair<std::string, std::string>> query() const;
        // The parts of a multipart/form-data body; empty for any other body.
        std::vector<Part> parts() const;
    };

    struct Response {
        int status = 200;  // 0: close the connection without answering
        std::string body;
        std::string contentType = "application/json";
        // Further header lines ("Content-Range", …).
        std::vector<std::pair<std::string, std::string>> headers = {};
        // Close the connection after this many bytes of the body (the head
        // still announces all of it).
        std::optional<std::size_t> dropAfter = std::nullopt;
    };

    using Responder = std::function<Response(const Request&)>;

    // kTlsOtherHost presents a certificate for "other.example" only.
    enum class Transport { kPlain, kTls, kTlsOtherHost };

    // Starts listening on 127.0.0.1 at a free port. A TLS fixture makes a
    // fresh self-signed certificate for 127.0.0.1 and localhost; caFile()
    // names its PEM file. Without a responder every request gets 200 and
    // {"errcode":0}.
    explicit TqHttpFixture(Responder responder = {}, Transport transport = Transport::kPlain);
    ~TqHttpFixture();
    TqHttpFixture(const TqHttpFixture&) = delete;
    TqHttpFixture& operator=(const TqHttpFixture&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>" or "https://…".
    std::string baseUrl() const;
    // The PEM file of the TLS fixture's certificate; "" for a plain one.
    std::string caFile() const;

    void setResponder(Responder responder);
    std::vector<Request> requests() const;
    void clearRequests();
    // Waits (in real time) until `count` requests arrived.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // A loopback port that nothing listens on (as long as nobody takes it).
    static std::uint16_t closedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
