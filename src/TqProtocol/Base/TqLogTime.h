#pragma once

#include <cstdint>
#include <string>

namespace tq {

// A time as log lines write it, held in place: a log line costs no
// allocation for its time stamp.
struct TqLogTimeText {
    char text[64];
    const char* c_str() const { return text; }
    std::string str() const { return text; }
};

// A time in milliseconds since 1970 as "yyyy-MM-dd HH:mm:ss.SSS" in local
// time: the form of the protocol layer's log lines.
TqLogTimeText formatLogTime(std::uint64_t millis);

}  // namespace tq
