#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "TqProtocol/Util/TqJsonModel.h"

class TqServiceManagerDelegate;

// The fixed values the client reports about its platform. The servers know
// these texts and numbers, whatever the machine really is.
struct TqClientPlatformValues {
    std::int32_t clientType;
    std::string_view osName;
    std::string_view platformVendor;
    std::string_view platformModel;
    std::int32_t screenWidth;
    std::int32_t screenHeight;
    std::int32_t compressType;
    std::string_view locale;
};

inline constexpr TqClientPlatformValues kClientPlatformValues{
    .clientType = 3,
    .osName = "Mac OS",
    .platformVendor = "Apple",
    .platformModel = "Mac OS",
    .screenWidth = 2880,
    .screenHeight = 1800,
    .compressType = 3,
    .locale = "zh_CN",
};

// The client information record: which installation, platform and client
// version speaks to the account servers. Sent as "clientInfo" by the
// account requests and the handshake packets; also read, for another
// client, from a forced-logout notification.
struct TqModelClientInfo {
    TQ_JSON_MODEL(TqModelClientInfo);

    // Sent as "clientNativeId".
    std::optional<std::string> clientNativedID;
    std::int32_t clientType = 0;
    std::optional<std::string> osName;
    std::optional<std::string> osVersion;
    std::optional<std::string> platformVendor;
    std::optional<std::string> platformModel;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::optional<std::string> versionMajor;
    std::optional<std::string> versionMin;
    std::int32_t compressType = 0;
    std::optional<std::string> locale;
    std::int32_t edition = 0;

    // A record of this client: the fixed values, this machine's id and
    // system version, and the version the service manager's delegate
    // answers (nil and 0 without a delegate). The account service and the
    // connections fill their packets' records with their manager's delegate.
    static TqModelClientInfo current(TqServiceManagerDelegate* delegate);

    // The thirteen keys; nil texts left out.
    nlohmann::ordered_json packJsonData() const;
    // Each field from its key; a missing key gives nil or 0.
    void parseJsonData(const nlohmann::ordered_json& json);

    // The same installation: both client native ids present and equal.
    bool isEqual(const TqModelClientInfo& other) const;
};
