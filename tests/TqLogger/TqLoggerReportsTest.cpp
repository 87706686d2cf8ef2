/*
 * Runs the shared manager with its real reporting from end to end, over files in a test home and
 * an HTTP fixture. Events go in through TqStatAgentEvent, the tests wait for the executor, and
 * results are read back from the statistics folder or from the requests the fixture received. The
 * native id must be set before the statistics file is first used, because its key is settled at
 * that moment; SetUp takes care of this.
 */
#include "TqLogger/TqLoggerReports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqNotificationCenter.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqLoggerMgr.h"
#include "TqLogger/TqOutputLogger.h"
#include "TqLogger/TqStatAgentEvent.h"
#include "TqLogger/TqStatFile.h"
#include "support/TqFakeNetworkMonitor.h"
#include "support/TqHttpFixture.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The shared manager with its real reporting, in a fresh home: each case
// runs in a process of its own, so the manager is made here for the case.
class TqLoggerReportsTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        // Clock and network are replaced before the shared objects are first used, so the
        // three-hour timer runs on virtual time.
        clock_ = std::make_unique<TqScopedVirtualClock>();
        TqNetworkMonitor::install(std::make_shared<TqFakeNetworkMonitor>());
        config().setNativeId("native-1");
        config().setAppVersionCode("601441");
    }
    void TearDown() override {
        // Queued work may still touch files or ask for the time, so it has to finish before the
        // clock and the home go away.
        EXPECT_TRUE(TqExecutor::waitForIdle(10s));
        clock_.reset();
        TqTestHome::TearDown();
    }

    static TqLoggerConfiguration& config() { return TqLoggerConfiguration::sharedInstance(); }
    static TqLoggerReports& reports() {
        // A cast to a reference throws when the reporting is of another type, so a wrong setup
        // fails here and not through a null pointer later.
        return dynamic_cast<TqLoggerReports&>(TqLoggerMgr::sharedInstance().reporting());
    }
    static fs::path cacheRoot() { return TqLoggerUtils::getCacheLogPath(); }
    static fs::path statFolder() { return TqLoggerUtils::getLogPath() + "StatData"; }

    static void events(int count, const std::string& user = "u@corp") {
        for (int n = 0; n < count; ++n) {
            TqStatAgentEvent::onEvent("open", 3, TqStatAgentEvent::defaultValue(), user);
        }
    }
    static std::size_t recordsOnDisk() {
        std::size_t records = 0;
        // With an error code, a folder that does not exist yet gives an empty walk and a count of
        // 0 instead of an exception.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(statFolder(), error)) {
            const auto document = reports().statFile()->readFile(entry.path().string());
            // The division rounds down: 19 entries count as no record, 20 to 39 as one. A file
            // that cannot be read adds nothing.
            records += document ? (*document)["behaviorInfo"][0]["data"].size() / 20 : 0;
        }
        return records;
    }

    std::unique_ptr<TqScopedVirtualClock> clock_;
};

TEST_F(TqLoggerReportsTest, EventsOfAKnownUserReachTheFileWhileTheModuleIsOn) {
    events(19);
    // If these three counted, 19 + 3 would pass the twenty that fill a record and a file would
    // appear.
    events(3, "");  // no user: dropped
    EXPECT_TRUE(TqExecutor::waitForIdle(5s));
    EXPECT_EQ(recordsOnDisk(), 0u);
    // The twentieth event completes the batch, and only then is something written.
    events(1);
    EXPECT_TRUE(TqExecutor::waitForIdle(5s));
    EXPECT_EQ(recordsOnDisk(), 1u);

    config().enableModule(kTqStateLogModule, false);
    // With the module on, forty events would be enough for two more records.
    events(40);
    EXPECT_TRUE(TqExecutor::waitForIdle(5s));
    EXPECT_EQ(recordsOnDisk(), 1u);
}

TEST_F(TqLoggerReportsTest, TheKeyIsFixedAtTheFirstUseOfTheStatisticsFile) {
    config().setNativeId(std::nullopt);
    // Asking for the file is its first use, and it happens without a native id.
    EXPECT_FALSE(reports().statFile()->hasKey());
    // The id comes too late to give the file a key, so the twenty events below, normally one
    // record, do not even create the folder.
    config().setNativeId("native-1");
    events(20);
    EXPECT_TRUE(TqExecutor::waitForIdle(5s));
    EXPECT_FALSE(fs::exists(statFolder()));
}

TEST_F(TqLoggerReportsTest, TheThreeHourTimerUploadsCrashReportsLogsAndStatistics) {
    TqHttpFixture fixture([](const TqHttpFixture::Request& request) -> TqHttpFixture::Response {
        // Only the state request is given a token. The path of the data upload lacks the word
        // State and falls through to the general answer.
        if (request.path.find("GetUploadDataStateServlet") != std::string::npos) {
            return {200, R"({"access_token":"t"})"};
        }
        return {200, R"({"errcode":0})"};
    });
    config().setLogReportURL(fixture.baseUrl() + "/log");
    config().setStatReportURL(fixture.baseUrl() + "/stat");
    config().enableModule(kTqVoipLogModule, false);
    const fs::path crash = cacheRoot() / "Crash" / "736214400";
    // An older day file (one in the cache folder would be moved into today's by the writer).
    const fs::path day = cacheRoot() / "Log" / "log_20240501.xlog";
    for (const fs::path& file : {crash, day}) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "content of " << file.filename().string();
    }
    // Exactly one full batch, so that there is a statistics file to send.
    events(20);
    // Today's day file of the log writer is there too, and goes up as well.
    TqOutputLogger::sharedInstance().writer().flushSync();

    (*clock_)->advance(std::chrono::seconds(TqLoggerMgr::kUploadIntervalSeconds - 1));
    EXPECT_TRUE(fixture.requests().empty());
    (*clock_)->advance(1s);
    EXPECT_TRUE(TqExecutor::waitForIdle(10s));

    // A multiset, because the two day files give the same entry twice and parallel uploads arrive
    // in no fixed order.
    std::multiset<std::string> posts;
    for (const auto& request : fixture.requests()) {
        // The request for the token is not a POST, so it is left out of the comparison.
        if (request.method != "POST") {
            continue;
        }
        std::string type;
        for (const auto& [name, value] : request.query()) {
            type = name == "type" ? value : type;
        }
        posts.insert(request.path + (type.empty() ? "" : " type " + type));
    }
    EXPECT_EQ(posts,
              (std::multiset<std::string>{"/log/upload type 1", "/log/upload type 1",
                                          "/log/upload type 10", "/stat/GetUploadDataServlet"}));
    EXPECT_FALSE(fs::exists(crash));
    EXPECT_FALSE(fs::exists(day));
    // This throws if the folder is missing, so the folder has to stay while its files go.
    EXPECT_TRUE(fs::is_empty(statFolder()));
}

}  // namespace
