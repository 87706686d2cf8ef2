#pragma once

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchHome.h"

namespace tqbench {

// The main of a benchmark that paints widgets: a home of its own, an
// offscreen application object unless the caller chose a platform, then
// the benchmarks.
inline int qtBenchMain(int argc, char** argv) {
    benchHome();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

}  // namespace tqbench
