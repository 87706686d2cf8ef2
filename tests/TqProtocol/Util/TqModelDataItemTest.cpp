/*
 * Checks how a name, value and domain item turns into JSON and back, and how a value is looked up
 * by name in a list. All three fields are optional, so most cases are about what an absent one
 * does.
 */
#include "TqProtocol/Util/TqModelDataItem.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

TqModelDataItem item(std::optional<std::string> name, std::optional<std::string> value,
                     std::optional<std::string> domain = std::nullopt) {
    return {std::move(name), std::move(value), std::move(domain)};
}

// Packing stops at the first absent field instead of skipping it. Without a name the result is {}
// even though value and domain are set.
TEST(TqModelDataItem, PacksKeysInOrderUpToTheFirstMissingValue) {
    struct Case {
        TqModelDataItem item;
        const char* json;
    } cases[] = {
        {item("mute", "1"), R"({"itemName":"mute","itemValue":"1"})"},
        {item("a", "b", "d"), R"({"itemName":"a","itemValue":"b","recordDomain":"d"})"},
        {item(std::nullopt, "5", "d"), "{}"},
        {item("a", std::nullopt, "d"), R"({"itemName":"a"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.packJsonData().dump(), c.json);
    }
}

TEST(TqModelDataItem, ParsesEachFieldFromItsKey) {
    // Starts with every field filled to show that parsing clears those whose key is absent and
    // does not merge with old contents.
    TqModelDataItem parsed = item("old", "old", "old");
    parsed.parseJsonData(Json::parse(R"({"itemValue": "5"})"));
    EXPECT_FALSE(parsed.name.has_value());
    EXPECT_EQ(parsed.value, "5");
    EXPECT_FALSE(parsed.recordDomain.has_value());
    // A value sent as a number is kept as its text.
    parsed.parseJsonData(Json::parse(R"({"itemName": "qunChatCapacity", "itemValue": 500})"));
    EXPECT_EQ(parsed.value, "500");
}

// The list holds "a" twice and the earlier "1" wins. The nameless item is passed over, and an
// absent list answers like an empty one.
TEST(TqModelDataItem, ValueForNameAnswersTheFirstMatchOrEmptyText) {
    const std::vector<TqModelDataItem> list = {item("a", "1"), item(std::nullopt, "x"),
                                               item("b", "2"), item("a", "3")};
    EXPECT_EQ(TqModelDataItem::valueForName("a", list), "1");
    EXPECT_EQ(TqModelDataItem::valueForName("b", list), "2");
    EXPECT_EQ(TqModelDataItem::valueForName("c", list), "");
    EXPECT_EQ(TqModelDataItem::valueForName("a", std::vector<TqModelDataItem>{}), "");
    EXPECT_EQ(TqModelDataItem::valueForName("a", std::nullopt), "");
}

}  // namespace
