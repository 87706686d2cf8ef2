#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "UI/Platform/TqFirstPaintProbe.h"
#include "support/TqTestHome.h"

// A link opens the in-app browser's module, whose page engine frees some
// of its objects through a base class of another size, which the address
// checker would stop at.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

std::filesystem::path g_profile;

void removeProfile() {
    std::error_code error;
    std::filesystem::remove_all(g_profile, error);
}

}  // namespace

// Each flow runs in a process of its own (ctest runs one case per process)
// with a fresh profile, and the application object made as the program
// makes it. The launch in the flow itself installs the main queue.
int main(int argc, char** argv) {
    g_profile = tqMakeTempDir("tq-flow-");
    ::setenv("HOME", g_profile.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_profile / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_profile / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (g_profile / ".cache").c_str(), 1);
    ::setenv("XDG_DOWNLOAD_DIR", (g_profile / "Downloads").c_str(), 1);
    // CI runs as root, where the page engine's sandbox cannot start: the
    // flows (tests only) run the engine without it and without the graphics
    // processor, its views through Qt Quick's software renderer (the
    // display's GL is a JIT whose unwind tables deadlock the leak checker).
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    std::atexit(&removeProfile);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // The program's name, which its folders and window titles take.
    QCoreApplication::setApplicationName(QStringLiteral("tuqora"));
    tq::installFirstPaintProbe();
    QApplication::setQuitOnLastWindowClosed(false);
    const int result = RUN_ALL_TESTS();
    // Each flow has torn the application down by now. The process ends
    // without the C library's exit handlers: process-wide worker threads
    // (the HTTP queues) may still be inside OpenSSL, whose exit handler
    // frees what they read.
    std::fflush(stdout);
    std::fflush(stderr);
    removeProfile();
    std::_Exit(result);
}
