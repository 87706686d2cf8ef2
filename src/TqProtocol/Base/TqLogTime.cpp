/*
 * Formats a millisecond time as local text in a fixed buffer.
 */
#include "TqProtocol/Base/TqLogTime.h"

#include <cstdio>
#include <ctime>

namespace tq {

TqLogTimeText formatLogTime(std::uint64_t millis) {
    // The whole seconds give the calendar fields, the remainder the fraction: 61500 is second 61
    // and ".500".
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    TqLogTimeText out{};
    std::snprintf(out.text, sizeof out.text, "%04d-%02d-%02d %02d:%02d:%02d.%03u",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<unsigned>(millis % 1000));
    return out;
}

}  // namespace tq
