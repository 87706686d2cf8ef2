// tuqora-devserver: the directory and organisation servers on loopback, for
// running and testing the client. `tuqora-devserver --help` tells the options.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "Platform/TqPlatformLog.h"
#include "TqDevServer.h"

namespace {

constexpr const char* kUsage = R"(usage: tuqora-devserver --state-dir DIR [options]

  --state-dir DIR       certificates, database and client configuration (made at first start)
  --fixtures FILE       organisations, users and trees that seed a new database
                        (default: the demo fixtures of the source tree)
  --port-base N         fixed ports from N (directory N and N+1, control API N+2,
                        organisation i at N+10+2i and N+11+2i); default: free ports
  --max-frame-size N    largest frame accepted, in bytes (default 16 MiB)
  --ready-fd FD         write the status JSON to this descriptor once listening, then close it
  --quiet               log warnings and errors only
  --exit-with-parent    stop when the process that started this one ends (for tests)
)";

bool g_quiet = false;

void logToStderr(int level, const char* file, int line, const char*, std::string_view message) {
    if (g_quiet && level > tq::kLogWarning) {
        return;
    }
    static std::mutex mutex;
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    const char* base = std::strrchr(file, '/');
    const char* tag = level == tq::kLogError ? "E" : level == tq::kLogWarning ? "W" : "I";
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s.%03lld %s %s:%d %.*s\n", stamp, static_cast<long long>(millis), tag,
                 base ? base + 1 : file, line, static_cast<int>(message.size()), message.data());
}

template <class T>
bool parseNumber(const char* text, T& out) {
    const auto* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && at == end;
}

}  // namespace

int main(int argc, char** argv) {
    TqDevOptions options;
#ifdef TQ_DEVSERVER_FIXTURES
    options.fixtures = TQ_DEVSERVER_FIXTURES;
#endif
    int readyFd = -1;
    bool exitWithParent = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--quiet") {
            g_quiet = true;
            continue;
        } else if (arg == "--exit-with-parent") {
            exitWithParent = true;
            continue;
        } else if (!value) {
            ok = false;
        } else if (arg == "--state-dir") {
            options.stateDir = value;
        } else if (arg == "--fixtures") {
            options.fixtures = value;
        } else if (arg == "--port-base") {
            ok = parseNumber(value, options.portBase) && options.portBase <= 65500;
        } else if (arg == "--max-frame-size") {
            ok = parseNumber(value, options.maxFrameSize) && options.maxFrameSize >= 64;
        } else if (arg == "--ready-fd") {
            ok = parseNumber(value, readyFd) && readyFd > 2;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "tuqora-devserver: bad argument %s\n\n%s", arg.c_str(), kUsage);
            return 2;
        }
        ++i;
    }
    if (options.stateDir.empty()) {
        std::fprintf(stderr, "tuqora-devserver: --state-dir is required\n\n%s", kUsage);
        return 2;
    }
    // The client configuration names files by absolute path.
    std::error_code absoluteError;
    options.stateDir = std::filesystem::absolute(options.stateDir, absoluteError);
    tq::setPlatformLogSink(&logToStderr);

    // Every thread inherits the blocked signals; the main thread waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    if (exitWithParent) {
        // A test that dies must not leave its server behind.
        const pid_t parent = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            return 0;
        }
    }

    TqDevServer server(options);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "tuqora-devserver: %s\n", error.c_str());
        return 1;
    }
    const auto status = server.status();
    std::cout << "Tuqora development server is running.\n"
              << "  control API:    " << status["controlUrl"].get<std::string>() << "\n"
              << "  client config:  " << status["clientConfig"].get<std::string>() << "\n"
              << "  test CA:        " << status["caFile"].get<std::string>() << "\n"
              << "  packet cert:    TQ_SERVER_CERT="
              << status["packetCertificateFile"].get<std::string>() << "\n";
    for (const auto& listener : status["listeners"]) {
        std::cout << "  " << (listener["tls"].get<bool>() ? "TLS   " : "plain ")
                  << "127.0.0.1:" << listener["port"].get<int>() << "  "
                  << listener["name"].get<std::string>() << "\n";
    }
    std::cout << "Press Ctrl-C to stop." << std::endl;
    if (readyFd > 2) {
        const std::string text = status.dump() + "\n";
        std::size_t written = 0;
        while (written < text.size()) {
            const auto n = ::write(readyFd, text.data() + written, text.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(readyFd);
    }
    int received = 0;
    sigwait(&signals, &received);
    std::fprintf(stderr, "tuqora-devserver: %s, stopping\n", strsignal(received));
    server.stop();
    return 0;
}
