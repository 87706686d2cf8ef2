#pragma once

#include <cstdint>

// Levels of the log-file writer; their letters lead each line.
enum TqKitLevel : std::int32_t {
    kTqKitVerbose = 0,  // "V"
    kTqKitDebug = 1,    // "D"
    kTqKitInfo = 2,     // "I"
    kTqKitWarn = 3,     // "W"
    kTqKitError = 4,    // "E"
    kTqKitFatal = 5,    // "F": also wakes the writer at once
};

// One line as handed to the log-file writer: where and when it was written.
struct TqLogRecord {
    std::int32_t level = kTqKitInfo;
    const char* tag = "";       // the module name
    const char* fileName = "";  // the caller's source file, as given
    const char* funcName = "";  // the caller's function, as given
    std::int32_t line = 0;
    bool hasTime = true;
    std::int64_t seconds = 0;       // since 1970
    std::int32_t microseconds = 0;  // within the second
    std::int64_t pid = 0;
    std::int64_t tid = 0;      // the system's number of the writing thread
    std::int64_t maintid = 0;  // the same number of the main thread
};
