/*
 * Sends lines through a TqOutputLogger and reads them back from the day file, with the virtual
 * clock held at one moment so that whole lines can be compared. A line passes the module and level
 * filters, gets its prefix, is cut to the buffer and goes to the file writer or, in console mode,
 * to the system log. The writer has to be flushed before its file is read, which writtenLines()
 * does. Configuration changes reach the running logger, so tests switch filters between lines.
 */
#include "TqLogger/TqOutputLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <thread>

#include "Platform/TqClock.h"
#include "TqLogFileFixture.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqSystemLog.h"

namespace {

std::mutex g_consoleMutex;
// Collects for as long as the process runs and is guarded by the mutex above.
std::vector<std::string> g_console;

void captureConsole(std::string_view text) {
    // The text is only borrowed, so a copy of it is stored.
    std::lock_guard lock(g_consoleMutex);
    g_console.emplace_back(text);
}

class TqOutputLoggerTest : public TqLogFileFixture {
protected:
    void SetUp() override {
        TqLogFileFixture::SetUp();
        clock_ = std::make_unique<TqScopedVirtualClock>(local(2024, 5, 1, 13, 4, 5, 123));
        // Level 3 lets informational lines through along with warnings and errors.
        config_.setOutputLogLevel(3);
        // The last argument is what a forced upload calls; here it just counts.
        logger_ = std::make_unique<TqOutputLogger>(
            config_, TqDayFileWriter::Options{logDir(), cacheDir(), "log"}, [this] { ++uploads_; });
    }
    void TearDown() override {
        // The logger goes while its clock, configuration and folders still exist. The sink is
        // reset after that, so no later output reaches captureConsole.
        logger_.reset();
        clock_.reset();
        tqSetSystemLogSink(nullptr);
        TqLogFileFixture::TearDown();
    }

    // Reads the whole file each time, so lines from earlier calls come back too. The day is the
    // one the clock is set to.
    std::vector<std::string> writtenLines() {
        logger_->writer().flushSync();
        return prefixed(readDay("20240501").lines());
    }
    // Builds the expected start of a line. The last bracket is opened and never closed, because
    // the message follows directly and runs to the end of the line.
    std::string prefix(const char* letter, const std::string& thread, const char* where) const {
        return std::string("[") + letter + "][2024-05-01 +8.0 13:04:05.123][" + pid() + ", " +
               thread + "][TqLog][" + where + "][";
    }

    std::unique_ptr<TqScopedVirtualClock> clock_;
    TqLoggerConfiguration config_;
    std::unique_ptr<TqOutputLogger> logger_;
    int uploads_ = 0;
};

TEST_F(TqOutputLoggerTest, LinesCarryTheExactPrefixOfTheirThread) {
    // The path is reduced to its file name and the Objective-C method to onRead, its first part.
    logger_->module("TqLog", 3, "/src/Proto/TqSocket.cpp", "-[TqSocket onRead:length:]", 42,
                    "read %d bytes", 17);
    std::int64_t otherThread = 0;
    // Joined at once, which keeps the three lines in order and makes otherThread readable here.
    // The backslash path and the full C++ signature are shortened to Win.cpp and bar.
    std::thread([&] {
        otherThread = threadId();
        logger_->module("TqLog", 2, "C:\\build\\Win.cpp", "void tq::Foo::bar(int) const", 7,
                        "[Warning]%s", "slow");
    }).join();
    logger_->module("TqLog", 1, "plain.c", "main", 1, "%s", "failed");

    const auto lines = writtenLines();
    ASSERT_EQ(lines.size(), 3u);
    // The main thread shows the process id with a star, where another thread shows its plain id.
    EXPECT_EQ(lines[0], prefix("I", pid() + "*", "TqSocket.cpp, onRead, 42") + "read 17 bytes");
    EXPECT_EQ(lines[1],
              prefix("W", std::to_string(otherThread), "Win.cpp, bar, 7") + "[Warning]slow");
    EXPECT_EQ(lines[2], prefix("E", pid() + "*", "plain.c, main, 1") + "failed");
}

TEST_F(TqOutputLoggerTest, LevelAndModuleFiltersDecidePerLine) {
    struct Case {
        std::int32_t level;
        const char* module;
        const char* letter;  // nullptr: dropped
    };
    config_.enableModule("TqLog", false);
    // Levels below 1 are written as errors, and 4 is above the configured 3 and dropped. A module
    // that is off loses even its errors.
    const Case cases[] = {
        {3, "Other", "I"},  {2, "Other", "W"},     {1, "Other", "E"},     {0, "Other", "E"},
        {-1, "Other", "E"}, {4, "Other", nullptr}, {3, "TqLog", nullptr}, {1, "TqLog", nullptr},
    };
    for (const Case& c : cases) {
        logger_->module(c.module, c.level, "f.cpp", "fn", c.level, "level %d", c.level);
    }
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        if (c.letter) {
            expected.push_back(std::string("[") + c.letter + "]");
        }
    }
    const auto lines = writtenLines();
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        EXPECT_EQ(lines[n].substr(0, 3), expected[n]) << lines[n];
        EXPECT_NE(lines[n].find("][Other]["), std::string::npos);
    }

    // Read again for every line: switching back on takes effect at once.
    config_.enableModule("TqLog", true);
    config_.setOutputLogLevel(1);
    logger_->module("TqLog", 2, "f.cpp", "fn", 1, "warning dropped");
    logger_->module("TqLog", 1, "f.cpp", "fn", 1, "error kept");
    const auto later = writtenLines();
    // The file still holds the five lines from before, so six are expected.
    ASSERT_EQ(later.size(), expected.size() + 1);
    EXPECT_TRUE(later.back().ends_with("][error kept"));
}

TEST_F(TqOutputLoggerTest, LongMessagesAreCutToTheLineBuffer) {
    const std::string longAscii(20000, 'x');
    std::string longWide;
    // Adds three bytes at a time and stops at 20001, well beyond the buffer.
    while (longWide.size() < 20000) {
        longWide += "文";
    }
    logger_->module("TqLog", 3, "a.cpp", "f", 1, "%s", longAscii.c_str());
    logger_->module("TqLog", 3, "a.cpp", "f", 1, "%s", longWide.c_str());
    logger_->module("TqLog", 3, "a.cpp", "f", 1, "%s", "ends with its own feed\n");

    const auto lines = writtenLines();
    ASSERT_EQ(lines.size(), 3u);
    // The line, its prefix included, keeps 130 bytes of the 16384 free.
    EXPECT_EQ(lines[0].size(), 16384u - 130u);
    EXPECT_TRUE(lines[0].ends_with("xxx"));
    // Never cut inside a character.
    const auto body = lines[1].substr(lines[1].find("f, 1][") + 6);
    // Three bytes for each character, so a remainder would mean a broken one at the end.
    EXPECT_EQ(body.size() % 3, 0u);
    EXPECT_LE(lines[1].size(), 16384u - 130u);
    // Ending on a whole character costs at most two bytes, so the size lies between 16252 and
    // 16254.
    EXPECT_GT(lines[1].size(), 16384u - 130u - 3u);
    EXPECT_TRUE(lines[2].ends_with("[ends with its own feed"));
    // And the feed was not doubled.
    const auto text = readDay("20240501").text();
    EXPECT_EQ(text.find("feed\n\n"), std::string::npos);
}

TEST_F(TqOutputLoggerTest, ConsoleModeWritesToTheSystemLogInstead) {
    tqSetSystemLogSink(&captureConsole);
    config_.setOutputToConsole(true);
    logger_->module("TqLog", 3, "a.cpp", "f", 1, "hello %s", "there");
    logger_->module("TqLog", 1, "a.cpp", "f", 1, "bad");
    logger_->module("TqLog", 4, "a.cpp", "f", 1, "filtered");
    {
        std::lock_guard lock(g_consoleMutex);
        // Console lines have a shorter prefix of their own, without time zone, thread or source
        // position. The line of level 4 is missing, so the level filter applies here too.
        EXPECT_EQ(g_console,
                  (std::vector<std::string>{"TqLog:[Info]:2024-05-01 13:04:05.123:hello there\n",
                                            "TqLog:[Error]:2024-05-01 13:04:05.123:bad\n"}));
    }
    EXPECT_TRUE(writtenLines().empty());
}

TEST_F(TqOutputLoggerTest, ForcedUploadFlushesAndUploads) {
    logger_->module("TqLog", 3, "a.cpp", "f", 1, "before upload");
    logger_->forceUpload();
    // Checked without waiting, so the upload callback has run by the time forceUpload() returns.
    EXPECT_EQ(uploads_, 1);
    // The flush runs on the file queue; waiting for the queue is enough.
    EXPECT_TRUE(TqExecutor::waitForIdle(std::chrono::seconds(5)));
    // There is no flushSync() here: the line can be read because the forced upload had it flushed.
    EXPECT_EQ(prefixed(readDay("20240501").lines()).size(), 1u);
}

TEST_F(TqOutputLoggerTest, UploadWalkFindsDayFilesAndStopsWhenAsked) {
    logger_->module("TqLog", 3, "a.cpp", "f", 1, "x");
    logger_->writer().flushSync();
    std::filesystem::create_directories(cacheDir());
    // The cache folder lies inside the log folder, so the walk has to go down to find this file.
    std::ofstream(cacheDir() / "log_20240430.xlog") << "x";
    std::ofstream(logDir() / "other.txt") << "x";

    // The callback can run on executor threads, so the list is guarded, and it is read only once
    // the executor is idle.
    std::mutex mutex;
    std::vector<std::string> seen;
    logger_->uploadFile(logDir().string(), [&](const std::string& path) {
        std::lock_guard lock(mutex);
        seen.push_back(std::filesystem::path(path).lexically_relative(logDir()).string());
        return true;
    });
    ASSERT_TRUE(TqExecutor::waitForIdle(std::chrono::seconds(5)));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"cache/log_20240430.xlog", "log_20240501.xlog"}));

    int calls = 0;
    // Counts the call and returns false, so the second of the two matching files is never offered.
    // The wait below is needed because the callback refers to the local counter.
    logger_->uploadFile(logDir().string(), [&](const std::string&) { return ++calls, false; });
    ASSERT_TRUE(TqExecutor::waitForIdle(std::chrono::seconds(5)));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TqOutputLogger::levelString(2), "Warn");
    EXPECT_EQ(TqOutputLogger::levelString(4), "");
}

}  // namespace
