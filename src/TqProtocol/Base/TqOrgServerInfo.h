#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Util/TqJsonModel.h"

// One server address: a host name or IP address in text form, and a port.
struct TqSocketAddress {
    std::string addressUrl;
    std::int32_t addressPort = 0;

    bool operator==(const TqSocketAddress&) const = default;
};

// The server attributes of an organisation's profile: the object
// "serverAttr" of its JSON form. Several fields travel under other keys
// (statFlag, knowledgeBaseServer, openApiServer, yunpanServer,
// downloadServer, EnableFullTextSearch), both ways.
struct TqOrgServerAttr {
    TQ_JSON_MODEL(TqOrgServerAttr);

    bool advanceSelect = false;
    bool virtualOrganization = false;
    bool EnableKnowledgeBase = false;
    bool EnableYunpanBase = false;
    // Usage statistics are collected; handed to the logging set-up.
    bool isCollectBehaviorData = false;
    std::optional<std::string> statUrl;
    // Above 0 the connections run the key handshake and encrypt packets.
    std::int32_t encryptType = 0;
    std::optional<std::string> knowledgeBaseUrl;
    // The open-API web server.
    std::optional<std::string> publicPlatformBaseUrl;
    std::optional<std::string> yunpanBaseUrl;
    std::optional<std::string> logReportServer;
    std::optional<std::string> webBaseUrl;
    std::optional<std::string> tuqoraWebServer;
    std::optional<std::string> inviteUrl;
    std::optional<std::string> bizchartServer;
    std::optional<std::string> bizchartServerIp;
    // Kept as the text of what arrived, written back as the number or the
    // text it arrived as.
    std::optional<std::string> bizchartServerPort;
    bool bizchartServerPortIsNumber = false;
    std::optional<std::string> tuqoraCloudWebServer;
    // Largest file, in bytes, the user may send or upload.
    std::int64_t resourceMaxSize = 0;
    std::int32_t isLegacy = 0;
    std::optional<std::string> legacyDownloadUrl;
    std::optional<std::string> legacyDownloadDesc;
    // HTTP server of resource downloads.
    std::optional<std::string> resDownloadServer;
    bool enableFullTextSearch = false;
    std::int32_t clientWorkbenchVersion = 0;
    // Above 0 the main address is sslIP:sslPort and the connection uses TLS.
    std::int32_t enableSSL = 0;
    std::optional<std::string> sslIP;
    std::int32_t sslPort = 0;
    std::int32_t enableVPN = 0;
    std::optional<std::string> vpnIP;
    std::int32_t vpnPort = 0;
    std::int64_t tuqoraServerVersion = 0;

    bool isEnableFullTextSearch() const { return enableFullTextSearch; }

    // The flags as JSON booleans, everything else by the field table.
    nlohmann::ordered_json packJsonData() const;
    // Every field from its key; an absent key leaves the field's default.
    void parseJsonData(const nlohmann::ordered_json& json);
    // bizchartServerPort as it is written.
    nlohmann::ordered_json bizchartServerPortValue() const;
};

// The server description of an organisation: who it is, where its server
// is and how to talk to it. This is the profile's JSON form, as the
// directory server sends it in the server list and as the stored server
// list of a login keeps it. A value type: the profile hands out snapshots.
struct TqOrgServerInfo {
    TQ_JSON_MODEL(TqOrgServerInfo);

    static constexpr std::int32_t kDefaultServerPort = 62715;

    std::int64_t orgId = 0;
    std::optional<std::string> orgName;
    // The organisation's domain: the key of routes, connections, databases
    // and settings.
    std::optional<std::string> tuqoraDomain;
    std::optional<std::string> serverIdentity;
    std::optional<std::string> serverName;
    std::optional<std::string> orgLogoUrl;
    std::optional<std::string> orgColor;
    // The main server of plain connections.
    std::optional<std::string> serverIp;
    std::int32_t serverPort = 0;
    // In JSON one text of "host:port" entries joined by ",".
    std::vector<TqSocketAddress> backupAddrs;
    // The address that connected last.
    std::optional<std::string> cacheSerIp;
    std::int32_t cacheSerPort = 0;
    std::int32_t userRegistered = 0;
    TqOrgServerAttr serverAttr;

    // The JSON form (packJsonData of the profile): backups as one text and
    // only when there are some, nil fields left out.
    nlohmann::ordered_json packJsonData() const;
    // Fills this description from a JSON form: absent keys become nil or 0,
    // except that the flags advanceSelect, virtualOrganization,
    // EnableKnowledgeBase, EnableYunpanBase and statUrl keep their values
    // when "serverAttr" lacks them, and the backups stay unless a non-empty
    // list text arrives. A port of 0 becomes 62715.
    void parseJsonData(const nlohmann::ordered_json& json);

    // Replaces the backups from "host:port,host:port"; nothing changes for
    // an empty text, entries without host or port are skipped.
    void parseBackupIpsString(std::string_view text);
    // The backups as one text, nothing when there are none.
    std::optional<std::string> backupAddrsText() const;
};
