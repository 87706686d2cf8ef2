#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The application delegate's rules that need no window: which URLs open a
// conversation, and the log files of the standard-stream redirection.
namespace tq::shell {

inline constexpr std::string_view kUrlPrefix = "tuqora://dialogId=";
inline constexpr std::size_t kMaxDialogIdBytes = 256;
// Log files of the redirection are kept this long after their time stamp.
inline constexpr std::chrono::seconds kLogRetention{259200};

// The dialog id a URL names, when it names an acceptable one: the text
// percent-decoded as UTF-8 (escapes that do not decode drop it), the prefix
// matched exactly, and the rest a group id ("Qun-", digits, "@", domain) or
// a user id, "@" and a domain, at most 256 bytes without control or blank
// characters, whose domain is one of `knownDomains`.
std::optional<std::string> dialogIdFromUrl(std::string_view url,
                                           const std::vector<std::string>& knownDomains);

// The domain of a dialog id: the text after its last "@", empty without.
std::string domainOfDialogId(std::string_view dialogId);

// Outside text as it may appear in a log line: at most 80 bytes, whole
// UTF-8 characters, control characters as "?".
std::string shortenedForLog(std::string_view text);

// "yyyy-MM-dd HH:mm:ss" in the local time zone.
std::string logTimeStamp(std::time_t time);

// Deletes the redirection's old log files: regular files directly in the
// folder whose whole name is a time stamp followed by ".log", dated
// kLogRetention or more before `now`. Everything else stays; errors are
// ignored. Answers how many it deleted.
std::size_t cleanupLogFolder(const std::filesystem::path& folder, std::time_t now);

// Sends what the process writes to `outFd` and `errFd` into a new log file
// of the folder named after `now` (appended, made when missing), after the
// cleanup above; nothing at all when `outFd` is a terminal. Answers the
// file, or nothing when it redirected nothing.
std::optional<std::filesystem::path> redirectStreams(const std::filesystem::path& folder,
                                                     std::time_t now, int outFd, int errFd);

}  // namespace tq::shell
