// Request and response round trips through the whole client stack (socket
// pool, organisation connection, proxy, socket, send task, AES packets, TLS)
// beside a bare OpenSSL client exchanging frames of the same sizes, in the
// same run, against the same bare OpenSSL echo server on loopback: the
// difference between the two is the client alone.
//
//   median_us, p99_us   round trip of one request at a time
//   items/s             requests answered per second, 1000 in flight at once
//   allocs              heap allocations (malloc and friends, every thread
//                       of the process, the server's and OpenSSL's included)
//                       per request
//   new_allocs          of them, those made by C++'s operator new
//   handoffs            tasks handed to our executors per request
//   ctx_switches        context switches of the process per request
//   cpu_us              CPU time of the process (every thread, the server's
//                       included) per request
//
// The second argument starts that many busy processes beside the run: the
// same run on a loaded machine.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

#include "BenchSmoke.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqUserDefaults.h"
#include "TqDevCertificates.h"
#include "TqProtocol/Base/ProtocolGlobal.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Network/SocketMaintainer.h"
#include "TqProtocol/Util/EncryptUtils.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- Counting every heap allocation of the process --------------------------

namespace {

// One pair of counters per thread (by slot), each on its own cache line, so
// that counting costs the threads nothing they would notice: every heap
// allocation, and those made with C++'s operator new.
struct alignas(64) AllocSlot {
    std::atomic<std::uint64_t> all{0};
    std::atomic<std::uint64_t> cxx{0};
};
AllocSlot g_allocSlots[64];
std::atomic<unsigned> g_nextAllocSlot{0};

AllocSlot& allocSlot() {
    thread_local const unsigned slot = g_nextAllocSlot.fetch_add(1) % 64;
    return g_allocSlots[slot];
}

void countAllocation() { allocSlot().all.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t allocationCount(std::atomic<std::uint64_t> AllocSlot::*which) {
    std::uint64_t total = 0;
    for (const auto& slot : g_allocSlots) {
        total += (slot.*which).load(std::memory_order_relaxed);
    }
    return total;
}

void* newAllocation(std::size_t size) {
    allocSlot().cxx.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return newAllocation(size); }
void* operator new[](std::size_t size) { return newAllocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return newAllocation(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete[](void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { std::free(pointer); }

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    countAllocation();
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    countAllocation();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
}

namespace {

constexpr std::int32_t kEcho = 9999;
constexpr int kPipelined = 1000;
constexpr std::uint8_t kEncryptType = 3;
const char* const kDomain = "alpha.tuqora.test";

// A bare OpenSSL echo server on loopback, blocking I/O, one thread per
// connection: it answers every frame at once with {"stateCode":0} under
// the packet key, carrying the request's sequence number and command, and
// decodes nothing.
class EchoServer {
public:
    EchoServer(const TqDevCertificates& certificates, const ProtocolGlobal& packetKey) {
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(context_, certificates.serverCertFile().c_str());
        SSL_CTX_use_PrivateKey_file(context_, certificates.serverKeyFile().c_str(),
                                    SSL_FILETYPE_PEM);
        const auto sealed = EncryptUtils::encryptDataAES(
            {'{', '"', 's', 't', 'a', 't', 'e', 'C', 'o', 'd', 'e', '"', ':', '0', '}'},
            packetKey.encryptSeedMD5());
        answer_.assign(36, 0);
        const std::uint32_t size = static_cast<std::uint32_t>(32 + sealed->size());
        const std::uint8_t header[] = {static_cast<std::uint8_t>(size >> 24),
                                       static_cast<std::uint8_t>(size >> 16),
                                       static_cast<std::uint8_t>(size >> 8),
                                       static_cast<std::uint8_t>(size),
                                       'K',
                                       'W',
                                       'R',
                                       'P',
                                       0,
                                       2,
                                       kEncryptType,
                                       0,
                                       2};
        std::memcpy(answer_.data(), header, sizeof header);
        answer_[15] = 1;
        answer_[17] = 2;
        answer_[35] = static_cast<std::uint8_t>(sealed->size());
        answer_.insert(answer_.end(), sealed->begin(), sealed->end());

        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        std::thread([this] {
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0) {
                    return;
                }
                std::thread([this, fd] { serve(fd); }).detach();
            }
        }).detach();
    }

    std::uint16_t port() const { return port_; }
    std::size_t answerSize() const { return answer_.size(); }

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

private:
    void serve(int fd) {
        noDelay(fd);
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::vector<std::uint8_t> frame(1 << 16);
            std::vector<std::uint8_t> answer = answer_;
            for (;;) {
                if (!readAll(ssl, frame.data(), 4)) {
                    break;
                }
                const std::size_t size = (std::size_t{frame[0]} << 24) |
                                         (std::size_t{frame[1]} << 16) |
                                         (std::size_t{frame[2]} << 8) | frame[3];
                if (size > frame.size() - 4 || !readAll(ssl, frame.data() + 4, size)) {
                    break;
                }
                if (size >= 28) {
                    std::memcpy(answer.data() + 13, frame.data() + 13, 2);  // seq
                    std::memcpy(answer.data() + 28, frame.data() + 28, 4);  // command
                }
                if (SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) <= 0) {
                    break;
                }
            }
        }
        SSL_free(ssl);
        ::close(fd);
    }

    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<std::uint8_t> answer_;
};

struct Environment {
    fs::path home;
    std::optional<TqDevCertificates> certificates;
    std::unique_ptr<EchoServer> server;
    std::shared_ptr<SocketMaintainer> pool;
    std::shared_ptr<TqOrganization> org;
};

// One echo server in this process for every benchmark, and a home of its own.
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

        std::string error;
        e->certificates = TqDevCertificates::loadOrCreate(e->home / "certs", error);
        if (!e->certificates) {
            std::fprintf(stderr, "certificates: %s\n", error.c_str());
            std::abort();
        }
        ::setenv("TQ_SERVER_CERT", e->certificates->packetCertificateFile().c_str(), 1);
        ::setenv("TQ_CA_FILE", e->certificates->caFile().c_str(), 1);
        const auto packetKey = ProtocolGlobal::make();
        e->server = std::make_unique<EchoServer>(*e->certificates, *packetKey);

        e->org = TqOrganization::organizationWithDomain(kDomain);
        e->org->setPacketKey(packetKey);
        e->org->updateInfo([&](TqOrgServerInfo& info) {
            info.orgId = 1001;
            info.serverAttr.encryptType = kEncryptType;
            info.serverAttr.enableSSL = 1;
            info.serverAttr.sslIP = "127.0.0.1";
            info.serverAttr.sslPort = e->server->port();
        });
        e->pool = SocketMaintainer::make();
        return e;
    }();
    return *env;
}

// The size of an echo request as the stack writes it.
std::size_t requestSize() {
    static const std::size_t size = [] {
        TqRequestPackage echo(kEcho);
        echo.recordDomain = kDomain;
        echo.orgId = 1001;
        echo.intervals = {45};
        echo.setEncrypType(kEncryptType);
        echo.setHeaderSeq(1);
        echo.pack(*environment().org->packetKey());
        return echo.packageData().size();
    }();
    return size;
}

// Busy processes beside the run, for as long as it lives.
class Load {
public:
    explicit Load(int processes) {
        for (int i = 0; i < processes; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                volatile unsigned long spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }
            if (child > 0) {
                children_.push_back(child);
            }
        }
    }
    ~Load() {
        for (const pid_t child : children_) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    std::vector<pid_t> children_;
};

std::uint64_t contextSwitches() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_nvcsw + usage.ru_nivcsw);
}

// CPU time of every thread of the process so far, in microseconds.
double processCpuMicros() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// What the process spent per request between construction and report().
class PerRequest {
public:
    PerRequest()
        : allocs_(allocationCount(&AllocSlot::all)),
          cxxAllocs_(allocationCount(&AllocSlot::cxx)),
          posts_(TqExecutor::postedCount()),
          switches_(contextSwitches()),
          cpu_(processCpuMicros()) {}

    void report(benchmark::State& state, std::int64_t requests) const {
        if (requests <= 0) {
            return;
        }
        const auto per = [&](std::uint64_t now, std::uint64_t then) {
            return static_cast<double>(now - then) / static_cast<double>(requests);
        };
        state.counters["allocs"] = per(allocationCount(&AllocSlot::all), allocs_);
        state.counters["new_allocs"] = per(allocationCount(&AllocSlot::cxx), cxxAllocs_);
        state.counters["handoffs"] = per(TqExecutor::postedCount(), posts_);
        state.counters["ctx_switches"] = per(contextSwitches(), switches_);
        state.counters["cpu_us"] = (processCpuMicros() - cpu_) / static_cast<double>(requests);
    }

private:
    std::uint64_t allocs_;
    std::uint64_t cxxAllocs_;
    std::uint64_t posts_;
    std::uint64_t switches_;
    double cpu_;
};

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
    Load load(static_cast<int>(state.range(0)));
    std::vector<double> micros;
    micros.reserve(1 << 20);
    int expected = 1;
    const PerRequest cost;
    for (auto _ : state) {
        const auto start = Clock::now();
        sendEcho(env, done, failed);
        waitFor(done, ++expected);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    cost.report(state, state.iterations());
    if (failed.load() != 0) {
        state.SkipWithError("an echo failed");
    }
    reportLatencies(state, micros);
}

void BM_StackPipelined(benchmark::State& state) {
    auto& env = environment();
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
    sendEcho(env, done, failed);
    waitFor(done, 1);
    Load load(static_cast<int>(state.range(0)));
    int expected = 1;
    const PerRequest cost;
    for (auto _ : state) {
        for (int i = 0; i < kPipelined; ++i) {
            sendEcho(env, done, failed);
        }
        expected += kPipelined;
        waitFor(done, expected);
    }
    cost.report(state, state.iterations() * kPipelined);
    if (failed.load() != 0) {
        state.SkipWithError("an echo failed");
    }
    state.SetItemsProcessed(state.iterations() * kPipelined);
}

// ---------------------------------------------------------------------------
// The floor: a bare OpenSSL client, blocking I/O, frames of the same sizes,
// nothing decoded.

struct BareClient {
    SSL_CTX* context = nullptr;
    int fd = -1;
    SSL* ssl = nullptr;
    std::vector<std::uint8_t> requests;
    std::vector<std::uint8_t> answers;

    BareClient() {
        auto& env = environment();
        context = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context, env.certificates->caFile().c_str(), nullptr);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(env.server->port());
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        EchoServer::noDelay(fd);
        ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        SSL_set1_host(ssl, "127.0.0.1");
        if (SSL_connect(ssl) != 1) {
            std::fprintf(stderr, "bare TLS client: handshake failed\n");
            std::abort();
        }
        const std::size_t size = requestSize();
        requests.assign(size * kPipelined, 0);
        for (std::size_t i = 0; i < kPipelined; ++i) {
            requests[i * size + 2] = static_cast<std::uint8_t>((size - 4) >> 8);
            requests[i * size + 3] = static_cast<std::uint8_t>(size - 4);
        }
        answers.resize(env.server->answerSize() * kPipelined);
    }

    ~BareClient() {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ::close(fd);
        SSL_CTX_free(context);
    }

    // Writes `count` requests, each with a write (and so a TLS record) of
    // its own as the stack sends them, then reads their answers.
    void exchange(int count) {
        const std::size_t size = requestSize();
        for (int i = 0; i < count; ++i) {
            SSL_write(ssl, requests.data() + size * static_cast<std::size_t>(i),
                      static_cast<int>(size));
        }
        EchoServer::readAll(ssl, answers.data(),
                            environment().server->answerSize() * static_cast<std::size_t>(count));
    }
};

void BM_BareTlsEchoRoundTrip(benchmark::State& state) {
    BareClient client;
    state.counters["request_bytes"] = static_cast<double>(requestSize());
    Load load(static_cast<int>(state.range(0)));
    std::vector<double> micros;
    micros.reserve(1 << 20);
    const PerRequest cost;
    for (auto _ : state) {
        const auto start = Clock::now();
        client.exchange(1);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    cost.report(state, state.iterations());
    reportLatencies(state, micros);
}

void BM_BareTlsEchoPipelined(benchmark::State& state) {
    BareClient client;
    Load load(static_cast<int>(state.range(0)));
    const PerRequest cost;
    for (auto _ : state) {
        client.exchange(kPipelined);
    }
    cost.report(state, state.iterations() * kPipelined);
    state.SetItemsProcessed(state.iterations() * kPipelined);
}

// Argument: busy processes beside the run (0: the machine as it is; then
// one per core).
void loads(benchmark::internal::Benchmark* b) {
    b->ArgName("load")->Arg(0)->Arg(static_cast<std::int64_t>(std::thread::hardware_concurrency()));
}

// Floor and ours side by side for each load, so that both see the same machine.
BENCHMARK(BM_BareTlsEchoRoundTrip)
    ->Apply(loads)
    ->UseRealTime()
    ->MinTime(tqbench::smokeSize(2.0, 0.01));
BENCHMARK(BM_StackRoundTrip)->Apply(loads)->UseRealTime()->MinTime(tqbench::smokeSize(2.0, 0.01));
BENCHMARK(BM_BareTlsEchoPipelined)
    ->Apply(loads)
    ->UseRealTime()
    ->MinTime(tqbench::smokeSize(2.0, 0.01));
BENCHMARK(BM_StackPipelined)->Apply(loads)->UseRealTime()->MinTime(tqbench::smokeSize(2.0, 0.01));

}  // namespace
