#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"

// The fatal-signal handler of the process. On a crash it writes a pending
// report (signal, fault address, the crashing thread's return addresses and
// the loaded modules) to a file fixed at installation, then lets the signal
// end the process as it would have without us. The next start turns the
// pending report into the crash file (TqCrashReporter). Everything the
// handler does is async-signal-safe: it runs on an alternate stack, so that
// a stack overflow of the installing thread is caught too, and it only uses
// system calls on memory reserved at installation.
class TQ_EXPORT TqCrashHandler {
public:
    // What the report says about the program itself, fixed at installation.
    struct Process {
        std::string identifier;  // the application's identifier
        std::string version;     // "major (build)"
    };

    // Installs the handlers once per process; later calls only change the
    // pending file and the process values. Answers false when the handlers
    // could not be installed.
    static bool install(const std::filesystem::path& pendingFile, const Process& process);
    static bool isInstalled();
    // The pending file a crash would write now; empty before install(). The
    // text a crash reads is never rewritten: new values are prepared aside
    // and published whole, so this view stays valid and unchanged.
    static std::string_view pendingFileInUse();

    // The format tag of the first line of a pending report.
    static constexpr const char* kReportTag = "tq-pending-crash 1";
};
