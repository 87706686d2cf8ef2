/*
 * Checks the general helpers of CoreUtils: dialog ids, UUIDs, header sizes, version numbers,
 * network state and time texts. The time tests replace the wall clock with a scoped virtual one
 * and choose a time zone, so their results do not depend on when or where they run. The zone and
 * the installed network monitor belong to the whole process, not to one test. A test that builds
 * local times must therefore choose its zone first, and the one that installs a monitor takes it
 * out again.
 */
#include "TqProtocol/Util/CoreUtils.h"

#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "Platform/TqClock.h"
#include "support/TqFakeNetworkMonitor.h"
#include "support/TqTestHome.h"

namespace {

// The local time zone and locale of the process, for ICU and the C library.
void useZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    // ICU keeps its own default zone, which a changed TZ variable does not update once it is set,
    // so both sides are switched. adoptDefault takes ownership of the new zone object. Nothing
    // restores the old zone afterwards.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    UErrorCode status = U_ZERO_ERROR;
    // A fixed locale keeps the ICU default of the machine out of the formatted texts.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

// Milliseconds since 1970 of a local wall-clock time in the default zone.
std::int64_t localMillis(int year, int month, int day, int hour, int minute, int second = 0,
                         int millis = 0) {
    // The result depends on the default zone at the time of the call, so useZone has to come
    // first.
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(status);
    // A new calendar starts at the current time; clearing it keeps leftover fields out of the
    // result.
    calendar.clear();
    // ICU counts months from 0, so January is passed as 0. This overload has no milliseconds,
    // hence the separate call below.
    calendar.set(year, month - 1, day, hour, minute, second);
    calendar.set(UCAL_MILLISECOND, millis);
    return static_cast<std::int64_t>(calendar.getTime(status));
}

TqClock::WallTime wallAt(std::int64_t millis) {
    return TqClock::WallTime(std::chrono::milliseconds(millis));
}

// The written form is the prefix "Qun-", the number, "@" and the domain. Reading it back needs two
// calls or the out-parameter, since the return value carries just the number.
TEST(CoreUtilsDialogIdTest, GroupDialogIdRoundTrips) {
    const std::string id = CoreUtils::dialogIdWithGroupId(42, "d1");
    EXPECT_EQ(id, "Qun-42@d1");
    std::string domain = "untouched";
    EXPECT_EQ(CoreUtils::groupIdFromDialogId(id, domain), 42u);
    EXPECT_EQ(domain, "d1");
    EXPECT_EQ(CoreUtils::recordDomainFromDialogId(id), "d1");
    // The id is written as a signed 64-bit number.
    EXPECT_EQ(CoreUtils::dialogIdWithGroupId(UINT64_MAX, "d"), "Qun--1@d");
}

// The domain is written when the id has both the prefix and an "@", even if no number can be read.
// A return value of 0 thus covers a foreign id as well as a bad number, and a number that is too
// large stops at INT64_MAX.
TEST(CoreUtilsDialogIdTest, GroupIdParsingFollowsTheLenientRules) {
    struct Case {
        const char* dialogId;
        std::uint64_t groupId;
        const char* domain;  // what the out-parameter holds afterwards
    };
    const Case cases[] = {
        {"u1@d1", 0, "keep"},        // no group prefix: untouched
        {"qun-42@d1", 0, "keep"},    // the prefix is case-sensitive
        {"Qun-42", 42, "keep"},      // no "@": whole id parsed, domain untouched
        {"Qun-x@d1", 0, "d1"},       // no number
        {"Qun-12abc@d1", 12, "d1"},  // stops at the first non-digit
        {"Qun- 7@d1", 7, "d1"},      // leading blank allowed
        {"Qun-+9@d1", 9, "d1"},      // sign allowed
        {"Qun-5@a@b", 5, "a@b"},     // cut at the first "@"
        {"Qun-99999999999999999999@d", static_cast<std::uint64_t>(INT64_MAX), "d"},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, so that "keep" afterwards proves the call did not write to it.
        std::string domain = "keep";
        EXPECT_EQ(CoreUtils::groupIdFromDialogId(c.dialogId, domain), c.groupId) << c.dialogId;
        EXPECT_EQ(domain, c.domain) << c.dialogId;
    }
}

// For "Qun-5@a@b" this gives "b", while groupIdFromDialogId cuts at the first "@" and gives "a@b".
// The two agree just for ids with a single "@". Without an "@", or with nothing after it, the
// result is empty.
TEST(CoreUtilsDialogIdTest, RecordDomainIsTheTextAfterTheLastAt) {
    EXPECT_EQ(CoreUtils::recordDomainFromDialogId("Qun-5@a@b"), "b");
    EXPECT_EQ(CoreUtils::recordDomainFromDialogId("1001.d9"), "");
    EXPECT_EQ(CoreUtils::recordDomainFromDialogId("u@"), "");
    EXPECT_EQ(CoreUtils::recordDomainFromDialogId(""), "");
}

TEST(CoreUtilsTest, UuidsAreFreshUpperCaseHexGroups) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = CoreUtils::getUUID();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    // A set drops duplicates, so a single repeated UUID would make the count fall below 100.
    EXPECT_EQ(seen.size(), 100u);
}

// 0x0000012C is 256 + 44 = 300, and the bytes after the fourth are ignored. A leading 0xFF must
// stay an unsigned high byte. Fewer than four bytes give 0, the same value as a header of four
// zero bytes.
TEST(CoreUtilsTest, PackageHeaderSizeReadsFourBigEndianBytes) {
    EXPECT_EQ(CoreUtils::getPackageHeaderSize(tq::Bytes{0x00, 0x00, 0x01, 0x2C, 0xFF, 0xFF}), 300u);
    EXPECT_EQ(CoreUtils::getPackageHeaderSize(tq::Bytes{0xFF, 0x00, 0x00, 0x01}), 0xFF000001u);
    EXPECT_EQ(CoreUtils::getPackageHeaderSize(tq::Bytes{0x00, 0x00, 0x01}), 0u);
    EXPECT_EQ(CoreUtils::getPackageHeaderSize(tq::Bytes{}), 0u);
}

// Major * 10000 + minor * 100 + patch: 10.12.6 gives 100000 + 1200 + 6 = 101206. Missing parts
// count as 0, "04" is read as 4, and the text after the third number is dropped.
TEST(CoreUtilsTest, OsVersionNumberHasTwoDigitsPerPart) {
    EXPECT_EQ(CoreUtils::osVersionFromText("10.12.6"), 101206);
    EXPECT_EQ(CoreUtils::osVersionFromText("10.10"), 101000);
    EXPECT_EQ(CoreUtils::osVersionFromText("11.2.3"), 110203);
    EXPECT_EQ(CoreUtils::osVersionFromText("12"), 120000);
    EXPECT_EQ(CoreUtils::osVersionFromText("22.04"), 220400);
    EXPECT_EQ(CoreUtils::osVersionFromText("6.1.0-18-amd64"), 60100);
    EXPECT_EQ(CoreUtils::osVersionFromText(""), 0);
    // This machine's version is known and stays the same.
    EXPECT_GT(CoreUtils::getOsVersion(), 0);
    EXPECT_EQ(CoreUtils::getOsVersion(), CoreUtils::getOsVersion());
}

class CoreUtilsDeviceTest : public TqTestHome {};

TEST_F(CoreUtilsDeviceTest, ClientNativeIdIsTheSameOnEveryCall) {
    const auto first = CoreUtils::getClientNativeId();
    // Stops the test before the optional is dereferenced on the next line.
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->empty());
    EXPECT_EQ(CoreUtils::getClientNativeId(), first);
}

// The status is changed on the monitor already installed, without a second install, so the
// reachability calls must ask the monitor again instead of keeping an earlier answer.
TEST(CoreUtilsTest, NetworkReachabilityFollowsTheMonitor) {
    auto monitor = std::make_shared<TqFakeNetworkMonitor>(TqNetworkStatus{false, false, ""});
    TqNetworkMonitor::install(monitor);
    EXPECT_FALSE(CoreUtils::connectedToNetwork());
    EXPECT_FALSE(CoreUtils::connectedToNetworkIPV4());
    monitor->setStatus({true, true, "wlan0"});
    EXPECT_TRUE(CoreUtils::connectedToNetwork());
    EXPECT_TRUE(CoreUtils::connectedToNetworkIPV6());
    // Reached even when a check above fails, because those are EXPECT and not ASSERT; the fake
    // must not stay installed for later tests.
    TqNetworkMonitor::install(nullptr);
}

// The virtual clock stands still until advanced, so the two readings differ by exactly 5 ms.
// getDateFormatWithLong takes milliseconds since 1970, not seconds.
TEST(CoreUtilsTimeTest, NowAndDatesComeFromTheClock) {
    TqScopedVirtualClock clock(wallAt(1700000000123));
    EXPECT_EQ(CoreUtils::getLongFormatWithNowDate(), 1700000000123);
    clock->advance(std::chrono::milliseconds(5));
    EXPECT_EQ(CoreUtils::getLongFormatWithNowDate(), 1700000000128);
    EXPECT_EQ(CoreUtils::getDateFormatWithLong(1500).time_since_epoch(),
              std::chrono::milliseconds(1500));
}

TEST(CoreUtilsTimeTest, DateTimeTextsUseTheLocalZone) {
    useZone("Asia/Shanghai");
    const std::uint64_t instant = 1735689600123;  // 2025-01-01 00:00:00.123 UTC
    EXPECT_EQ(CoreUtils::toStringDateTime(instant, "yyyy-MM-dd HH:mm:ss.SSS"),
              "2025-01-01 08:00:00.123");
    EXPECT_EQ(CoreUtils::toStringDateTime(instant, "yyyy.MM"), "2025.01");
    // The same instant is 19:00 on the day before in New York. The zone has changed since the last
    // call, so a formatter that held on to the old one would fail here.
    useZone("America/New_York");
    EXPECT_EQ(CoreUtils::toStringDateTime(instant, "yyyy-MM-dd"), "2024-12-31");
}

// Zero gives no text. Otherwise the calendar day decides: today, yesterday, a date without the
// year if it lies in the current year, or else the full date.
TEST(CoreUtilsTimeTest, DisplayTimeAcrossMidnightAndNewYear) {
    useZone("Asia/Shanghai");
    // At half past midnight on New Year's Day, 23:59:59.999 is only about 30 minutes ago and still
    // counts as yesterday, although the year differs too. Its seconds are cut off, not rounded up
    // to 00:00.
    TqScopedVirtualClock clock(wallAt(localMillis(2025, 1, 1, 0, 30)));
    struct Case {
        std::int64_t millis;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {localMillis(2025, 1, 1, 0, 5), "今天 00:05"},
        {localMillis(2025, 1, 1, 0, 0, 0, 0), "今天 00:00"},
        {localMillis(2024, 12, 31, 23, 59, 59, 999), "昨天 23:59"},
        {localMillis(2024, 12, 31, 0, 0), "昨天 00:00"},
        // Already in the week-based year 2025, still a date of 2024.
        {localMillis(2024, 12, 30, 10, 0), "2024年12月30日 10:00"},
        {localMillis(2024, 6, 1, 18, 7), "2024年06月01日 18:07"},
        {localMillis(2025, 1, 2, 9, 0), "01月02日 09:00"},        // tomorrow
        {localMillis(2026, 1, 1, 9, 0), "2026年01月01日 09:00"},  // next year
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoreUtils::showTimeWithDate(c.millis), c.text) << c.millis;
    }

    // Two days back within the same year: neither a day word nor the year is shown.
    clock->setWallTime(wallAt(localMillis(2025, 3, 15, 23, 59)));
    EXPECT_EQ(CoreUtils::showTimeWithDate(localMillis(2025, 3, 13, 8, 0)), "03月13日 08:00");
    EXPECT_EQ(CoreUtils::showTimeWithDate(localMillis(2025, 3, 15, 0, 1)), "今天 00:01");
    // Midnight passes: the same time becomes yesterday.
    clock->advance(std::chrono::minutes(2));
    EXPECT_EQ(CoreUtils::showTimeWithDate(localMillis(2025, 3, 15, 0, 1)), "昨天 00:01");
}

// In Shanghai the two instants are 11:00 and 20:00 on January 1. In New York they are 22:00 on
// December 31 and 07:00 on January 1, so the same pair falls on two days.
TEST(CoreUtilsTimeTest, DisplayTimeCountsDaysInTheLocalZone) {
    const std::int64_t date = 1735700400000;  // 2025-01-01 03:00 UTC
    const std::int64_t now = 1735732800000;   // 2025-01-01 12:00 UTC
    TqScopedVirtualClock clock(wallAt(now));
    useZone("Asia/Shanghai");
    EXPECT_EQ(CoreUtils::showTimeWithDate(date), "今天 11:00");
    useZone("America/New_York");
    EXPECT_EQ(CoreUtils::showTimeWithDate(date), "昨天 22:00");
}

TEST(CoreUtilsTimeTest, DisplayTimeKeepsTheDayAcrossADaylightSavingChange) {
    useZone("Europe/Berlin");
    // Clocks went forward in the night before; yesterday 23:30 was still winter time.
    TqScopedVirtualClock clock(wallAt(localMillis(2024, 3, 31, 10, 0)));
    // 23:30 at UTC+1 is 22:30 UTC. Applying the present offset of UTC+2 to it would show 00:30
    // today, so the offset has to be the one in force at the shown time.
    EXPECT_EQ(CoreUtils::showTimeWithDate(localMillis(2024, 3, 30, 23, 30)), "昨天 23:30");
    EXPECT_EQ(CoreUtils::showTimeWithDate(localMillis(2024, 3, 31, 0, 30)), "今天 00:30");
}

}  // namespace
