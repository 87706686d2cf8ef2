/*
 * Hands console text to the sink in one atomic pointer, or to standard error while that pointer is
 * null.
 */
#include "TqLogger/TqSystemLog.h"

#include <unistd.h>

#include <atomic>
#include <string>

namespace {

std::atomic<TqSystemLogSink> g_sink{nullptr};

}  // namespace

void tqSystemLog(std::string_view text) {
    // One load serves both the test and the call, so a concurrent reset cannot cause a null call.
    if (TqSystemLogSink sink = g_sink.load()) {
        sink(text);
        return;
    }
    std::string line(text);
    if (line.empty() || line.back() != '\n') {
        line.push_back('\n');
    }
    // One write, so lines of several threads do not interleave.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

void tqSetSystemLogSink(TqSystemLogSink sink) { g_sink.store(sink); }
