/*
 * Checks crash capture end to end by really crashing forked children and then acting as the next
 * program start in the parent. A child installs capture and dies, leaving a pending file; a
 * reporter in the parent turns that file into a report in the crash folder, named by saving time,
 * and lists it. The two processes share only the files under the test home, while the installed
 * state of the handler belongs to a whole process and outlives a reporter object. Other tests
 * write the pending file by hand to reach malformed, unwritable and debugger cases without a
 * crash.
 */
#include "TqLogger/TqCrashReporter.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Platform/TqClock.h"
#include "Platform/TqFileIO.h"
#include "TqLogger/TqCrashReport.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

// 2024-05-01 00:00:00 UTC: 736214400 seconds after 2001-01-01 UTC.
constexpr auto kSavedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1714521600));

// Global because the crash functions take no arguments. It is set before the fork, so the child
// inherits both the pointer and the mapping.
void* g_protectedPage = nullptr;

// Kept out of line so that the backtrace has a frame with this name; volatile keeps the compiler
// from dropping the store.
__attribute__((noinline)) void crashOnProtectedPage() {
    *static_cast<volatile int*>(g_protectedPage) = 1;
}

__attribute__((noinline)) void abortFromHere() { std::abort(); }

class TqCrashReporterTest : public TqTestHome {
protected:
    fs::path crashDir() const { return home() / "TqLogger" / "Crash"; }
    fs::path pendingFile() const { return home() / "TqLogger" / "Crash.pending"; }

    // Every call builds a fresh reporter, so a later one finds an earlier crash only through the
    // files on disk.
    std::unique_ptr<TqCrashReporter> reporter() const {
        return std::make_unique<TqCrashReporter>(
            crashDir().string(), pendingFile(),
            TqCrashHandler::Process{"com.tuqora.test", "4.0.4 (601441)"});
    }

    // Runs `crash` in a child that installed capture first; answers how the
    // child ended.
    int runCrashingChild(void (*crash)()) const {
        const pid_t child = ::fork();
        if (child == 0) {
            // This call also installs capture, so it has to come before the crash. If the crash
            // function returns, _exit ends the child without running the parent's test teardown,
            // and the callers' WIFSIGNALED check fails.
            reporter()->saveLastCrash();
            crash();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }

    // A missing file reads as empty text, so callers fail on their own expectations.
    std::string savedText(const std::string& name) const {
        return tq::readSmallFile(crashDir() / name).value_or("");
    }
};

TEST_F(TqCrashReporterTest, ACrashedChildLeavesAReportTheNextStartSavesWithItsBacktrace) {
    // A mapped page without access rights yields SEGV_ACCERR; an unmapped address such as null
    // would yield SEGV_MAPERR instead.
    g_protectedPage = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(g_protectedPage, MAP_FAILED);
    char pageText[32];
    // Pads the address to 16 hex digits, so 0x7f0000001000 becomes 0x00007f0000001000.
    std::snprintf(
        pageText, sizeof(pageText), "0x%016llx",
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(g_protectedPage)));

    struct Case {
        void (*crash)();
        int signal;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {crashOnProtectedPage,
         SIGSEGV,
         {"Exception Type:        SIGSEGV", std::string("SEGV_ACCERR at ") + pageText,
          "crashOnProtectedPage()"}},
        {abortFromHere, SIGABRT, {"Exception Type:        SIGABRT", "abortFromHere()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.front());
        // Both cases save under the same virtual second, so a leftover report would hide a failure
        // of the second case.
        fs::remove_all(crashDir());
        const int status = runCrashingChild(c.crash);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        // The handler must let the process die of the original signal, not exit normally after
        // writing.
        EXPECT_EQ(WTERMSIG(status), c.signal);
        ASSERT_TRUE(fs::exists(pendingFile()));

        TqScopedVirtualClock clock(kSavedAt);
        auto next = reporter();
        next->saveLastCrash();
        EXPECT_FALSE(fs::exists(pendingFile()));
        // The name counts seconds from 2001-01-01: 1714521600 - 978307200 = 736214400.
        ASSERT_EQ(next->loadCrash(), std::vector<std::string>{(crashDir() / "736214400").string()});

        const std::string text = savedText("736214400");
        if (std::getenv("TQ_SHOW_CRASH")) {
            std::puts(text.c_str());
        }
        for (const auto& expected : c.expected) {
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        }
        // The crashed thread's frames are named, starting in the crashed code,
        // and the test executable is among the loaded images.
        const auto thread = text.find("Thread 0 Crashed:");
        const auto images = text.find("Binary Images:");
        ASSERT_NE(thread, std::string::npos);
        ASSERT_NE(images, std::string::npos);
        // Only the text between the two headings is searched, so a name elsewhere in the report
        // can't satisfy or break the frame checks.
        const std::string frames = text.substr(thread, images - thread);
        EXPECT_EQ(frames.find("onFatalSignal"), std::string::npos) << frames;
        EXPECT_NE(frames.find("TqCrashReporterTest"), std::string::npos) << frames;
        // Searching from the images heading keeps a match in the frames from counting.
        EXPECT_NE(text.find("tq_logger_tests x86_64", images), std::string::npos) << text;
        EXPECT_NE(text.find("Identifier:            com.tuqora.test"), std::string::npos);
        EXPECT_NE(text.find("Version:               4.0.4 (601441)"), std::string::npos);
    }
}

TEST_F(TqCrashReporterTest, TwoCrashedRunsLeaveTwoFilesNamedBySavingTime) {
    TqScopedVirtualClock clock(kSavedAt);
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(WIFSIGNALED(runCrashingChild(abortFromHere)));
        reporter()->saveLastCrash();
        // Moves the clock after the first save, so the second report is named 736214400 + 90 =
        // 736214490 and does not collide.
        clock->setWallTime(kSavedAt + std::chrono::seconds(90));
    }
    EXPECT_FALSE(savedText("736214400").empty());
    EXPECT_FALSE(savedText("736214490").empty());
    EXPECT_EQ(reporter()->loadCrash().size(), 2u);
}

TEST_F(TqCrashReporterTest, APendingReportIsRemovedOnlyOnceWrittenOrFoundUnreadable) {
    struct Case {
        const char* name;
        std::string pending;
        // A regular file at the folder's path makes writing fail even for root, whom permission
        // bits would not stop.
        bool crashDirIsAFile;
        bool pendingKept;
        bool fileWritten;
    };
    const std::string valid = std::string(TqCrashHandler::kReportTag) + "\nsignal 11\ncode 1\n";
    const Case cases[] = {
        {"saved", valid, false, false, true},
        {"garbage", "not a report at all", false, false, false},
        {"tag without signal", std::string(TqCrashHandler::kReportTag) + "\ncode 1\n", false, false,
         false},
        {"crash folder not writable", valid, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home() / "TqLogger");
        fs::create_directories(pendingFile().parent_path());
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before the reporter reads it.
        std::ofstream(pendingFile()) << c.pending;
        if (c.crashDirIsAFile) {
            std::ofstream(crashDir()) << "x";
        }
        // A pending report is handled the same under a debugger: this only
        // checks the saving, so capture may stay installed in this process.
        TqScopedVirtualClock clock(kSavedAt);
        reporter()->saveLastCrash();
        EXPECT_EQ(fs::exists(pendingFile()), c.pendingKept);
        EXPECT_EQ(fs::exists(crashDir() / "736214400"), c.fileWritten);
    }
}

TEST_F(TqCrashReporterTest, UnderADebuggerTheReportIsSavedButNothingIsInstalled) {
    // A forked child inherits the installed state, so an earlier install in this process would
    // spoil the check.
    if (TqCrashHandler::isInstalled()) {
        GTEST_SKIP() << "needs a process of its own (ctest runs each case alone)";
    }
    fs::create_directories(pendingFile().parent_path());
    std::ofstream(pendingFile()) << TqCrashHandler::kReportTag << "\nsignal 6\n";
    const pid_t child = ::fork();
    if (child == 0) {
        // Makes the parent the tracer of this child. Exit code 77 tells the parent to skip instead
        // of fail.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(77);
        }
        reporter()->saveLastCrash();
        ::_exit(TqCrashReporter::isDebuggerAttached() && !TqCrashHandler::isInstalled() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "ptrace is not permitted here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(pendingFile()));
    // No virtual clock is set here, so the file name is unknown and only the count is checked.
    EXPECT_EQ(reporter()->loadCrash().size(), 1u);
}

TEST_F(TqCrashReporterTest, ReinstallingNeverRewritesWhatACrashMayBeReading) {
    // The timer installs again every three hours while another thread may
    // be crashing and reading the values.
    const TqCrashHandler::Process process{"com.tuqora.test", "4.0.4 (601441)"};
    ASSERT_TRUE(TqCrashHandler::install(pendingFile(), process));
    const std::string_view first = TqCrashHandler::pendingFileInUse();
    EXPECT_EQ(first, pendingFile().string());
    ASSERT_TRUE(TqCrashHandler::install(pendingFile(), process));
    // Equal pointers, not just equal text, show that the same storage is still in use.
    EXPECT_EQ(TqCrashHandler::pendingFileInUse().data(), first.data());

    const fs::path moved = home() / "elsewhere" / "Crash.pending";
    ASSERT_TRUE(TqCrashHandler::install(moved, process));
    EXPECT_EQ(TqCrashHandler::pendingFileInUse(), moved.string());
    EXPECT_EQ(first, pendingFile().string());  // the values read before stay whole
}

TEST_F(TqCrashReporterTest, LoadCrashSkipsEmptyAndBookkeepingFiles) {
    fs::create_directories(crashDir() / "sub");
    // All but one of the skipped files have content, so their names alone must exclude them;
    // "empty" is excluded by its size.
    const std::pair<const char*, const char*> files[] = {
        {"736214400", "report"}, {"sub/736214401", "report"}, {"empty", ""},
        {"x.plist", "p"},        {".DS_Store", "d"},          {"a.meta", "m"},
        {"b.settings", "s"},     {"c.analyzer", "a"},
    };
    for (const auto& [name, content] : files) {
        std::ofstream(crashDir() / name) << content;
    }
    auto found = reporter()->loadCrash();
    // Directory iteration has no defined order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{(crashDir() / "736214400").string(),
                                               (crashDir() / "sub/736214401").string()}));
    fs::remove_all(crashDir());
    EXPECT_TRUE(reporter()->loadCrash().empty());
}

TEST(TqCrashReporterStatus, TracerPidNamesADebugger) {
    EXPECT_FALSE(TqCrashReporter::isTracedStatus("Name:\ttq\nTracerPid:\t0\nUid:\t1\n"));
    EXPECT_TRUE(TqCrashReporter::isTracedStatus("Name:\ttq\nTracerPid:\t4242\nUid:\t1\n"));
    // A status text without the TracerPid line counts as not traced.
    EXPECT_FALSE(TqCrashReporter::isTracedStatus("Name:\ttq\n"));
    // Reads the live process, so this expectation fails when the tests themselves run under a
    // debugger.
    EXPECT_FALSE(TqCrashReporter::isDebuggerAttached());
}

}  // namespace
