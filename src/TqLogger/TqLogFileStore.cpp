/*
 * Appends finished blocks to day files and keeps the log and cache folders in order. append picks
 * the file by local date, tries the log folder first and falls back to the cache folder; what
 * landed there goes back through a later append or through moveCacheFiles. A cache file is deleted
 * only after its whole content was appended to the log folder, so a failed move can be tried
 * again. The public operations hold one mutex from start to end, which guards the clock state and
 * keeps their file work from interleaving.
 */
#include "TqLogger/TqLogFileStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Platform/TqFileIO.h"
#include "TqLogger/TqLogFormat.h"

namespace fs = std::filesystem;
namespace lf = tq::logfile;

namespace {

// A read error gives nothing rather than the part read so far: callers delete the source after
// copying, and the rest would be lost. An empty file gives an empty string.
std::optional<std::string> readWhole(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return std::nullopt;
    }
    std::string content;
    char piece[65536];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) {
        content.append(piece, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return std::nullopt;
    }
    return content;
}

// lstat judges a symbolic link by its own age, not its target's. An entry that cannot be examined
// counts as not old and stays.
bool isOlderThan(const fs::path& path, std::int64_t cutoff) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_mtim.tv_sec < cutoff;
}

int hourOf(TqClock::WallTime wall) { return lf::localTime(wall).hour; }

}  // namespace

TqLogFileStore::TqLogFileStore(fs::path logDir, fs::path cacheDir, std::string prefix)
    : logDir_(std::move(logDir)), cacheDir_(std::move(cacheDir)), prefix_(std::move(prefix)) {}

bool TqLogFileStore::appendFile(const fs::path& path, std::string_view data) {
    TqFileAppend file(path, true);
    if (file.write(data)) {
        return true;
    }
    // A file that could not even be opened gets no note.
    if (file.isOpen()) {
        // Half a block would spoil every block after it for a reader: the
        // append was cut back, and the failure is noted in its place.
        char text[64];
        std::snprintf(text, sizeof text, "\nwrite file error:%d\n", file.error());
        TqFileAppend(path, false).write(lf::plainBlock(text, hourOf(TqClock::shared().wallNow())));
    }
    return false;
}

void TqLogFileStore::append(std::string_view blocks) {
    std::lock_guard lock(mutex_);
    auto& clock = TqClock::shared();
    const TqClock::WallTime wall = clock.wallNow();
    const TqClock::TimePoint tick = clock.now();

    // lastWall_ stays as it is, so this holds until the clock has caught up. Set back from 00:05
    // to 23:50 the day before, lines go on into the new day's file instead of returning to the old
    // one.
    if (lastWall_ && wall < *lastWall_) {
        // The clock went back: stay with the file in use.
        appendFile(lastPath_, blocks);
        return;
    }
    const std::string name = lf::dayFileName(prefix_, wall);
    const fs::path logPath = logDir_ / name;
    const fs::path cachePath = cacheDir_ / name;

    std::string data;
    // If the wall clock moved 1000 s while 600 s passed, 1000 > 600 + 300 and the jump is noted;
    // with 800 s passed it is not.
    if (lastWall_ && wall - *lastWall_ > (tick - lastTick_) + kClockSlack) {
        // The wall clock jumped ahead of the time that really passed.
        using std::chrono::duration_cast;
        char text[2048];
        std::snprintf(
            text, sizeof text,
            "[F][ last log file:%s from %s to %s, time_diff:%ld, tick_diff:%llu\n",
            lastPath_.c_str(), lf::timeText(*lastWall_).c_str(), lf::timeText(wall).c_str(),
            static_cast<long>(duration_cast<std::chrono::seconds>(wall - *lastWall_).count()),
            static_cast<unsigned long long>(
                duration_cast<std::chrono::milliseconds>(tick - lastTick_).count()));
        // The note is a block of its own ahead of the new ones, so it stands where the jump
        // happened.
        data = lf::plainBlock(text, hourOf(wall));
    }
    data.append(blocks);
    lastWall_ = wall;
    lastTick_ = tick;

    std::error_code error;
    // New blocks go behind the older ones in the cache file before the whole is moved, which keeps
    // the lines in order. If the move fails, everything stays in the cache file.
    if (fs::exists(cachePath, error)) {
        lastPath_ = cachePath;
        if (appendFile(cachePath, data)) {
            if (auto whole = readWhole(cachePath); whole && appendFile(logPath, *whole)) {
                fs::remove(cachePath, error);
                lastPath_ = logPath;
            }
        }
        return;
    }
    if (appendFile(logPath, data)) {
        lastPath_ = logPath;
    } else if (appendFile(cachePath, data)) {
        lastPath_ = cachePath;
    }
}

void TqLogFileStore::removeExpired(const fs::path& bufferFile) {
    std::lock_guard lock(mutex_);
    // Compares paths as text after tidying them, so "a/./b" and "a/b" are the same; nothing is
    // looked up on disk.
    const fs::path kept = bufferFile.lexically_normal();
    auto expires = [&](const fs::path& path) { return path.lexically_normal() != kept; };
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 TqClock::shared().wallNow().time_since_epoch())
                                 .count();
    const std::int64_t cutoff = now - kExpiry.count();
    for (const fs::path& folder : {cacheDir_, logDir_}) {
        std::error_code error;
        // Collected first and deleted afterwards, so that the folder does not change while it is
        // being listed.
        std::vector<fs::path> expired;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (isOlderThan(it->path(), cutoff) && expires(it->path())) {
                expired.push_back(it->path());
            }
        }
        for (const fs::path& path : expired) {
            // symlink_status does not follow links: a link to a folder is removed as a link, and
            // the files behind it stay.
            if (fs::is_directory(fs::symlink_status(path, error))) {
                std::vector<fs::path> files;
                for (fs::directory_iterator it(path, error), end; !error && it != end;
                     it.increment(error)) {
                    // Age is not checked again: the folder's own age decides for the regular files
                    // in it. Subfolders and the folder itself stay.
                    if (fs::is_regular_file(it->symlink_status(error)) && expires(it->path())) {
                        files.push_back(it->path());
                    }
                }
                for (const fs::path& file : files) {
                    fs::remove(file, error);
                }
            } else {
                fs::remove(path, error);
            }
        }
    }
}

void TqLogFileStore::moveCacheFiles() {
    std::lock_guard lock(mutex_);
    std::error_code error;
    // Day-file names carry the date as YYYYMMDD, so sorting them as text sorts by day:
    // log_20240131 comes before log_20240201.
    std::vector<fs::path> waiting;
    for (fs::directory_iterator it(cacheDir_, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix_) && name.ends_with("xlog") &&
            fs::is_regular_file(it->symlink_status(error))) {
            waiting.push_back(it->path());
        }
    }
    // Oldest day first, so the lines keep their order.
    std::sort(waiting.begin(), waiting.end());
    // Chosen once, so all the files moved in one call land in the same day file, even across
    // midnight.
    const fs::path today = logDir_ / lf::dayFileName(prefix_, TqClock::shared().wallNow());
    for (const fs::path& path : waiting) {
        auto content = readWhole(path);
        // Stopping here rather than skipping keeps a later day from being written ahead of this
        // one.
        if (!content || !appendFile(today, *content)) {
            return;
        }
        fs::remove(path, error);
    }
}
