#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Platform/TqTypes.h"

// Cuts the bytes read from a connection into frames by their 4-byte size
// field, holding at most one incomplete frame in between. Frames larger
// than the limit are refused before anything is allocated for them.
class TqFrameSplitter {
public:
    enum class Status {
        Ok,
        // A frame announced itself larger than the limit; nothing more is
        // read, and the connection must fail.
        Oversized,
    };

    // `maxFrameSize` counts the whole frame, its size field included.
    explicit TqFrameSplitter(std::uint32_t maxFrameSize);
    // With the process's frame limit.
    TqFrameSplitter();

    // Appends `data` and hands every complete frame (size field included)
    // to `onFrame`, in order. The heartbeat form (size 0) is skipped.
    [[nodiscard]] Status append(const std::uint8_t* data, std::size_t size,
                                const std::function<void(tq::Bytes frame)>& onFrame);

    // The largest frame (size field included) that appending `data` would
    // complete or start, counting the frame already begun; cuts nothing.
    [[nodiscard]] std::uint64_t largestFrameWith(const std::uint8_t* data, std::size_t size) const;

    // Bytes held of a frame not yet complete.
    std::size_t buffered() const { return buffer_.size(); }
    bool failed() const { return failed_; }

private:
    // Cuts the frames at the start of [data, data + size); answers how many
    // bytes they took.
    std::size_t cut(const std::uint8_t* data, std::size_t size,
                    const std::function<void(tq::Bytes)>& onFrame);

    std::uint32_t maxFrameSize_;
    tq::Bytes buffer_;
    bool failed_ = false;
};
