/*
 * Checks the manager as a registry of services and transfer managers, and then the answering
 * pattern of a service, shown on account operations. The fixture, shared with the account tests,
 * supplies the manager, the account service and a transport that keeps what is sent, so a test can
 * read a packet's body and answer it by index. Three endings are told apart: no route gives -13 at
 * once on the caller's thread, a server answer arrives on the response queue, and a request
 * dropped unanswered gives -12.
 */
#include "TqProtocol/Base/TqServiceManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "TqProtocol/Account/TqAccountTestSupport.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqFakeServiceManagerDelegate.h"

namespace {

class TqReqTestOther final : public TqService {
public:
    static constexpr std::string_view getName() { return "TqReqTestOther"; }
    using TqService::TqService;
    // The key is available both without an object and through the virtual call. Returning
    // getName() here keeps the two from drifting apart, which would make the service unfindable
    // under one of them.
    std::string_view serviceName() const override { return getName(); }
};

using TqServiceManagerTest = TqAccountTest;

TEST_F(TqServiceManagerTest, RegistryAnswersOneServicePerKey) {
    ASSERT_TRUE(account_);
    // The cast goes to the protocol base first, because a base part of an object may lie at
    // another address than the object itself.
    EXPECT_EQ(manager_.getAccountServiceProtocol().get(),
              static_cast<TqAccountServiceProtocol*>(account_.get()));
    EXPECT_EQ(manager_.findServiceByName("TqReqAccount"), account_);
    EXPECT_EQ(manager_.findServiceByName("TqReqNotice"), nullptr);

    auto first = std::make_shared<TqReqTestOther>(transport_);
    auto second = std::make_shared<TqReqTestOther>(transport_);
    manager_.addService(first);
    manager_.addService(second);
    EXPECT_EQ(manager_.findService<TqReqTestOther>(), second) << "same key replaces";
    EXPECT_EQ(&manager_.getPtclNotifyProtocol(), &dispatch_);
}

TEST_F(TqServiceManagerTest, OneTransferManagerPerDomainAndNoneForAnEmptyDomain) {
    auto alpha = manager_.getResNetMgr("alpha.example");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(manager_.getResNetMgr("alpha.example"), alpha);
    EXPECT_NE(manager_.getResNetMgr("beta.example"), alpha);
    EXPECT_EQ(manager_.getResNetMgr(""), nullptr);

    TqServiceManager bare(transport_, dispatch_);
    // The same domain works on manager_ above, so the null comes from the missing factory and not
    // from the name.
    EXPECT_EQ(bare.getResNetMgr("alpha.example"), nullptr) << "no factory installed yet";
}

TEST_F(TqServiceManagerTest, TwoThreadsAskingForANewDomainGetOneManager) {
    std::shared_ptr<TqResNetMgrProtocol> a;
    std::shared_ptr<TqResNetMgrProtocol> b;
    std::thread one([&] { a = manager_.getResNetMgr("gamma.example"); });
    std::thread two([&] { b = manager_.getResNetMgr("gamma.example"); });
    // Both pointers are written on other threads, so they may be read only after the joins.
    one.join();
    two.join();
    EXPECT_EQ(a, b);
}

// The client record of an account packet carries the version that the
// manager's own delegate answers, not a process-wide one.
TEST_F(TqServiceManagerTest, AccountPacketsCarryTheVersionOfTheManagersDelegate) {
    auto delegate = std::make_shared<TqFakeServiceManagerDelegate>();
    delegate->updateEdition = 2;
    manager_.setDelegate(delegate);
    TqServiceManager other(transport_, dispatch_);
    EXPECT_EQ(other.delegate(), nullptr);
    loggedIn("alpha.example");
    account_->queryOnlineStatusByUserUniId("alpha.example", "u2", nullptr);
    // The delegate is removed before the packet is looked at, so the version must have been put
    // into the body when the request was made.
    manager_.setDelegate({});
    const auto sent = transport_->sent();
    ASSERT_EQ(sent.size(), 1u);
    const auto& info = sent[0].body["clientInfo"];
    EXPECT_EQ(info["versionMajor"], "4.0.4");
    EXPECT_EQ(info["edition"], 2);
}

// The service pattern, on one operation of the account service.
TEST_F(TqServiceManagerTest, NoRouteIsAnsweredAtOnceOnTheCallersThreadWithMinus13) {
    TqAnswer<TqRespQueryOnlineStatusByUserUniId> answer;
    // No login came before this call, so the domain has no route. The callback has to run before
    // the call returns, and nothing may reach the transport.
    account_->queryOnlineStatusByUserUniId("nowhere.example", "u1", answer.callback());
    ASSERT_TRUE(answer.answered()) << "synchronously";
    EXPECT_TRUE(answer.onCallerThread());
    auto response = answer.get();
    EXPECT_EQ(response->stateCode, -13);
    EXPECT_FALSE(response->stateDesc);
    EXPECT_FALSE(response->responsePackage);
    EXPECT_TRUE(transport_->sent().empty());
}

TEST_F(TqServiceManagerTest, AnswerArrivesOnceOnTheResponseQueueConvertedToTheOperationsClass) {
    loggedIn("alpha.example");
    TqAnswer<TqRespQueryOnlineStatusByUserUniId> answer;
    account_->queryOnlineStatusByUserUniId("alpha.example", "u2", answer.callback());
    EXPECT_FALSE(answer.answered());
    ASSERT_EQ(transport_->sent().size(), 1u);
    EXPECT_EQ(transport_->sent()[0].body["userUniId"], "u2");
    EXPECT_EQ(transport_->sent()[0].body["sessionId"], "session-1");

    ASSERT_TRUE(transport_->answer(
        0, {{"stateCode", 0}, {"lastLoginTime", "t"}, {"onlineClientTypes", {1, 3}}}));
    EXPECT_FALSE(transport_->answer(0, {{"stateCode", 0}})) << "a second answer is refused";
    auto response = answer.get();
    // Lets work that is still queued finish before the calls are counted; otherwise a late second
    // callback would go unnoticed.
    settle();
    EXPECT_EQ(answer.calls(), 1);
    EXPECT_TRUE(answer.onResponseQueue());
    EXPECT_EQ(response->stateCode, 0);
    EXPECT_EQ(response->onlineClientTypes, (std::vector<std::int64_t>{1, 3}));
    ASSERT_TRUE(response->responsePackage);
}

TEST_F(TqServiceManagerTest, RequestDroppedByTheTransportIsAnsweredMinus12) {
    loggedIn("alpha.example");
    auto dropping = std::make_shared<TqFakeServiceTransport>();
    // Copies the route of the logged-in organisation, so the request gets past the route check and
    // fails only by being dropped.
    dropping->addRoute(transport_->findOrganization("alpha.example"));
    TqAnswer<TqRespQueryThirdPartyAppList> answer;
    {
        // The inner scope ends the service before the transport is reset, so that the service
        // cannot keep the transport and its package alive.
        TqReqAccount account(dropping, nullptr);
        account.queryThirdPartyAppListWithOrg("alpha.example", answer.callback());
    }
    dropping.reset();  // the package goes with its connection, unanswered
    auto response = answer.get();
    EXPECT_EQ(response->stateCode, -12);
    EXPECT_EQ(response->stateDesc, "网络超时");
}

}  // namespace
