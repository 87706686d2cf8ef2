/*
 * Turns text into bytes or base64 and back, with the UTF-8 check of TqUtf16 deciding what counts
 * as text. Both decoders share one lenient base64 reader and part ways only over bytes that are
 * not UTF-8. Malformed base64 comes out of either as an empty string, just as empty input does.
 */
#include "Catalog/StringUtil.h"

#include <array>

#include "Catalog/TqUtf16.h"
#include "Platform/TqBase64.h"

namespace tq {
namespace {

// Built at compile time: 'A' maps to 0, '/' to 63, and -1 marks characters outside the alphabet.
constexpr std::array<std::int8_t, 128> makeAlphabet() {
    std::array<std::int8_t, 128> table{};
    for (auto& v : table) {
        v = -1;
    }
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto kValues = makeAlphabet();

}  // namespace

Bytes Utf8(std::string_view text) {
    // Without a zero byte this is npos, and substr then takes the whole text.
    const auto end = text.find('\0');
    const auto bytes = text.substr(0, end);
    return Bytes(bytes.begin(), bytes.end());
}

std::string base64EncodeText(std::string_view text) {
    if (!isValidUtf8(text)) {
        return "";
    }
    return base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

namespace {

// The bytes base64 text holds, read leniently (see base64DecodeText); ""
// when the text is not valid base64.
std::string base64DecodeBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t pending = 0;
    int bits = 0;
    bool padding = false;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) {
            break;
        }
        // Must come before the lookup, as the table has only 128 entries.
        if (c > 0x7F) {
            return std::string();
        }
        if (c == '=') {
            padding = true;
            continue;
        }
        const std::int8_t value = kValues[c];
        if (value < 0) {
            continue;
        }
        if (padding) {
            return std::string();
        }
        // "QQ" is 16 and 16: pending becomes 1040 with 12 bits, the top 8 give 65 ('A'), and the 4
        // left over are zero.
        pending = (pending << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((pending >> bits) & 0xFF);
            pending &= (1u << bits) - 1;
        }
    }
    // "QR" leaves a 1 in those last bits and is refused.
    if (pending != 0) {
        return std::string();
    }
    return bytes;
}

}  // namespace

std::optional<std::string> base64DecodeText(std::string_view text) {
    std::string bytes = base64DecodeBytes(text);
    if (!isValidUtf8(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::string base64DecodeTextKeepingValid(std::string_view text) {
    std::string bytes = base64DecodeBytes(text);
    if (isValidUtf8(bytes)) {
        return bytes;
    }
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8Char c = decodeUtf8(bytes, offset);
        if (c.valid) {
            out.append(bytes, offset, c.bytes);
        } else {
            // A bad byte is skipped singly, so the cut-off pair E4 B8 becomes two marks.
            appendUtf8(out, U'\uFFFD');
        }
        offset += c.bytes;
    }
    return out;
}

}  // namespace tq
