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

#include "BenchProcess.h"
#include "BenchSmoke.h"

namespace {

using tqbench::startToFirstPaint;

// A smoke run starts each once.
const int kRuns = tqbench::smokeSize(21, 1);

void coldStarts(benchmark::State& state, const char* program) {
    for (auto _ : state) {
        const auto run = startToFirstPaint(program);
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
        const auto floor = startToFirstPaint(TQ_BENCH_BARE_WINDOW);
        const auto run = startToFirstPaint(TQ_BENCH_CLIENT);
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
    if (int exitCode = 0; !tqbench::runInsideRig(argc, argv, TQ_BENCH_RIG, exitCode)) {
        return exitCode;
    }
    return tqbench::runBenchmarks(argc, argv);
}
