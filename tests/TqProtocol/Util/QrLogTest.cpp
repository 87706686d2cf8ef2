/*
 * Drives QrLog from its entry points to each place a line can end up: the day file, the system log
 * or an installed line sink. The fixture fixes the time zone, clock, output level and switches, so
 * tests log a few lines and then compare what written() and systemLog() read back. Much of that
 * setup is process-wide state, which is why SetUp and TearDown must stay paired. The first-start
 * test needs a fresh process and runs a probe program instead, and the last test checks body
 * redaction as a plain text-to-text table.
 */
#include "TqProtocol/Util/QrLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "Platform/TqPlatformLog.h"
#include "TqLogReader.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqLoggerUtils.h"
#include "TqLogger/TqOutputLogger.h"
#include "TqLogger/TqSystemLog.h"
#include "support/TqRunProgram.h"
#include "support/TqTestHome.h"

namespace {

// Guards g_systemLog on both the capturing and the reading side, so a line logged from another
// thread cannot race with a test that is collecting.
std::mutex g_mutex;
std::vector<std::string> g_systemLog;

// Installed by address, so it has no object to store into and collects in globals. The text is
// copied into a string, so the view need not outlive the call.
void captureSystemLog(std::string_view text) {
    std::lock_guard lock(g_mutex);
    g_systemLog.emplace_back(text);
}

// Plain fields behind the two switch methods: a test flips a field and the next log call sees it,
// with no second setSwitches.
struct TqTestSwitches final : TqLogSwitches {
    bool body = false;
    bool local = false;
    bool isLogPtclBody() override { return body; }
    bool isLogLocalFile() override { return local; }
};

class QrLogTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
        // Routes system log text into g_systemLog, which lets the tests assert that nothing went
        // there as well as what did.
        tqSetSystemLogSink(&captureSystemLog);
        // Level 3 is the boundary the type test relies on: types 0 to 3 are written and type 4 is
        // filtered out.
        TqLoggerConfiguration::sharedInstance().setOutputLogLevel(3);
        QrLog::setSwitches(switches_);
    }
    // Detaches the switches and the capture function before the base class tears down the home, so
    // later tests in this process do not inherit them.
    void TearDown() override {
        QrLog::setSwitches({});
        tqSetSystemLogSink(nullptr);
        TqTestHome::TearDown();
    }

    // What the log front wrote to today's day file, each line without its prefix up to the tag.
    std::vector<std::string> written() {
        // The file is read straight from disk, so the writer has to be flushed first or recent
        // lines could be missing.
        TqOutputLogger::sharedInstance().writer().flushSync();
        // The date in the name comes from the fixture's virtual clock; changing the clock's day
        // means changing this name too.
        const std::string file = TqLoggerUtils::getCacheLogPath() + "Log/log_20240501.xlog";
        const TqLogReadResult result = tqReadLogFilePath(file);
        EXPECT_EQ(result.error, "");
        std::vector<std::string> out;
        for (const auto& line : result.lines()) {
            // The search text is nine characters long, so tag + 8 lands on its last '['. A kept
            // line is its first three characters, such as "[I]", joined to "[Zero.cpp, zero,
            // 10][same line". Time and other varying prefix parts drop out, and lines without the
            // tag are skipped.
            const auto tag = line.find("][TqLog][");
            if (line.size() > 3 && line[0] == '[' && tag != std::string::npos) {
                out.push_back(line.substr(0, 3) + line.substr(tag + 8));
            }
        }
        return out;
    }
    std::vector<std::string> systemLog() {
        std::lock_guard lock(g_mutex);
        // Hands over the captured lines and leaves the list empty, so each call reports only what
        // came since the previous one.
        return std::exchange(g_systemLog, {});
    }

    // 02:00 UTC on 1 May 2024. POSIX zone signs are reversed, so CST-8 means UTC+8 and local time
    // is 10:00 on the same day, well away from midnight.
    TqScopedVirtualClock clock_{std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} +
                                std::chrono::hours(2)};
    // The fixture holds the owning pointer. The body test resets it and expects QrLog to fall back
    // to its defaults, so QrLog must not keep the object alive itself.
    std::shared_ptr<TqTestSwitches> switches_ = std::make_shared<TqTestSwitches>();
};

TEST_F(QrLogTest, TypesBecomeLevelsAndPrefixes) {
    QrLog::file("/src/a/Zero.cpp", 0, "zero", 10, "same %s", "line");
    QrLog::file("/src/a/Three.cpp", 3, "three", 11, "same %s", "line");
    QrLog::file("/src/a/One.cpp", 1, "-[TqFoo pack]", 12, "x=%d", 5);
    QrLog::file("/src/a/Two.cpp", 2, "two", 13, "slow %dms", 40);
    QrLog::file("/src/a/Odd.cpp", -5, "odd", 14, "odd type");
    QrLog::file("/src/a/Four.cpp", 4, "four", 15, "filtered at level 3");
    EXPECT_EQ(written(), (std::vector<std::string>{
                             "[I][Zero.cpp, zero, 10][same line",
                             "[I][Three.cpp, three, 11][same line",
                             "[E][One.cpp, pack, 12][[Error]x=5",
                             "[W][Two.cpp, two, 13][[Warning]slow 40ms",
                             "[E][Odd.cpp, odd, 14][odd type",
                         }));
    EXPECT_TRUE(systemLog().empty());
}

// With the local switch on, a line takes the short form "file:line function; message". It gets no
// level letter or [Error] prefix, and type 4 passes although the output level is 3.
TEST_F(QrLogTest, LocalSwitchSendsPlainLinesToTheSystemLogOnly) {
    switches_->local = true;
    EXPECT_TRUE(QrLog::isLogLocaleFile());
    QrLog::file("/src/a/One.cpp", 1, "pack", 12, "x=%d", 5);
    QrLog::file("/src/a/Four.cpp", 4, "four", 15, "no level filter here");
    EXPECT_EQ(systemLog(), (std::vector<std::string>{"One.cpp:12 pack; x=5",
                                                     "Four.cpp:15 four; no level filter here"}));
    EXPECT_TRUE(written().empty());
}

TEST_F(QrLogTest, BodiesAreLoggedOnlyWhileTracingIsOnLiterallyAndRedacted) {
    QrLog::body("/src/Codec.cpp", "pack", 1, R"({"a":"%d %@"})");
    // Type -1 through file() counts as a body and is dropped while bodies are off, unlike the -5
    // in the type test, which is written as an error.
    QrLog::file("/src/Codec.cpp", -1, "pack", 2, "{\"b\":1}");
    // Sending lines to the system log does not turn bodies on: this switch picks the destination,
    // the other decides whether a body is logged at all.
    switches_->local = true;
    QrLog::body("/src/Codec.cpp", "pack", 3, "{}");
    EXPECT_TRUE(systemLog().empty());
    // Must be off again before the next body, which is expected in the day file.
    switches_->local = false;

    switches_->body = true;
    // The body carries %d and %@ to show that it is never used as a format string: both come out
    // unchanged, while the password value is masked.
    QrLog::body("/src/Codec.cpp", "pack", 4, R"({"a":"%d %@","password":"hunter2"})");
    EXPECT_EQ(written(), (std::vector<std::string>{
                             R"([I][Codec.cpp, pack, 4][ body: {"a":"%d %@","password":"***"})"}));

    switches_.reset();  // the delegate is gone: bodies off, lines to the files
    QrLog::body("/src/Codec.cpp", "pack", 5, "dropped");
    EXPECT_FALSE(QrLog::isLogLocaleFile());
    // written() rereads the whole day file, so the count stays at the one body logged earlier; a
    // second line would mean "dropped" got through.
    EXPECT_EQ(written().size(), 1u);
}

// The sink wins over both destinations even with the local switch on. It receives the full path
// and the bare message, without the [Error] prefix. A body arrives as level 3, already redacted,
// with " body: " before it and a newline after it.
TEST_F(QrLogTest, LineSinkTakesEveryLineWithItsLevelAndNothingReachesTheFiles) {
    // Static so that the lambda can reach it without a capture. It outlives the test body, hence
    // the clear() for repeated runs in one process.
    static std::vector<std::string> sunk;
    sunk.clear();
    QrLog::setLineSink(
        [](int level, const char* file, int line, const char*, std::string_view message) {
            sunk.push_back(std::to_string(level) + " " + file + ":" + std::to_string(line) + " " +
                           std::string(message));
        });
    switches_->body = true;
    switches_->local = true;
    QrLog::file("/src/a/One.cpp", 1, "pack", 12, "x=%d", 5);
    QrLog::file("/src/a/Three.cpp", 3, "three", 13, "fine");
    QrLog::body("/src/Codec.cpp", "pack", 14, R"({"password":"hunter2"})");
    // TearDown does not remove the line sink, so it has to go here or later tests would find their
    // lines diverted.
    QrLog::setLineSink(nullptr);
    EXPECT_EQ(sunk,
              (std::vector<std::string>{"1 /src/a/One.cpp:12 x=5", "3 /src/a/Three.cpp:13 fine",
                                        "3 /src/Codec.cpp:14  body: {\"password\":\"***\"}\n"}));
    EXPECT_TRUE(systemLog().empty());
    switches_->local = false;
    EXPECT_TRUE(written().empty());
}

// Lines from the platform layer pass through the same front and get the same level letter, prefix
// and shortened path. The lone % at the end of the message must survive, so the text may not be
// formatted a second time.
TEST_F(QrLogTest, PlatformLinesReachTheLogFiles) {
    tq::platformLog(tq::kLogWarning, "/src/Platform/TqExecutor.cpp", 77, "runMarked",
                    "task threw: 100%");
    EXPECT_EQ(
        written(),
        (std::vector<std::string>{"[W][TqExecutor.cpp, runMarked, 77][[Warning]task threw: 100%"}));
}

// A damaged settings file at the first start: the store reports it through
// the log front, whose filter reads the store. Whatever a process touches
// first, it starts, keeps the report and writes its settings anew.
TEST(QrLogFirstStart, ADamagedSettingsFileIsReportedWithoutHangingTheStart) {
    namespace fs = std::filesystem;
    // Each word tells the probe which part to touch first. Every round gets its own home, because
    // a start repairs the settings and would hide the damage from the next round.
    for (const char* first : {"log", "config", "manager", "settings"}) {
        SCOPED_TRACE(first);
        const fs::path home = tqMakeTempDir("tq-first-start-");
        const fs::path settings = home / ".config/Tuqora/settings.json";
        fs::create_directories(settings.parent_path());
        // The object is never closed, so it is not valid JSON although the level in it looks
        // usable. The temporary stream closes at the end of the statement, before the probe
        // starts.
        std::ofstream(settings) << "{\"outputLogLevel\": 3, cut short";

        // A start can only be tested in a new process, as this one has already set up its shared
        // instances. The time limit turns a deadlock into a failed check instead of a stuck test
        // run.
        const TqProgramEnd end = tqRunProgramWithin(
            TQ_FIRST_START_PROBE, {first},
            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
             "XDG_CACHE_HOME=" + (home / ".cache").string(),
             "XDG_DATA_HOME=" + (home / ".local/share").string()},
            std::chrono::seconds(30));
        EXPECT_TRUE(end.inTime) << "the first start hung";
        EXPECT_EQ(end.exitCode, 0);

        std::ifstream in(settings);
        // With exceptions off, broken JSON gives a discarded value that is not an object. The
        // check below then compares "" with the probe's word and fails cleanly instead of
        // throwing.
        const auto written = nlohmann::json::parse(in, nullptr, false);
        EXPECT_EQ(written.is_object() ? written.value("probe", "") : "", first);
        int setAside = 0;
        std::vector<std::string> lines;
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            const std::string name = entry.path().filename().string();
            // Adds 1 for each matching name, since the bool converts to 0 or 1. The total must be
            // exactly one: the damaged file is kept aside, and only once.
            setAside += name.starts_with("settings.json.corrupt-");
            if (entry.path().extension() == ".xlog") {
                for (auto& line : tqReadLogFilePath(entry.path().string()).lines()) {
                    lines.push_back(std::move(line));
                }
            }
        }
        EXPECT_EQ(setAside, 1);
        // The report was held until the log front could take it, not lost.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("settings file unreadable") !=
                                           std::string::npos;
                                }),
                  1);
        // The overload with an error code does not throw, so a failed cleanup cannot fail the
        // test.
        std::error_code error;
        fs::remove_all(home, error);
    }
}

// A masked value is replaced whole, whatever its type: 42, an array and an object each become
// "***", while the spacing around them stays. Query strings are masked up to the next & or #. Keys
// are not matched by mere substring: "message" is masked, "messageType" and "userMessages" are
// not. The word password inside an ordinary string value is left alone, and an unterminated value
// is masked and gains a closing quote.
TEST(QrLogRedact, SecretValuesAreMaskedWhereverTheyStand) {
    struct Case {
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"loginName":"138","pwdMD5WithSValue":"abc","sessionKey":"q83v","checkCode":"1234"})",
         R"({"loginName":"138","pwdMD5WithSValue":"***","sessionKey":"***","checkCode":"***"})"},
        {R"({"authToken" : "t", "session_id": 42, "nested": {"access_token": ["x", {"y": 1}]}})",
         R"({"authToken" : "***", "session_id": "***", "nested": {"access_token": "***"}})"},
        {R"({"url":"https://h/p?a=1&sessionId=s1&nonce=n&signature=ab12#top","sign":"motto"})",
         R"({"url":"https://h/p?a=1&sessionId=***&nonce=n&signature=***#top","sign":"***"})"},
        {"mobile=138&password=secret&smsCode=998877", "mobile=138&password=***&smsCode=***"},
        {R"({"msg":"a \"quoted\" password: word","n":null})",
         R"({"msg":"a \"quoted\" password: word","n":null})"},
        {R"({"QrCode":"abc","tokenType":1,"userUniId":"u@d"})",
         R"({"QrCode":"***","tokenType":"***","userUniId":"u@d"})"},
        {R"({"password":"unterminated)", R"({"password":"***")"},
        {R"({"userMessages":[{"id":1,"messageType":1,"message":"5aW9"}],"transactionId":"C"})",
         R"({"userMessages":[{"id":1,"messageType":1,"message":"***"}],"transactionId":"C"})"},
        {R"({"orgStructList":[{"id":7,"orgMemberId":9}],"orgMemberList":[{"id":9,"mobile":"1"}]})",
         R"({"orgStructList":[{"id":7,"orgMemberId":9}],"orgMemberList":"***"})"},
        {R"({"card":{"id":3,"name":"张"},"bizcardDetail":{"userCard":{}},"orgMember":{"id":1}})",
         R"({"card":"***","bizcardDetail":"***","orgMember":"***"})"},
        // The login, registration and SMS bodies, asked and answered.
        {R"({"secretMobile":"m","clientNativeId":"dev-1"})",
         R"({"secretMobile":"***","clientNativeId":"***"})"},
        {R"({"svalue":"salt-7"})", R"({"svalue":"***"})"},
        {R"({"loginName":"138","random":"r","allowPush":1,"timestamp":5,"authToken":"h"})",
         R"({"loginName":"138","random":"r","allowPush":1,"timestamp":5,"authToken":"***"})"},
        {R"({"userId":1,"sessionId":"s","muteStatus":0,"pwdMD5WithSValue":"d"})",
         R"({"userId":1,"sessionId":"***","muteStatus":0,"pwdMD5WithSValue":"***"})"},
        {R"({"sessionKey":"k","password":"p"})", R"({"sessionKey":"***","password":"***"})"},
        {R"({"loginName":"138","password":"p","checkCode":"4321","name":"n","isSecLogin":0})",
         R"({"loginName":"138","password":"***","checkCode":"***","name":"n","isSecLogin":0})"},
        {R"({"mobile":"138","clientNativeId":"dev-1"})",
         R"({"mobile":"138","clientNativeId":"***"})"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The original body is printed on a mismatch, because the table rows have no names.
        EXPECT_EQ(QrLog::redactBody(c.body), c.expected) << c.body;
    }
}

}  // namespace
