/*
 * Holds tq::JSONValue to the same answers as a reference reading of the same text: both must
 * accept or refuse it, and accepted values must match. One helper makes that comparison, and the
 * tests feed it a fixed list of edge cases, random documents with random damage, and a large
 * dictionary with repeated keys. The nesting limit is tested apart, without the reference.
 */
#include "TqProtocol/Util/JsonText.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "support/TqJsonReference.h"

namespace {

using Json = nlohmann::ordered_json;

// Agreement on acceptance is asserted first and ends the helper on a mismatch, so once ours has a
// value theirs can be read too.
void expectSameReading(const std::string& text) {
    const auto ours = tq::JSONValue(text);
    const auto theirs = tq_test::referenceJsonValue(text);
    ASSERT_EQ(ours.has_value(), theirs.has_value()) << text;
    if (ours) {
        EXPECT_TRUE(tq_test::sameJson(*ours, *theirs))
            << text << "\n ours:   " << ours->dump() << "\n theirs: " << theirs->dump();
    }
}

TEST(JsonTextTest, ReadsEveryTextAsTheLibrarysParserDoes) {
    // The list does not say which texts are valid; the reference decides. The two texts with NUL
    // bytes give their length, 17 and 7, because a plain literal would end at the first NUL.
    const std::string cases[] = {
        // Numbers of every kind, and their limits.
        R"([0, -0, 1, -1, 18446744073709551615, 18446744073709551616, -9223372036854775808,
            -9223372036854775809, 1.5, -0.0, 1e3, 1E-3, 2.5e+10, 1e-400, 4.9e-324, 1e308])",
        "[1e309]",
        "[-1e400]",
        "[01]",
        "[1.]",
        "[.5]",
        "[-]",
        "[1e]",
        "[1e+]",
        "[+1]",
        "[0x10]",
        "[-01]",
        "[1.5e3.2]",
        // A NUL byte ends the text outside a string (bodies padded with
        // NULs) and is refused inside one.
        std::string("{\"id\":42}\0\0{\"x\":\xff", 17),
        std::string("[\"a\0b\"]", 7),
        // Strings: escapes, surrogates, UTF-8 as it must be and as it must not.
        R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u4e2d\uD83D\uDE00", "\u0000x"])",
        R"(["\uD83D"])",
        R"(["\uDE00"])",
        R"(["\uD83Dx"])",
        R"(["\uD83D\u0041"])",
        R"(["\x"])",
        R"(["\u12G4"])",
        "[\"tab\there\"]",
        "[\"\xc3\xa9\"]",
        "[\"\xc3\"]",
        "[\"\xe0\x80\xaf\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"\xf4\x90\x80\x80\"]",
        "[\"\xf0\x9f\x98\x80\"]",
        "[\"\xc0\xaf\"]",
        "[\"\xff\"]",
        "[\"\x7f\"]",
        "[\"unterminated]",
        // Structure, blanks, literals, the byte order mark.
        " \t\r\n{ \"a\" : [ true , false , null ] } \n",
        "{}",
        "[]",
        "[[[]]]",
        "{\"a\":{}}",
        "{\"a\":1,}",
        "[1,]",
        "[1 2]",
        "{\"a\" 1}",
        "{a:1}",
        "{\"a\":1}x",
        "{\"a\":1} {}",
        "[tru]",
        "[nul]",
        "[nulll]",
        "\xef\xbb\xbf{\"bom\":1}",
        "\xef\xbb{}",
        "",
        "   ",
        "1",
        "\"text\"",
        "null",
        "[",
        "{",
        "{\"a\"",
        "{\"a\":",
        "[\"a\",",
        // Nulls go from dictionaries, stay in arrays; duplicates keep their
        // first place and their last value.
        R"({"a":null,"b":[null,{"c":null,"d":1}],"e":{"f":null}})",
        R"({"a":1,"b":2,"a":3})",
        R"({"a":null,"b":1,"a":2})",
        R"({"a":1,"a":null,"b":2})",
        R"({"a":{"x":1},"a":[1]})",
        R"({"":1,"":2})",
        // A key longer than a short string, a long text value.
        R"({"averyveryverylongkeyname":"a value longer than fifteen bytes"})",
    };
    for (const auto& text : cases) {
        expectSameReading(text);
    }
}

// Random documents, then random damage to them: the two readings agree on
// every one.
TEST(JsonTextTest, AgreesWithTheLibraryOnRandomAndDamagedText) {
    // The fixed seed gives the same sequence on each run, so a text that fails once can be
    // produced again.
    std::mt19937 random(20240601);
    // Gives an index from 0 to n - 1; n must not be 0.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<std::string> scalars = {
        "0",
        "-0",
        "7",
        "-12",
        "3.25",
        "-1e-7",
        "1E+2",
        "true",
        "false",
        "null",
        "\"\"",
        "\"x\"",
        "\"\\u00e9\"",
        "\"\\n\"",
        "\"中文\"",
        "18446744073709551615",
        "-9223372036854775808",
        "\"\\ud83d\\ude00\"",
        "123456789012345678901234567890",
    };
    // The key a is listed twice to make repeated keys in one dictionary more likely.
    const std::vector<std::string> keys = {"a", "b", "stateCode", "", "k\\u00e9y", "a"};
    // Held in a std::function because the lambda calls itself for the nested values.
    std::function<std::string(int)> document = [&](int depth) -> std::string {
        // Beyond depth 4 only scalars are made, which bounds the recursion; above that one value
        // in three is a scalar.
        if (depth > 4 || pick(3) == 0) {
            return scalars[pick(scalars.size())];
        }
        const bool object = pick(2) == 0;
        std::string out = object ? "{" : "[";
        const std::size_t count = pick(5);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                out += pick(4) == 0 ? " , " : ",";
            }
            if (object) {
                out += "\"" + keys[pick(keys.size())] + "\":";
            }
            out += document(depth + 1);
        }
        return out + (object ? "}" : "]");
    };
    // Mixes structural signs and parts of numbers and literals with a stray continuation byte, a
    // lead byte without its follower and a control character.
    const std::string damage = "{}[],:\"\\ 0-.eE+tfn\x80\xc3\x01";
    for (int round = 0; round < 3000; ++round) {
        // A bare document may be a lone scalar at the top level; the other form wraps the value in
        // a dictionary.
        std::string text = pick(2) ? document(0) : "{\"k\":" + document(1) + "}";
        expectSameReading(text);
        for (int cut = 0; cut < 3; ++cut) {
            // Each damage starts from the intact text, so a failure comes from one change and not
            // from several.
            std::string damaged = text;
            switch (pick(3)) {
                case 0:
                    damaged.resize(pick(damaged.size() + 1));
                    break;
                case 1:
                    // The text has at least one character, so pick is not called with 0 here.
                    damaged[pick(damaged.size())] = damage[pick(damage.size())];
                    break;
                default:
                    damaged.insert(pick(damaged.size() + 1), 1, damage[pick(damage.size())]);
                    break;
            }
            expectSameReading(damaged);
        }
    }
}

// Dictionaries of many members, where a repeated key is found another way
// than in small ones.
TEST(JsonTextTest, LargeDictionariesKeepTheFirstPlaceAndLastValueOfARepeatedKey) {
    std::string text = "{";
    for (int i = 0; i < 100; ++i) {
        // Entries 70 to 99 use keys 0 to 29 again, so those keys take the later value.
        const int key = i % 70;  // keys 0 to 29 come twice
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string(key) + "\":";
        text += i % 9 == 0 ? "null" : "[" + std::to_string(i) + ",null]";
    }
    text += "}";
    expectSameReading(text);
    // Eight keys end on null: 36, 45, 54 and 63, which come once, and 2, 11, 20 and 29, whose
    // second values are entries 72, 81, 90 and 99.
    EXPECT_EQ(tq::JSONValue(text)->size(), 70u - 8u);  // keys whose last value is null go
}

TEST(JsonTextTest, RefusesTextNestedBeyondTheLimit) {
    // Depth 2 gives [[]], so the number of brackets on one side is the nesting depth.
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_TRUE(tq::JSONValue(nested(tq::kMaxJsonNesting)).has_value());
    EXPECT_FALSE(tq::JSONValue(nested(tq::kMaxJsonNesting + 1)).has_value());
    const std::string deep = nested(300);
    EXPECT_FALSE(tq::JSONValue(deep).has_value());
    // The limit can be raised by the caller: the text refused by default is read when 300 levels
    // are allowed.
    ASSERT_TRUE(tq::JSONValue(deep, 300).has_value());
    EXPECT_EQ(tq::JSONValue(deep, 300)->dump(), deep);
}

}  // namespace
