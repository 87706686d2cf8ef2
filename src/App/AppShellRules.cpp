/*
 * Decides which URLs may open a conversation and keeps the dated log files that standard output
 * and error are redirected to. A URL is percent-decoded first, and every later check, from prefix
 * to known domain, works on the decoded text. For logs, logTimeStamp writes the name that
 * parseTimeStamp reads back during cleanup, so the two must keep the same format and local time
 * zone. No state is held between calls; failures come back as an empty optional or a zero count.
 */
#include "App/AppShellRules.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "TqProtocol/Util/URLHelper.h"

namespace tq::shell {

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Control characters (C0, DEL, and the C1 range as UTF-8) and blanks,
// including the Unicode spaces that look like nothing.
bool hasControlOrBlank(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7f) {
            return true;
        }
        // At the last byte `next` is 0, which matches none of the pairs below.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // U+0080..U+009F (C1 controls) and U+00A0 (no-break space).
        if (c == 0xc2 && next >= 0x80 && next <= 0xa0) {
            return true;
        }
        // U+1680, U+2000..U+200B, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
        const std::string_view rest = text.substr(i);
        for (const std::string_view space :
             {"\xe1\x9a\x80", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
              "\xe3\x80\x80", "\xef\xbb\xbf"}) {
            if (rest.starts_with(space)) {
                return true;
            }
        }
        // U+2000..U+200B share the bytes e2 80 and differ only in the third, 80 to 8b.
        if (rest.size() >= 3 && c == 0xe2 && next == 0x80 &&
            static_cast<unsigned char>(rest[2]) <= 0x8b) {
            return true;
        }
    }
    return false;
}

bool isGroupOrUserId(std::string_view dialogId) {
    const auto at = dialogId.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == dialogId.size()) {
        return false;
    }
    const std::string_view local = dialogId.substr(0, at);
    // The prefix commits the id to the group form: "Qun-12@d" passes, while "Qun-12a@d" fails and
    // is not retried as a user id.
    if (local.starts_with("Qun-")) {
        const std::string_view digits = local.substr(4);
        return !digits.empty() && std::all_of(digits.begin(), digits.end(), isAsciiDigit);
    }
    // The split is at the last "@", so "a@b@d" still has one in its local part and is refused.
    return local.find('@') == std::string_view::npos;
}

bool parseTimeStamp(std::string_view text, std::time_t& time) {
    // "yyyy-MM-dd HH:mm:ss": digits everywhere but the fixed separators.
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size()) {
        return false;
    }
    // strptime alone would also take shorter fields such as "2024-1-2"; the shape check admits
    // only full-width digits.
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == 'd' ? !isAsciiDigit(text[i]) : text[i] != kShape[i]) {
            return false;
        }
    }
    const std::string copy(text);
    std::tm parts{};
    const char* end = ::strptime(copy.c_str(), "%Y-%m-%d %H:%M:%S", &parts);
    if (!end || *end != '\0') {
        return false;
    }
    // Lets mktime work out daylight saving for that date; 0 would shift summer stamps by an hour.
    parts.tm_isdst = -1;
    time = std::mktime(&parts);
    return time != static_cast<std::time_t>(-1);
}

}  // namespace

std::string domainOfDialogId(std::string_view dialogId) {
    const auto at = dialogId.rfind('@');
    return at == std::string_view::npos ? std::string() : std::string(dialogId.substr(at + 1));
}

std::optional<std::string> dialogIdFromUrl(std::string_view url,
                                           const std::vector<std::string>& knownDomains) {
    // Decoding before the checks means an escaped blank such as "%20" is caught below, and
    // "Qun-12%40d" is read as "Qun-12@d".
    const auto decoded = URLHelper::PercentDecode(url);
    if (!decoded || !decoded->starts_with(kUrlPrefix)) {
        return std::nullopt;
    }
    std::string dialogId = decoded->substr(kUrlPrefix.size());
    if (dialogId.empty() || dialogId.size() > kMaxDialogIdBytes || hasControlOrBlank(dialogId) ||
        !isGroupOrUserId(dialogId)) {
        return std::nullopt;
    }
    const std::string domain = domainOfDialogId(dialogId);
    // The comparison is exact, including case, and an empty list refuses every URL.
    if (std::find(knownDomains.begin(), knownDomains.end(), domain) == knownDomains.end()) {
        return std::nullopt;
    }
    return dialogId;
}

std::string shortenedForLog(std::string_view text) {
    constexpr std::size_t kMaxBytes = 80;
    // With 79 ASCII bytes followed by a three-byte character, the cut at 80 falls inside that
    // character and moves back to 79.
    std::size_t cut = std::min(text.size(), kMaxBytes);
    // Back to the start of a character.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) {
        --cut;
    }
    std::string shown(text.substr(0, cut));
    for (char& c : shown) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            c = '?';
        }
    }
    // The mark comes on top of the 80 bytes.
    if (cut < text.size()) {
        shown += "…";
    }
    return shown;
}

std::string logTimeStamp(std::time_t time) {
    std::tm parts{};
    ::localtime_r(&time, &parts);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text, length);
}

std::size_t cleanupLogFolder(const std::filesystem::path& folder, std::time_t now) {
    namespace fs = std::filesystem;
    constexpr std::string_view kExtension = ".log";
    std::size_t deleted = 0;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return 0;
    }
    for (const auto& entry : entries) {
        // The name as the file system holds it, bytes unchanged.
        const std::string name = entry.path().filename().native();
        std::time_t stamp = 0;
        // The extension is tested first, so the subtraction cannot wrap on names shorter than it.
        if (!name.ends_with(kExtension) ||
            !parseTimeStamp(std::string_view(name).substr(0, name.size() - kExtension.size()),
                            stamp)) {
            continue;
        }
        std::error_code statusError;
        // is_regular_file follows links, so symbolic links need their own test to be left alone.
        if (!entry.is_regular_file(statusError) || entry.is_symlink(statusError)) {
            continue;
        }
        // Age comes from the name, not the file's modification time: 259199 seconds stays, 259200
        // goes, and a stamp in the future stays.
        if (now - stamp >= kLogRetention.count()) {
            std::error_code removeError;
            if (fs::remove(entry.path(), removeError)) {
                ++deleted;
            }
        }
    }
    return deleted;
}

std::optional<std::filesystem::path> redirectStreams(const std::filesystem::path& folder,
                                                     std::time_t now, int outFd, int errFd) {
    // Only `outFd` decides; with a terminal there, `errFd` is left alone too.
    if (::isatty(outFd)) {
        return std::nullopt;
    }
    cleanupLogFolder(folder, now);
    const std::filesystem::path file = folder / (logTimeStamp(now) + ".log");
    // Append mode keeps earlier content when a second start in the same second gets the same name.
    // The folder is not created here, so a missing one ends in the empty result with both streams
    // unchanged.
    const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    ::dup2(fd, outFd);
    ::dup2(fd, errFd);
    ::close(fd);
    return file;
}

}  // namespace tq::shell
