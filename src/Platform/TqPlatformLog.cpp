#include "Platform/TqPlatformLog.h"

#include <atomic>
#include <cstdio>

namespace tq {
namespace {

void stderrSink(int level, const char* file, int line, const char* function,
                std::string_view message) {
    if (level > kLogWarning) {
        return;
    }
    std::fprintf(stderr, "[%s] %s:%d %s: %.*s\n", level == kLogError ? "E" : "W", file, line,
                 function, static_cast<int>(message.size()), message.data());
}

std::atomic<PlatformLogSink> g_sink{&stderrSink};

}  // namespace

void setPlatformLogSink(PlatformLogSink sink) { g_sink.store(sink ? sink : &stderrSink); }

void platformLog(int level, const char* file, int line, const char* function,
                 std::string_view message) {
    g_sink.load()(level, file, line, function, message);
}

}  // namespace tq
