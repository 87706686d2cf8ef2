#pragma once

#include <benchmark/benchmark.h>

#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace tqbench {

// A list scrolled a page down per iteration (back to the top past the
// end), `paint` drawing each frame as the next frame would; every frame is
// timed and the median and worst go into the counters `median_ms` and
// `worst_ms`. `afterFrame`, when given, looks at each finished frame
// outside its time.
inline void scrollPagesTimed(benchmark::State& state, QAbstractScrollArea& area,
                             const std::function<void()>& paint,
                             const std::function<void()>& afterFrame = {}) {
    QScrollBar* bar = area.verticalScrollBar();
    const int page = area.viewport()->height();
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int next = bar->value() + page;
        bar->setValue(next > bar->maximum() ? 0 : next);
        paint();
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (afterFrame) {
            afterFrame();
        }
    }
    if (frames.empty()) {
        return;
    }
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["worst_ms"] = frames.back();
}

}  // namespace tqbench
