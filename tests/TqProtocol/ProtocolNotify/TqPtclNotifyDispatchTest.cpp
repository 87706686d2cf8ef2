/*
 * Follows a notification from an incoming frame through the class lookup by code, an optional
 * consent check and the registered handler, to the acknowledgement recorded by the fake transport.
 * The fixture gives one domain a route and a session and registers three notification codes, so a
 * dispatching test only adds a handler and feeds in a frame. Results are read right after the
 * dispatch call, so the tests rely on the handler and the acknowledgement being finished before
 * that call returns.
 */
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqFakeServiceTransport.h"

using json = nlohmann::ordered_json;

// A notification of another area, with an acknowledgement of its own that
// copies a field, and one without. An acknowledgement is found by the
// notification's class name (TqPtclNotify… answered by TqRespNotify…).
class TqPtclNotifyDispatchMessage : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyDispatchMessage, TqPtclNotifyDataBase);
    std::uint64_t serverId = 0;
};
class TqRespNotifyDispatchMessage : public TqRespNotifyPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespNotifyDispatchMessage, TqRespNotifyPackage);
    std::uint64_t userMessageId = 0;
    // The base call fills in the common part first, then the override adds its own field. The cast
    // to a reference throws std::bad_cast if this acknowledgement is ever paired with another
    // notification class, so a wrong pairing cannot pass quietly.
    void initWithNotifyProtocol(const TqPtclNotifyDataBase& notify, std::uint32_t code) override {
        TqRespNotifyPackage::initWithNotifyProtocol(notify, code);
        userMessageId = dynamic_cast<const TqPtclNotifyDispatchMessage&>(notify).serverId;
    }
};
// No class named TqRespNotifyTestQun exists here, so this notification falls back to the plain
// acknowledgement.
class TqPtclNotifyTestQun : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyTestQun, TqPtclNotifyDataBase);
};
TQ_JSON_FIELDS(TqPtclNotifyDispatchMessage, serverId);
TQ_JSON_FIELDS(TqRespNotifyDispatchMessage, userMessageId);
TQ_JSON_FIELDS(TqPtclNotifyTestQun);

namespace {

constexpr const char* kDomain = "alpha.example";

class TqPtclNotifyDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The acknowledgement carries the sessionId of this session, and it goes out only to a
        // domain that has a route, so both must be in place before a test dispatches.
        auto org = TqOrganization::organizationWithDomain(kDomain);
        TqOrgSession session;
        session.userUniId = "u1";
        session.sessionId = "s1";
        org->setSession(session);
        transport_->addRoute(org);
        // Registers the layer's own code 4201, which the empty body test dispatches without
        // registering it itself.
        dispatch_.registeNotifyProtocol();
        registry_.registerNotifyType<TqPtclNotifyForceLogout>(TqPtclNotifyForceLogout::kNotifyType);
        registry_.registerNotifyType<TqPtclNotifyDispatchMessage>(5201);
        registry_.registerAcknowledgement<TqRespNotifyDispatchMessage>();
        registry_.registerNotifyType<TqPtclNotifyTestQun>(9205);
    }

    // The code set here selects the notification class in the registry and comes back as the model
    // type of the acknowledgement. The frame has action 1, while its acknowledgement is expected
    // with action 2.
    static std::shared_ptr<TqResponsePackage> notification(std::uint32_t code, json body) {
        auto frame = TqFakeServiceTransport::frame(std::move(body));
        frame->packageHeader.msgAction = 1;
        frame->packageHeader.ptclModelType = code;
        return frame;
    }

    std::shared_ptr<TqFakeServiceTransport> transport_ = std::make_shared<TqFakeServiceTransport>();
    TqResponseRegistry registry_;
    // Must stay below transport_ and registry_: members are built in the order of declaration, and
    // the dispatcher is constructed from both.
    TqPtclNotifyDispatch dispatch_{transport_, registry_};
};

TEST_F(TqPtclNotifyDispatchTest, HandlerRunsOnceThenTheTypedAcknowledgementGoesOut) {
    int calls = 0;
    // Starts at a value the test does not expect, so a handler that never ran cannot look like one
    // that saw nothing sent.
    std::size_t sentDuringHandler = 99;
    dispatch_.registerPtclNotifyBlock<TqPtclNotifyDispatchMessage>(
        [&](const std::string& domain,
            const std::shared_ptr<TqPtclNotifyDispatchMessage>& message) {
            ++calls;
            EXPECT_EQ(domain, kDomain);
            EXPECT_EQ(message->serverId, 900001u);
            sentDuringHandler = transport_->sent().size();
        });
    dispatch_.dispatchPtclNotify(notification(5201, {{"serverId", 900001}}), kDomain);

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sentDuringHandler, 0u) << "acknowledged only after the handler returned";
    const auto sent = transport_->sent();
    // ASSERT rather than EXPECT, because the lines below index sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].domain, kDomain);
    EXPECT_FALSE(sent[0].shortSession);
    EXPECT_FALSE(sent[0].block) << "an acknowledgement waits for no answer";
    EXPECT_EQ(sent[0].package->getHeaderAction(), 2);
    EXPECT_EQ(sent[0].package->getPtclModelType(), 5201u);
    EXPECT_EQ(sent[0].body["stateCode"], 0);
    // Traces the copied field: serverId 900001 is parsed into the notification, and
    // initWithNotifyProtocol moves it to userMessageId.
    EXPECT_EQ(sent[0].body["userMessageId"], 900001);
    EXPECT_EQ(sent[0].body["sessionId"], "s1");
}

TEST_F(TqPtclNotifyDispatchTest, ClassWithoutOwnAcknowledgementGetsThePlainOne) {
    // The handler does nothing but has to be there, since a notification without a handler is not
    // acknowledged at all.
    dispatch_.registerPtclNotifyBlock<TqPtclNotifyTestQun>([](const auto&, const auto&) {});
    dispatch_.dispatchPtclNotify(notification(9205, {{"qunId", 7}}), kDomain);
    const auto sent = transport_->sent();
    ASSERT_EQ(sent.size(), 1u);
    // Compares the exact class name, because a cast alone would also accept a class derived from
    // TqRespNotifyPackage.
    EXPECT_EQ(std::string(dynamic_cast<TqRespNotifyPackage&>(*sent[0].package).className()),
              "TqRespNotifyPackage");
    EXPECT_EQ(sent[0].package->getPtclModelType(), 9205u);
}

TEST_F(TqPtclNotifyDispatchTest, NothingHandledOrAcknowledgedWithoutClassHandlerOrConsent) {
    int calls = 0;
    dispatch_.registerPtclNotifyBlock<TqPtclNotifyForceLogout>(
        [&](const auto&, const auto&) { ++calls; });
    // A check that returns false stops both the handler and the acknowledgement. It is tied to one
    // notification class, here the one sent as 3203 below.
    dispatch_.registerPtclNotifyCheck([](const std::string&, const auto&) { return false; },
                                      TqPtclNotifyForceLogout::jsonClass());

    dispatch_.dispatchPtclNotify(notification(77777, {}), kDomain);                // no class
    // 9205 has a class from SetUp, so only the missing handler can stop it.
    dispatch_.dispatchPtclNotify(notification(9205, {}), kDomain);                 // no handler
    dispatch_.dispatchPtclNotify(notification(3203, {{"reason", "x"}}), kDomain);  // refused
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(transport_->sent().empty());
}

TEST_F(TqPtclNotifyDispatchTest, LaterHandlerReplacesAndDomainWithoutRouteIsNotAcknowledged) {
    std::vector<std::string> calls;
    dispatch_.registerPtclNotifyBlock<TqPtclNotifyForceLogout>(
        [&](const auto&, const auto&) { calls.push_back("first"); });
    // Registering again for the same class drops the first handler instead of adding to it; the
    // comparison with a list of one entry would fail if both ran.
    dispatch_.registerPtclNotifyBlock<TqPtclNotifyForceLogout>(
        [&](const std::string& domain, const std::shared_ptr<TqPtclNotifyForceLogout>& logout) {
            calls.push_back("second:" + domain + ":" + logout->reason.value_or(""));
        });
    // The route is needed for the acknowledgement only, so the handler still runs for a domain
    // without one.
    dispatch_.dispatchPtclNotify(notification(3203, {{"reason", "别处登录"}}), "gone.example");
    EXPECT_EQ(calls, std::vector<std::string>{"second:gone.example:别处登录"});
    EXPECT_TRUE(transport_->sent().empty());
}

// The dispatcher knows the codes of the areas that registered: this layer's
// own (the batch synchronisation), then the account service's, which its
// folder registers.
TEST_F(TqPtclNotifyDispatchTest, KnowsTheCodesOfTheAreasThatRegistered) {
    // Uses a registry of its own, because the fixture's already holds the codes added in SetUp.
    TqResponseRegistry registry;
    TqPtclNotifyDispatch dispatch(transport_, registry);
    dispatch.registeNotifyProtocol();
    EXPECT_EQ(registry.notifyCodes(), std::vector<std::uint32_t>{4201});
    TqServiceManager manager(transport_, dispatch);
    TqReqAccount::registerWith(manager);
    // The codes come back in ascending order, not in order of registration: 3203 was added after
    // 4201 but stands before it.
    EXPECT_EQ(registry.notifyCodes(),
              (std::vector<std::uint32_t>{3203, 4201, 14203, 1002201, 1002202}));
    EXPECT_EQ(registry.notifyClassName(3203), "TqPtclNotifyForceLogout");
}

TEST_F(TqPtclNotifyDispatchTest, EmptyBodyStillReachesTheHandler) {
    std::shared_ptr<TqPtclNotifyBatchSync> received;
    dispatch_.registerPtclNotifyBlock<TqPtclNotifyBatchSync>(
        [&](const auto&, const std::shared_ptr<TqPtclNotifyBatchSync>& sync) { received = sync; });
    auto frame = notification(4201, {});
    // Leaves the frame with its header only, so the class has to be found from the code alone.
    frame->clearBody();
    dispatch_.dispatchPtclNotify(frame, kDomain);
    ASSERT_TRUE(received);
    // With nothing to parse the field keeps its default, and the notification is still
    // acknowledged like any other.
    EXPECT_EQ(received->synchType, 0);
    EXPECT_EQ(transport_->sent().size(), 1u);
}

}  // namespace
