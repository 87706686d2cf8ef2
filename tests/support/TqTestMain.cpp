#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/TqTestHome.h"
#include "support/TqTestMainLoop.h"

namespace {

std::filesystem::path g_processHome;

void removeProcessHome() {
    std::error_code error;
    std::filesystem::remove_all(g_processHome, error);
}

}  // namespace

// Every test executable runs its tests on a main thread it drives itself.
int main(int argc, char** argv) {
    // Until a test gives itself a fresh home, whatever the process writes
    // (its log files above all) lands in a folder of its own. Removed after
    // the exit work of the libraries, which was registered later.
    g_processHome = tqMakeTempDir("tq-process-");
    ::setenv("HOME", g_processHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_processHome / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_processHome / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (g_processHome / ".cache").c_str(), 1);
    std::atexit(&removeProcessHome);

    ::testing::InitGoogleTest(&argc, argv);
    TqTestMainLoop::shared();
    return RUN_ALL_TESTS();
}
