#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "Platform/TqClock.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/Util/TqQueue.h"
#include "support/TqFakeServiceTransport.h"
#include "support/TqServiceAnswer.h"

// A domain's transfer manager that notes its cancellation in the
// transport's order of events.
class TqFakeResNetMgr final : public TqResNetMgrProtocol {
public:
    TqFakeResNetMgr(std::shared_ptr<TqFakeServiceTransport> transport, std::string domain)
        : transport_(std::move(transport)), domain_(std::move(domain)) {}
    void cancelAllUploadAndDownload() override { transport_->note("cancel:" + domain_); }
    void responseFromUrl(const std::string&, UrlResponse cb) override {
        cb(-13, "网络异常", nullptr);
    }

private:
    std::shared_ptr<TqFakeServiceTransport> transport_;
    std::string domain_;
};

// A service manager over a fake hub and pool, on a virtual clock, with
// the account service and a transfer manager per domain.
class TqAccountTest : public ::testing::Test {
protected:
    using json = nlohmann::ordered_json;

    void SetUp() override {
        // The development certificate seals native ids and passwords.
        ::setenv("TQ_SERVER_CERT", TQ_RESOURCES_DIR "/server-cert.pem", 1);
        dispatch_.registeNotifyProtocol();
        manager_.setResNetMgrFactory([transport = transport_](const std::string& domain) {
            return std::make_shared<TqFakeResNetMgr>(transport, domain);
        });
    }

    void TearDown() override {
        transport_->releaseAll();
        settle();
    }

    std::shared_ptr<TqOrganization> organization(const std::string& domain,
                                                 std::int32_t encryptType = 3) {
        auto org = TqOrganization::organizationWithDomain(domain);
        org->updateInfo([&](TqOrgServerInfo& info) {
            info.orgId = 10001;
            info.serverIdentity = "alpha-01";
            info.serverAttr.encryptType = encryptType;
        });
        return org;
    }
    // A route with a session, as after a login.
    std::shared_ptr<TqOrganization> loggedIn(const std::string& domain) {
        auto org = organization(domain);
        TqOrgSession session;
        session.userUniId = "u20001";
        session.sessionId = "session-1";
        session.sessionKey = tq::Bytes(16, 0x5a);
        org->setSession(session);
        transport_->addRoute(org);
        return org;
    }
    // Lets every answer already posted run.
    static void settle() { TqExecutor::waitForIdle(std::chrono::seconds(5)); }

    TqScopedVirtualClock clock_;
    std::shared_ptr<TqFakeServiceTransport> transport_ = std::make_shared<TqFakeServiceTransport>();
    TqResponseRegistry registry_;
    TqPtclNotifyDispatch dispatch_{transport_, registry_};
    TqServiceManager manager_{transport_, dispatch_};
    std::shared_ptr<TqReqAccount> account_ = [this] {
        TqReqAccount::registerWith(manager_);
        return manager_.getAccountService();
    }();
};
