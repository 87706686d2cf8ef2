#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqService.h"

class TqOrganization;

// The pre-login pseudo-domains: connections to the directory server keyed
// like organisations, for the server list and for the QR-code login.
inline constexpr std::string_view kTqDomainMobile = "TqDomainMobile";
inline constexpr std::string_view kTqDomainQrcode = "TqDomainQrcode";

// The answer to a password login refused because the organisation's
// connection is neither TLS nor packet-encrypted: there the login packet
// could be replayed by anyone on the path, since its token follows from the
// password form alone. A deployment allows such logins only by setting
// $TQ_ALLOW_UNPROTECTED_LOGIN to 1.
inline constexpr std::int32_t kTqStateUnprotectedLogin = -18;
inline constexpr const char* kTqStateUnprotectedLoginText = "连接未加密，不能用密码登录";
inline constexpr const char* kTqAllowUnprotectedLoginVariable = "TQ_ALLOW_UNPROTECTED_LOGIN";

// The account service as the business layer sees it: server list,
// password and QR-code logins, session upkeep and the smaller account
// requests. Every completion runs exactly once: at once on the caller's
// thread with -13 when the domain has no route, else on the
// protocol-response queue.
class TqAccountServiceProtocol {
public:
    // The registry key of the service that implements it.
    static constexpr std::string_view kServiceName = "TqReqAccount";

    virtual ~TqAccountServiceProtocol() = default;

    // The organisations of a mobile number, from the directory server, over
    // a pre-login profile of "TqDomainMobile" (never added to the hub).
    virtual void queryRealServerList(const std::string& mobile, std::shared_ptr<TqOrganization> org,
                                     TqRespCallback<TqRespQueryRealServerList> cb) = 0;

    // The password login to the organisation of `org` (added to the hub).
    // Over an unprotected connection it is refused at once, on the
    // caller's thread, with kTqStateUnprotectedLogin (nothing is sent).
    // `pwdMD5WithSValue` is the remembered password form, given only when
    // the password the caller was handed is that form; on success the
    // answer's pwdMD5WithSValue is the form to remember.
    virtual void loginWithMobile(const std::string& mobile, const std::string& password,
                                 const std::optional<std::string>& pwdMD5WithSValue,
                                 const std::optional<std::string>& checkCode,
                                 const std::optional<std::string>& svalue,
                                 std::shared_ptr<TqOrganization> org,
                                 TqRespCallback<TqRespLoginMobilePassword> cb) = 0;

    // A login code to show, from the directory server, over a pre-login
    // profile of "TqDomainQrcode"; its pushes arrive on that connection.
    virtual void queryQRCodeWithOrg(std::shared_ptr<TqOrganization> org,
                                    TqRespCallback<TqRespGetQRCode> cb) = 0;
    // The login with a code the phone has confirmed.
    virtual void loginWithQRCode(const std::string& code, std::shared_ptr<TqOrganization> org,
                                 TqRespCallback<TqRespLoginWithQRCode> cb) = 0;

    // Presents the session on a connection that came back.
    virtual void reconnectWithOrg(const std::string& domain, TqRespCallback<TqRespDataBase> cb) = 0;
    // Ends the session: the route goes and transfers stop at once, the
    // connections close when the answer (or its time-out) arrives.
    virtual void logoutWithOrg(const std::string& domain, TqRespCallback<TqRespDataBase> cb) = 0;
    // Closes the organisation's connections and stops its transfers; the
    // route stays.
    virtual void closeConnectSocket(const std::string& domain) = 0;

    virtual void userSendCheckCodeSMSWithMobile(const std::string& mobile,
                                                const std::string& domain,
                                                TqRespCallback<TqRespUserSendCheckCodeSMS> cb) = 0;
    virtual void registerWithCheckCode(const std::string& checkCode, const std::string& mobile,
                                       const std::string& password, const std::string& name,
                                       const std::string& domain,
                                       TqRespCallback<TqRespRegisterWithCheckCode> cb) = 0;
    // Adds `org` to the hub, so that the SMS and registration requests that
    // follow find it by its domain.
    virtual void isMobileRegistered(const std::string& mobile, std::shared_ptr<TqOrganization> org,
                                    TqRespCallback<TqRespIsMobileRegistered> cb) = 0;
    virtual void modifyDeviceTokenStatus(std::int32_t status, std::int32_t cert,
                                         const std::string& token, const std::string& domain,
                                         TqRespCallback<TqRespDataBase> cb) = 0;
    virtual void queryUpdatePackageWithMobile(const std::string& mobile, std::int32_t edition,
                                              const std::string& domain,
                                              TqRespCallback<TqRespQueryUpdatePackage> cb) = 0;
    virtual void queryOnlineStatusByUserUniId(
        const std::string& domain, const std::string& userUniId,
        TqRespCallback<TqRespQueryOnlineStatusByUserUniId> cb) = 0;
    virtual void submitFeedbackWithContent(const std::string& content, const std::string& domain,
                                           TqRespCallback<TqRespDataBase> cb) = 0;
    virtual void queryThirdPartyAppListWithOrg(const std::string& domain,
                                               TqRespCallback<TqRespQueryThirdPartyAppList> cb) = 0;
};
