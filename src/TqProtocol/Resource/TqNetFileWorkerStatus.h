#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Util/TqJsonModel.h"

// One byte range of a download fetched over HTTP, as the status file keeps
// it: where it begins, where it ends (inclusive; 0 for the last range, which
// runs to the end of the file) and how many of its bytes are in the temp
// file already.
struct TqNetFileWorkerStatus {
    TQ_JSON_MODEL(TqNetFileWorkerStatus);

    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t currentLength = 0;

    // Bytes of the range in a file of `size` bytes.
    std::uint64_t length(std::uint64_t size) const;
    // Every byte of the range is in the temp file.
    bool isComplete(std::uint64_t size) const;
    // The "Range" value that asks for what is left of it: "bytes=a-b", or
    // "bytes=a-" for the last range.
    std::string rangeValue() const;

    // The ranges of a fresh download of `size` bytes: one up to 512 KiB, two
    // up to 1 MiB, else three of equal size (the last one open and possibly
    // shorter). None for an empty file.
    static std::vector<TqNetFileWorkerStatus> planRanges(std::uint64_t size);

    // The status file's text: the list of ranges, in order, each archived by
    // its member names.
    static std::string archive(const std::vector<TqNetFileWorkerStatus>& ranges);
    // The ranges of a status file's text, checked against a file of `size`
    // bytes (each begins inside it, ends inside it or is open, and claims no
    // more than its own length); nothing when the text is not such a list.
    static std::optional<std::vector<TqNetFileWorkerStatus>> unarchive(const std::string& text,
                                                                       std::uint64_t size);
    // Writes the status file so that a reader sees the old or the new list,
    // never half of one; no flush to disk: it only has to survive the
    // process, and it is written after every block received.
    static bool writeStatusFile(const std::filesystem::path& path,
                                const std::vector<TqNetFileWorkerStatus>& ranges);

    bool operator==(const TqNetFileWorkerStatus&) const = default;
};
