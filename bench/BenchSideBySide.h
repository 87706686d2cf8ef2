#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tqbench {

// Ours and its floors stepped in turn within one benchmark, so that all see
// the same load of a busy machine; each step is timed on the main thread's
// processor clock (what the step itself costs, whatever else runs) and on
// the wall clock. Counters: the median step of each on the processor clock
// in milliseconds (`ours_ms`, `floor_ms`), the ratio of those medians
// (`ratio`) and the ratio of the wall medians (`wall_ratio`); a further
// floor named "careful" adds `careful_ms` and `careful_ratio`. The order rotates
// every iteration, so that no step always runs on another's caches.
class SideBySide {
public:
    struct Floor {
        std::string name;
        std::function<void()> step;
    };

    void run(benchmark::State& state, const std::function<void()>& ours,
             const std::function<void()>& floor) {
        run(state, ours, {Floor{"floor", floor}});
    }

    void run(benchmark::State& state, const std::function<void()>& ours,
             const std::vector<Floor>& floors) {
        std::vector<Side> sides;
        sides.push_back({"ours", ours, {}, {}});
        for (const Floor& floor : floors) {
            sides.push_back({floor.name, floor.step, {}, {}});
        }
        std::size_t first = 0;
        for (auto _ : state) {
            for (std::size_t i = 0; i < sides.size(); ++i) {
                sides[(first + i) % sides.size()].time();
            }
            first = (first + 1) % sides.size();
        }
        if (state.iterations() == 0) {
            return;
        }
        const double oursMs = median(sides[0].cpu);
        const double oursWall = median(sides[0].wall);
        state.counters["ours_ms"] = oursMs;
        for (std::size_t i = 1; i < sides.size(); ++i) {
            const double floorMs = median(sides[i].cpu);
            const bool main = i == 1;
            state.counters[sides[i].name + "_ms"] = floorMs;
            state.counters[main ? std::string("ratio") : sides[i].name + "_ratio"] =
                oursMs / floorMs;
            if (main) {
                state.counters["wall_ratio"] = oursWall / median(sides[i].wall);
            }
        }
    }

private:
    struct Side {
        std::string name;
        std::function<void()> step;
        std::vector<double> cpu;
        std::vector<double> wall;

        void time() {
            const double cpuStart = threadCpuMs();
            const auto wallStart = std::chrono::steady_clock::now();
            step();
            wall.push_back(std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - wallStart)
                               .count());
            cpu.push_back(threadCpuMs() - cpuStart);
        }
    };

    static double threadCpuMs() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    static double median(std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                         values.end());
        return values[values.size() / 2];
    }
};

}  // namespace tqbench
