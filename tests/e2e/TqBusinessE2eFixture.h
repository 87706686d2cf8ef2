#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "Business/ClientServerSyncTask.h"
#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Platform/TqCredentialStore.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Util/TqQueue.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"
#include "support/TqFakeUserNotifier.h"
#include "support/TqTestMainLoop.h"

// The business layer over real connections to the dev server: the business
// manager with its account bus, over a client's service manager, with the
// store and settings in the test process's own home. The login panes' part
// (choosing the organisation, reporting the result to the manager) is the
// test's.
class TqBusinessE2eTest : public TqServiceE2eTest {
protected:
    void SetUp() override {
        TqServiceE2eTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        client_ = std::make_unique<TqE2eServiceClient>(dnsCache_);
        const std::filesystem::path home = std::getenv("HOME");
        platMgr_ =
            std::make_unique<TqPlatMgr>(TqUserDefaults::standard(), std::getenv("XDG_DATA_HOME"));
        credentials_ = std::make_unique<TqCredentialFile>(home / ".config/Tuqora/credentials.json");
        TqBuzEnvironment environment;
        environment.serviceManager = &client_->manager();
        environment.defaults = &TqUserDefaults::standard();
        environment.platMgr = platMgr_.get();
        environment.credentials = credentials_.get();
        environment.unread = &unread_;
        environment.soundsFolder = home / "sounds";
        environment.notifier = notifier_;
        // The directory server of the dev server, as a deployment names it.
        environment.extraInfoFile = server_.status().value("clientConfig", std::string());
        if (!synchronises()) {
            environment.makeSyncTask = [platMgr = platMgr_.get()] {
                ClientServerSyncTask::Parts parts;
                parts.platMgr = platMgr;
                return std::make_shared<NoSyncTask>(std::move(parts));
            };
        }
        manager_ = TqBuzManager::create(std::move(environment));
    }

    // False: a login's start-up synchronisation ends at once, storing
    // nothing, for tests that count what their own pushes store.
    virtual bool synchronises() const { return true; }

    class NoSyncTask final : public ClientServerSyncTask {
    public:
        using ClientServerSyncTask::ClientServerSyncTask;
        void startSync(std::shared_ptr<LocalOrganization> org, Callback cb) override {
            // As a run's end does: the list a first login holds for the
            // run's messages loads now, not at the bound the virtual clock
            // never reaches.
            if (org) {
                org->releaseConversationList();
            }
            TqQueue::dispatchOnServiceQueue([cb = std::move(cb)] { cb(-1); });
        }
    };

    void TearDown() override {
        manager_.reset();
        // Answers under way and the work the buses queued still reach the
        // services: they finish before the client's services go.
        TqQueue::ptclRespQueue()->settle("the protocol answers");
        TqQueue::serviceQueue().nativeQueue()->settle("the service queue");
        client_.reset();
        // The synchronisation runs that the logins started answer on their
        // queues until the connections are gone; the store outlives them.
        TqExecutor::waitForIdle(std::chrono::seconds(10));
        TqTestMainLoop::shared().drain();
        TqServiceE2eTest::TearDown();
    }

    TqAccountBus& bus() { return manager_->accountBuz(); }
    TqGlobalSettingsBus& settings() { return manager_->globalSettingsBuz(); }

    // The accounts of the number, as the login pane makes them.
    std::vector<std::shared_ptr<LocalOrganization>> accounts() {
        TqE2eCompletion<TqRespQueryRealServerList> list;
        bus().queryRealServerList(kMobile, list.callback());
        const auto answer = list.get();
        EXPECT_EQ(answer->stateCode, 0) << answer->stateDesc.value_or("");
        manager_->organizationMgr().setOrganizations(answer->serverList);
        return {account(kAlpha), account(kBeta)};
    }
    std::shared_ptr<LocalOrganization> account(const std::string& domain) {
        auto org = manager_->organizationMgr().getLocalOrganizaton(domain);
        EXPECT_TRUE(org) << domain;
        return org;
    }

    // A password login reported to the manager as the pane does.
    std::int32_t logIn(const std::shared_ptr<LocalOrganization>& org, bool current) {
        TqE2eCompletion<TqRespLoginMobilePassword> login;
        bus().login(kMobile, kPassword, std::nullopt, std::nullopt, true, false, org,
                    login.callback());
        const auto code = login.get()->stateCode;
        if (code == 0) {
            manager_->onLoginSuccess(org, current);
        } else {
            manager_->onLoginFailed(org);
        }
        return code;
    }

    std::unique_ptr<TqE2eServiceClient> client_;
    std::unique_ptr<TqPlatMgr> platMgr_;
    std::unique_ptr<TqCredentialFile> credentials_;
    TqUnReadCalculator unread_;
    std::shared_ptr<TqFakeUserNotifier> notifier_ = std::make_shared<TqFakeUserNotifier>();
    std::shared_ptr<TqBuzManager> manager_;
};
