#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The RC4 stream cipher of downloaded files. Ours because the crypto library
// keeps RC4 only in a provider that is not loaded by default.
class TqRc4 {
public:
    // `length` must be at least 1; bytes past the 256th take no part.
    TqRc4(const std::uint8_t* key, std::size_t length);

    // XORs the next `size` bytes of the keystream into `data` (both directions).
    void process(std::uint8_t* data, std::size_t size);

private:
    std::array<std::uint8_t, 256> state_{};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};
