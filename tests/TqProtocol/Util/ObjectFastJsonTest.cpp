/*
 * Tests the conversion between C++ models and JSON, and the text functions beneath it. Small
 * structs list their members with the TQ_JSON macros; the tests write them with toJson or
 * packProperties, fill them with fromJson or parseProperties, and compare keys, order and values.
 * The two directions are not mirror images: a renamed member is written under its output key but
 * read under its member name, and a member can be read without being written. The last tests cover
 * reading and writing JSON text itself, where nulls, duplicates, depth and the kind of top-level
 * value matter.
 */
#include "TqProtocol/Util/ObjectFastJson.h"

#include <gtest/gtest.h>

#include <limits>

#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/TqModelDataItem.h"

using Json = nlohmann::ordered_json;

namespace {

// A small model tree: a root level that renames, a level that does not, a
// polymorphic packet-like pair and a holder of every kind of element.
struct TqTestRecord {
    TQ_JSON_MODEL(TqTestRecord);
    // Written as id but read from recordId, so output of this model does not fill it again.
    std::uint64_t recordId = 0;
    std::optional<std::string> title;
    // Filled from input but left out of the output.
    std::string secret;
    std::int32_t count = 0;
};
// The order given here is the order of the keys in the output.
TQ_JSON_FIELDS(TqTestRecord, TQ_JSON_FIELD(recordId).key("id"), title,
               TQ_JSON_FIELD(secret).noOutput(), count);

// Naming the parent in the macro links the two levels: this struct's own members are written
// first, then those of TqTestRecord.
struct TqTestNamedRecord : TqTestRecord {
    TQ_JSON_MODEL(TqTestNamedRecord, TqTestRecord);
    std::optional<std::string> name;
    bool active = false;
    // Raw bytes, carried in JSON as Base64 text.
    tq::Bytes avatar;
    // Written by default, and dropped when the pack options leave out read-only members.
    std::int64_t stateCode = -14;
    // Has no storage of its own: the output takes the returned value, and an input key of this
    // name has nothing to fill.
    std::string label() const { return "L:" + name.value_or(""); }
};
TQ_JSON_FIELDS(TqTestNamedRecord, name, active, avatar, TQ_JSON_FIELD(stateCode).readOnly(),
               TQ_JSON_GETTER(label));

// The comparison operator lets the tests compare whole lists and optionals of items at once.
struct TqTestItem {
    TQ_JSON_MODEL(TqTestItem);
    std::string text;
    std::int32_t rank = 0;
    bool operator==(const TqTestItem&) const = default;
};
TQ_JSON_FIELDS(TqTestItem, text, rank);

struct TqTestHolder {
    TQ_JSON_MODEL(TqTestHolder);
    std::vector<TqTestItem> items;
    // Differs from items in that an empty array in the input leaves it without a value.
    std::optional<std::vector<TqTestItem>> maybeItems;
    std::vector<std::string> tags;
    std::vector<std::vector<TqTestItem>> pages;
    std::map<std::string, TqTestItem> byKey;
    std::optional<TqTestItem> best;
    std::vector<TqModelDataItem> dataItems;
    // Takes whatever JSON stands under its key, with no conversion of the elements.
    Json raw;
};
TQ_JSON_FIELDS(TqTestHolder, items, maybeItems, tags, pages, byKey, best, dataItems, raw);

// The dynamic macro lets a conversion through a reference to this base reach the members of the
// derived object.
struct TqTestPacket {
    TQ_JSON_DYNAMIC_MODEL(TqTestPacket);
    virtual ~TqTestPacket() = default;
    std::string sessionId = "s";
};
TQ_JSON_FIELDS(TqTestPacket, sessionId);

struct TqTestLoginPacket : TqTestPacket {
    TQ_JSON_DYNAMIC_MODEL(TqTestLoginPacket, TqTestPacket);
    std::string mobile = "138";
    std::int32_t tries = 2;
};
TQ_JSON_FIELDS(TqTestLoginPacket, mobile, tries);

// The numbers start at 7 and not at zero, so a member left alone can be told from one that was set
// to 0.
struct TqTestNumbers {
    TQ_JSON_MODEL(TqTestNumbers);
    std::uint64_t u64 = 7;
    std::int64_t i64 = 7;
    std::int32_t i32 = 7;
    std::uint8_t u8 = 7;
    double real = 7;
    bool flag = false;
    std::string text = "unchanged";
};
TQ_JSON_FIELDS(TqTestNumbers, u64, i64, i32, u8, real, flag, text);

// Throws on malformed text, so a mistyped expectation fails its test instead of comparing as
// something else.
Json parse(const char* text) { return Json::parse(text); }

TEST(ObjectFastJson, NilIsLeftOutAndZeroIsWritten) {
    TqTestRecord record;
    EXPECT_EQ(tq::toJson(record), parse(R"({"id": 0, "count": 0})"));
    // An empty text is a value and is written; only a title without a value is left out.
    record.title = "";
    EXPECT_EQ(tq::toJson(record), parse(R"({"id": 0, "title": "", "count": 0})"));
}

TEST(ObjectFastJson, RenamingAppliesOnlyToTheLevelThatDeclaresIt) {
    TqTestNamedRecord record;
    record.recordId = 5;
    // Set so that its absence from the output below comes from noOutput and not from being empty.
    record.secret = "pw";
    record.name = "n";
    record.active = true;
    // Levels are written from the object's own class up; the subclass's
    // members keep their names, the root level still renames and drops.
    EXPECT_EQ(
        tq::toJson(record).dump(),
        R"({"name":"n","active":1,"avatar":"","stateCode":-14,"label":"L:n","id":5,"count":0})");

    // Input keys are the member names: the output key does not fill it.
    TqTestNamedRecord read;
    // Only secret matches a member name here; the key id is not one, so recordId stays 0.
    tq::fromJson(read, parse(R"({"id": 9, "secret": "x", "label": "ignored"})"));
    EXPECT_EQ(read.recordId, 0u);
    EXPECT_EQ(read.secret, "x");
    tq::fromJson(read, parse(R"({"recordId": 9})"));
    EXPECT_EQ(read.recordId, 9u);
}

TEST(ObjectFastJson, PackOptionsSelectReadOnlyScalarsAndLevels) {
    TqTestNamedRecord record;
    record.title = "t";
    record.name = "n";
    // Leaving out read-only members drops stateCode and label; leaving out scalars drops numbers
    // and booleans but keeps texts and bytes. The stop class is excluded together with the levels
    // above it, so stopping at the object's own class leaves nothing.
    struct Case {
        TqJsonPackOptions options;
        const char* keys;
    } cases[] = {
        {{}, "name active avatar stateCode label id title count"},
        {{.includeReadOnly = false}, "name active avatar id title count"},
        {{.includeScalars = false}, "name avatar label title"},
        {{.stopClass = &TqTestRecord::jsonClass()}, "name active avatar stateCode label"},
        {{.stopClass = &TqTestNamedRecord::jsonClass()}, ""},
    };
    for (const auto& c : cases) {
        std::string keys;
        // Kept in a variable because items() refers to the object, and a temporary would be gone
        // while the loop still runs.
        const Json json = tq::packProperties(record, c.options);
        for (const auto& [key, value] : json.items()) {
            // Joining the keys in output order makes the comparison check their order as well as
            // their presence.
            keys += (keys.empty() ? "" : " ") + key;
        }
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(ObjectFastJson, BaseReferenceOfAPolymorphicModelWritesTheWholeObject) {
    TqTestLoginPacket login;
    const TqTestPacket& packet = login;
    EXPECT_EQ(tq::packProperties(packet), parse(R"({"mobile":"138","tries":2,"sessionId":"s"})"));
    // Stopping at the base removes sessionId and keeps the derived members, even though the
    // reference is to the base.
    EXPECT_EQ(tq::packProperties(packet, {.stopClass = &TqTestPacket::jsonClass()}),
              parse(R"({"mobile":"138","tries":2})"));
    TqTestPacket& mutablePacket = login;
    // Reading works through the base reference too: mobile belongs to the derived class and is
    // still filled.
    tq::parseProperties(mutablePacket, parse(R"({"mobile":"139","sessionId":"x"})"));
    EXPECT_EQ(login.mobile, "139");
    EXPECT_EQ(login.sessionId, "x");
}

TEST(ObjectFastJson, DataIsBase64BothWays) {
    // Lengths 0, 1, 2, 3 and 5 bring up each Base64 ending, with no, one or two padding signs, and
    // the bytes include zeros and values above 0x7F.
    const tq::Bytes cases[] = {{}, {0}, {0xFF, 0x00}, {1, 2, 3}, {0xC3, 0xA9, 0, 0x80, 0x7F}};
    for (const auto& bytes : cases) {
        TqTestNamedRecord record;
        record.avatar = bytes;
        const Json json = tq::toJson(record);
        EXPECT_EQ(json["avatar"], tq::base64Encode(bytes));
        EXPECT_EQ(tq::fromJson<TqTestNamedRecord>(json).avatar, bytes);
    }
    // Text that is not base64 reads as nil.
    TqTestNamedRecord record;
    // Starts non-empty so that the clearing can be seen.
    record.avatar = {1};
    tq::fromJson(record, parse(R"({"avatar": "not*base64"})"));
    EXPECT_TRUE(record.avatar.empty());
}

TEST(ObjectFastJson, ElementClassesOfArraysAndDictionaries) {
    const Json json = parse(R"({
        "items": [{"text": "a", "rank": 1}, null, 7, {"text": "b"}],
        "maybeItems": [],
        "tags": [],
        "pages": [[{"text": "p"}], [], null],
        "byKey": {"k": {"text": "v", "rank": "3"}},
        "best": {"rank": 9},
        "dataItems": [{"itemName": "mute", "itemValue": "1"}],
        "raw": [{"x": 1}, 2]
    })");
    TqTestHolder holder;
    // Given an empty list first, because the member starts without a value and the reset to nil
    // would otherwise go unnoticed.
    holder.maybeItems.emplace();
    tq::fromJson(holder, json);
    // Models in the order of the array; null and non-objects are left out.
    EXPECT_EQ(holder.items, (std::vector<TqTestItem>{{"a", 1}, {"b", 0}}));
    // An empty array of models is nil; an empty array of texts stays an array.
    EXPECT_FALSE(holder.maybeItems.has_value());
    EXPECT_TRUE(holder.tags.empty());
    // Arrays of arrays: an empty inner array keeps its place.
    ASSERT_EQ(holder.pages.size(), 2u);
    EXPECT_EQ(holder.pages[0], (std::vector<TqTestItem>{{"p", 0}}));
    EXPECT_TRUE(holder.pages[1].empty());
    // The rank arrives as the text "3" and is converted, so number conversion applies inside
    // dictionary elements too.
    EXPECT_EQ(holder.byKey.at("k"), (TqTestItem{"v", 3}));
    EXPECT_EQ(holder.best, (TqTestItem{"", 9}));
    // A class with its own conversion is filled by it.
    ASSERT_EQ(holder.dataItems.size(), 1u);
    EXPECT_EQ(holder.dataItems[0].name, "mute");
    // Without an element class the array is taken unchanged.
    EXPECT_EQ(holder.raw, parse(R"([{"x": 1}, 2])"));

    // And back: each element in its own output form.
    const Json out = tq::toJson(holder);
    // The null and the 7 of the input do not come back, and the rank missing from the second item
    // is written as 0.
    EXPECT_EQ(out["items"], parse(R"([{"text":"a","rank":1},{"text":"b","rank":0}])"));
    EXPECT_FALSE(out.contains("maybeItems"));
    EXPECT_EQ(out["dataItems"], parse(R"([{"itemName":"mute","itemValue":"1"}])"));
    EXPECT_EQ(out["raw"], json["raw"]);
}

TEST(ObjectFastJson, NestedModelIsANewObject) {
    TqTestHolder holder;
    holder.best = TqTestItem{"old", 1};
    tq::fromJson(holder, parse(R"({"best": {"rank": 2}})"));
    // The old text is gone: the nested model is built anew from its defaults and not merged into
    // the one already there.
    EXPECT_EQ(holder.best, (TqTestItem{"", 2}));
}

TEST(ObjectFastJson, SixtyFourBitIntegersAreExact) {
    using U = std::numeric_limits<std::uint64_t>;
    using I = std::numeric_limits<std::int64_t>;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through one would
    // show. Digits in text clamp to the type's limits, "-1" becoming 0 for u64, whereas the number
    // -1 wraps to the largest u64. Leading blanks and trailing letters in text are skipped.
    struct Case {
        const char* json;
        std::uint64_t u64;
        std::int64_t i64;
    } cases[] = {
        {R"({"u64": 18446744073709551615, "i64": -9223372036854775808})", U::max(), I::min()},
        {R"({"u64": 9007199254740993, "i64": 9223372036854775807})", 9007199254740993u, I::max()},
        {R"({"u64": "18446744073709551615", "i64": "-9223372036854775808"})", U::max(), I::min()},
        {R"({"u64": "99999999999999999999", "i64": "99999999999999999999"})", U::max(), I::max()},
        {R"({"u64": "-1", "i64": " -42xyz"})", 0, -42},
        {R"({"u64": -1, "i64": 1e30})", U::max(), I::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto numbers = tq::fromJson<TqTestNumbers>(parse(c.json));
        EXPECT_EQ(numbers.u64, c.u64);
        EXPECT_EQ(numbers.i64, c.i64);
        // Written and read again through text, nothing is lost.
        const auto again = tq::fromJson<TqTestNumbers>(Json::parse(tq::toJson(numbers).dump()));
        EXPECT_EQ(again.u64, c.u64);
        EXPECT_EQ(again.i64, c.i64);
    }
}

TEST(ObjectFastJson, BooleansAreWrittenAsZeroAndOne) {
    TqTestNumbers numbers;
    numbers.flag = true;
    EXPECT_EQ(tq::toJson(numbers).dump(),
              R"({"u64":7,"i64":7,"i32":7,"u8":7,"real":7.0,"flag":1,"text":"unchanged"})");
    numbers.flag = false;
    EXPECT_EQ(tq::toJson(numbers)["flag"].dump(), "0");

    // A number is true when it is not zero, so 0.5 counts although its integer part is 0. Text
    // follows its content: "0", "no" and the empty text are false, while " 001" is true despite
    // the blank and the zeros.
    struct Case {
        const char* json;
        bool flag;
    } cases[] = {
        {"true", true},      {"false", false},  {"1", true},        {"0", false},
        {"2", true},         {"0.5", true},     {R"("YES")", true}, {R"("no")", false},
        {R"(" 001")", true}, {R"("0")", false}, {R"("")", false},   {R"("true")", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        TqTestNumbers read;
        // Starts from the opposite value, so a conversion that leaves the member alone fails the
        // case.
        read.flag = !c.flag;
        // The value is spliced in as JSON source, which is why the text cases bring their own
        // quotes.
        tq::fromJson(read, parse((std::string(R"({"flag":)") + c.json + "}").c_str()));
        EXPECT_EQ(read.flag, c.flag);
    }
}

TEST(ObjectFastJson, NumbersFromTextAndTextFromNumbers) {
    // Text gives its leading number: " -12.7kg" becomes -12 and "abc" becomes 0. Text beyond the
    // range clamps, so "300" gives 255 for u8, but the number 258 keeps only its low eight bits,
    // 258 - 256 = 2. In the other direction true becomes "1" and 2.0 becomes "2".
    struct Case {
        const char* json;
        std::int32_t i32;
        std::uint8_t u8;
        double real;
        const char* text;
    } cases[] = {
        {R"({"i32": "42", "u8": "7", "real": "3.5", "text": 42})", 42, 7, 3.5, "42"},
        {R"({"i32": " -12.7kg", "u8": "abc", "real": "1e3", "text": 1.5})", -12, 0, 1000, "1.5"},
        {R"({"i32": "99999999999", "u8": "300", "real": "", "text": true})", 2147483647, 255, 0,
         "1"},
        {R"({"i32": 12.9, "u8": 258, "real": 2, "text": 18446744073709551615})", 12, 2, 2,
         "18446744073709551615"},
        {R"({"i32": false, "u8": true, "real": -0.25, "text": 2.0})", 0, 1, -0.25, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto n = tq::fromJson<TqTestNumbers>(parse(c.json));
        EXPECT_EQ(n.i32, c.i32);
        EXPECT_EQ(n.u8, c.u8);
        EXPECT_DOUBLE_EQ(n.real, c.real);
        EXPECT_EQ(n.text, c.text);
    }
}

TEST(ObjectFastJson, NullsAndMismatchedValuesLeaveMembersAlone) {
    TqTestNumbers numbers;
    // A null does not reset a plain number, a dictionary does not fit a text and an array does not
    // fit a boolean; a key without a member is passed over.
    tq::fromJson(numbers, parse(R"({"u64": null, "text": {"a": 1}, "flag": [1], "unknown": 1})"));
    EXPECT_EQ(numbers.u64, 7u);
    EXPECT_EQ(numbers.text, "unchanged");
    EXPECT_FALSE(numbers.flag);

    // A null resets an optional member to nil.
    TqTestRecord record;
    record.title = "t";
    tq::fromJson(record, parse(R"({"title": null})"));
    EXPECT_FALSE(record.title.has_value());
    // Not a dictionary: nothing changes.
    record.count = 3;
    // The array holds a dictionary that would fit, but it is not searched, so count stays 3.
    tq::fromJson(record, parse(R"([{"count": 1}])"));
    EXPECT_EQ(record.count, 3);
}

TEST(JsonText, JsonValueRemovesNullsFromDictionariesOnly) {
    auto value =
        tq::JSONValue(R"({"a": null, "b": [null, {"c": null}], "d": {"e": null, "f": 1}})");
    ASSERT_TRUE(value.has_value());
    // The dictionary inside the array loses its only member and stays as {}, because removing it
    // would shift the array's elements.
    EXPECT_EQ(value->dump(), R"({"b":[null,{}],"d":{"f":1}})");
    // A key given twice keeps its first place and its last value.
    EXPECT_EQ(tq::JSONValue(R"({"a":1,"b":2,"a":{"c":3},"d":[]})")->dump(),
              R"({"a":{"c":3},"b":2,"d":[]})");
    // The last value decides before nulls are removed, so the earlier 1 does not survive.
    EXPECT_EQ(tq::JSONValue(R"({"a":1,"b":2,"a":null})")->dump(), R"({"b":2})");
}

TEST(JsonText, TopLevelMustBeADictionaryOrAnArray) {
    // Besides broken text, the list has complete JSON values such as 42 and null, which are
    // refused because they are not containers.
    const char* rejected[] = {"", "not json", "42", R"("text")", "null", "{\"a\":", "[1,]"};
    for (const char* text : rejected) {
        EXPECT_FALSE(tq::JSONValue(text).has_value()) << text;
    }
    EXPECT_EQ(tq::JSONValue("[]")->dump(), "[]");
    // Deeper than the bound: refused while parsing, so nothing recurses that deep.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    EXPECT_FALSE(tq::JSONValue(deep).has_value());
    // The same text is accepted once the caller raises the limit, so only its depth was the reason
    // for the refusal.
    EXPECT_TRUE(tq::JSONValue(deep, 300).has_value());

    // Writing keeps the same rule as reading: a lone number or text gives no result.
    EXPECT_FALSE(tq::JSONRepresentation(Json(5)).has_value());
    EXPECT_FALSE(tq::JSONRepresentation(Json("text")).has_value());
    // Text that is not UTF-8 cannot be written.
    EXPECT_FALSE(tq::toJSONData(Json{{"a", std::string("\xFF")}}).has_value());
}

TEST(JsonText, WritesCompactTextInInsertionOrder) {
    Json body;
    // Added before a, so sorted keys would be noticed.
    body["z"] = 1;
    body["a"] = "中文/x";
    // Neither the Chinese characters nor the slash are escaped in the output.
    EXPECT_EQ(tq::JSONRepresentation(body), R"({"z":1,"a":"中文/x"})");
    const auto data = tq::toJSONData(body);
    ASSERT_TRUE(data.has_value());
    // The byte form and the text form must hold the same content, so a caller may use either.
    EXPECT_EQ(std::string(data->begin(), data->end()), *tq::JSONRepresentation(body));
}

}  // namespace
