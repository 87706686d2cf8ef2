/*
 * Supplies the logging framework with bundle and device values, percent-escaping and file
 * handling. Files still being written carry ".tmp" in their names; closing them renames them or
 * appends them to the finished file, and only then does the reading walk hand out what is left
 * without "tmp" in its path. File system failures come back as false, an early end of a walk or
 * nothing at all, so a caller that depends on a change has to check for it.
 */
#include "TqLogger/TqLoggerUtils.h"

#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Platform/TqFileIO.h"
#include "Platform/TqMainBundle.h"
#include "Platform/TqPaths.h"

namespace fs = std::filesystem;

// Only ASCII letters are folded, independent of the locale, so "content-type" finds
// "Content-Type".
std::optional<std::string> TqLoggerRequest::header(const std::string& name) const {
    auto lower = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return text;
    };
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

std::string TqLoggerUtils::bundleId() { return TqMainBundle::bundleIdentifier(); }

// The names cross over here: this one returns the bundle's short version string, and
// shortVersion() returns its build version.
std::string TqLoggerUtils::majorVersion() { return TqMainBundle::shortVersionString(); }

std::string TqLoggerUtils::shortVersion() { return TqMainBundle::bundleVersion(); }

std::string TqLoggerUtils::devicePlatform() {
    utsname names{};
    if (::uname(&names) != 0) {
        return {};
    }
    return names.machine;
}

std::string TqLoggerUtils::encodeToPercentEscapeString(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // The byte must be unsigned: a negative char would make the index c >> 4 negative. A space
    // (0x20) becomes "%20", and the two bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Folders and files

std::string TqLoggerUtils::getLogPath() {
    // The application's private data folder stands in for its documents folder.
    return (TqPaths::appDataDir() / "TqLogger").string() + "/";
}

// The slash is added because joining paths leaves none at the end, and callers append names such
// as "Crash" directly.
std::string TqLoggerUtils::getCacheLogPath() {
    return (TqPaths::appCacheDir() / "TqLogger").string() + "/";
}

// Follows symbolic links, so a link to a folder or to nothing answers false.
bool TqLoggerUtils::fileExist(const std::string& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

bool TqLoggerUtils::dirExist(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool TqLoggerUtils::createDir(const std::string& path) {
    if (dirExist(path)) {
        return true;
    }
    std::error_code error;
    fs::create_directories(path, error);
    // Checks the outcome, not the return value of create_directories, which is also false when
    // someone else made the folder in the meantime.
    return dirExist(path);
}

bool TqLoggerUtils::creatFile(const std::string& path) {
    if (fileExist(path)) {
        return true;
    }
    // Append mode creates the file without cutting one that appeared since the check. The parent
    // folder must already exist.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) {
        return false;
    }
    std::fclose(file);
    return fileExist(path);
}

// The filter looks at the whole relative path, so with "tmp" every entry below a folder named
// "tmp1" matches too. A folder that cannot be opened sets the error and the loop never starts; a
// failing step ends the walk without a report.
void TqLoggerUtils::enumerateDir(const std::string& folder, const std::string& filter,
                                 int expectType, const PathCallback& callback) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    const fs::path base(folder);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = it->path().lexically_relative(base).string();
        if (!filter.empty()) {
            const bool contains = relative.find(filter) != std::string::npos;
            if (expectType == 0 ? !contains : contains) {
                continue;
            }
        }
        if (expectType != 0 && relative.ends_with(".DS_Store")) {
            continue;
        }
        if (!callback) {
            continue;
        }
        // The path is rebuilt on the folder as given, so copyWriteFileToReadFile() can skip that
        // prefix by its length.
        if (!callback((base / relative).string())) {
            return;
        }
    }
}

void TqLoggerUtils::enumerateDirFilter(const std::string& folder, const std::string& filter,
                                       const PathCallback& callback) {
    enumerateDir(folder, filter, 0, callback);
}

void TqLoggerUtils::enumerateDirNonFilter(const std::string& folder, const std::string& filter,
                                          const PathCallback& callback) {
    enumerateDir(folder, filter, 1, callback);
}

// On POSIX systems this replaces an existing destination file. A failure, such as a move to
// another file system, is silent and leaves the source where it was.
void TqLoggerUtils::move(const std::string& source, const std::string& destination) {
    std::error_code error;
    fs::rename(source, destination, error);
}

bool TqLoggerUtils::append(const std::string& source, const std::string& destination) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        return false;
    }
    std::error_code error;
    const auto size = fs::file_size(source, error);
    if (error || !fileExist(destination)) {
        return false;
    }
    // All or nothing: half a record in a closed file would hide every record
    // after it, and the source stays for the next attempt anyway.
    TqFileAppend out(destination, false);
    char piece[4096];
    std::uintmax_t copied = 0;
    // A source of 10000 bytes goes over in pieces of 4096, 4096 and 1808. A source that ends early
    // or a failed write leaves copied below size, which cancels the append below. An empty source
    // skips the loop and counts as appended.
    while (copied < size) {
        in.read(piece, static_cast<std::streamsize>(
                           std::min<std::uintmax_t>(sizeof piece, size - copied)));
        const auto got = in.gcount();
        if (got <= 0 || !out.write(std::string_view(piece, static_cast<std::size_t>(got)))) {
            break;
        }
        copied += static_cast<std::uintmax_t>(got);
    }
    if (copied != size) {
        out.cancel();
        return false;
    }
    return true;
}

// A missing file is no error, and other failures are ignored.
void TqLoggerUtils::removeFile(const std::string& path) {
    std::error_code error;
    fs::remove(path, error);
}

void TqLoggerUtils::copyWriteFileToReadFile(const std::string& folder) {
    // Collected first: the walk must not see the folder change under it.
    std::vector<std::string> writing;
    enumerateDirFilter(folder, "tmp", [&](const std::string& path) {
        writing.push_back(path);
        return true;
    });
    const std::size_t baseLength = fs::path(folder).string().size();
    for (const auto& path : writing) {
        // Looked for past the folder, so a folder name holding ".tmp" does not count.
        const auto mark = path.find(".tmp", baseLength);
        // The walk's filter is wider than this mark: "tmpnotes" passes it without holding ".tmp".
        // The walk also yields folders, which fileExist() rejects.
        if (mark == std::string::npos || !fileExist(path)) {
            continue;
        }
        // Everything from the first mark on is dropped, so "a.log.tmp" and "a.log.tmp2" both lead
        // to "a.log"; the second one handled is appended to the first.
        const std::string target = path.substr(0, mark);
        if (fileExist(target)) {
            // The source is deleted only after a complete append; otherwise it keeps its name and
            // is tried again at the next call.
            if (append(path, target)) {
                removeFile(path);
            }
        } else {
            move(path, target);
        }
    }
}

// Closing comes first so that the walk also reaches the files just closed. One that could not be
// closed still has "tmp" in its path and is left out. The callback receives subfolders as well as
// files.
void TqLoggerUtils::processReadAndWriteFileWithDir(const std::string& folder,
                                                   const PathCallback& callback) {
    if (!callback) {
        return;
    }
    copyWriteFileToReadFile(folder);
    enumerateDirNonFilter(folder, "tmp", callback);
}
