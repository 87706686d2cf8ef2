#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/TqTypes.h"

namespace tq {

// gzip of packet bodies and attachments, and the CRC-32 the string helpers
// hash texts with. Callable on any thread: each thread keeps one deflate and
// one inflate stream and resets it between calls, because zlib's state
// (about 270 KB) made and freed on every call sends the heap back to the
// kernel and faults it in again, a hundred times the cost of a small body.

// The gzip stream of `data` (default level, 15-bit window). Empty data comes
// back empty; nothing on failure.
[[nodiscard]] std::optional<Bytes> compress(const Bytes& data);
[[nodiscard]] std::optional<Bytes> compress(const std::uint8_t* data, std::size_t size);

// Appends the gzip stream of `size` bytes (at least one) to `out`, in place:
// the bytes of compress(), without a buffer of their own. False, with `out`
// as it was, on failure.
[[nodiscard]] bool compressAppend(const std::uint8_t* data, std::size_t size, Bytes& out);

// Decompressed output larger than this is refused unless the caller allows more.
inline constexpr std::size_t kDecompressLimit = 64u << 20;

// The bytes of the first gzip or zlib stream in `data` (the header is
// detected; anything after the stream is ignored). Empty data comes back
// empty; corrupt, truncated or raw-deflate input, or output beyond
// `maxOutput`, gives nothing.
[[nodiscard]] std::optional<Bytes> decompress(const Bytes& data,
                                              std::size_t maxOutput = kDecompressLimit);
[[nodiscard]] std::optional<Bytes> decompress(const std::uint8_t* data, std::size_t size,
                                              std::size_t maxOutput = kDecompressLimit);
// The same into text (a JSON body needs no second copy); false on failure.
[[nodiscard]] bool decompress(const std::uint8_t* data, std::size_t size, std::string& out,
                              std::size_t maxOutput = kDecompressLimit);

// The standard CRC-32 (IEEE 802.3); 0 for empty data.
[[nodiscard]] std::uint32_t crc32(const std::uint8_t* data, std::size_t size);
[[nodiscard]] inline std::uint32_t crc32(const Bytes& data) {
    return crc32(data.data(), data.size());
}

}  // namespace tq
