#include "TqLogger/TqLoggerMgr.h"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "Platform/TqClock.h"
#include "Platform/TqNotificationCenter.h"
#include "Platform/TqUserDefaults.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqLoggerReporting.h"
#include "support/TqFakeNetworkMonitor.h"
#include "support/TqTestHome.h"

namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// Records what the manager asks for, from whichever thread asks.
class TqRecordingReporting final : public TqLoggerReporting {
public:
    void saveLastCrash() override { record("saveLastCrash"); }
    void flushStatistics() override { record("flushStatistics"); }
    void uploadCrash() override { record("uploadCrash"); }
    void uploadStatAgentEvent() override { record("uploadStatAgentEvent"); }
    void uploadLog() override { record("uploadLog"); }
    void uploadVoipLog() override { record("uploadVoipLog"); }

    // The text is moved in under the lock, because parallel uploads can record at the same moment.
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // The calls so far, forgotten once taken; uploads sorted, as they run in parallel.
    Calls take() {
        std::lock_guard lock(mutex_);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. From flushLog, uploadLog, saveLastCrash, uploadCrash it makes flushLog,
        // saveLastCrash, still in the order they were called, followed by the two uploads.
        auto split = std::stable_partition(calls_.begin(), calls_.end(), [](const auto& call) {
            return call.rfind("upload", 0) != 0;
        });
        std::sort(split, calls_.end());
        // Hands out the list and leaves an empty one in the same locked step, so no call is lost
        // or reported twice.
        return std::exchange(calls_, {});
    }

private:
    std::mutex mutex_;
    Calls calls_;
};

class TqLoggerMgrTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        network_ = std::make_shared<TqFakeNetworkMonitor>();
        // Installed before the manager exists, so nothing the manager does from its construction
        // on can meet another monitor.
        TqNetworkMonitor::install(network_);
        reporting_ = std::make_shared<TqRecordingReporting>();
        // The log flush is a callback and not part of the reporting interface. Recording it in the
        // same list makes its place among the other calls testable.
        manager_ =
            std::make_unique<TqLoggerMgr>(reporting_, [this] { reporting_->record("flushLog"); });
    }
    void TearDown() override {
        // The manager goes first, while the home and the fixture that its callback points into are
        // still there.
        manager_.reset();
        TqTestHome::TearDown();
    }

    Calls settle() {
        // A queue still busy after five seconds fails the test, but the calls recorded so far are
        // returned all the same.
        EXPECT_TRUE(TqExecutor::waitForIdle(5s));
        return reporting_->take();
    }
    TqLoggerConfiguration& config() { return manager_->config(); }

    // Declared first, so virtual time is in force before SetUp makes the manager and outlasts the
    // members below.
    TqScopedVirtualClock clock_;
    std::shared_ptr<TqFakeNetworkMonitor> network_;
    std::shared_ptr<TqRecordingReporting> reporting_;
    std::unique_ptr<TqLoggerMgr> manager_;
};

TEST_F(TqLoggerMgrTest, NothingStoredMeansLevelOneAndEveryModuleOn) {
    EXPECT_EQ(config().outputLogLevel(), 1);
    for (const char* module : {"TqLog", kTqCrashLogModule, kTqStateLogModule, kTqVoipLogModule}) {
        EXPECT_TRUE(config().moduleLogStateWithName(module)) << module;
    }
    EXPECT_FALSE(config().logReportURL());
    EXPECT_FALSE(config().statReportURL());
    EXPECT_FALSE(config().outputToConsole());
}

TEST_F(TqLoggerMgrTest, PersistentSettingsSurviveARestartAndInMemoryOnesDoNot) {
    config().setOutputLogLevel(3);
    config().enableModule("TqLog", false);
    config().setLogReportURL("https://logs.example/");
    config().setNativeId("device-1");
    config().setLogReportURL(std::nullopt);            // leaves the stored URL alone
    TqLoggerMgr::setValue(nullptr, "outputLogLevel");  // cannot remove a setting
    TqLoggerMgr::setValue(5, "");

    // Reopening the store on its own file makes the values below come from what was written there.
    TqUserDefaults::standard().reopen(TqUserDefaults::standard().file());
    // A second configuration object shares no members with the fixture's one, so it knows only
    // what was stored. The native id is held in memory alone and is therefore gone.
    TqLoggerConfiguration fresh;
    EXPECT_EQ(fresh.outputLogLevel(), 3);
    EXPECT_FALSE(fresh.moduleLogStateWithName("TqLog"));
    // A module without a stored switch counts as on, even when another module is stored as off.
    EXPECT_TRUE(fresh.moduleLogStateWithName("Other"));
    EXPECT_EQ(fresh.logReportURL(), "https://logs.example/");
    EXPECT_FALSE(fresh.nativeId());
    EXPECT_EQ(TqLoggerMgr::valueForKey("outputLogLevel"), 3);
    EXPECT_TRUE(TqLoggerMgr::valueForKey("missing").is_null());
}

TEST_F(TqLoggerMgrTest, UploadAllStartsWhatTheUrlsAndSwitchesAllow) {
    struct Case {
        std::optional<std::string> logURL, statURL;
        bool crash, state, voip;
        Calls expected;
    };
    // Crash and VoIP uploads need a log URL and their own switch, and the statistics upload needs
    // its URL and the state switch. Case 2 has a log URL with crash and voip off, which leaves
    // uploadLog; case 4 has only a statistics URL with state off, which leaves nothing.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, true, true, true, {}},
        {"", std::nullopt, true, true, true, {"uploadCrash", "uploadLog", "uploadVoipLog"}},
        {"https://l/", std::nullopt, false, true, false, {"uploadLog"}},
        {"https://l/", "https://s/", false, true, false, {"uploadLog", "uploadStatAgentEvent"}},
        {std::nullopt, "https://s/", true, false, true, {}},
        {std::nullopt, "https://s/", true, true, true, {"uploadStatAgentEvent"}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        // Setting no URL keeps the stored one, so both are removed by hand. Otherwise case 4 would
        // still find the log URL of case 3 and upload crash and VoIP logs.
        TqUserDefaults::standard().removeObjectForKey("logReportURL");
        TqUserDefaults::standard().removeObjectForKey("statReportURL");
        config().setLogReportURL(c.logURL);
        config().setStatReportURL(c.statURL);
        config().enableModule(kTqCrashLogModule, c.crash);
        config().enableModule(kTqStateLogModule, c.state);
        config().enableModule(kTqVoipLogModule, c.voip);
        manager_->uploadAll();
        EXPECT_EQ(settle(), c.expected) << "case " << n;
    }
}

TEST_F(TqLoggerMgrTest, LaunchSavesTheCrashThenUploadsAndTerminationOnlyFlushes) {
    config().setLogReportURL("https://l/");
    TqNotificationCenter::defaultCenter().post(kTqApplicationDidFinishLaunchingNotification);
    EXPECT_EQ(settle(), (Calls{"saveLastCrash", "uploadCrash", "uploadLog", "uploadVoipLog"}));

    // This switch governs both saving and uploading the crash, so both names vanish below.
    config().enableModule(kTqCrashLogModule, false);
    manager_->onUIApplicationDidFinishLaunching();
    EXPECT_EQ(settle(), (Calls{"uploadLog", "uploadVoipLog"}));

    // The log URL is still set, yet termination starts no upload.
    TqNotificationCenter::defaultCenter().post(kTqApplicationWillTerminateNotification);
    EXPECT_EQ(settle(), (Calls{"flushStatistics", "flushLog"}));
}

TEST_F(TqLoggerMgrTest, UploadNotificationUploadsOnlyWhileTheInternetIsReachable) {
    config().setLogReportURL("https://l/");
    // With these two modules off and no statistics URL, uploadLog is the only upload left to
    // expect.
    config().enableModule(kTqCrashLogModule, false);
    config().enableModule(kTqVoipLogModule, false);
    network_->setStatus({false, false, ""});
    TqNotificationCenter::defaultCenter().post(TqUploadLogNotification);
    EXPECT_EQ(settle(), Calls{});
    EXPECT_FALSE(manager_->isWifi());

    network_->setStatus({true, false, "eth0"});  // a wired link counts as well
    TqNotificationCenter::defaultCenter().post(TqUploadLogNotification);
    EXPECT_EQ(settle(), Calls{"uploadLog"});
}

TEST_F(TqLoggerMgrTest, TimerTicksEveryThreeHoursOnTheMainThread) {
    config().setLogReportURL("https://l/");
    config().enableModule(kTqVoipLogModule, false);
    clock_->advance(std::chrono::seconds(TqLoggerMgr::kUploadIntervalSeconds) - 1s);
    EXPECT_EQ(settle(), Calls{});  // a manager made after launch waits for the first tick

    // The first three names are in the order they were called, the uploads in alphabetical order.
    // VoIP is missing because its module is off, statistics because there is no URL for them.
    const Calls tick{"saveLastCrash", "flushStatistics", "flushLog", "uploadCrash", "uploadLog"};
    clock_->advance(1s);
    EXPECT_EQ(settle(), tick);
    // A full interval counted from the last tick shows that the timer repeats.
    clock_->advance(std::chrono::seconds(TqLoggerMgr::kUploadIntervalSeconds));
    EXPECT_EQ(settle(), tick);
}

TEST_F(TqLoggerMgrTest, ADestroyedManagerNoLongerReacts) {
    // Has to come before the reset, since config() reaches through the manager.
    config().setLogReportURL("https://l/");
    manager_.reset();
    TqNotificationCenter::defaultCenter().post(kTqApplicationDidFinishLaunchingNotification);
    clock_->advance(std::chrono::seconds(TqLoggerMgr::kUploadIntervalSeconds));
    EXPECT_EQ(settle(), Calls{});
}

}  // namespace
