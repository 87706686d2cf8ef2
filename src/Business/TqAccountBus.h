#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Business/TqBaseBus.h"
#include "TqProtocol/Account/TqAccountResponses.h"

class LocalOrganization;
class TqAccountServiceProtocol;
class TqBuzManager;
class TqGlobalSettingsBus;
class TqOrganization;
class TqPlatMgr;
class TqServiceManager;

// The business object of the account service: the directory-server
// queries before a login, the password and QR-code logins of each
// organisation, cancelling a login, re-login, logout, closing the
// connections, SMS check codes, registration, the push token, the
// update-package time and a user's online status. Created second by the
// business manager; its constructor registers the handlers of the four
// account pushes, which become in-process notifications.
//
// Every operation with a completion answers it exactly once, on the main
// queue, with the service's response unchanged whatever its state code;
// what a successful login implies (the settings of the next launch, the
// organisation's store) is done on the answer's queue before that.
// Operations are called on the main thread.
class TqAccountBus final : public TqBaseBus {
public:
    // The pseudo-domains of the directory-server queries (they have no
    // account).
    static constexpr const char* kDomainMobile = "TqDomainMobile";
    static constexpr const char* kDomainQrcode = "TqDomainQrcode";

    // `manager` is the owner, reached for the accounts of a successful
    // login and for the logout of all on a forced logout.
    TqAccountBus(TqServiceManager& serviceManager, TqGlobalSettingsBus& settings,
                 TqPlatMgr& platMgr, std::weak_ptr<TqBuzManager> manager);
    ~TqAccountBus() override;

    // The organisations of a mobile number, from the directory server.
    void queryRealServerList(const std::string& mobile,
                             TqRespCallback<TqRespQueryRealServerList> cb);
    // A login code to show, from the directory server.
    void queryQRCodeCallback(TqRespCallback<TqRespGetQRCode> cb);

    // The password login of one organisation: the account goes to state 1
    // (connecting); a password equal to the form remembered for the number
    // and domain is sent as that form. On success the number and login type
    // 0 are stored, the remembered form and flags as `remember` and
    // `autoLogin` say, the server profiles of all accounts as the number's
    // list, and the organisation's store is opened. Logins of one domain
    // that overlap each get their own answer; a call without an
    // organisation is answered -13.
    void login(const std::string& mobile, const std::string& password,
               const std::optional<std::string>& checkCode,
               const std::optional<std::string>& svalue, bool remember, bool autoLogin,
               const std::shared_ptr<LocalOrganization>& org,
               TqRespCallback<TqRespLoginMobilePassword> cb);
    // The login with a code the phone confirmed: as the password login, but
    // on success only the number and login type 1 are stored.
    void loginWithQRCode(const std::string& qrCode, const std::string& mobile,
                         const std::shared_ptr<LocalOrganization>& org,
                         TqRespCallback<TqRespLoginWithQRCode> cb);
    // Forgets the completions of the domain's running logins: their answers
    // still update the settings and the store, but call nobody.
    void cancelLogin(const std::shared_ptr<LocalOrganization>& org);

    // Presents the session again over a connection that came back; on
    // success the organisation's store is opened before the answer is
    // handed on.
    void reconnectWithOrg(const std::shared_ptr<LocalOrganization>& org,
                          TqRespCallback<TqRespDataBase> cb);
    // Ends the organisation's session; its trusted pages and workbench apps
    // (TqDataManager's holder) are dropped at once.
    void logoutWithOrg(const std::shared_ptr<LocalOrganization>& org,
                       TqRespCallback<TqRespDataBase> cb);
    // Closes the organisation's connections and stops its transfers; no
    // answer.
    void closeConnectSocketWithOrg(const std::shared_ptr<LocalOrganization>& org);

    // Registration, against a server profile before any login (the check
    // makes the profile reachable by its domain for the two that follow).
    void isMobileRegistered(const std::string& mobile, std::shared_ptr<TqOrganization> org,
                            TqRespCallback<TqRespIsMobileRegistered> cb);
    void userSendCheckCodeSMSWithMobile(const std::string& mobile,
                                        const std::shared_ptr<TqOrganization>& org,
                                        TqRespCallback<TqRespUserSendCheckCodeSMS> cb);
    void registerWithCheckCode(const std::string& checkCode, const std::string& mobile,
                               const std::string& password, const std::string& name,
                               const std::shared_ptr<TqOrganization>& org,
                               TqRespCallback<TqRespRegisterWithCheckCode> cb);

    // Sends the push token when the settings hold one; the account is
    // marked as having it once the server accepted it. Without a token the
    // account is marked as lacking it and nothing is sent.
    void modifyDeviceTokenStatusWithOrg(const std::shared_ptr<LocalOrganization>& org);
    // Stores the answer's server time as the organisation's update-package
    // time (on the service queue).
    void setUpdatePackageSyncTime(const TqRespQueryUpdatePackage& response,
                                  const std::shared_ptr<LocalOrganization>& org);
    void queryOnlineStatusByUserUniId(const std::shared_ptr<LocalOrganization>& org,
                                      const std::string& userUniId,
                                      TqRespCallback<TqRespQueryOnlineStatusByUserUniId> cb);

    // A profile of the directory server under a pseudo-domain.
    std::shared_ptr<TqOrganization> createOrg(const std::string& pseudoDomain) const;

private:
    struct PendingLogins;
    using LoginAnswer = std::function<void(std::shared_ptr<TqRespDataBase>)>;

    std::shared_ptr<TqAccountServiceProtocol> service() const;
    void registNotifyBlock();
    // Keeps the login's completion under its domain, sets state 1, and
    // answers the way back to it (main queue; called once per login).
    LoginAnswer beginLogin(const std::shared_ptr<LocalOrganization>& org, LoginAnswer cb);

    TqServiceManager& serviceManager_;
    TqGlobalSettingsBus& settings_;
    TqPlatMgr& platMgr_;
    std::weak_ptr<TqBuzManager> manager_;
    // Main thread only.
    std::shared_ptr<PendingLogins> callbacks_;
};
