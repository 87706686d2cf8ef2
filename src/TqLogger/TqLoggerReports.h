#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/TqExport.h"
#include "TqLogger/TqCrashReporter.h"
#include "TqLogger/TqLogReporter.h"
#include "TqLogger/TqLoggerReporting.h"
#include "TqLogger/TqLoggerUtils.h"

class TqLoggerHttpClient;
class TqStatFile;
class TqUserDefaults;

// The manager's reporting: the crash reporter, the statistics file and the
// uploads. The statistics file is created at its first use and keyed by the
// native id known then; without one it keeps no events.
class TQ_EXPORT TqLoggerReports final : public TqLoggerReporting {
public:
    using Setting = std::function<std::optional<std::string>()>;

    // Where everything lives and what the configuration says, read when needed.
    struct Environment {
        Setting nativeId;
        Setting appVersionCode;
        Setting logReportURL;
        Setting statReportURL;
        std::string cacheLogRoot;  // crash reports, log and voip folders; ends in "/"
        std::string statFolder;    // the statistics folder; ends in "/"
        // Walks the log folder for the log upload (the output logger's file queue).
        std::function<void(const std::string& folder, const TqLoggerUtils::PathCallback&)>
            walkLogFiles;
        TqLoggerHttpClient* http = nullptr;
        TqUserDefaults* defaults = nullptr;
    };

    // The shared manager's configuration, folders and clients.
    static Environment standardEnvironment();

    explicit TqLoggerReports(Environment environment);
    ~TqLoggerReports() override;

    void saveLastCrash() override;
    void flushStatistics() override;
    void collectEvent(const TqModelStatDataEvent& event) override;
    void uploadCrash() override;
    void uploadStatAgentEvent() override;
    void uploadLog() override;
    void uploadVoipLog() override;

    // Created on first use.
    std::shared_ptr<TqStatFile> statFile();
    TqCrashReporter& crashReporter() { return crashReporter_; }
    const TqLogReporter& logReporter() const { return logReporter_; }

private:
    Environment environment_;
    TqCrashReporter crashReporter_;
    TqLogReporter logReporter_;
    std::mutex statMutex_;
    std::shared_ptr<TqStatFile> statFile_;
};
