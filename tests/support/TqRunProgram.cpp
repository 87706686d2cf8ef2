#include "support/TqRunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace {

std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (const auto& text : texts) {
        out.push_back(const_cast<char*>(text.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int tqRunProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return -1;
    }
    auto args = pointers(argv);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    return exitCodeOf(pid);
}

std::optional<std::string> tqProgramOutput(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return std::nullopt;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    auto args = pointers(argv);
    pid_t pid = 0;
    const bool started =
        ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string out;
    if (started) {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            out.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(pipeEnds[0]);
    if (!started || exitCodeOf(pid) != 0) {
        return std::nullopt;
    }
    return out;
}

TqProgramEnd tqRunProgramWithin(const std::string& path, const std::vector<std::string>& argv,
                                const std::vector<std::string>& environment,
                                std::chrono::milliseconds limit) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        variables[text.substr(0, text.find('='))] = text;
    }
    for (const auto& text : environment) {
        variables[text.substr(0, text.find('='))] = text;
    }
    std::vector<std::string> env;
    for (auto& [name, text] : variables) {
        env.push_back(std::move(text));
    }
    std::vector<std::string> arguments{path};
    arguments.insert(arguments.end(), argv.begin(), argv.end());
    auto args = pointers(arguments);
    auto envp = pointers(env);

    TqProgramEnd end;
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), envp.data()) != 0) {
        return end;
    }
    // A process descriptor turns readable when the process ends.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd watch{fd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&watch, 1, static_cast<int>(limit.count()));
        } while (ready < 0 && errno == EINTR);
        ::close(fd);
        end.inTime = ready > 0;
    }
    if (!end.inTime) {
        ::kill(pid, SIGKILL);
    }
    end.exitCode = exitCodeOf(pid);
    return end;
}
