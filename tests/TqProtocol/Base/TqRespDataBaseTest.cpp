/*
 * Turns frames into typed responses and notifications and checks the state, fields and
 * acknowledgements that result. frameWith builds a frame and parses it back; convertToClassObj
 * then fills a class through its field list or its own parseBody. A registry maps command codes to
 * notification classes and supplies the acknowledgement class for a notification. An
 * acknowledgement has to be initialised from its notification before it is packed.
 */
#include "TqProtocol/Base/TqRespDataBase.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

// A response read by the generic mapping.
class TqRespWithX : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespWithX, TqRespDataBase);
    std::int32_t x = 0;
};
TQ_JSON_FIELDS(TqRespWithX, x);

// A response that reads its body by hand.
class TqRespByHand : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespByHand, TqRespDataBase);
    // body is null when the frame has none, so x is read only after a check. parseState accepts
    // the null too and has to be called here, because nothing else in this override sets stateCode
    // and stateDesc.
    void parseBody(const nlohmann::ordered_json* body) override {
        parseState(body);
        if (body != nullptr && body->contains("x")) {
            xByHand = body->at("x").get<int>();
        }
    }
    int xByHand = 0;
};
TQ_JSON_FIELDS(TqRespByHand);

class TqPtclNotifyTestMessage : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyTestMessage, TqPtclNotifyDataBase);
    std::uint64_t serverId = 0;
};
TQ_JSON_FIELDS(TqPtclNotifyTestMessage, serverId);

// An acknowledgement of its own: carries the notified message's id.
class TqRespNotifyTestMessage : public TqRespNotifyPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespNotifyTestMessage, TqRespNotifyPackage);
    void initWithNotifyProtocol(const TqPtclNotifyDataBase& notify, std::uint32_t code) override {
        TqRespNotifyPackage::initWithNotifyProtocol(notify, code);
        // The cast is unchecked, so notify must really be a TqPtclNotifyTestMessage, the class
        // whose name pairs with this one.
        userMessageId = static_cast<const TqPtclNotifyTestMessage&>(notify).serverId;
    }
    std::uint64_t userMessageId = 0;
};
TQ_JSON_FIELDS(TqRespNotifyTestMessage, userMessageId);

// Encodes and then parses, so conversions start from a frame that has been read. An empty json
// means a frame without a body; status and code go into the header.
std::shared_ptr<TqResponsePackage> frameWith(const std::string& json, std::uint16_t status = 0,
                                             std::uint32_t code = 5101) {
    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.msgAction = TqPackageHeader::kActionRequest;
    header.statusCode = status;
    header.ptclModelType = code;
    auto bytes = tq::encodeFrame(header, json, {}, {});
    if (json.empty()) {
        // No body at all: a zero body length.
        bytes = tq::Bytes();
        // 32 counts the 28 header bytes after the size field and the 4 bytes of the zero body
        // length.
        header.packageSize = 32;
        header.appendTo(*bytes);
        bytes->insert(bytes->end(), {0, 0, 0, 0});
    }
    auto frame = std::make_shared<TqResponsePackage>();
    EXPECT_TRUE(frame->parsePackageHeader(*bytes));
    // The result isn't checked, since a body such as "oops" isn't JSON and its frame is still
    // needed.
    frame->parsePackageBodyWithKey({});
    return frame;
}

TEST(TqRespDataBaseTest, ConversionReadsStateAndFields) {
    const std::string body = R"({"stateCode":0,"stateDesc":"ok","x":1})";
    auto mapped = frameWith(body)->convertToClassObj<TqRespWithX>();
    EXPECT_EQ(mapped->stateCode, 0);
    EXPECT_EQ(mapped->stateDesc, "ok");
    EXPECT_EQ(mapped->x, 1);
    EXPECT_NE(mapped->responsePackage, nullptr);

    auto byHand = frameWith(body)->convertToClassObj<TqRespByHand>();
    EXPECT_EQ(byHand->stateCode, 0);
    EXPECT_EQ(byHand->stateDesc, "ok");
    EXPECT_EQ(byHand->xByHand, 1);
}

TEST(TqRespDataBaseTest, StateWhenTheBodyLacksItOrIsAbsent) {
    struct Case {
        const char* name;
        std::string body;
        std::uint16_t status;
        std::int32_t mapped;
        std::int32_t byHand;
    };
    // A body without stateCode separates the two ways of reading: the field mapping leaves the
    // default -14, while parseState gives 0. Without a body both take the header status, 7. Text
    // that isn't JSON gives -14, and the header status 3 is passed over.
    const Case cases[] = {
        {"body without stateCode", R"({"x":1})", 0, -14, 0},
        {"no body, header status 7", "", 7, 7, 7},
        {"body that is not JSON", "oops", 3, -14, -14},
        {"server error", R"({"stateCode":803,"stateDesc":"busy"})", 0, 803, 803},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = frameWith(c.body, c.status);
        EXPECT_EQ(frame->convertToClassObj<TqRespWithX>()->stateCode, c.mapped);
        EXPECT_EQ(frame->convertToClassObj<TqRespByHand>()->stateCode, c.byHand);
    }
    // The header status supplies a number but no text.
    EXPECT_EQ(frameWith("", 7)->convertToClassObj<TqRespWithX>()->stateDesc, std::nullopt);
}

TEST(TqRespDataBaseTest, TimeoutFramesConvertToTheCallersClass) {
    // The frame is made from a code and a text instead of received bytes, yet it converts like a
    // real answer.
    auto timeout = TqResponsePackage::makeState(-12, "网络超时")->convertToClassObj<TqRespWithX>();
    EXPECT_EQ(timeout->stateCode, -12);
    EXPECT_EQ(timeout->stateDesc, "网络超时");
}

TEST(TqRespDataBaseTest, CreateRespMakesAResponseWithoutFrame) {
    auto response = TqRespDataBase::createResp<TqRespWithX>(-13, std::nullopt);
    EXPECT_EQ(response->stateCode, -13);
    EXPECT_EQ(response->stateDesc, std::nullopt);
    EXPECT_EQ(response->responsePackage, nullptr);
    // -14 is what a response holds until something sets its state.
    EXPECT_EQ(TqRespWithX().stateCode, -14);
}

TEST(TqRespDataBaseTest, AcknowledgementClassesFollowTheNamingRule) {
    EXPECT_EQ(TqPtclNotifyDataBase::acknowledgementClassName("TqPtclNotifyInstantMessage"),
              "TqRespNotifyInstantMessage");
    // Only Ptcl becomes Resp; the shorter Notif is carried over as it stands.
    EXPECT_EQ(TqPtclNotifyDataBase::acknowledgementClassName("TqPtclNotifAddQunMember"),
              "TqRespNotifAddQunMember");

    TqResponseRegistry registry;
    registry.registerAcknowledgement<TqRespNotifyTestMessage>();
    TqPtclNotifyTestMessage notify;
    // Above 2^53 and odd, so a trip through a double would round it to 90071992547409936.
    notify.serverId = 90071992547409931;
    auto own = notify.respondProtocol(registry);
    EXPECT_EQ(own->className(), "TqRespNotifyTestMessage");
    own->initWithNotifyProtocol(notify, 5201);
    own->pack();
    EXPECT_EQ(own->getPtclModelType(), 5201u);
    EXPECT_EQ(own->body()->at("userMessageId").get<std::uint64_t>(), 90071992547409931u);
    EXPECT_EQ(own->body()->at("stateCode"), 0);
    // Only the test acknowledgement was registered, so this notification falls back to the plain
    // class.
    auto plain = TqPtclNotifyBatchSync().respondProtocol(registry);
    EXPECT_EQ(plain->className(), "TqRespNotifyPackage");
}

TEST(TqRespDataBaseTest, PlainAcknowledgementOnTheWire) {
    TqPtclNotifyBatchSync notify;
    auto ack = notify.respondProtocol(TqResponseRegistry());
    ack->initWithNotifyProtocol(notify, TqPtclNotifyBatchSync::kNotifyType);
    ack->orgId = 77;
    ack->setHeaderSeq(40);
    ack->pack();
    EXPECT_EQ(ack->getHeaderAction(), 2);
    EXPECT_EQ(ack->getPtclModelType(), 4201u);
    TqResponsePackage wire;
    ASSERT_TRUE(wire.parsePackageHeader(ack->packageData()));
    wire.parsePackageBodyWithKey({});
    EXPECT_EQ(wire.packageHeader.msgAction, 2);
    EXPECT_EQ(wire.packageHeader.seq, 40);
    EXPECT_EQ(wire.body()->at("stateCode"), 0);
    EXPECT_EQ(wire.body()->at("orgId"), 77);
    // An unset stateDesc is left out of the body, not sent as null.
    EXPECT_FALSE(wire.body()->contains("stateDesc"));
}

TEST(TqRespDataBaseTest, RegistryConvertsNotificationsByCommandCode) {
    TqResponseRegistry registry;
    registry.registerNotifyType<TqPtclNotifyBatchSync>(TqPtclNotifyBatchSync::kNotifyType);
    auto frame = frameWith(R"({"synchType":2})", 0, 4201);
    auto notify = registry.convertNotification(frame);
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->className(), "TqPtclNotifyBatchSync");
    // The cast does no check of its own; it relies on code 4201 being registered for exactly this
    // class.
    EXPECT_EQ(std::static_pointer_cast<TqPtclNotifyBatchSync>(notify)->synchType, 2);
    // The notification shares the frame object instead of copying it, so the two pointers are
    // equal.
    EXPECT_EQ(notify->responsePackage, frame);
    EXPECT_EQ(registry.notifyClassName(4201), "TqPtclNotifyBatchSync");

    // A code without a registration gives null and no class name, so callers have to test the
    // result.
    EXPECT_EQ(registry.convertNotification(frameWith("{}", 0, 9999)), nullptr);
    EXPECT_EQ(registry.notifyClassName(9999), std::nullopt);
}

}  // namespace
