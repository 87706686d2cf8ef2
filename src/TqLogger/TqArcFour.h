#pragma once

#include <cstdint>

#include "Platform/TqExport.h"

// The ARCFOUR stream cipher of the statistics records. The state is 258
// integers: the index i, the index j, then the 256-entry permutation.
extern "C" {

// Sets i and j to 0, the permutation to 0…255, and runs the key schedule
// over the key bytes, repeating them. Answers the key position where the
// schedule ended.
TQ_EXPORT std::int32_t CRYPT_ArcFourSetup(std::int32_t* state, const std::uint8_t* key,
                                          std::uint32_t length);

// Combines the buffer in place with the key stream; keeps i and j in the
// state for the next call. Encrypting and decrypting are the same.
TQ_EXPORT void CRYPT_ArcFourCrypt(std::int32_t* state, std::uint8_t* buffer, std::uint32_t length);
}

// Size of the state, in integers.
inline constexpr int kTqArcFourStateSize = 258;
