/*
 * Turns log records into text lines and frames text as blocks for the day files, with helpers for
 * local times, file names and thread ids. formatLine puts the prefix together from the level, the
 * time text, the ids and the shortened file and function names, then adds the message, all in the
 * caller's buffer. writeHeader lays out a block's header, and plainBlock uses it to wrap text that
 * is not compressed. What is cached between calls is kept per thread, so no locks are needed.
 */
#include "TqLogger/TqLogFormat.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tq::logfile {

namespace {

// localtime_r fills the caller's struct, where localtime would share one between threads.
std::tm localTm(std::int64_t seconds) {
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::localtime_r(&value, &tm);
    return tm;
}

const char* levelLetter(std::int32_t level) {
    static constexpr const char* kLetters[] = {"V", "D", "I", "W", "E", "F"};
    // The table needs a letter for each level up to kTqKitFatal; a level outside the range is
    // shown as "E".
    return level >= 0 && level <= kTqKitFatal ? kLetters[level] : "E";
}

// The date, zone and time of day of the second, made once per second and
// thread: reading the local time zone is the costly part of a prefix.
const char* secondText(std::int64_t seconds) {
    thread_local std::int64_t cachedSecond = -1;
    thread_local char cached[64];
    if (seconds != cachedSecond) {
        const std::tm tm = localTm(seconds);
        // The zone is written in hours with one decimal: an offset of 19800 s gives +5.5.
        std::snprintf(cached, sizeof cached, "%d-%02d-%02d %+.1f %02d:%02d:%02d", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, static_cast<double>(tm.tm_gmtoff) / 3600.0,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
        cachedSecond = seconds;
    }
    // Points into the thread's cache, which a later call for another second overwrites, so the
    // text must be copied before then.
    return cached;
}

}  // namespace

LocalTime localTime(std::int64_t seconds) {
    const std::tm tm = localTm(seconds);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,  tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     tm.tm_gmtoff};
}

LocalTime localTime(std::chrono::system_clock::time_point wall) {
    // Rounds down, not toward zero, so half a second before 1970 falls into second -1.
    return localTime(std::chrono::floor<std::chrono::seconds>(wall.time_since_epoch()).count());
}

// The caller provides kLineBufferSize bytes. The line ends in a newline, has no terminating zero,
// and the returned length includes the newline.
std::size_t formatLine(const TqLogRecord& record, std::string_view message, char* out) {
    // Built by hand rather than with snprintf: this runs on the caller's
    // thread for every line.
    char* at = out;
    // Leaves one byte free, so that even a prefix that fills the buffer has room for the newline.
    char* const limit = out + kLineBufferSize - 1;
    auto put = [&](std::string_view text) {
        // Text that does not fit is cut off, and once the limit is reached nothing more is added.
        const std::size_t size = std::min<std::size_t>(text.size(), limit - at);
        std::memcpy(at, text.data(), size);
        at += size;
    };
    auto putNumber = [&](std::int64_t value) {
        // Enough for any 64-bit number, which takes at most 20 characters with its sign.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    };
    put("[");
    put(levelLetter(record.level));
    put("][");
    // Without a time the brackets stay empty, so the later fields keep their places.
    if (record.hasTime) {
        put(secondText(record.seconds));
        // 45678 microseconds make 45 milliseconds, written digit by digit as ".045".
        const int millis = static_cast<int>(record.microseconds / 1000);
        const char fraction[4] = {'.', static_cast<char>('0' + millis / 100 % 10),
                                  static_cast<char>('0' + millis / 10 % 10),
                                  static_cast<char>('0' + millis % 10)};
        put(std::string_view(fraction, sizeof fraction));
    }
    put("][");
    putNumber(record.pid);
    put(", ");
    putNumber(record.tid);
    if (record.tid == record.maintid) {
        put("*");
    }
    put("][");
    // A string_view must not be built from a null pointer, so missing names become empty ones.
    put(record.tag ? record.tag : "");
    put("][");
    put(fileNamePart(record.fileName ? record.fileName : ""));
    put(", ");
    put(functionNamePart(record.funcName ? record.funcName : ""));
    put(", ");
    putNumber(record.line);
    put("][");
    std::size_t length = static_cast<std::size_t>(at - out);

    // Compared before subtracting, as the unsigned difference would wrap to a huge room when the
    // prefix is long. The reserve stays out of the message's reach.
    std::size_t room =
        kLineBufferSize > length + kLineReserve ? kLineBufferSize - length - kLineReserve : 0;
    room = std::min(room, kMaxMessage);
    std::size_t kept = std::min(message.size(), room);
    if (kept < message.size()) {
        // Cut before a character that does not fit, never inside it.
        while (kept > 0 && (static_cast<unsigned char>(message[kept]) & 0xC0) == 0x80) {
            --kept;
        }
    }
    std::memcpy(out + length, message.data(), kept);
    length += kept;
    // A message cut short has lost its own newline and gets one here. Testing kept first avoids
    // reading before the start of an empty message.
    if (kept == 0 || message[kept - 1] != '\n') {
        out[length++] = '\n';
    }
    return length;
}

std::string timeText(std::chrono::system_clock::time_point wall) {
    const std::tm tm =
        localTm(std::chrono::floor<std::chrono::seconds>(wall.time_since_epoch()).count());
    char text[64];
    // Here the zone has the form +0530, unlike the +5.5 in the prefix of a line.
    std::strftime(text, sizeof text, "%Y-%m-%d %z %H:%M:%S", &tm);
    return text;
}

std::string mark(std::chrono::system_clock::time_point wall) {
    char text[128];
    std::snprintf(text, sizeof text, "[%jd,%jd][%s]", static_cast<std::intmax_t>(::getpid()),
                  static_cast<std::intmax_t>(currentThreadId()), timeText(wall).c_str());
    return text;
}

// The end hour starts out equal to the begin hour, and the length stays zero until the block is
// closed. The sequence number goes in low byte first: 0x1234 is stored as 34 12.
void writeHeader(std::uint8_t* out, std::uint8_t magic, std::uint16_t seq, int beginHour) {
    std::memset(out, 0, kHeaderSize);
    out[0] = magic;
    out[kSeqOffset] = static_cast<std::uint8_t>(seq & 0xFF);
    out[kSeqOffset + 1] = static_cast<std::uint8_t>(seq >> 8);
    out[kBeginHourOffset] = static_cast<std::uint8_t>(beginHour);
    out[kEndHourOffset] = static_cast<std::uint8_t>(beginHour);
}

std::string plainBlock(std::string_view text, int hour) {
    std::string block(kHeaderSize, '\0');
    writeHeader(reinterpret_cast<std::uint8_t*>(block.data()), kMagicPlain, 0, hour);
    // Counts the text alone, without header and tailer: "hi" has length 2 in a block of 73 + 2 + 1
    // = 76 bytes.
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int n = 0; n < 4; ++n) {
        block[kLengthOffset + n] = static_cast<char>((length >> (8 * n)) & 0xFF);
    }
    block.append(text);
    block.push_back(static_cast<char>(kTailer));
    return block;
}

// Uses the local date, so the file changes at local midnight: prefix "log" on 5 March 2024 gives
// log_20240305.xlog.
std::string dayFileName(const std::string& prefix, std::chrono::system_clock::time_point wall) {
    const LocalTime local = localTime(wall);
    char date[32];
    std::snprintf(date, sizeof date, "_%d%02d%02d", local.year, local.month, local.day);
    return prefix + date + ".xlog";
}

std::string_view fileNamePart(std::string_view path) {
    // The backslash is tried first, and the first kind of separator found decides.
    for (char separator : {'\\', '/'}) {
        const auto at = path.rfind(separator);
        if (at != std::string_view::npos) {
            // Nothing after the separator: the whole name stays.
            return at + 1 < path.size() ? path.substr(at + 1) : path;
        }
    }
    return path;
}

std::string_view functionNamePart(std::string_view function) {
    if (function.size() > 2 && (function[0] == '-' || function[0] == '+') && function[1] == '[') {
        // -[Class first:second:] → first; -[Class name] → name.
        const auto space = function.find(' ');
        if (space == std::string_view::npos) {
            return function;
        }
        const auto rest = function.substr(space + 1);
        // Without a colon or bracket the search finds nothing, and substr then keeps the whole
        // rest.
        return rest.substr(0, rest.find_first_of(":]"));
    }
    // "static int ns::Class::name(int) const" → "name".
    const auto paren = function.find('(');
    // The parameters go first, because they may hold spaces and "::" that the searches from the
    // end would hit: "void f(std::string s)" has to become "void f" before the return type is cut
    // off. A parenthesis at the very start is left alone, as cutting there would leave nothing.
    if (paren != std::string_view::npos && paren > 0) {
        function = function.substr(0, paren);
    }
    const auto space = function.rfind(' ');
    if (space != std::string_view::npos) {
        function = function.substr(space + 1);
    }
    const auto scope = function.rfind("::");
    // A name that ends in "::" is kept whole instead of becoming empty.
    if (scope != std::string_view::npos && scope + 2 < function.size()) {
        function = function.substr(scope + 2);
    }
    return function;
}

std::int64_t currentThreadId() {
    // Asks the kernel once per thread, as the id stays the same for the thread's life.
    thread_local const std::int64_t id = static_cast<std::int64_t>(::syscall(SYS_gettid));
    return id;
}

}  // namespace tq::logfile
