#pragma once

#include <string_view>

#include "Platform/TqExport.h"

// The system console: one line of text to standard error, which the
// desktop session keeps in its journal. Used where the framework writes to
// the console instead of the log files.
TQ_EXPORT void tqSystemLog(std::string_view text);

// Where console lines go instead (null: standard error again); for tests.
using TqSystemLogSink = void (*)(std::string_view text);
TQ_EXPORT void tqSetSystemLogSink(TqSystemLogSink sink);
