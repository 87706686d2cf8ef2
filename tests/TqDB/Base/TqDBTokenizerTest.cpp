#include "TqDB/Base/TqDBTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(const std::vector<TqDBWordTokenizer::Token>& tokens) {
    std::vector<std::string> out;
    for (const auto& token : tokens) {
        out.push_back(token.text);
    }
    return out;
}

TEST(TqDBTokenizerTest, LatinWordsAreLowerCasedWithTheirByteOffsets) {
    const TqDBWordTokenizer tokenizer("en_US");
    const std::string input = "Hello, WORLD! École 42";
    const auto tokens = tokenizer.tokenize(input);
    ASSERT_EQ(texts(tokens), (std::vector<std::string>{"hello", "world", "école", "42"}));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].position, static_cast<int>(i));
    }
    // "École" starts after "Hello, WORLD! " and takes 6 bytes (É is two).
    EXPECT_EQ(tokens[2].start, 14);
    EXPECT_EQ(tokens[2].end, 20);
    EXPECT_EQ(input.substr(0, 5), "Hello");
    EXPECT_EQ(tokens[0].start, 0);
    EXPECT_EQ(tokens[0].end, 5);
}

TEST(TqDBTokenizerTest, HanTextSplitsIntoWordsThatCoverIt) {
    const TqDBWordTokenizer tokenizer("zh_CN");
    const std::string input = "我们明天去北京，Tuqora开会。";
    const auto tokens = tokenizer.tokenize(input);
    ASSERT_GE(tokens.size(), 4u);
    std::string joined;
    for (const auto& token : tokens) {
        // Han has no case: each token is its own bytes of the input.
        if (token.text != "tuqora") {
            EXPECT_EQ(token.text, input.substr(token.start, token.end - token.start));
        }
        joined += input.substr(token.start, token.end - token.start);
    }
    // Every character but the punctuation lies in a word, in order.
    EXPECT_EQ(joined, "我们明天去北京Tuqora开会");
    // A dictionary split, not one token per character nor one for the run.
    EXPECT_LT(tokens.size(), 12u);
    EXPECT_NE(std::find(texts(tokens).begin(), texts(tokens).end(), "tuqora"), texts(tokens).end());
}

TEST(TqDBTokenizerTest, LongWordsAreCutAtACharacterBoundary) {
    const TqDBWordTokenizer tokenizer("en_US");
    struct Case {
        std::string word;
        std::size_t bytes;
    };
    const Case cases[] = {
        {std::string(200, 'a'), 128},
        // 100 two-byte letters: 64 fit.
        {[] {
             std::string s;
             for (int i = 0; i < 100; ++i) s += "é";
             return s;
         }(),
         128},
        // 50 three-byte letters: 42 fit in 126 bytes.
        {[] {
             std::string s;
             for (int i = 0; i < 50; ++i) s += "ｗ";
             return s;
         }(),
         126},
    };
    for (const auto& c : cases) {
        const auto tokens = tokenizer.tokenize(c.word);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].text.size(), c.bytes);
        EXPECT_EQ(tokens[0].end, static_cast<int>(c.word.size()));
    }
}

TEST(TqDBTokenizerTest, CaseFollowsTheTokenizersLocale) {
    EXPECT_EQ(texts(TqDBWordTokenizer("tr").tokenize("ISTANBUL")),
              std::vector<std::string>{"ıstanbul"});
    EXPECT_EQ(texts(TqDBWordTokenizer("en").tokenize("ISTANBUL")),
              std::vector<std::string>{"istanbul"});
}

TEST(TqDBTokenizerTest, NothingButSpacesAndPunctuationGivesNoToken) {
    const TqDBWordTokenizer tokenizer("zh_CN");
    EXPECT_TRUE(tokenizer.tokenize("").empty());
    EXPECT_TRUE(tokenizer.tokenize("  ，。!?  ").empty());
}

}  // namespace
