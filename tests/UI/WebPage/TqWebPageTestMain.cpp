#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <cstdlib>
#include <filesystem>

#include "UI/Platform/TqQtMainThread.h"
#include "UI/WebPage/TqWebEngine.h"
#include "support/TqTestHome.h"

// The page engine frees some of its objects through a base class of
// another size, which the address checker would stop at.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

std::filesystem::path g_webProcessHome;

void removeWebProcessHome() {
    std::error_code error;
    std::filesystem::remove_all(g_webProcessHome, error);
}

}  // namespace

// The engine tests under the test rig (a display and a bus of their own).
// CI runs as root, where the engine's sandbox cannot start: the tests (only
// they) run the engine without it and without the graphics processor.
int main(int argc, char** argv) {
    g_webProcessHome = tqMakeTempDir("tq-web-process-");
    ::setenv("HOME", g_webProcessHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_webProcessHome / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_webProcessHome / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (g_webProcessHome / ".cache").c_str(), 1);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    // The page views draw through Qt Quick's software renderer: the
    // display's GL is a JIT (llvmpipe) whose unwind tables, registered
    // while the leak checker unwinds each allocation slowly, deadlock it.
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    std::atexit(&removeWebProcessHome);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // After the application object, as the program prepares the engine at
    // its first page.
    tq::web::prepareProcess();
    const auto mainQueue = TqQtMainExecutor::install();
    const int result = RUN_ALL_TESTS();
    mainQueue->stop();
    return result;
}
