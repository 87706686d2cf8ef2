#pragma once

// The typed answers of the account area and the models they carry.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqRespDataBase.h"

class TqOrganization;

// Answer of the server list: one profile per organisation of the number.
class TqRespQueryRealServerList : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryRealServerList, TqRespDataBase);

    std::vector<std::shared_ptr<TqOrganization>> serverList;

    // The state as every generic answer reads it, then each element of
    // "serverList" as a new profile.
    void parseBody(const nlohmann::ordered_json* body) override;
};

// Answer of the server random.
class TqRespGetRandom : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGetRandom, TqRespDataBase);

    std::optional<std::string> svalue;
};

// The base of both login answers.
class TqRespLogin : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespLogin, TqRespDataBase);

    std::uint64_t userId = 0;
    std::optional<std::string> userUniId;
    std::optional<std::string> sessionId;
    std::int32_t contactSynchFlag = 0;
    // The server's component versions, component name to number.
    std::map<std::string, std::int64_t> versionInfo;
};

// Answer of the password login. Reads only the state and the session
// fields of its body; the password form is never read from the answer: on
// success the service sets it to the form that was sent, for the caller to
// remember.
class TqRespLoginMobilePassword : public TqRespLogin {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespLoginMobilePassword, TqRespLogin);

    std::uint32_t muteStatus = 0;
    std::optional<std::string> pwdMD5WithSValue;

    void parseBody(const nlohmann::ordered_json* body) override;
};

// Answer of the login-code request: the code to show as a QR image.
class TqRespGetQRCode : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGetQRCode, TqRespDataBase);

    std::optional<std::string> QrCode;
};

// Answer of the QR-code login: the server hands the session key over.
class TqRespLoginWithQRCode : public TqRespLogin {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespLoginWithQRCode, TqRespLogin);

    // Base64 text.
    std::optional<std::string> sessionKey;
    // Kept as it came; nothing reads it.
    std::optional<std::string> password;
};

// Answer of the SMS check-code request.
class TqRespUserSendCheckCodeSMS : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespUserSendCheckCodeSMS, TqRespDataBase);

    std::optional<std::string> result;
    std::uint32_t type = 0;
};

// Answer of the registration.
class TqRespRegisterWithCheckCode : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespRegisterWithCheckCode, TqRespDataBase);

    // The new user's server random; the client does not read it.
    std::optional<std::string> svalue;
};

// Answer of the registration check.
class TqRespIsMobileRegistered : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespIsMobileRegistered, TqRespDataBase);

    // Not 0 when the number is registered with the organisation.
    std::uint32_t result = 0;
};

// One update package the server offers.
struct TqModelUpdatePackageInfo {
    TQ_JSON_MODEL(TqModelUpdatePackageInfo);

    // 1: the update is forced.
    std::uint32_t updateType = 0;
    std::optional<std::string> osName;
    std::optional<std::string> osVersion;
    std::optional<std::string> platformVendor;
    std::optional<std::string> platformModel;
    std::optional<std::string> versionMajor;
    std::optional<std::string> versionMin;
    std::optional<std::string> packageUrl;
    std::optional<std::string> packageDesc;
    // The organisation the answer belongs to; the caller fills in the
    // domain when the server leaves it empty.
    std::optional<std::string> recordDomain;

    bool isForceUpdate() const { return updateType == 1; }
};

// Answer of the update-package query.
class TqRespQueryUpdatePackage : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryUpdatePackage, TqRespDataBase);

    std::uint32_t needUpdate = 0;
    std::optional<TqModelUpdatePackageInfo> updatePackageInfo;
    // The server's time of the answer, in milliseconds.
    std::int64_t serverTime = 0;
};

// Answer of the online-status query.
class TqRespQueryOnlineStatusByUserUniId : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryOnlineStatusByUserUniId, TqRespDataBase);

    std::optional<std::string> lastLoginTime;
    // The client types online: 1 the phone client, 3 a desktop client.
    std::vector<std::int64_t> onlineClientTypes;
};

// One external application of the organisation.
struct TqModelThirdPartyApp {
    TQ_JSON_MODEL(TqModelThirdPartyApp);

    std::optional<std::int64_t> orgId;
    std::optional<std::string> name;
    std::optional<std::string> icon;
    std::uint64_t type = 0;
    std::optional<std::string> appUrl;
    std::optional<std::string> iosAppId;
};

// Answer of the external-application list.
class TqRespQueryThirdPartyAppList : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryThirdPartyAppList, TqRespDataBase);

    std::vector<TqModelThirdPartyApp> thirdPartyAppList;
};
