/*
 * Checks the free functions in tq::shell that decide which dialog ids a URL may name, how outside
 * text appears in a log line, and what happens to the log folder at start. The URL part is a table
 * run against a fixed list of known domains. The folder part works in a temporary home with a
 * fixed present time, from which the ages in the file names are counted back. redirectStreams() is
 * given descriptors opened by the test, so the test process keeps its own output.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "App/AppShellRules.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;
namespace {

const std::vector<std::string> kDomains = {"a.com", "b.org"};

// A dialogId of nullopt means that the URL must be refused; otherwise it is the id after its
// escapes are resolved.
struct UrlCase {
    const char* name;
    std::string url;
    std::optional<std::string> dialogId;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class ShellUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ShellUrlTest, NamesOnlyAcceptableDialogIds) {
    EXPECT_EQ(tq::shell::dialogIdFromUrl(GetParam().url, kDomains), GetParam().dialogId);
}

// The length limit is 256 bytes for the whole id: 250 letters plus "@b.org" make 256 and pass, 251
// plus "@a.com" make 257 and fail. Checks apply to the unescaped text, so %0A counts as a control
// character and %E3%80%80 as a wide space, while %FF is refused because that byte cannot occur in
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellUrlTest,
    ::testing::Values(
        UrlCase{"group", "tuqora://dialogId=Qun-123@a.com", "Qun-123@a.com"},
        UrlCase{"user", "tuqora://dialogId=u9f2@b.org", "u9f2@b.org"},
        UrlCase{"escapedAt", "tuqora://dialogId=Qun-7%40a.com", "Qun-7@a.com"},
        UrlCase{"escapedUtf8Domain", "tuqora://dialogId=u1@%E4%BE%8B.com", std::nullopt},
        UrlCase{"upperCaseScheme", "TUQORA://dialogId=Qun-1@a.com", std::nullopt},
        UrlCase{"upperCaseKey", "tuqora://DialogId=Qun-1@a.com", std::nullopt},
        UrlCase{"nothingAfterPrefix", "tuqora://dialogId=", std::nullopt},
        UrlCase{"badEscape", "tuqora://dialogId=Qun-1%4@a.com", std::nullopt},
        UrlCase{"escapeNotUtf8", "tuqora://dialogId=u%FF@a.com", std::nullopt},
        UrlCase{"controlCharacter", "tuqora://dialogId=u1%0A@a.com", std::nullopt},
        UrlCase{"blank", "tuqora://dialogId=u 1@a.com", std::nullopt},
        UrlCase{"wideSpace", "tuqora://dialogId=u%E3%80%801@a.com", std::nullopt},
        UrlCase{"tooLong", "tuqora://dialogId=" + std::string(251, 'u') + "@a.com", std::nullopt},
        UrlCase{"longest", "tuqora://dialogId=" + std::string(250, 'u') + "@b.org",
                std::string(250, 'u') + "@b.org"},
        UrlCase{"unknownDomain", "tuqora://dialogId=Qun-1@evil.net", std::nullopt},
        UrlCase{"noDomain", "tuqora://dialogId=Qun-1", std::nullopt},
        UrlCase{"groupWithoutDigits", "tuqora://dialogId=Qun-x1@a.com", std::nullopt},
        UrlCase{"twoAts", "tuqora://dialogId=u@x@a.com", std::nullopt},
        UrlCase{"pathAfter", "tuqora://dialogId=Qun-1@a.com/../x", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellLogLine, OutsideTextIsShortenedAndControlsMasked) {
    EXPECT_EQ(tq::shell::shortenedForLog("a\nb"), "a?b");
    const std::string longText(100, 'x');
    // 100 bytes are cut to 80, and the ellipsis is added on top of that limit.
    EXPECT_EQ(tq::shell::shortenedForLog(longText), std::string(80, 'x') + "…");
    // Never cut inside a character: "中" is three bytes.
    std::string wide;
    // Thirty characters make 90 bytes. Byte 80 falls inside the 27th character, which covers bytes
    // 79 to 81, so the cut moves back to 78, the end of the 26th.
    for (int i = 0; i < 30; ++i) {
        wide += "中";
    }
    const std::string shown = tq::shell::shortenedForLog(wide);
    EXPECT_EQ(shown, wide.substr(0, 78) + "…");
}

class ShellLogFolderTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        // A folder whose name is not ASCII, as the file system holds it.
        folder_ = home() / "日志 logs";
        fs::create_directories(folder_);
    }
    void touch(const fs::path& path) { std::ofstream(path) << "x"; }

    fs::path folder_;
    // Fixed, so that ages and expected file names do not depend on when the test runs.
    const std::time_t now_ = 1'800'000'000;
};

TEST_F(ShellLogFolderTest, DeletesOnlyOldTimeStampedLogFilesAtTheTop) {
    // The age is carried by the name alone. The files themselves are all created now, so a cleanup
    // that went by modification time could not tell them apart.
    const auto stamped = [&](std::time_t age) {
        return tq::shell::logTimeStamp(now_ - age) + ".log";
    };
    // The limit is three days, 3 * 86400 = 259200 seconds, and it is inclusive: one second less
    // stays, exactly that age goes.
    const std::string youngest = stamped(259199);
    const std::string oldEnough = stamped(259200);
    const std::string older = stamped(400000);
    for (const auto& name : {youngest, oldEnough, older}) {
        touch(folder_ / name);
    }
    // Names that are not a whole time stamp with ".log" stay, however old.
    const std::vector<std::string> others = {tq::shell::logTimeStamp(now_ - 400000) + ".log.bak",
                                             tq::shell::logTimeStamp(now_ - 400000) + "x.log",
                                             tq::shell::logTimeStamp(now_ - 400000) + ".txt",
                                             "2019-13-45 99:99:99.log", "notes.log"};
    for (const auto& name : others) {
        touch(folder_ / name);
    }
    // A folder with a stamped name, and a file inside a subfolder, stay.
    fs::create_directories(folder_ / stamped(500000));
    fs::create_directories(folder_ / "sub");
    touch(folder_ / "sub" / stamped(500000));

    // The result is the number of files deleted, here oldEnough and older.
    EXPECT_EQ(tq::shell::cleanupLogFolder(folder_, now_), 2U);

    EXPECT_TRUE(fs::exists(folder_ / youngest));
    EXPECT_FALSE(fs::exists(folder_ / oldEnough));
    EXPECT_FALSE(fs::exists(folder_ / older));
    for (const auto& name : others) {
        EXPECT_TRUE(fs::exists(folder_ / name)) << name;
    }
    EXPECT_TRUE(fs::is_directory(folder_ / stamped(500000)));
    EXPECT_TRUE(fs::exists(folder_ / "sub" / stamped(500000)));
}

TEST_F(ShellLogFolderTest, ATerminalIsNeitherRedirectedNorCleaned) {
    const std::string old = tq::shell::logTimeStamp(now_ - 400000) + ".log";
    touch(folder_ / old);
    // A pseudo-terminal gives isatty() a real terminal even where the test run has none. O_NOCTTY
    // keeps it from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const int err = ::dup(terminal);

    // With a terminal the function leaves everything alone: no new file is made, and the old log
    // stays although its age would have it deleted.
    EXPECT_EQ(tq::shell::redirectStreams(folder_, now_, terminal, err), std::nullopt);
    EXPECT_TRUE(::isatty(terminal));
    EXPECT_TRUE(fs::exists(folder_ / old));
    EXPECT_FALSE(fs::exists(folder_ / (tq::shell::logTimeStamp(now_) + ".log")));
    ::close(err);
    ::close(terminal);
    ::close(master);
}

TEST_F(ShellLogFolderTest, StreamsLandInTheNewFileAfterTheCleanup) {
    const std::string old = tq::shell::logTimeStamp(now_ - 400000) + ".log";
    touch(folder_ / old);
    int pipeOut[2];
    ASSERT_EQ(::pipe(pipeOut), 0);
    // A pipe is not a terminal, so the redirection goes ahead. out is the write end itself, which
    // is why only the read end is closed besides out and err.
    const int out = pipeOut[1];
    const int err = ::dup(out);

    const auto file = tq::shell::redirectStreams(folder_, now_, out, err);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, folder_ / (tq::shell::logTimeStamp(now_) + ".log"));
    EXPECT_FALSE(fs::exists(folder_ / old));
    // The descriptor numbers stay the same but now lead to the file. Plain write() has no
    // user-space buffer, so the text can be read back without a flush or close.
    ASSERT_EQ(::write(out, "out\n", 4), 4);
    ASSERT_EQ(::write(err, "err\n", 4), 4);
    std::ifstream in(*file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Both lines survive in order, so the second stream continues after the first and does not
    // overwrite it from the start of the file.
    EXPECT_EQ(text, "out\nerr\n");
    // Other users of the machine must not be able to read the log.
    EXPECT_EQ(fs::status(*file).permissions() & fs::perms::others_read, fs::perms::none);
    ::close(err);
    ::close(out);
    ::close(pipeOut[0]);
}

}  // namespace
