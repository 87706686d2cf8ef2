#pragma once

// The request packets of the account area: server list, server random and
// password login, QR-code login, session upkeep and the smaller account
// requests. All but the device-token request carry the client information
// record ("clientInfo"); every body also holds the base fields the socket
// pool fills in.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/TqTypes.h"
#include "TqProtocol/Account/TqRequestClientInfoPackage.h"
#include "TqProtocol/Base/TqRequestPackage.h"

// 1001103: which organisations a mobile number belongs to. Sent to the
// directory server on the "TqDomainMobile" pre-login connection.
class TqPtclQueryRealServerList : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryRealServerList, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 1001103; }
    TqPtclQueryRealServerList() : TqRequestClientInfoPackage(protocolType()) {}
    // The number's MD5 and the native id sealed for the server.
    static std::shared_ptr<TqPtclQueryRealServerList> create(std::string_view mobile);

    // MD5 of the mobile number, 32 lower-case hexadecimal digits.
    std::optional<std::string> secretMobile;
    // The client native id sealed with the server's public key (base64);
    // the same id travels in plain inside "clientInfo".
    std::optional<std::string> clientNativeId;
};

// 7101: the user's server random, the salt of the password form.
class TqPtclGetRandom : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGetRandom, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 7101; }
    TqPtclGetRandom() : TqRequestClientInfoPackage(protocolType()) {}

    std::optional<std::string> loginName;
};

// 3106: the password login. The password form is the remembered one when
// it is given, else the base64 of the hashed password, salted with the
// server random when there is one; the session key both sides derive from
// it never travels other than in this body.
class TqPtclLoginMobilePassword : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclLoginMobilePassword, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 3106; }
    TqPtclLoginMobilePassword() : TqRequestClientInfoPackage(protocolType()) {}
    static std::shared_ptr<TqPtclLoginMobilePassword> create(
        const std::string& mobile, std::string_view password, const std::string& svalue,
        const std::optional<std::string>& rememberedForm,
        const std::optional<std::string>& checkCode,
        const std::optional<std::string>& serverIdentity);

    // The form sent: the remembered one, or base64(hash(password)), salted
    // as base64(MD5(svalue + that)) when `svalue` is not empty.
    static std::string passwordForm(std::string_view password, const std::string& svalue,
                                    const std::optional<std::string>& rememberedForm);

    std::optional<std::string> loginName;
    std::optional<std::string> random;
    std::uint32_t allowPush = 1;
    std::uint64_t timestamp = 0;
    std::optional<std::string> authToken;
    std::optional<std::string> checkCode;
    std::uint32_t isSecLogin = 0;
    std::optional<std::string> serverIdentity;
    std::optional<std::string> pwdMD5WithSValue;
    // Written as base64.
    tq::Bytes sessionKey;
};

// 1002101: a login code from the directory server, on the "TqDomainQrcode"
// pre-login connection.
class TqPtclGetQRCode : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGetQRCode, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 1002101; }
    TqPtclGetQRCode() : TqRequestClientInfoPackage(protocolType()) {}

    std::optional<std::string> operationType = "login";
};

// 3109: the login with a code the phone has confirmed.
class TqPtclLoginWithQRCode : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclLoginWithQRCode, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 3109; }
    TqPtclLoginWithQRCode() : TqRequestClientInfoPackage(protocolType()) {}

    std::optional<std::string> loginQRCode;
    std::uint32_t allowPush = 1;
};

// 3102: presents the existing session on a new connection. Written again
// 3, 6, 12 and 24 seconds after the first write, timed out at 36.
class TqPtclReconnect : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclReconnect, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 3102; }
    TqPtclReconnect() : TqRequestClientInfoPackage(protocolType()) {
        intervals = {3, 3, 6, 12, 12};
    }
    // A new random and time stamp, and the token over them and the
    // session key.
    static std::shared_ptr<TqPtclReconnect> create(const tq::Bytes& sessionKey);

    std::optional<std::string> random;
    std::uint64_t timestamp = 0;
    std::optional<std::string> authToken;
};

// 3103: ends the session.
class TqPtclLogout : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclLogout, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 3103; }
    TqPtclLogout() : TqRequestClientInfoPackage(protocolType()) {}
};

// 1101: an SMS check code for a mobile number.
class TqPtclUserSendCheckCodeSMS : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclUserSendCheckCodeSMS, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 1101; }
    // Seals the native id.
    TqPtclUserSendCheckCodeSMS();

    std::optional<std::string> mobile;
    std::optional<std::string> clientNativeId;
};

// 1103: registers a user with the SMS check code.
class TqPtclRegisterWithCheckCode : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclRegisterWithCheckCode, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 1103; }
    TqPtclRegisterWithCheckCode() : TqRequestClientInfoPackage(protocolType()) {}

    std::optional<std::string> loginName;
    // The hashed password sealed with the server's public key (base64).
    std::optional<std::string> password;
    std::optional<std::string> checkCode;
    std::optional<std::string> name;
    std::int32_t isSecLogin = 0;
};

// 1104: whether a mobile number is registered with the organisation.
class TqPtclIsMobileRegistered : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclIsMobileRegistered, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 1104; }
    TqPtclIsMobileRegistered() : TqRequestClientInfoPackage(protocolType()) {}

    std::optional<std::string> mobile;
    std::optional<std::string> serverIdentity;
};

// 1106: the push device token; the one account request without
// "clientInfo".
class TqPtclModifyDeviceTokenStatus : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclModifyDeviceTokenStatus, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 1106; }
    TqPtclModifyDeviceTokenStatus() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> token;
    std::int32_t status = 0;
    std::int32_t cert = 0;
    std::int32_t tokenType = 3;
};

// 7102: the update package for the login mobile and update edition.
class TqPtclQueryUpdatePackage : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryUpdatePackage, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 7102; }
    TqPtclQueryUpdatePackage() : TqRequestClientInfoPackage(protocolType()) {}

    std::optional<std::string> loginName;
    std::int32_t edition = 0;
};

// 1123: which clients of a user are online.
class TqPtclQueryOnlineStatusByUserUniId : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryOnlineStatusByUserUniId, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 1123; }
    TqPtclQueryOnlineStatusByUserUniId() : TqRequestClientInfoPackage(protocolType()) {}

    std::optional<std::string> userUniId;
};

// 7103: user feedback.
class TqPtclSubmitFeedback : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclSubmitFeedback, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 7103; }
    TqPtclSubmitFeedback() : TqRequestClientInfoPackage(protocolType()) {}

    std::optional<std::string> userUniId;
    std::optional<std::string> content;
};

// 7109: the organisation's external applications.
class TqPtclQueryThirdPartyAppList : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryThirdPartyAppList, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 7109; }
    TqPtclQueryThirdPartyAppList() : TqRequestClientInfoPackage(protocolType()) {}
};
