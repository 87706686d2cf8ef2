#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

// The pixel size of a picture, read from its header alone: what a message
// attachment states about a picture before it is sent. PNG, JPEG, GIF, BMP
// and WebP; nothing else is decoded and nothing is read beyond the header
// (a JPEG's size follows a chain of segments, which is walked with seeks
// and bounded in length).
namespace tq {

struct TqImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const TqImageSize&) const = default;
};

// The size held by the first bytes of a picture; nothing when they are not
// the start of a picture of a known format, are cut short, or state a zero
// width or height. A JPEG needs every byte up to its frame header.
std::optional<TqImageSize> imageSizeOfBytes(const std::uint8_t* data, std::size_t size);

// The same for the file at `path`; nothing when it cannot be read.
std::optional<TqImageSize> imageSizeOfFile(const std::filesystem::path& path);

}  // namespace tq
