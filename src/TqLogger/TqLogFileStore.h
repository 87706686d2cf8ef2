#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqClock.h"

// Where the log-file writer's blocks go: the day file of the local date in
// the log folder, or in the cache folder while the log folder cannot be
// written; day files are opened for appending and closed after every write.
// Also removes expired files and moves cache files back. Any thread; one
// write at a time.
class TqLogFileStore {
public:
    TqLogFileStore(std::filesystem::path logDir, std::filesystem::path cacheDir,
                   std::string prefix);

    // Appends whole blocks. A day file already in the cache folder takes
    // them first and is then moved into the log folder.
    void append(std::string_view blocks);

    // Deletes entries of the cache folder, then of the log folder, last
    // changed more than ten days ago (a folder loses the files directly in
    // it). The buffer file is never one of them: it is rewritten in place,
    // so its time says nothing of the lines it holds.
    void removeExpired(const std::filesystem::path& bufferFile);
    // Appends every day file of the cache folder to today's file in the log
    // folder and deletes it; stops at the first that cannot be appended.
    void moveCacheFiles();

    static constexpr auto kExpiry = std::chrono::seconds(864000);
    static constexpr auto kClockSlack = std::chrono::seconds(300);

private:
    // Appends to one file; on a write error cuts the file back to where the
    // write began and notes the error there. Answers whether all was written.
    static bool appendFile(const std::filesystem::path& path, std::string_view data);

    const std::filesystem::path logDir_;
    const std::filesystem::path cacheDir_;
    const std::string prefix_;

    std::mutex mutex_;
    // The previous opening, for the clock checks.
    std::optional<TqClock::WallTime> lastWall_;
    TqClock::TimePoint lastTick_{};
    std::filesystem::path lastPath_;
};
