#pragma once

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "TqLogReader.h"
#include "support/TqTestHome.h"

// A fresh home, a fixed local time zone (UTC+8, no daylight saving) and
// the folders of one log-file writer below it.
class TqLogFileFixture : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
    }

    std::filesystem::path logDir() const { return home() / "Log"; }
    std::filesystem::path cacheDir() const { return logDir() / "cache"; }

    // A wall-clock time given as local time in the fixture's zone.
    static std::chrono::system_clock::time_point local(int year, unsigned month, unsigned day,
                                                       int hour, int minute, int second,
                                                       int millis = 0) {
        using namespace std::chrono;
        return sys_days{std::chrono::year{year} / month / day} + hours(hour - 8) + minutes(minute) +
               seconds(second) + milliseconds(millis);
    }

    TqLogReadResult read(const std::filesystem::path& file) const {
        TqLogReadResult result = tqReadLogFilePath(file.string());
        EXPECT_EQ(result.error, "") << file;
        return result;
    }
    TqLogReadResult readDay(const std::string& date) const {
        return read(logDir() / ("log_" + date + ".xlog"));
    }

    // The lines written by callers: those with a level letter in front.
    static std::vector<std::string> prefixed(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.size() > 3 && line[0] == '[' && line[2] == ']') {
                out.push_back(line);
            }
        }
        return out;
    }

    static std::string pid() { return std::to_string(::getpid()); }
    static std::int64_t threadId() { return static_cast<std::int64_t>(::syscall(SYS_gettid)); }
};
