/*
 * Checks the client information record that account requests carry: what is filled in from the
 * delegate, the keys it is sent under, how it is read back and when two records count as equal. A
 * small request class stands for the real ones, so the record is seen both inside a packed body
 * and by itself.
 */
#include "TqProtocol/Account/TqModelClientInfo.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Account/TqRequestClientInfoPackage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqFakeServiceManagerDelegate.h"

namespace {

using Json = nlohmann::ordered_json;

// An account request of the kind that carries the record.
class TqPtclAccountTest : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclAccountTest, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 3101; }
    TqPtclAccountTest() : TqRequestClientInfoPackage(protocolType()) {}
    std::optional<std::string> mobile;
};
TQ_JSON_FIELDS(TqPtclAccountTest, mobile);

TEST(TqModelClientInfoTest, AccountRequestBodiesCarryTheRecord) {
    auto delegate = std::make_shared<TqFakeServiceManagerDelegate>();
    delegate->updateEdition = 2;
    TqPtclAccountTest packet;
    packet.clientInfo = TqModelClientInfo::current(delegate.get());
    packet.mobile = "13800000000";
    // The body is built from the fields here, so both have to be set beforehand.
    packet.pack();

    const Json& body = *packet.body();
    EXPECT_EQ(body["mobile"], "13800000000");
    const Json& info = body["clientInfo"];
    // The whole record is compared, so an additional key fails the test just as a missing one
    // does.
    const Json expected = {
        {"clientNativeId", CoreUtils::getClientNativeId().value_or("")},
        {"clientType", 3},
        {"osName", "Mac OS"},
        {"osVersion", std::to_string(CoreUtils::getOsVersion())},
        {"platformVendor", "Apple"},
        {"platformModel", "Mac OS"},
        {"screenWidth", 2880},
        {"screenHeight", 1800},
        {"versionMajor", "4.0.4"},
        {"versionMin", "601441"},
        {"compressType", 3},
        {"locale", "zh_CN"},
        {"edition", 2},
    };
    EXPECT_EQ(info, expected);
    // The member is spelled clientNativedID, but its key on the wire is clientNativeId; the
    // member's spelling must not leak into the body.
    EXPECT_FALSE(info.contains("clientNativedID"));
}

TEST(TqModelClientInfoTest, WithoutDelegateTheVersionsAreLeftOut) {
    const Json info = TqModelClientInfo::current(nullptr).packJsonData();
    EXPECT_FALSE(info.contains("versionMajor"));
    EXPECT_FALSE(info.contains("versionMin"));
    EXPECT_EQ(info["edition"], 0);
    // The full record has 13 keys; without a delegate the two versions drop out and 11 remain. The
    // edition is still sent, as 0.
    EXPECT_EQ(info.size(), 11u);
}

TEST(TqModelClientInfoTest, ReadBackUnderTheSentKeys) {
    TqModelClientInfo info;
    info.osName = "stale";
    // Reading replaces the whole record: osName is absent from the JSON, so its stale value is
    // cleared. The client type arrives as the text "3" and becomes the number 3.
    info.parseJsonData(
        Json::parse(R"({"clientNativeId":"ABC","clientType":"3","locale":"en_US"})"));
    EXPECT_EQ(info.clientNativedID, "ABC");
    EXPECT_EQ(info.clientType, 3);
    EXPECT_EQ(info.locale, "en_US");
    EXPECT_EQ(info.osName, std::nullopt);

    // A notification field of this class is read the same way.
    const auto nested = tq::fromJson<TqModelClientInfo>(Json::parse(R"({"clientNativeId":"X"})"));
    EXPECT_EQ(nested.clientNativedID, "X");
}

TEST(TqModelClientInfoTest, RecordsOfOneInstallationAreEqual) {
    TqModelClientInfo a;
    a.clientNativedID = "ID-1";
    a.locale = "zh_CN";
    TqModelClientInfo b;
    b.clientNativedID = "ID-1";
    b.screenWidth = 1;
    TqModelClientInfo c;
    c.clientNativedID = "ID-2";
    // Only the native id decides: these two differ in locale and screen width and are still equal.
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(c));
    // Two records without an id are not equal, so a missing id never matches another missing one.
    EXPECT_FALSE(TqModelClientInfo().isEqual(TqModelClientInfo()));
}

}  // namespace
