/*
 * Cuts a byte stream into frames led by a 4-byte big-endian size that does not count itself.
 * append() runs cut() over the new bytes, or over the held bytes joined with them, and keeps what
 * cut() did not use for the next call. Once a size passes the limit, failed_ stays set and later
 * appends are refused. largestFrameWith() walks the same size fields without changing anything, so
 * it can be asked before appending.
 */
#include "TqProtocol/Base/TqFrameSplitter.h"

#include <algorithm>

#include "TqProtocol/Base/TqByteOrder.h"
#include "TqProtocol/Base/TqPacketCodec.h"

TqFrameSplitter::TqFrameSplitter(std::uint32_t maxFrameSize) : maxFrameSize_(maxFrameSize) {}

TqFrameSplitter::TqFrameSplitter() : TqFrameSplitter(tq::TqFrameLimits::current().maxFrameSize) {}

TqFrameSplitter::Status TqFrameSplitter::append(const std::uint8_t* data, std::size_t size,
                                                const std::function<void(tq::Bytes)>& onFrame) {
    if (failed_) {
        return Status::Oversized;
    }
    std::size_t used = 0;
    if (buffer_.empty()) {
        // The common case: whole frames straight from the read, no copy.
        used = cut(data, size, onFrame);
        if (!failed_) {
            buffer_.assign(data + used, data + size);
        }
    } else {
        // The held bytes begin an unfinished frame, perhaps in the middle of its size field, so
        // the new bytes must join them before cutting.
        buffer_.insert(buffer_.end(), data, data + size);
        used = cut(buffer_.data(), buffer_.size(), onFrame);
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(used));
    }
    if (failed_) {
        buffer_.clear();
        buffer_.shrink_to_fit();
        return Status::Oversized;
    }
    return Status::Ok;
}

std::uint64_t TqFrameSplitter::largestFrameWith(const std::uint8_t* data, std::size_t size) const {
    // The held bytes and the new ones, read as one sequence.
    const std::size_t held = buffer_.size();
    // A size field may straddle the two parts: with 2 bytes held, its third byte is data[0].
    const auto byteAt = [&](std::uint64_t at) { return at < held ? buffer_[at] : data[at - held]; };
    const std::uint64_t total = std::uint64_t{held} + size;
    std::uint64_t largest = 0;
    std::uint64_t offset = 0;
    while (offset + 4 <= total) {
        const std::uint64_t frameSize =
            ((std::uint64_t{byteAt(offset)} << 24) | (std::uint64_t{byteAt(offset + 1)} << 16) |
             (std::uint64_t{byteAt(offset + 2)} << 8) | byteAt(offset + 3)) +
            4;
        largest = std::max(largest, frameSize);
        // The step may pass the end, which stops the loop. With 10 bytes in all and a size field
        // of 16, the answer is 20 and the offset becomes 20.
        offset += frameSize;
    }
    return largest;
}

std::size_t TqFrameSplitter::cut(const std::uint8_t* data, std::size_t size,
                                 const std::function<void(tq::Bytes)>& onFrame) {
    std::size_t offset = 0;
    while (size - offset >= 4) {
        // The sum needs 64 bits: a size field of 0xFFFFFFFF plus 4 would wrap to 3 in 32 bits and
        // slip under the limit.
        const std::uint64_t frameSize = std::uint64_t{tq::getBigEndian32(data + offset)} + 4;
        // Tested before completeness, so an oversized frame fails on its size field alone and its
        // body is never collected.
        if (frameSize > maxFrameSize_) {
            failed_ = true;
            return offset;
        }
        if (size - offset < frameSize) {
            break;
        }
        if (frameSize > 4) {
            // The receiver gets its own copy. It must not call append() from here, because `data`
            // may point into buffer_.
            onFrame(tq::Bytes(data + offset, data + offset + frameSize));
        }
        offset += static_cast<std::size_t>(frameSize);
    }
    return offset;
}
