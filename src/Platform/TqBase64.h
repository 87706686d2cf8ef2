#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"
#include "Platform/TqTypes.h"

namespace tq {

// Standard base64 with padding, no line breaks.
TQ_EXPORT std::string base64Encode(const std::uint8_t* data, std::size_t size);
inline std::string base64Encode(const Bytes& data) {
    return base64Encode(data.data(), data.size());
}
// Ignores line breaks and blanks; answers nothing for any other character
// outside the alphabet or a malformed length.
TQ_EXPORT std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace tq
