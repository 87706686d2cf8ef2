#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/TqExport.h"

// The framework's settings as the host application sets them: device id and
// version code (in memory, set at every launch), console output, and the
// persistent ones (output level, module switches, report URLs) that live in
// the user defaults through the manager's settings store. Any thread.
class TQ_EXPORT TqLoggerConfiguration {
public:
    // The shared manager's configuration; creates the manager on first call.
    static TqLoggerConfiguration& sharedInstance();

    TqLoggerConfiguration();
    TqLoggerConfiguration(const TqLoggerConfiguration&) = delete;
    TqLoggerConfiguration& operator=(const TqLoggerConfiguration&) = delete;

    std::optional<std::string> nativeId() const;
    void setNativeId(std::optional<std::string> nativeId);
    std::optional<std::string> appVersionCode() const;
    void setAppVersionCode(std::optional<std::string> appVersionCode);
    // Lines go to the system console instead of the log files.
    bool outputToConsole() const;
    void setOutputToConsole(bool outputToConsole);

    // A module's switch, stored under the module's name; on when nothing is stored.
    void enableModule(const std::string& module, bool logState);
    bool moduleLogStateWithName(const std::string& module) const;

    // The highest level written: 1 error, 2 warning, 3 information; 1 when
    // nothing is stored.
    void setOutputLogLevel(std::int64_t level);
    std::int32_t outputLogLevel() const;

    // Base URLs of the uploads. Setting nothing leaves the stored value;
    // reading answers nothing when none is stored.
    void setLogReportURL(const std::optional<std::string>& url);
    std::optional<std::string> logReportURL() const;
    void setStatReportURL(const std::optional<std::string>& url);
    std::optional<std::string> statReportURL() const;

    // Holds the uploads of logs and crash reports, or of statistics, while
    // the organisation on screen names no address of its own for them, so
    // that nothing goes to the address another organisation left stored.
    // In memory only: nothing is held at launch.
    void setUploadsHeld(bool logsHeld, bool statisticsHeld);
    bool logUploadsHeld() const;
    bool statUploadsHeld() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> nativeId_;
    std::optional<std::string> appVersionCode_;
    std::atomic<bool> outputToConsole_{false};
    std::atomic<bool> logUploadsHeld_{false};
    std::atomic<bool> statUploadsHeld_{false};
};
