#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "support/TqFakeServiceTransport.h"
#include "support/TqServiceAnswer.h"

// The base fields the pool fills in from the fixtures' one organisation
// (below), as the wire has them after an operation's own fields.
inline const std::string kTqServiceBaseFields =
    R"("sessionId":"session-1","recordDomain":"alpha.example","orgId":10001,"intervals":[])";

// A service of tq_services as the composition root registers it, over a
// fake hub and pool with one route ("alpha.example", organisation 10001,
// session "session-1"), and the checks every service's operations share.
// Header-only: test executables that link tq_services include it.
template <class Service>
class TqServiceFixture : public ::testing::Test {
public:
    using json = nlohmann::ordered_json;
    using Done = std::function<void(std::shared_ptr<TqRespDataBase>)>;

    static constexpr const char* kAlpha = "alpha.example";

    // One operation: how to call it, the packet it must send (its own
    // fields, without the base fields) and the class of its answer.
    struct Operation {
        const char* name;
        std::function<void(Service&, const std::string& org, Done)> call;
        std::uint32_t code;
        std::string body;
        const char* answerClass;
        // The base field, where the operation names the domain itself.
        std::string recordDomain = kAlpha;
    };

    template <class Response>
    static TqRespCallback<Response> forward(Done done) {
        return [done = std::move(done)](std::shared_ptr<Response> response) { done(response); };
    }

protected:
    void SetUp() override {
        tqRegisterServices(manager_);
        service_ = manager_.template findService<Service>();
        ASSERT_NE(service_, nullptr);
        TqOrgSession session;
        session.userUniId = "u20001@alpha.tuqora.test";
        session.sessionId = "session-1";
        transport_->addSessionRoute(kAlpha, 10001, session);
    }
    void TearDown() override {
        transport_->releaseAll();
        TqExecutor::waitForIdle(std::chrono::seconds(5));
    }

    // A server notification of `code` with its body, as a connection hands
    // it to the dispatcher.
    static std::shared_ptr<TqResponsePackage> notification(std::uint32_t code, json body) {
        auto frame = TqFakeServiceTransport::frame(std::move(body));
        frame->packageHeader.msgAction = 1;
        frame->packageHeader.ptclModelType = code;
        return frame;
    }

    // Each operation sends exactly its one packet, in order, on the session
    // connection, with its body as the wire has it (its own fields, then the
    // base fields), and answers once, on the protocol-response queue, with
    // an object of its class.
    void expectEachSendsItsPacket(const std::vector<Operation>& operations) {
        const std::size_t before = transport_->sent().size();
        for (std::size_t i = 0; i < operations.size(); ++i) {
            const auto& op = operations[i];
            SCOPED_TRACE(op.name);
            TqAnswer<TqRespDataBase> answer;
            op.call(*service_, kAlpha, answer.callback());
            const auto sent = transport_->sent();
            const std::size_t index = before + i;
            ASSERT_EQ(sent.size(), index + 1) << "one packet";
            EXPECT_EQ(sent[index].package->getPtclModelType(), op.code);
            EXPECT_EQ(sent[index].package->getHeaderAction(), 1);
            EXPECT_FALSE(sent[index].shortSession);
            const std::string base = R"("sessionId":"session-1","recordDomain":")" +
                                     op.recordDomain + R"(","orgId":10001,"intervals":[])";
            EXPECT_EQ(sent[index].body.dump(),
                      "{" + op.body + (op.body.empty() ? "" : ",") + base + "}");
            EXPECT_FALSE(answer.answered());
            transport_->answer(index, {{"stateCode", 0}});
            const auto response = answer.get();
            EXPECT_EQ(response->stateCode, 0);
            EXPECT_EQ(response->className(), op.answerClass);
            EXPECT_TRUE(answer.onResponseQueue());
            EXPECT_EQ(answer.calls(), 1);
        }
    }

    // Without a route each operation answers -13, without a description,
    // on the caller's thread before it returns, and sends nothing.
    void expectEachAnswersMinus13WithoutARoute(const std::vector<Operation>& operations) {
        const std::size_t before = transport_->sent().size();
        for (const auto& op : operations) {
            SCOPED_TRACE(op.name);
            TqAnswer<TqRespDataBase> answer;
            op.call(*service_, "gone.example", answer.callback());
            ASSERT_TRUE(answer.answered()) << "before the call returned";
            EXPECT_TRUE(answer.onCallerThread());
            EXPECT_EQ(answer.get()->stateCode, -13);
            EXPECT_EQ(answer.get()->stateDesc, std::nullopt);
            EXPECT_EQ(answer.get()->className(), op.answerClass);
        }
        EXPECT_EQ(transport_->sent().size(), before);
    }

    TqScopedVirtualClock clock_;
    std::shared_ptr<TqFakeServiceTransport> transport_ = std::make_shared<TqFakeServiceTransport>();
    TqResponseRegistry registry_;
    TqPtclNotifyDispatch dispatch_{transport_, registry_};
    TqServiceManager manager_{transport_, dispatch_};
    std::shared_ptr<Service> service_;
};
