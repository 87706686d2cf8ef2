#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "Platform/TqExport.h"

class TqLoggerConfiguration;
class TqLoggerReporting;
struct TqModelStatDataEvent;

// Name of the notification (on the default TqNotificationCenter) that asks
// for an upload; posted when a statistics file grows too large.
inline constexpr const char* TqUploadLogNotification = "com.tuqora.uploadlognotification";
// Size in bytes above which the statistics file asks for an upload.
inline constexpr std::int32_t TqUploadLogFileMaxSize = 4194304;
// Settings key of the stored random value behind the statistics key.
inline constexpr const char* kStoreKey = "logger.StoreKey";

// Module names whose switches govern the framework's own work.
inline constexpr const char* kTqCrashLogModule = "TqCrashLogModule";
inline constexpr const char* kTqStateLogModule = "TqStateLogModule";
inline constexpr const char* kTqVoipLogModule = "TqVoipLogModule";

// The framework's manager: owns the configuration and the reporting (crash
// reports, statistics, uploads), keeps the settings in the user defaults,
// follows the application's launch and termination, and starts the uploads
// at launch, every three hours and when asked. Lives until the process ends.
class TQ_EXPORT TqLoggerMgr {
public:
    // The one manager, created on first call from any thread.
    static TqLoggerMgr& sharedInstance();

    // `flushLog` asks the log writer to write its buffer out.
    TqLoggerMgr(std::shared_ptr<TqLoggerReporting> reporting, std::function<void()> flushLog);
    ~TqLoggerMgr();
    TqLoggerMgr(const TqLoggerMgr&) = delete;
    TqLoggerMgr& operator=(const TqLoggerMgr&) = delete;

    TqLoggerConfiguration& config();
    TqLoggerReporting& reporting();

    // The settings store: the standard user defaults, a change written at
    // once behind the caller, on the store's own queue (the callers run on
    // the main thread, which never waits for the disk). A null value or an
    // empty key changes nothing.
    static void setValue(const nlohmann::json& value, const std::string& key);
    // Null when nothing is stored.
    static nlohmann::json valueForKey(const std::string& key);

    // Hands the event to the statistics file while the statistics module is
    // on; drops it otherwise.
    void collectEvent(const TqModelStatDataEvent& event);

    // Queues, each as its own task on the framework's global queue, the
    // uploads whose URL is set and whose module is on.
    void uploadAll();
    // Whether uploads on demand may run now: the internet is reachable.
    bool isWifi() const;

    // Launch finished: saves the pending crash report (crash module on),
    // then uploadAll().
    void onUIApplicationDidFinishLaunching();
    // Termination: flushes the statistics, then the log writer.
    void onUIApplicationWillTerminate();
    // The upload notification: uploadAll() when the internet is reachable.
    void onUploadLogNotification();
    // The three-hour timer: queues its work to the main thread.
    void timeUpLoad();

    // The uploads that uploadAll() queues.
    void uploadCrash();
    void uploadStatAgentEvent();
    void uploadLog();
    void uploadVoipLog();

    // Period of the upload timer.
    static constexpr int kUploadIntervalSeconds = 10800;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
