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

TQ_EXPORT void setPlatformLogSink(PlatformLogSink sink);
TQ_EXPORT void platformLog(int level, const char* file, int line, const char* function,
                           std::string_view message);

}  // namespace tq

#define TQ_PLATFORM_LOG(level, message) \
    ::tq::platformLog((level), __FILE__, __LINE__, __func__, (message))
