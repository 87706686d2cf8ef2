/*
 * Joins the crash reporter, the statistics file and the upload reporter behind the manager's
 * reporting calls. Addresses and ids are callbacks in the environment, read at the time of use,
 * while folders and clients are fixed at construction. Crash and voip uploads pass on a whole list
 * of files, whereas the log upload is driven by a folder walk, one file at a time. Uploads may
 * overlap on several threads, so the creation of the statistics file is guarded by a mutex.
 */
#include "TqLogger/TqLoggerReports.h"

#include "Platform/TqNotificationCenter.h"
#include "Platform/TqUserDefaults.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqLoggerHttpClient.h"
#include "TqLogger/TqLoggerMgr.h"
#include "TqLogger/TqOutputLogger.h"
#include "TqLogger/TqStatFile.h"
#include "TqLogger/TqVoipReporter.h"

namespace {

// The build number goes in brackets after the version for people: 4.0.4 with build 120 gives
// "4.0.4 (120)".
TqCrashHandler::Process thisProcess() {
    return {TqLoggerUtils::bundleId(),
            TqLoggerUtils::majorVersion() + " (" + TqLoggerUtils::shortVersion() + ")"};
}

}  // namespace

TqLoggerReports::Environment TqLoggerReports::standardEnvironment() {
    // The configuration belongs to the shared manager, which exists by the
    // time any of these is read.
    Environment environment;
    environment.nativeId = [] { return TqLoggerConfiguration::sharedInstance().nativeId(); };
    environment.appVersionCode = [] {
        return TqLoggerConfiguration::sharedInstance().appVersionCode();
    };
    // A held kind of upload has no address, so it stops before sending.
    environment.logReportURL = []() -> std::optional<std::string> {
        const auto& config = TqLoggerConfiguration::sharedInstance();
        return config.logUploadsHeld() ? std::nullopt : config.logReportURL();
    };
    environment.statReportURL = []() -> std::optional<std::string> {
        const auto& config = TqLoggerConfiguration::sharedInstance();
        return config.statUploadsHeld() ? std::nullopt : config.statReportURL();
    };
    environment.cacheLogRoot = TqLoggerUtils::getCacheLogPath();
    environment.statFolder = TqLoggerUtils::getLogPath() + "StatData/";
    environment.walkLogFiles = [](const std::string& folder,
                                  const TqLoggerUtils::PathCallback& callback) {
        TqOutputLogger::sharedInstance().uploadFile(folder, callback);
    };
    environment.http = &TqLoggerHttpClient::shared();
    environment.defaults = &TqUserDefaults::standard();
    return environment;
}

// The later members read environment_, not the moved-from parameter, which works because it is
// declared first in the class. http must not be null, as it is dereferenced here.
TqLoggerReports::TqLoggerReports(Environment environment)
    : environment_(std::move(environment)),
      crashReporter_(environment_.cacheLogRoot + "Crash",
                     environment_.cacheLogRoot + "Crash.pending", thisProcess()),
      logReporter_(environment_.cacheLogRoot + "Log/",
                   {environment_.logReportURL, environment_.statReportURL, environment_.nativeId},
                   *environment_.http) {}

TqLoggerReports::~TqLoggerReports() = default;

// The lock makes concurrent first uses share one file. The nativeId setting is called while it is
// held, so it must not come back into this function. A native id that arrives later does not
// change the key.
std::shared_ptr<TqStatFile> TqLoggerReports::statFile() {
    std::lock_guard lock(statMutex_);
    if (!statFile_) {
        const auto nativeId = environment_.nativeId ? environment_.nativeId() : std::nullopt;
        auto key =
            nativeId ? TqStatFile::deriveKey(*nativeId, *environment_.defaults) : std::nullopt;
        // Copies the settings instead of capturing this, so the statistics file may outlive this
        // object. Unlike the key, these values are read at each call.
        auto device = [nativeId = environment_.nativeId,
                       versionCode = environment_.appVersionCode] {
            return TqStatFile::Device{nativeId ? nativeId().value_or("") : "",
                                      versionCode ? versionCode().value_or("") : ""};
        };
        statFile_ = std::make_shared<TqStatFile>(
            std::move(key), environment_.statFolder, std::move(device),
            [] { TqNotificationCenter::defaultCenter().post(TqUploadLogNotification); });
    }
    return statFile_;
}

void TqLoggerReports::saveLastCrash() { crashReporter_.saveLastCrash(); }

void TqLoggerReports::flushStatistics() { statFile()->flush(); }

void TqLoggerReports::collectEvent(const TqModelStatDataEvent& event) {
    statFile()->appendStatAgentEvent(event);
}

void TqLoggerReports::uploadCrash() {
    logReporter_.uploadFiles(crashReporter_.loadCrash(), TqLogReporter::kTypeCrash);
}

void TqLoggerReports::uploadStatAgentEvent() { logReporter_.uploadStatAgentEvent(statFile()); }

// The callback holds its own copy of the reporter, so it does not depend on this object if the
// walk runs after the call has returned.
void TqLoggerReports::uploadLog() {
    if (!environment_.walkLogFiles) {
        return;
    }
    // Each day file gets a token of its own.
    environment_.walkLogFiles(logReporter_.logPath(),
                              [reporter = logReporter_](const std::string& path) {
                                  reporter.uploadFiles({path}, TqLogReporter::kTypeLog);
                                  // True keeps the walk going, whatever became of this file's
                                  // upload.
                                  return true;
                              });
}

void TqLoggerReports::uploadVoipLog() {
    logReporter_.uploadFiles(TqVoipReporter::loadVoipLogs(environment_.cacheLogRoot + "Voip"),
                             TqLogReporter::kTypeVoip);
}

// Runs while the shared manager is still being made, so nothing on this path may call the
// settings, which need that manager.
std::shared_ptr<TqLoggerReporting> tqMakeLoggerReporting() {
    return std::make_shared<TqLoggerReports>(TqLoggerReports::standardEnvironment());
}
