// Identifiers, dialog ids, times and device information.
#include "TqProtocol/Util/CoreUtils.h"

#include <openssl/rand.h>
#include <sys/utsname.h>
#include <unicode/locid.h>
#include <unicode/numsys.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>

#include "Platform/TqClock.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqMachineIdentity.h"
#include "Platform/TqNetworkMonitor.h"
#include "TqProtocol/Util/MD5Addition.h"

namespace {

constexpr std::string_view kGroupPrefix = "Qun-";
constexpr std::int64_t kMillisPerDay = 86400000;

// The display templates; the Chinese texts are also the keys under which a
// translation would be looked up.
constexpr std::string_view kTodayTemplate = "今天 %@";
constexpr std::string_view kYesterdayTemplate = "昨天 %@";
// Used on the formatter path only. The direct path of showTimeWithDate writes the same layout by
// hand, so a change to this pattern or the next must be made there too.
constexpr std::string_view kMonthDayPattern = "MM月dd日";
constexpr std::string_view kFullDatePattern = "yyyy年MM月dd日";

// Replaces the first "%@" only: "今天 %@" with "09:05" gives "今天 09:05". A pattern without the mark
// comes back unchanged.
std::string fill(std::string_view pattern, std::string_view value) {
    std::string out(pattern);
    if (const auto at = out.find("%@"); at != std::string::npos) {
        out.replace(at, 2, value);
    }
    return out;
}

// A number the way the platform's lenient conversion reads one: leading
// blanks and a sign allowed, reading stops at the first non-digit, 0 when no
// number begins the text, the 64-bit limits on overflow.
std::int64_t lenientInt64(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const unsigned digit = static_cast<unsigned>(text[at] - '0');
        // Tests before multiplying, so the magnitude never passes 2^63, one more than INT64_MAX,
        // which the negative limit needs. After 922337203685477580 a digit 8 is still taken and
        // gives exactly 2^63, while a 9 counts as overflow.
        if (magnitude > (static_cast<std::uint64_t>(INT64_MAX) + 1 - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(INT64_MAX) + 1;
    // A magnitude of 2^63 has no positive int64 form to negate, so it is answered with INT64_MIN
    // directly rather than through the cast.
    if (negative) {
        return (overflow || magnitude >= kLimit) ? INT64_MIN
                                                 : -static_cast<std::int64_t>(magnitude);
    }
    if (overflow || magnitude >= kLimit) {
        return INT64_MAX;
    }
    return static_cast<std::int64_t>(magnitude);
}

// A formatter of the pattern in the default locale, made once per thread
// and locale (making one loads the locale's calendar data: a message list
// formats several times per row it shows).
icu::SimpleDateFormat* dateFormatter(std::string_view pattern) {
    // One map per thread, because formatDate changes the formatter's time zone and a shared one
    // would need a lock. Entries are never removed, so the returned pointer stays valid until the
    // thread ends; it belongs to the map and must not be deleted or handed to another thread.
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>>
        formatters;
    // The locale is part of the key, so a changed default locale gets its own formatter. The line
    // end keeps the locale name and the pattern apart.
    std::string key(icu::Locale::getDefault().getName());
    key += '\n';
    key += pattern;
    if (auto found = formatters.find(key); found != formatters.end()) {
        return found->second.get();
    }
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(
            icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size()))),
        status);
    // A failure is not stored: the next call with this pattern tries again, and formatDate turns
    // the null into an empty text.
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return formatters.emplace(std::move(key), std::move(made)).first->second.get();
}

std::string formatDate(std::int64_t millis, std::string_view pattern) {
    icu::SimpleDateFormat* formatter = dateFormatter(pattern);
    if (formatter == nullptr) {
        return {};
    }
    // The default (local) time zone of the moment: it may have changed
    // since the formatter was made.
    formatter->adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(millis), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Rounds towards minus infinity for a positive divisor, where plain division rounds towards zero.
// One millisecond before 1970 is thus day -1: -1 / 86400000 is 0 with a remainder, and 1 is taken
// off.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// A moment as the local wall clock reads it (milliseconds from 1970-01-01
// 00:00 local), with the zone's offset at that moment.
std::int64_t localMillis(std::int64_t millis, const icu::TimeZone& zone) {
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The "false" says that the moment is given in UTC, not as local time. The raw offset and the
    // daylight-saving part come back separately, in milliseconds; at UTC+8 without daylight saving
    // they are 28800000 and 0.
    zone.getOffset(static_cast<UDate>(millis), false, raw, dst, status);
    // Without an offset the moment is read as UTC.
    if (U_FAILURE(status)) {
        raw = 0;
        dst = 0;
    }
    return millis + raw + dst;
}

// The local calendar day of a moment, counted from 1970-01-01.
std::int64_t localDay(std::int64_t millis, const icu::TimeZone& zone) {
    return floorDiv(localMillis(millis, zone), kMillisPerDay);
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01.
CivilDate civilFromDays(std::int64_t days) {
    // Moves the count to start at 0000-03-01. With years beginning in March the leap day is the
    // last day of a year, so it shifts no month. Day 0 becomes 719468: era 4, day 135080 of it,
    // year 369 of the era, day 306 of that year, which comes out as 1970-01-01.
    days += 719468;
    // The Gregorian calendar repeats every 400 years, or 146097 days. Flooring keeps ofEra within
    // 0 to 146096 for days before the start too.
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t ofEra = days - era * 146097;
    const std::int64_t yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
    const std::int64_t ofYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March as 0; five of them in a row from March hold 31+30+31+30+31 =
    // 153 days. Day 306 gives (1530 + 2) / 153 = 10, which is January.
    const std::int64_t shifted = (5 * ofYear + 2) / 153;
    const int day = static_cast<int>(ofYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Whether the default locale writes dates as the formatters' patterns
// would in plain digits of the Gregorian calendar, so that a date can be
// written without them (the same text, a fraction of the time).
bool datesInPlainDigits() {
    thread_local std::map<std::string, bool, std::less<>> plain;
    const std::string locale(icu::Locale::getDefault().getName());
    if (const auto found = plain.find(locale); found != plain.end()) {
        return found->second;
    }
    bool answer = false;
    // The pattern does not matter here; the formatter is borrowed for its calendar, and
    // showTimeWithDate may need the same one later. Without a formatter the answer stays false,
    // which selects the slower formatter path.
    if (const icu::SimpleDateFormat* formatter = dateFormatter("HH:mm")) {
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::NumberingSystem> digits(
            icu::NumberingSystem::createInstance(icu::Locale::getDefault(), status));
        const icu::Calendar* calendar = formatter->getCalendar();
        answer = U_SUCCESS(status) && digits && std::string_view(digits->getName()) == "latn" &&
                 calendar != nullptr && std::string_view(calendar->getType()) == "gregorian";
    }
    // Remembered per thread and locale, a false answer included.
    return plain.emplace(locale, answer).first->second;
}

// Two digits, as "MM", "dd", "HH" and "mm" write 0 to 99.
void appendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

std::string osReleaseVersionId() {
    // The first file that can be read decides. If it has no VERSION_ID line the result is empty
    // and the second file is not tried.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        const auto text = tq::readSmallFile(file, 64 * 1024);
        if (!text) {
            continue;
        }
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("VERSION_ID=", 0) != 0) {
                continue;
            }
            std::string value = line.substr(11);
            // Strips one pair of matching quotes, so "12" in quotes becomes 12. The size check
            // keeps a lone quote from being taken as both ends of a pair.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        return {};
    }
    return {};
}

}  // namespace

std::string CoreUtils::getUUID() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        for (auto& byte : bytes) {
            byte = static_cast<unsigned char>(device());
        }
    }
    // The next two lines set the marks of a random (version 4) UUID: the high half of byte 6
    // becomes 4, and the top bits of byte 8 become 10. So 0xAB turns into 0x4B and 0xFF into 0xBF;
    // the other 122 bits stay random.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, two digits per byte, which makes the 8-4-4-4-12
        // grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

std::string CoreUtils::dialogIdWithGroupId(std::uint64_t groupId, std::string_view recordDomain) {
    std::string out(kGroupPrefix);
    // The signed form is what groupIdFromDialogId reads back: the largest id is written as "-1",
    // and lenientInt64 and the cast there restore it.
    out += std::to_string(static_cast<std::int64_t>(groupId));
    out += '@';
    out += recordDomain;
    return out;
}

std::uint64_t CoreUtils::groupIdFromDialogId(std::string_view dialogId, std::string& domain) {
    if (dialogId.substr(0, kGroupPrefix.size()) != kGroupPrefix) {
        return 0;
    }
    std::string_view number = dialogId;
    if (const auto at = dialogId.find('@'); at != std::string_view::npos) {
        domain = std::string(dialogId.substr(at + 1));
        number = dialogId.substr(0, at);
    }
    return static_cast<std::uint64_t>(lenientInt64(number.substr(kGroupPrefix.size())));
}

std::string CoreUtils::recordDomainFromDialogId(std::string_view dialogId) {
    // Searches from the end, unlike groupIdFromDialogId: for "Qun-7@a@b" this gives "b", while
    // that one gives the domain "a@b". Any kind of dialog id is accepted.
    const auto at = dialogId.rfind('@');
    return at == std::string_view::npos ? std::string() : std::string(dialogId.substr(at + 1));
}

std::int64_t CoreUtils::getLongFormatWithNowDate() { return TqClock::shared().wallMillis(); }

std::chrono::system_clock::time_point CoreUtils::getDateFormatWithLong(std::uint64_t millis) {
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(static_cast<std::int64_t>(millis)));
}

std::string CoreUtils::toStringDateTime(std::uint64_t millis, std::string_view format) {
    return formatDate(static_cast<std::int64_t>(millis), format);
}

std::string CoreUtils::showTimeWithDate(std::int64_t millis) {
    if (millis == 0) {
        return {};
    }
    // Whole seconds: the milliseconds never move a time across midnight.
    const std::int64_t date = (millis / 1000) * 1000;
    const std::int64_t now = TqClock::shared().wallMillis();
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    // Each moment counts with its own offset, so a daylight-saving change
    // between the two cannot move the time to another day.
    const std::int64_t nowDay = localDay(now, *zone);
    // Kept beside the day number because the direct path takes the time of day from it.
    const std::int64_t dateLocal = localMillis(date, *zone);
    const std::int64_t dateDay = floorDiv(dateLocal, kMillisPerDay);
    // Negative for a time on a later day than now; such a time matches neither today nor yesterday
    // and is shown with its date.
    const std::int64_t days = nowDay - dateDay;

    // Modern dates (the Gregorian calendar throughout, four-digit years)
    // written directly, as the formatters write them.
    const CivilDate nowDate = civilFromDays(nowDay);
    const CivilDate dateDate = civilFromDays(dateDay);
    if (nowDate.year >= 1583 && nowDate.year <= 9999 && dateDate.year >= 1583 &&
        dateDate.year <= 9999 && datesInPlainDigits()) {
        // The minute of the local day, 0 to 1439, since dateDay was floored. 545 gives 545 / 60 =
        // 9 and 545 % 60 = 5, written "09:05".
        const std::int64_t minute = (dateLocal - dateDay * kMillisPerDay) / 60000;
        std::string clock;
        appendTwoDigits(clock, static_cast<int>(minute / 60));
        clock += ':';
        appendTwoDigits(clock, static_cast<int>(minute % 60));
        if (days == 0) {
            return fill(kTodayTemplate, clock);
        }
        // Tested before the years are compared, so on 1 January a time of 31 December reads as
        // yesterday and not as a date with its year.
        if (days == 1) {
            return fill(kYesterdayTemplate, clock);
        }
        std::string text;
        if (nowDate.year != dateDate.year) {
            text += std::to_string(dateDate.year);
            text += "年";
        }
        appendTwoDigits(text, dateDate.month);
        text += "月";
        appendTwoDigits(text, dateDate.day);
        text += "日 ";
        return text + clock;
    }

    // The way for other calendars, other digits and years outside the range above; it must give
    // the same layout as the direct one.
    const std::string clock = formatDate(date, "HH:mm");
    if (days == 0) {
        return fill(kTodayTemplate, clock);
    }
    if (days == 1) {
        return fill(kYesterdayTemplate, clock);
    }
    // The calendar year: the week-based year would call the last days of
    // December "this year" in the first week of January.
    const bool sameYear = formatDate(now, "yyyy") == formatDate(date, "yyyy");
    return formatDate(date, sameYear ? kMonthDayPattern : kFullDatePattern) + " " + clock;
}

std::optional<std::string> CoreUtils::getClientNativeId() {
    static std::once_flag once;
    static std::optional<std::string> id;
    // Worked out once per process, with other callers waiting meanwhile. The outcome is kept even
    // when it is nothing, so later calls do not try again.
    std::call_once(once, [] {
        if (std::string uuid = TqMachineIdentity::platformUUID(); !uuid.empty()) {
            id = std::move(uuid);
            return;
        }
        std::array<char, 256> name{};
        // One byte less than the array is offered, so the zero at its end survives even when a
        // long name is cut without a terminator.
        if (gethostname(name.data(), name.size() - 1) == 0 && name[0] != '\0') {
            id = tq::MD5(std::string_view(name.data()));
        }
    });
    return id;
}

std::int32_t CoreUtils::osVersionFromText(std::string_view version) {
    std::array<std::int64_t, 3> parts{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < parts.size() && at <= version.size(); ++i) {
        // Without another dot the part runs to the end of the text; "at" then passes the size, the
        // loop ends and the remaining parts stay 0. "20.04" gives 20, 4 and 0, hence "200400".
        const std::size_t end = std::min(version.find('.', at), version.size());
        std::int64_t value = 0;
        // Reads the leading digits of a part only, so "6.1.0-18-amd64" gives 6, 1 and 0, hence
        // "060100" and the number 60100.
        for (std::size_t k = at; k < end && version[k] >= '0' && version[k] <= '9'; ++k) {
            // Capped at every digit, so the product always fits 64 bits however long the part is.
            value = std::min<std::int64_t>(value * 10 + (version[k] - '0'), INT32_MAX);
        }
        parts[i] = value;
        at = end + 1;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%02lld%02lld%02lld", static_cast<long long>(parts[0]),
                  static_cast<long long>(parts[1]), static_cast<long long>(parts[2]));
    // Three capped parts can make up to 30 digits. lenientInt64 then stops at the 64-bit limit,
    // and the clamp brings the result into the 32-bit range.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(lenientInt64(text), INT32_MIN, INT32_MAX));
}

std::int32_t CoreUtils::getOsVersion() {
    // 0 means not known yet. Relaxed order is enough because the number stands alone; threads
    // arriving together may each work it out.
    static std::atomic<std::int32_t> stored{0};
    if (const std::int32_t known = stored.load(std::memory_order_relaxed); known != 0) {
        return known;
    }
    std::string version = osReleaseVersionId();
    // Falls back to the kernel's release when the system files name no version.
    if (version.empty()) {
        struct utsname system {};
        if (uname(&system) == 0) {
            version = system.release;
        }
    }
    const std::int32_t number = osVersionFromText(version);
    // A 0 is not stored, so the next call looks again.
    if (number != 0) {
        stored.store(number, std::memory_order_relaxed);
    }
    return number;
}

std::uint32_t CoreUtils::getPackageHeaderSize(const tq::Bytes& data) {
    return getPackageHeaderSize(data.data(), data.size());
}

std::uint32_t CoreUtils::getPackageHeaderSize(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 4) {
        return 0;
    }
    // Each byte is widened before the shift, since a plain uint8_t would become a signed int and
    // 0x80 << 24 would not fit it. The host's byte order plays no part: 00 00 01 02 gives 258.
    return (static_cast<std::uint32_t>(data[0]) << 24) |
           (static_cast<std::uint32_t>(data[1]) << 16) |
           (static_cast<std::uint32_t>(data[2]) << 8) | static_cast<std::uint32_t>(data[3]);
}

bool CoreUtils::connectedToNetwork() {
    // Both calls read the same flag of the monitor, so the second can differ only if the status
    // changes in between.
    return connectedToNetworkIPV4() || connectedToNetworkIPV6();
}

bool CoreUtils::connectedToNetworkIPV4() { return TqNetworkMonitor::shared().status().reachable; }

bool CoreUtils::connectedToNetworkIPV6() { return TqNetworkMonitor::shared().status().reachable; }
