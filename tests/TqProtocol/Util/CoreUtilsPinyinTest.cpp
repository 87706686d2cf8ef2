/*
 * Pins down how text turns into pinyin, from the table's readings of one character up to the
 * combined forms of a whole name. The table lookups take a single UTF-16 unit, while the CoreUtils
 * calls take UTF-8 text. The expected lists follow the reading order of the table, so moving a
 * reading there also changes name and search results. Where a test multiplies reading counts, it
 * first asserts those counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqPinyinTable.h"

namespace {

using Syllables = std::vector<std::string>;
using Combinations = std::vector<Syllables>;

// Serves as a precondition check: when the table gains or loses a reading, the test stops at that
// character instead of at a puzzling combination count.
std::size_t readingCount(char16_t unit) { return TqPinyinTable::readings(unit).size(); }

// A unit without a reading, such as a Latin letter or a punctuation mark, gives an empty string.
TEST(TqPinyinTableTest, ReadingsAreToneLessLowerCaseMostCommonFirst) {
    EXPECT_EQ(TqPinyinTable::firstReading(u'中'), "zhong");
    EXPECT_EQ(TqPinyinTable::firstReading(u'女'), "nv");  // ü as v
    EXPECT_EQ(TqPinyinTable::firstReading(u'略'), "lve");
    EXPECT_EQ(TqPinyinTable::firstReading(u'a'), "");
    EXPECT_EQ(TqPinyinTable::firstReading(u'、'), "");
    const auto all = TqPinyinTable::readings(u'单');
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "dan");
    EXPECT_EQ(all[1], "chan");
    EXPECT_EQ(all[2], "shan");
    // Customary readings lead, so the one reading used for search is the one users type.
    EXPECT_EQ(TqPinyinTable::firstReading(u'长'), "zhang");
    EXPECT_EQ(TqPinyinTable::firstReading(u'行'), "xing");
    EXPECT_EQ(TqPinyinTable::firstReading(u'曾'), "ceng");
}

// The answer comes from lengths, not from looking characters up. 中 is 3 bytes for 1 unit and
// passes; abécd is 6 bytes for 5 units and does not, yet aébé with 6 bytes for 4 units does. A
// true result is therefore no proof of a Chinese character.
TEST(CoreUtilsPinyinTest, ChineseTestCountsUtf8BytesAgainstUtf16Units) {
    const std::pair<const char*, bool> cases[] = {
        {"Zhang", false},
        {"中", true},
        {"abécd", false},
        {"aébé", true},
        {"", false},
        {"ü中", true},
        {"\xff\xfe\xfd\xfc", false},
    };
    for (const auto& [text, chinese] : cases) {
        EXPECT_EQ(CoreUtils::isChineseString(text), chinese) << text;
    }
}

// Passing true keeps just the first reading. A character without readings comes back as itself in
// lower case, so É gives é and a full-width letter stays full-width.
TEST(CoreUtilsPinyinTest, ReadingsOfOneCharacter) {
    EXPECT_EQ(CoreUtils::outputChinseString("曾", false), (Syllables{"ceng", "zeng"}));
    EXPECT_EQ(CoreUtils::outputChinseString("曾", true), (Syllables{"ceng"}));
    EXPECT_EQ(CoreUtils::outputChinseString("A", false), (Syllables{"a"}));
    EXPECT_EQ(CoreUtils::outputChinseString("É", false), (Syllables{"é"}));
    EXPECT_EQ(CoreUtils::outputChinseString("、", false), (Syllables{"、"}));
    EXPECT_EQ(CoreUtils::outputChinseString("Ａ", true), (Syllables{"ａ"}));
}

TEST(CoreUtilsPinyinTest, NameModelListsEveryFormThenItsInitials) {
    // Empty text leaves both pinyin fields unset, which is not the same as holding an empty string
    // or list.
    const TqModelChineseName empty = CoreUtils::chineseName("");
    EXPECT_EQ(empty.name, "");
    EXPECT_FALSE(empty.pinyin.has_value());
    EXPECT_FALSE(empty.pinyinArray.has_value());

    const TqModelChineseName latin = CoreUtils::chineseName("Ab");
    // The full spelling and the initials are both "ab" here, and the repeat is kept.
    EXPECT_EQ(latin.pinyin, "ab,ab");
    EXPECT_EQ(latin.pinyinArray, (Combinations{{"a", "b"}}));

    const TqModelChineseName plain = CoreUtils::chineseName("中文");
    EXPECT_EQ(plain.name, "中文");
    EXPECT_EQ(plain.pinyin, "zhongwen,zw");
    EXPECT_EQ(plain.pinyinArray, (Combinations{{"zhong", "wen"}}));

    EXPECT_EQ(CoreUtils::chineseName("曾").pinyin, "ceng,zeng,c,z");

    // Blanks, digits and punctuation stay, each its own syllable and initial.
    const TqModelChineseName mixed = CoreUtils::chineseName("张 3-");
    EXPECT_EQ(mixed.pinyin, "zhang 3-,z 3-");
    EXPECT_EQ(mixed.pinyinArray, (Combinations{{"zhang", " ", "3", "-"}}));
}

// The first character's reading changes fastest. With two readings each, entry i takes reading i %
// 2 of the first character and reading i / 2 of the second, so entry 1 is zeng zhang and entry 2
// is ceng chang.
TEST(CoreUtilsPinyinTest, CombinationsAreReadingMajor) {
    ASSERT_EQ(readingCount(u'曾'), 2u);
    ASSERT_EQ(readingCount(u'长'), 2u);
    EXPECT_EQ(
        CoreUtils::chineseNameArray("曾长"),
        (Combinations{{"ceng", "zhang"}, {"zeng", "zhang"}, {"ceng", "chang"}, {"zeng", "chang"}}));
    const TqModelChineseName model = CoreUtils::chineseName("曾长");
    // The initials keep the order of the full forms: the fifth item, cz, belongs to the first,
    // cengzhang.
    EXPECT_EQ(model.pinyin, "cengzhang,zengzhang,cengchang,zengchang,cz,zz,cc,zc");

    // Three readings times two readings, and a plain character between.
    ASSERT_EQ(readingCount(u'单'), 3u);
    EXPECT_EQ(CoreUtils::chineseNameArray("单一乐"), (Combinations{{"dan", "yi", "le"},
                                                                   {"chan", "yi", "le"},
                                                                   {"shan", "yi", "le"},
                                                                   {"dan", "yi", "yue"},
                                                                   {"chan", "yi", "yue"},
                                                                   {"shan", "yi", "yue"}}));
}

// Five characters with two readings give 2^5 = 32 combinations. From nine characters on, the fifth
// is held to one reading, which leaves 2^4 = 16.
TEST(CoreUtilsPinyinTest, LongNamesCombineOnlyTheirFirstFourMultiReadingCharacters) {
    // Five characters with two readings each, padded with single-reading ones.
    for (char16_t unit : {u'曾', u'长', u'乐', u'解', u'区'}) {
        ASSERT_EQ(readingCount(unit), 2u);
    }
    for (char16_t unit : {u'一', u'二', u'三', u'四'}) {
        ASSERT_EQ(readingCount(unit), 1u);
    }
    // Eight characters: no cut-off, every combination.
    EXPECT_EQ(CoreUtils::chineseNameArray("曾长乐解区一二三").size(), 32u);
    // Nine characters: the fifth multi-reading character gives its first reading only.
    const Combinations nine = CoreUtils::chineseNameArray("曾长乐解区一二三四");
    ASSERT_EQ(nine.size(), 16u);
    for (const Syllables& combination : nine) {
        ASSERT_EQ(combination.size(), 9u);
        EXPECT_EQ(combination[4], "qu");
    }
    // The count is of characters with several readings seen so far, wherever they stand.
    const Combinations spread = CoreUtils::chineseNameArray("一曾二长三乐四解区");
    ASSERT_EQ(spread.size(), 16u);
    EXPECT_EQ(spread.front(),
              (Syllables{"yi", "ceng", "er", "zhang", "san", "le", "si", "jie", "qu"}));
    // Latin letters count towards the length.
    EXPECT_EQ(CoreUtils::chineseNameArray("abcd曾长乐解区").size(), 16u);
    // Three letters and five characters make eight, still within the limit; the fourth letter
    // above makes nine.
    EXPECT_EQ(CoreUtils::chineseNameArray("abc曾长乐解区").size(), 32u);
}

// Z is lower-cased but Ü is left as it is, unlike É in outputChinseString. The emoji takes two
// UTF-16 units and must still come out as one entry.
TEST(CoreUtilsPinyinTest, SearchSyllablesTakeOneReadingPerCharacter) {
    EXPECT_EQ(CoreUtils::makePinYinArrayForString("Zhang三"),
              (Syllables{"z", "h", "a", "n", "g", "san"}));
    EXPECT_EQ(CoreUtils::makePinYinArrayForString("长行 Ü、😀"),
              (Syllables{"zhang", "xing", " ", "Ü", "、", "😀"}));
    EXPECT_TRUE(CoreUtils::makePinYinArrayForString("").empty());
}

}  // namespace
