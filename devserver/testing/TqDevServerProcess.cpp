#include "testing/TqDevServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Platform/TqFileIO.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

extern char** environ;

namespace {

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
    std::vector<std::string> args = {TQ_DEVSERVER_EXECUTABLE};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    failure = posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp);
    return failure == 0 ? pid : -1;
}

}  // namespace

TqDevServerProcess::TqDevServerProcess() : TqDevServerProcess(Options{}) {}

TqDevServerProcess::TqDevServerProcess(Options options) : options_(std::move(options)) {
    if (options_.fixtures.empty()) {
        options_.fixtures = TQ_DEVSERVER_FIXTURES;
    }
}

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
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        error = "cannot make a pipe";
        return false;
    }
    const std::string stateDir = this->stateDir().string();
    const std::string logFile = (folder_ / "server.log").string();
    std::vector<std::string> args = {
        "--state-dir", stateDir, "--fixtures",        options_.fixtures.string(),
        "--ready-fd",  "3",      "--exit-with-parent"};
    args.insert(args.end(), options_.arguments.begin(), options_.arguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(
            options_.environment.begin(), options_.environment.end(),
            [&](const std::string& set) { return set.rfind(std::string(name) + "=", 0) == 0; });
        if (!replaced) {
            environment.emplace_back(text);
        }
    }
    environment.insert(environment.end(), options_.environment.begin(), options_.environment.end());
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    int spawned = 0;
    pid_ = spawnExecutable(args, &actions, envp.data(), spawned);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (pid_ < 0) {
        ::close(ready[0]);
        error = std::string("cannot start " TQ_DEVSERVER_EXECUTABLE ": ") + std::strerror(spawned);
        return false;
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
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
    status_ = json::parse(text, nullptr, false);
    if (status_.is_discarded() || !status_.is_object()) {
        stop();
        error = "the dev server did not get ready; its log:\n" + log();
        return false;
    }
    return true;
}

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

fs::path TqDevServerProcess::stateDir() const {
    return options_.stateDir.empty() ? folder_ / "state" : options_.stateDir;
}

int TqDevServerProcess::runTool(const std::vector<std::string>& arguments, std::string& output) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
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
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

json TqDevServerProcess::clientConfig() const {
    auto text = tq::readSmallFile(status_.value("clientConfig", std::string()));
    return text ? json::parse(*text, nullptr, false) : json();
}

std::string TqDevServerProcess::log() const {
    return tq::readSmallFile(folder_ / "server.log").value_or(std::string());
}

TqDevServerProcess::Reply TqDevServerProcess::control(const std::string& method,
                                                      const std::string& path,
                                                      const json& body) const {
    return tqDevHttp(controlPort(), method, path, body);
}

TqDevServerProcess::Reply tqDevHttp(std::uint16_t port, const std::string& method,
                                    const std::string& path, const json& body) {
    const std::string content = body.is_null() ? std::string() : body.dump();
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!content.empty()) {
        request += "Content-Type: application/json\r\n";
    }
    request +=
        "Content-Length: " + std::to_string(content.size()) + "\r\nConnection: close\r\n\r\n";
    request += content;
    return tqDevHttpRaw(port, request);
}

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
    reply.status = std::atoi(response.c_str() + 9);
    reply.body = json::parse(response.substr(headEnd + 4), nullptr, false);
    return reply;
}
