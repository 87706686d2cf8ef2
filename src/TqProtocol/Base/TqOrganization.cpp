/*
 * Holds an organisation's profile as three shared, immutable snapshots: server description,
 * session and configuration. Readers copy a pointer under the lock and then work without it;
 * writers build a new object and swap the pointer, so a snapshot in use never changes. Changes to
 * the server description go through updateInfo, which copies, changes and publishes in one locked
 * step. The packet key has a lock of its own, so making it does not hold up snapshot readers.
 */
#include "TqProtocol/Base/TqOrganization.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Base/ProtocolGlobal.h"
#include "TqProtocol/Util/URLHelper.h"

std::shared_ptr<TqOrganization> TqOrganization::organizationWithDomain(std::string domain) {
    auto organization = std::make_shared<TqOrganization>();
    organization->setDomain(std::move(domain));
    return organization;
}

std::shared_ptr<TqOrganization> TqOrganization::fromJson(const nlohmann::ordered_json& json) {
    auto organization = std::make_shared<TqOrganization>();
    organization->parseJsonData(json);
    return organization;
}

// Each snapshot starts as an empty object and is only ever replaced by another object, so readers
// may dereference it without a null check.
TqOrganization::TqOrganization()
    : info_(std::make_shared<const TqOrgServerInfo>()),
      session_(std::make_shared<const TqOrgSession>()),
      config_(std::make_shared<const TqOrgConfig>()) {}

TqOrganization::~TqOrganization() = default;

std::shared_ptr<const ProtocolGlobal> TqOrganization::packetKey() const {
    // Held while the key is made, so threads asking at the same time for the first key get the
    // same one.
    std::lock_guard lock(packetKeyMutex_);
    if (!packetKey_) {
        packetKey_ = ProtocolGlobal::make();
    }
    return packetKey_;
}

void TqOrganization::setPacketKey(std::shared_ptr<const ProtocolGlobal> packetKey) {
    std::lock_guard lock(packetKeyMutex_);
    // A null key clears the stored one, and the next packetKey() makes a new one.
    packetKey_ = std::move(packetKey);
}

std::shared_ptr<const TqOrgServerInfo> TqOrganization::info() const {
    // The lock covers only the pointer copy; the returned pointer keeps this description alive
    // after a writer publishes the next.
    std::lock_guard lock(mutex_);
    return info_;
}

std::shared_ptr<const TqOrgSession> TqOrganization::session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

std::shared_ptr<const TqOrgConfig> TqOrganization::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

std::string TqOrganization::domain() const { return info()->tuqoraDomain.value_or(""); }

void TqOrganization::setDomain(std::string domain) {
    updateInfo([&](TqOrgServerInfo& info) { info.tuqoraDomain = std::move(domain); });
}

std::int64_t TqOrganization::orgId() const { return info()->orgId; }

std::int32_t TqOrganization::encryptType() const { return info()->serverAttr.encryptType; }

std::optional<std::string> TqOrganization::sessionId() const { return session()->sessionId; }

void TqOrganization::updateInfo(const std::function<void(TqOrgServerInfo&)>& change) {
    // Writers are serialised so that no change is lost between copy and publish.
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<TqOrgServerInfo>(*info_);
    // Runs on the private copy before the swap, so a change that throws leaves the published
    // description as it was. The mutex is not recursive: calling info() or domain() of this
    // profile from here would deadlock.
    change(*next);
    info_ = std::move(next);
}

void TqOrganization::setCacheServer(std::optional<std::string> ip, std::int32_t port) {
    updateInfo([&](TqOrgServerInfo& info) {
        info.cacheSerIp = std::move(ip);
        info.cacheSerPort = port;
    });
}

void TqOrganization::setSession(TqOrgSession session) {
    // Built before locking, because nothing of the old session is needed.
    auto next = std::make_shared<const TqOrgSession>(std::move(session));
    std::lock_guard lock(mutex_);
    session_ = std::move(next);
}

void TqOrganization::clearSession() {
    std::lock_guard lock(mutex_);
    // Built under the lock, unlike in setSession, because it reads the current session: a login
    // published in between would otherwise be overwritten with older component versions.
    auto next = std::make_shared<TqOrgSession>();
    next->versionInfo = session_->versionInfo;
    session_ = std::move(next);
}

void TqOrganization::parseJsonData(const nlohmann::ordered_json& json) {
    updateInfo([&](TqOrgServerInfo& info) { info.parseJsonData(json); });
}

nlohmann::ordered_json TqOrganization::packJsonData() const { return info()->packJsonData(); }

void TqOrganization::parseBackupIpsString(std::string_view text) {
    updateInfo([&](TqOrgServerInfo& info) { info.parseBackupIpsString(text); });
}

void TqOrganization::copyFrom(const TqOrganization& other) {
    // Taken before updateInfo locks this profile, so the two locks are never held together.
    // Copying a profile onto itself, or two profiles onto each other at once, therefore cannot
    // deadlock.
    const auto source = other.info();
    updateInfo([&](TqOrgServerInfo& info) {
        info.orgId = source->orgId;
        info.orgName = source->orgName;
        info.serverIdentity = source->serverIdentity;
        info.serverName = source->serverName;
        info.orgLogoUrl = source->orgLogoUrl;
        info.serverIp = source->serverIp;
        info.serverPort = source->serverPort;
        info.backupAddrs = source->backupAddrs;
        // Address and port move as a pair: with port 0 or an empty address in the source, this
        // profile keeps both of its own.
        if (source->cacheSerPort != 0 && !source->cacheSerIp.value_or("").empty()) {
            info.cacheSerIp = source->cacheSerIp;
            info.cacheSerPort = source->cacheSerPort;
        }
        // Replaced as a whole, so attributes unset in the source become unset here too.
        info.serverAttr = source->serverAttr;
    });
}

void TqOrganization::loadOrgConfig(const nlohmann::ordered_json& config) {
    auto next = std::make_shared<const TqOrgConfig>(TqOrgConfig::fromDictionary(config));
    std::lock_guard lock(mutex_);
    config_ = std::move(next);
}

std::int64_t TqOrganization::serverVersionFromInfo() const {
    const auto versions = session();
    // A login entry wins whatever its value, even 0; the attribute counts only when the entry is
    // missing.
    if (auto it = versions->versionInfo.find("tuqora-server"); it != versions->versionInfo.end()) {
        return it->second;
    }
    return info()->serverAttr.tuqoraServerVersion;
}

TqUrlSigningInfo TqOrganization::urlSigningInfo() const {
    const auto server = info();
    const auto current = session();
    TqUrlSigningInfo signing;
    signing.domain = server->tuqoraDomain;
    signing.sessionId = current->sessionId;
    // An empty key is left unset, so the signer can tell that there is none.
    if (!current->sessionKey.empty()) {
        signing.sessionKey = current->sessionKey;
    }
    const TqOrgServerAttr& attr = server->serverAttr;
    // The list holds pointers into the attributes, which the snapshot in `server` keeps alive
    // through the loop.
    for (const auto* url : {&attr.publicPlatformBaseUrl, &attr.webBaseUrl, &attr.tuqoraWebServer,
                            &attr.tuqoraCloudWebServer, &attr.knowledgeBaseUrl, &attr.yunpanBaseUrl,
                            &attr.resDownloadServer, &attr.logReportServer, &attr.statUrl,
                            &attr.inviteUrl, &attr.bizchartServer}) {
        if (!*url) {
            continue;
        }
        // An address from which no origin can be taken is skipped. Two addresses with the same
        // origin put it in the list twice.
        if (auto origin = URLHelper::originOfUrl(**url)) {
            signing.ownServers.push_back(std::move(*origin));
        }
    }
    return signing;
}
