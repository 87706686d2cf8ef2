/*
 * Builds the buses of the business layer, hands them to one another and carries an organisation
 * through login, sync, reconnect, exit and logout across them. init() makes the parts in
 * dependency order and sets ready_ last, because the service manager may call its delegate methods
 * here before that. Socket changes are matched to an organisation by domain; they start a
 * reconnect or count a failure, and too many failures lead to the reconnect dialog. Callbacks that
 * outlive a call hold the manager weakly, and organisation work that was queued or waited for an
 * answer first checks with isListed that the organisation is still the listed one.
 */
#include "Business/TqBuzManager.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "Business/ClientServerSyncTask.h"
#include "Business/Conversation/TqConversationBus.h"
#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Document/TqDocumentBus.h"
#include "Business/Document/TqFavoriteBus.h"
#include "Business/Group/TqActivityBus.h"
#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqContactBus.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/Resource/TqResourceBus.h"
#include "Business/ShellHooks.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqCore.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Platform/SoundPlayer.h"
#include "Platform/TqCredentialStore.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqMainBundle.h"
#include "Platform/TqPushTokenProvider.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyProtocol.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// The states onSocketStateChange acts on for an organisation; another value is logged there and
// changes nothing.
constexpr std::int32_t kSocketConnecting = 1;
constexpr std::int32_t kSocketConnected = 2;
constexpr std::int32_t kSocketClosed = 3;
// Failures counted up to this many are let be; the next one closes.
constexpr std::int32_t kFailuresTolerated = 9;

// Shown to the user as they stand: the network failed and the connection was dropped, then the
// choices reconnect and exit.
constexpr const char* kReconnectInfo = "网络异常，连接已断开";
constexpr const char* kReconnectButton = "重连";
constexpr const char* kExitButton = "退出";

// Guards g_installedShell between installShell and the building of the manager in share().
std::mutex g_installMutex;
TqBuzManager::Shell g_installedShell;

// What the message bus asks of its neighbours.
TqUserMessageBus::Peers userMessagePeers(const TqBuzEnvironment& environment,
                                         const std::weak_ptr<TqBuzManager>& manager) {
    TqUserMessageBus::Peers peers;
    // The peers look the manager up when they are called, so the message bus does not keep it
    // alive. Once the manager is gone this one drops its callback unanswered, while the three
    // below report a network error.
    peers.queryUserDialog = [manager](std::vector<std::string> dialogIds,
                                      std::shared_ptr<LocalOrganization> org,
                                      TqUserMessageBus::DialogsCallback cb) {
        if (auto self = manager.lock()) {
            self->conversationBuz().queryUserDialog(std::move(dialogIds), org, std::move(cb));
        }
    };
    peers.queryQunMember = [manager](std::string userUniId, std::string dialogId,
                                     std::shared_ptr<LocalOrganization> org,
                                     TqUserMessageBus::MemberCallback cb) {
        auto self = manager.lock();
        if (!self) {
            // The error is posted to the main queue rather than given inside the call.
            TqQueue::dispatchOnMainQueue([cb = std::move(cb)] {
                cb(std::nullopt, tq::kStateNetworkError, tq::kStateNetworkErrorText);
            });
            return;
        }
        self->groupBuz().queryQunMember(
            userUniId, dialogId, org,
            [cb = std::move(cb)](std::optional<TqModelGroupMember> member, std::int32_t code,
                                 std::optional<std::string> desc) {
                // The group bus may give no description; the message bus's callback takes a plain
                // string, so a missing one becomes "".
                cb(std::move(member), code, desc.value_or(""));
            });
    };
    peers.uploadResourceInfo = [manager](TqModelResourceInfo info,
                                         std::shared_ptr<LocalOrganization> org,
                                         TqUserMessageBus::UploadFinish finish,
                                         TqUserMessageBus::UploadProgress progress) {
        auto self = manager.lock();
        if (!self) {
            TqQueue::dispatchOnMainQueue([finish = std::move(finish)] {
                finish(tq::kStateNetworkError, std::string(tq::kStateNetworkErrorText));
            });
            return;
        }
        // The resource bus also answers with the resource info, which the message bus's finish
        // callback does not take, so it is dropped here.
        self->resourceBuz().uploadResourceInfo(
            std::move(info), org,
            [finish = std::move(finish)](std::int32_t code, std::optional<std::string> desc,
                                         const TqModelResourceInfo&) {
                finish(code, std::move(desc));
            },
            std::move(progress));
    };
    peers.responseFromUrl = [manager](std::string url, std::shared_ptr<LocalOrganization> org,
                                      TqResNetMgrProtocol::UrlResponse cb) {
        if (auto self = manager.lock()) {
            self->resourceBuz().responseFromUrl(url, org, std::move(cb));
        } else if (cb) {
            // Unlike the two errors above, this one is given in place, on the caller's thread,
            // before the call returns.
            cb(tq::kStateNetworkError, std::nullopt, nullptr);
        }
    };
    peers.abstractMessage = environment.abstractMessage;
    return peers;
}

// What the conversation bus asks of the group bus, made after it.
TqConversationBus::Peers conversationPeers(const std::weak_ptr<TqBuzManager>& manager) {
    // init() makes the group bus after the conversation bus, so it cannot be passed by reference.
    // These functions fetch it through the manager on each call and must not be called before
    // init() has made it.
    TqConversationBus::Peers peers;
    peers.queryQunList = [manager](std::vector<std::string> dialogIds,
                                   std::shared_ptr<LocalOrganization> org) {
        if (auto self = manager.lock()) {
            self->groupBuz().queryQunListWithDialogIds(dialogIds, org, {});
        }
    };
    peers.removeDialogs = [manager](const std::vector<std::string>& dialogIds,
                                    const std::string& domain) {
        auto self = manager.lock();
        // False also stands for a manager that is gone: nothing was removed then.
        return self && self->groupBuz().store().dealRemoveGroups(dialogIds, domain);
    };
    return peers;
}

}  // namespace

// --- Creation --------------------------------------------------------------------

TqBuzEnvironment TqBuzEnvironment::standard(std::shared_ptr<ShellHooks> shell,
                                            std::shared_ptr<SoundPlayer> sounds) {
    TqBuzEnvironment environment;
    // The process's owner of its objects has registered every area's
    // service before any bus asks for one.
    TqCore& core = TqCore::shared();
    // The pointers up to unread are borrowed, not owned: what they point to must outlive the
    // manager built from this environment.
    environment.serviceManager = &core.serviceManager();
    environment.defaults = &core.defaults();
    environment.platMgr = &core.platMgr();
    environment.credentials = &TqCredentialStore::standard();
    environment.unread = &TqUnReadCalculator::share();
    environment.shell = std::move(shell);
    environment.sounds = std::move(sounds);
    environment.pushTokens = std::make_shared<TqNoPushTokenProvider>();
    environment.soundsFolder = TqMainBundle::resourcesDirectory();
    environment.extraInfoFile = TqGlobalSettingsBus::defaultExtraInfoFile();
    return environment;
}

// Must run before the first share() to have an effect there: a manager that is already built keeps
// the shell it was given.
void TqBuzManager::installShell(Shell shell) {
    std::lock_guard lock(g_installMutex);
    g_installedShell = std::move(shell);
}

void TqBuzManager::installShell(std::shared_ptr<ShellHooks> shell,
                                std::shared_ptr<SoundPlayer> sounds) {
    // Replaces the whole installed shell, so a notifier or abstractMessage from an earlier call is
    // cleared as well.
    installShell(Shell{std::move(shell), std::move(sounds), nullptr, nullptr});
}

TqBuzManager& TqBuzManager::share() {
    // Answers and notifications may reach the manager until the process's
    // core ends, and its buses point into that core: it lives exactly as
    // long.
    return TqCore::shared().business([] {
        // Held until create() has returned. Nothing that runs while the manager is being built may
        // call installShell, since the mutex is not recursive and the same thread would lock it
        // twice.
        std::lock_guard lock(g_installMutex);
        auto environment =
            TqBuzEnvironment::standard(g_installedShell.hooks, g_installedShell.sounds);
        environment.notifier = g_installedShell.notifier;
        environment.abstractMessage = g_installedShell.abstractMessage;
        return create(std::move(environment));
    });
}

std::shared_ptr<TqBuzManager> TqBuzManager::create(TqBuzEnvironment environment) {
    // init() is a separate step because weak_from_this() yields an empty pointer inside the
    // constructor; it works only once the shared_ptr owns the object.
    std::shared_ptr<TqBuzManager> manager(new TqBuzManager(std::move(environment)));
    manager->init();
    return manager;
}

// folders_ and shell_ read environment_, so the class must declare environment_ before them.
// platMgr must not be null. A missing shell is replaced by one without a host, so shell_ is never
// null and callers need no check.
TqBuzManager::TqBuzManager(TqBuzEnvironment environment)
    : environment_(std::move(environment)),
      folders_(*environment_.platMgr),
      shell_(environment_.shell ? environment_.shell : std::make_shared<TqNoShellHooks>()) {}

// Defined here, where the parts' headers are included: the unique_ptr members need complete types
// to delete them.
TqBuzManager::~TqBuzManager() = default;

// A part must be made after those it takes by reference: the account bus after the global
// settings, the message bus after the settings and the organisation manager, the document bus
// after the resource bus and the organisation manager. Moving a line up past one of these would
// dereference a null pointer.
void TqBuzManager::init() {
    TqBuzEnvironment& env = environment_;
    // From here on the service manager can call back while parts are still missing, which is why
    // the delegate methods that use a part ask ready() first.
    env.serviceManager->setDelegate(weak_from_this());

    // Each part, then the note that it exists (for the tests of the order).
    const auto make = [&env]<class Part>(std::unique_ptr<Part>& part, std::string_view className,
                                         auto&&... args) {
        part = std::make_unique<Part>(std::forward<decltype(args)>(args)...);
        if (env.onPartCreated) {
            env.onPartCreated(className);
        }
    };
    make(globalSettingsBuz_, "TqGlobalSettingsBus", *env.defaults, *env.platMgr, *env.credentials,
         env.sounds, env.soundsFolder, env.extraInfoFile);
    make(accountBuz_, "TqAccountBus", *env.serviceManager, *globalSettingsBuz_, *env.platMgr,
         weak_from_this());
    make(conversationBuz_, "TqConversationBus", *env.serviceManager, *env.platMgr,
         conversationPeers(weak_from_this()));
    // A factory already in the environment is kept. The default has to be in place before the
    // contact bus is made, which is handed it below. It uses the buses when it runs, not now, so
    // it may name ones that are made later.
    if (!env.makeSyncTask) {
        // Nameless conversations of a run get their names through the
        // conversation bus, while the manager lives.
        env.makeSyncTask = [weak = weak_from_this(), serviceManager = env.serviceManager,
                            platMgr = env.platMgr] {
            ClientServerSyncTask::Parts parts;
            parts.serviceManager = serviceManager;
            parts.platMgr = platMgr;
            parts.queryUserDialog = [weak](std::vector<std::string> dialogIds,
                                           std::shared_ptr<LocalOrganization> org) {
                if (auto self = weak.lock()) {
                    self->conversationBuz_->queryUserDialog(std::move(dialogIds), org);
                }
            };
            // Groups take the group bus's road; a manager already gone
            // stores nothing, and the run says so.
            parts.groupWriter = [weak](const std::vector<TqModelGroup>& groups,
                                       const std::vector<std::string>& removed,
                                       const std::string& domain) {
                auto self = weak.lock();
                if (!self) {
                    return false;
                }
                // Both steps run whatever the first one gives: the removal stands left of &&, so a
                // failed add does not skip it. With added false and the removal successful, the
                // groups are removed and the result is still false.
                const TqGroupStore& store = self->groupBuz_->store();
                const bool added = store.dealAddGroups(groups, domain);
                return store.dealRemoveGroups(removed, domain) && added;
            };
            // Messages take the message bus's road; a task made once the
            // manager is gone has none, and its run reports the loss.
            if (auto self = weak.lock(); self && self->userMsgBuz_) {
                parts.messageWriter = self->userMsgBuz_->syncMessageWriter();
            }
            // Stored under the login mobile of the moment of saving and the domain, the same pair
            // onLoginSuccess reads the config by.
            parts.saveOrgConfig = [weak, platMgr](const nlohmann::ordered_json& config,
                                                  const std::string& domain) {
                auto self = weak.lock();
                return self && self->globalSettingsBuz_->setOrgConfigForMobile(
                                   platMgr->loginMobile(), config, domain);
            };
            return std::make_shared<ClientServerSyncTask>(std::move(parts));
        };
    }
    make(organizationMgr_, "TqOrganizationManager", *globalSettingsBuz_, shell_);
    make(orgBuz_, "TqOrgBus", *env.serviceManager, *env.platMgr);
    make(userMsgBuz_, "TqUserMessageBus", *env.serviceManager, *env.platMgr, *organizationMgr_,
         *globalSettingsBuz_, env.notifier, userMessagePeers(env, weak_from_this()));
    make(resourceBuz_, "TqResourceBus", *env.serviceManager, *env.platMgr);
    // The raw pointer requires organizationMgr_ to outlive the group bus's use of this function. A
    // domain without an organisation gives no user id.
    make(groupBuz_, "TqGroupBus", *env.serviceManager, *env.platMgr,
         [organizations = organizationMgr_.get()](const std::string& domain) {
             auto org = organizations->getLocalOrganizaton(domain);
             return org ? org->userUniId() : std::nullopt;
         });
    make(activityBuz_, "TqActivityBus", *env.serviceManager);
    make(contactBuz_, "TqContactBus", *env.serviceManager, *env.platMgr, env.makeSyncTask);
    make(favoriteBuz_, "TqFavoriteBus", *env.serviceManager);
    make(documentBuz_, "TqDocumentBus", *env.serviceManager, *resourceBuz_, *organizationMgr_);

    // The handlers use the parts, so they are registered after the last one is made.
    registNotifyBatchSyn();
    crossServerObserver_ = TqNotification::observe<TqCrossServerEvent>(
        [weak = weak_from_this()](const TqCrossServerEvent&) {
            if (auto self = weak.lock()) {
                self->notifyCrossServerOrgChanged();
            }
        });
    // Release order makes the parts visible to a thread that reads true with an acquiring load;
    // setting it any earlier would let delegate calls reach null parts.
    ready_.store(true, std::memory_order_release);
    requestDeviceToken();
}

void TqBuzManager::requestDeviceToken() {
    // Push tokens are optional; without a provider no token is ever asked for.
    if (!environment_.pushTokens) {
        return;
    }
    environment_.pushTokens->requestDeviceToken([weak = weak_from_this()](std::string token) {
        if (token.empty()) {
            TQLOG_INFO("no push token");
            return;
        }
        // Storing the token and checking the organisations happen in one main-queue block.
        // Organisations already online are served by checkDeviceToken; one that logs in later is
        // served by dealLoginSuccessOrg.
        TqQueue::dispatchOnMainQueue([weak, token = std::move(token)]() mutable {
            if (auto self = weak.lock()) {
                self->globalSettingsBuz().setDeviceToken(std::move(token));
                self->checkDeviceToken();
            }
        });
    });
}

void TqBuzManager::registNotifyBatchSyn() {
    environment_.serviceManager->getPtclNotifyProtocol()
        .registerPtclNotifyBlock<TqPtclNotifyBatchSync>(
            [weak = weak_from_this()](const std::string& domain,
                                      const std::shared_ptr<TqPtclNotifyBatchSync>& batchSync) {
                // A batch for a domain without an organisation is dropped, as is one that arrives
                // after the manager is gone.
                auto self = weak.lock();
                auto org = self ? self->organizationMgr().getLocalOrganizaton(domain) : nullptr;
                if (!org) {
                    return;
                }
                // Capturing by reference works because startSyncTask calls the function before it
                // returns; what the task keeps for later must be handed to it by value.
                self->startSyncTask([&](ClientServerSyncTask& task, auto done) {
                    task.startNotifyBatchSync(org, batchSync, std::move(done));
                });
            });
}

void TqBuzManager::startSyncTask(
    const std::function<void(ClientServerSyncTask&, std::function<void(std::int32_t)>)>& start) {
    // Only the completion reaches the task, and it lets it go: the task
    // lives exactly until it reports the end of its run.
    auto holder =
        std::make_shared<std::shared_ptr<ClientServerSyncTask>>(environment_.makeSyncTask());
    // The factory may give no task; start is then not called at all.
    if (!*holder) {
        return;
    }
    ClientServerSyncTask& task = **holder;
    // The holder owns the task and the task's completion owns the holder, a ring that reset()
    // breaks. Without the completion the task would stay in memory. The call may destroy the task,
    // so the task must not use its own members afterwards unless something else holds it. A second
    // call does nothing.
    start(task, [holder](std::int32_t) { holder->reset(); });
}

void TqBuzManager::forceSyncData(const std::shared_ptr<LocalOrganization>& org,
                                 std::function<void(std::int32_t)> done) {
    // Puts the caller's callback on the main queue, whichever thread the code comes from, and
    // accepts an empty callback.
    auto answer = [done = std::move(done)](std::int32_t code) {
        if (done) {
            TqQueue::dispatchOnMainQueue([done, code] { done(code); });
        }
    };
    if (!org || org->domain().empty()) {
        TQLOG_ERROR("forceSyncData without organisation skipped");
        answer(tq::kStateNetworkError);
        return;
    }
    TqQueue::dispatchOnServiceQueue([weak = weak_from_this(), org, answer = std::move(answer)] {
        auto self = weak.lock();
        if (!self) {
            answer(tq::kStateNetworkError);
            return;
        }
        const std::string domain = org->domain();
        auto platform = self->environment_.platMgr->platformWithDomain(domain);
        // A missing platform and a missing settings store both end in the else branch, which logs
        // and lets the run go on. The reset stands before the start so that the run does not begin
        // on the old values.
        if (auto* settings = platform ? platform->dbWithClass<TqDBSettings>() : nullptr) {
            settings->setAllValueZero();
        } else {
            TQLOG_ERROR("forceSyncData without store:%s; the run starts all the same",
                        domain.c_str());
        }
        TQLOG_INFO("forceSyncData domain:%s", domain.c_str());
        self->startSyncTask([&](ClientServerSyncTask& task, auto finished) {
            // The task is let go first, then the caller's answer is queued.
            task.startSync(org, [finished = std::move(finished), answer](std::int32_t code) {
                finished(code);
                answer(code);
            });
        });
    });
}

// --- Logins ------------------------------------------------------------------------

bool TqBuzManager::isListed(const std::shared_ptr<LocalOrganization>& org, const char* step) const {
    // Compares the object, not just the domain. If the domain was logged out and another object
    // now stands for it, work queued for the old object is refused, so a late answer cannot change
    // the new login.
    if (org && organizationMgr_->getLocalOrganizaton(org->domain()) == org) {
        return true;
    }
    TQLOG_WARN("%s skipped, organisation logged out: %s", step,
               org ? org->domain().c_str() : "(null)");
    return false;
}

void TqBuzManager::onLoginSuccess(const std::shared_ptr<LocalOrganization>& org,
                                  bool isRefreshMainWindow) {
    if (!isListed(org, "onLoginSuccess")) {
        return;
    }
    const std::string domain = org->domain();
    // True makes this organisation the current one before its window is shown; false only has its
    // chat view created and leaves the current organisation as it is.
    if (isRefreshMainWindow) {
        organizationMgr_->setCurrentOrganizationWithDomain(domain);
        shell().showMainWindow(org);
    } else {
        shell().createChatViewControllerOrg(domain);
    }
    // The config saved by an earlier run is loaded before dealLoginSuccessOrg starts a sync, which
    // may save a newer one.
    if (auto config =
            globalSettingsBuz_->orgConfigForMobile(environment_.platMgr->loginMobile(), domain)) {
        org->organization()->loadOrgConfig(*config);
    }
    dealLoginSuccessOrg(org);
}

void TqBuzManager::onLoginFailed(const std::shared_ptr<LocalOrganization>& org) {
    if (isListed(org, "onLoginFailed")) {
        dealLoginFailedOrg(org);
    }
}

// Shared by a first login and a successful reconnect, so each step must bear being repeated for
// the same organisation.
void TqBuzManager::dealLoginSuccessOrg(const std::shared_ptr<LocalOrganization>& org) {
    org->updateUserStatus(LocalOrganization::kOnline);
    shell().updateOrgOnlineStatus(org);
    // Failures are counted from the last success on; without this, scattered ones would add up and
    // close a working connection.
    org->setFailedCount(0);
    shell().checkNeedUpdateTime();
    accountBuz_->modifyDeviceTokenStatusWithOrg(org);
    startSyncTask(
        [&](ClientServerSyncTask& task, auto done) { task.startSync(org, std::move(done)); });
    conversationBuz_->busLoginSuccessOrg(org);
    userMsgBuz_->busLoginSuccessOrg(org);
}

void TqBuzManager::dealLoginFailedOrg(const std::shared_ptr<LocalOrganization>& org) {
    // The status changes before the shell is told, since the shell gets just the organisation and
    // would otherwise find the old status in it.
    org->updateUserStatus(LocalOrganization::kLoggedOut);
    shell().updateOrgOnlineStatus(org);
}

// --- Connection failures ---------------------------------------------------------------

bool TqBuzManager::checkCloseSocketWithOrg(const std::shared_ptr<LocalOrganization>& org) {
    // Posted whatever the checks below decide: one failure already shows the organisation as
    // logged out, even when the connection is not given up. Queued ahead of the dialog further
    // down.
    TqQueue::dispatchOnMainQueue([weak = weak_from_this(), org] {
        auto self = weak.lock();
        if (self && self->isListed(org, "dealLoginFailedOrg")) {
            self->dealLoginFailedOrg(org);
        }
    });
    // Without a network the failure says nothing about the server, so it is not counted and no
    // dialog comes up.
    if (!CoreUtils::connectedToNetwork()) {
        return false;
    }
    // A count of 9 still returns false; 10 goes on to close the socket, ask for the dialog and
    // return true.
    if (org->addFailedCount() <= kFailuresTolerated) {
        return false;
    }
    const bool isCurrent = organizationMgr_->currentOrganization() == org;
    TQLOG_ERROR("dealLoginFailedOrg:%d, domain:%s", isCurrent ? 1 : 0, org->domain().c_str());
    accountBuz_->closeConnectSocketWithOrg(org);
    TqQueue::dispatchOnMainQueue([weak = weak_from_this(), org] {
        if (auto self = weak.lock()) {
            self->showReconnectDialog(org);
        }
    });
    return true;
}

void TqBuzManager::showReconnectDialog(const std::shared_ptr<LocalOrganization>& org) {
    if (!isListed(org, "reconnect dialog")) {
        return;
    }
    // The user is asked about the current organisation only; another one is exited without a
    // question.
    if (organizationMgr_->currentOrganization() != org) {
        updateUserStatusExitToOrg(org);
        return;
    }
    const std::string domain = org->domain();
    // The order of the buttons matters: the first one is what kAlertFirstButton stands for below,
    // so reconnect must stay in front.
    const std::int32_t answer =
        shell().runInfoAlert("", kReconnectInfo, {kReconnectButton, kExitButton});
    if (answer == ShellHooks::kAlertFirstButton) {
        // The count is already past the limit here. Left as it is, the next single failure would
        // close the connection and bring the dialog back.
        org->setFailedCount(0);
        TQLOG_ERROR("dealLoginFailedOrg Reconnect:%s", domain.c_str());
        startReconnect(org);
        return;
    }
    // Exiting comes before the search, so that the loop looks for a different organisation that is
    // still online. The first one found gets the main window; if there is none, the application
    // ends.
    updateUserStatusExitToOrg(org);
    for (const auto& other : organizationMgr_->allOrganizations()) {
        if (other->isOnline()) {
            TQLOG_ERROR("dealLoginFailedOrg switch:%s", domain.c_str());
            shell().showMainWindow(other);
            return;
        }
    }
    TQLOG_ERROR("dealLoginFailedOrg terminate:%s", domain.c_str());
    shell().enableNewLoginWithExit();
    shell().terminateApp();
}

void TqBuzManager::startReconnect(const std::shared_ptr<LocalOrganization>& org) {
    if (!org || org->isOnline()) {
        return;
    }
    // Set before the request because the answer is judged by it: a failure counts only while the
    // status is still kConnecting.
    org->updateUserStatus(LocalOrganization::kConnecting);
    accountBuz_->reconnectWithOrg(
        org, [weak = weak_from_this(), org](std::shared_ptr<TqRespDataBase> response) {
            auto self = weak.lock();
            // An answer is ignored if the organisation came online another way in the meantime or
            // is no longer listed.
            if (!self || org->isOnline() || !self->isListed(org, "reconnect answer")) {
                return;
            }
            if (response->stateCode == tq::kStateSuccess) {
                self->dealLoginSuccessOrg(org);
            } else if (org->userStatus() == LocalOrganization::kConnecting) {
                // A failure after the account was set to 0 or 3 meanwhile is
                // not this attempt's to count.
                self->checkCloseSocketWithOrg(org);
            }
        });
}

void TqBuzManager::updateUserStatusExitToOrg(const std::shared_ptr<LocalOrganization>& org) {
    // The organisation itself stays in organizationMgr_; its status, its unread numbers and its
    // tab are what change.
    org->updateUserStatus(LocalOrganization::kExited);
    environment_.unread->removeUnReadNumDomain(org->domain());
    shell().removePlatformTabOrg(org);
}

// --- All organisations ------------------------------------------------------------------

void TqBuzManager::logoutAllOrganizations(std::function<void()> allAnswered) {
    const auto orgs = organizationMgr_->allOrganizations();
    // Shared by the answers; the last one tells the caller.
    auto pending = std::make_shared<std::size_t>(orgs.size());
    auto done = std::make_shared<std::function<void()>>(std::move(allAnswered));
    for (const auto& org : orgs) {
        accountBuz_->logoutWithOrg(org, [pending, done](std::shared_ptr<TqRespDataBase>) {
            if (--*pending == 0 && *done) {
                (*done)();
            }
        });
    }
    // No logout means no answer to count down, so the callback is posted directly.
    if (orgs.empty() && *done) {
        TqQueue::dispatchOnMainQueue([done] { (*done)(); });
    }
    // Queued after the logouts have been requested, but it does not wait for their answers: the
    // list may be empty before allAnswered is called.
    TqQueue::dispatchOnMainQueue([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->organizationMgr().removeAllOrgs();
        }
    });
}

void TqBuzManager::checkDeviceToken() {
    for (const auto& org : organizationMgr_->allOrganizations()) {
        // Offline organisations are passed over, as dealLoginSuccessOrg handles the token when
        // they come online.
        if (org->isOnline() && !org->deviceTokenUploaded()) {
            accountBuz_->modifyDeviceTokenStatusWithOrg(org);
        }
    }
}

void TqBuzManager::notifyCrossServerOrgChanged() {
    accountBuz_->queryRealServerList(
        globalSettingsBuz_->phoneNumber(),
        [weak = weak_from_this()](std::shared_ptr<TqRespQueryRealServerList> response) {
            auto self = weak.lock();
            // A failed query leaves the present organisations untouched.
            if (self && response->stateCode == tq::kStateSuccess) {
                self->organizationMgr().setOrganizations(response->serverList);
            }
        });
}

// --- Delegate of the service manager -----------------------------------------------------

void TqBuzManager::onSocketStateChange(std::int32_t state, const std::optional<std::string>& reason,
                                       const std::string& domain) {
    TQLOG_INFO("onSocketStateChange:%d, reason:%s, domain:%s", state,
               reason ? reason->c_str() : "(null)", domain.c_str());
    // Before the parts exist there are no accounts.
    auto org = ready() ? organizationMgr_->getLocalOrganizaton(domain) : nullptr;
    if (!org) {
        // No account means a connection of the login panes; they get the state as an event, and
        // nothing is counted or reconnected.
        TqNotification::post(domain, TqSocketStateEvent{state, reason});
        return;
    }
    // Counted at once on the calling thread, not in the block below, which therefore has no branch
    // for a closed socket. A close before the login is not a failure.
    if (state == kSocketClosed && org->isLogined()) {
        checkCloseSocketWithOrg(org);
    }
    TqQueue::dispatchOnMainQueue([weak = weak_from_this(), org, state] {
        auto self = weak.lock();
        // Checked again because the organisation may have been logged out while the block was
        // waiting.
        if (!self || !org->isLogined() || !self->isListed(org, "onSocketStateChange")) {
            return;
        }
        // A new socket needs the account logged in on it again; startReconnect returns at once if
        // the organisation is already online.
        if (state == kSocketConnected) {
            self->startReconnect(org);
        } else if (state == kSocketConnecting) {
            org->updateUserStatus(LocalOrganization::kConnecting);
        }
    });
}

std::string TqBuzManager::onGetLoginMobile() { return environment_.platMgr->loginMobile(); }

// This and the two below call static functions, so they can answer before init() has made the
// settings bus.
std::string TqBuzManager::onGetVersionMajor() { return TqGlobalSettingsBus::getVersionMajor(); }

std::string TqBuzManager::onGetVersionMin() { return TqGlobalSettingsBus::getVersionMin(); }

std::int32_t TqBuzManager::onGetUpdateEdition() { return TqGlobalSettingsBus::getUpdateEdition(); }

// The application-wide folders, whatever the domain.
std::string TqBuzManager::onGetDownloadTempPathWithDomain(const std::string& domain) {
    // folders_ is made in the constructor, so the path questions need no ready() check.
    return folders_.onGetDownloadTempPathWithDomain(domain);
}

std::string TqBuzManager::onGetDownloadPathWithDomain(const std::string& domain) {
    return folders_.onGetDownloadPathWithDomain(domain);
}

std::string TqBuzManager::onGetImagePathWithDomain(const std::string& domain) {
    return folders_.onGetImagePathWithDomain(domain);
}

std::string TqBuzManager::onGetVoicePathWithDomain(const std::string& domain) {
    return folders_.onGetVoicePathWithDomain(domain);
}

std::string TqBuzManager::onGetEncryptPathWithDomain(const std::string& domain) {
    return folders_.onGetEncryptPathWithDomain(domain);
}

std::string TqBuzManager::onGetDecryptPathWithDomain(const std::string& domain) {
    return folders_.onGetDecryptPathWithDomain(domain);
}

void TqBuzManager::onOutputPtclLog(const std::string& line) {
    // Covers both the choice of the name and the write, so two threads cannot name two files or
    // mix their lines.
    std::lock_guard lock(ptclLogMutex_);
    if (ptclLogFile_.empty()) {
        // One file per launch, named after its first write.
        ptclLogFile_ = environment_.platMgr->logPath() +
                       CoreUtils::toStringDateTime(
                           static_cast<std::uint64_t>(CoreUtils::getLongFormatWithNowDate()),
                           "yyyy-MM-dd HH:mm:ss") +
                       "_tqptcl.log";
    }
    // Opened anew for each line. If opening or writing fails, that line is lost and the next call
    // tries the same file again.
    TqFileAppend file(ptclLogFile_, true);
    if (!file.isOpen() || !file.write(line)) {
        TQLOG_ERROR("protocol log not written: %s", ptclLogFile_.c_str());
    }
}

// ready() must come first: before init() has finished, globalSettingsBuz_ may still be null, and
// the answer is then false.
bool TqBuzManager::isLogPtclBody() { return ready() && globalSettingsBuz_->outPutPtclBody(); }

bool TqBuzManager::isLogLocalFile() { return ready() && globalSettingsBuz_->logLocalFile(); }
