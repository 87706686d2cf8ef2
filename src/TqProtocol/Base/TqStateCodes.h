#pragma once

#include <cstdint>

// The state codes every answer carries: 0 success, positive values from the
// server, and the transport's own negative codes.
namespace tq {

inline constexpr std::int32_t kStateSuccess = 0;
// No response within the resend schedule, or the connection failed while
// the request was pending.
inline constexpr std::int32_t kStateTimeout = -12;
// No route to the organisation; also the reason of a failed connection.
inline constexpr std::int32_t kStateNetworkError = -13;
// The initial state of every typed response, kept when no state was read;
// also the state of a frame whose body could not be decrypted, unzipped or
// parsed.
inline constexpr std::int32_t kStateNotParsed = -14;

inline constexpr const char* kStateTimeoutText = "网络超时";
inline constexpr const char* kStateNetworkErrorText = "网络异常";

}  // namespace tq
