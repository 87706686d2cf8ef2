/*
 * Checks how a mention is found in a text and which kind a text gets when several could apply. The
 * name is first turned into the texts to search for, "@" plus name and the quotation form, and
 * those go into kindOf together with the message text. The bus's own search and its kind constants
 * are compared with the scanner's, so the two cannot drift apart unnoticed.
 */
#include "Business/UserMessage/TqMentionScanner.h"

#include <gtest/gtest.h>

#include "Business/UserMessage/TqUserMessageBus.h"

namespace {

TEST(TqMentionScannerTest, OnlyTheFirstOccurrenceCountsAndOnlyBeforeASeparator) {
    struct Case {
        const char* text;
        bool found;
        std::size_t location;  // UTF-16 units
    };
    const Case cases[] = {
        {"hi @张三", true, 3},      {"@张三, come", true, 0},       {"@张三 come", true, 0},
        {"@张三\ncome", true, 0},   {"@张三。", true, 0},           {"@张三：看", true, 0},
        {"@张三丰 come", false, 0}, {"@张三abc @张三 x", false, 0}, {"no mention", false, 0},
        {"😀@张三!", true, 2},       {"@张三》", true, 0},           {"", false, 0},
    };
    for (const auto& c : cases) {
        // The emoji takes two UTF-16 units, so the mention after it starts at 2, while its UTF-8
        // offset would be 4. The length is 3: "@" and two characters of one unit each.
        auto range = TqMentionScanner::find(c.text, "@张三");
        EXPECT_EQ(range.has_value(), c.found) << c.text;
        if (range && c.found) {
            EXPECT_EQ(range->location, c.location) << c.text;
            EXPECT_EQ(range->length, 3u) << c.text;
        }
        // The bus's operation of that name is this one.
        auto viaBus = TqUserMessageBus::includeAtMeStrInText(c.text, "@张三");
        EXPECT_EQ(viaBus.has_value(), c.found) << c.text;
    }
    EXPECT_FALSE(TqMentionScanner::find("anything", ""));
}

TEST(TqMentionScannerTest, TheFirstTestThatFindsItsTextDecidesTheKind) {
    const auto mentions = TqMentionScanner::mentionsOf("张三");
    ASSERT_TRUE(mentions);
    EXPECT_EQ((*mentions)[0], "@张三");
    EXPECT_EQ((*mentions)[1], "【引文】\n张三");
    struct Case {
        const char* text;
        std::int32_t kind;
    };
    // "@张三丰 and @张三 again" is kNone because the first "@张三" runs on into 丰 and the search does not
    // go on to the second. The mixed rows fix the order of the tests: at-me before at-all, at-all
    // before the quotation.
    const Case cases[] = {
        {"@张三", TqMentionScanner::kAtMe},
        {"@张三丰 please", TqMentionScanner::kNone},
        {"@张三丰 and @张三 again", TqMentionScanner::kNone},
        {"@全体成员 meeting at 3", TqMentionScanner::kAtAll},
        {"@全体成员meeting", TqMentionScanner::kNone},
        {"@全体成员 and @张三 too", TqMentionScanner::kAtMe},
        {"【引文】\n张三: what was that", TqMentionScanner::kReplyMe},
        {"【引文】\n张三 @全体成员 look", TqMentionScanner::kAtAll},
        {"", TqMentionScanner::kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TqMentionScanner::kindOf(c.text, *mentions), c.kind) << c.text;
    }
    EXPECT_FALSE(TqMentionScanner::mentionsOf(""));
    // The kinds are the ones the bus and the group's at-reply list use.
    static_assert(TqMentionScanner::kAtMe == TqUserMessageBus::kAtMe);
    static_assert(TqMentionScanner::kReplyMe == TqUserMessageBus::kReplyMe);
    static_assert(TqMentionScanner::kAtAll == TqUserMessageBus::kAtAll);
}

}  // namespace
