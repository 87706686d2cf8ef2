#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tqbench {

// A folder of this process for every file the benchmarks write, with HOME
// and the XDG folders pointed into it: the real home stays untouched.
// Removed when the process exits.
inline const std::filesystem::path& benchHome() {
    namespace fs = std::filesystem;
    static const fs::path home = [] {
        std::string pattern = (fs::temp_directory_path() / "tq-bench-XXXXXX").string();
        const fs::path made = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path("/tmp");
        ::setenv("HOME", made.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (made / ".config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (made / ".cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (made / ".local/share").c_str(), 1);
        // Kept in plain memory: the path object is gone by the time exit work runs.
        static char removeAtExit[4096];
        std::snprintf(removeAtExit, sizeof removeAtExit, "%s", made.c_str());
        std::atexit([] {
            std::error_code error;
            fs::remove_all(removeAtExit, error);
        });
        return made;
    }();
    return home;
}

// The benchmarks of this executable, in a home of its own, as
// BENCHMARK_MAIN runs them.
inline int runBenchmarks(int argc, char** argv) {
    benchHome();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace tqbench
