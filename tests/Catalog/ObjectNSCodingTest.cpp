/*
 * Tests how model structs are archived as JSON and restored by tq::encodeWithCoder and
 * tq::initWithCoder. Two small models serve for this: a base with 64-bit lengths and an optional
 * string, and a subclass that adds a number, bytes and a list of base objects. Restoring starts
 * from the member defaults and replaces what the archive holds, so the tests look at exact values,
 * absent values and inherited fields.
 */
#include "Catalog/ObjectNSCoding.h"

#include <gtest/gtest.h>

#include "TqProtocol/Util/JsonText.h"

using Json = nlohmann::ordered_json;

namespace {

// A download status record and a subclass of it, as the file-transfer layer
// keeps them beside a partial download.
struct TqTestDownloadStatus {
    TQ_JSON_MODEL(TqTestDownloadStatus);
    std::uint64_t beginLength = 0;
    std::uint64_t endLength = 0;
    std::uint64_t currentLength = 0;
    // The default is a real string, so a test can tell a key missing from the archive, which gives
    // "none", from an optional that was emptied.
    std::optional<std::string> resourceKey = "none";
};
// The output key differs from the member name, which lets a test tell the two naming schemes
// apart.
TQ_JSON_FIELDS(TqTestDownloadStatus, beginLength, endLength, currentLength,
               TQ_JSON_FIELD(resourceKey).key("key"));

struct TqTestPartStatus : TqTestDownloadStatus {
    TQ_JSON_MODEL(TqTestPartStatus, TqTestDownloadStatus);
    std::int32_t partIndex = 0;
    tq::Bytes digest;
    std::vector<TqTestDownloadStatus> parts;
};
TQ_JSON_FIELDS(TqTestPartStatus, partIndex, digest, parts);

TEST(ObjectNSCoding, ArchivesAndRestoresSixtyFourBitLengths) {
    TqTestDownloadStatus status;
    // The largest 64-bit unsigned value; it fits neither a signed 64-bit integer nor, exactly, a
    // double.
    status.beginLength = 18446744073709551615ull;
    // 2^53 + 1, or 9007199254740993, is the first positive integer a double cannot hold, so a
    // detour through floating point would change it.
    status.endLength = 1ull << 53 | 1;
    status.currentLength = 42;
    status.resourceKey = "k";
    const Json archive = tq::encodeWithCoder(status);
    // Keys are the member names: the output renaming does not apply.
    EXPECT_TRUE(archive.contains("resourceKey"));
    // Through its text, as it is kept in a file.
    const auto restored =
        tq::initWithCoder<TqTestDownloadStatus>(*tq::JSONValue(*tq::JSONRepresentation(archive)));
    // Stops the test here, as the lines below dereference the optional.
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->beginLength, status.beginLength);
    EXPECT_EQ(restored->endLength, status.endLength);
    EXPECT_EQ(restored->currentLength, status.currentLength);
    EXPECT_EQ(restored->resourceKey, "k");
}

// An emptied optional does not survive the round trip: its key is not written, so the restored
// object keeps the member default "none" instead of no value.
TEST(ObjectNSCoding, NilIsLeftOutAndComesBackAsTheDefault) {
    TqTestDownloadStatus status;
    status.resourceKey.reset();
    const Json archive = tq::encodeWithCoder(status);
    EXPECT_FALSE(archive.contains("resourceKey"));
    EXPECT_EQ(tq::initWithCoder<TqTestDownloadStatus>(archive)->resourceKey, "none");
    // A null read from a file is no value either.
    EXPECT_EQ(tq::initWithCoder<TqTestDownloadStatus>(Json::parse(R"({"resourceKey":null})"))
                  ->resourceKey,
              "none");
    // An archive that is not a JSON object gives no model at all, rather than one filled with
    // defaults.
    EXPECT_FALSE(tq::initWithCoder<TqTestDownloadStatus>(Json::array()).has_value());
}

TEST(ObjectNSCoding, SubclassArchiveHoldsEveryLevel) {
    TqTestPartStatus status;
    status.partIndex = 3;
    status.currentLength = 9;
    status.digest = {0xDE, 0xAD};
    status.parts.resize(2);
    status.parts[1].endLength = 5;
    const Json archive = tq::encodeWithCoder(status);
    // The ordered JSON type makes the order part of the check: the subclass's own fields come
    // first, then those of the base. Bytes are written as Base64, so DE AD becomes "3q0=", and
    // each list element is archived as an object with all its fields.
    EXPECT_EQ(archive.dump(),
              R"({"partIndex":3,"digest":"3q0=","parts":[{"beginLength":0,"endLength":0,)"
              R"("currentLength":0,"resourceKey":"none"},{"beginLength":0,"endLength":5,)"
              R"("currentLength":0,"resourceKey":"none"}],"beginLength":0,"endLength":0,)"
              R"("currentLength":9,"resourceKey":"none"})");
    const auto restored = tq::initWithCoder<TqTestPartStatus>(archive);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->partIndex, 3);
    EXPECT_EQ(restored->currentLength, 9u);
    EXPECT_EQ(restored->digest, status.digest);
    ASSERT_EQ(restored->parts.size(), 2u);
    EXPECT_EQ(restored->parts[1].endLength, 5u);
    // An empty list stays a list in an archive.
    TqTestPartStatus empty;
    empty.parts = {};
    EXPECT_TRUE(tq::initWithCoder<TqTestPartStatus>(tq::encodeWithCoder(empty))->parts.empty());
}

}  // namespace
