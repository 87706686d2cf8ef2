#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/TqExport.h"
#include "Platform/TqTypes.h"
#include "TqProtocol/Util/TqModelChineseName.h"

// The stateless helpers every layer shares: identifiers and dialog ids,
// times and their display texts, device information, files and MIME types,
// names and pinyin. Class operations only; callable from any thread.
class TQ_PROGRAM_EXPORT CoreUtils {
public:
    CoreUtils() = delete;

    // --- Identifiers, dialog ids, times and device information ---

    // A new random UUID: 36 characters, upper-case hexadecimal digits in
    // groups of 8-4-4-4-12.
    static std::string getUUID();

    // "Qun-<group id>@<domain>" (the id written as a signed 64-bit number).
    static std::string dialogIdWithGroupId(std::uint64_t groupId, std::string_view recordDomain);
    // The group id of a group dialog id, 0 for any other id. Cut at the
    // first "@"; `domain` receives the text after that "@" and is left as it
    // was when the id is no group id or has no "@".
    static std::uint64_t groupIdFromDialogId(std::string_view dialogId, std::string& domain);
    // The text after the last "@", or "".
    static std::string recordDomainFromDialogId(std::string_view dialogId);

    // Now, in milliseconds since 1970 (from the shared clock).
    static std::int64_t getLongFormatWithNowDate();
    // The moment of a millisecond time.
    static std::chrono::system_clock::time_point getDateFormatWithLong(std::uint64_t millis);
    // The time formatted with a date pattern ("yyyy-MM-dd HH:mm:ss.SSS") in
    // the current locale and the local time zone.
    static std::string toStringDateTime(std::uint64_t millis, std::string_view format);
    // The display text of a time: "今天 HH:mm", "昨天 HH:mm", "MM月dd日 HH:mm"
    // within the current year, else "yyyy年MM月dd日 HH:mm"; "" for 0.
    static std::string showTimeWithDate(std::int64_t millis);

    // The id the client reports for this machine, the same for the whole
    // process; nothing when the machine gives none.
    static std::optional<std::string> getClientNativeId();
    // The operating system's version as one number, two digits each for
    // major, minor and patch version (Debian 12 gives 120000).
    static std::int32_t getOsVersion();
    // That number for a dotted version text ("10.12.6" gives 101206).
    static std::int32_t osVersionFromText(std::string_view version);

    // The first four bytes as a big-endian length; 0 for fewer than four.
    static std::uint32_t getPackageHeaderSize(const tq::Bytes& data);
    static std::uint32_t getPackageHeaderSize(const std::uint8_t* data, std::size_t size);

    // True while the machine has a network route (the network monitor's view;
    // the monitor looks at IPv4 and IPv6 routes together).
    static bool connectedToNetwork();
    static bool connectedToNetworkIPV4();
    static bool connectedToNetworkIPV6();

    // --- MIME types and attachment names ---

    // By the extension, case-insensitively; "application/octet-stream" when
    // the extension is unknown or missing.
    static std::string getMimeByFilename(std::string_view fileName);
    // "jpeg", "docx", "audio", "demo.amr" …; nothing for other types.
    static std::optional<std::string> getTypeByMime(std::string_view mimeType);
    static bool isImageWithMimeType(std::string_view mimeType);
    static bool isGifWithMimeType(std::string_view mimeType);
    static bool isVoiceWithMimeType(std::string_view mimeType);
    // The name with an image extension added when it has none and the type
    // is an image type.
    static std::string getFullNameWithMimeType(std::string_view fileName,
                                               std::string_view mimeType);
    // "<name without commas>, <size text>".
    static std::string appendFileName(std::string_view fileName, std::uint64_t size);
    // The pieces of an attachment name split at ","; at least two.
    static std::vector<std::string> nameAndSizeFromAttachmentName(std::string_view attachmentName);

    // --- Files ---

    static bool fileIsExist(const std::filesystem::path& path);
    // Bytes; 0 when the file cannot be examined.
    static std::uint64_t getFileLength(const std::filesystem::path& path);
    // Lower-case hexadecimal MD5 of the contents; nothing for an empty path
    // or an unreadable file.
    static std::optional<std::string> getMD5WithFilePath(const std::filesystem::path& path);
    // "512B", "1.5KB", "1,024KB", "3.25MB" … in the current locale.
    static std::string getFileSizeString(std::uint64_t size);
    static std::string getFileSizeStringWithFileName(const std::filesystem::path& path);
    // The path when nothing exists there, else the first free "name(n).ext".
    static std::filesystem::path getUnExistingFileName(const std::filesystem::path& path);
    // Copies into a temporary file beside the destination and renames it into
    // place: the destination is replaced whole or not at all.
    static bool copyFileAtPath(const std::filesystem::path& source,
                               const std::filesystem::path& destination);
    // Moves the source over the destination (created folders included),
    // replacing what is there.
    static bool replaceFile(const std::filesystem::path& source,
                            const std::filesystem::path& destination);
    // Moves the source to the destination; fails when something is there.
    static bool renameFile(const std::filesystem::path& source,
                           const std::filesystem::path& destination);
    static bool removeFileAtPath(const std::filesystem::path& path);
    // True when the folder exists afterwards.
    static bool createPathDirectory(const std::filesystem::path& path);

    // The same operations inside the access kept for the (source) path.
    static bool fileIsExistBookmark(const std::filesystem::path& path);
    static std::uint64_t getFileLengthBookmark(const std::filesystem::path& path);
    static std::optional<std::string> getMD5WithFilePathBookmark(const std::filesystem::path& path);
    static bool copyFileAtPathBookmark(const std::filesystem::path& source,
                                       const std::filesystem::path& destination);

    // Hands a file to the desktop's default application. Files that could run
    // as programs (executables, scripts, desktop entries) are never opened:
    // they are shown in their folder instead.
    static bool openLocalFile(const std::filesystem::path& path);
    // Shows the file in the file manager.
    static bool showInFinder(const std::filesystem::path& path);
    // Hands an http, https or mailto link to the desktop's default handler;
    // any other link is refused.
    static bool openLinkString(std::string_view url);

    // --- Names and pinyin ---

    // The name with all its pinyin forms and their initials.
    static TqModelChineseName chineseName(std::string_view name);
    // Every combination of the readings of the name's characters, one
    // syllable per character; names over 8 characters combine the readings of
    // their first four characters with several readings only.
    static std::vector<std::vector<std::string>> chineseNameArray(std::string_view name);
    // The distinct readings of one character (all, or the first only); the
    // character in lower case when it has none.
    static std::vector<std::string> outputChinseString(std::string_view character, bool useFirst);
    // One syllable per character: the first reading of a Chinese character,
    // any other character as it is (A to Z in lower case).
    static std::vector<std::string> makePinYinArrayForString(std::string_view text);
    // True when the text holds a character of the range U+0800 to U+FFFF
    // (its UTF-8 form is at least two bytes longer than its UTF-16 length).
    static bool isChineseString(std::string_view text);

    // --- Text (trimming, links) ---

    // The text without white space and line ends (the Unicode separators, tab
    // to carriage return, next line) at either end.
    static std::string stringByTrimmingWhitespace(std::string_view text);
    // The UTF-16 length of that trimmed text.
    static std::uint64_t lengthOfStringByTrimmingWhitespace(std::string_view text);
    // True when the text holds a link anywhere: an address with a scheme, one
    // starting with "www.", a host name under a common top-level domain, or a
    // mail address.
    static bool detectTextURL(std::string_view text);
    // detectTextURL of the rest of one text, asked at many positions.
    class LinkScan;

    // --- URLs ---

    // One query value: every character but letters, digits and "-_.~"
    // percent-escaped as UTF-8.
    static std::string encodeToPercentEscapeString(std::string_view text);
};

// Whether the text from a position on holds a link, as detectTextURL of
// that rest answers, for positions that never decrease (UTF-16 units of a
// UTF-16 text, which must outlive the scan). A link found answers every
// position before its start at once, and the text is searched on only past
// it, so asking at every position of a text costs about one search of it
// rather than one per position.
class CoreUtils::LinkScan {
public:
    explicit LinkScan(std::u16string_view text);
    ~LinkScan();
    LinkScan(const LinkScan&) = delete;
    LinkScan& operator=(const LinkScan&) = delete;

    bool linkFrom(std::size_t position);

private:
    struct Matcher;
    std::unique_ptr<Matcher> matcher_;
    std::size_t size_;
    // The first link start after `searchedFrom_ - 1` in the whole text's
    // context, when one was looked for; nothing found: none.
    std::size_t searchedFrom_ = 0;
    std::optional<std::size_t> nextStart_;
    bool searched_ = false;
};
