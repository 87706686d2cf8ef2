#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"

namespace tq {

// Writes the whole content to a temporary file beside `path`, flushes it to
// disk and renames it over `path`: readers see the old file or the new one,
// never a half-written one. Answers false (and leaves `path` alone) on error.
TQ_EXPORT bool writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                                   unsigned mode = 0600);

// Writes all of `content` to `fd`, again after an interrupted or partial
// write; false (errno set) when the descriptor takes no more.
TQ_EXPORT bool writeAll(int fd, std::string_view content);

// Reads a whole file; nothing when it is missing, unreadable or larger than
// `maxSize`. The kernel's files, whose reported size says nothing (/proc,
// /sys), are read to their end too.
TQ_EXPORT std::optional<std::string> readSmallFile(const std::filesystem::path& path,
                                                   std::size_t maxSize = 64u << 20);

}  // namespace tq

// Appends to a file all or nothing: once a write fails (a full disk, a
// size limit), the file is cut back to its size before the first piece, so
// that a reader never meets half an append. Closes the file when it ends.
class TQ_EXPORT TqFileAppend {
public:
    // Opens the file for appending; `create` makes it, with `mode`, when missing.
    TqFileAppend(const std::filesystem::path& path, bool create, unsigned mode = 0600);
    ~TqFileAppend();
    TqFileAppend(const TqFileAppend&) = delete;
    TqFileAppend& operator=(const TqFileAppend&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The file's size before the first piece.
    std::uint64_t sizeBefore() const { return before_; }

    // Appends one piece. False when it or an earlier piece failed: the file
    // then holds what it held before, and later pieces are refused.
    bool write(std::string_view piece);
    // Gives up what was appended so far, as a failed write does.
    void cancel();
    // The errno of the failure; 0 while none.
    int error() const { return error_; }

private:
    int fd_ = -1;
    std::uint64_t before_ = 0;
    int error_ = 0;
};
