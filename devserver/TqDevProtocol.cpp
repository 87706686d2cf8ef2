/*
 * Runs the dev server's request protocol on one state queue. Connection events are posted to that
 * queue, where a frame is matched to its peer, checked, sent to an area or a local handler, and
 * answered on the same connection. A client normally performs the key handshake before other
 * commands, and the peer entry remembers that handshake and the session bound to it. Notifications
 * go the other way: each one is recorded when pushed and later matched with the client's
 * acknowledgement. The JSON readers at the top are shared by the areas and decide how absent or
 * mistyped members are treated.
 */
#include "TqDevProtocol.h"

#include <limits>

#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "TqDevContacts.h"
#include "TqDevDocuments.h"
#include "TqDevFavorites.h"
#include "TqDevGroups.h"
#include "TqDevMessages.h"
#include "TqDevOrgs.h"
#include "TqDevResources.h"
#include "TqDevWorkspace.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
using namespace tqdev;

// Besides going to the client, both members are read by handle() for its log: the code decides
// between answered and refused, the text explains the refusal.
json tqDevFailure(const StateCode& state) {
    return {{"stateCode", state.code}, {"stateDesc", state.desc}};
}

// Absent, null and non-text members all read as an empty text. A caller that must tell them apart
// has to look at the body itself.
std::string tqDevText(const json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::uint64_t tqDevUnsigned(const json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

json tqDevSuccess(json fields) {
    // The state code is added first, and ordered JSON keeps it first in the reply. A field that is
    // itself called stateCode would replace the 0, so callers must not pass one.
    json out = {{"stateCode", 0}};
    for (auto& [key, value] : fields.items()) {
        out[key] = std::move(value);
    }
    return out;
}

// Returns nothing for an absent member, a fraction, a text or a value outside the range of a
// signed 64-bit number. The flag refuses negative values; it does not widen the range.
std::optional<std::int64_t> tqDevInteger(const json& body, const char* key, bool unsignedValue) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // 9223372036854775807 is the largest value let through. One more would turn negative in
        // the conversion, so it is refused.
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::nullopt
                   : std::optional(std::int64_t(value));
    }
    const auto value = found->get<std::int64_t>();
    return unsignedValue && value < 0 ? std::nullopt : std::optional(value);
}

// All or nothing: one unusable element refuses the whole list, so [1, 2, "x"] gives nothing and
// not [1, 2]. An empty array gives an empty list, which is a valid result.
std::optional<std::vector<std::int64_t>> tqDevIdList(const json& body, const char* key,
                                                     bool unsignedValue, std::size_t most) {
    const auto found = body.find(key);
    // The length is checked before memory is reserved, so a client's list cannot make the server
    // reserve more than the caller's limit.
    if (found == body.end() || !found->is_array() || found->size() > most) {
        return std::nullopt;
    }
    std::vector<std::int64_t> ids;
    ids.reserve(found->size());
    for (const auto& element : *found) {
        // The element is wrapped in a small object so that tqDevInteger() can apply the same
        // number rules to it as to a named member.
        const json holder = {{"id", element}};
        const auto id = tqDevInteger(holder, "id", unsignedValue);
        if (!id) {
            return std::nullopt;
        }
        ids.push_back(*id);
    }
    return ids;
}

json TqDevState::profileOf(const TqDevOrg& org) const {
    TqDevOrgEndpoint endpoint;
    // The loop does not stop at a match, so with two endpoints for one domain the later one
    // counts. Without a match the endpoint keeps its default values.
    for (const auto& candidate : endpoints) {
        if (candidate.domain == org.domain) {
            endpoint = candidate;
        }
    }
    // The size limit is the organisation's own entry if there is one, otherwise 100 * 1024 * 1024
    // = 104857600. The first factor is 64 bits wide so that both branches have the type of the
    // map's values.
    json attributes = {{"encryptType", org.encryptType},
                       {"statFlag", 0},
                       {"enableSSL", 1},
                       {"sslIP", "127.0.0.1"},
                       {"sslPort", endpoint.tlsPort},
                       {"resourceMaxSize", resourceMaxSizes.contains(org.domain)
                                               ? resourceMaxSizes.at(org.domain)
                                               : std::int64_t{100} * 1024 * 1024},
                       {"tuqoraServerVersion", 410}};
    // An address set for the organisation goes before the local server. With neither, the
    // attribute is left out and not sent empty.
    if (!org.openApiServer.empty()) {
        attributes["openApiServer"] = org.openApiServer;
    } else if (openApiServerPort != 0) {
        attributes["openApiServer"] = "https://127.0.0.1:" + std::to_string(openApiServerPort);
    }
    // A port of 0 means there is no such server to name, so both addresses built from it are left
    // out.
    if (resourceServerPort != 0) {
        attributes["resDownloadServer"] = "https://127.0.0.1:" + std::to_string(resourceServerPort);
        // The work-document library answers beside the resource server.
        attributes["knowledgeBaseServer"] =
            "https://127.0.0.1:" + std::to_string(resourceServerPort);
    }
    if (controlPort != 0) {
        // The organisation's web pages (forgot password) and its upload
        // addresses: the plain control API on loopback; statistics off.
        const std::string control = "http://127.0.0.1:" + std::to_string(controlPort);
        attributes["tuqoraWebServer"] = control;
        attributes["logReportServer"] = control + "/logs";
        attributes["statUrl"] = control + "/stat";
        attributes["isCollectBehaviorData"] = false;
    }
    return {{"orgId", org.orgId},
            {"orgName", org.name},
            {"tuqoraDomain", org.domain},
            {"serverIdentity", org.serverIdentity},
            {"serverName", org.serverName},
            {"serverIp", "127.0.0.1"},
            {"serverPort", endpoint.plainPort},
            {"userRegistered", 1},
            {"serverAttr", std::move(attributes)}};
}

// Finds the connections that notifications for a user can go to. An empty domain matches the
// user's connections on any listener.
std::vector<std::shared_ptr<TqDevConnection>> TqDevState::connectionsOf(
    std::int64_t userId, const std::string& domain) const {
    std::vector<std::shared_ptr<TqDevConnection>> out;
    for (const auto& [id, peer] : peers) {
        // A peer without a session is not logged in. One marked short by bindSession() has a
        // session but is passed over as well.
        if (peer.userId != userId || peer.sessionId.empty() || peer.shortSession ||
            (!domain.empty() && peer.listener.domain != domain)) {
            continue;
        }
        // The peer holds its connection weakly, so one that is already gone but not yet erased
        // from the table is skipped here.
        if (auto connection = peer.connection.lock()) {
            out.push_back(std::move(connection));
        }
    }
    return out;
}

// The areas receive this object while it is still being built, so their constructors may keep the
// reference but not call through it. They also bind to the state member, which therefore has to be
// initialised before them.
TqDevProtocol::TqDevProtocol(TqDevState& state, std::shared_ptr<TqExecutor> stateQueue)
    : state_(state),
      queue_(std::move(stateQueue)),
      messages_(std::make_unique<TqDevMessages>(state_, *this)),
      contacts_(std::make_unique<TqDevContacts>(state_, *this)),
      documents_(std::make_unique<TqDevDocuments>(state_, *this)),
      favorites_(std::make_unique<TqDevFavorites>(state_, *this)),
      resources_(std::make_unique<TqDevResources>(state_, *this)),
      groups_(std::make_unique<TqDevGroups>(state_, *this)),
      workspace_(std::make_unique<TqDevWorkspace>(state_, *this)),
      orgs_(std::make_unique<TqDevOrgs>(state_, *this)) {}

// Defined here, where the area types are complete, because the owning pointers need that to delete
// them.
TqDevProtocol::~TqDevProtocol() = default;

// The peer is added on the queue, not on the calling thread, so the peer table needs no lock. The
// task holds the protocol weakly and does nothing if it is gone, but holds the connection strongly
// until it has run. It must be posted before the connection's first frame, since handle() drops
// frames without a peer.
void TqDevProtocol::onAccepted(const std::shared_ptr<TqDevConnection>& connection) {
    queue_->post([weak = weak_from_this(), connection] {
        if (auto self = weak.lock()) {
            TqDevPeer peer;
            peer.connection = connection;
            peer.listener = connection->listener();
            self->state_.peers.emplace(connection->id(), std::move(peer));
        }
    });
}

// Frames of this connection that are still queued behind this task find no peer and are dropped.
void TqDevProtocol::onClosed(std::uint64_t connectionId) {
    queue_->post([weak = weak_from_this(), connectionId] {
        if (auto self = weak.lock()) {
            self->state_.peers.erase(connectionId);
        }
    });
}

// The frame is moved into the task so that its body outlives this call. The decoder's issue
// travels with it, because a frame that could not be read still has to be answered.
void TqDevProtocol::onFrame(const std::shared_ptr<TqDevConnection>& connection, TqDevFrame frame,
                            TqDevDecodeIssue issue) {
    queue_->post([weak = weak_from_this(), connection, frame = std::move(frame), issue] {
        if (auto self = weak.lock()) {
            self->handle(connection, frame, issue);
        }
    });
}

void TqDevProtocol::handle(const std::shared_ptr<TqDevConnection>& connection,
                           const TqDevFrame& frame, TqDevDecodeIssue issue) {
    // The request keeps a reference to this entry, so the peer must not be erased while it is
    // handled. Closing posts its erase as a task of its own for that reason as well.
    auto found = state_.peers.find(connection->id());
    if (found == state_.peers.end()) {
        return;  // closed meanwhile
    }
    // Lets code read the body as an object even when the frame has none, as acknowledgements may.
    // It is static so that the reference to it stays valid.
    static const json kEmpty = json::object();
    const json& body = frame.body && frame.body->is_object() ? *frame.body : kEmpty;
    Request request{connection, found->second, frame, body, std::nullopt};
    // A directory listener belongs to no organisation. For the others this is still empty when the
    // store does not know the domain, and dispatch() then ends in the unsupported state.
    if (!request.peer.listener.directory) {
        request.org = state_.store->organisation(request.peer.listener.domain);
    }
    // Acknowledgements are taken before the decode checks and get no reply.
    if (frame.msgAction == TqDevFrame::kActionResponse) {
        acknowledgement(request);
        return;
    }
    if (frame.msgAction != TqDevFrame::kActionRequest) {
        TQLOG_WARN("connection %llu: frame %u with action %u dropped",
                   static_cast<unsigned long long>(connection->id()), frame.ptclModelType,
                   frame.msgAction);
        return;
    }
    // Remembered because dispatch() may bind or end a session. The connection is told only when
    // the state differs afterwards, so an ordinary request does not touch it.
    const bool wasLoggedIn = !request.peer.sessionId.empty();
    json answer;
    // A missing key is tested before a missing body. Otherwise a client that has yet to shake
    // hands would be told its request is malformed and not that it needs the handshake.
    if (issue == TqDevDecodeIssue::noKey) {
        answer = tqDevFailure(kHandshakeNeeded);
    } else if (issue != TqDevDecodeIssue::none || !frame.body || !frame.body->is_object()) {
        answer = tqDevFailure(kBadRequest);
    } else {
        // Every request is answered: a member of an unexpected type that a
        // handler's JSON access trips over is a malformed request.
        try {
            answer = dispatch(request);
        } catch (const std::exception& e) {
            TQLOG_WARN("connection %llu: request %u seq %u is malformed: %s",
                       static_cast<unsigned long long>(connection->id()), frame.ptclModelType,
                       frame.seq, e.what());
            answer = tqDevFailure(kBadRequest);
        }
    }
    const bool loggedIn = !request.peer.sessionId.empty();
    if (loggedIn != wasLoggedIn) {
        connection->setLoggedIn(loggedIn);
    }
    // An answer without a state code counts as a success. The code serves the log only; the answer
    // goes out unchanged.
    const auto code = answer.value("stateCode", json(0));
    if (code == 0) {
        TQLOG_INFO("connection %llu: request %u seq %u answered",
                   static_cast<unsigned long long>(connection->id()), frame.ptclModelType,
                   frame.seq);
    } else {
        // The state's text too: a refusal reads as the client shows it.
        const auto desc = answer.find("stateDesc");
        const std::string text =
            desc != answer.end() && desc->is_string() && !desc->get<std::string>().empty()
                ? " (" + desc->get<std::string>() + ")"
                : std::string();
        TQLOG_INFO("connection %llu: request %u seq %u refused with %s%s",
                   static_cast<unsigned long long>(connection->id()), frame.ptclModelType,
                   frame.seq, code.dump().c_str(), text.c_str());
    }
    // Comes last because it moves the answer away, and the log lines above still read it. An
    // attachment set on the request by a handler goes out with it.
    connection->answer(frame, std::move(answer), std::move(request.answerAttachment));
}

json TqDevProtocol::dispatch(Request& request) {
    const std::uint32_t command = request.frame.ptclModelType;
    const bool directory = request.peer.listener.directory;
    // Must stand before the handshake check, or no connection could ever complete one.
    if (command == kInitConnection) {
        return initConnection(request);
    }
    // Every server here asks for the key handshake first, except an
    // organisation whose profile says it sends plain packets.
    const bool needsHandshake = directory || (request.org && request.org->encryptType > 0);
    if (needsHandshake && !request.peer.handshaken) {
        return tqDevFailure(kHandshakeNeeded);
    }
    // A directory listener serves only these commands. Logins and the areas need an organisation,
    // so they are out of its reach.
    if (directory) {
        switch (command) {
            case kQueryRealServerList:
                return queryRealServerList(request);
            case kGetQRCode:
                return getQRCode(request);
            default:
                break;
        }
    } else if (request.org) {
        // The areas are asked in this order and the first answer wins; an empty result means the
        // command is not theirs. If two areas took the same command the later one would never see
        // it, and an area's command also hides a case of the switch below.
        if (auto answer = messages_->handle(request)) {
            return std::move(*answer);
        }
        if (auto answer = contacts_->handle(request)) {
            return std::move(*answer);
        }
        if (auto answer = documents_->handle(request)) {
            return std::move(*answer);
        }
        if (auto answer = favorites_->handle(request)) {
            return std::move(*answer);
        }
        if (auto answer = resources_->handle(request)) {
            return std::move(*answer);
        }
        if (auto answer = groups_->handle(request)) {
            return std::move(*answer);
        }
        if (auto answer = workspace_->handle(request)) {
            return std::move(*answer);
        }
        if (auto answer = orgs_->handle(request)) {
            return std::move(*answer);
        }
        switch (command) {
            case kBindSession:
                return bindSession(request);
            case kGetRandom:
                return getRandom(request);
            case kLoginMobilePassword:
                return loginMobilePassword(request);
            case kLoginWithQRCode:
                return loginWithQRCode(request);
            case kReconnect:
                return reconnect(request);
            case kLogout:
                return logout(request);
            case kUserSendCheckCodeSMS:
                return sendCheckCode(request);
            case kRegisterWithCheckCode:
                return registerWithCheckCode(request);
            case kIsMobileRegistered:
                return isMobileRegistered(request);
            case kModifyDeviceTokenStatus:
                return modifyDeviceToken(request);
            case kQueryUpdatePackage:
                return queryUpdatePackage(request);
            case kQueryOnlineStatusByUserUniId:
                return queryOnlineStatus(request);
            case kSubmitFeedback:
                return submitFeedback(request);
            case kQueryThirdPartyAppList:
                return queryThirdPartyApps(request);
            case kSyncRequest:
                return syncRequest(request);
            case kSyncUserMessage:
                return syncUserMessage(request);
            case kSyncGroup:
                return syncGroup(request);
            default:
                break;
        }
    }
    // Reached for a command nobody took and also for a listener whose organisation is unknown, so
    // every request still gets a reply.
    TQLOG_WARN("connection %llu: request %u is not served on %s",
               static_cast<unsigned long long>(request.connection->id()), command,
               request.peer.listener.name.c_str());
    return tqDevFailure(kUnsupported);
}

// The client sends a seed encrypted for this server and encoded as base64. The seed is decrypted
// with the server's packet key, and the key for the connection is derived from it, so both sides
// hold the same key without sending it in the open.
json TqDevProtocol::initConnection(Request& request) {
    const auto& body = request.body;
    // The clientInfo member must be an object, but its content is not read here.
    if (!body.contains("clientInfo") || !body["clientInfo"].is_object() ||
        !body.contains("initSeq") || !body["initSeq"].is_string()) {
        return tqDevFailure(kBadRequest);
    }
    const auto sealed = tq::base64Decode(body["initSeq"].get<std::string>());
    const auto seed =
        sealed ? rsaDecryptBlocks(state_.certificates->packetKey(), *sealed) : std::nullopt;
    // Bad base64, a failed decryption and an empty seed all end in the same state, and the peer is
    // not marked as handshaken by any of them.
    if (!seed || seed->empty()) {
        TQLOG_WARN("connection %llu: handshake seed does not decrypt",
                   static_cast<unsigned long long>(request.connection->id()));
        return tqDevFailure(kHandshakeFailed);
    }
    // The key is set before the peer counts as handshaken, so dispatch() never lets a request
    // through on a connection without one.
    request.connection->setPacketKey(packetKeyFor(*seed));
    request.peer.handshaken = true;
    return tqDevSuccess();
}

// Attaches an existing session to a further connection. The client proves that it knows the
// session key with a token computed from a random text, a timestamp and that key, so the session
// id alone is not enough.
json TqDevProtocol::bindSession(Request& request) {
    const auto& body = request.body;
    const auto session = sessionOf(request);
    if (!session) {
        return tqDevFailure(kBadSession);
    }
    const std::string random = tqDevText(body, "random");
    const std::uint64_t timestamp = tqDevUnsigned(body, "timestamp");
    // The key enters the token as base64 text and not as raw bytes; both sides must use the same
    // form or no token matches. A missing timestamp is counted in as 0.
    const std::string expected =
        authToken(random, timestamp, tq::base64Encode(session->sessionKey));
    // An empty random text is refused even if the token computed from it would match.
    if (random.empty() || !equalSecrets(tqDevText(body, "authToken"), expected)) {
        return tqDevFailure(kBadAuthToken);
    }
    // The session id makes handle() report the connection as logged in, while the short mark keeps
    // connectionsOf() from choosing it for notifications.
    request.peer.sessionId = session->sessionId;
    request.peer.orgId = session->orgId;
    request.peer.userId = session->userId;
    request.peer.shortSession = true;
    return tqDevSuccess();
}

std::optional<TqDevSession> TqDevProtocol::sessionOf(const Request& request) {
    const std::string sessionId = tqDevText(request.body, "sessionId");
    if (sessionId.empty() || !request.org) {
        return std::nullopt;
    }
    auto session = state_.store->session(sessionId);
    // A session counts only on a listener of its own organisation. One from elsewhere is treated
    // like an unknown id, so the caller cannot tell the two apart.
    if (!session || session->orgId != request.org->orgId) {
        return std::nullopt;
    }
    return session;
}

// Sends a notification and records it for acknowledgement(). The returned record is a copy: a
// later acknowledgement changes the entry in the list, not the copy a caller holds.
TqDevPush TqDevProtocol::push(const std::shared_ptr<TqDevConnection>& connection,
                              std::uint32_t command, json body) {
    TqDevPush record;
    record.id = state_.nextPushId++;
    record.connectionId = connection->id();
    record.command = command;
    // Copied here because the next line but one moves the body into the connection.
    record.body = body;
    record.seq = connection->push(command, std::move(body));
    state_.pushes.push_back(record);
    // Keeps the latest 10000 records: the 10001st drops the oldest. Ids come from a counter and
    // not from the position, so they stay unique after that.
    if (state_.pushes.size() > 10000) {
        state_.pushes.erase(state_.pushes.begin());
    }
    return record;
}

void TqDevProtocol::acknowledgement(Request& request) {
    // The oldest notification of that code still waiting on this connection;
    // a repeated acknowledgement counts against the last one acknowledged.
    TqDevPush* repeated = nullptr;
    // The list runs from oldest to newest. With two matching notifications waiting, the first
    // acknowledgement marks the older one and the second the newer. A third finds both marked, and
    // as the pointer ends on the last match, the newer one's count rises to 2.
    for (auto& pushed : state_.pushes) {
        if (pushed.connectionId != request.connection->id() ||
            pushed.command != request.frame.ptclModelType ||
            !TqDevMessages::acknowledges(pushed, request.body)) {
            continue;
        }
        if (!pushed.acknowledged) {
            pushed.acknowledged = true;
            pushed.acknowledgements = 1;
            // The acknowledgement is kept in redacted form, since the record stays in the shared
            // list.
            pushed.acknowledgement = TqDevFrameLog::redact(request.body);
            return;
        }
        repeated = &pushed;
    }
    if (repeated != nullptr) {
        ++repeated->acknowledgements;
        TQLOG_WARN("connection %llu: notification %u acknowledged %u times",
                   static_cast<unsigned long long>(request.connection->id()),
                   request.frame.ptclModelType, repeated->acknowledgements);
        return;
    }
    // Also the outcome when the record was already dropped from the full list. Nothing is changed
    // and the client gets no reply.
    TQLOG_WARN("connection %llu: acknowledgement of %u matches no notification",
               static_cast<unsigned long long>(request.connection->id()),
               request.frame.ptclModelType);
}
