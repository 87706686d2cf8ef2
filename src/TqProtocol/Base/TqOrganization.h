#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"
#include "TqProtocol/Base/TqOrgConfig.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"

// The server profile of one organisation: its server description (the
// JSON form), the user's session with it and its configuration switches.
// The hub, the connections, the account service and the business layer
// share one profile and read it from several queues, so each part is kept
// as an immutable snapshot: readers take a snapshot, writers publish a new
// one. Every operation is safe from any thread.
class ProtocolGlobal;
struct TqUrlSigningInfo;

class TQ_PROGRAM_EXPORT TqOrganization {
public:
    // A new profile whose only set field is the domain.
    static std::shared_ptr<TqOrganization> organizationWithDomain(std::string domain);
    // A profile made from a JSON form.
    static std::shared_ptr<TqOrganization> fromJson(const nlohmann::ordered_json& json);

    TqOrganization();
    ~TqOrganization();
    TqOrganization(const TqOrganization&) = delete;
    TqOrganization& operator=(const TqOrganization&) = delete;

    // Snapshots; they never change once taken.
    std::shared_ptr<const TqOrgServerInfo> info() const;
    std::shared_ptr<const TqOrgSession> session() const;
    std::shared_ptr<const TqOrgConfig> config() const;

    // The domain ("" when none).
    std::string domain() const;
    void setDomain(std::string domain);
    std::int64_t orgId() const;
    std::int32_t encryptType() const;
    std::optional<std::string> sessionId() const;

    // Publishes a changed copy of the server description; `change` runs
    // under the profile's lock and must not call back into it.
    void updateInfo(const std::function<void(TqOrgServerInfo&)>& change);
    // The address that connected last (the connection's memory).
    void setCacheServer(std::optional<std::string> ip, std::int32_t port);

    // The session of a successful login.
    void setSession(TqOrgSession session);
    // The account was exited: user id, session id and key go, the
    // component versions stay.
    void clearSession();

    // Fills the server description from a JSON form (the rules of
    // TqOrgServerInfo::parseJsonData); session and configuration stay.
    void parseJsonData(const nlohmann::ordered_json& json);
    // The JSON form of the server description.
    nlohmann::ordered_json packJsonData() const;
    void parseBackupIpsString(std::string_view text);

    // Takes over another profile's server description, keeping this one's
    // domain, colour, registration flag, session and configuration; the
    // last good address only when the other has one.
    void copyFrom(const TqOrganization& other);

    // The configuration switches from one configuration dictionary.
    void loadOrgConfig(const nlohmann::ordered_json& config);

    // The server's version: the integer reading of the login's
    // "tuqora-server" component when there is one, else tuqoraServerVersion.
    std::int64_t serverVersionFromInfo() const;

    // What signing a URL for this organisation needs: its domain, its
    // session, and the hosts of its own web servers (the only ones a
    // session signature may go to).
    TqUrlSigningInfo urlSigningInfo() const;

    // The packet key of this organisation's connections, made on first use
    // from the server certificate configured then, and kept for the
    // profile's life: a second organisation in the same process, served
    // under another certificate, has its own.
    std::shared_ptr<const ProtocolGlobal> packetKey() const;
    // A given key instead (tests and tools).
    void setPacketKey(std::shared_ptr<const ProtocolGlobal> packetKey);

private:
    mutable std::mutex mutex_;
    mutable std::mutex packetKeyMutex_;
    mutable std::shared_ptr<const ProtocolGlobal> packetKey_;
    std::shared_ptr<const TqOrgServerInfo> info_;
    std::shared_ptr<const TqOrgSession> session_;
    std::shared_ptr<const TqOrgConfig> config_;
};
