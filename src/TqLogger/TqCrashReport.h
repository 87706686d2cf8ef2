#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/TqExport.h"

// A crash as the signal handler recorded it (TqCrashHandler), read back at
// the next start and rendered as the text of the crash file: process and
// system details, the exception, the crashed thread's backtrace with
// symbols, and the loaded images.
class TQ_EXPORT TqCrashReport {
public:
    struct Mapping {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::uint64_t offset = 0;  // into the file
        bool executable = false;
        std::string path;
    };

    int signal = 0;
    int code = 0;
    std::uint64_t faultAddress = 0;
    long long pid = 0;
    long long parentPid = 0;
    long long threadId = 0;
    std::string threadName;
    std::int64_t timeMillis = 0;  // since 1970
    std::string executable;
    std::string identifier;
    std::string version;
    std::uint64_t programCounter = 0;
    std::vector<std::uint64_t> frames;  // as the unwinder found them, handler frames first
    std::vector<Mapping> mappings;      // file-backed mappings only

    // Nothing when the text is not a pending report: a wrong or missing
    // first line, or no signal. A report cut short keeps what it holds.
    static std::optional<TqCrashReport> parse(std::string_view text);

    // The crash file's text. Names the frames from the symbol tables of the
    // modules that are on disk now.
    std::string text() const;

    // The frames of the crashed code, from the faulting instruction outwards.
    std::vector<std::uint64_t> crashedFrames() const;
};
