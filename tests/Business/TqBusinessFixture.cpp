/*
 * Builds the environment that business-layer tests run in: a temporary home, virtual clock, fake
 * network and transport, and recorders for the shell, sounds and batch sync runs. SetUp wires the
 * service stack from the transport upwards, then makeManager hands those pieces to a TqBuzManager.
 * The account helpers work through that manager, so makeManager has to come before them. Requests
 * go to the fake transport, whose events transportCount reads back, while sync runs stay pending
 * until something finishes them.
 */
#include "Business/TqBusinessFixture.h"

#include "TqDB/TqPlatform.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/SyncService/TqSyncService.h"

// Writes the request to the shared record and parks the callback without calling it, so the run
// stays open. For synchType 2 the entry ends in ":2". A second call overwrites the parked
// callback, and batchSync must not be null.
void TqRecordingSyncTask::startNotifyBatchSync(std::shared_ptr<LocalOrganization> org,
                                               std::shared_ptr<TqPtclNotifyBatchSync> batchSync,
                                               Callback cb) {
    record_.note("batchSync:" + record_.describe(org) + ":" + std::to_string(batchSync->synchType));
    cb_ = std::move(cb);
}

void TqBusinessTest::SetUp() {
    // The base goes first because the paths below are built from home().
    TqTestHome::SetUp();
    clock_ = std::make_unique<TqScopedVirtualClock>();
    network_ = std::make_shared<TqFakeNetworkMonitor>();
    TqNetworkMonitor::install(network_);
    transport_ = std::make_shared<TqFakeServiceTransport>();
    // The dispatcher is given the registry by reference, and the service manager the dispatcher,
    // so they are built in that order.
    registry_ = std::make_unique<TqResponseRegistry>();
    dispatch_ = std::make_unique<TqPtclNotifyDispatch>(transport_, *registry_);
    dispatch_->registeNotifyProtocol();
    serviceManager_ = std::make_unique<TqServiceManager>(transport_, *dispatch_);
    TqReqAccount::registerWith(*serviceManager_);
    TqSyncService::registerWith(*serviceManager_);
    platMgr_ =
        std::make_unique<TqPlatMgr>(TqUserDefaults::standard(), (home() / ".local/share").string());
    credentials_ = std::make_unique<TqCredentialFile>(home() / ".config/Tuqora/credentials.json");
    shell_ = std::make_shared<TqRecordingShell>();
    sounds_ = std::make_shared<TqRecordingSoundPlayer>();
}

void TqBusinessTest::TearDown() {
    // Runs still open end, so that their tasks go.
    for (const auto& task : syncTasks()) {
        if (task) {
            task->finish(-1);
        }
    }
    transport_->releaseAll();
    settle();
    // The environment carries raw pointers to fixture members and a lambda capturing this, so the
    // manager is let go while they still exist. This drops only the fixture's reference; a test
    // that keeps its own copy prolongs the manager's life.
    manager_.reset();
    settle();
    TqNetworkMonitor::install(nullptr);
    TqTestHome::TearDown();
}

std::shared_ptr<TqBuzManager> TqBusinessTest::makeManager(
    const std::function<void(TqBuzEnvironment&)>& adjust) {
    TqBuzEnvironment environment;
    environment.serviceManager = serviceManager_.get();
    environment.defaults = &TqUserDefaults::standard();
    environment.platMgr = platMgr_.get();
    environment.credentials = credentials_.get();
    environment.unread = &unread_;
    environment.shell = shell_;
    environment.sounds = sounds_;
    environment.soundsFolder = home() / "sounds";
    environment.extraInfoFile = home() / "TqExtraInfo.json";
    environment.makeSyncTask = [this] {
        auto task = std::make_shared<TqRecordingSyncTask>(*shell_, *platMgr_);
        std::lock_guard lock(tasksMutex_);
        // tasks_ holds weak references, so the fixture never keeps a run alive; the returned
        // pointer does.
        tasks_.push_back(task);
        return task;
    };
    environment.onPartCreated = [this](std::string_view name) { created_.emplace_back(name); };
    // Runs after the defaults are filled in, so a test can replace any of them. An empty function
    // is skipped.
    if (adjust) {
        adjust(environment);
    }
    manager_ = TqBuzManager::create(std::move(environment));
    return manager_;
}

void TqBusinessTest::settle() {
    // Executor work can post to the main loop and the reverse, so one pass may leave new work
    // behind; three rounds cover short chains of such hand-overs.
    for (int round = 0; round < 3; ++round) {
        TqExecutor::waitForIdle(std::chrono::seconds(10));
        TqTestMainLoop::shared().drain();
    }
}

std::shared_ptr<TqOrganization> TqBusinessTest::profile(const std::string& domain,
                                                        const std::string& userUniId) {
    auto org = TqOrganization::organizationWithDomain(domain);
    org->updateInfo([&](TqOrgServerInfo& info) {
        info.orgId = 10001;
        info.serverIp = "127.0.0.1";
        info.serverPort = 62715;
        // Password logins go only over a protected connection.
        info.serverAttr.enableSSL = 1;
    });
    TqOrgSession session;
    session.userUniId = userUniId;
    session.sessionId = "session-" + domain;
    session.sessionKey = tq::Bytes(16, 0x5a);
    org->setSession(session);
    transport_->addRoute(org);
    return org;
}

// Results follow the order of domains, and a domain given twice yields two entries.
std::vector<std::shared_ptr<LocalOrganization>> TqBusinessTest::accounts(
    const std::vector<std::string>& domains) {
    std::vector<std::shared_ptr<TqOrganization>> profiles;
    for (const auto& domain : domains) {
        profiles.push_back(profile(domain));
    }
    manager_->organizationMgr().setOrganizations(profiles);
    std::vector<std::shared_ptr<LocalOrganization>> result;
    for (const auto& domain : domains) {
        result.push_back(manager_->organizationMgr().getLocalOrganizaton(domain));
    }
    return result;
}

std::shared_ptr<LocalOrganization> TqBusinessTest::onlineAccount(const std::string& domain) {
    auto org = manager_->organizationMgr().getLocalOrganizaton(domain);
    if (!org) {
        std::vector<std::shared_ptr<TqOrganization>> profiles;
        // The known profiles are passed along with the new one, so setOrganizations gets the full
        // list and not just the addition.
        for (const auto& known : manager_->organizationMgr().allOrganizations()) {
            profiles.push_back(known->organization());
        }
        profiles.push_back(profile(domain));
        manager_->organizationMgr().setOrganizations(profiles);
        org = manager_->organizationMgr().getLocalOrganizaton(domain);
    }
    org->updateUserStatus(LocalOrganization::kOnline);
    return org;
}

std::shared_ptr<TqPlatform> TqBusinessTest::openStore(
    const std::shared_ptr<LocalOrganization>& org) {
    // The login mobile is set before the platform is created. The result is null when creation
    // fails, and the after-login step is then skipped.
    platMgr_->setLoginMobile("13800000001");
    auto platform = platMgr_->createPlatformWithOrg(org->organization());
    if (platform) {
        platform->afterPlatformLogin();
    }
    return platform;
}

std::vector<std::shared_ptr<TqRecordingSyncTask>> TqBusinessTest::syncTasks() const {
    std::lock_guard lock(tasksMutex_);
    std::vector<std::shared_ptr<TqRecordingSyncTask>> tasks;
    for (const auto& task : tasks_) {
        // A run that has already gone gives a null entry, so positions still match creation order;
        // callers must check for null.
        tasks.push_back(task.lock());
    }
    return tasks;
}

int TqBusinessTest::transportCount(const std::string& prefix) const {
    int n = 0;
    for (const auto& event : transport_->events()) {
        // rfind with position 0 can match only at the start: "send" counts "send:1" but not
        // "resend:1". An empty prefix counts every event.
        n += event.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}
