// The account operations of the protocol side: server list, password and
// QR-code logins, session upkeep and the smaller account requests.
#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "TqDevProtocol.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
using namespace tqdev;

namespace {

// Sent in each successful session answer, whichever of the two logins opened the session.
json versionInfo() { return {{"tuqora-server", "410"}}; }

// Why a number has no record in an organisation.
StateCode noRecordIn(TqDevStore& store, const std::string& mobile) {
    // The caller has already searched its own organisation in vain. A hit without naming one means
    // the person exists but is not a member there, and no hit means the number is unknown.
    return store.userByMobile(mobile) ? kNotMember : kNoSuchUser;
}

}  // namespace

// Decrypts the base64 text under `key` with the packet private key and compares the result with
// the plain clientNativeId inside clientInfo. Only a sender that encrypted the same id to the
// packet certificate passes. Text that does not decode or decrypt, or a clientInfo that is not an
// object, gives false.
bool TqDevProtocol::checkNativeId(const json& body, const std::string& key) {
    const auto sealed = tq::base64Decode(tqDevText(body, key.c_str()));
    const auto plain =
        sealed ? rsaDecryptBlocks(state_.certificates->packetKey(), *sealed) : std::nullopt;
    const auto info = body.find("clientInfo");
    // Both tests must come before the return below, which dereferences `plain` and `info`.
    if (!plain || info == body.end() || !info->is_object()) {
        return false;
    }
    return std::string(plain->begin(), plain->end()) == tqDevText(*info, "clientNativeId");
}

// Runs before any login, so it asks for no session and relies on the sealed native id instead. The
// number itself is not in the request: both store lookups go by the text in secretMobile.
// Registered organisations come first in the list, then those that only added the number.
json TqDevProtocol::queryRealServerList(Request& request) {
    if (!checkNativeId(request.body, "clientNativeId")) {
        return tqDevFailure(kBadRequest);
    }
    const std::string md5 = tqDevText(request.body, "secretMobile");
    const auto registered = state_.store->organisationsOfMobileMd5(md5);
    // Organisations that added the number before it registered list it as
    // not registered there.
    const auto adding = state_.store->organisationsAddingMobileMd5(md5);
    if (registered.empty() && adding.empty()) {
        return tqDevFailure(kNoSuchUser);
    }
    json list = json::array();
    for (const auto& org : registered) {
        list.push_back(state_.profileOf(org));
    }
    for (const auto& org : adding) {
        json profile = state_.profileOf(org);
        // Set on this copy alone, after profileOf has filled the profile, so the value here is the
        // one the client gets.
        profile["userRegistered"] = 0;
        list.push_back(std::move(profile));
    }
    return tqDevSuccess({{"serverList", std::move(list)}});
}

// The first step of a salted login: the svalue returned here is the salt that loginMobilePassword
// mixes into the expected password form.
json TqDevProtocol::getRandom(Request& request) {
    const std::string mobile = tqDevText(request.body, "loginName");
    const auto user = state_.store->userByMobile(mobile, request.org->orgId);
    if (!user) {
        return tqDevFailure(noRecordIn(*state_.store, mobile));
    }
    return tqDevSuccess({{"svalue", user->svalue}});
}

// Checks run from the cheapest claim to the strongest: membership, server identity, password form,
// auth token, session key. The last two are computed from `form`, so they mean something only once
// the form has been matched against the stored hash.
json TqDevProtocol::loginMobilePassword(Request& request) {
    const auto& body = request.body;
    const std::string mobile = tqDevText(body, "loginName");
    const auto user = state_.store->userByMobile(mobile, request.org->orgId);
    if (!user) {
        return tqDevFailure(noRecordIn(*state_.store, mobile));
    }
    if (tqDevText(body, "serverIdentity") != request.org->serverIdentity) {
        return tqDevFailure(kWrongServer);
    }
    // The salted form when the client used the server random, else the plain hash.
    const std::string form = tqDevText(body, "pwdMD5WithSValue");
    // Only isSecLogin equal to 1 selects the salted form; any other value compares with the base64
    // of the stored hash.
    const std::string expected = tqDevUnsigned(body, "isSecLogin") == 1
                                     ? saltedPasswordForm(user->svalue, user->passwordHash)
                                     : tq::base64Encode(user->passwordHash);
    if (!equalSecrets(form, expected)) {
        return tqDevFailure(kWrongPassword);
    }
    const std::string random = tqDevText(body, "random");
    const std::uint64_t timestamp = tqDevUnsigned(body, "timestamp");
    // The random goes into both the token and the session key, so an empty one is refused before
    // anything is compared. The token ties random and timestamp to the password form just
    // accepted.
    if (random.empty() ||
        !equalSecrets(tqDevText(body, "authToken"), authToken(random, timestamp, form))) {
        return tqDevFailure(kBadAuthToken);
    }
    const auto formBytes = tq::base64Decode(form);
    // Both ends derive the key from the form's bytes and the random. A form that is not base64
    // contributes empty bytes here and is not refused.
    const auto sessionKey = sessionKeyFor(formBytes.value_or(tq::Bytes()), random);
    // The client's key is only compared, never adopted: what gets stored is the key the server
    // derived itself.
    if (!equalSecrets(tqDevText(body, "sessionKey"), tq::base64Encode(sessionKey))) {
        return tqDevFailure(kBadAuthToken);
    }
    json answer = issueSession(request, *user, sessionKey);
    answer["muteStatus"] = 0;
    return answer;
}

// The common end of both logins. The session is created in the store first and tied to the
// connection afterwards, so a failed creation leaves the peer as it was.
json TqDevProtocol::issueSession(Request& request, const TqDevUser& user,
                                 const tq::Bytes& sessionKey) {
    const std::string sessionId = state_.store->createSession(
        request.org->orgId, user.userId, sessionKey, TqClock::shared().wallMillis());
    if (sessionId.empty()) {
        return tqDevFailure(kBadSession);
    }
    // reconnect fills the same three fields, and logout finds the connections of a session by this
    // sessionId.
    request.peer.sessionId = sessionId;
    request.peer.orgId = request.org->orgId;
    request.peer.userId = user.userId;
    TQLOG_INFO("user %lld logged in to %s on connection %llu", static_cast<long long>(user.userId),
               request.org->domain.c_str(),
               static_cast<unsigned long long>(request.connection->id()));
    return tqDevSuccess({{"userId", user.userId},
                         {"userUniId", user.userUniId},
                         {"sessionId", sessionId},
                         {"contactSynchFlag", 0},
                         {"versionInfo", versionInfo()}});
}

// Starts a login without a password: the code is remembered with the connection that asked for it,
// and loginWithQRCode later looks it up by its whole text, prefix included.
json TqDevProtocol::getQRCode(Request& request) {
    if (tqDevText(request.body, "operationType") != "login") {
        return tqDevFailure(kBadRequest);
    }
    const std::string code = "tqqr-" + randomHex(12);
    state_.qrCodes[code] = TqDevQRCode{request.connection->id()};
    return tqDevSuccess({{"QrCode", code}});
}

// Finishes a QR login once the code's entry names a confirmed user and organisation. That entry,
// not the request, decides who is logged in.
json TqDevProtocol::loginWithQRCode(Request& request) {
    auto found = state_.qrCodes.find(tqDevText(request.body, "loginQRCode"));
    // The end test has to stay first, since the others dereference the entry. An unknown code, a
    // used one, one with status 2, one confirmed for another organisation and a missing allowPush
    // all get the same answer.
    if (found == state_.qrCodes.end() || found->second.used || found->second.status == 2 ||
        found->second.confirmedOrgId != request.org->orgId ||
        tqDevUnsigned(request.body, "allowPush") != 1) {
        return tqDevFailure(kBadQRCode);
    }
    const auto user = state_.store->userById(found->second.confirmedUserId);
    if (!user) {
        return tqDevFailure(kNoSuchUser);
    }
    // Marked before the session is made, so a code yields one attempt at most, even if
    // issueSession then fails.
    found->second.used = true;
    // There is no password form to derive a key from, so the server draws 16 random bytes and must
    // send them to the client in the answer.
    const tq::Bytes sessionKey = randomBytes(16);
    json answer = issueSession(request, *user, sessionKey);
    answer["sessionKey"] = tq::base64Encode(sessionKey);
    return answer;
}

// Attaches an existing session to the connection of this request. The client shows that it still
// holds the session key by the token; no new session or key is made.
json TqDevProtocol::reconnect(Request& request) {
    const auto session = sessionOf(request);
    if (!session) {
        return tqDevFailure(kBadSession);
    }
    const std::string random = tqDevText(request.body, "random");
    // The same token function as in the password login, with the base64 session key in the place
    // of the password form.
    const std::string expected = authToken(random, tqDevUnsigned(request.body, "timestamp"),
                                           tq::base64Encode(session->sessionKey));
    if (random.empty() || !equalSecrets(tqDevText(request.body, "authToken"), expected)) {
        return tqDevFailure(kBadAuthToken);
    }
    request.peer.sessionId = session->sessionId;
    request.peer.orgId = session->orgId;
    request.peer.userId = session->userId;
    return tqDevSuccess();
}

// Ends the session for every connection that carries it, not only for the one that asked.
json TqDevProtocol::logout(Request& request) {
    const auto session = sessionOf(request);
    if (!session) {
        return tqDevFailure(kBadSession);
    }
    state_.store->endSession(session->sessionId);
    // After a reconnect an older connection may still be listed with the same session, so all
    // peers are searched.
    for (auto& [id, peer] : state_.peers) {
        if (peer.sessionId == session->sessionId) {
            peer.sessionId.clear();
            peer.userId = 0;
        }
    }
    return tqDevSuccess();
}

json TqDevProtocol::sendCheckCode(Request& request) {
    const std::string mobile = tqDevText(request.body, "mobile");
    if (mobile.empty() || mobile.size() > 20 || !checkNativeId(request.body, "clientNativeId")) {
        return tqDevFailure(kBadRequest);
    }
    if (!state_.smsReplies.empty()) {
        // A copy, not a reference, because pop_front destroys the entry. Each valid request uses
        // up one entry: with codes 0 and 7 queued, the first request goes on to a real check code,
        // the second is refused with 7, and a third finds the queue empty and succeeds.
        const auto [code, desc] = state_.smsReplies.front();
        state_.smsReplies.pop_front();
        if (code != 0) {
            // The scripted refusal (its text is copied into the answer).
            return tqDevFailure(StateCode{code, desc.c_str()});
        }
    }
    // Six digits; developers read them from the control API.
    const auto bytes = randomBytes(4);
    // Joins four bytes with the highest first. They are widened to 32 unsigned bits before
    // shifting, since a byte of 0x80 or more shifted by 24 would not fit a signed int. Bytes 00 0F
    // 42 47 make 1000007, which the remainder turns into 7.
    const std::uint32_t number = (std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                  std::uint32_t{bytes[2]} << 8 | bytes[3]) %
                                 1000000;
    std::string code = std::to_string(number);
    // Pads to six digits: "7" gets five zeros and becomes "000007". The number is at most 999999,
    // so the subtraction cannot wrap.
    code.insert(0, 6 - code.size(), '0');
    // A new request for the same number replaces the earlier code.
    state_.smsCodes[mobile] = code;
    return tqDevSuccess({{"result", "ok"}, {"type", 1}});
}

// Needs an earlier sendCheckCode for exactly the same number text. The password field holds the
// password hash encrypted to the packet certificate, and the decrypted bytes are what the store
// keeps for later logins.
json TqDevProtocol::registerWithCheckCode(Request& request) {
    const auto& body = request.body;
    const std::string mobile = tqDevText(body, "loginName");
    const auto sent = state_.smsCodes.find(mobile);
    if (sent == state_.smsCodes.end() ||
        !equalSecrets(tqDevText(body, "checkCode"), sent->second)) {
        return tqDevFailure(kBadCheckCode);
    }
    const auto sealed = tq::base64Decode(tqDevText(body, "password"));
    const auto hash =
        sealed ? rsaDecryptBlocks(state_.certificates->packetKey(), *sealed) : std::nullopt;
    // A number the organisation added may leave the name to it.
    std::string name = tqDevText(body, "name");
    if (name.empty()) {
        if (const auto added = state_.store->addedNumber(request.org->orgId, mobile)) {
            name = added->name;
        }
    }
    // The hash must be exactly 16 bytes, and a name must have come from either the request or the
    // added number.
    if (!hash || hash->size() != 16 || name.empty()) {
        return tqDevFailure(kBadRequest);
    }
    const auto user = state_.store->addUser(mobile, name, *hash, request.org->orgId);
    if (!user) {
        return tqDevFailure(kAlreadyRegistered);
    }
    // Dropped only after the user was added, so a refusal above leaves the code valid for another
    // try.
    state_.smsCodes.erase(sent);
    return tqDevSuccess({{"svalue", user->svalue}});
}

// Answers for this organisation only: a number registered solely elsewhere gives 0. No session is
// needed.
json TqDevProtocol::isMobileRegistered(Request& request) {
    if (tqDevText(request.body, "serverIdentity") != request.org->serverIdentity) {
        return tqDevFailure(kWrongServer);
    }
    const bool registered =
        state_.store->userByMobile(tqDevText(request.body, "mobile"), request.org->orgId)
            .has_value();
    return tqDevSuccess({{"result", registered ? 1 : 0}});
}

// Checks the form of the request and keeps nothing of the token. A body that carries clientInfo is
// refused.
json TqDevProtocol::modifyDeviceToken(Request& request) {
    if (!sessionOf(request)) {
        return tqDevFailure(kBadSession);
    }
    if (request.body.contains("clientInfo") || tqDevUnsigned(request.body, "tokenType") != 3 ||
        tqDevText(request.body, "token").empty()) {
        return tqDevFailure(kBadRequest);
    }
    return tqDevSuccess();
}

json TqDevProtocol::queryUpdatePackage(Request& request) {
    if (!sessionOf(request)) {
        return tqDevFailure(kBadSession);
    }
    if (!state_.updatePackage) {
        return tqDevSuccess({{"needUpdate", 0}, {"serverTime", TqClock::shared().wallMillis()}});
    }
    // A copy, so that the domain of the asking organisation does not stay in the shared package.
    json info = *state_.updatePackage;
    info["recordDomain"] = request.org->domain;
    return tqDevSuccess({{"needUpdate", 1},
                         {"updatePackageInfo", std::move(info)},
                         {"serverTime", TqClock::shared().wallMillis()}});
}

// Kinds set for the user in clientKinds win, even over real connections. Without them the answer
// is type 3 if the user has at least one connection on this organisation's domain, else an empty
// list.
json TqDevProtocol::queryOnlineStatus(Request& request) {
    if (!sessionOf(request)) {
        return tqDevFailure(kBadSession);
    }
    const auto user = state_.store->userByUniId(tqDevText(request.body, "userUniId"));
    if (!user) {
        return tqDevFailure(kNoSuchUser);
    }
    json types = json::array();
    if (const auto set = state_.clientKinds.find(user->userUniId);
        set != state_.clientKinds.end()) {
        types = set->second;
    } else if (!state_.connectionsOf(user->userId, request.org->domain).empty()) {
        types.push_back(3);
    }
    return tqDevSuccess({{"lastLoginTime", ""}, {"onlineClientTypes", std::move(types)}});
}

// The userUniId in the body must be that of the session's own user. The content is checked for
// being present and then dropped.
json TqDevProtocol::submitFeedback(Request& request) {
    const auto session = sessionOf(request);
    if (!session) {
        return tqDevFailure(kBadSession);
    }
    const auto user = state_.store->userById(session->userId);
    if (!user || tqDevText(request.body, "userUniId") != user->userUniId ||
        tqDevText(request.body, "content").empty()) {
        return tqDevFailure(kBadRequest);
    }
    return tqDevSuccess();
}

// A fixed list of one application, filed under the organisation of the request.
json TqDevProtocol::queryThirdPartyApps(Request& request) {
    if (!sessionOf(request)) {
        return tqDevFailure(kBadSession);
    }
    json apps = json::array();
    apps.push_back({{"orgId", request.org->orgId},
                    {"name", "审批"},
                    {"icon", ""},
                    {"type", 1},
                    {"appUrl", "https://127.0.0.1/approval"}});
    return tqDevSuccess({{"thirdPartyAppList", std::move(apps)}});
}
