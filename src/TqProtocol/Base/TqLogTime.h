#pragma once

#include <cstdint>
#include <string>

namespace tq {

// A time in milliseconds since 1970 as "yyyy-MM-dd HH:mm:ss.SSS" in local
// time: the form of the protocol layer's log lines.
std::string formatLogTime(std::uint64_t millis);

}  // namespace tq
