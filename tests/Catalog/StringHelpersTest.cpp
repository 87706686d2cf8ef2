/*
 * Checks helpers that remove line feeds, turn text into UTF-8 bytes, and convert text to and from
 * Base64. Decoding can fail in two ways that callers can tell apart: an empty string when the
 * Base64 itself is refused or holds nothing, and no value when it decodes to bytes that are not
 * UTF-8. Encoding has only the empty string to report bad input.
 */
#include <gtest/gtest.h>

#include "Catalog/StringExtended.h"
#include "Catalog/StringUtil.h"

using namespace std::string_literals;

namespace {

// Carriage returns, tabs, trailing spaces and the Unicode line and paragraph separators all stay.
TEST(StringExtended, SingleLineRemovesOnlyLineFeeds) {
    struct Case {
        std::string text;
        std::string result;
    } cases[] = {
        {"a\r\nb", "a\rb"},
        {"\n\n\n", ""},
        {"plain\ttext ", "plain\ttext "},
        {"x\u2028y\u2029z\n", "x\u2028y\u2029z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tq::singleLine(c.text), c.result);
    }
}

TEST(StringUtil, Utf8StopsAtTheFirstZeroByte) {
    EXPECT_EQ(tq::Utf8(""), tq::Bytes{});
    EXPECT_EQ(tq::Utf8("é"), (tq::Bytes{0xC3, 0xA9}));
    // The s suffix keeps the zero byte and "cd" in the string; without it the literal would
    // already end at the zero and the case would prove nothing.
    EXPECT_EQ(tq::Utf8("ab\0cd"s), (tq::Bytes{'a', 'b'}));
}

TEST(StringUtil, Base64EncodePadsToFourCharacters) {
    struct Case {
        std::string text;
        std::string base64;
    } cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"中", "5Lit"}, {"a\0b"s, "YQBi"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tq::base64EncodeText(c.text), c.base64);
        EXPECT_EQ(tq::base64DecodeText(c.base64), c.text);
    }
    // FF alone is not valid UTF-8, so the result is empty instead of the Base64 of the raw byte.
    EXPECT_EQ(tq::base64EncodeText("\xFF"), "");
}

TEST(StringUtil, Base64DecodeAcceptsMissingPaddingAndSkippedCharacters) {
    // Line feed, space, tab, '-', '_' and '.' are passed over. In particular '-' and '_' do not
    // stand for digits 62 and 63, as they do in URL-safe Base64.
    const char* forms[] = {"5L2g5aW9", "5L2g5aW9", "5L2g\n5aW9 ", " 5L-2g_5a.W9\t"};
    for (const char* form : forms) {
        EXPECT_EQ(tq::base64DecodeText(form), "你好") << form;
    }
    EXPECT_EQ(tq::base64DecodeText("YQ"), "a");
    EXPECT_EQ(tq::base64DecodeText("YWI"), "ab");
    // A zero character ends the text.
    EXPECT_EQ(tq::base64DecodeText("YWJj\0é"s), "abc");
}

TEST(StringUtil, Base64DecodeRejectsInvalidText) {
    struct Case {
        std::string text;
        std::optional<std::string> result;
    } cases[] = {
        {"YR==", ""},            // left-over bits are not zero
        {"YQ==YQ==", ""},        // a letter after the padding
        {"YQ==é", ""},           // a character above U+007F
        {"", ""},                // nothing
        {" -_.\n", ""},          // only skipped characters
        {"/w==", std::nullopt},  // the byte FF is not UTF-8
        {"7aCA", std::nullopt},  // an encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tq::base64DecodeText(c.text), c.result) << c.text;
    }
}

}  // namespace
