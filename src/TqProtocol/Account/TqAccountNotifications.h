#pragma once

// The server notifications of the account area.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/Account/TqModelClientInfo.h"
#include "TqProtocol/Base/TqPtclNotifyDataBase.h"

class TqOrganization;

// 1002201: the state of a login code changed.
class TqPtclNotifyQRCodeStatusChanged : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyQRCodeStatusChanged, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 1002201;
    static constexpr std::int32_t kStatusScanned = 1;
    static constexpr std::int32_t kStatusExpired = 2;

    std::optional<std::string> QrCode;
    // 1 scanned, waiting for confirmation on the phone; 2 expired.
    std::int32_t status = 0;
};

// 1002202: the phone confirmed a login code; names the user and the
// organisation to log in to.
class TqPtclNotifyClientLoginWithQRCode : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyClientLoginWithQRCode, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 1002202;

    std::optional<std::string> QrCode;
    std::optional<std::string> loginName;
    std::shared_ptr<TqOrganization> realServerInfo;

    // The fields by the generic reading, then the profile.
    void parseBody(const nlohmann::ordered_json* body) override;
};

// 3203: the server logs the client out.
class TqPtclNotifyForceLogout : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyForceLogout, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 3203;

    // The client that caused the logout.
    std::optional<TqModelClientInfo> sourceClientInfo;
    // The message shown to the user.
    std::optional<std::string> reason;
    std::optional<std::string> action;
};

// 14203: the user's organisations on other servers changed.
class TqPtclNotifyCrossServerOrgModified : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyCrossServerOrgModified, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 14203;

    std::int64_t orgId = 0;
};
