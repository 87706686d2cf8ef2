// A cold start of the client up to the first paint of its login window,
// with a fresh profile each run (new HOME, XDG and runtime folders), beside
// the same moment of a bare Qt Widgets program showing one window (the
// floor). Both report the first paint by writing a byte to the descriptor
// named by TQ_FIRST_PAINT_FD; the time runs from the spawn to that byte.
// The figures are medians of repeated runs; the client's row also carries
// the floor run just before each of its runs and the ratio of the pair, and
// both rows the processor time of the program (which a busy machine
// disturbs less than the clock).
// Without a display of its own the benchmark runs itself again under the
// Xvfb and session-bus rig of the tests (scripts/with-display-and-bus).

#include <benchmark/benchmark.h>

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
#include <vector>

#include "BenchHome.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kRigMarker = "TQ_BENCH_IN_RIG";
constexpr int kProbeFd = 3;
constexpr int kRuns = 21;
constexpr int kTimeoutMs = 60000;

// The variables a run replaces; everything else is inherited from the rig.
bool replaced(const char* entry) {
    static const char* const kNames[] = {"HOME=",
                                         "XDG_CONFIG_HOME=",
                                         "XDG_CACHE_HOME=",
                                         "XDG_DATA_HOME=",
                                         "XDG_RUNTIME_DIR=",
                                         "XDG_STATE_HOME=",
                                         "TQ_FIRST_PAINT_FD="};
    for (const char* name : kNames) {
        if (std::strncmp(entry, name, std::strlen(name)) == 0) {
            return true;
        }
    }
    return false;
}

struct Start {
    double seconds = -1;    // from the spawn to the first paint; negative: none
    double cpuSeconds = 0;  // the program's processor time, killed just after
};

Start startToFirstPaint(const char* program) {
    static int run = 0;
    const fs::path profile = tqbench::benchHome() / ("run-" + std::to_string(++run));
    for (const char* folder : {".config", ".cache", ".local/share", ".local/state"}) {
        fs::create_directories(profile / folder);
    }
    fs::create_directories(profile / "runtime");
    fs::permissions(profile / "runtime", fs::perms::owner_all);

    std::vector<std::string> variables = {
        "HOME=" + profile.string(),
        "XDG_CONFIG_HOME=" + (profile / ".config").string(),
        "XDG_CACHE_HOME=" + (profile / ".cache").string(),
        "XDG_DATA_HOME=" + (profile / ".local/share").string(),
        "XDG_STATE_HOME=" + (profile / ".local/state").string(),
        "XDG_RUNTIME_DIR=" + (profile / "runtime").string(),
        "TQ_FIRST_PAINT_FD=" + std::to_string(kProbeFd),
    };
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!replaced(*entry)) {
            environment.push_back(*entry);
        }
    }
    for (auto& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kProbeFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* arguments[] = {const_cast<char*>(program), nullptr};

    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const int spawned =
        ::posix_spawn(&pid, program, &actions, nullptr, arguments, environment.data());
    ::close(fds[1]);
    Start result;
    if (spawned == 0) {
        pollfd ready{fds[0], POLLIN, 0};
        char byte = 0;
        if (::poll(&ready, 1, kTimeoutMs) == 1 && ::read(fds[0], &byte, 1) == 1) {
            result.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        ::kill(pid, SIGKILL);
        rusage usage{};
        ::wait4(pid, nullptr, 0, &usage);
        result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    ::close(fds[0]);
    posix_spawn_file_actions_destroy(&actions);
    std::error_code error;
    fs::remove_all(profile, error);
    return result;
}

void coldStarts(benchmark::State& state, const char* program) {
    for (auto _ : state) {
        const Start run = startToFirstPaint(program);
        if (run.seconds < 0) {
            state.SkipWithError("no first paint");
            break;
        }
        state.SetIterationTime(run.seconds);
        state.counters["cpu_ms"] = run.cpuSeconds * 1000;
    }
}

void BM_BareWindowColdStartFloor(benchmark::State& state) {
    coldStarts(state, TQ_BENCH_BARE_WINDOW);
}

// Each client start follows a floor start, so that the two see the same
// load on a busy machine; the ratio is taken pair by pair.
void BM_ClientColdStartToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        const Start floor = startToFirstPaint(TQ_BENCH_BARE_WINDOW);
        const Start run = startToFirstPaint(TQ_BENCH_CLIENT);
        if (floor.seconds < 0 || run.seconds < 0) {
            state.SkipWithError("no first paint");
            break;
        }
        state.SetIterationTime(run.seconds);
        state.counters["cpu_ms"] = run.cpuSeconds * 1000;
        state.counters["floor_ms"] = floor.seconds * 1000;
        state.counters["ratio"] = run.seconds / floor.seconds;
        state.counters["cpu_ratio"] = run.cpuSeconds / floor.cpuSeconds;
    }
}

// One run per repetition: the median of the repetitions is the figure.
BENCHMARK(BM_BareWindowColdStartFloor)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientColdStartToFirstPaint)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(kRigMarker) == nullptr) {
        ::setenv(kRigMarker, "1", 1);
        std::vector<char*> arguments{const_cast<char*>(TQ_BENCH_RIG)};
        for (int i = 0; i < argc; ++i) {
            arguments.push_back(argv[i]);
        }
        arguments.push_back(nullptr);
        ::execv(TQ_BENCH_RIG, arguments.data());
        std::perror(TQ_BENCH_RIG);
        return 1;
    }
    tqbench::benchHome();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
