#pragma once

#include <cstdint>
#include <vector>

namespace tq {

// Binary data: what the protocol, the files and the ciphers carry.
using Bytes = std::vector<std::uint8_t>;

}  // namespace tq
