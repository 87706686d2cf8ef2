/*
 * Finds a picture's pixel width and height from its leading bytes. Both entry points wrap their
 * source, memory or a file descriptor, in a callback that reads at an offset, and imageSize picks
 * the format's reader by the signature in the first 32 bytes. The other formats are settled from
 * that one buffer, while JPEG keeps calling back to hop from segment to segment. The readers pass
 * their numbers through sized, so a zero dimension gives nothing, the same answer as an unknown or
 * truncated header.
 */
#include "TqProtocol/Util/TqImageSize.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace tq {

namespace {

// Reads up to `size` bytes at `offset` into `out`; answers how many were there.
using ReadAt =
    std::function<std::size_t(std::uint64_t offset, std::uint8_t* out, std::size_t size)>;

bool readAll(const ReadAt& readAt, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    return readAt(offset, out, size) == size;
}

// The longest chain of JPEG segments walked before the frame header: real
// files have a few dozen.
constexpr int kMaxJpegSegments = 4096;
// The fixed-offset readers look no further than byte 29, in WebP, so this holds all they need.
constexpr std::size_t kHeaderBytes = 32;

// The byte order decides the value: the bytes 01 90 give 400 here and 36865 in le16.
std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}
std::uint32_t le16(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}
std::uint32_t le24(const std::uint8_t* p) { return le16(p) | (std::uint32_t{p[2]} << 16); }
std::uint32_t le32(const std::uint8_t* p) { return le24(p) | (std::uint32_t{p[3]} << 24); }

std::optional<TqImageSize> sized(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) {
        return std::nullopt;
    }
    return TqImageSize{width, height};
}

bool startsWith(const std::uint8_t* data, std::size_t size, std::string_view magic) {
    return size >= magic.size() && std::memcmp(data, magic.data(), magic.size()) == 0;
}

std::optional<TqImageSize> png(const std::uint8_t* head, std::size_t size) {
    // Signature, then the IHDR chunk: length, type, width, height.
    if (size < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    const std::uint32_t width = be32(head + 16);
    const std::uint32_t height = be32(head + 20);
    // PNG limits both dimensions to 31 bits.
    if (width > 0x7fffffffu || height > 0x7fffffffu) {
        return std::nullopt;
    }
    return sized(width, height);
}

std::optional<TqImageSize> gif(const std::uint8_t* head, std::size_t size) {
    if (size < 10) {
        return std::nullopt;
    }
    // The logical screen size follows the six-byte signature, width first.
    return sized(le16(head + 6), le16(head + 8));
}

std::optional<TqImageSize> bmp(const std::uint8_t* head, std::size_t size) {
    if (size < 26) {
        return std::nullopt;
    }
    // The info header follows the 14-byte file header and begins with its own size, which tells
    // the layout of the fields after it.
    const std::uint32_t infoSize = le32(head + 14);
    if (infoSize == 12) {
        // The old core header: 16-bit sizes.
        return sized(le16(head + 18), le16(head + 20));
    }
    if (infoSize < 40) {
        return std::nullopt;
    }
    const auto width = static_cast<std::int32_t>(le32(head + 18));
    // A negative height marks rows stored top-down.
    const auto height = static_cast<std::int32_t>(le32(head + 22));
    // INT32_MIN has no positive counterpart in 32 bits, so it is refused before the negation
    // below; a height of -480 gives 480.
    if (width <= 0 || height == INT32_MIN) {
        return std::nullopt;
    }
    return sized(static_cast<std::uint32_t>(width),
                 static_cast<std::uint32_t>(height < 0 ? -height : height));
}

std::optional<TqImageSize> webp(const std::uint8_t* head, std::size_t size) {
    if (size < 25 || std::memcmp(head + 8, "WEBP", 4) != 0) {
        return std::nullopt;
    }
    const std::uint8_t* chunk = head + 12;
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (head[20] != 0x2f) {
            return std::nullopt;
        }
        // Two 14-bit fields, each holding the dimension less one, lie packed from the lowest bit
        // up. For 640 by 480 the value is 7848575: its low 14 bits are 639, and shifted right by
        // 14 it leaves 479.
        const std::uint32_t bits = le32(head + 21);
        return sized((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    if (size < 30) {
        return std::nullopt;
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        // Both dimensions are stored less one in 24 bits, so 639 means 640 and zero cannot occur.
        return sized(le24(head + 24) + 1, le24(head + 27) + 1);
    }
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        // A key frame: three tag bytes, the start code, then the sizes.
        if (head[23] != 0x9d || head[24] != 0x01 || head[25] != 0x2a) {
            return std::nullopt;
        }
        // The top two bits of each field are a scaling hint, so only the lower 14 are kept.
        return sized(le16(head + 26) & 0x3fff, le16(head + 28) & 0x3fff);
    }
    return std::nullopt;
}

bool isFrameHeader(std::uint8_t marker) {
    // SOF0 to SOF15, except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<TqImageSize> jpeg(const ReadAt& readAt) {
    // Starts past the two-byte start marker that imageSize has already matched.
    std::uint64_t at = 2;
    for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
        std::uint8_t byte = 0;
        if (!readAll(readAt, at, &byte, 1) || byte != 0xff) {
            return std::nullopt;
        }
        // Fill bytes may repeat the 0xFF before a marker.
        std::uint8_t marker = 0xff;
        int fill = 0;
        while (marker == 0xff) {
            // At most 64 bytes are read after the first 0xFF, so a long run of fill bytes ends the
            // walk.
            if (++fill > 64 || !readAll(readAt, ++at, &marker, 1)) {
                return std::nullopt;
            }
        }
        ++at;
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            continue;  // markers without a segment
        }
        if (marker == 0xd9 || marker == 0xda) {
            return std::nullopt;  // the image data began before any frame header
        }
        std::array<std::uint8_t, 7> segmentHead{};
        if (!readAll(readAt, at, segmentHead.data(), 2)) {
            return std::nullopt;
        }
        const std::uint32_t length = be16(segmentHead.data());
        // The length counts its own two bytes, so a smaller value cannot be valid.
        if (length < 2) {
            return std::nullopt;
        }
        if (isFrameHeader(marker)) {
            // Length, precision, height, width.
            if (length < 7 || !readAll(readAt, at, segmentHead.data(), 7)) {
                return std::nullopt;
            }
            // The frame header stores height before width, while sized takes width first.
            return sized(be16(segmentHead.data() + 5), be16(segmentHead.data() + 3));
        }
        // Here the position is that of the length field, so adding the length lands on the next
        // marker. A segment whose 0xFF is at 2 has its length at 4; with a length of 16 the next
        // marker is at 20.
        at += length;
    }
    return std::nullopt;
}

std::optional<TqImageSize> imageSize(const ReadAt& readAt) {
    std::array<std::uint8_t, kHeaderBytes> head{};
    // The header may be shorter than the buffer: take what is there.
    const std::size_t size = readAt(0, head.data(), head.size());
    const std::uint8_t* data = head.data();
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n")) {
        return png(data, size);
    }
    if (startsWith(data, size, "\xff\xd8")) {
        return jpeg(readAt);
    }
    if (startsWith(data, size, "GIF87a") || startsWith(data, size, "GIF89a")) {
        return gif(data, size);
    }
    if (startsWith(data, size, "BM")) {
        return bmp(data, size);
    }
    if (startsWith(data, size, "RIFF")) {
        return webp(data, size);
    }
    return std::nullopt;
}

}  // namespace

std::optional<TqImageSize> imageSizeOfBytes(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr) {
        return std::nullopt;
    }
    return imageSize([data, size](std::uint64_t offset, std::uint8_t* out, std::size_t n) {
        if (offset >= size) {
            return std::size_t{0};
        }
        // The check above keeps this subtraction from wrapping. With 34 bytes, a read of 7 at
        // offset 30 copies 4, which readAll then reports as a failure.
        const std::size_t count = std::min<std::size_t>(n, size - offset);
        std::memcpy(out, data + offset, count);
        return count;
    });
}

std::optional<TqImageSize> imageSizeOfFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    auto size = imageSize([fd](std::uint64_t offset, std::uint8_t* out, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            // pread may return fewer bytes than asked, so the loop goes on until the request is
            // filled; end of file or an error leaves a short count, which the readers treat as a
            // truncated header.
            const ssize_t got =
                ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
            if (got <= 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    });
    ::close(fd);
    return size;
}

}  // namespace tq
