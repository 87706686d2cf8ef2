/*
 * Converts an organisation's server description between its JSON form and its fields. The field
 * tables name the keys, and the functions below handle what a table cannot express: flags written
 * as booleans, a port that keeps its JSON type, backups packed into one text, and values that
 * survive a parse which omits them. Parsing fills a fresh description and then replaces the
 * current one, carrying over the survivors.
 */
#include "TqProtocol/Base/TqOrgServerInfo.h"

#include <charconv>

#include "TqProtocol/Base/TqJsonOutputKeys.h"

// The chart server's port has two entries: the field is only read, under its member name, and the
// getter writes the same key, so the output can be a number or a text.
TQ_JSON_FIELDS(TqOrgServerAttr, advanceSelect, virtualOrganization, EnableKnowledgeBase,
               EnableYunpanBase, TQ_JSON_FIELD(isCollectBehaviorData).key("statFlag"), statUrl,
               encryptType, TQ_JSON_FIELD(knowledgeBaseUrl).key("knowledgeBaseServer"),
               TQ_JSON_FIELD(publicPlatformBaseUrl).key("openApiServer"),
               TQ_JSON_FIELD(yunpanBaseUrl).key("yunpanServer"), logReportServer, webBaseUrl,
               tuqoraWebServer, TQ_JSON_FIELD(inviteUrl).key("downloadServer"), bizchartServer,
               bizchartServerIp, TQ_JSON_FIELD(bizchartServerPort).noOutput(),
               TQ_JSON_GETTER(bizchartServerPortValue).key("bizchartServerPort"),
               tuqoraCloudWebServer, resourceMaxSize, isLegacy, legacyDownloadUrl,
               legacyDownloadDesc, resDownloadServer,
               TQ_JSON_FIELD(enableFullTextSearch).key("EnableFullTextSearch"),
               clientWorkbenchVersion, enableSSL, sslIP, sslPort, enableVPN, vpnIP, vpnPort,
               tuqoraServerVersion);

TQ_JSON_FIELDS(TqOrgServerInfo, orgId, orgName, tuqoraDomain, serverIdentity, serverName,
               orgLogoUrl, orgColor, serverIp, serverPort,
               TQ_JSON_GETTER(backupAddrsText).key("backupAddrs"), cacheSerIp, cacheSerPort,
               userRegistered, serverAttr);

namespace {

using Json = nlohmann::ordered_json;

// The attributes the JSON form writes as booleans.
constexpr const char* kBooleanKeys[] = {
    "advanceSelect", "virtualOrganization", "EnableKnowledgeBase", "EnableYunpanBase",
    "statFlag",      "EnableFullTextSearch"};

}  // namespace

Json TqOrgServerAttr::packJsonData() const {
    // The table yields the flags as numbers; the loop turns 1 into true and 0 into false, and
    // skips a key that was not packed.
    Json json = tq::packProperties(*this);
    for (const char* key : kBooleanKeys) {
        if (auto it = json.find(key); it != json.end()) {
            *it = it->get<std::int64_t>() != 0;
        }
    }
    return json;
}

void TqOrgServerAttr::parseJsonData(const Json& json) {
    tq::readByOutputKeys(*this, json);
    // The field holds only text, so the JSON type has to be noted from the raw value here. Without
    // the key, both the text and the note stay as they were.
    if (auto port = json.find("bizchartServerPort"); port != json.end()) {
        bizchartServerPortIsNumber = port->is_number();
    }
}

Json TqOrgServerAttr::bizchartServerPortValue() const {
    if (!bizchartServerPort) {
        return nullptr;
    }
    if (bizchartServerPortIsNumber) {
        // Parsed without exceptions: the text 8080 that arrived as a number goes out as the number
        // 8080, while text that does not parse to a number falls through and goes out as a string.
        if (auto number = Json::parse(*bizchartServerPort, nullptr, false); number.is_number()) {
            return number;
        }
    }
    return *bizchartServerPort;
}

Json TqOrgServerInfo::packJsonData() const { return tq::packProperties(*this); }

void TqOrgServerInfo::parseJsonData(const Json& json) {
    // Fields absent from the JSON end up at their defaults because they are read into a new
    // object, not over the old values.
    TqOrgServerInfo next;
    tq::readByOutputKeys(next, json);
    if (next.serverPort == 0) {
        next.serverPort = kDefaultServerPort;
    }
    // The old backups go in before the new text is parsed, so a missing, non-string or empty
    // "backupAddrs" leaves them in place.
    next.backupAddrs = std::move(backupAddrs);
    if (auto backups = json.find("backupAddrs"); backups != json.end() && backups->is_string()) {
        next.parseBackupIpsString(backups->get_ref<const std::string&>());
    }
    // Four flags and the statistics address stay as they were when the
    // attributes do not mention them.
    const auto attr = json.find("serverAttr");
    // A "serverAttr" that is not an object counts as absent, and then all five values are kept.
    const bool hasAttr = attr != json.end() && attr->is_object();
    // The test is for the key, not its value: a key that is present with null is not carried over
    // from the old attributes.
    auto keep = [&](const char* key, auto member) {
        if (!hasAttr || !attr->contains(key)) {
            next.serverAttr.*member = std::move(serverAttr.*member);
        }
    };
    keep("advanceSelect", &TqOrgServerAttr::advanceSelect);
    keep("virtualOrganization", &TqOrgServerAttr::virtualOrganization);
    keep("EnableKnowledgeBase", &TqOrgServerAttr::EnableKnowledgeBase);
    keep("EnableYunpanBase", &TqOrgServerAttr::EnableYunpanBase);
    keep("statUrl", &TqOrgServerAttr::statUrl);
    *this = std::move(next);
}

void TqOrgServerInfo::parseBackupIpsString(std::string_view text) {
    if (text.empty()) {
        return;
    }
    // Collected apart and swapped in at the end, so the old list is replaced even if no entry is
    // usable. For "a:1,b,:2,c:3" the result is a:1 and c:3; for "b" it is an empty list.
    std::vector<TqSocketAddress> list;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view entry = text.substr(0, comma);
        // After the last entry the rest becomes empty, which ends the loop; a trailing comma adds
        // no entry.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const auto colon = entry.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view host = entry.substr(0, colon);
        const std::string_view port = entry.substr(colon + 1);
        if (host.empty() || port.empty()) {
            continue;
        }
        list.push_back({std::string(host), tq::fromJson<std::int32_t>(Json(port))});
    }
    backupAddrs = std::move(list);
}

std::optional<std::string> TqOrgServerInfo::backupAddrsText() const {
    if (backupAddrs.empty()) {
        return std::nullopt;
    }
    std::string text;
    for (const auto& address : backupAddrs) {
        // Each entry adds at least its colon, so the text is empty only before the first one: a:1
        // and c:3 give "a:1,c:3".
        if (!text.empty()) {
            text += ',';
        }
        text += address.addressUrl + ':' + std::to_string(address.addressPort);
    }
    return text;
}
