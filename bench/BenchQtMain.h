#pragma once

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "BenchHome.h"

namespace tqbench {

// The main of a benchmark that paints widgets: a home of its own, an
// offscreen application object unless the caller chose a platform, then
// the benchmarks. `setUp` runs once the application object exists; what it
// answers is kept until the benchmarks are done (the main-queue adapter).
inline int qtBenchMain(int argc, char** argv,
                       const std::function<std::shared_ptr<void>()>& setUp = {}) {
    benchHome();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::shared_ptr<void> kept = setUp ? setUp() : nullptr;
    return runBenchmarks(argc, argv);
}

}  // namespace tqbench
