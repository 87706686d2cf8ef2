#pragma once

#include <string_view>

#include "Platform/TqExport.h"

namespace tq {

// Levels shared by every layer: 1 error, 2 warning, 3 information.
enum LogLevel : int { kLogError = 1, kLogWarning = 2, kLogInfo = 3 };

// Where the platform layer's own lines go. The platform sits below the
// logging framework, so the core installs a sink that forwards to the log
// front; until then errors and warnings go to standard error.
using PlatformLogSink = void (*)(int level, const char* file, int line, const char* function,
                                 std::string_view message);

// Installs `sink` (the standard-error one for null); answers the one it
// replaced.
TQ_EXPORT PlatformLogSink setPlatformLogSink(PlatformLogSink sink);
// `file` and `function` must live as long as the process (the __FILE__ and
// __func__ of the call): a held line keeps them.
TQ_EXPORT void platformLog(int level, const char* file, int line, const char* function,
                           std::string_view message);

// Held while a shared instance that the log path itself uses (the settings
// store, the logger's manager and writer) is being created on this thread:
// a line logged meanwhile would ask for that very instance and wait for ever
// on its unfinished creation. Such lines are kept and handed to the sink by
// releaseHeldPlatformLog() once no creation is under way on the thread.
class TQ_EXPORT PlatformLogHold {
public:
    PlatformLogHold();
    ~PlatformLogHold();
    PlatformLogHold(const PlatformLogHold&) = delete;
    PlatformLogHold& operator=(const PlatformLogHold&) = delete;
};

// Hands the lines held on this thread to the sink, unless a hold is still
// open here. Called by each shared accessor once its instance exists.
TQ_EXPORT void releaseHeldPlatformLog();

}  // namespace tq

#define TQ_PLATFORM_LOG(level, message) \
    ::tq::platformLog((level), __FILE__, __LINE__, __func__, (message))
