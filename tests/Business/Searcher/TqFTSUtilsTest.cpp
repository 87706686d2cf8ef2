#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/TqFTSUtils.h"

namespace {

using FtsRanges = std::vector<TqTextRange>;

struct FtsMatchCase {
    const char* name;
    const char* keyword;
    // The syllables the caller gives; none: made from the name.
    std::optional<std::vector<std::string>> syllables;
    FtsRanges expected;
};

const std::vector<std::string> kTomLee = {"t", "o", "m", " ", "l", "e", "e"};
const std::vector<std::string> kZhangSan = {"zhang", "san"};

TEST(TqFTSUtilsTest, MatchesLiterallyThenByWholeSyllablesAndInitials) {
    const std::vector<FtsMatchCase> cases = {
        // A literal occurrence wins, case-sensitively.
        {"Tom Lee", "om", kTomLee, {{1, 2}}},
        {"Tom Lee", "Tom Lee", kTomLee, {{0, 7}}},
        {"Tom Lee", "tom", kTomLee, {{0, 1}, {1, 1}, {2, 1}}},
        {"Tom Lee", "tl", kTomLee, {{0, 1}, {4, 1}}},
        // Whole syllables, initials, skipped characters, a keyword that
        // ends inside a syllable.
        {"张三", "zs", kZhangSan, {{0, 1}, {1, 1}}},
        {"张三", "zhangsan", kZhangSan, {{0, 1}, {1, 1}}},
        {"张三", "zhangs", kZhangSan, {{0, 1}, {1, 1}}},
        {"张三", "san", kZhangSan, {{1, 1}}},
        {"张三", "s", kZhangSan, {{1, 1}}},
        {"张三", "hs", kZhangSan, {}},
        // The whole syllable fails further on: retried as its initial.
        {"安娜", "ana", std::vector<std::string>{"an", "na"}, {{0, 1}, {1, 1}}},
        // A level commits to the first syllable that matches there.
        {"张三张四", "zsi", std::vector<std::string>{"zhang", "san", "zhang", "si"}, {}},
        // A keyword starting with a Chinese character matches literally only.
        {"张三", "张s", kZhangSan, {}},
        {"张三", "张", kZhangSan, {{0, 1}}},
        {"", "a", std::vector<std::string>{}, {}},
        {"张三", "", kZhangSan, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.keyword);
        EXPECT_EQ(TqFTSUtils::matchAssociatingSearch(c.name, c.keyword,
                                                     c.syllables ? &*c.syllables : nullptr),
                  c.expected);
    }
}

TEST(TqFTSUtilsTest, MakesTheSyllablesOfChineseNamesAndIgnoresTheCaseOfTheKeyword) {
    const std::vector<FtsMatchCase> cases = {
        {"张三", "zs", std::nullopt, {{0, 1}, {1, 1}}},
        {"张三", "zhangs", std::nullopt, {{0, 1}, {1, 1}}},
        {"王芳", "WF", std::nullopt, {{0, 1}, {1, 1}}},
        {"王芳", "wangFang", std::nullopt, {{0, 1}, {1, 1}}},
        {"李娜Lee", "lnl", std::nullopt, {{0, 1}, {1, 1}, {2, 1}}},
        // "l" commits to the initial of 李 before "Lee" is reached.
        {"李娜Lee", "LEE", std::nullopt, {{0, 1}, {3, 1}, {4, 1}}},
        {"王芳", "fw", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.keyword);
        EXPECT_EQ(TqFTSUtils::matchAssociatingSearch(c.name, c.keyword), c.expected);
    }
}

TEST(TqFTSUtilsTest, CharactersBeyondTheBasicPlaneStayWholeInUtf16Ranges) {
    const std::vector<FtsMatchCase> cases = {
        // U+1F600 takes the units 0 and 1.
        {"\U0001F600张三", "zs", std::nullopt, {{2, 1}, {3, 1}}},
        {"\U0001F600张三", "\U0001F600z", std::nullopt, {{0, 2}, {2, 1}}},
        {"a\U0001F600b", "\U0001F600b", std::nullopt, {{1, 3}}},
        // Not half of one character for half of another (U+1F603 and
        // U+1F200 share a unit each with U+1F600).
        {"\U0001F603\U0001F200", "\U0001F600", std::nullopt, {}},
        // A caller's list of one syllable per UTF-16 unit.
        {"\U0001F600张", "zh", std::vector<std::string>{"x", "y", "zhang"}, {{2, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.keyword);
        EXPECT_EQ(TqFTSUtils::matchAssociatingSearch(c.name, c.keyword,
                                                     c.syllables ? &*c.syllables : nullptr),
                  c.expected);
    }
}

TEST(TqFTSUtilsTest, LongKeywordsAnswerWithoutGivingUp) {
    for (const std::size_t length : {60u, 150u}) {
        SCOPED_TRACE(length);
        // One initial per character, past any fixed depth.
        std::string name;
        FtsRanges all;
        for (std::size_t i = 0; i < length; ++i) {
            name += "安";
            all.push_back({i, 1});
        }
        const std::string keyword(length, 'a');
        EXPECT_EQ(TqFTSUtils::matchAssociatingSearch(name, keyword), all);
        // One letter short: every level may take its syllable whole or as
        // an initial, the same sub-walks over and over.
        const std::string shorter(length - 1, 'a');
        EXPECT_EQ(TqFTSUtils::matchAssociatingSearch(shorter, keyword), FtsRanges{});
    }
}

}  // namespace
