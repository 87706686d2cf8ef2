#pragma once

#include <cstddef>
#include <cstdint>

// Big-endian reading and writing of the frame's integers.
namespace tq {

inline void putBigEndian16(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 8);
    out[1] = static_cast<std::uint8_t>(v);
}

inline void putBigEndian32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

inline void putBigEndian64(std::uint8_t* out, std::uint64_t v) {
    putBigEndian32(out, static_cast<std::uint32_t>(v >> 32));
    putBigEndian32(out + 4, static_cast<std::uint32_t>(v));
}

inline std::uint32_t getBigEndian32(const std::uint8_t* in) {
    return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) |
           (std::uint32_t{in[2]} << 8) | std::uint32_t{in[3]};
}

// A cursor over received bytes. A read that would pass the end answers 0
// and does not move the cursor, so no read ever leaves the buffer.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return size_ - offset_; }
    const std::uint8_t* current() const { return data_ + offset_; }

    std::uint8_t popUInt8() { return static_cast<std::uint8_t>(pop(1)); }
    std::uint16_t popUInt16() { return static_cast<std::uint16_t>(pop(2)); }
    std::uint32_t popUInt32() { return static_cast<std::uint32_t>(pop(4)); }
    std::uint64_t popUInt64() { return pop(8); }

    // Moves past `count` bytes, or to the end when fewer are left.
    void skip(std::size_t count) { offset_ += count < remaining() ? count : remaining(); }

private:
    std::uint64_t pop(std::size_t width) {
        if (remaining() < width) {
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) {
            v = (v << 8) | data_[offset_ + i];
        }
        offset_ += width;
        return v;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

}  // namespace tq
