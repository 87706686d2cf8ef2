/*
 * Turns the report left by a crashed run into a crash file, arms capture for the current run, and
 * lists the files found below the crash folder. saveLastCrash() deals with the old report first,
 * because TqCrashHandler is then given the same pending path. The folder can be changed at run
 * time, so methods here work on a copy taken under the mutex and hold no lock during file access.
 */
#include "TqLogger/TqCrashReporter.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "Platform/TqClock.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqPaths.h"
#include "Platform/TqPlatformLog.h"
#include "TqLogger/TqCrashReport.h"
#include "TqLogger/TqLoggerUtils.h"

namespace fs = std::filesystem;

namespace {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;
constexpr std::size_t kMaxPendingSize = 32u << 20;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

struct TqCrashReporter::Impl {
    // Guards crashDir alone. The other two fields are set in the constructor and not reassigned
    // afterwards, so they are read without it.
    mutable std::mutex mutex;
    std::string crashDir;
    fs::path pendingFile;
    TqCrashHandler::Process process;
};

TqCrashReporter::TqCrashReporter()
    : TqCrashReporter(TqLoggerUtils::getCacheLogPath() + "Crash",
                      TqLoggerUtils::getCacheLogPath() + "Crash.pending",
                      {TqLoggerUtils::bundleId(), TqLoggerUtils::majorVersion() + " (" +
                                                      TqLoggerUtils::shortVersion() + ")"}) {}

TqCrashReporter::TqCrashReporter(std::string crashDir, fs::path pendingFile,
                                 TqCrashHandler::Process process)
    : impl_(std::make_unique<Impl>()) {
    impl_->crashDir = std::move(crashDir);
    impl_->pendingFile = std::move(pendingFile);
    impl_->process = std::move(process);
}

TqCrashReporter::~TqCrashReporter() = default;

void TqCrashReporter::saveLastCrash() {
    const fs::path pending = impl_->pendingFile;
    std::error_code error;
    // An error here counts as no report: saving is skipped and capture is still installed.
    if (fs::exists(pending, error)) {
        const auto content = tq::readSmallFile(pending, kMaxPendingSize);
        const auto report = content ? TqCrashReport::parse(*content) : std::nullopt;
        bool done = !report;  // an unreadable report would fail the same way every time
        if (report) {
            const fs::path folder = crashDir();
            // The time of saving, not of the crash. A wall clock of 1700000000000 ms gives
            // 1700000000 - 978307200, so the file is named 721692800.
            const double seconds = static_cast<double>(TqClock::shared().wallMillis()) / 1000.0 -
                                   kSecondsFrom1970To2001;
            char name[32];
            std::snprintf(name, sizeof(name), "%.0f", seconds);
            // The report is written only if the folder exists or could be made; failure of either
            // step leaves done false and the pending file in place.
            done = TqPaths::ensureDirectory(folder) &&
                   tq::writeFileAtomically(folder / name, report->text());
        }
        if (done) {
            fs::remove(pending, error);
        } else {
            TQ_PLATFORM_LOG(tq::kLogWarning, "crash report kept: the crash folder is not writable");
        }
    }
    if (!isDebuggerAttached()) {
        TqPaths::ensureDirectory(pending.parent_path());
        if (!TqCrashHandler::install(pending, impl_->process)) {
            TQ_PLATFORM_LOG(tq::kLogWarning, "crash capture could not be installed");
        }
    }
}

bool TqCrashReporter::isTracedStatus(std::string_view status) {
    constexpr std::string_view kKey = "TracerPid:";
    std::size_t at = 0;
    while (at < status.size()) {
        const auto end = status.find('\n', at);
        std::string_view line = status.substr(at, end == std::string_view::npos ? end : end - at);
        // Moved on before the key is tested, so that continue cannot loop on the same line. A last
        // line without a newline ends the scan.
        at = end == std::string_view::npos ? status.size() : end + 1;
        if (line.substr(0, kKey.size()) != kKey) {
            continue;
        }
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        // The first matching line decides: "TracerPid:\t0" gives false, "TracerPid:\t1234" gives
        // true, and a missing number counts as no tracer.
        return !line.empty() && line != "0";
    }
    return false;
}

bool TqCrashReporter::isDebuggerAttached() {
    // Evaluated on the first call, with concurrent callers waiting for it. A debugger attached or
    // detached later does not change the answer.
    static const bool attached = [] {
        // A /proc file reports no size: read it to its end.
        std::ifstream in("/proc/self/status");
        if (!in) {
            return false;
        }
        std::ostringstream status;
        status << in.rdbuf();
        return isTracedStatus(status.str());
    }();
    return attached;
}

std::vector<std::string> TqCrashReporter::loadCrash() const {
    static constexpr std::string_view kSkipped[] = {".DS_Store", ".analyzer", ".plist", ".settings",
                                                    ".meta"};
    std::vector<std::string> paths;
    const fs::path folder = crashDir();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return paths;
    }
    // A failed step ends the walk, and the paths gathered so far are still returned.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code sizeError;
        // On failure file_size() returns the largest value, which passes the size test, so
        // sizeError is checked last.
        if (!it->is_regular_file(sizeError) || it->file_size(sizeError) < 1 || sizeError) {
            continue;
        }
        const std::string name = it->path().filename().string();
        bool skipped = false;
        for (const auto suffix : kSkipped) {
            // Matches the end of the name, case-sensitively: both ".plist" and "a.plist" are
            // skipped.
            skipped |= endsWith(name, suffix);
        }
        if (!skipped) {
            paths.push_back(it->path().string());
        }
    }
    return paths;
}

std::string TqCrashReporter::crashDir() const {
    // Returned by value, since a reference would be read after the lock is released.
    std::lock_guard lock(impl_->mutex);
    return impl_->crashDir;
}

void TqCrashReporter::setCrashDir(std::string crashDir) {
    std::lock_guard lock(impl_->mutex);
    impl_->crashDir = std::move(crashDir);
}

const fs::path& TqCrashReporter::pendingFile() const { return impl_->pendingFile; }
