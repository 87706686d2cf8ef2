/*
 * Passes account work from the business layer to the account service: logins, session upkeep,
 * registration, directory queries and the service's pushes. Requests that need an organisation
 * check it first, then travel as a lambda of copied values through dispatchService. Login answers
 * come back through a table of waiting completions, which beginLogin fills and cancelLogin
 * empties; the other completions are wrapped by answerOnMainQueue. A successful login or reconnect
 * opens the organisation's local store before its completion is answered.
 */
#include "Business/TqAccountBus.h"

#include <cstdint>
#include <map>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Account/TqAccountServiceProtocol.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyProtocol.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// The encryption of the directory server's connections.
constexpr std::int32_t kDirectoryEncryptType = 3;
// Login types of the settings.
constexpr std::int64_t kLoginTypePassword = 0;
constexpr std::int64_t kLoginTypeQRCode = 1;
// The push token is sent as switched on.
constexpr std::int32_t kDeviceTokenOn = 1;

// The check for a call whose organisation is missing: logged, and a
// completion is answered -13 so that its caller still hears once.
template <class Response>
bool missingDomain(bool present, const char* operation, const TqRespCallback<Response>& cb) {
    // The argument says the organisation is there, the result that it is missing. True tells the
    // caller to stop, since the completion has been answered here already and a second answer
    // would break the promise of one.
    if (present) {
        return false;
    }
    TQLOG_ERROR("%s without organisation skipped", operation);
    if (cb) {
        cb(TqRespDataBase::createResp<Response>(tq::kStateNetworkError, std::nullopt));
    }
    return true;
}

template <class Response>
bool missingOrganization(const std::shared_ptr<LocalOrganization>& org, const char* operation,
                         const TqRespCallback<Response>& cb) {
    // A null organisation and one with an empty domain count as missing alike; the null test has
    // to come first because domain() is called on the pointer.
    return missingDomain(org && !org->domain().empty(), operation, cb);
}

// The same rule for the registration calls, which hold a plain TqOrganization instead of a
// LocalOrganization.
template <class Response>
bool missingProfile(const std::shared_ptr<TqOrganization>& org, const char* operation,
                    const TqRespCallback<Response>& cb) {
    return missingDomain(org && !org->domain().empty(), operation, cb);
}

// Creates (or finds) the organisation's platform and opens its database
// once; blocking, so never on the main thread. The registry lives as long
// as the process. A store that has never synchronised messages gets its
// first synchronisation now: the conversation list waits for it (held
// before the login answers, so before any window asks for the list).
void openLocalStore(TqPlatMgr* platMgr, const std::shared_ptr<LocalOrganization>& org) {
    if (auto platform = platMgr->createPlatformWithOrg(org->organization())) {
        // Has to come before the settings are read, as it opens the database they are read from. A
        // reconnect comes through here too; a synchronisation time other than 0 then leaves the
        // conversation list unheld.
        platform->afterPlatformLogin();
        auto* settings = platform->dbWithClass<TqDBSettings>();
        if (settings != nullptr && settings->syncUserMsgTime() == 0) {
            org->holdConversationList();
        }
    }
}

// What a successful password login leaves for the next launch.
void storePasswordLogin(TqBuzManager& manager, const std::string& mobile, bool remember,
                        bool autoLogin, const std::string& domain,
                        const TqRespLoginMobilePassword& answer) {
    // The number and the login type are stored whether or not the password is to be remembered;
    // the choice affects just the three per-mobile entries below.
    TqGlobalSettingsBus& settings = manager.globalSettingsBuz();
    settings.setPhoneNumber(mobile);
    settings.setLoginType(kLoginTypePassword);
    if (remember) {
        settings.setRememberPasswordForMobile(mobile, true, domain);
        settings.setAutoLoginForMobile(mobile, autoLogin, domain);
        // The form taken from the server's answer is stored, not the text the user typed. login()
        // later compares the password it is given with this value to recognise a remembered one.
        settings.setPasswordForMobile(mobile, answer.pwdMD5WithSValue, domain);
    } else {
        // Also wipes what an earlier login of this mobile and domain had stored. Automatic login
        // goes off with it: remember false with autoLogin true still stores false.
        settings.setRememberPasswordForMobile(mobile, false, domain);
        settings.setAutoLoginForMobile(mobile, false, domain);
        settings.setPasswordForMobile(mobile, std::nullopt, domain);
    }
    std::vector<std::shared_ptr<TqOrganization>> profiles;
    for (const auto& account : manager.organizationMgr().allOrganizations()) {
        // Accounts without a profile are left out, so the list handed to the settings holds no
        // null entries.
        if (auto profile = account->organization()) {
            profiles.push_back(std::move(profile));
        }
    }
    settings.setServerList(profiles, mobile);
}

// The typed completion of a login as the pending list keeps it.
template <class Response>
std::function<void(std::shared_ptr<TqRespDataBase>)> erased(TqRespCallback<Response> cb) {
    // An empty completion must stay empty: wrapped in the lambda below it would look present to
    // beginLogin and throw when called.
    if (!cb) {
        return {};
    }
    return [cb = std::move(cb)](std::shared_ptr<TqRespDataBase> response) {
        // The cast is unchecked. It holds because each login passes its answer the same response
        // type that its completion was declared with.
        cb(std::static_pointer_cast<Response>(std::move(response)));
    };
}

}  // namespace

// The completions of the running logins, by domain, each under the number
// of its login: an answer reaches the completion of its own login, as long
// as it was not cancelled. Main thread only.
struct TqAccountBus::PendingLogins {
    // Raised before use, so the first login is number 1 and two logins of one domain never share
    // an entry.
    std::uint64_t lastLogin = 0;
    std::map<std::string, std::map<std::uint64_t, LoginAnswer>> byDomain;

    // Removes the completion as it hands it out, so it can run once at most. The result is empty
    // when the login was cancelled, was started without a completion or has been answered before.
    LoginAnswer take(const std::string& domain, std::uint64_t login) {
        const auto found = byDomain.find(domain);
        if (found == byDomain.end()) {
            return {};
        }
        LoginAnswer cb;
        if (const auto entry = found->second.find(login); entry != found->second.end()) {
            cb = std::move(entry->second);
            found->second.erase(entry);
        }
        // The domain goes with its last waiting login, so the outer map holds no empty entries.
        if (found->second.empty()) {
            byDomain.erase(found);
        }
        return cb;
    }
};

// The three references must outlive the bus, while the manager is held weakly and tested at each
// use. The table of waiting completions is shared with the answers under way, so a late one still
// finds it after the bus has gone.
TqAccountBus::TqAccountBus(TqServiceManager& serviceManager, TqGlobalSettingsBus& settings,
                           TqPlatMgr& platMgr, std::weak_ptr<TqBuzManager> manager)
    : serviceManager_(serviceManager),
      settings_(settings),
      platMgr_(platMgr),
      manager_(std::move(manager)),
      callbacks_(std::make_shared<PendingLogins>()) {
    registNotifyBlock();
}

TqAccountBus::~TqAccountBus() = default;

// The shared pointer is copied into the queued requests, which keeps the service alive until they
// have run.
std::shared_ptr<TqAccountServiceProtocol> TqAccountBus::service() const {
    // Made with the service manager, so always there.
    return serviceManager_.getAccountServiceProtocol();
}

// --- Account pushes ----------------------------------------------------------------

void TqAccountBus::registNotifyBlock() {
    // None of these handlers captures the bus itself. They use a plain pointer to the platform
    // registry, which therefore has to outlive them, and a weak one to the manager.
    TqPtclNotifyProtocol& notify = serviceManager_.getPtclNotifyProtocol();
    notify.registerPtclNotifyBlock<TqPtclNotifyQRCodeStatusChanged>(
        [](const std::string&, const std::shared_ptr<TqPtclNotifyQRCodeStatusChanged>& status) {
            TqNotification::post("", TqQRCodeStatusEvent{status});
        });
    notify.registerPtclNotifyBlock<TqPtclNotifyClientLoginWithQRCode>(
        [platMgr = &platMgr_](
            const std::string&,
            const std::shared_ptr<TqPtclNotifyClientLoginWithQRCode>& confirmation) {
            // Set before the event is posted, so that whoever handles the event finds the number
            // in place. A confirmation without a login name sets an empty one.
            platMgr->setLoginMobile(confirmation->loginName.value_or(""));
            TqNotification::post("", TqLoginWithQRCodeEvent{confirmation});
        });
    notify.registerPtclNotifyBlock<TqPtclNotifyForceLogout>(
        [manager = manager_](const std::string& domain,
                             const std::shared_ptr<TqPtclNotifyForceLogout>& logout) {
            // The logout of all belongs to the main thread; the post after it
            // is delivered there after it has run.
            TqQueue::dispatchOnMainQueue([manager] {
                // With the manager gone nothing is logged out, but the event below is posted all
                // the same.
                if (auto owner = manager.lock()) {
                    owner->logoutAllOrganizations();
                }
            });
            TqNotification::post("", TqForceLogoutEvent{logout, domain});
        });
    notify.registerPtclNotifyBlock<TqPtclNotifyCrossServerOrgModified>(
        [](const std::string&, const std::shared_ptr<TqPtclNotifyCrossServerOrgModified>& changed) {
            TqNotification::post("", TqCrossServerEvent{changed});
        });
}

// --- Directory-server queries -------------------------------------------------------

std::shared_ptr<TqOrganization> TqAccountBus::createOrg(const std::string& pseudoDomain) const {
    // The address is read from the settings for each query, so a changed directory server counts
    // from the next query on. The pseudo-domain tells the mobile query from the QR code query.
    auto org = TqOrganization::organizationWithDomain(pseudoDomain);
    const std::string ip = settings_.getDirectoryServerIp();
    const std::int32_t port = settings_.getDirectoryServerPort();
    org->updateInfo([&](TqOrgServerInfo& info) {
        info.serverIp = ip;
        info.serverPort = port;
        info.serverAttr.encryptType = kDirectoryEncryptType;
    });
    org->parseBackupIpsString(settings_.getDirectoryBackupIpPorts());
    return org;
}

void TqAccountBus::queryRealServerList(const std::string& mobile,
                                       TqRespCallback<TqRespQueryRealServerList> cb) {
    // The captures are evaluated here on the calling thread, including the settings read by
    // createOrg. The lambda holds no pointer to the bus, so it can run after the bus has gone.
    dispatchService(
        [service = service(), mobile, org = createOrg(kDomainMobile),
         cb = answerOnMainQueue(std::move(cb))] { service->queryRealServerList(mobile, org, cb); });
}

void TqAccountBus::queryQRCodeCallback(TqRespCallback<TqRespGetQRCode> cb) {
    dispatchService(
        [service = service(), org = createOrg(kDomainQrcode),
         cb = answerOnMainQueue(std::move(cb))] { service->queryQRCodeWithOrg(org, cb); });
}

// --- Logins ---------------------------------------------------------------------------

TqAccountBus::LoginAnswer TqAccountBus::beginLogin(const std::shared_ptr<LocalOrganization>& org,
                                                   LoginAnswer cb) {
    // Needs an organisation already checked by missingOrganization. The domain is copied, so the
    // answer looks under the same key the completion was filed under.
    const std::string domain = org->domain();
    const std::uint64_t login = ++callbacks_->lastLogin;
    // Without a completion nothing is filed: take() then finds no entry for this number, and the
    // answer ends there quietly.
    if (cb) {
        callbacks_->byDomain[domain][login] = std::move(cb);
    }
    // Set before the request is queued, so the organisation already shows as connecting when
    // login() returns.
    org->updateUserStatus(LocalOrganization::kConnecting);
    // May be called on any thread: it touches the table just inside the main queue's block. It
    // captures the table and the number, not the completion, which is what lets cancelLogin take
    // the completion away in the meantime.
    return [callbacks = callbacks_, domain, login](std::shared_ptr<TqRespDataBase> response) {
        TqQueue::dispatchOnMainQueue(
            [callbacks, domain, login, response = std::move(response)]() mutable {
                if (auto cb = callbacks->take(domain, login)) {
                    cb(std::move(response));
                }
            });
    };
}

void TqAccountBus::login(const std::string& mobile, const std::string& password,
                         const std::optional<std::string>& checkCode,
                         const std::optional<std::string>& svalue, bool remember, bool autoLogin,
                         const std::shared_ptr<LocalOrganization>& org,
                         TqRespCallback<TqRespLoginMobilePassword> cb) {
    // The completion is copied for this check and moved further down, because a login that passes
    // still needs it for beginLogin.
    if (missingOrganization(org, "login", answerOnMainQueue(cb))) {
        return;
    }
    auto answer = beginLogin(org, erased(std::move(cb)));
    dispatchService([service = service(), manager = manager_, platMgr = &platMgr_, mobile, password,
                     checkCode, svalue, remember, autoLogin, org, answer = std::move(answer)] {
        const std::string domain = org->domain();
        std::optional<std::string> remembered;
        // Without a manager there is no remembered form, and the password is sent as a newly typed
        // one.
        if (auto owner = manager.lock()) {
            remembered = owner->globalSettingsBuz().passwordForMobile(mobile, domain);
        }
        // The login pane hands the remembered form itself as the password
        // when the user typed no new one.
        std::optional<std::string> pwdMD5WithSValue;
        // If the settings hold "abc" and the pane hands over "abc", it goes to the service as the
        // stored form as well. If the user typed "xyz", the two differ and the stored form stays
        // absent.
        if (remembered && *remembered == password) {
            pwdMD5WithSValue = password;
        }
        service->loginWithMobile(mobile, password, pwdMD5WithSValue, checkCode, svalue,
                                 org->organization(),
                                 [manager, platMgr, mobile, remember, autoLogin, org,
                                  answer](std::shared_ptr<TqRespLoginMobilePassword> response) {
                                     // The order matters: settings first, then the database, then
                                     // the answer, so a completion that opens windows finds both
                                     // ready. If the manager has gone, the settings are skipped
                                     // but the store is still opened.
                                     if (response->stateCode == tq::kStateSuccess) {
                                         if (auto owner = manager.lock()) {
                                             storePasswordLogin(*owner, mobile, remember, autoLogin,
                                                                org->domain(), *response);
                                         }
                                         openLocalStore(platMgr, org);
                                     }
                                     // Reached after a failure too, so the waiting completion is
                                     // taken from the table either way.
                                     answer(std::move(response));
                                 });
    });
}

void TqAccountBus::loginWithQRCode(const std::string& qrCode, const std::string& mobile,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   TqRespCallback<TqRespLoginWithQRCode> cb) {
    // The same path as login(): check, file the completion, send the request, then open the store
    // before answering.
    if (missingOrganization(org, "loginWithQRCode", answerOnMainQueue(cb))) {
        return;
    }
    auto answer = beginLogin(org, erased(std::move(cb)));
    dispatchService([service = service(), manager = manager_, platMgr = &platMgr_, qrCode, mobile,
                     org, answer = std::move(answer)] {
        service->loginWithQRCode(
            qrCode, org->organization(),
            [manager, platMgr, mobile, org,
             answer](std::shared_ptr<TqRespLoginWithQRCode> response) {
                if (response->stateCode == tq::kStateSuccess) {
                    if (auto owner = manager.lock()) {
                        // Just the number and the login type are stored; the remembered password
                        // and automatic login of a mobile stay as they were.
                        owner->globalSettingsBuz().setPhoneNumber(mobile);
                        owner->globalSettingsBuz().setLoginType(kLoginTypeQRCode);
                    }
                    openLocalStore(platMgr, org);
                }
                answer(std::move(response));
            });
    });
}

void TqAccountBus::cancelLogin(const std::shared_ptr<LocalOrganization>& org) {
    if (org) {
        // Drops the waiting completions of all running logins of this domain, not just the latest.
        // The requests themselves run on, and a success still stores its settings and opens the
        // database; only the caller no longer hears of it.
        callbacks_->byDomain.erase(org->domain());
    }
}

// --- Session upkeep --------------------------------------------------------------------

void TqAccountBus::reconnectWithOrg(const std::shared_ptr<LocalOrganization>& org,
                                    TqRespCallback<TqRespDataBase> cb) {
    // Wrapped before the check, so that the answer for a missing organisation takes the same way
    // as the service's own.
    auto answer = answerOnMainQueue(std::move(cb));
    if (missingOrganization(org, "reconnect", answer)) {
        return;
    }
    dispatchService([service = service(), platMgr = &platMgr_, org, answer = std::move(answer)] {
        // A reconnect is not filed among the waiting logins, so cancelLogin does not silence it.
        service->reconnectWithOrg(org->domain(),
                                  [platMgr, org, answer](std::shared_ptr<TqRespDataBase> response) {
                                      if (response->stateCode == tq::kStateSuccess) {
                                          openLocalStore(platMgr, org);
                                      }
                                      // Tested here because the service gets this lambda even when
                                      // the caller gave no completion: the store has to be opened
                                      // in either case.
                                      if (answer) {
                                          answer(std::move(response));
                                      }
                                  });
    });
}

void TqAccountBus::logoutWithOrg(const std::shared_ptr<LocalOrganization>& org,
                                 TqRespCallback<TqRespDataBase> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    if (missingOrganization(org, "logout", answer)) {
        return;
    }
    // The domain is copied out now, so the queued request does not hold the organisation.
    dispatchService([service = service(), domain = org->domain(), answer = std::move(answer)] {
        service->logoutWithOrg(domain, answer);
    });
}

void TqAccountBus::closeConnectSocketWithOrg(const std::shared_ptr<LocalOrganization>& org) {
    // The response type is written out because it cannot be deduced from an empty completion; a
    // missing organisation is then just logged.
    if (missingOrganization<TqRespDataBase>(org, "closeConnectSocket", {})) {
        return;
    }
    dispatchService(
        [service = service(), domain = org->domain()] { service->closeConnectSocket(domain); });
}

// --- Registration ------------------------------------------------------------------------

void TqAccountBus::isMobileRegistered(const std::string& mobile,
                                      std::shared_ptr<TqOrganization> org,
                                      TqRespCallback<TqRespIsMobileRegistered> cb) {
    // The service answers a missing profile itself.
    dispatchService(
        [service = service(), mobile, org = std::move(org), cb = answerOnMainQueue(std::move(cb))] {
            service->isMobileRegistered(mobile, org, cb);
        });
}

void TqAccountBus::userSendCheckCodeSMSWithMobile(const std::string& mobile,
                                                  const std::shared_ptr<TqOrganization>& org,
                                                  TqRespCallback<TqRespUserSendCheckCodeSMS> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    if (missingProfile(org, "userSendCheckCodeSMS", answer)) {
        return;
    }
    // The domain is read while the captures are built, at once and not on the queue, so the
    // profile check has to come before this.
    dispatchService(
        [service = service(), mobile, domain = org->domain(), answer = std::move(answer)] {
            service->userSendCheckCodeSMSWithMobile(mobile, domain, answer);
        });
}

void TqAccountBus::registerWithCheckCode(const std::string& checkCode, const std::string& mobile,
                                         const std::string& password, const std::string& name,
                                         const std::shared_ptr<TqOrganization>& org,
                                         TqRespCallback<TqRespRegisterWithCheckCode> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    if (missingProfile(org, "registerWithCheckCode", answer)) {
        return;
    }
    // The texts are captured as copies, since the caller's strings may be gone by the time the
    // request runs.
    dispatchService([service = service(), checkCode, mobile, password, name, domain = org->domain(),
                     answer = std::move(answer)] {
        service->registerWithCheckCode(checkCode, mobile, password, name, domain, answer);
    });
}

// --- Push token, update package, online status -------------------------------------------

void TqAccountBus::modifyDeviceTokenStatusWithOrg(const std::shared_ptr<LocalOrganization>& org) {
    if (missingOrganization<TqRespDataBase>(org, "modifyDeviceTokenStatus", {})) {
        return;
    }
    const std::string token = settings_.deviceToken();
    // With no token there is nothing to send. The mark is cleared, so the organisation does not go
    // on counting as served by an earlier token.
    if (token.empty()) {
        org->setDeviceTokenUploaded(false);
        return;
    }
    // Token and certificate are both read in this call and travel together. The organisation is
    // captured as well, because the answer sets its mark.
    dispatchService([service = service(), token, cert = settings_.deviceTokenCert(), org] {
        service->modifyDeviceTokenStatus(kDeviceTokenOn, cert, token, org->domain(),
                                         [org](std::shared_ptr<TqRespDataBase> response) {
                                             // Marked only once the server has it, so that the next
                                             // check sends it again after a failure.
                                             if (response->stateCode == tq::kStateSuccess) {
                                                 org->setDeviceTokenUploaded(true);
                                             } else {
                                                 TQLOG_WARN("device token not taken:%d, domain:%s",
                                                            response->stateCode,
                                                            org->domain().c_str());
                                             }
                                         });
    });
}

void TqAccountBus::setUpdatePackageSyncTime(const TqRespQueryUpdatePackage& response,
                                            const std::shared_ptr<LocalOrganization>& org) {
    if (missingOrganization<TqRespDataBase>(org, "setUpdatePackageSyncTime", {})) {
        return;
    }
    // The time is copied out of the response here, as the reference need not be valid once the
    // block runs.
    dispatchService([platMgr = &platMgr_, domain = org->domain(),
                     serverTime = static_cast<std::uint64_t>(response.serverTime)] {
        auto platform = platMgr->platformWithDomain(domain);
        auto* settings = platform ? platform->dbWithClass<TqDBSettings>() : nullptr;
        // Covers a missing platform as well as a platform without this table. The time is then
        // dropped, and what was stored before stays.
        if (!settings) {
            TQLOG_ERROR("setUpdatePackageSyncTime without store:%s", domain.c_str());
            return;
        }
        settings->setSyncUpdatePackageTime(serverTime);
    });
}

void TqAccountBus::queryOnlineStatusByUserUniId(
    const std::shared_ptr<LocalOrganization>& org, const std::string& userUniId,
    TqRespCallback<TqRespQueryOnlineStatusByUserUniId> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    // Tests the organisation alone; the user's id goes to the service as it was given, even when
    // empty.
    if (missingOrganization(org, "queryOnlineStatus", answer)) {
        return;
    }
    dispatchService(
        [service = service(), domain = org->domain(), userUniId, answer = std::move(answer)] {
            service->queryOnlineStatusByUserUniId(domain, userUniId, answer);
        });
}
