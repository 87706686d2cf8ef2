#include "TqLogger/TqLoggerMgr.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqNetworkMonitor.h"
#include "Platform/TqNotificationCenter.h"
#include "Platform/TqPlatformLog.h"
#include "Platform/TqUserDefaults.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqLoggerReporting.h"
#include "TqLogger/TqOutputLogger.h"

namespace {

// The framework's global queue of default priority: the uploads run here,
// each blocking on its own requests.
std::shared_ptr<TqExecutor> globalQueue() {
    static auto* queue = new std::shared_ptr<TqExecutor>(
        std::make_shared<TqConcurrentQueue>("TqLoggerGlobalQueue", 4));
    return *queue;
}

}  // namespace

struct TqLoggerMgr::Impl : std::enable_shared_from_this<Impl> {
    TqLoggerConfiguration config;
    std::shared_ptr<TqLoggerReporting> reporting;
    std::function<void()> flushLog;

    std::mutex timerMutex;
    TqTimerHandle upLoadTimer;
    std::vector<TqSubscription> observers;

    // Each passing check queues its upload as a task of its own.
    void uploadAll() {
        const bool logURL =
            !config.logUploadsHeld() && !TqLoggerMgr::valueForKey("logReportURL").is_null();
        const bool statURL =
            !config.statUploadsHeld() && !TqLoggerMgr::valueForKey("statReportURL").is_null();
        if (logURL && config.moduleLogStateWithName(kTqCrashLogModule)) {
            queueUpload(&TqLoggerReporting::uploadCrash);
        }
        if (statURL && config.moduleLogStateWithName(kTqStateLogModule)) {
            queueUpload(&TqLoggerReporting::uploadStatAgentEvent);
        }
        if (logURL) {
            queueUpload(&TqLoggerReporting::uploadLog);
        }
        if (logURL && config.moduleLogStateWithName(kTqVoipLogModule)) {
            queueUpload(&TqLoggerReporting::uploadVoipLog);
        }
    }

    void queueUpload(void (TqLoggerReporting::*upload)()) {
        globalQueue()->post([reporting = reporting, upload] { ((*reporting).*upload)(); });
    }

    void saveLastCrashIfOn() {
        if (config.moduleLogStateWithName(kTqCrashLogModule)) {
            reporting->saveLastCrash();
        }
    }

    void didFinishLaunching() {
        saveLastCrashIfOn();
        uploadAll();
    }

    void willTerminate() {
        reporting->flushStatistics();
        if (flushLog) {
            flushLog();
        }
    }

    void uploadNotification() {
        if (isWifi()) {
            uploadAll();
        }
    }

    // Wired and wireless links alike: what matters is a usable route.
    static bool isWifi() { return TqNetworkMonitor::shared().status().reachable; }

    void timerWork() {
        saveLastCrashIfOn();
        reporting->flushStatistics();
        if (flushLog) {
            flushLog();
        }
        uploadAll();
    }

    // The firing lands on the main thread; each one schedules the next from
    // its own due time, so the ticks do not drift.
    void scheduleTick(TqClock::TimePoint due) {
        std::lock_guard lock(timerMutex);
        upLoadTimer = TqClock::shared().scheduleAt(
            due, TqMainThread::executor(), [weak = weak_from_this(), due] {
                if (auto self = weak.lock()) {
                    self->scheduleTick(due + std::chrono::seconds(kUploadIntervalSeconds));
                    self->timeUpLoad();
                }
            });
    }

    void timeUpLoad() {
        TqMainThread::executor()->post([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->timerWork();
            }
        });
    }
};

TqLoggerMgr& TqLoggerMgr::sharedInstance() {
    // Never destroyed: log lines and uploads may come until the process ends.
    static auto* manager = [] {
        // Lines logged while it is made would ask for it again through the log path.
        tq::PlatformLogHold hold;
        return new TqLoggerMgr(tqMakeLoggerReporting(),
                               [] { TqOutputLogger::sharedInstance().flush(); });
    }();
    tq::releaseHeldPlatformLog();
    return *manager;
}

TqLoggerMgr::TqLoggerMgr(std::shared_ptr<TqLoggerReporting> reporting,
                         std::function<void()> flushLog)
    : impl_(std::make_shared<Impl>()) {
    impl_->config.setOutputToConsole(false);
    impl_->reporting = std::move(reporting);
    impl_->flushLog = std::move(flushLog);

    auto& center = TqNotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (Impl::*handler)()) {
        impl_->observers.push_back(center.addObserver(
            name,
            [weak = std::weak_ptr<Impl>(impl_), handler](const TqNotificationCenter::Posted&) {
                if (auto self = weak.lock()) {
                    ((*self).*handler)();
                }
            }));
    };
    observe(kTqApplicationWillTerminateNotification, &Impl::willTerminate);
    observe(kTqApplicationDidFinishLaunchingNotification, &Impl::didFinishLaunching);
    observe(TqUploadLogNotification, &Impl::uploadNotification);

    impl_->scheduleTick(TqClock::shared().now() + std::chrono::seconds(kUploadIntervalSeconds));
}

TqLoggerMgr::~TqLoggerMgr() {
    impl_->observers.clear();
    std::lock_guard lock(impl_->timerMutex);
    impl_->upLoadTimer.cancel();
}

TqLoggerConfiguration& TqLoggerMgr::config() { return impl_->config; }

TqLoggerReporting& TqLoggerMgr::reporting() { return *impl_->reporting; }

void TqLoggerMgr::setValue(const nlohmann::json& value, const std::string& key) {
    if (value.is_null() || key.empty()) {
        return;
    }
    auto& defaults = TqUserDefaults::standard();
    // Every start sets these again on the main thread, mostly to what is
    // stored: only a change is worth a write. The store writes it at once on
    // its own queue; waiting for that write and its fsync here held a first
    // login's main window back by tens of milliseconds (and longer behind
    // another write of the store in flight).
    if (defaults.objectForKey(key) == value) {
        return;
    }
    defaults.setObject(key, value);
}

nlohmann::json TqLoggerMgr::valueForKey(const std::string& key) {
    return TqUserDefaults::standard().objectForKey(key);
}

void TqLoggerMgr::collectEvent(const TqModelStatDataEvent& event) {
    if (impl_->config.moduleLogStateWithName(kTqStateLogModule)) {
        impl_->reporting->collectEvent(event);
    }
}

void TqLoggerMgr::uploadAll() { impl_->uploadAll(); }

bool TqLoggerMgr::isWifi() const { return Impl::isWifi(); }

void TqLoggerMgr::onUIApplicationDidFinishLaunching() { impl_->didFinishLaunching(); }

void TqLoggerMgr::onUIApplicationWillTerminate() { impl_->willTerminate(); }

void TqLoggerMgr::onUploadLogNotification() { impl_->uploadNotification(); }

void TqLoggerMgr::timeUpLoad() { impl_->timeUpLoad(); }

void TqLoggerMgr::uploadCrash() { impl_->reporting->uploadCrash(); }

void TqLoggerMgr::uploadStatAgentEvent() { impl_->reporting->uploadStatAgentEvent(); }

void TqLoggerMgr::uploadLog() { impl_->reporting->uploadLog(); }

void TqLoggerMgr::uploadVoipLog() { impl_->reporting->uploadVoipLog(); }
