#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Our strings are UTF-8; where the system counts characters it counts UTF-16
// code units (the servers and stored limits count that way). These
// helpers measure and cut UTF-8 text in those units. A byte that does not
// start a valid UTF-8 sequence counts as one unit (as its replacement
// character would); characters beyond U+FFFF count two.
namespace tq {

// The next character of `text` from byte `offset`: its code point (U+FFFD
// for an invalid byte) and its length in bytes (1 for an invalid byte).
struct Utf8Char {
    char32_t codePoint;
    std::size_t bytes;
    bool valid;
};
Utf8Char decodeUtf8(std::string_view text, std::size_t offset);

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF).
bool isValidUtf8(std::string_view text);

std::size_t utf16Length(std::string_view text);

// The byte offset of the first character that starts at or after UTF-16
// index `index`; the text's size when the index is at or past its end.
std::size_t utf8OffsetOfUtf16Index(std::string_view text, std::size_t index);

// The characters that lie wholly inside the UTF-16 range [location, location
// + length): a character that the range's start or end cuts in half is left
// out, so that the result is always whole UTF-8.
std::string_view utf16Substring(std::string_view text, std::size_t location, std::size_t length);

// The text cut to at most `length` UTF-16 units (whole characters only).
inline std::string_view utf16Prefix(std::string_view text, std::size_t length) {
    return utf16Substring(text, 0, length);
}

// UTF-16 form of the text and back (invalid bytes and unpaired surrogates
// become U+FFFD).
std::u16string toUtf16(std::string_view text);
std::string fromUtf16(std::u16string_view text);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace tq
