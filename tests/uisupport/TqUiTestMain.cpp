#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <cstdlib>
#include <filesystem>

#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"
#include "support/TqTestHome.h"

namespace {

std::filesystem::path g_processHome;

void removeProcessHome() {
    std::error_code error;
    std::filesystem::remove_all(g_processHome, error);
}

}  // namespace

// Widget tests run on the Qt event loop, which is the process's main queue
// as it is in the application. Without a display they draw offscreen.
int main(int argc, char** argv) {
    g_processHome = tqMakeTempDir("tq-process-");
    ::setenv("HOME", g_processHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_processHome / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_processHome / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (g_processHome / ".cache").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::atexit(&removeProcessHome);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const auto mainQueue = TqQtMainExecutor::install();
    const int result = RUN_ALL_TESTS();
    // As the application does: what the windows made once for the process
    // and the main queue's Qt side end before the application object.
    tq::endApplicationObjects();
    mainQueue->stop();
    return result;
}
