// Files, MIME types and attachment names.
#include "TqProtocol/Util/CoreUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/numfmt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqDesktopOpener.h"
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"
#include "TqProtocol/Util/URLHelper.h"

namespace fs = std::filesystem;

namespace {

// Extensions are listed in lower case and without the dot, because getMimeByFilename lowers the
// name's extension before it compares; an entry with a capital letter would never match.
struct MimeRow {
    std::initializer_list<std::string_view> extensions;
    std::string_view mime;
};

// Searched from top to bottom, and the first row that lists the extension wins. "amr" maps to the
// bare word "voice" instead of a type/subtype pair, and isVoiceWithMimeType and getTypeByMime test
// for exactly that word, so the three have to change together.
const std::array<MimeRow, 21> kMimeByExtension = {{
    {{"jpeg", "jpg"}, "image/jpeg"},
    {{"gif"}, "image/gif"},
    {{"tif", "tiff"}, "image/tiff"},
    {{"png"}, "image/png"},
    {{"bmp"}, "image/x-ms-bmp"},
    {{"doc", "docx"}, "application/msword"},
    {{"xls", "xlst", "xlsx"}, "application/vnd.ms-excel"},
    {{"ppt", "pptx"}, "application/vnd.ms-powerpoint"},
    {{"pdf"}, "application/pdf"},
    {{"html", "htm"}, "text/html"},
    {{"txt"}, "text/plain"},
    {{"xml"}, "text/xml"},
    {{"mp3", "mpe", "mpeg", "mpg"}, "audio/mpeg"},
    {{"wav"}, "audio/x-wav"},
    {{"mp4", "mpg4"}, "video/mp4"},
    {{"rmvb"}, "video/vnd.rn-realvideo"},
    {{"js"}, "application/x-javascript"},
    {{"zip"}, "application/zip"},
    {{"rar"}, "application/x-rar-compressed"},
    {{"php", "phtml"}, "application/x-httpd-php"},
    {{"amr"}, "voice"},
}};

// Several MIME types may share one short type; they are compared whole and with case, so
// "IMAGE/PNG" matches no row.
struct TypeRow {
    std::initializer_list<std::string_view> mimes;
    std::string_view type;
};

// This is no exact inverse of kMimeByExtension: the old and new Office types fold into "docx",
// "xlsx" and "pptx", and "image/tiff" has no row, so getTypeByMime returns nullopt for it.
const std::array<TypeRow, 11> kTypeByMime = {{
    {{"image/jpeg"}, "jpeg"},
    {{"image/png"}, "png"},
    {{"image/gif"}, "gif"},
    {{"image/x-ms-bmp"}, "bmp"},
    {{"application/msword",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
      "application/vnd.ms-word.template.macroEnabled.12",
      "application/vnd.ms-word.document.macroEnabled.12",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
     "docx"},
    {{"application/vnd.ms-excel",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.template",
      "application/vnd.ms-excel.template.macroEnabled.12",
      "application/vnd.ms-excel.sheet.macroEnabled.12",
      "application/vnd.ms-excel.sheet.binary.macroEnabled.12",
      "application/vnd.ms-excel.addin.macroEnabled.12"},
     "xlsx"},
    {{"application/vnd.ms-powerpoint",
      "application/vnd.openxmlformats-officedocument.presentationml.presentation",
      "application/vnd.openxmlformats-officedocument.presentationml.template",
      "application/vnd.openxmlformats-officedocument.presentationml.slideshow",
      "application/vnd.ms-powerpoint.presentation.macroEnabled.12",
      "application/vnd.ms-powerpoint.template.macroEnabled.12",
      "application/vnd.ms-powerpoint.addin.macroEnabled.12",
      "application/vnd.ms-powerpoint.slideshow.macroEnabled.12"},
     "pptx"},
    {{"application/pdf"}, "pdf"},
    {{"text/html"}, "html"},
    {{"text/plain"}, "txt"},
    {{"text/xml"}, "xml"},
}};

// Extensions of files that a desktop may run rather than show.
constexpr std::array<std::string_view, 22> kProgramExtensions = {
    "desktop", "sh",  "bash", "zsh", "csh", "ksh", "fish", "py",  "pl",  "rb",  "run",
    "bin",     "jar", "exe",  "msi", "bat", "cmd", "com",  "scr", "ps1", "vbs", "appimage"};

// substr cuts the count down to what is there, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which bytes from 0x80 up would be where char is signed.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The text after the last "." of the last path component, or "".
std::string_view pathExtension(std::string_view name) {
    // A trailing slash would leave an empty last component, so "a/b.txt/" is read as "a/b.txt".
    // The size test keeps a lone "/" from shrinking to nothing.
    while (name.size() > 1 && name.back() == '/') {
        name.remove_suffix(1);
    }
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    // Unlike fs::path::extension, this leaves out the dot and gives a leading dot no special
    // treatment: ".profile" yields "profile". A name that ends in a dot yields "".
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Anything at the path, a dangling symbolic link included.
bool entryExists(const fs::path& path) {
    // symlink_status looks at the link itself and not at its target. With the error_code overload
    // a failed lookup does not throw; it gives a status that counts as not existing.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::string formatDecimal(double value) {
    // ICU reads this variable as well as writing it: a call that finds a failure code in it
    // returns without doing its work, so it has to start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    // The current locale's decimal style: its grouping and decimal mark.
    const std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(status));
    // Without a formatter the number is still shown, but with a fixed two decimals and no
    // grouping: 1.5 becomes "1.50" here and "1.5" through ICU in an English locale.
    if (U_FAILURE(status) || !format) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", value);
        return text;
    }
    format->setMaximumFractionDigits(2);
    icu::UnicodeString text;
    format->format(value, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A free name for a temporary item beside `destination`.
fs::path temporaryBeside(const fs::path& destination, bool directory, std::error_code& error) {
    // The temporary item sits in the destination's own folder so that the final rename normally
    // stays within one file system, where it can be done in one step. The leading dot hides it
    // from ordinary listings while the copy runs.
    std::string name = ".";
    name += destination.filename().string();
    name += ".tq-XXXXXX";
    std::string pattern = (destination.parent_path() / name).string();
    if (directory) {
        // mkdtemp and mkstemp write the chosen name over the six X's in place, so `pattern` must
        // be a writable buffer that ends in them, and it holds the real path afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            error = std::error_code(errno, std::generic_category());
            return {};
        }
        return pattern;
    }
    // mkstemp also creates the file, which keeps the name taken. Only the path is needed from here
    // on, so the descriptor is closed at once.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return {};
    }
    close(fd);
    return pattern;
}

// Puts `from` in the place of `to` in one step, whatever `to` is; the item
// that was at `to` is removed only once `from` stands there.
bool renameReplacing(const fs::path& from, const fs::path& to, std::error_code& error) {
    // Plain rename already replaces a file with a file, and an empty folder with a folder.
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    const int failure = errno;
    // These four codes mean that something at `to` stands in the way: a folder with content, or a
    // file against a folder. Other failures go back to the caller; moveReplacing relies on getting
    // the cross-device code this way.
    if (failure != EEXIST && failure != ENOTEMPTY && failure != EISDIR && failure != ENOTDIR) {
        error = std::error_code(failure, std::generic_category());
        return false;
    }
    // The exchange swaps the two names in one step, so there is no moment at which `to` is
    // missing. Afterwards `from` names the old item, which is why the removal below is given
    // `from`.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    // By now the replacement has succeeded, so a failed clean-up does not turn the result into a
    // failure; the old item may then stay behind at `from`.
    std::error_code ignored;
    fs::remove_all(from, ignored);  // what stood at `to` before
    return true;
}

// Copies `source` (a file or a folder) into a temporary item beside
// `destination`, then renames it into place.
bool copyReplacing(const fs::path& source, const fs::path& destination, std::error_code& error) {
    // is_directory follows symbolic links, so a link to a folder is copied as a folder. A source
    // that cannot be examined ends the copy here, before anything has been created.
    const bool directory = fs::is_directory(source, error);
    if (error) {
        return false;
    }
    const fs::path temporary = temporaryBeside(destination, directory, error);
    if (error) {
        return false;
    }
    if (directory) {
        // mkdtemp has already made the target folder, so the recursive copy puts the content of
        // `source` into it and not a further folder level.
        fs::copy(source, temporary, fs::copy_options::recursive, error);
        if (!error) {
            // mkdtemp creates its folder for the owner alone (mode 0700); without this step the
            // copy would keep that mode instead of the source folder's.
            fs::permissions(temporary, fs::status(source, error).permissions(), error);
        }
    } else {
        // The empty file from mkstemp is already there, so without overwrite_existing this copy
        // would fail with "file exists".
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    }
    if (!error && renameReplacing(temporary, destination, error)) {
        return true;
    }
    // A separate error code keeps the clean-up from overwriting the reason for the failure, which
    // the caller logs.
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    return false;
}

// Moves across file systems too.
bool moveReplacing(const fs::path& source, const fs::path& destination, std::error_code& error) {
    // Rename comes first because it needs no copying. Only the cross-device error leads on to copy
    // and delete; after any other failure the source is left where it was.
    if (renameReplacing(source, destination, error)) {
        return true;
    }
    if (error != std::errc::cross_device_link) {
        return false;
    }
    error.clear();
    if (!copyReplacing(source, destination, error)) {
        return false;
    }
    // The source goes only after the complete copy stands at the destination. If this removal
    // fails the result is false although the destination is already in place, so false does not
    // prove that nothing changed.
    fs::remove_all(source, error);
    return !error;
}

// Moves only when nothing stands at `destination`. RENAME_NOREPLACE makes the test and the move a
// single kernel operation, and a taken name comes back as EEXIST.
bool moveNotReplacing(const fs::path& source, const fs::path& destination, std::error_code& error) {
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    const int failure = errno;
    // EINVAL comes from a file system that does not know the flag, ENOSYS from a kernel without
    // the call, and EXDEV from a move between file systems. These go on to the fallback; the rest
    // are final.
    if (failure != EINVAL && failure != ENOSYS && failure != EXDEV) {
        error = std::error_code(failure, std::generic_category());
        return false;
    }
    // The file system cannot refuse for us.
    if (entryExists(destination)) {
        error = std::make_error_code(std::errc::file_exists);
        return false;
    }
    return moveReplacing(source, destination, error);
}

// A bare name such as "a.txt" has an empty parent path, which stands for the current folder and
// needs no creating.
bool ensureParentFolder(const fs::path& destination) {
    const fs::path parent = destination.parent_path();
    return parent.empty() || entryExists(parent) || CoreUtils::createPathDirectory(parent);
}

// A file the desktop might run instead of showing: anything executable, a
// script, a program of another system, a desktop entry.
bool mayRunAsProgram(const fs::path& path) {
    // stat follows links, so the mode tested below is the target's. A file that cannot be examined
    // counts as a program, which makes openLocalFile show it instead of opening it.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return true;
    }
    // Folders have to be let through before the mode test, because on a folder the execute bits
    // only mean that it may be entered.
    if (S_ISDIR(info.st_mode)) {
        return false;
    }
    // Pipes, sockets and devices stop here too, which also keeps the read below from blocking on a
    // pipe. The mask 0111 covers the execute bits of owner, group and others.
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0111) != 0) {
        return true;
    }
    // Lowering makes "Setup.EXE" match "exe".
    const std::string extension = lower(pathExtension(path.filename().string()));
    if (std::find(kProgramExtensions.begin(), kProgramExtensions.end(), extension) !=
        kProgramExtensions.end()) {
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, sizeof magic);
    // A file of fewer than four bytes gives a shorter view, and startsWith then just fails on the
    // longer marks.
    const std::string_view head(magic, static_cast<std::size_t>(in.gcount()));
    // The content decides when neither mode nor name did: "#!" opens a script, 0x7F "ELF" a Linux
    // binary and "MZ" a Windows one. The ELF mark is written as two literals because "E" is a hex
    // digit and would otherwise be read as part of the \x7f escape.
    return startsWith(head, "#!") ||
           startsWith(head,
                      "\x7f"
                      "ELF") ||
           startsWith(head, "MZ");
}

}  // namespace

// --- MIME types and attachment names ---

std::string CoreUtils::getMimeByFilename(std::string_view fileName) {
    // Takes a bare name or a whole path: "dir/Photo.JPG" gives "jpg" and then "image/jpeg".
    // Without an extension the search text is "", which no row lists, so the general binary type
    // is returned.
    const std::string extension = lower(pathExtension(fileName));
    for (const MimeRow& row : kMimeByExtension) {
        if (std::find(row.extensions.begin(), row.extensions.end(), extension) !=
            row.extensions.end()) {
            return std::string(row.mime);
        }
    }
    return "application/octet-stream";
}

// The exact rows are tried before the prefixes. "audio/x-wav" has no row and becomes "audio";
// "voice" becomes "demo.amr", a file name and not a plain type, so callers must not treat each
// result as an extension.
std::optional<std::string> CoreUtils::getTypeByMime(std::string_view mimeType) {
    for (const TypeRow& row : kTypeByMime) {
        if (std::find(row.mimes.begin(), row.mimes.end(), mimeType) != row.mimes.end()) {
            return std::string(row.type);
        }
    }
    if (startsWith(mimeType, "audio/")) {
        return "audio";
    }
    if (startsWith(mimeType, "video/")) {
        return "video";
    }
    if (startsWith(mimeType, "voice")) {
        return "demo.amr";
    }
    return std::nullopt;
}

// Accepts "image/jpg" and "image/bmp" too, which getMimeByFilename does not produce, as well as
// all the image types that it does. Other image types, such as "image/webp", give false.
bool CoreUtils::isImageWithMimeType(std::string_view mimeType) {
    static constexpr std::array<std::string_view, 7> kImages = {
        "image/png",  "image/gif",      "image/jpg", "image/jpeg",
        "image/tiff", "image/x-ms-bmp", "image/bmp"};
    return std::find(kImages.begin(), kImages.end(), mimeType) != kImages.end();
}

bool CoreUtils::isGifWithMimeType(std::string_view mimeType) { return mimeType == "image/gif"; }

bool CoreUtils::isVoiceWithMimeType(std::string_view mimeType) { return mimeType == "voice"; }

// Adds an extension only to an image whose name has none: "photo" with "image/jpeg" becomes
// "photo.jpg", while "photo.dat" stays as it is.
std::string CoreUtils::getFullNameWithMimeType(std::string_view fileName,
                                               std::string_view mimeType) {
    if (!pathExtension(fileName).empty() || !startsWith(mimeType, "image/")) {
        return std::string(fileName);
    }
    // Image types without a branch of their own, such as "image/webp", end up with "png".
    std::string_view extension = "png";
    if (mimeType == "image/jpg" || mimeType == "image/jpeg") {
        extension = "jpg";
    } else if (mimeType == "image/gif") {
        extension = "gif";
    } else if (mimeType == "image/tiff") {
        extension = "tiff";
    } else if (mimeType == "image/x-ms-bmp" || mimeType == "image/bmp") {
        extension = "bmp";
    }
    return std::string(fileName) + "." + std::string(extension);
}

// The comma separates name from size in the joined text, so commas are taken out of the name
// first: "a,b.txt" with 1536 bytes gives "ab.txt, 1.5KB" in an English locale.
std::string CoreUtils::appendFileName(std::string_view fileName, std::uint64_t size) {
    std::string name(fileName);
    name.erase(std::remove(name.begin(), name.end(), ','), name.end());
    return name + ", " + getFileSizeString(size);
}

// Splits at each comma and returns at least two pieces; callers may read the first two without a
// check. Pieces are not trimmed, so the size written by appendFileName comes back with its leading
// space.
std::vector<std::string> CoreUtils::nameAndSizeFromAttachmentName(std::string_view attachmentName) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto comma = attachmentName.find(',', start);
        // At the last piece `comma` is npos, and the huge count that results is cut by substr to
        // the rest of the text.
        pieces.emplace_back(attachmentName.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    // Text without a comma yields itself as the name and an empty size.
    if (pieces.size() < 2) {
        const std::string text(attachmentName);
        TQLOG_ERROR("msg attachementResName format error:%s", text.c_str());
        pieces.resize(2);
    }
    return pieces;
}

// --- Files ---

bool CoreUtils::fileIsExist(const fs::path& path) {
    // Follows links, so a dangling link does not exist here although entryExists reports it.
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

// Zero stands for an empty file as well as for a missing or unreadable path; use fileIsExist where
// the difference matters.
std::uint64_t CoreUtils::getFileLength(const fs::path& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::string> CoreUtils::getMD5WithFilePath(const fs::path& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    // 4096 is the number of bytes read at a time; it has no influence on the digest.
    return EncryptUtils::fileMD5(path, 4096);
}

// Each unit runs up to and including 1024 of itself: 1024 bytes still show as bytes, 1025 become
// "1KB" after rounding, and 1048576 are 1024 KB, not 1 MB. Above GB there is no further unit, so
// the number simply grows.
std::string CoreUtils::getFileSizeString(std::uint64_t size) {
    if (size < 1025) {
        return formatDecimal(static_cast<double>(size)) + "B";
    }
    const double kilo = static_cast<double>(size) / 1024;
    if (kilo <= 1024) {
        return formatDecimal(kilo) + "KB";
    }
    const double mega = kilo / 1024;
    if (mega <= 1024) {
        return formatDecimal(mega) + "MB";
    }
    return formatDecimal(mega / 1024) + "GB";
}

std::string CoreUtils::getFileSizeStringWithFileName(const fs::path& path) {
    return getFileSizeString(getFileLength(path));
}

// Returns the path unchanged when it is free, otherwise the first free numbered name:
// "report.pdf", "report(1).pdf", "report(2).pdf". Only the last extension is split off, so
// "a.tar.gz" becomes "a.tar(1).gz". The name is looked up and not reserved.
fs::path CoreUtils::getUnExistingFileName(const fs::path& path) {
    if (!entryExists(path)) {
        return path;
    }
    fs::path base = path;
    // The comparison with the parent ends the loop at "/", which is its own parent and would
    // otherwise be visited forever.
    while (!base.has_filename() && base.has_parent_path() && base != base.parent_path()) {
        base = base.parent_path();  // "folder/" names "folder"
    }
    const std::string stem = base.stem().string();
    const std::string extension = base.extension().string();
    for (std::uint64_t n = 1;; ++n) {
        const fs::path candidate =
            base.parent_path() / (stem + "(" + std::to_string(n) + ")" + extension);
        if (!entryExists(candidate)) {
            return candidate;
        }
    }
}

// Replaces whatever is at the destination. Unlike replaceFile and renameFile it does not create
// the parent folder, so the copy fails when that is missing.
bool CoreUtils::copyFileAtPath(const fs::path& source, const fs::path& destination) {
    if (source.empty() || destination.empty()) {
        return false;
    }
    std::error_code error;
    if (copyReplacing(source, destination, error)) {
        return true;
    }
    TQLOG_ERROR("copyFileAtPath:%s, to:%s, desc:%s", source.c_str(), destination.c_str(),
                error.message().c_str());
    return false;
}

// Moves over an existing item, creating missing parent folders first. renameFile takes the same
// steps but refuses a destination that is taken.
bool CoreUtils::replaceFile(const fs::path& source, const fs::path& destination) {
    if (source.empty() || destination.empty()) {
        return false;
    }
    if (!ensureParentFolder(destination)) {
        TQLOG_ERROR("replaceFileExist%d, src:%s, to:%s, desc:%s", 0, source.c_str(),
                    destination.c_str(), "(null)");
        return false;
    }
    std::error_code error;
    if (moveReplacing(source, destination, error)) {
        return true;
    }
    TQLOG_ERROR("replaceFileMove:%s, to:%s, desc:%s", source.c_str(), destination.c_str(),
                error.message().c_str());
    return false;
}

bool CoreUtils::renameFile(const fs::path& source, const fs::path& destination) {
    if (source.empty() || destination.empty()) {
        return false;
    }
    if (!ensureParentFolder(destination)) {
        TQLOG_ERROR("renameFileExist%d, src:%s, to:%s, desc:%s", 0, source.c_str(),
                    destination.c_str(), "(null)");
        return false;
    }
    std::error_code error;
    if (moveNotReplacing(source, destination, error)) {
        return true;
    }
    TQLOG_ERROR("renameFileMove:%s, to:%s, desc:%s", source.c_str(), destination.c_str(),
                error.message().c_str());
    return false;
}

bool CoreUtils::removeFileAtPath(const fs::path& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    // remove_all deletes a folder with its content, and a link without its target. It reports
    // zero, and no error, for a path that is not there, so removing nothing returns false.
    const auto removed = fs::remove_all(path, error);
    return !error && removed > 0;
}

bool CoreUtils::createPathDirectory(const fs::path& path) {
    std::error_code error;
    // The return value is left aside because it is also false when the folder already exists; the
    // error code and the is_directory test decide, so an existing folder is a success.
    fs::create_directories(path, error);
    if (error) {
        TQLOG_ERROR("createPathDirectoryPath:%s, desc:%s", path.c_str(), error.message().c_str());
        return false;
    }
    return fs::is_directory(path, error);
}

// The lambda writes `result` by reference, so the access wrapper has to run it before returning.
// If it is not run, the initial value is the answer; the other Bookmark variants follow the same
// pattern with their own defaults.
bool CoreUtils::fileIsExistBookmark(const fs::path& path) {
    bool result = false;
    TqSecurityScopedBookmarks::instance().useAccessingSecurityScopedResourceWithFilePath(
        path.string(), [&](bool) { result = fileIsExist(path); });
    return result;
}

std::uint64_t CoreUtils::getFileLengthBookmark(const fs::path& path) {
    std::uint64_t result = 0;
    TqSecurityScopedBookmarks::instance().useAccessingSecurityScopedResourceWithFilePath(
        path.string(), [&](bool) { result = getFileLength(path); });
    return result;
}

std::optional<std::string> CoreUtils::getMD5WithFilePathBookmark(const fs::path& path) {
    std::optional<std::string> result;
    TqSecurityScopedBookmarks::instance().useAccessingSecurityScopedResourceWithFilePath(
        path.string(), [&](bool) { result = getMD5WithFilePath(path); });
    return result;
}

// Access is requested for the source only; the destination must be writable without it.
bool CoreUtils::copyFileAtPathBookmark(const fs::path& source, const fs::path& destination) {
    bool result = false;
    TqSecurityScopedBookmarks::instance().useAccessingSecurityScopedResourceWithFilePath(
        source.string(), [&](bool) { result = copyFileAtPath(source, destination); });
    return result;
}

bool CoreUtils::openLocalFile(const fs::path& path) {
    bool result = false;
    TqSecurityScopedBookmarks::instance().useAccessingSecurityScopedResourceWithFilePath(
        path.string(), [&](bool) {
            std::error_code error;
            const fs::path absolute = fs::absolute(path, error);
            // This return leaves only the lambda; `result` is still false, and that is what the
            // caller gets.
            if (path.empty() || error || !fileIsExist(absolute)) {
                return;
            }
            if (mayRunAsProgram(absolute)) {
                // Opening could run it: a received file is shown, never run.
                TQLOG_WARN("openLocalFile shows a program in its folder:%s", absolute.c_str());
                result = TqDesktopOpener::shared().reveal(absolute);
                return;
            }
            result = TqDesktopOpener::shared().open(absolute.string());
        });
    return result;
}

// Works for a dangling link too, since entryExists does not follow it. No program check is needed,
// because the item is only shown in its folder.
bool CoreUtils::showInFinder(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (path.empty() || error || !entryExists(absolute)) {
        return false;
    }
    return TqDesktopOpener::shared().reveal(absolute);
}

// Only http, https and mailto links reach the desktop opener, and they are passed on unchanged.
// The scheme is lowered for the test, so "HTTPS:" is accepted; without a colon it is empty and the
// link is refused.
bool CoreUtils::openLinkString(std::string_view url) {
    const auto colon = url.find(':');
    const std::string scheme = lower(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    // Refuses spaces, control characters and DEL anywhere in the link. With unsigned char, bytes
    // from 0x80 up stay above 0x20, so UTF-8 text is not taken for control characters.
    const bool blank =
        std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
    bool allowed = false;
    if (!blank && (scheme == "http" || scheme == "https")) {
        allowed = URLHelper::hostOfUrl(url).has_value();
    } else if (!blank && scheme == "mailto") {
        // Something must follow the colon: "mailto:" has 7 characters with the colon at 6, and 7 >
        // 7 is false, so it is refused.
        allowed = url.size() > colon + 1;
    }
    if (!allowed) {
        TQLOG_WARN("openLinkString refused a link that is no http, https or mailto link");
        return false;
    }
    return TqDesktopOpener::shared().open(std::string(url));
}

std::string CoreUtils::encodeToPercentEscapeString(std::string_view text) {
    return URLHelper::escapeQueryValue(text);
}
