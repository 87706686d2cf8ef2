/*
 * Runs logins, logout and the smaller account requests over the shared transport, and decides
 * which account notifications may be acted on. A request first gets its organisation, handed in or
 * looked up by domain, then sends a packet whose answer arrives in a callback. Both logins take a
 * ticket before sending and give it back on the answer; a success then writes the session into the
 * profile before the caller hears of it. The login callbacks hold the service weakly, so they
 * change no state here once it is gone. One mutex guards the shown code and the login counts.
 */
#include "TqProtocol/Account/TqReqAccount.h"

#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Account/TqAccountPackets.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// Absent and empty text count as the same, so one test covers a code, salt or session id that
// cannot be used.
bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

// Closes a logout's connections once both its answer came and the pool
// handed them over, whichever happens last.
class LogoutCarriers {
public:
    // Takes the closure that closes the handed-over connections. If the answer is already in, it
    // runs here at once; otherwise it is stored for answered(). Flag and closure are tested and
    // set under one lock, so the two calls cannot miss each other.
    void detached(std::function<void()> close) {
        std::unique_lock lock(mutex_);
        if (!answered_) {
            close_ = std::move(close);
            return;
        }
        // Unlocked first, because the closure runs code outside this class that must not find this
        // mutex held.
        lock.unlock();
        close();
    }
    void answered() {
        std::unique_lock lock(mutex_);
        answered_ = true;
        // Taking the closure out leaves close_ empty, so a second answer would find nothing to
        // close.
        auto close = std::exchange(close_, nullptr);
        lock.unlock();
        if (close) {
            close();
        }
    }

private:
    std::mutex mutex_;
    bool answered_ = false;
    std::function<void()> close_;
};

bool isPseudoDomain(std::string_view domain) {
    return domain == kTqDomainMobile || domain == kTqDomainQrcode;
}

// The caller handed no profile: answered like a missing route.
template <class Response>
bool answerWithoutProfile(const std::shared_ptr<TqOrganization>& org,
                          const TqRespCallback<Response>& cb) {
    // False means the caller may go on and dereference org. True means that cb, if there is one,
    // has already been answered on this same call stack.
    if (org) {
        return false;
    }
    TQLOG_ERROR("req route empty:%s, %s", "", Response::jsonClass().name());
    if (cb) {
        cb(TqRespDataBase::createResp<Response>(tq::kStateNetworkError, std::nullopt));
    }
    return true;
}

// Neither TLS nor encrypted packets (type 2 and above; 0 and 1 travel
// plain), unless the deployment explicitly allows it: the caller gets
// the refusal at once and nothing is sent.
bool refuseUnprotectedLogin(const TqOrganization& org,
                            const TqRespCallback<TqRespLoginMobilePassword>& cb) {
    const auto info = org.info();
    // Either protection is enough: enableSSL 1 with encryptType 0 passes, and so does 0 with 2,
    // while 0 with 1 goes on to the environment variable.
    if (info->serverAttr.enableSSL > 0 || info->serverAttr.encryptType >= 2) {
        return false;
    }
    const char* allowed = std::getenv(kTqAllowUnprotectedLoginVariable);
    // Just the exact text "1" opens the exception; an unset or empty variable, or one that says
    // "true", still leads to the refusal.
    if (allowed != nullptr && std::string_view(allowed) == "1") {
        TQLOG_WARN("password login over an unprotected connection, domain:%s",
                   org.domain().c_str());
        return false;
    }
    TQLOG_ERROR("password login refused, connection unprotected, domain:%s", org.domain().c_str());
    if (cb) {
        cb(TqRespDataBase::createResp<TqRespLoginMobilePassword>(kTqStateUnprotectedLogin,
                                                                 kTqStateUnprotectedLoginText));
    }
    return true;
}

}  // namespace

TqReqAccount::TqReqAccount(std::shared_ptr<TqServiceTransport> transport, ResNetMgrLookup resNetMgr,
                           DelegateLookup delegate)
    : TqService(std::move(transport)),
      resNetMgr_(std::move(resNetMgr)),
      delegate_(std::move(delegate)) {}

TqReqAccount::~TqReqAccount() = default;

void TqReqAccount::registerWith(TqServiceManager& manager) {
    // Has to be owned by a shared_ptr from the start: the checks and the answer callbacks use
    // weak_from_this(), which is empty without such an owner.
    auto account = std::make_shared<TqReqAccount>(manager.transport(), manager.resNetMgrLookup(),
                                                  manager.delegateLookup());
    auto& dispatch = manager.notifyDispatch();
    dispatch.registerNotifyType<TqPtclNotifyQRCodeStatusChanged>(
        TqPtclNotifyQRCodeStatusChanged::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyClientLoginWithQRCode>(
        TqPtclNotifyClientLoginWithQRCode::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyForceLogout>(TqPtclNotifyForceLogout::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyCrossServerOrgModified>(
        TqPtclNotifyCrossServerOrgModified::kNotifyType);
    // Must come before the move below, which empties account.
    account->installNotifyChecks(dispatch);
    manager.addService(std::move(account));
}

void TqReqAccount::prepare(TqRequestPackage& package) const {
    // Packages without the client information record fail the cast and pass through unchanged.
    if (auto* carrier = dynamic_cast<TqRequestClientInfoPackage*>(&package)) {
        // The shared_ptr stays in scope for the whole call to current(), which gets just the raw
        // pointer. With no lookup or no delegate the record is still filled, with its version
        // fields at their defaults.
        const auto delegate = delegate_ ? delegate_() : nullptr;
        carrier->clientInfo = TqModelClientInfo::current(delegate.get());
    }
}

// --- Notifications ---------------------------------------------------------

void TqReqAccount::installNotifyChecks(TqPtclNotifyDispatch& dispatch) {
    // The dispatcher keeps these checks, so a strong pointer in them would keep the service alive
    // as long as they are installed. A check that finds the service gone refuses the notification.
    std::weak_ptr<TqReqAccount> weak = weak_from_this();
    dispatch.registerPtclNotifyCheck(
        [weak](const std::string& domain, const TqPtclNotifyDataBase& notification) {
            const auto* confirmation =
                dynamic_cast<const TqPtclNotifyClientLoginWithQRCode*>(&notification);
            auto self = weak.lock();
            // The test for an empty code protects the comparison below: with no code shown yet, an
            // absent QrCode would equal the absent shown code and pass.
            if (!self || !confirmation || domain != kTqDomainQrcode ||
                isEmpty(confirmation->QrCode)) {
                return false;
            }
            return confirmation->QrCode == self->shownQRCode();
        },
        TqPtclNotifyClientLoginWithQRCode::jsonClass());
    // A code's progress is news only from the connection that fetched it.
    dispatch.registerPtclNotifyCheck(
        [](const std::string& domain, const TqPtclNotifyDataBase&) {
            return domain == kTqDomainQrcode;
        },
        TqPtclNotifyQRCodeStatusChanged::jsonClass());
    auto loggedIn = [weak](const std::string& domain, const TqPtclNotifyDataBase&) {
        auto self = weak.lock();
        return self && self->isLoggedInConnection(domain);
    };
    dispatch.registerPtclNotifyCheck(loggedIn, TqPtclNotifyForceLogout::jsonClass());
    dispatch.registerPtclNotifyCheck(loggedIn, TqPtclNotifyCrossServerOrgModified::jsonClass());
}

bool TqReqAccount::isLoggedInConnection(const std::string& domain) const {
    if (isPseudoDomain(domain)) {
        return false;
    }
    // A route alone is not enough, because a login adds it before the server has answered; the
    // session id is what marks the login as done.
    auto org = transport()->findOrganization(domain);
    return org && !isEmpty(org->sessionId());
}

std::optional<std::string> TqReqAccount::shownQRCode() const {
    // Returns a copy made under the lock, so a new code arriving on another thread cannot change
    // the text while a check compares it.
    std::lock_guard lock(mutex_);
    return shownQRCode_;
}

// --- Server list and password login ---------------------------------------

void TqReqAccount::queryRealServerList(const std::string& mobile,
                                       std::shared_ptr<TqOrganization> org,
                                       TqRespCallback<TqRespQueryRealServerList> cb) {
    // This query adds no route and takes no ticket, so it leaves the login counts alone.
    if (answerWithoutProfile(org, cb)) {
        return;
    }
    send(TqPtclQueryRealServerList::create(mobile), org, std::move(cb));
}

// Counts the attempt and notes how many successes the domain's entry held when it began. Each
// ticket has to reach endLogin exactly once: a lost one would keep inFlight above zero, and no
// later failure could take the route out.
TqReqAccount::LoginTicket TqReqAccount::beginLogin(const std::string& domain) {
    std::lock_guard lock(mutex_);
    // The first login to a domain creates its entry here, with both counts at 0.
    auto& logins = logins_[domain];
    ++logins.inFlight;
    return {domain, logins.successes};
}

// Say logins A and B overlap, both starting at successes 0, with inFlight 2. If B succeeds first,
// inFlight and successes are both 1; A's later failure brings inFlight to 0 but finds successes 1
// against its own 0, so the route stays. If both fail, the first still sees inFlight 1 and keeps
// the route, and the second sees 0 with equal counts and removes it.
void TqReqAccount::endLogin(const LoginTicket& ticket, bool succeeded) {
    bool removeRoute = false;
    {
        std::lock_guard lock(mutex_);
        auto& logins = logins_[ticket.domain];
        --logins.inFlight;
        if (succeeded) {
            ++logins.successes;
        } else {
            removeRoute = logins.inFlight <= 0 && logins.successes == ticket.successesAtStart;
        }
        // The entry can go once no login is in flight, since no open ticket is left to compare
        // with its success count. The next login starts again from 0.
        if (logins.inFlight <= 0) {
            logins_.erase(ticket.domain);
        }
    }
    // Acted on after the lock is released, so the transport is not called with mutex_ held.
    if (removeRoute) {
        transport()->removeOrganization(ticket.domain);
    } else if (!succeeded) {
        TQLOG_INFO("login failed, route kept for another login, domain:%s", ticket.domain.c_str());
    }
}

void TqReqAccount::loginWithMobile(const std::string& mobile, const std::string& password,
                                   const std::optional<std::string>& pwdMD5WithSValue,
                                   const std::optional<std::string>& checkCode,
                                   const std::optional<std::string>& svalue,
                                   std::shared_ptr<TqOrganization> org,
                                   TqRespCallback<TqRespLoginMobilePassword> cb) {
    // The order matters: the refusal dereferences org, which the first test has shown to be set.
    // Both come before the route and the ticket, so a call turned away here leaves nothing to
    // undo.
    if (answerWithoutProfile(org, cb) || refuseUnprotectedLogin(*org, cb)) {
        return;
    }
    transport()->addRoute(org);
    LoginTicket ticket = beginLogin(org->domain());
    // Three ways lead on from here. A remembered form goes straight to the login packet; so does a
    // password when encryptType is 0 or a salt was handed in; a password with encryptType 2 and no
    // salt first fetches a random. The one ticket taken above covers both steps.
    const bool encrypted = org->encryptType() != 0;
    std::string salt = svalue.value_or("");
    if (!isEmpty(pwdMD5WithSValue)) {
        // The literal only makes the login secure when a remembered form is
        // replayed on an encrypted connection; it salts nothing.
        if (encrypted && salt.empty()) {
            salt = "svalue";
        }
        loginStep(mobile, checkCode, password, salt, pwdMD5WithSValue, std::move(org),
                  std::move(ticket), std::move(cb));
        return;
    }
    if (!encrypted || !salt.empty()) {
        loginStep(mobile, checkCode, password, salt, std::nullopt, std::move(org),
                  std::move(ticket), std::move(cb));
        return;
    }
    // First the server random, the salt of the form.
    auto random = std::make_shared<TqPtclGetRandom>();
    random->loginName = mobile;
    std::weak_ptr<TqReqAccount> weak = weak_from_this();
    // Sent raw so that the same frame can be read as either class: as the random to get the salt,
    // or as the login answer, the type cb expects, when the login goes no further.
    sendRaw(random, org,
            TqResponseBlock([weak, mobile, checkCode, password, org, ticket,
                             cb = std::move(cb)](std::shared_ptr<TqResponsePackage> frame) mutable {
                auto self = weak.lock();
                const auto answer = frame->convertToClassObj<TqRespGetRandom>();
                if (!self || answer->stateCode != tq::kStateSuccess) {
                    // The ticket is ended here because loginStep, which otherwise sees to that, is
                    // not reached.
                    if (self) {
                        self->endLogin(ticket, false);
                    }
                    if (cb) {
                        cb(frame->convertToClassObj<TqRespLoginMobilePassword>());
                    }
                    return;
                }
                // The captures are moved on, which is why the lambda is mutable, and why this
                // block is good for one answer only. An absent svalue becomes an empty salt.
                self->loginStep(mobile, checkCode, password, answer->svalue.value_or(""),
                                std::nullopt, std::move(org), std::move(ticket), std::move(cb));
            }));
}

void TqReqAccount::login(const std::string& mobile, const std::optional<std::string>& checkCode,
                         const std::string& password, const std::string& svalue,
                         const std::optional<std::string>& pwdMD5WithSValue,
                         std::shared_ptr<TqOrganization> org,
                         TqRespCallback<TqRespLoginMobilePassword> cb) {
    if (answerWithoutProfile(org, cb) || refuseUnprotectedLogin(*org, cb)) {
        return;
    }
    // No route is added here, unlike in loginWithMobile, but the attempt takes a ticket of its
    // own, so its failure follows the same rule for removing the domain's route.
    LoginTicket ticket = beginLogin(org->domain());
    loginStep(mobile, checkCode, password, svalue, pwdMD5WithSValue, std::move(org),
              std::move(ticket), std::move(cb));
}

void TqReqAccount::loginStep(const std::string& mobile, const std::optional<std::string>& checkCode,
                             const std::string& password, const std::string& svalue,
                             const std::optional<std::string>& pwdMD5WithSValue,
                             std::shared_ptr<TqOrganization> org, LoginTicket ticket,
                             TqRespCallback<TqRespLoginMobilePassword> cb) {
    auto package = TqPtclLoginMobilePassword::create(mobile, password, svalue, pwdMD5WithSValue,
                                                     checkCode, org->info()->serverIdentity);
    std::weak_ptr<TqReqAccount> weak = weak_from_this();
    // The callback keeps the package alive, because the session key and the password form it
    // carries are needed once the answer is in.
    sendRaw(package, org,
            TqResponseBlock([weak, package, org, ticket,
                             cb = std::move(cb)](std::shared_ptr<TqResponsePackage> frame) {
                auto answer = frame->convertToClassObj<TqRespLoginMobilePassword>();
                auto self = weak.lock();
                const bool succeeded = answer->stateCode == tq::kStateSuccess;
                // Ended for both outcomes and before cb runs. A caller that retries from cb
                // therefore gets a new ticket and a newly added route, which this attempt no
                // longer touches.
                if (self) {
                    self->endLogin(ticket, succeeded);
                }
                if (succeeded && self) {
                    auto profile = self->loginSuccess(org);
                    // The session is copied, changed and set as a whole, which keeps its other
                    // fields as they were.
                    TqOrgSession session = *profile->session();
                    session.userUniId = answer->userUniId;
                    session.sessionId = answer->sessionId;
                    // This key comes from the request, whereas the QR-code login takes its key
                    // from the answer.
                    session.sessionKey = package->sessionKey;
                    session.versionInfo = answer->versionInfo;
                    profile->setSession(std::move(session));
                    answer->pwdMD5WithSValue = package->pwdMD5WithSValue;
                }
                // Called last, so the caller finds the session in place when it is told of the
                // success.
                if (cb) {
                    cb(std::move(answer));
                }
            }));
}

std::shared_ptr<TqOrganization> TqReqAccount::loginSuccess(
    const std::shared_ptr<TqOrganization>& org) {
    const std::string domain = org->domain();
    // The session belongs in the profile that later calls find by domain, and that may be another
    // object than the one the login was sent with.
    auto profile = transport()->findOrganization(domain);
    if (!profile) {
        TQLOG_ERROR("loginSuccess:%s", domain.c_str());
        profile = org;
    }
    // Both pre-login connections are closed, whichever kind of login got here.
    transport()->closeSessionSocket(std::string(kTqDomainQrcode));
    transport()->closeSessionSocket(std::string(kTqDomainMobile));
    return profile;
}

// --- QR-code login ---------------------------------------------------------

void TqReqAccount::queryQRCodeWithOrg(std::shared_ptr<TqOrganization> org,
                                      TqRespCallback<TqRespGetQRCode> cb) {
    if (answerWithoutProfile(org, cb)) {
        return;
    }
    std::weak_ptr<TqReqAccount> weak = weak_from_this();
    send<TqRespGetQRCode>(
        std::make_shared<TqPtclGetQRCode>(), org,
        [weak, cb = std::move(cb)](std::shared_ptr<TqRespGetQRCode> answer) {
            auto self = weak.lock();
            // A failed answer, or one without a code, leaves the earlier code in force.
            if (self && answer->stateCode == tq::kStateSuccess && !isEmpty(answer->QrCode)) {
                // Stored before cb runs, so the confirmation check already knows the code when the
                // caller can show it. The lock ends with this block; held any longer, it would
                // deadlock a cb that calls shownQRCode().
                std::lock_guard lock(self->mutex_);
                self->shownQRCode_ = answer->QrCode;
            }
            if (cb) {
                cb(std::move(answer));
            }
        });
}

void TqReqAccount::loginWithQRCode(const std::string& code, std::shared_ptr<TqOrganization> org,
                                   TqRespCallback<TqRespLoginWithQRCode> cb) {
    if (answerWithoutProfile(org, cb)) {
        return;
    }
    transport()->addRoute(org);
    // The ticket is taken after the route is added and before the packet goes out, so another
    // login failing in between sees this one in flight and leaves the route.
    LoginTicket ticket = beginLogin(org->domain());
    auto package = std::make_shared<TqPtclLoginWithQRCode>();
    package->loginQRCode = code;
    std::weak_ptr<TqReqAccount> weak = weak_from_this();
    send<TqRespLoginWithQRCode>(
        std::move(package), org,
        [weak, org, ticket, cb = std::move(cb)](std::shared_ptr<TqRespLoginWithQRCode> answer) {
            auto self = weak.lock();
            const bool succeeded = answer->stateCode == tq::kStateSuccess;
            if (self) {
                self->endLogin(ticket, succeeded);
            }
            if (succeeded && self) {
                {
                    // With the code cleared, a repeated confirmation of it is refused. The inner
                    // block releases the lock before loginSuccess calls the transport. A failed
                    // login does not come here and keeps the code.
                    std::lock_guard lock(self->mutex_);
                    self->shownQRCode_.reset();
                }
                auto profile = self->loginSuccess(org);
                TqOrgSession session = *profile->session();
                session.userUniId = answer->userUniId;
                session.sessionId = answer->sessionId;
                // The answer carries the key as Base64 text. An absent key and one that does not
                // decode both give empty bytes, and the login still counts as a success.
                session.sessionKey = answer->sessionKey
                                         ? EncryptUtils::base64DecodeString(*answer->sessionKey)
                                               .value_or(tq::Bytes())
                                         : tq::Bytes();
                session.versionInfo = answer->versionInfo;
                profile->setSession(std::move(session));
            }
            if (cb) {
                cb(std::move(answer));
            }
        });
}

// --- Session upkeep ----------------------------------------------------------

void TqReqAccount::reconnectWithOrg(const std::string& domain, TqRespCallback<TqRespDataBase> cb) {
    auto org = routeOrFail(domain, cb);
    if (!org) {
        return;
    }
    // Sends the session key that the login stored in the domain's profile.
    send(TqPtclReconnect::create(org->session()->sessionKey), org, std::move(cb));
}

void TqReqAccount::logoutWithOrg(const std::string& domain, TqRespCallback<TqRespDataBase> cb) {
    auto org = routeOrFail(domain, cb);
    if (!org) {
        return;
    }
    // No connection of the domain reopens from here on.
    transport()->setSessionSocketUserExitState(true, domain);
    // The answer closes the connections the logout went on, and only them:
    // a login begun meanwhile has connections of its own by then.
    auto carriers = std::make_shared<LogoutCarriers>();
    // Has to come before the detach below, which takes the domain's connections out of the pool.
    // The caller hears the answer first; the connections close after cb returns.
    send<TqRespDataBase>(std::make_shared<TqPtclLogout>(), org,
                         [carriers, cb = std::move(cb)](auto answer) {
                             if (cb) {
                                 cb(std::move(answer));
                             }
                             carriers->answered();
                         });
    // The answer may arrive between the send and this line, in which case detached() closes the
    // connections at once.
    carriers->detached(transport()->detachSessionSocket(domain));
    // The session ends on this side at once, whatever the server answers.
    cancelTransfers(domain);
    transport()->removeOrganization(domain);
}

void TqReqAccount::closeConnectSocket(const std::string& domain) {
    // Unlike a logout, this sends no logout packet and does not take the route out.
    transport()->closeSessionSocket(domain);
    cancelTransfers(domain);
}

void TqReqAccount::cancelTransfers(const std::string& domain) const {
    // Both the lookup and the manager it returns may be missing; then there is nothing to cancel.
    if (auto manager = resNetMgr_ ? resNetMgr_(domain) : nullptr) {
        manager->cancelAllUploadAndDownload();
    }
}

// --- Other account requests ----------------------------------------------

void TqReqAccount::userSendCheckCodeSMSWithMobile(const std::string& mobile,
                                                  const std::string& domain,
                                                  TqRespCallback<TqRespUserSendCheckCodeSMS> cb) {
    // Requests that take a domain work on a route that exists already, while those that take an
    // organisation object bring their own. A null result ends the call before a packet is built.
    auto org = routeOrFail(domain, cb);
    if (!org) {
        return;
    }
    auto package = std::make_shared<TqPtclUserSendCheckCodeSMS>();
    package->mobile = mobile;
    send(std::move(package), org, std::move(cb));
}

void TqReqAccount::registerWithCheckCode(const std::string& checkCode, const std::string& mobile,
                                         const std::string& password, const std::string& name,
                                         const std::string& domain,
                                         TqRespCallback<TqRespRegisterWithCheckCode> cb) {
    auto org = routeOrFail(domain, cb);
    if (!org) {
        return;
    }
    // The password is hashed with MD5 and the hash is then encrypted with RSA, so its plain text
    // does not enter the packet. isSecLogin follows the route: encryptType 2 gives 1, and 0 gives
    // 0.
    auto package = std::make_shared<TqPtclRegisterWithCheckCode>();
    package->loginName = mobile;
    package->password = EncryptUtils::getPasswordRSA(EncryptUtils::getPasswordMD5(password));
    package->checkCode = checkCode;
    package->name = name;
    package->isSecLogin = org->encryptType() != 0 ? 1 : 0;
    send(std::move(package), org, std::move(cb));
}

void TqReqAccount::isMobileRegistered(const std::string& mobile,
                                      std::shared_ptr<TqOrganization> org,
                                      TqRespCallback<TqRespIsMobileRegistered> cb) {
    if (answerWithoutProfile(org, cb)) {
        return;
    }
    // Added without a ticket, so a failed answer to this question does not take the route out
    // again.
    transport()->addRoute(org);
    auto package = std::make_shared<TqPtclIsMobileRegistered>();
    package->mobile = mobile;
    package->serverIdentity = org->info()->serverIdentity;
    send(std::move(package), org, std::move(cb));
}

void TqReqAccount::modifyDeviceTokenStatus(std::int32_t status, std::int32_t cert,
                                           const std::string& token, const std::string& domain,
                                           TqRespCallback<TqRespDataBase> cb) {
    auto org = routeOrFail(domain, cb);
    if (!org) {
        return;
    }
    // Token, status and cert go out as given; no range is checked on this side.
    auto package = std::make_shared<TqPtclModifyDeviceTokenStatus>();
    package->token = token;
    package->status = status;
    package->cert = cert;
    send(std::move(package), org, std::move(cb));
}

void TqReqAccount::queryUpdatePackageWithMobile(const std::string& mobile, std::int32_t edition,
                                                const std::string& domain,
                                                TqRespCallback<TqRespQueryUpdatePackage> cb) {
    auto org = routeOrFail(domain, cb);
    if (!org) {
        return;
    }
    // The edition asked about is the caller's argument, separate from the one the client
    // information record takes from the delegate.
    auto package = std::make_shared<TqPtclQueryUpdatePackage>();
    package->loginName = mobile;
    package->edition = edition;
    send(std::move(package), org, std::move(cb));
}

void TqReqAccount::queryOnlineStatusByUserUniId(
    const std::string& domain, const std::string& userUniId,
    TqRespCallback<TqRespQueryOnlineStatusByUserUniId> cb) {
    auto org = routeOrFail(domain, cb);
    if (!org) {
        return;
    }
    // The id is that of the user asked about, taken from the argument and not from the domain's
    // own session.
    auto package = std::make_shared<TqPtclQueryOnlineStatusByUserUniId>();
    package->userUniId = userUniId;
    send(std::move(package), org, std::move(cb));
}

void TqReqAccount::submitFeedbackWithContent(const std::string& content, const std::string& domain,
                                             TqRespCallback<TqRespDataBase> cb) {
    auto org = routeOrFail(domain, cb);
    if (!org) {
        return;
    }
    // The sender's id is read from the stored session, not from the caller, which ties the
    // feedback to the login the domain holds. The content goes out as given, even when empty.
    auto package = std::make_shared<TqPtclSubmitFeedback>();
    package->userUniId = org->session()->userUniId;
    package->content = content;
    send(std::move(package), org, std::move(cb));
}

void TqReqAccount::queryThirdPartyAppListWithOrg(const std::string& domain,
                                                 TqRespCallback<TqRespQueryThirdPartyAppList> cb) {
    auto org = routeOrFail(domain, cb);
    if (!org) {
        return;
    }
    // The packet gets no arguments; the domain just decides which route it is sent on.
    send(std::make_shared<TqPtclQueryThirdPartyAppList>(), org, std::move(cb));
}
