/*
 * Checks how bridge messages become script commands and how page JSON becomes messages. Tests fill
 * in fields, build the command and read it back by the script rules, so a mistake in the JSON or
 * in the quoting around it shows as a different or discarded value. Status codes, text that cannot
 * be written and the separate menu command are covered too. The tests build their own messages and
 * share no state.
 */
#include "UI/Browser/TqWebJSMessage.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "UI/Browser/TqBridgeScripts.h"

namespace {

using json = nlohmann::ordered_json;

// A set makes the comparison independent of the key order that ordered JSON keeps.
std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.insert(key);
    }
    return keys;
}

}  // namespace

TEST(TqWebJSMessageTest, EachSetFieldIsWrittenAndLoggingAlways) {
    // A name's position is its bit number in the mask, so on(n) below must guard the field named
    // here at n.
    const std::array<const char*, 6> names = {"handlerName", "callbackId",   "data",
                                              "responseId",  "responseData", "status"};
    // Every combination of set fields.
    for (unsigned mask = 0; mask < (1u << names.size()); ++mask) {
        TqWebJSMessage message;
        std::set<std::string> expected = {"logging"};
        // Also notes the key as expected when the bit is set. Mask 5 has bits 0 and 2, so
        // handlerName and data are set and the expected keys are those two and logging.
        const auto on = [&](unsigned bit) {
            if ((mask & (1u << bit)) != 0) {
                expected.insert(names[bit]);
                return true;
            }
            return false;
        };
        if (on(0)) message.handlerName = "getDeviceInfo";
        if (on(1)) message.callbackId = "cb_1";
        if (on(2)) message.data = json{{"a", 1}};
        if (on(3)) message.responseId = "objc_cb_3";
        if (on(4)) message.responseData = "text";
        if (on(5)) message.status = "cancel";
        // Follows bit 0 so that both values occur; false is written as 0, not left out.
        message.logging = (mask & 1u) != 0;

        const json sent = bridge_test::messageOf(*message.javascriptCommand());
        ASSERT_FALSE(sent.is_discarded()) << mask;
        EXPECT_EQ(keysOf(sent), expected) << mask;
        EXPECT_EQ(sent["logging"], message.logging ? 1 : 0) << mask;
        // The message text is already escaped for single quotes, so it has to be wrapped and read
        // as a script string before it parses as JSON.
        EXPECT_EQ(json::parse(
                      *bridge_test::readSingleQuoted("'" + *message.getmessageJSON() + "');", "'")),
                  sent)
            << mask;
    }
}

TEST(TqWebJSMessageTest, StatusCodesZeroToFourNameTheStatusAndNoneIsWritten) {
    // Codes above 4 are kept by statusCode() but name no status, so nothing of them is written.
    // The last case is the largest 64-bit value.
    const std::vector<std::pair<std::uint64_t, std::optional<std::string>>> cases = {
        {0, "success"},  {1, "fail"},       {2, "cancel"},     {3, "trigger"},
        {4, "complete"}, {5, std::nullopt}, {7, std::nullopt}, {~std::uint64_t{0}, std::nullopt},
    };
    for (const auto& [code, status] : cases) {
        TqWebJSMessage message;
        message.responseId = "objc_cb_1";
        message.setStatusCode(code);
        EXPECT_EQ(message.statusCode(), code);
        EXPECT_EQ(message.status, status) << code;
        const json sent = bridge_test::messageOf(*message.javascriptCommand());
        EXPECT_FALSE(sent.contains("statusCode")) << code;
        EXPECT_EQ(sent.contains("status"), status.has_value()) << code;
    }
    // A code outside 0 to 4 leaves the text an earlier code set.
    TqWebJSMessage message;
    message.setStatusCode(1);
    message.setStatusCode(9);
    EXPECT_EQ(message.status, "fail");
}

TEST(TqWebJSMessageTest, TheSixCharactersAreEscapedForASingleQuotedString) {
    struct Case {
        std::string raw;
        std::string escaped;
    };
    // The mixed case shows that a backslash added for one character is not escaped again for the
    // next. The last case shows that a tab and non-ASCII text are left alone.
    const std::vector<Case> cases = {
        {"\\", "\\\\"},
        {"\"", "\\\""},
        {"'", "\\'"},
        {"\n", "\\n"},
        {"\r", "\\r"},
        {"\f", "\\f"},
        {"a\\\"'\n\r\fb", "a\\\\\\\"\\'\\n\\r\\fb"},
        {"plain 中文 \t", "plain 中文 \t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TqWebJSMessageBase::escapeJSON(c.raw), c.escaped) << c.raw;
        // Read back by the script rules, the text is the one escaped.
        EXPECT_EQ(bridge_test::readSingleQuoted("'" + c.escaped + "');", "'"), c.raw);
    }

    // Data holding each of them, alone and together, reaches the page whole.
    for (const auto& c : cases) {
        TqWebJSMessage message;
        message.handlerName = "h";
        // The raw text is used as value and as key, since both pass through two layers: JSON's own
        // escapes, then those for the quoted string.
        message.data = json{{"text", c.raw}, {c.raw, 1}};
        const json sent = bridge_test::messageOf(*message.javascriptCommand());
        ASSERT_FALSE(sent.is_discarded()) << c.raw;
        EXPECT_EQ(sent["data"], *message.data) << c.raw;
    }
}

TEST(TqWebJSMessageTest, DataIsAnyJsonValueAndTextThatIsNotUtf8IsNotWritten) {
    for (const json& data : {json("text"), json(42), json::array({1, "two"}), json(true)}) {
        TqWebJSMessage message;
        message.handlerName = "h";
        message.data = data;
        EXPECT_EQ(bridge_test::messageOf(*message.javascriptCommand())["data"], data);
    }
    TqWebJSMessage broken;
    // These two bytes never occur in UTF-8. Setting the field is accepted; the failure shows
    // later, as an empty result from both writers.
    broken.responseData = std::string("\xff\xfe");
    EXPECT_FALSE(broken.getmessageJSON());
    EXPECT_FALSE(broken.javascriptCommand());
}

TEST(TqWebJSMessageTest, AMenuMessageIsExactlyItsTwoKeys) {
    TqWebJSMenuMessage menu;
    // Set on purpose: a menu message leaves logging out, so with nothing else set the object is
    // empty.
    menu.logging = true;
    EXPECT_EQ(bridge_test::messageOf(*menu.javascriptCommand(), bridge_test::kMenu),
              json::object());
    // The apostrophe would end the single-quoted string early if the menu command did not escape
    // it.
    menu.menuItem = "share's";
    EXPECT_EQ(bridge_test::messageOf(*menu.javascriptCommand(), bridge_test::kMenu),
              (json{{"menuItem", "share's"}}));
    menu.status = "success";
    EXPECT_EQ(bridge_test::messageOf(*menu.javascriptCommand(), bridge_test::kMenu),
              (json{{"menuItem", "share's"}, {"status", "success"}}));
    EXPECT_TRUE(bridge_test::messageOf(*menu.javascriptCommand()).is_discarded())
        << "not a dispatch command";

    // A business call is never sent to a page.
    TqPcJSMessage call;
    call.catalog = "DownloadResource";
    EXPECT_FALSE(call.javascriptCommand());
}

TEST(TqWebJSMessageTest, APageMessageSetsTheFieldsItsKeysFit) {
    // A value of the wrong type or an unknown key is passed over, and the other keys are still
    // read.
    const auto message = TqWebJSMessage::fromJson(json::parse(R"({
        "handlerName": "getDeviceInfo", "callbackId": "cb_7", "data": [1, {"x": "y"}],
        "responseId": 12, "responseData": "done", "statusCode": 2, "unknown": true})"));
    EXPECT_EQ(message.handlerName, "getDeviceInfo");
    EXPECT_EQ(message.callbackId, "cb_7");
    EXPECT_EQ(message.data, json::parse(R"([1, {"x": "y"}])"));
    EXPECT_FALSE(message.responseId) << "a number is no id";
    EXPECT_EQ(message.responseData, json("done"));
    EXPECT_EQ(message.statusCode(), 2u);
    // The page sent just the code 2; the text is derived from it.
    EXPECT_EQ(message.status, "cancel");

    // The negative code is ignored and the code stays 0. The status sent as text also stays, and
    // is not replaced by "success", the name of code 0.
    const auto other = TqWebJSMessage::fromJson(json::parse(R"({"handlerName": ["a"],
        "status": "trigger", "statusCode": -1})"));
    EXPECT_FALSE(other.handlerName);
    EXPECT_EQ(other.status, "trigger");
    EXPECT_EQ(other.statusCode(), 0u);
}
