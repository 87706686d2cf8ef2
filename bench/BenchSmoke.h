#pragma once

#include <cstdlib>

namespace tqbench {

// A smoke run (TQ_BENCH_SMOKE set, as ctest's bench-smoke tests set it) only
// shows that a benchmark still starts, runs and checks what it measures, in
// seconds: the data a benchmark generates shrink to a small size. Its
// figures mean nothing then; `make bench` runs at the full sizes.
inline bool smokeRun() {
    static const bool on = [] {
        const char* value = std::getenv("TQ_BENCH_SMOKE");
        return value != nullptr && *value != '\0' && *value != '0';
    }();
    return on;
}

// `full`, or `smoke` in a smoke run.
template <class T>
T smokeSize(T full, T smoke) {
    return smokeRun() ? smoke : full;
}

}  // namespace tqbench
