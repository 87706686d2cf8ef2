#pragma once

// What the benchmarks that start programs share: the Xvfb and session-bus
// rig of the tests (a benchmark without a display of its own runs itself
// again inside it), a fresh profile per program (new HOME, XDG and runtime
// folders), and the spawn of a program that reports through a descriptor.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "BenchHome.h"

extern char** environ;

namespace tqbench {

// The descriptor a started program reports on.
inline constexpr int kReportFd = 3;

// Runs this benchmark again inside the rig unless it already runs there;
// answers only when it does (or on failure, with 1 in `exitCode`).
inline bool runInsideRig(int argc, char** argv, const char* rig, int& exitCode) {
    constexpr const char* kMarker = "TQ_BENCH_IN_RIG";
    if (std::getenv(kMarker) != nullptr) {
        return true;
    }
    ::setenv(kMarker, "1", 1);
    std::vector<char*> arguments{const_cast<char*>(rig)};
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    ::execv(rig, arguments.data());
    std::perror(rig);
    exitCode = 1;
    return false;
}

// A profile of its own for one started program, removed with the object.
class BenchProfile {
public:
    BenchProfile() {
        static int made = 0;
        root_ = benchHome() / ("profile-" + std::to_string(++made));
        for (const char* folder : {".config", ".cache", ".local/share", ".local/state"}) {
            std::filesystem::create_directories(root_ / folder);
        }
        std::filesystem::create_directories(root_ / "runtime");
        std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    }
    ~BenchProfile() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    BenchProfile(const BenchProfile&) = delete;
    BenchProfile& operator=(const BenchProfile&) = delete;

    // The variables that point a program at this profile.
    std::vector<std::string> variables() const {
        return {"HOME=" + root_.string(),
                "XDG_CONFIG_HOME=" + (root_ / ".config").string(),
                "XDG_CACHE_HOME=" + (root_ / ".cache").string(),
                "XDG_DATA_HOME=" + (root_ / ".local/share").string(),
                "XDG_STATE_HOME=" + (root_ / ".local/state").string(),
                "XDG_RUNTIME_DIR=" + (root_ / "runtime").string()};
    }

private:
    std::filesystem::path root_;
};

// A started program whose report descriptor is the read end of a pipe;
// killed and reaped with the object (or by finish()).
class BenchChild {
public:
    // `variables` (NAME=value) replace the inherited ones of the same names.
    BenchChild(const std::vector<std::string>& arguments, std::vector<std::string> variables) {
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const char* equals = std::strchr(*entry, '=');
            const std::size_t length = equals ? std::size_t(equals - *entry) + 1 : 0;
            bool replaced = false;
            for (const auto& variable : variables) {
                replaced =
                    replaced || (length != 0 && variable.compare(0, length, *entry, length) == 0);
            }
            if (!replaced) {
                environment.push_back(*entry);
            }
        }
        for (auto& variable : variables) {
            environment.push_back(variable.data());
        }
        environment.push_back(nullptr);
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);

        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (std::getenv("TQ_BENCH_CHILD_STDERR") == nullptr) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        start_ = std::chrono::steady_clock::now();
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environment.data()) !=
            0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        report_ = fds[0];
    }
    ~BenchChild() {
        finish();
        if (report_ >= 0) {
            ::close(report_);
        }
    }
    BenchChild(const BenchChild&) = delete;
    BenchChild& operator=(const BenchChild&) = delete;

    bool started() const { return pid_ > 0; }
    std::chrono::steady_clock::time_point startedAt() const { return start_; }

    // Up to `max` bytes of the report, waiting at most `timeout` for the
    // first; empty when none came.
    std::string read(std::chrono::milliseconds timeout, std::size_t max = 4096) {
        std::string out;
        pollfd ready{report_, POLLIN, 0};
        if (pid_ > 0 && ::poll(&ready, 1, static_cast<int>(timeout.count())) == 1) {
            out.resize(max);
            const ssize_t got = ::read(report_, out.data(), max);
            out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        return out;
    }

    // Kills and reaps the program; answers its processor time in seconds.
    double finish() {
        if (pid_ <= 0) {
            return 0;
        }
        ::kill(pid_, SIGKILL);
        rusage usage{};
        ::wait4(pid_, nullptr, 0, &usage);
        pid_ = -1;
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

private:
    pid_t pid_ = -1;
    int report_ = -1;
    std::chrono::steady_clock::time_point start_;
};

struct FirstPaint {
    double seconds = -1;    // from the spawn to the first paint; negative: none
    double cpuSeconds = 0;  // the program's processor time, killed just after
};

// Starts `program` with a fresh profile and the first-paint probe on the
// report descriptor, and times its first paint.
inline FirstPaint startToFirstPaint(const char* program) {
    const BenchProfile profile;
    auto variables = profile.variables();
    variables.push_back("TQ_FIRST_PAINT_FD=" + std::to_string(kReportFd));
    BenchChild child({program}, std::move(variables));
    FirstPaint result;
    if (!child.started()) {
        return result;
    }
    if (child.read(std::chrono::seconds(60), 1).size() == 1) {
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - child.startedAt())
                .count();
    }
    result.cpuSeconds = child.finish();
    return result;
}

}  // namespace tqbench
