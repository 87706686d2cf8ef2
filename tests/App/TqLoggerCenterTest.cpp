/*
 * Checks how the logger centre fills a logger configuration at launch and whenever the current
 * organisation's server settings are handed to it. A helper builds an organisation with chosen
 * addresses and a collection switch. The second test passes the same configuration through four
 * calls in a row, so what it expects after each call depends on the addresses the earlier calls
 * left in it.
 */
#include <gtest/gtest.h>

#include "App/TqLoggerCenter.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqLoggerMgr.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "support/TqTestHome.h"

namespace {

// Both addresses are optional, so a test can pass an empty string as well as a missing value; the
// second test expects the same result from either.
std::shared_ptr<TqOrganization> profile(std::optional<std::string> logServer,
                                        std::optional<std::string> statUrl, bool collect) {
    auto org = TqOrganization::organizationWithDomain("a.com");
    org->updateInfo([&](TqOrgServerInfo& info) {
        info.serverAttr.logReportServer = logServer;
        info.serverAttr.statUrl = statUrl;
        info.serverAttr.isCollectBehaviorData = collect;
    });
    return org;
}

class TqLoggerCenterTest : public TqTestHome {
protected:
    TqLoggerConfiguration config_;
};

TEST_F(TqLoggerCenterTest, LaunchSetsIdentityLevelAndCrashModuleByBuild) {
    // The default build has no other crash reporter.
    EXPECT_FALSE(TqLoggerCenter::kExternalCrashReporter);
    // Both passes use the same configuration, so the second one also shows that the crash module
    // is switched off again after the first pass switched it on.
    for (const bool external : {false, true}) {
        TqLoggerCenter::initLoggerCenter(config_, external);
        EXPECT_EQ(config_.moduleLogStateWithName(kTqCrashLogModule), !external);
        EXPECT_EQ(config_.appVersionCode(), "601441");
        EXPECT_TRUE(config_.nativeId().has_value());
        EXPECT_EQ(config_.outputLogLevel(), 3);
    }
}

TEST_F(TqLoggerCenterTest, EmptyAddressesKeepTheStoredOnesAndHoldTheirUploads) {
    TqLoggerCenter::setSerInfo(config_, profile("https://log.a.com", "https://stat.a.com", true));
    EXPECT_EQ(config_.logReportURL(), "https://log.a.com");
    EXPECT_EQ(config_.statReportURL(), "https://stat.a.com");
    EXPECT_FALSE(config_.logUploadsHeld());
    EXPECT_FALSE(config_.statUploadsHeld());
    EXPECT_TRUE(config_.moduleLogStateWithName(kTqStateLogModule));

    // An organisation naming no addresses: the stored ones stay for later,
    // but nothing of this organisation is sent there.
    TqLoggerCenter::setSerInfo(config_, profile("", std::nullopt, false));
    EXPECT_EQ(config_.logReportURL(), "https://log.a.com");
    EXPECT_EQ(config_.statReportURL(), "https://stat.a.com");
    EXPECT_TRUE(config_.logUploadsHeld());
    EXPECT_TRUE(config_.statUploadsHeld());
    EXPECT_FALSE(config_.moduleLogStateWithName(kTqStateLogModule));

    // The two addresses are judged separately: the log address is replaced and its uploads resume,
    // while the empty statistics address keeps those uploads held. The behaviour module follows
    // the collection switch, not the addresses.
    TqLoggerCenter::setSerInfo(config_, profile("https://log.b.org", "", true));
    EXPECT_EQ(config_.logReportURL(), "https://log.b.org");
    EXPECT_FALSE(config_.logUploadsHeld());
    EXPECT_TRUE(config_.statUploadsHeld());
    EXPECT_TRUE(config_.moduleLogStateWithName(kTqStateLogModule));

    // No account for the current domain.
    TqLoggerCenter::setSerInfo(config_, nullptr);
    EXPECT_EQ(config_.logReportURL(), "https://log.b.org");
    EXPECT_TRUE(config_.logUploadsHeld());
    EXPECT_TRUE(config_.statUploadsHeld());
    EXPECT_FALSE(config_.moduleLogStateWithName(kTqStateLogModule));
}

}  // namespace
