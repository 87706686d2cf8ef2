#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Platform/TqTypes.h"

// The 32-byte header that starts every frame except the heartbeat. All
// integers are unsigned and big-endian on the wire, in this order.
struct TqPackageHeader {
    static constexpr std::size_t kSize = 32;
    // Bytes of the header after the size field.
    static constexpr std::uint32_t kSizeAfterLength = 28;
    static constexpr std::array<char, 4> kTag{'K', 'W', 'R', 'P'};

    // msgAction: a request or server notification, a response or acknowledgement.
    static constexpr std::uint8_t kActionRequest = 1;
    static constexpr std::uint8_t kActionResponse = 2;
    static constexpr std::uint8_t kZipNone = 0;
    static constexpr std::uint8_t kZipGzip = 3;

    std::uint32_t packageSize = 0;  // bytes after this field
    std::array<char, 4> kwTag{};
    std::uint16_t ptclVersion = 0;
    std::uint8_t ptclEncrypt = 0;
    std::uint8_t ptclZip = 0;
    std::uint8_t msgAction = 0;
    std::uint16_t seq = 0;
    std::uint8_t bodyFormat = 0;
    std::uint16_t bodyVersion = 0;
    std::uint64_t time = 0;  // milliseconds since 1970 when encoded
    std::uint16_t statusCode = 0;
    std::uint32_t ptclModelType = 0;  // command code

    bool hasValidTag() const { return kwTag == kTag; }

    // Writes the 32 bytes at `out`.
    void encode(std::uint8_t* out) const;
    void appendTo(tq::Bytes& out) const;

    // Reads the fields in wire order from the first `size` bytes; a field
    // that does not fit in what is left reads as 0 and consumes nothing.
    static TqPackageHeader decode(const std::uint8_t* data, std::size_t size);
};
