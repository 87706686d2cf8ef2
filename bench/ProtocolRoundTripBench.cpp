// Request and response round trips through the whole client stack (socket
// pool, organisation connection, proxy, socket, send task, AES packets, TLS)
// against the development server's echo on loopback, beside a bare OpenSSL
// client and server exchanging frames of the same sizes in the same run.
//
//   median_us   median round trip of one request at a time
//   p99_us      99th percentile of the same
//   items/s     requests answered per second, 1000 in flight at once
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "Platform/TqUserDefaults.h"
#include "TqDevServer.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Network/SocketMaintainer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int32_t kEcho = 9999;
constexpr int kPipelined = 1000;

// The answer of the echo: a header and {"stateCode":0} in one AES block.
constexpr std::size_t kAnswerSize = 52;

// The size of an echo request as the stack writes it.
std::size_t requestSize() {
    static const std::size_t size = [] {
        TqRequestPackage echo(kEcho);
        echo.recordDomain = "alpha.tuqora.test";
        echo.orgId = 1001;
        echo.intervals = {45};
        echo.setEncrypType(3);
        echo.setHeaderSeq(1);
        echo.pack();
        return echo.packageData().size();
    }();
    return size;
}

struct Environment {
    fs::path home;
    std::unique_ptr<TqDevServer> server;
    std::shared_ptr<SocketMaintainer> pool;
    std::shared_ptr<TqOrganization> org;
    fs::path certs;
    std::uint16_t tlsPort = 0;
};

// One dev server in this process for every benchmark, and a home of its own.
Environment& environment() {
    static Environment* env = [] {
        auto* e = new Environment;
        char pattern[] = "/tmp/tq-bench-XXXXXX";
        e->home = ::mkdtemp(pattern);
        ::setenv("HOME", e->home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (e->home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (e->home / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (e->home / ".cache").c_str(), 1);
        TqUserDefaults::standard().reopen(e->home / ".config/Tuqora/settings.json");

        TqDevOptions options;
        options.stateDir = e->home / "devserver";
        options.fixtures = TQ_BENCH_FIXTURES;
        e->server = std::make_unique<TqDevServer>(options);
        std::string error;
        if (!e->server->start(error)) {
            std::fprintf(stderr, "dev server: %s\n", error.c_str());
            std::abort();
        }
        const auto status = e->server->status();
        ::setenv("TQ_SERVER_CERT", status["packetCertificateFile"].get<std::string>().c_str(), 1);
        ::setenv("TQ_CA_FILE", status["caFile"].get<std::string>().c_str(), 1);
        e->certs = fs::path(status["caFile"].get<std::string>()).parent_path();
        for (const auto& listener : status["listeners"]) {
            if (listener["name"] == "alpha.tuqora.test.tls") {
                e->tlsPort = listener["port"];
            }
        }
        e->org = TqOrganization::organizationWithDomain("alpha.tuqora.test");
        e->org->updateInfo([&](TqOrgServerInfo& info) {
            info.orgId = 1001;
            info.serverAttr.encryptType = 3;
            info.serverAttr.enableSSL = 1;
            info.serverAttr.sslIP = "127.0.0.1";
            info.serverAttr.sslPort = e->tlsPort;
        });
        e->pool = SocketMaintainer::make();
        return e;
    }();
    return *env;
}

// Sends one echo through the pool; `done` counts the answers.
void sendEcho(Environment& env, std::atomic<int>& done, std::atomic<int>& failed) {
    env.pool->sendPackage(std::make_shared<TqRequestPackage>(kEcho), env.org,
                          TqResponseBlock([&](std::shared_ptr<TqResponsePackage> frame) {
                              if (frame->stateCode() != 0) {
                                  failed.fetch_add(1);
                              }
                              done.fetch_add(1, std::memory_order_release);
                              done.notify_all();
                          }));
}

// Sleeps until the answers are in, as a caller waiting for its block does.
void waitFor(const std::atomic<int>& counter, int target) {
    for (int seen = counter.load(std::memory_order_acquire); seen < target;
         seen = counter.load(std::memory_order_acquire)) {
        counter.wait(seen, std::memory_order_acquire);
    }
}

void reportLatencies(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_StackRoundTrip(benchmark::State& state) {
    auto& env = environment();
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
    sendEcho(env, done, failed);  // connects, handshakes
    waitFor(done, 1);
    std::vector<double> micros;
    micros.reserve(1 << 16);
    int expected = 1;
    for (auto _ : state) {
        const auto start = Clock::now();
        sendEcho(env, done, failed);
        waitFor(done, ++expected);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    if (failed.load() != 0) {
        state.SkipWithError("an echo failed");
    }
    reportLatencies(state, micros);
}
BENCHMARK(BM_StackRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_StackPipelined(benchmark::State& state) {
    auto& env = environment();
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
    sendEcho(env, done, failed);
    waitFor(done, 1);
    int expected = 1;
    for (auto _ : state) {
        for (int i = 0; i < kPipelined; ++i) {
            sendEcho(env, done, failed);
        }
        expected += kPipelined;
        waitFor(done, expected);
    }
    if (failed.load() != 0) {
        state.SkipWithError("an echo failed");
    }
    state.SetItemsProcessed(state.iterations() * kPipelined);
}
BENCHMARK(BM_StackPipelined)->UseRealTime()->MinTime(2.0);

// ---------------------------------------------------------------------------
// The floor: a bare OpenSSL client and server on loopback, blocking I/O,
// frames of the same sizes, nothing decoded.

struct BareTls {
    SSL_CTX* serverContext = nullptr;
    SSL_CTX* clientContext = nullptr;
    int listener = -1;
    std::uint16_t port = 0;
    std::thread server;
    int clientFd = -1;
    SSL* client = nullptr;

    explicit BareTls(const fs::path& certs) {
        serverContext = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(serverContext, (certs / "server.pem").c_str());
        SSL_CTX_use_PrivateKey_file(serverContext, (certs / "server-key.pem").c_str(),
                                    SSL_FILETYPE_PEM);
        clientContext = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(clientContext, (certs / "ca.pem").c_str(), nullptr);
        SSL_CTX_set_verify(clientContext, SSL_VERIFY_PEER, nullptr);

        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);

        server = std::thread([this] { serve(); });

        clientFd = ::socket(AF_INET, SOCK_STREAM, 0);
        address.sin_port = htons(port);
        ::connect(clientFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        noDelay(clientFd);
        client = SSL_new(clientContext);
        SSL_set_fd(client, clientFd);
        SSL_set1_host(client, "127.0.0.1");
        if (SSL_connect(client) != 1) {
            std::fprintf(stderr, "bare TLS client: handshake failed\n");
            std::abort();
        }
    }

    ~BareTls() {
        SSL_shutdown(client);
        SSL_free(client);
        ::close(clientFd);
        server.join();
        ::close(listener);
        SSL_CTX_free(clientContext);
        SSL_CTX_free(serverContext);
    }

    static void noDelay(int fd) {
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    static bool readAll(SSL* ssl, std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const int n = SSL_read(ssl, data, static_cast<int>(size));
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads whole frames and answers each with a frame of the answer's size.
    void serve() {
        const int fd = ::accept(listener, nullptr, nullptr);
        noDelay(fd);
        SSL* ssl = SSL_new(serverContext);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::vector<std::uint8_t> frame(1 << 16);
            std::vector<std::uint8_t> answer(kAnswerSize, 0);
            answer[3] = static_cast<std::uint8_t>(kAnswerSize - 4);
            for (;;) {
                if (!readAll(ssl, frame.data(), 4)) {
                    break;
                }
                const std::size_t size = (std::size_t{frame[2]} << 8) | frame[3];
                if (!readAll(ssl, frame.data() + 4, size) ||
                    SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) <= 0) {
                    break;
                }
            }
        }
        SSL_free(ssl);
        ::close(fd);
    }

    void send(int count) {
        const std::size_t size = requestSize();
        std::vector<std::uint8_t> request(size * static_cast<std::size_t>(count), 0);
        for (int i = 0; i < count; ++i) {
            request[static_cast<std::size_t>(i) * size + 2] =
                static_cast<std::uint8_t>((size - 4) >> 8);
            request[static_cast<std::size_t>(i) * size + 3] = static_cast<std::uint8_t>(size - 4);
        }
        SSL_write(client, request.data(), static_cast<int>(request.size()));
    }

    void receive(int count) {
        std::vector<std::uint8_t> answers(kAnswerSize * static_cast<std::size_t>(count));
        readAll(client, answers.data(), answers.size());
    }
};

void BM_BareTlsEchoRoundTrip(benchmark::State& state) {
    BareTls tls(environment().certs);
    state.counters["request_bytes"] = static_cast<double>(requestSize());
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = Clock::now();
        tls.send(1);
        tls.receive(1);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportLatencies(state, micros);
}
BENCHMARK(BM_BareTlsEchoRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_BareTlsEchoPipelined(benchmark::State& state) {
    BareTls tls(environment().certs);
    for (auto _ : state) {
        tls.send(kPipelined);
        tls.receive(kPipelined);
    }
    state.SetItemsProcessed(state.iterations() * kPipelined);
}
BENCHMARK(BM_BareTlsEchoPipelined)->UseRealTime()->MinTime(2.0);

}  // namespace
