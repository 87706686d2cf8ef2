#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"
#include "Platform/TqTypes.h"

// The logging framework's helpers on binary data.
namespace tq {

// Base64 decoding that skips every character outside the alphabet.
TQ_EXPORT Bytes dataWithBase64EncodingString(std::string_view text);
// Standard base64 with "=" padding; "" for no data.
TQ_EXPORT std::string log_base64Encoding(const Bytes& data);
// The bytes as text, unchanged.
TQ_EXPORT std::string log_unicode(const Bytes& data);
// AES in ECB mode with PKCS#7 padding under a 128-bit key: the first 16
// bytes of the key text (at most 32 characters are read; a shorter key is
// filled with zero bytes). Nothing on failure.
TQ_EXPORT std::optional<Bytes> log_aes256Encrypt(const Bytes& data, const std::string& key);
// The JSON value the bytes hold, or nothing.
TQ_EXPORT std::optional<nlohmann::json> log_jsonValue(const Bytes& data);
// Appends the text's bytes.
TQ_EXPORT void log_appendString(Bytes& data, std::string_view text);

}  // namespace tq
