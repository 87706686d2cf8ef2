/*
 * Covers folder lookup, private folder creation, the machine UUID, network status and bounded file
 * reads. The folder tests work inside the fixture's home, while the routing and kernel file tests
 * read the real /proc and /sys, so what they meet depends on the machine. The routing test works
 * out the expected interface by itself and compares it with the monitor's probe.
 */
#include "Platform/TqPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "Platform/TqFileIO.h"
#include "Platform/TqMachineIdentity.h"
#include "Platform/TqNetworkMonitor.h"
#include "support/TqFakeNetworkMonitor.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

class TqPathsTest : public TqTestHome {};

TEST_F(TqPathsTest, FoldersFollowTheXdgVariables) {
    EXPECT_EQ(TqPaths::appConfigDir(), home() / ".config/Tuqora");
    EXPECT_EQ(TqPaths::appDataDir(), home() / ".local/share/Tuqora");
    EXPECT_EQ(TqPaths::appCacheDir(), home() / ".cache/Tuqora");
    ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    // The XDG rules want absolute paths, so a relative value falls back to the default. The
    // variable is set after appCacheDir() was called, so an earlier answer must not be reused.
    EXPECT_EQ(TqPaths::cacheHome(), home() / ".cache");
}

TEST_F(TqPathsTest, DownloadAndDocumentsFoldersComeFromUserDirs) {
    // With no user-dirs.dirs written yet, the plain English names under home are the default.
    EXPECT_EQ(TqPaths::downloadDir(), home() / "Downloads");
    EXPECT_EQ(TqPaths::documentsDir(), home() / "Documents");
    // An ofstream does not create missing folders, so the config folder has to exist first.
    fs::create_directories(TqPaths::configHome());
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next lookup.
    std::ofstream(TqPaths::configHome() / "user-dirs.dirs")
        << "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n";
    EXPECT_EQ(TqPaths::downloadDir(), home() / "下载");
    EXPECT_EQ(TqPaths::documentsDir(), home() / "文档");
}

TEST_F(TqPathsTest, EnsureDirectoryCreatesAPrivateFolder) {
    const auto folder = home() / "a" / "b";
    EXPECT_TRUE(TqPaths::ensureDirectory(folder));
    // The parent is made on the way and must be just as private as the folder asked for.
    for (const auto& made : {folder, folder.parent_path()}) {
        // The folder name is part of both strings so that a failure shows which one is wrong. The
        // modes print in decimal: 0700 appears as 448.
        EXPECT_EQ(
            made.filename().string() + ":" +
                std::to_string(static_cast<int>(fs::status(made).permissions() & fs::perms::mask)),
            made.filename().string() + ":" + std::to_string(0700));
    }
    std::ofstream(home() / "file") << "x";
    // A regular file stands where the parent should be, so the call has to report failure.
    EXPECT_FALSE(TqPaths::ensureDirectory(home() / "file" / "sub"));
}

TEST(TqMachineIdentityTest, IsAStableUuidThatDoesNotRevealTheMachineId) {
    const std::string a = TqMachineIdentity::uuidFromMachineId("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(a, TqMachineIdentity::uuidFromMachineId("0123456789abcdef0123456789abcdef"));
    EXPECT_NE(a, TqMachineIdentity::uuidFromMachineId("0123456789abcdef0123456789abcdee"));
    // The third group starts with 5, the UUID version, and the fourth with 8, 9, A or B, the
    // standard variant.
    EXPECT_TRUE(std::regex_match(
        a, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    EXPECT_EQ(a.find("0123456789"), std::string::npos);
    EXPECT_EQ(TqMachineIdentity::platformUUID(), TqMachineIdentity::platformUUID());
    // 32 hex digits and 4 dashes.
    EXPECT_EQ(TqMachineIdentity::platformUUID().size(), 36u);
}

TEST(TqNetworkMonitorTest, ObserversHearChangesUntilTheirSubscriptionEnds) {
    TqFakeNetworkMonitor monitor;
    std::vector<TqNetworkStatus> heard;
    auto subscription =
        monitor.observe([&](const TqNetworkStatus& status) { heard.push_back(status); });
    monitor.setStatus({false, false, ""});
    monitor.setStatus({true, true, "wlan0"});
    subscription.reset();
    monitor.setStatus({false, false, ""});
    // Three changes were made, but the last came after the reset.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[0].reachable);
    EXPECT_TRUE(heard[1].wifi);
}

TEST(TqNetworkMonitorTest, NetlinkMonitorStartsFromTheProbedStatus) {
    TqNetlinkMonitor monitor;
    const TqNetworkStatus probed = TqNetlinkMonitor::probe();
    EXPECT_EQ(monitor.status(), probed);
    // An empty interface name and being unreachable go together.
    EXPECT_EQ(probed.reachable, !probed.interfaceName.empty());
}

// The kernel's routing table says it is empty (a size of 0) and holds the
// routes all the same: a machine with a default route is reachable.
TEST(TqNetworkMonitorTest, ADefaultRouteOnAnInterfaceThatIsUpIsReachable) {
    std::ifstream table("/proc/net/route");
    std::string line;
    // The first line holds the column headings.
    std::getline(table, line);
    std::string defaultInterface;
    while (defaultInterface.empty() && std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask;
        std::ifstream state("/sys/class/net/" + name + "/operstate");
        std::string operstate;
        // If the file cannot be opened, operstate stays empty and the route is passed over.
        state >> operstate;
        // Destination and mask are in hex; all zeros in both match every address, which makes it
        // the default route. Some interfaces, such as tunnels, report "unknown" while they work.
        if (destination == "00000000" && mask == "00000000" &&
            (operstate == "up" || operstate == "unknown")) {
            defaultInterface = name;
        }
    }
    if (defaultInterface.empty()) {
        GTEST_SKIP() << "no IPv4 default route on this machine";
    }
    EXPECT_EQ(TqNetlinkMonitor::probe().interfaceName, defaultInterface);
    EXPECT_TRUE(TqNetlinkMonitor::probe().reachable);
}

TEST(TqFileIOTest, KernelFilesThatReportNoSizeAreReadWhole) {
    struct stat info {};
    ASSERT_EQ(::stat("/proc/self/status", &info), 0);
    // This is the premise of the test: a reader that trusted this size would return nothing.
    ASSERT_EQ(info.st_size, 0) << "the kernel reports no size";
    const auto status = tq::readSmallFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Name:"), std::string::npos);
    EXPECT_GT(status->size(), 200u);
    // The text is over 200 bytes, so a bound of 16 must refuse it although stat reports 0.
    EXPECT_FALSE(tq::readSmallFile("/proc/self/status", 16)) << "the bound holds for them too";
    // sysfs reports a page, and holds a word.
    if (::stat("/sys/class/net/lo/operstate", &info) == 0) {
        EXPECT_EQ(info.st_size, 4096);
        // The reported 4096 is above the bound of 64, so the bound has to apply to the bytes read,
        // not to the reported size.
        EXPECT_TRUE(tq::readSmallFile("/sys/class/net/lo/operstate", 64));
    }
    // A real file larger than the bound is still refused.
    const auto big = std::filesystem::temp_directory_path() / "tq-readsmallfile-big.txt";
    std::ofstream(big) << std::string(100, 'x');
    // The bound is inclusive: 100 bytes are refused at 99 and accepted at 100.
    EXPECT_FALSE(tq::readSmallFile(big, 99));
    EXPECT_EQ(tq::readSmallFile(big, 100)->size(), 100u);
    std::filesystem::remove(big);
}

}  // namespace
