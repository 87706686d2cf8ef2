#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/TqExport.h"
#include "TqLogger/TqCrashHandler.h"

// Installs crash capture in the process and turns the report a crashed run
// left behind into a file of the crash folder, from where the crash upload
// sends it. Capture is never installed while a debugger is attached.
class TQ_EXPORT TqCrashReporter {
public:
    // The crash folder is the cache log root followed by "Crash"; the
    // pending report lies beside it.
    TqCrashReporter();
    TqCrashReporter(std::string crashDir, std::filesystem::path pendingFile,
                    TqCrashHandler::Process process);
    ~TqCrashReporter();
    TqCrashReporter(const TqCrashReporter&) = delete;
    TqCrashReporter& operator=(const TqCrashReporter&) = delete;

    // Saves the pending report, if any, as a crash file named by the seconds
    // since 2001-01-01 UTC, then installs capture unless a debugger is
    // attached. The pending report is removed once its file is written, or
    // when it cannot be read; when writing fails it stays for the next try.
    void saveLastCrash();

    // Worked out once per process from the kernel's view of the process.
    static bool isDebuggerAttached();
    // Whether a /proc/<pid>/status text names a tracer.
    static bool isTracedStatus(std::string_view status);

    // The crash files to upload: every non-empty file below the crash folder
    // except system and bookkeeping files.
    std::vector<std::string> loadCrash() const;

    std::string crashDir() const;
    void setCrashDir(std::string crashDir);
    const std::filesystem::path& pendingFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
