/*
 * Routes log lines and protocol bodies to one of three places, tried in this order: a line sink if
 * one is set, the system log while the local switch is on, else the output logger. The sink and
 * the weakly held switches are process-wide atomics read anew on each call, so a change takes
 * effect from the next line. Platform-layer lines enter through the same front, by a sink
 * installed during static initialization.
 */
#include "TqProtocol/Util/QrLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "Platform/TqPlatformLog.h"
#include "TqLogger/TqOutputLogger.h"
#include "TqLogger/TqSystemLog.h"

namespace {

std::atomic<std::weak_ptr<TqLogSwitches>> g_switches;
std::atomic<tq::PlatformLogSink> g_lineSink{nullptr};

// An expired or unset weak pointer locks to null and reads as off; the locked pointer keeps the
// object alive during the call.
bool logPtclBody() {
    const auto switches = g_switches.load().lock();
    return switches && switches->isLogPtclBody();
}

// "a/b/x.cpp" gives "x.cpp"; a path without a slash comes back whole.
std::string_view lastPathComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The system-log path: no prefix and no level filter.
void writeLocal(const char* file, const char* function, int lineNumber, std::string_view message) {
    const std::string_view name = lastPathComponent(file ? file : "");
    char head[512];
    std::snprintf(head, sizeof head, "%.*s:%d %s; ", static_cast<int>(name.size()), name.data(),
                  lineNumber, function ? function : "");
    // Only the position is bound by the 512-byte buffer; the message is appended in full.
    tqSystemLog(std::string(head).append(message));
}

// Exactly one branch consumes args, since a va_list cannot be read twice. The first two cut the
// text at 16383 characters.
void writeLine(const char* file, int type, const char* function, int lineNumber, const char* format,
               va_list args) {
    if (const tq::PlatformLogSink sink = g_lineSink.load()) {
        char message[16384];
        std::vsnprintf(message, sizeof message, format, args);
        sink(type, file, lineNumber, function, message);
        return;
    }
    if (QrLog::isLogLocaleFile()) {
        char message[16384];
        std::vsnprintf(message, sizeof message, format, args);
        writeLocal(file, function, lineNumber, message);
        return;
    }
    const char* prefix = type == 1 ? "[Error]" : type == 2 ? "[Warning]" : nullptr;
    // Must outlive the module() call below, which gets a pointer into it.
    const std::string prefixed = prefix ? std::string(prefix) + format : std::string();
    TqOutputLogger::sharedInstance().module(QrLog::kModule, type, file, function, lineNumber,
                                            prefix ? prefixed.c_str() : format, args);
}

// Lines of the platform layer reach the log files through the log front.
void forwardPlatformLine(int level, const char* file, int line, const char* function,
                         std::string_view message) {
    // The view need not end in a null, so its length is passed; a "%" in it stays literal.
    QrLog::file(file, level, function, line, "%.*s", static_cast<int>(message.size()),
                message.data());
}

[[maybe_unused]] const bool kPlatformSinkInstalled =
    (tq::setPlatformLogSink(&forwardPlatformLine), true);

}  // namespace

void QrLog::file(const char* file, int type, const char* function, int lineNumber,
                 const char* format, ...) {
    if (type == -1) {
        // The format slot carries the body itself.
        body(file, function, lineNumber, format ? format : "");
        return;
    }
    // Both 0 and 3 mean information; from here on only 3 is used.
    if (type == 0) {
        type = 3;
    }
    va_list args;
    va_start(args, format);
    writeLine(file, type, function, lineNumber, format ? format : "", args);
    va_end(args);
}

void QrLog::body(const char* file, const char* function, int lineNumber, std::string_view body) {
    if (!logPtclBody()) {
        return;
    }
    // Redaction comes before the choice of destination, so sinks get masked text too.
    const std::string message = " body: " + redactBody(body) + "\n";
    if (const tq::PlatformLogSink sink = g_lineSink.load()) {
        sink(3, file, lineNumber, function, message);
        return;
    }
    if (isLogLocaleFile()) {
        writeLocal(file, function, lineNumber, message);
        return;
    }
    // Handed on as finished text: a "%" in the body stays literal.
    TqOutputLogger::sharedInstance().module(kModule, 3, file, function, lineNumber, "%s",
                                            message.c_str());
}

bool QrLog::isLogLocaleFile() {
    const auto switches = g_switches.load().lock();
    return switches && switches->isLogLocalFile();
}

void QrLog::setSwitches(std::weak_ptr<TqLogSwitches> switches) {
    g_switches.store(std::move(switches));
}

void QrLog::setLineSink(tq::PlatformLogSink sink) { g_lineSink.store(sink); }
