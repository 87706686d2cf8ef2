/*
 * Runs the dev server as a child process for tests and talks to it over loopback. start() makes a
 * temporary folder, fills it with a copy of a state that seededState() keeps between runs, spawns
 * the executable and waits for one line of status JSON on a pipe. That object, kept in status_, is
 * where the ports and file paths of the later calls come from, so they need a successful start()
 * first. stop() ends the child and yields its exit status; the destructor calls it too and then
 * removes the folder. The free functions at the end are a small blocking HTTP client that
 * control() uses.
 */
#include "testing/TqDevServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "Platform/TqFileIO.h"
#include "TqDevCrypto.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// start() passes a filtered copy of it to the server, runTool() hands it on unchanged.
extern char** environ;

namespace {

// mkdtemp writes the final name over the X's, so the pattern has to be a modifiable string. An
// empty path means failure.
fs::path makeFolder() {
    std::string pattern = (fs::temp_directory_path() / "tq-devserver-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        return {};
    }
    return pattern;
}

// Starts the server's executable with `arguments`; -1 (and the error in
// `failure`) when it does not start.
pid_t spawnExecutable(const std::vector<std::string>& arguments,
                      const posix_spawn_file_actions_t* actions, char* const* envp, int& failure) {
    // Own copies, because argv wants pointers to modifiable characters. The list must be complete
    // before the pointers are taken, since growing it could move the strings.
    std::vector<std::string> args = {TQ_DEVSERVER_EXECUTABLE};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, so it is handed out through
    // `failure` for strerror.
    failure = posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp);
    return failure == 0 ? pid : -1;
}

// What names a seeded state: the fixtures' bytes and the server build that
// seeded them.
std::string seedKey(const fs::path& fixtures) {
    std::error_code ec;
    const auto size = fs::file_size(TQ_DEVSERVER_EXECUTABLE, ec);
    const auto built = fs::last_write_time(TQ_DEVSERVER_EXECUTABLE, ec);
    // A rebuilt server changes size or time and so gets a new key, even with the same fixtures.
    // Fixtures that cannot be read count by their path.
    return tqdev::md5Hex(tq::readSmallFile(fixtures).value_or(fixtures.string()) + "\n" +
                         std::to_string(size) + "\n" +
                         std::to_string(built.time_since_epoch().count()));
}

// Holds an exclusive lock on a file while it lives; waits for it.
class FileLock {
public:
    // The close-on-exec flag matters: a flock lasts until the last descriptor of the open file is
    // closed, so a spawned server that inherited this one would keep the lock after the
    // destructor.
    explicit FileLock(const fs::path& file)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // A signal can interrupt the wait, which is then taken up again.
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time and give up the lock early.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// Stands inside a state folder that is complete. It is written before the folder gets its final
// name, so a folder under that name with the mark can be used without the lock.
constexpr const char* kSeededMark = ".seeded";

}  // namespace

// Returns a stopped server's state folder for these fixtures, made on first use and shared by the
// processes that run tests. Callers copy it and do not run a server in it.
std::optional<fs::path> TqDevServerProcess::seededState(const fs::path& fixtures,
                                                        std::string& error) {
    const fs::path root = TQ_DEVSERVER_SEEDS;
    const std::string key = seedKey(fixtures);
    const fs::path seeded = root / key;
    // The common case takes no lock. Processes that find no mark queue at the lock, and those that
    // waited look again below.
    if (fs::exists(seeded / kSeededMark)) {
        return seeded;
    }
    std::error_code ec;
    fs::create_directories(root, ec);
    const FileLock lock(root / (key + ".lock"));
    if (!lock.held()) {
        error = "cannot lock " + (root / (key + ".lock")).string();
        return std::nullopt;
    }
    if (fs::exists(seeded / kSeededMark)) {
        return seeded;  // another process made it meanwhile
    }
    // Made aside and renamed when whole: a process killed while seeding
    // leaves nothing that looks ready.
    const fs::path making = root / (key + ".making");
    fs::remove_all(making, ec);
    // A folder of that name without the mark is a leftover, and the rename below would fail on a
    // folder that is not empty.
    fs::remove_all(seeded, ec);
    {
        // The explicit state folder and the last option keep start() from asking for a seeded
        // state again, which would wait for the lock held here.
        TqDevServerProcess seeder(Options{fixtures, {"--quiet"}, making, {}, true});
        if (!seeder.start(error, std::chrono::minutes(5))) {
            error = "seeding a state from " + fixtures.string() + ": " + error;
            return std::nullopt;
        }
        // The folder may be moved just after the server has ended and closed its files; 0 is what
        // main() returns after an orderly stop.
        if (seeder.stop() != 0) {
            error = "the server that seeded a state did not stop cleanly:\n" + seeder.log();
            return std::nullopt;
        }
    }
    // These belong to the run that seeded: client.json names files by absolute path, here below
    // the ".making" folder, which is about to lose that name.
    for (const char* own : {"server.lock", "client.json"}) {
        fs::remove(making / own, ec);
    }
    // The temporary stream is closed at the end of this statement, so the mark is in the file
    // before the rename.
    std::ofstream(making / kSeededMark) << key << "\n";
    fs::rename(making, seeded, ec);
    if (ec) {
        error = "cannot keep the seeded state " + seeded.string() + ": " + ec.message();
        return std::nullopt;
    }
    // States of earlier builds go once nobody can be using them any more.
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        std::error_code ignored;
        const auto changed = fs::last_write_time(entry.path(), ignored);
        // The prefix test spares the state of this key and its lock file. Others go when unchanged
        // for more than a day; one that is needed again is seeded anew.
        if (entry.path().filename().string().rfind(key, 0) != 0 && !ignored &&
            fs::file_time_type::clock::now() - changed > std::chrono::hours(24)) {
            fs::remove_all(entry.path(), ignored);
        }
    }
    return seeded;
}

TqDevServerProcess::TqDevServerProcess() : TqDevServerProcess(Options{}) {}

TqDevServerProcess::TqDevServerProcess(Options options) : options_(std::move(options)) {
    // Filled in here so that start() and seededState() can rely on a path being set.
    if (options_.fixtures.empty()) {
        options_.fixtures = TQ_DEVSERVER_FIXTURES;
    }
}

// The server has to end before its folder goes. Setting TQ_KEEP_DEVSERVER, to whatever value,
// leaves the folder with state and log for a look afterwards.
TqDevServerProcess::~TqDevServerProcess() {
    stop();
    std::error_code ignored;
    if (!folder_.empty() && !std::getenv("TQ_KEEP_DEVSERVER")) {
        fs::remove_all(folder_, ignored);
    }
}

bool TqDevServerProcess::start(std::string& error, std::chrono::milliseconds timeout) {
    folder_ = makeFolder();
    if (folder_.empty()) {
        error = "cannot make a temporary folder";
        return false;
    }
    int ready[2];
    // Close-on-exec keeps the original ends out of the child, which gets just the copy made as
    // descriptor 3.
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        error = "cannot make a pipe";
        return false;
    }
    // A fresh server seeds its own database, and a given state folder is used as it is. Otherwise
    // the server works on a copy, so that its changes do not reach the shared state.
    if (!options_.fresh && options_.stateDir.empty()) {
        const auto seeded = seededState(options_.fixtures, error);
        std::error_code copyError;
        if (seeded) {
            fs::copy(*seeded, folder_ / "state", fs::copy_options::recursive, copyError);
            fs::remove(folder_ / "state" / kSeededMark, copyError);
        }
        if (!seeded || copyError) {
            error = seeded ? "cannot copy the seeded state: " + copyError.message() : error;
            return false;
        }
    }
    const std::string stateDir = this->stateDir().string();
    const std::string logFile = (folder_ / "server.log").string();
    // The caller's arguments follow these, and the server lets a repeated option override the
    // earlier one. --exit-with-parent is tied to the thread that calls start(): when that thread
    // ends, the kernel signals the server.
    std::vector<std::string> args = {
        "--state-dir", stateDir, "--fixtures",        options_.fixtures.string(),
        "--ready-fd",  "3",      "--exit-with-parent"};
    args.insert(args.end(), options_.arguments.begin(), options_.arguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both streams open the log in append mode, so that neither writes over the other's lines.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        // A variable the options set is left out of the copy, as a name given twice would be
        // ambiguous. The "=" makes the match exact: setting "HOME=/tmp" drops "HOME=/root" but not
        // "HOMEDIR=/x".
        const bool replaced = std::any_of(
            options_.environment.begin(), options_.environment.end(),
            [&](const std::string& set) { return set.rfind(std::string(name) + "=", 0) == 0; });
        if (!replaced) {
            environment.emplace_back(text);
        }
    }
    environment.insert(environment.end(), options_.environment.begin(), options_.environment.end());
    // The pointers lead into `environment`, which must not change from here until the spawn.
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    int spawned = 0;
    pid_ = spawnExecutable(args, &actions, envp.data(), spawned);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    // The parent's write end is closed by now. Were it open, a server that died early would leave
    // the read below waiting for the whole timeout instead of meeting the end of the pipe.
    if (pid_ < 0) {
        ::close(ready[0]);
        error = std::string("cannot start " TQ_DEVSERVER_EXECUTABLE ": ") + std::strerror(spawned);
        return false;
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The status can arrive in pieces; its newline ends it. The time left is worked out anew for
    // each wait, so the pieces together keep to one deadline.
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{ready[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[4096];
        const auto n = ::read(ready[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    // Parsed without exceptions: no text, after a timeout or an early end, gives a discarded value
    // and takes the failure path.
    status_ = json::parse(text, nullptr, false);
    if (status_.is_discarded() || !status_.is_object()) {
        // Stopped first, so that the log read into the message is complete.
        stop();
        error = "the dev server did not get ready; its log:\n" + log();
        return false;
    }
    return true;
}

// Returns the server's exit status, 128 plus the signal's number when a signal killed it (137 for
// SIGKILL), or -1 when none runs. Waits without a time limit. Clearing pid_ makes a second call,
// such as the destructor's, harmless.
int TqDevServerProcess::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Looks a listener up by the name the server's status gives it; 0 when there is none. The values
// stay readable after stop().
std::uint16_t TqDevServerProcess::port(const std::string& listener) const {
    for (const auto& entry : status_.value("listeners", json::array())) {
        if (entry.value("name", std::string()) == listener) {
            return entry["port"].get<std::uint16_t>();
        }
    }
    return 0;
}

std::uint16_t TqDevServerProcess::controlPort() const {
    return status_.value("controlPort", std::uint16_t{0});
}

fs::path TqDevServerProcess::caFile() const { return status_.value("caFile", std::string()); }

const char* TqDevServerProcess::executable() { return TQ_DEVSERVER_EXECUTABLE; }

// Before start() has made folder_, the default is just the relative path "state".
fs::path TqDevServerProcess::stateDir() const {
    return options_.stateDir.empty() ? folder_ / "state" : options_.stateDir;
}

// Runs the executable to its end as a command-line tool, such as try-login, and appends what it
// prints to `output`. It knows nothing of a server started here, so the arguments have to name the
// state folder. Unlike stop(), it returns -1 for a death by signal as well as for a failed start.
int TqDevServerProcess::runTool(const std::vector<std::string>& arguments, std::string& output) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // Both streams share one pipe, which keeps their writes in order.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    int spawned = 0;
    const pid_t pid = spawnExecutable(arguments, &actions, environ, spawned);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    char buffer[4096];
    // Reads to the end before waiting for the exit: a tool that filled the pipe with nobody
    // reading would block and not end.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

json TqDevServerProcess::clientConfig() const {
    // An unreadable file gives null, a file that is no JSON a discarded value; neither throws.
    auto text = tq::readSmallFile(status_.value("clientConfig", std::string()));
    return text ? json::parse(*text, nullptr, false) : json();
}

std::string TqDevServerProcess::log() const {
    return tq::readSmallFile(folder_ / "server.log").value_or(std::string());
}

// Current and highest resident memory of the server in bytes. Nothing when no server runs or a
// line is missing, as for a process that has ended but has not been waited for.
std::optional<TqDevServerProcess::Memory> TqDevServerProcess::memory() const {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    // Files of /proc tell no size: read to their end.
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    const std::optional<std::string> text =
        in ? std::optional<std::string>(std::string(std::istreambuf_iterator<char>(in), {}))
           : std::nullopt;
    if (!text) {
        return std::nullopt;
    }
    // "VmRSS:	  123456 kB"
    auto kilobytes = [&](std::string_view name) -> std::optional<std::uint64_t> {
        const auto at = text->find(std::string(name) + ":");
        if (at == std::string::npos) {
            return std::nullopt;
        }
        // Skips the name and its colon; strtoull passes over the blanks and stops before "kB". The
        // 123456 of the example gives 126418944 bytes.
        return std::strtoull(text->c_str() + at + name.size() + 1, nullptr, 10) * 1024;
    };
    const auto resident = kilobytes("VmRSS");
    const auto peak = kilobytes("VmHWM");
    if (!resident || !peak) {
        return std::nullopt;
    }
    return Memory{*resident, *peak};
}

bool TqDevServerProcess::resetPeakMemory() const {
    // Writing 5 to clear_refs sets the peak back to the resident size.
    const std::string file = "/proc/" + std::to_string(pid_) + "/clear_refs";
    // Without a running server pid_ names no process, so nothing is opened and the result is
    // false. Called before a measured step, it makes the peak of memory() tell about that step
    // alone.
    const int fd = pid_ > 0 ? ::open(file.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    const bool done = fd >= 0 && ::write(fd, "5", 1) == 1;
    if (fd >= 0) {
        ::close(fd);
    }
    return done;
}

TqDevServerProcess::Reply TqDevServerProcess::control(const std::string& method,
                                                      const std::string& path,
                                                      const json& body) const {
    return tqDevHttp(controlPort(), method, path, body);
}

TqDevServerProcess::Reply tqDevHttp(std::uint16_t port, const std::string& method,
                                    const std::string& path, const json& body) {
    // A null body means no content and no Content-Type; an empty object is still sent, as "{}".
    const std::string content = body.is_null() ? std::string() : body.dump();
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!content.empty()) {
        request += "Content-Type: application/json\r\n";
    }
    // The server is asked to close after its answer, because tqDevHttpRaw() reads until the
    // connection ends.
    request +=
        "Content-Length: " + std::to_string(content.size()) + "\r\nConnection: close\r\n\r\n";
    request += content;
    return tqDevHttpRaw(port, request);
}

// Returns a connected socket that the caller must close, or -1. The time limit holds for each send
// or receive, not for the whole exchange; on Linux the send limit also bounds the connect, so it
// is set before.
int tqDevConnectLoopback(std::uint16_t port, int seconds) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes as they are, so a test can also send a malformed request. On a failure the reply
// comes back as it was constructed.
TqDevServerProcess::Reply tqDevHttpRaw(std::uint16_t port, const std::string& request) {
    TqDevServerProcess::Reply reply;
    // A listing of a large state (tens of thousands of messages) from a
    // sanitised server on a busy machine can take more than the default.
    const int fd = tqDevConnectLoopback(port, 60);
    if (fd < 0) {
        return reply;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a connection the server closed into an error return; otherwise
        // SIGPIPE could end the test process.
        const auto n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return reply;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string response;
    char buffer[16384];
    for (;;) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        // The end of the connection and a receive that timed out both end the loop; what has
        // arrived is then judged below.
        if (n <= 0) {
            break;
        }
        response.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto headEnd = response.find("\r\n\r\n");
    if (response.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) {
        return reply;
    }
    // "HTTP/1.1 " is nine characters long, so the number starts at offset 9: "HTTP/1.1 200 OK"
    // gives 200.
    reply.status = std::atoi(response.c_str() + 9);
    // Everything after the blank line is taken as one JSON text. An empty or other body leaves a
    // discarded value beside the valid status.
    reply.body = json::parse(response.substr(headEnd + 4), nullptr, false);
    return reply;
}
