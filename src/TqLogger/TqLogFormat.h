#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "TqLogger/TqLogRecord.h"

// How the log-file writer lays out what it writes: the line prefix, its
// own lines, the blocks of a day file and the day file's name.
namespace tq::logfile {

// A block: a 73-byte header, the payload, a zero byte.
inline constexpr std::size_t kHeaderSize = 73;
inline constexpr std::uint8_t kMagicCompressed = 9;  // lines as raw deflate, sync-flushed
inline constexpr std::uint8_t kMagicPlain = 8;       // plain text
inline constexpr std::uint8_t kTailer = 0;
// Offsets inside the header.
inline constexpr std::size_t kSeqOffset = 1;
inline constexpr std::size_t kBeginHourOffset = 3;
inline constexpr std::size_t kEndHourOffset = 4;
inline constexpr std::size_t kLengthOffset = 5;

// One formatted line may take this much, prefix included.
inline constexpr std::size_t kLineBufferSize = 16384;
inline constexpr std::size_t kLineReserve = 130;
inline constexpr std::size_t kMaxMessage = 65535;

// Local calendar time of a wall-clock second.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long gmtoffSeconds = 0;
};
LocalTime localTime(std::int64_t seconds);
LocalTime localTime(std::chrono::system_clock::time_point wall);

// Writes the line for one record into `out` (which holds kLineBufferSize
// bytes): the prefix, the message cut to the room left, and a line feed
// unless the message ends with one. Answers the length.
std::size_t formatLine(const TqLogRecord& record, std::string_view message, char* out);

// "[pid,tid][yyyy-mm-dd +zzzz hh:mm:ss]": marks the writer's start and end lines.
std::string mark(std::chrono::system_clock::time_point wall);
// "yyyy-mm-dd +zzzz hh:mm:ss" of the local time.
std::string timeText(std::chrono::system_clock::time_point wall);

// A whole plain-text block holding `text`.
std::string plainBlock(std::string_view text, int hour);
// Writes a header for a new block into `out` (kHeaderSize bytes).
void writeHeader(std::uint8_t* out, std::uint8_t magic, std::uint16_t seq, int beginHour);

// "<prefix>_YYYYMMDD.xlog" of the local date.
std::string dayFileName(const std::string& prefix, std::chrono::system_clock::time_point wall);

// The parts of a caller's source position that a line shows.
std::string_view fileNamePart(std::string_view path);
std::string_view functionNamePart(std::string_view function);

// The system's number of the calling thread.
std::int64_t currentThreadId();

}  // namespace tq::logfile
