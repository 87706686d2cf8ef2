/*
 * Filters, formats and routes log lines. module() checks level and module, formats the text into a
 * buffer of the calling thread, and then either prints it to the system console or passes it
 * through appendOutputMessage, which adds time, place and process data, to the day file writer.
 * The shared instance wires in the configuration, the log folder and the upload manager. The file
 * queue serves uploadFile alone; lines do not pass through it.
 */
#include "TqLogger/TqOutputLogger.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include <cstdio>
#include <cstdlib>

#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqPlatformLog.h"
#include "TqLogger/TqLogFormat.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqLoggerMgr.h"
#include "TqLogger/TqLoggerUtils.h"
#include "TqLogger/TqSystemLog.h"

namespace lf = tq::logfile;

namespace {

// getpid() is a system call; the value changes only in a forked child.
std::atomic<std::int64_t> g_pid{0};

// Zero means not yet read. The fork handler is registered before the value is cached, so a child
// does not keep its parent's id.
std::int64_t processId() {
    std::int64_t pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static const bool registered = [] {
            ::pthread_atfork(nullptr, nullptr, [] { g_pid.store(::getpid()); });
            return true;
        }();
        (void)registered;
        pid = ::getpid();
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

std::int32_t kitLevelOf(std::int32_t level) {
    switch (level) {
        case 3:
            return kTqKitInfo;
        case 2:
            return kTqKitWarn;
        default:
            return kTqKitError;
    }
}

}  // namespace

// The configuration is held by reference and must outlive the logger.
struct TqOutputLogger::Impl {
    Impl(TqLoggerConfiguration& config, TqDayFileWriter::Options files,
         std::function<void()> uploadAll)
        : config(config),
          fileQueue(std::make_shared<TqSerialQueue>("TqOutputLoggerLabel")),
          writer(std::move(files)),
          uploadAll(std::move(uploadAll)) {}

    TqLoggerConfiguration& config;
    std::shared_ptr<TqSerialQueue> fileQueue;
    TqDayFileWriter writer;
    std::function<void()> uploadAll;
};

TqOutputLogger& TqOutputLogger::sharedInstance() {
    // Never destroyed: lines may come until the process ends. The writer
    // closes at exit, writing its closing line and last block.
    static TqOutputLogger* logger = [] {
        // Lines logged while it is made would ask for it again through the log path.
        tq::PlatformLogHold hold;
        const std::string logDir = TqLoggerUtils::getCacheLogPath() + "Log";
        auto* created = new TqOutputLogger(TqLoggerConfiguration::sharedInstance(),
                                           {logDir, logDir + "/cache", "log"},
                                           [] { TqLoggerMgr::sharedInstance().uploadAll(); });
        std::atexit([] { sharedInstance().writer().close(); });
        return created;
    }();
    // Stands outside the initializer, since lines released here may ask for the logger again, and
    // entering a static's initializer recursively is undefined.
    tq::releaseHeldPlatformLog();
    return *logger;
}

TqOutputLogger::TqOutputLogger(TqLoggerConfiguration& config, TqDayFileWriter::Options files,
                               std::function<void()> uploadAll)
    : impl_(std::make_unique<Impl>(config, std::move(files), std::move(uploadAll))) {}

// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
TqOutputLogger::~TqOutputLogger() = default;

void TqOutputLogger::module(const char* module, std::int32_t level, const char* fileName,
                            const char* funcName, std::int32_t line, const char* format,
                            va_list args) {
    // The filter comes first: a dropped line costs no formatting.
    if (impl_->config.outputLogLevel() < level ||
        !impl_->config.moduleLogStateWithName(module ? module : "")) {
        // With a configured level of 2, errors and warnings pass and level 3 ends here. A null
        // module is looked up as "".
        return;
    }
    // Longer messages are cut to the line buffer anyway.
    thread_local char message[lf::kLineBufferSize];
    // vsnprintf returns the length the full text would have had, so it is capped at what the
    // buffer holds; a failure gives an empty text. A null format also gives an empty text, and the
    // line is still written.
    const int written = format ? std::vsnprintf(message, sizeof message, format, args) : 0;
    const std::string_view text(
        message, written < 0 ? 0 : std::min<std::size_t>(written, sizeof message - 1));

    // Console mode replaces the day files: such a line gets no file name, function or line number.
    if (impl_->config.outputToConsole()) {
        tqSystemLog(std::string(module ? module : "") + ":[" + levelString(level) +
                    "]:" + currentTime() + ":" + std::string(text) + "\n");
        return;
    }
    appendOutputMessage(text, module, kitLevelOf(level), fileName, funcName, line);
}

void TqOutputLogger::module(const char* module, std::int32_t level, const char* fileName,
                            const char* funcName, std::int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The parameter hides the method of the same name, hence this->; the va_list overload does the
    // work.
    this->module(module, level, fileName, funcName, line, format, args);
    va_end(args);
}

void TqOutputLogger::appendOutputMessage(std::string_view message, const char* module,
                                         std::int32_t kitLevel, const char* fileName,
                                         const char* funcName, std::int32_t line) {
    const auto since = TqClock::shared().wallNow().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    TqLogRecord record;
    record.level = kitLevel;
    record.tag = module ? module : "";
    record.fileName = fileName ? fileName : "";
    record.funcName = funcName ? funcName : "";
    record.line = line;
    // For example, 5250000 microseconds become 5 seconds and 250000 microseconds.
    record.seconds = micros / 1000000;
    record.microseconds = static_cast<std::int32_t>(micros % 1000000);
    record.pid = processId();
    record.tid = lf::currentThreadId();
    // The process's first thread runs the application's main loop.
    record.maintid = record.pid;
    impl_->writer.write(record, message);
}

void TqOutputLogger::flush() { impl_->writer.flush(); }

void TqOutputLogger::forceUpload() {
    flush();
    // An empty function would throw when called, so without one this is just a flush.
    if (impl_->uploadAll) {
        impl_->uploadAll();
    }
}

void TqOutputLogger::uploadFile(const std::string& folder,
                                std::function<bool(const std::string&)> callback) {
    // The task owns its folder and callback and uses nothing of this object, so the caller's
    // string may go away first.
    impl_->fileQueue->post([folder, callback = std::move(callback)] {
        TqLoggerUtils::enumerateDirFilter(folder, "xlog", callback);
    });
}

std::string TqOutputLogger::levelString(std::int32_t level) {
    switch (level) {
        case 1:
            return "Error";
        case 2:
            return "Warn";
        case 3:
            return "Info";
        default:
            return "";
    }
}

std::string TqOutputLogger::currentTime() const {
    const auto since = TqClock::shared().wallNow().time_since_epoch();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Whole seconds go to the calendar conversion and the rest is printed as three digits: 61042
    // ms gives second 61 and ".042".
    const lf::LocalTime local = lf::localTime(millis / 1000);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.year, local.month,
                  local.day, local.hour, local.minute, local.second,
                  static_cast<int>(millis % 1000));
    return text;
}

TqDayFileWriter& TqOutputLogger::writer() { return impl_->writer; }
