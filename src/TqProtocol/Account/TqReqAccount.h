#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "TqProtocol/Account/TqAccountServiceProtocol.h"
#include "TqProtocol/Base/TqService.h"

class TqPtclNotifyDispatch;
class TqServiceManager;
class TqServiceManagerDelegate;
class TqResNetMgrProtocol;

// The account service: everything around a login. Besides the service
// pattern it keeps two small pieces of state that make the account
// notifications safe to act on: the login code currently shown (a QR-code
// confirmation is accepted only for it, and, like a code's status change,
// only from the QR-code pre-login connection) and the logins in flight per domain (so that two
// overlapping logins to one domain each get their own answer, and one
// that fails does not take away the route another is using).
class TqReqAccount final : public TqService,
                           public TqAccountServiceProtocol,
                           public std::enable_shared_from_this<TqReqAccount> {
public:
    static constexpr std::string_view getName() { return "TqReqAccount"; }
    std::string_view serviceName() const override { return getName(); }

    using ResNetMgrLookup =
        std::function<std::shared_ptr<TqResNetMgrProtocol>(const std::string& domain)>;

    // Who answers the client's version for the client information record.
    using DelegateLookup = std::function<std::shared_ptr<TqServiceManagerDelegate>()>;

    TqReqAccount(std::shared_ptr<TqServiceTransport> transport, ResNetMgrLookup resNetMgr,
                 DelegateLookup delegate = {});
    ~TqReqAccount() override;

    // Adds the account service to the manager, with its notification
    // classes and their acceptance checks.
    static void registerWith(TqServiceManager& manager);

    // Installs the acceptance checks of the account notifications with the
    // dispatcher: a confirmation of a login code only for the code shown
    // and from the QR-code connection, a code's status change only from
    // that connection; a forced logout or a change of the
    // organisation list only from a logged-in organisation's connection.
    void installNotifyChecks(TqPtclNotifyDispatch& dispatch);

    void queryRealServerList(const std::string& mobile, std::shared_ptr<TqOrganization> org,
                             TqRespCallback<TqRespQueryRealServerList> cb) override;
    void loginWithMobile(const std::string& mobile, const std::string& password,
                         const std::optional<std::string>& pwdMD5WithSValue,
                         const std::optional<std::string>& checkCode,
                         const std::optional<std::string>& svalue,
                         std::shared_ptr<TqOrganization> org,
                         TqRespCallback<TqRespLoginMobilePassword> cb) override;
    // The second step of the password login: the login packet itself.
    void login(const std::string& mobile, const std::optional<std::string>& checkCode,
               const std::string& password, const std::string& svalue,
               const std::optional<std::string>& pwdMD5WithSValue,
               std::shared_ptr<TqOrganization> org, TqRespCallback<TqRespLoginMobilePassword> cb);
    // Shared by both logins: closes the pre-login connections and answers
    // the hub's profile for the domain (the given one, logged, when the hub
    // has none).
    std::shared_ptr<TqOrganization> loginSuccess(const std::shared_ptr<TqOrganization>& org);

    void queryQRCodeWithOrg(std::shared_ptr<TqOrganization> org,
                            TqRespCallback<TqRespGetQRCode> cb) override;
    void loginWithQRCode(const std::string& code, std::shared_ptr<TqOrganization> org,
                         TqRespCallback<TqRespLoginWithQRCode> cb) override;
    // The code of the last successful code request, until a QR-code login
    // succeeds.
    std::optional<std::string> shownQRCode() const;

    void reconnectWithOrg(const std::string& domain, TqRespCallback<TqRespDataBase> cb) override;
    void logoutWithOrg(const std::string& domain, TqRespCallback<TqRespDataBase> cb) override;
    void closeConnectSocket(const std::string& domain) override;

    void userSendCheckCodeSMSWithMobile(const std::string& mobile, const std::string& domain,
                                        TqRespCallback<TqRespUserSendCheckCodeSMS> cb) override;
    void registerWithCheckCode(const std::string& checkCode, const std::string& mobile,
                               const std::string& password, const std::string& name,
                               const std::string& domain,
                               TqRespCallback<TqRespRegisterWithCheckCode> cb) override;
    void isMobileRegistered(const std::string& mobile, std::shared_ptr<TqOrganization> org,
                            TqRespCallback<TqRespIsMobileRegistered> cb) override;
    void modifyDeviceTokenStatus(std::int32_t status, std::int32_t cert, const std::string& token,
                                 const std::string& domain,
                                 TqRespCallback<TqRespDataBase> cb) override;
    void queryUpdatePackageWithMobile(const std::string& mobile, std::int32_t edition,
                                      const std::string& domain,
                                      TqRespCallback<TqRespQueryUpdatePackage> cb) override;
    void queryOnlineStatusByUserUniId(
        const std::string& domain, const std::string& userUniId,
        TqRespCallback<TqRespQueryOnlineStatusByUserUniId> cb) override;
    void submitFeedbackWithContent(const std::string& content, const std::string& domain,
                                   TqRespCallback<TqRespDataBase> cb) override;
    void queryThirdPartyAppListWithOrg(const std::string& domain,
                                       TqRespCallback<TqRespQueryThirdPartyAppList> cb) override;

private:
    // One login attempt to a domain, from the route's registration to its
    // answer.
    struct LoginTicket {
        std::string domain;
        std::uint64_t successesAtStart = 0;
    };
    struct DomainLogins {
        int inFlight = 0;
        std::uint64_t successes = 0;
    };

    LoginTicket beginLogin(const std::string& domain);
    // Ends the attempt. On failure, takes the route out unless another
    // login to the domain is still in flight or has succeeded meanwhile.
    void endLogin(const LoginTicket& ticket, bool succeeded);

    void loginStep(const std::string& mobile, const std::optional<std::string>& checkCode,
                   const std::string& password, const std::string& svalue,
                   const std::optional<std::string>& pwdMD5WithSValue,
                   std::shared_ptr<TqOrganization> org, LoginTicket ticket,
                   TqRespCallback<TqRespLoginMobilePassword> cb);
    void cancelTransfers(const std::string& domain) const;
    bool isLoggedInConnection(const std::string& domain) const;

    // Every packet that carries the client information record gets the
    // delegate's version in it.
    void prepare(TqRequestPackage& package) const override;

    ResNetMgrLookup resNetMgr_;
    DelegateLookup delegate_;
    mutable std::mutex mutex_;
    std::optional<std::string> shownQRCode_;
    std::map<std::string, DomainLogins> logins_;
};
