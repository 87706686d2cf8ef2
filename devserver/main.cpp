// tuqora-devserver: the directory and organisation servers on loopback, for
// running and testing the client. `tuqora-devserver --help` tells the options.
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "Platform/TqFileIO.h"
#include "Platform/TqPlatformLog.h"
#include "TqDevJson.h"
#include "TqDevServer.h"
#include "TqDevTryLogin.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The text goes to standard output for --help and to standard error after a bad argument. Its
// defaults are plain text: the loop in main() stores just what is given, so a default changed in
// the option structures has to be changed here too.
constexpr const char* kUsage = R"(usage: tuqora-devserver --state-dir DIR [options]
       tuqora-devserver try-login --state-dir DIR [--mobile N] [--password P] [--domain D] [--stay]

  --state-dir DIR       certificates, database and client configuration (made at first
                        start); one server at a time uses a state folder
  --fixtures FILE       organisations, users and trees that seed a new database
                        (default: the demo fixtures of the source tree)
  --port-base N         fixed ports from N (directory N and N+1, control API N+2,
                        resource server N+3, open-API server N+4, organisation i at
                        N+10+2i and N+11+2i);
                        default: free ports
  --log-level LEVEL     error, warning or info (default): what goes to standard error
  --quiet               the same as --log-level warning
  --max-frame-size N    largest frame of a logged-in connection, in bytes (default 16 MiB)
  --max-login-frame-size N
                        largest frame before login, in bytes (default 64 KiB)
  --max-connections N   client connections open at once (default 512)
  --handshake-timeout S seconds a connection may take for its TLS and key handshakes,
                        and a control API request to arrive (default 30)
  --idle-timeout S      seconds of silence after which a connection is closed (default 600)
  --frame-log-size N    bytes of decoded frames the frame log keeps (default 32 MiB)
  --ready-fd FD         write the status JSON to this descriptor once listening, then close it
  --exit-with-parent    stop when the process that started this one ends (for tests)

try-login plays a client against the running server that wrote DIR/client.json:
the directory server, the key handshake, the server list, then the password login
on the organisation's server (default: 13800000001, demo1234, its first organisation).
With --stay it then stays logged in, printing and acknowledging what the server pushes,
until Ctrl-C: the connection that pushes need.
)";

// Least important level still printed. The argument loop of main() sets it before the server is
// built, so logToStderr() can read it without its lock.
int g_level = tq::kLogInfo;

// Readable lines on standard error: time, level, source position, message.
void logToStderr(int level, const char* file, int line, const char*, std::string_view message) {
    // Levels grow from error to info, so a larger value is less important: with --quiet the limit
    // is kLogWarning and info lines end here.
    if (level > g_level) {
        return;
    }
    // Guards just the print at the end. All that comes before works on locals, which is also why
    // localtime_r fills a tm of its own.
    static std::mutex mutex;
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    // The part of the second that strftime cannot print: 1700000000123 ms since the epoch leaves
    // 123, printed as ".123" after the time.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    // Cuts the path to its last component: "devserver/main.cpp" prints as "main.cpp". A file
    // without a slash prints whole, a null one as "?".
    const char* base = file ? std::strrchr(file, '/') : nullptr;
    const char* tag = level == tq::kLogError ? "E" : level == tq::kLogWarning ? "W" : "I";
    // The format below ends the line itself, so newlines the message brings along would print as
    // blank lines.
    while (!message.empty() && message.back() == '\n') {
        message.remove_suffix(1);
    }
    std::lock_guard lock(mutex);
    // A string_view need not end in a zero byte, hence the explicit length, which printf takes as
    // an int.
    std::fprintf(stderr, "%s.%03lld %s %s:%d %.*s\n", stamp, static_cast<long long>(millis), tag,
                 base ? base + 1 : (file ? file : "?"), line, static_cast<int>(message.size()),
                 message.data());
}

// True when the whole text is one number that fits T. "80x" stops before the x and fails, as do an
// empty text, a leading space or plus sign, and a value out of T's range. `out` may be written
// even on failure ("80x" leaves 80), so callers must look at the result first.
template <class T>
bool parseNumber(const char* text, T& out) {
    const auto* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && at == end;
}

// Takes fractions: "1.5" gives 1500 ms. A positive value too small to round to a millisecond, such
// as "0.0001", becomes 1 ms, so an accepted timeout is not zero. `out` stays as it was on failure.
bool parseSeconds(const char* text, std::chrono::milliseconds& out) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // strtod also reads "inf" and "nan", which the finite test refuses. The upper bound of 1e6
    // seconds keeps the product below within 1e9 ms.
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e6) {
        return false;
    }
    out = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
    return true;
}

// Accepts exactly these lower-case names; with another text `out` keeps its value and the caller
// reports the argument.
bool parseLevel(const std::string& text, int& out) {
    if (text == "error")
        out = tq::kLogError;
    else if (text == "warning")
        out = tq::kLogWarning;
    else if (text == "info")
        out = tq::kLogInfo;
    else
        return false;
    return true;
}

// Reads the options of try-login, which come in pairs of name and value from argv[2] on, and
// returns the exit status: 2 for bad arguments, otherwise what the login returns.
int tryLogin(int argc, char** argv) {
    TqDevTryLoginOptions options;
    for (int i = 2; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--stay") {
            options.stay = true;
            // --stay has no value, so the step of two is cut to one: found at i = 2, it goes back
            // to 1 and the loop continues at 3.
            --i;
            continue;
        }
        // The value is the next argument whatever it looks like, even one that begins with dashes;
        // just a missing one is reported here.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tuqora-devserver try-login: %s needs a value\n\n%s", argv[i],
                         kUsage);
            return 2;
        }
        const std::string value = argv[i + 1];
        if (arg == "--state-dir")
            options.stateDir = value;
        else if (arg == "--mobile")
            options.mobile = value;
        else if (arg == "--password")
            options.password = value;
        else if (arg == "--domain")
            options.domain = value;
        else {
            std::fprintf(stderr, "tuqora-devserver try-login: bad argument %s\n\n%s", argv[i],
                         kUsage);
            return 2;
        }
    }
    if (options.stateDir.empty()) {
        std::fprintf(stderr, "tuqora-devserver try-login: --state-dir is required\n\n%s", kUsage);
        return 2;
    }
    return tqDevTryLogin(options, std::cout);
}

// The users of the fixtures with their passwords, for the banner.
void printDemoUsers(const std::filesystem::path& fixtures) {
    using json = nlohmann::ordered_json;
    // The list is a convenience of the banner: a file that cannot be read or parsed, or has no
    // "users" array, prints nothing and the server runs on.
    const auto text = tq::readSmallFile(fixtures, 16 << 20);
    const auto data = text ? tqDevParseJson(*text) : std::nullopt;
    // Gives a null value for a missing key or for something that is no object, so the callers need
    // just a type test and malformed records are skipped without an exception.
    const auto member = [](const json& object, const char* key) {
        const auto found = object.is_object() ? object.find(key) : object.end();
        return found != object.end() ? *found : json();
    };
    const json users = data ? member(*data, "users") : json();
    if (!users.is_array()) {
        return;
    }
    // A person's records in several organisations share one number and
    // password: one line each, with every organisation.
    std::vector<std::pair<std::string, std::vector<std::string>>> people;
    for (const auto& user : users) {
        const json mobile = member(user, "mobile");
        const json password = member(user, "password");
        if (!mobile.is_string() || !password.is_string()) {
            continue;
        }
        // Also the key that joins records: the same number with another password gets a line of
        // its own.
        const std::string head = mobile.get<std::string>() + "  " + password.get<std::string>();
        // A linear search over a vector keeps the users in the order in which the fixtures first
        // name them.
        auto person = std::find_if(people.begin(), people.end(),
                                   [&](const auto& entry) { return entry.first == head; });
        if (person == people.end()) {
            person = people.insert(people.end(), {head, {}});
        }
        const json memberships = member(user, "memberships");
        // A user without a list of memberships is still printed, with number and password alone.
        for (const auto& membership : memberships.is_array() ? memberships : json::array()) {
            if (const json domain = member(membership, "domain"); domain.is_string()) {
                person->second.push_back(domain.get<std::string>());
            }
        }
    }
    std::cout << "Users of " << fixtures.string() << " (mobile, password, organisations):\n";
    for (const auto& [head, domains] : people) {
        std::cout << "  " << head;
        // Two spaces set the first organisation apart from the password, commas the later ones:
        // "13800000001  demo1234  one, two".
        const char* separator = "  ";
        for (const auto& domain : domains) {
            std::cout << separator << domain;
            separator = ", ";
        }
        std::cout << "\n";
    }
}

}  // namespace

// Reads the options, blocks the signals, starts the server, reports it, then waits for a signal to
// stop. The exit status is 0 after --help or a stop by signal, 1 when the server does not start
// and 2 for bad arguments.
int main(int argc, char** argv) {
    // Nothing the server or the tool logs goes to the application's log files.
    QrLog::setLineSink(&logToStderr);
    tq::setPlatformLogSink(&logToStderr);
    // Looked for just as the first argument, and before the option loop, which would refuse the
    // word as unknown.
    if (argc > 1 && std::strcmp(argv[1], "try-login") == 0) {
        return tryLogin(argc, argv);
    }

    TqDevOptions options;
#ifdef TQ_DEVSERVER_FIXTURES
    // Set before the arguments are read, so that --fixtures replaces it.
    options.fixtures = TQ_DEVSERVER_FIXTURES;
#endif
    int readyFd = -1;
    bool exitWithParent = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Looked up ahead for each argument. The options that take none `continue` before it
        // matters and so also skip the extra ++i at the end of the loop.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--quiet") {
            g_level = tq::kLogWarning;
            continue;
        } else if (arg == "--exit-with-parent") {
            exitWithParent = true;
            continue;
        } else if (!value) {
            // An option that needs a value but comes last, or an unknown last word, ends in the
            // same error.
            ok = false;
        } else if (arg == "--state-dir") {
            options.stateDir = value;
        } else if (arg == "--fixtures") {
            options.fixtures = value;
        } else if (arg == "--port-base") {
            // Leaves room above the base for the ports counted from it: with 65500, N+11+2i
            // reaches 65535, the last port, at i = 12.
            ok = parseNumber(value, options.portBase) && options.portBase <= 65500;
        } else if (arg == "--log-level") {
            // Writes the same variable as --quiet, so the later of the two on the command line
            // wins.
            ok = parseLevel(value, g_level);
        } else if (arg == "--max-frame-size") {
            ok = parseNumber(value, options.maxFrameSize) && options.maxFrameSize >= 64;
        } else if (arg == "--max-login-frame-size") {
            ok = parseNumber(value, options.maxLoginFrameSize) && options.maxLoginFrameSize >= 64;
        } else if (arg == "--max-connections") {
            ok = parseNumber(value, options.maxConnections) && options.maxConnections >= 1;
        } else if (arg == "--handshake-timeout") {
            ok = parseSeconds(value, options.handshakeTimeout);
        } else if (arg == "--idle-timeout") {
            ok = parseSeconds(value, options.idleTimeout);
        } else if (arg == "--frame-log-size") {
            ok = parseNumber(value, options.frameLogBytes);
        } else if (arg == "--ready-fd") {
            // 0 to 2 are the standard streams, and the descriptor is closed after the status is
            // written.
            ok = parseNumber(value, readyFd) && readyFd > 2;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "tuqora-devserver: bad argument %s\n\n%s", arg.c_str(), kUsage);
            return 2;
        }
        // Steps over the value just used.
        ++i;
    }
    if (options.stateDir.empty()) {
        std::fprintf(stderr, "tuqora-devserver: --state-dir is required\n\n%s", kUsage);
        return 2;
    }
    // A frame before login may not be larger than one after it: --max-frame-size 1024 alone also
    // brings the 64 KiB login limit down to 1024. Done after the loop, so the order of the options
    // does not matter.
    options.maxLoginFrameSize = std::min(options.maxLoginFrameSize, options.maxFrameSize);
    // The client configuration names files by absolute path.
    std::error_code absoluteError;
    options.stateDir = std::filesystem::absolute(options.stateDir, absoluteError);
    // Frame buffers are mapped on their own, so that their memory goes back
    // to the system when a connection that held a large frame closes.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    // Every thread inherits the blocked signals; the main thread waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Has to come before the server is made, as threads take the mask of the thread that starts
    // them. A signal that arrives during the start stays pending and is taken by sigwait() below
    // once the start is done.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    if (exitWithParent) {
        // A test that dies must not leave its server behind.
        const pid_t parent = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The kernel sends nothing for a parent that ended before the prctl call, so a parent that
        // changed between the two calls means leaving at once. Later on, its SIGTERM is one of the
        // blocked signals and ends in the same orderly stop as Ctrl-C.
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
    // One JSON object serves the banner and the --ready-fd reader, so a key renamed in it has to
    // be renamed in the lines below as well.
    const auto status = server.status();
    std::error_code exeError;
    // The path of this executable, so that the printed command can be pasted in any folder; the
    // bare name stands in when the link cannot be read.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", exeError);
    std::cout << "Tuqora development server is running, state in " << options.stateDir.string()
              << "\n"
              << "  control API:         " << status["controlUrl"].get<std::string>()
              << "  (its requests: "
#ifdef TQ_DEVSERVER_README
              << TQ_DEVSERVER_README
#else
              << "devserver/README.md"
#endif
              << ")\n"
              << "  resource server:     " << status["resourceServerUrl"].get<std::string>()
              << "  (HTTPS, signed URLs)\n"
              << "  open-API server:     " << status["openApiServerUrl"].get<std::string>()
              << "  (HTTPS, signed URLs: trusted pages, workbench)\n"
              << "  client config:       " << status["clientConfig"].get<std::string>() << "\n"
              << "  test CA:             TQ_CA_FILE=" << status["caFile"].get<std::string>() << "\n"
              << "  packet certificate:  TQ_SERVER_CERT="
              << status["packetCertificateFile"].get<std::string>() << "\n";
    for (const auto& listener : status["listeners"]) {
        std::cout << "  " << (listener["tls"].get<bool>() ? "TLS   " : "plain ")
                  << "127.0.0.1:" << listener["port"].get<int>() << "  "
                  << listener["name"].get<std::string>() << "\n";
    }
    printDemoUsers(options.fixtures);
    // The endl at the end flushes: with standard output sent to a file, the banner would otherwise
    // sit in the buffer while the main thread waits.
    std::cout << "Try a login from another terminal: make try-login (in the source folder), or\n"
              << "  " << (exeError ? std::string("tuqora-devserver") : executable.string())
              << " try-login --state-dir " << options.stateDir.string() << "\n"
              << "What the server does shows below. Press Ctrl-C to stop." << std::endl;
    if (readyFd > 2) {
        // dump() without indentation gives a single line, so the newline tells the reader that the
        // object is complete.
        const std::string text = status.dump() + "\n";
        std::size_t written = 0;
        while (written < text.size()) {
            // A pipe may take just part of the text, so the rest is offered again. When the reader
            // is gone the write fails, SIGPIPE being ignored, and the server carries on.
            const auto n = ::write(readyFd, text.data() + written, text.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(readyFd);
    }
    int received = 0;
    // The main thread sleeps here for the life of the server, until one of the three blocked
    // signals arrives.
    sigwait(&signals, &received);
    std::fprintf(stderr, "tuqora-devserver: %s, stopping\n", strsignal(received));
    // Stopped before returning 0, the status by which a test harness knows that the state folder
    // is complete.
    server.stop();
    return 0;
}
