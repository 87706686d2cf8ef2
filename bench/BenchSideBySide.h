#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace tqbench {

// Ours and its floor stepped in turn within one benchmark, so that both see
// the same load of a busy machine; each step is timed on the main thread's
// processor clock (what the step itself costs, whatever else runs) and on
// the wall clock. Counters: the median step of each on the processor clock
// in milliseconds (`ours_ms`, `floor_ms`), the ratio of those medians
// (`ratio`) and the ratio of the wall medians (`wall_ratio`). The order
// alternates every iteration, so neither always runs on the other's caches.
class SideBySide {
public:
    void run(benchmark::State& state, const std::function<void()>& ours,
             const std::function<void()>& floor) {
        bool oursFirst = true;
        for (auto _ : state) {
            if (oursFirst) {
                time(ours, oursCpu_, oursWall_);
                time(floor, floorCpu_, floorWall_);
            } else {
                time(floor, floorCpu_, floorWall_);
                time(ours, oursCpu_, oursWall_);
            }
            oursFirst = !oursFirst;
        }
        if (oursCpu_.empty()) {
            return;
        }
        const double oursMs = median(oursCpu_);
        const double floorMs = median(floorCpu_);
        state.counters["ours_ms"] = oursMs;
        state.counters["floor_ms"] = floorMs;
        state.counters["ratio"] = oursMs / floorMs;
        state.counters["wall_ratio"] = median(oursWall_) / median(floorWall_);
    }

private:
    static double threadCpuMs() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    static void time(const std::function<void()>& step, std::vector<double>& cpu,
                     std::vector<double>& wall) {
        const double cpuStart = threadCpuMs();
        const auto wallStart = std::chrono::steady_clock::now();
        step();
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count());
        cpu.push_back(threadCpuMs() - cpuStart);
    }

    static double median(std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                         values.end());
        return values[values.size() / 2];
    }

    std::vector<double> oursCpu_, floorCpu_, oursWall_, floorWall_;
};

}  // namespace tqbench
