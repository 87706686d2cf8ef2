#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Platform/TqExecutor.h"
#include "TqDevCommands.h"
#include "TqDevState.h"

class TqDevContacts;
class TqDevDocuments;
class TqDevFavorites;
class TqDevGroups;
class TqDevMessages;
class TqDevResources;
class TqDevWorkspace;
class TqDevOrgs;

// The server side of the protocol: the connection handshake and binding,
// the account operations of the directory and organisation servers, the
// sync-state request and the acknowledgements of pushed notifications.
// Frames arrive from the connections' strands and are handled one at a time
// on the state queue, which owns the store and the shared state.
class TqDevProtocol final : public TqDevFrameHandler,
                            public std::enable_shared_from_this<TqDevProtocol> {
public:
    TqDevProtocol(TqDevState& state, std::shared_ptr<TqExecutor> stateQueue);
    ~TqDevProtocol() override;

    void onAccepted(const std::shared_ptr<TqDevConnection>& connection);
    void onFrame(const std::shared_ptr<TqDevConnection>& connection, TqDevFrame frame,
                 TqDevDecodeIssue issue) override;
    void onClosed(std::uint64_t connectionId) override;

    // Pushes a notification on one connection and keeps it for its
    // acknowledgement. State queue only.
    TqDevPush push(const std::shared_ptr<TqDevConnection>& connection, std::uint32_t command,
                   nlohmann::ordered_json body);

    using json = nlohmann::ordered_json;

    // One request being handled.
    struct Request {
        const std::shared_ptr<TqDevConnection>& connection;
        TqDevPeer& peer;
        const TqDevFrame& frame;
        const json& body;
        std::optional<TqDevOrg> org;  // the organisation whose server got it
        // Bytes the answer carries as its attachment (a resource's part).
        tq::Bytes answerAttachment = {};
    };

    // The live session the request names, on this organisation's server.
    std::optional<TqDevSession> sessionOf(const Request& request);

    // The message area (its requests, pushes and control routes).
    TqDevMessages& messages() { return *messages_; }
    // The contact area (its requests and control route).
    TqDevContacts& contacts() { return *contacts_; }
    // The resource area (its requests, control routes and file endpoints).
    TqDevResources& resources() { return *resources_; }
    // The group area.
    TqDevGroups& groups() { return *groups_; }
    // The workspace areas (notices, activities, spokespersons, search, web lists).
    TqDevWorkspace& workspace() { return *workspace_; }
    // The directory area (its requests and control routes).
    TqDevOrgs& orgs() { return *orgs_; }

private:
    void handle(const std::shared_ptr<TqDevConnection>& connection, const TqDevFrame& frame,
                TqDevDecodeIssue issue);
    json dispatch(Request& request);
    void acknowledgement(Request& request);

    // Connection.
    json initConnection(Request& request);
    json bindSession(Request& request);
    // Directory server.
    json queryRealServerList(Request& request);
    json getQRCode(Request& request);
    // Logins.
    json getRandom(Request& request);
    json loginMobilePassword(Request& request);
    json loginWithQRCode(Request& request);
    json reconnect(Request& request);
    json logout(Request& request);
    // Other account operations.
    json sendCheckCode(Request& request);
    json registerWithCheckCode(Request& request);
    json isMobileRegistered(Request& request);
    json modifyDeviceToken(Request& request);
    json queryUpdatePackage(Request& request);
    json queryOnlineStatus(Request& request);
    json submitFeedback(Request& request);
    json queryThirdPartyApps(Request& request);
    // Synchronisation: the sync-state request, the message and group
    // batches (scripted through the control API; without a script they
    // come from the stored messages and groups) and small canned answers
    // for the other items; the message, contact and directory areas answer
    // their own.
    json syncRequest(Request& request);
    json syncUserMessage(Request& request);
    json syncGroup(Request& request);

    // Issues a session and binds the connection to it: the login answer.
    json issueSession(Request& request, const TqDevUser& user, const tq::Bytes& sessionKey);
    // The client's native id, RSA-encrypted in the body, must match the plain
    // one of its client information record.
    bool checkNativeId(const json& body, const std::string& key);

    TqDevState& state_;
    std::shared_ptr<TqExecutor> queue_;
    std::unique_ptr<TqDevMessages> messages_;
    std::unique_ptr<TqDevContacts> contacts_;
    std::unique_ptr<TqDevDocuments> documents_;
    std::unique_ptr<TqDevFavorites> favorites_;
    std::unique_ptr<TqDevResources> resources_;
    std::unique_ptr<TqDevGroups> groups_;
    std::unique_ptr<TqDevWorkspace> workspace_;
    std::unique_ptr<TqDevOrgs> orgs_;
};

// {"stateCode": code, "stateDesc": text}
nlohmann::ordered_json tqDevFailure(const tqdev::StateCode& state);
// A member of a request body read as the type the protocol gives it: empty
// or 0 when it is absent or of another type, so that a wrong type is refused
// as a wrong value would be.
std::string tqDevText(const nlohmann::ordered_json& body, const char* key);
std::uint64_t tqDevUnsigned(const nlohmann::ordered_json& body, const char* key);

// The integer a body carries under `key`: nothing when it is missing, not an
// integer, beyond 64 signed bits, or negative for an unsigned field.
std::optional<std::int64_t> tqDevInteger(const nlohmann::ordered_json& body, const char* key,
                                         bool unsignedValue);
// A list of ids a body carries under `key`: every element an integer (not
// negative for unsigned ids); nothing when the list is missing, holds more
// than `most` elements or anything else.
std::optional<std::vector<std::int64_t>> tqDevIdList(const nlohmann::ordered_json& body,
                                                     const char* key, bool unsignedValue,
                                                     std::size_t most = 1000);
// {"stateCode": 0} followed by the given fields.
nlohmann::ordered_json tqDevSuccess(
    nlohmann::ordered_json fields = nlohmann::ordered_json::object());

// A batch script of the control API: each entry a number of commands or an
// object with "count", "lastSynchTimeServer", "serverBatchSize",
// "synchComplete", "stateCode", "stateDesc". Nothing, with the reason, when
// it is malformed.
std::optional<std::deque<nlohmann::ordered_json>> tqDevParseBatchScript(
    const nlohmann::ordered_json& list, std::string& error);
