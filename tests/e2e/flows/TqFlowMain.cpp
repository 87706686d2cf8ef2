#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "UI/Platform/TqFirstPaintProbe.h"
#include "support/TqTestHome.h"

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
