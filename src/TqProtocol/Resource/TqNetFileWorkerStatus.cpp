/*
 * Splits a download into byte ranges, tracks how much of each has arrived and keeps that record as
 * JSON text, so that a range can go on where it stopped. A range's `end` is its last byte,
 * inclusive, and 0 means up to the end of the file; the calculations here depend on that. Text
 * read back is checked against the file size before its ranges are returned.
 */
#include "TqProtocol/Resource/TqNetFileWorkerStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Catalog/ObjectNSCoding.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqNetFileWorkerStatus, begin, end, currentLength);

namespace {

// A file of up to this many bytes is fetched in one range, up to twice as
// many in two, anything larger in three.
constexpr unsigned kRangeShift = 19;  // 512 KiB
constexpr std::uint64_t kMaxRanges = 3;

}  // namespace

// For size 1000, begin 500 with end 0 gives last 999 and 500 bytes. A begin past the last byte
// gives 0 instead of wrapping round.
std::uint64_t TqNetFileWorkerStatus::length(std::uint64_t size) const {
    const std::uint64_t last = end != 0 ? end : (size == 0 ? 0 : size - 1);
    return size == 0 || last < begin ? 0 : last - begin + 1;
}

bool TqNetFileWorkerStatus::isComplete(std::uint64_t size) const {
    return end != 0 ? begin + currentLength >= end + 1 : begin + currentLength >= size;
}

// Begin 0, end 499 and 100 bytes present give "bytes=100-499". Ask isComplete() first: a full
// range would start after its own end.
std::string TqNetFileWorkerStatus::rangeValue() const {
    std::string value = "bytes=" + std::to_string(begin + currentLength) + "-";
    if (end != 0) {
        value += std::to_string(end);
    }
    return value;
}

std::vector<TqNetFileWorkerStatus> TqNetFileWorkerStatus::planRanges(std::uint64_t size) {
    std::vector<TqNetFileWorkerStatus> ranges;
    if (size == 0) {
        return ranges;  // the range size would divide by zero
    }
    // 2,000,000 bytes make 4 chunks, capped at 3 ranges of 666,667 bytes: 0-666666, 666667-1333333
    // and an open one from 1333334. Rounding up leaves the last range no longer than the others.
    const std::uint64_t chunks = (size + ((std::uint64_t{1} << kRangeShift) - 1)) >> kRangeShift;
    const std::uint64_t count = std::min(chunks, kMaxRanges);
    const std::uint64_t rangeSize = (size + count - 1) / count;
    for (std::uint64_t i = 0; i < count; ++i) {
        TqNetFileWorkerStatus range;
        range.begin = rangeSize * i;
        range.end = i + 1 == count ? 0 : rangeSize * i + rangeSize - 1;
        ranges.push_back(range);
    }
    return ranges;
}

std::string TqNetFileWorkerStatus::archive(const std::vector<TqNetFileWorkerStatus>& ranges) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& range : ranges) {
        list.push_back(tq::encodeWithCoder(range));
    }
    return list.dump();
}

std::optional<std::vector<TqNetFileWorkerStatus>> TqNetFileWorkerStatus::unarchive(
    const std::string& text, std::uint64_t size) {
    const auto list = tq::JSONValue(text);
    if (!list || !list->is_array()) {
        return std::nullopt;
    }
    std::vector<TqNetFileWorkerStatus> ranges;
    for (const auto& item : *list) {
        // Exactly three unsigned numbers; with the key tests below, no unknown key, negative or
        // fraction gets through.
        const bool numbers = item.is_object() && item.size() == 3 &&
                             std::all_of(item.begin(), item.end(), [](const auto& value) {
                                 return value.is_number_unsigned();
                             });
        auto range = numbers ? tq::initWithCoder<TqNetFileWorkerStatus>(item) : std::nullopt;
        // One bad entry rejects the whole list. With size 1000, begin 500, end 0 and currentLength
        // 501 fail, since the range holds only 500 bytes.
        if (!range || !item.contains("begin") || !item.contains("end") ||
            !item.contains("currentLength") || range->begin >= size ||
            (range->end != 0 && (range->end < range->begin || range->end >= size)) ||
            range->currentLength > range->length(size)) {
            return std::nullopt;
        }
        ranges.push_back(*range);
    }
    return ranges;
}

bool TqNetFileWorkerStatus::writeStatusFile(const std::filesystem::path& path,
                                            const std::vector<TqNetFileWorkerStatus>& ranges) {
    const std::string text = archive(ranges);
    // Written beside the target and renamed over it, so the old status stays in place until the
    // new text is written.
    const std::filesystem::path temporary = path.string() + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    // The close result counts because a write error may show only there; rename is reached only
    // after a full write.
    if (done != text.size() || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
