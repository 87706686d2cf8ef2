/*
 * Passes the platform layer's log lines to a replaceable sink, or keeps them while a hold is open
 * on the calling thread. The sink is shared by the process, whereas the hold count and the kept
 * lines belong to each thread, so a hold delays only its own thread's lines. They stay kept after
 * the last hold ends, until releaseHeldPlatformLog() is called there.
 */
#include "Platform/TqPlatformLog.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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

struct HeldLine {
    int level;
    const char* file;
    int line;
    const char* function;
    // A copy, since the caller's view may be gone by the time the line is released.
    std::string message;
};

// A count, not a flag, so that holds can nest.
thread_local int t_holds = 0;
thread_local bool t_releasing = false;
thread_local std::vector<HeldLine> t_held;

}  // namespace

PlatformLogSink setPlatformLogSink(PlatformLogSink sink) {
    return g_sink.exchange(sink ? sink : &stderrSink);
}

void platformLog(int level, const char* file, int line, const char* function,
                 std::string_view message) {
    if (t_holds > 0) {
        t_held.push_back({level, file, line, function, std::string(message)});
        return;
    }
    g_sink.load()(level, file, line, function, message);
}

PlatformLogHold::PlatformLogHold() { ++t_holds; }

PlatformLogHold::~PlatformLogHold() { --t_holds; }

void releaseHeldPlatformLog() {
    // The common case, on every log line: nothing held.
    if (t_held.empty() || t_holds > 0 || t_releasing) {
        return;
    }
    // Handing a line on may create instances that hold lines of their own:
    // the loop takes those too, in order.
    t_releasing = true;
    while (!t_held.empty()) {
        // The lines are moved out first: a sink that logs under a new hold appends to t_held,
        // which would upset a loop running over it.
        std::vector<HeldLine> lines = std::exchange(t_held, {});
        for (const HeldLine& held : lines) {
            g_sink.load()(held.level, held.file, held.line, held.function, held.message);
        }
    }
    t_releasing = false;
}

}  // namespace tq
