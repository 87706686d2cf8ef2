#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

// How a dev server is started.
struct TqDevOptions {
    std::filesystem::path stateDir;  // certificates, database, client configuration
    std::filesystem::path fixtures;  // seeds a new database
    // 0: every port is a free one. Otherwise the directory server listens on
    // base (plain) and base + 1 (TLS), the control API on base + 2, and
    // organisation i on base + 10 + 2i (plain) and base + 11 + 2i (TLS).
    std::uint16_t portBase = 0;
    std::size_t maxFrameSize = 16u << 20;       // one frame of a logged-in connection
    std::size_t maxLoginFrameSize = 64u << 10;  // one frame before login
    std::size_t maxConnections = 512;           // client connections open at once
    // A connection's TLS and key handshakes, and a control API request, must
    // be through within this; a client connection that sends nothing for
    // `idleTimeout` is closed (clients send a heartbeat after 285 s).
    std::chrono::milliseconds handshakeTimeout{30'000};
    std::chrono::milliseconds idleTimeout{600'000};
    // The frame log keeps at most this many bytes of decoded frames.
    std::size_t frameLogBytes = 32u << 20;
};

// The development server: the directory server and one server per
// organisation of the fixtures, each on a plain and a TLS port of the
// loopback interfaces, and the control API. Its state lives in the state
// folder: created at the first start, reused afterwards, and locked while
// a server uses it.
class TqDevServer {
public:
    explicit TqDevServer(TqDevOptions options);
    ~TqDevServer();
    TqDevServer(const TqDevServer&) = delete;
    TqDevServer& operator=(const TqDevServer&) = delete;

    // Makes or loads the key material and the database, opens the
    // listeners and writes the client configuration. False, with a reason,
    // when any of it fails.
    bool start(std::string& error);
    // Closes every connection and listener; idempotent.
    void stop();

    // Where everything listens: {"controlUrl", "listeners": [...], "clientConfig", ...}.
    nlohmann::ordered_json status() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
