/*
 * Builds the RC4 state from a key and applies the keystream in place. Both indices are saved
 * between calls, so data may come in pieces: 10 bytes and then 20 give the same result as 30 at
 * once.
 */
#include "TqProtocol/Util/TqRc4.h"

#include <utility>

TqRc4::TqRc4(const std::uint8_t* key, std::size_t length) {
    for (std::size_t k = 0; k < state_.size(); ++k) {
        state_[k] = static_cast<std::uint8_t>(k);
    }
    std::uint8_t j = 0;
    for (std::size_t k = 0; k < state_.size(); ++k) {
        // The modulo repeats a short key: with 16 bytes, step 17 uses key[1]. The cast keeps j
        // within the table.
        j = static_cast<std::uint8_t>(j + state_[k] + key[k % length]);
        std::swap(state_[k], state_[j]);
    }
}

void TqRc4::process(std::uint8_t* data, std::size_t size) {
    std::uint8_t i = i_;
    std::uint8_t j = j_;
    for (std::size_t k = 0; k < size; ++k) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + state_[i]);
        std::swap(state_[i], state_[j]);
        data[k] ^= state_[static_cast<std::uint8_t>(state_[i] + state_[j])];
    }
    i_ = i;
    j_ = j;
}
