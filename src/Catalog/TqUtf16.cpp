/*
 * Reads UTF-8 one character at a time and measures, cuts or converts it in UTF-16 units. The walks
 * advance by the byte count decodeUtf8 reports, which is at least 1, so they end on broken text
 * too. A bad byte counts as one U+FFFD, hence one unit, in counting and converting alike, which
 * keeps lengths, offsets and converted text in step.
 */
#include "Catalog/TqUtf16.h"

namespace tq {

// The offset must be less than the text's size, since the first byte is read before any length
// check. E4 BD A0 starts with 4, grows to 0x13D and then to 0x4F60, which is above the three-byte
// minimum of 0x800.
Utf8Char decodeUtf8(std::string_view text, std::size_t offset) {
    constexpr Utf8Char kInvalid{0xFFFD, 1, false};
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[offset + i]); };
    const std::size_t left = text.size() - offset;
    const std::uint8_t b0 = byte(0);
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from F8 up.
        return kInvalid;
    }
    // Keeps the loop below from reading past the end of the text.
    if (left < length) {
        return kInvalid;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t b = byte(i);
        if ((b & 0xC0) != 0x80) {
            return kInvalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses forms longer than needed (C0 80 would give 0), values past the Unicode range (F4 90
    // 80 80 would give 0x110000) and surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return kInvalid;
    }
    return {cp, length, true};
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decodeUtf8(text, i);
        if (!c.valid) {
            return false;
        }
        i += c.bytes;
    }
    return true;
}

namespace {

std::size_t unitsOf(const Utf8Char& c) { return c.codePoint > 0xFFFF ? 2 : 1; }

}  // namespace

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        // ASCII runs are the common case.
        if (static_cast<std::uint8_t>(text[i]) < 0x80) {
            ++units;
            ++i;
            continue;
        }
        const Utf8Char c = decodeUtf8(text, i);
        units += unitsOf(c);
        i += c.bytes;
    }
    return units;
}

// An index inside a surrogate pair moves on to the end of that character, and one past the end
// gives the text's size.
std::size_t utf8OffsetOfUtf16Index(std::string_view text, std::size_t index) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size() && units < index) {
        const Utf8Char c = decodeUtf8(text, i);
        units += unitsOf(c);
        i += c.bytes;
    }
    return i;
}

std::string_view utf16Substring(std::string_view text, std::size_t location, std::size_t length) {
    // Saturates instead of wrapping, so a huge length means "to the end".
    const std::size_t end = length > SIZE_MAX - location ? SIZE_MAX : location + length;
    std::size_t units = 0;
    std::size_t i = 0;
    std::size_t begin = std::string_view::npos;
    while (i < text.size()) {
        const Utf8Char c = decodeUtf8(text, i);
        const std::size_t next = units + unitsOf(c);
        // A character that would only half fit is left out: in "a", U+1F600, "b", location 1 with
        // length 1 gives nothing.
        if (next > end) {
            break;
        }
        // A location in the middle of a pair starts at the next character: location 2 with length
        // 2 in that text gives "b".
        if (begin == std::string_view::npos && units >= location) {
            begin = i;
        }
        units = next;
        i += c.bytes;
    }
    if (begin == std::string_view::npos) {
        // Empty, but still pointing into the caller's text where the walk stopped.
        return text.substr(i, 0);
    }
    return text.substr(begin, i - begin);
}

// Does not check the code point: callers pass no surrogates and nothing above 0x10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, as a character never has more UTF-16 units than UTF-8 bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decodeUtf8(text, i);
        if (c.codePoint > 0xFFFF) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            const char32_t v = c.codePoint - 0x10000;
            out += static_cast<char16_t>(0xD800 | (v >> 10));
            out += static_cast<char16_t>(0xDC00 | (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.codePoint);
        }
        i += c.bytes;
    }
    return out;
}

std::string fromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The reverse: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
            // skips the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A half without its partner uses up one unit only, so the unit after it is read on
            // its own.
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

}  // namespace tq
