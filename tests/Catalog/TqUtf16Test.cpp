/*
 * Checks helpers that measure and cut UTF-8 text in UTF-16 units and convert between the two
 * encodings. Positions and lengths are given in units while the text stays in UTF-8, so the cases
 * centre on characters that take two units and on malformed bytes.
 */
#include "Catalog/TqUtf16.h"

#include <gtest/gtest.h>

namespace {

// Each byte that is not part of a valid sequence counts as one unit: "a\xE4\xB8" is 1 for the
// letter plus 2 for the cut-off sequence.
TEST(TqUtf16, LengthCountsUtf16Units) {
    struct Case {
        std::string_view text;
        std::size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"é", 1},
        {"中文", 2},
        {"a😀b", 4},
        {"\xFF", 1},
        {"a\xE4\xB8", 3},
        {std::string_view("a\0b", 3), 3},
        {"\xED\xA0\x80", 3},  // an encoded surrogate is three invalid bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tq::utf16Length(c.text), c.units) << c.text;
    }
}

TEST(TqUtf16, RangesKeepWholeCharacters) {
    const std::string_view text = "a😀b中";  // units: a 0, 😀 1-2, b 3, 中 4
    struct Case {
        std::size_t location;
        std::size_t length;
        std::string_view result;
    } cases[] = {
        {0, 0, ""},      {0, 1, "a"}, {0, 2, "a"},  // the pair would be cut: left out
        {0, 3, "a😀"},    {1, 2, "😀"}, {2, 2, "b"},  // starting inside the pair skips it
        {3, 100, "b中"}, {5, 1, ""},  {9, 1, ""},  {0, SIZE_MAX, text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tq::utf16Substring(text, c.location, c.length), c.result)
            << c.location << "," << c.length;
    }
    EXPECT_EQ(tq::utf16Prefix("中文字", 2), "中文");
    // "a" takes one byte and 😀 four, so unit 3 is at byte 5. Unit 2 lies inside the pair and moves
    // forward to the same byte; an index past the end gives the text's size.
    EXPECT_EQ(tq::utf8OffsetOfUtf16Index(text, 3), 5u);
    EXPECT_EQ(tq::utf8OffsetOfUtf16Index(text, 2), 5u);
    EXPECT_EQ(tq::utf8OffsetOfUtf16Index(text, 99), text.size());
}

TEST(TqUtf16, ConvertsToUtf16AndBack) {
    const std::string text = "a😀中é";
    const std::u16string utf16 = tq::toUtf16(text);
    EXPECT_EQ(utf16, u"a😀中é");
    EXPECT_EQ(tq::fromUtf16(utf16), text);
    // The lone surrogate becomes U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(tq::fromUtf16(u"x\xD800y"), "x\xEF\xBF\xBDy");  // unpaired surrogate
    EXPECT_TRUE(tq::isValidUtf8(text));
    // In order: a byte UTF-8 never uses, an overlong form, an encoded surrogate, a value above
    // U+10FFFF and a sequence cut short.
    for (std::string_view bad :
         {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8"}) {
        EXPECT_FALSE(tq::isValidUtf8(bad));
    }
}

}  // namespace
