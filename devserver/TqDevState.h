#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqDevCertificates.h"
#include "TqDevConnection.h"
#include "TqDevStore.h"

class TqDevContactStore;
class TqDevDocumentStore;
class TqDevFavoriteStore;
class TqDevGroupStore;
class TqDevArticles;
class TqDevLibrary;
class TqDevMessageStore;
class TqDevResourceStore;
class TqDevWorkspaceStore;
class TqDevOrgStore;

// Where one organisation's server listens.
struct TqDevOrgEndpoint {
    std::string domain;
    std::uint16_t plainPort = 0;
    std::uint16_t tlsPort = 0;
};

// What the server knows about one live connection beyond its socket.
struct TqDevPeer {
    std::weak_ptr<TqDevConnection> connection;
    TqDevListenerInfo listener;
    bool handshaken = false;
    std::string sessionId;  // the session this connection logged in, reconnected or bound to
    std::int64_t orgId = 0;
    std::int64_t userId = 0;
    bool shortSession = false;
};

// A login code handed out by the directory server, and what the phone did with it.
struct TqDevQRCode {
    std::uint64_t connectionId = 0;  // the directory connection that asked for it
    int status = 0;                  // 0 shown, 1 scanned, 2 expired
    std::int64_t confirmedUserId = 0;
    std::int64_t confirmedOrgId = 0;
    bool used = false;
};

// A notification pushed through the control API, and its acknowledgement.
struct TqDevPush {
    std::uint64_t id = 0;
    std::uint64_t connectionId = 0;
    std::uint32_t command = 0;
    std::uint16_t seq = 0;
    nlohmann::ordered_json body;  // as pushed, for a resend
    bool acknowledged = false;
    std::uint32_t acknowledgements = 0;  // how many came for it (more than 1: repeated)
    nlohmann::ordered_json acknowledgement;
};

// The state the protocol handlers and the control API share. Touched only
// on the server's state queue.
struct TqDevState {
    TqDevStore* store = nullptr;
    TqDevMessageStore* messages = nullptr;  // the message area's tables
    TqDevContactStore* contacts = nullptr;  // the contact area's
    TqDevDocumentStore* documents = nullptr;
    TqDevFavoriteStore* favorites = nullptr;
    TqDevResourceStore* resources = nullptr;  // the resource area's table and files
    TqDevLibrary* library = nullptr;          // the work-document library
    TqDevArticles* articles = nullptr;        // descriptions of article and mail messages
    // The HTTPS resource download server of every organisation (0: none).
    std::uint16_t resourceServerPort = 0;
    TqDevGroupStore* groups = nullptr;  // the group area's tables
    // The HTTPS open-API server of every organisation without one of its own
    // in the fixtures (0: none).
    std::uint16_t openApiServerPort = 0;
    // The plain control API, which also serves the organisations' small web
    // pages (0: none).
    std::uint16_t controlPort = 0;
    TqDevWorkspaceStore* workspace = nullptr;  // notices, activities, spokespersons, web lists
    TqDevOrgStore* orgs = nullptr;             // the directory area's tables
    const TqDevCertificates* certificates = nullptr;
    std::vector<TqDevOrgEndpoint> endpoints;
    std::map<std::uint64_t, TqDevPeer> peers;
    std::map<std::string, TqDevQRCode> qrCodes;
    std::map<std::string, std::string> smsCodes;  // mobile number -> code sent
    // Scripted answers of the next SMS code requests, one used up per
    // request: a state code (0 sends a code as usual) and its description.
    std::deque<std::pair<std::int32_t, std::string>> smsReplies;
    std::map<std::string, std::string> syncFlags;  // item name -> value answered
    // The resourceMaxSize the profiles hand out, by domain (unset: 100 MB).
    std::map<std::string, std::int64_t> resourceMaxSizes;
    // Scripted answers of the message and group batches, one used up per
    // request: a number of commands, or an object with "count" and the
    // answer's other values (see the README).
    std::deque<nlohmann::ordered_json> messageBatches;
    // The update package offered to every client (the answer's
    // updatePackageInfo); none: no update.
    std::optional<nlohmann::ordered_json> updatePackage;
    std::deque<nlohmann::ordered_json> groupBatches;
    std::vector<TqDevPush> pushes;
    std::uint64_t nextPushId = 1;
    // The client kinds a test set for a person (userUniId), answered as
    // their online state instead of their live connections.
    std::map<std::string, std::vector<std::int64_t>> clientKinds;
    // The demo web application's requests, oldest first (path, query and
    // host; the last few hundred).
    std::deque<nlohmann::ordered_json> webAppRequests;

    // The organisations' own web server: the control API's address.
    std::string webServer() const { return "http://127.0.0.1:" + std::to_string(controlPort); }

    // The organisation's profile in the server-list form, pointing at this server.
    nlohmann::ordered_json profileOf(const TqDevOrg& org) const;
    // Live connections of one user, optionally on one organisation's server only.
    std::vector<std::shared_ptr<TqDevConnection>> connectionsOf(std::int64_t userId,
                                                                const std::string& domain) const;
};
