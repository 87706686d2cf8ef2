// The dev server's frame handling, as a hostile peer reaches it: one dev
// server runs in this process, the first byte of an input picks one of its
// listeners, the rest arrives on one connection, which the peer then
// half-closes and reads out. Each run ends by reading the frame log back
// through the control API: that waits until the server has handled every
// frame, and walks every body it kept. Nothing may crash, leak or hang.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TqDevServer.h"
#include "testing/TqDevServerProcess.h"

namespace {

struct Fixture {
    std::unique_ptr<TqDevServer> server;
    std::vector<std::uint16_t> ports;  // in the order of kDevServerListeners
    std::uint16_t controlPort = 0;
    std::uint64_t nextEntry = 1;  // the first frame log entry not read yet
};

Fixture& fixture() {
    static auto* shared = [] {
        auto* f = new Fixture;
        TqDevOptions options;
        options.stateDir = tq_fuzz::temporaryHome() / "devserver";
        options.fixtures = TQ_DEVSERVER_FIXTURES;
        f->server = std::make_unique<TqDevServer>(options);
        std::string error;
        if (!f->server->start(error)) {
            std::fprintf(stderr, "dev server: %s\n", error.c_str());
            std::abort();
        }
        const auto status = f->server->status();
        f->controlPort = status["controlPort"].get<std::uint16_t>();
        for (const char* name : tq_fuzz::kDevServerListeners) {
            for (const auto& listener : status["listeners"]) {
                if (listener["name"] == name) {
                    f->ports.push_back(listener["port"].get<std::uint16_t>());
                }
            }
        }
        if (f->ports.size() != tq_fuzz::kDevServerListeners.size()) {
            std::fprintf(stderr, "dev server: a listener is missing\n");
            std::abort();
        }
        return f;
    }();
    return *shared;
}

// Sends `data` on a new connection, half-closes it and reads until the
// server closes it; resets the connection at the end, so that a long run
// leaves no sockets waiting.
void converse(std::uint16_t port, const std::uint8_t* data, std::size_t size) {
    const int fd = tqDevConnectLoopback(port);
    if (fd < 0) {
        return;
    }
    std::size_t sent = 0;
    while (sent < size) {
        const auto n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;  // the server closed first, as it may
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[65536];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tq_fuzz::quietLogs();
    tq_fuzz::temporaryHome();
    fixture();
    // Stopped before the statics its threads use go away.
    std::atexit([] { fixture().server->stop(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    Fixture& f = fixture();
    converse(f.ports[data[0] % f.ports.size()], data + 1, size - 1);
    const auto reply =
        tqDevHttp(f.controlPort, "GET", "/frames?since=" + std::to_string(f.nextEntry), nullptr);
    if (reply.status != 200) {
        std::fprintf(stderr, "the control API stopped answering (%d)\n", reply.status);
        std::abort();
    }
    for (const auto& entry : reply.body["frames"]) {
        f.nextEntry = std::max(f.nextEntry, entry["index"].get<std::uint64_t>() + 1);
    }
    return 0;
}
