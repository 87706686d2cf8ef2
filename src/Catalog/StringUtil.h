#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqTypes.h"

// Text to bytes and base64 forms of text: key material before hashing, the
// text of a chat message in its JSON form, login names in log lines.
namespace tq {

// The text's UTF-8 bytes up to, not including, the first zero byte.
Bytes Utf8(std::string_view text);

// Base64 (standard alphabet, "=" padding, no line breaks) of all of the
// text's UTF-8 bytes, zero bytes included; "" for text that is not UTF-8.
std::string base64EncodeText(std::string_view text);

// The text that base64 text holds. Characters outside the alphabet other than
// "=" are skipped and padding may be missing; "" when the text is not valid
// base64 (a character above U+007F, a letter after "=", left-over bits that
// are not zero); nothing when the bytes are not UTF-8. A zero character ends
// the input.
std::optional<std::string> base64DecodeText(std::string_view text);
// The same, but bytes that are not UTF-8 become U+FFFD and the valid
// characters around them stay: text from outside that must be shown.
std::string base64DecodeTextKeepingValid(std::string_view text);

}  // namespace tq
