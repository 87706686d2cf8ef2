/*
 * Serves the HTTP control API, through which a running dev server is inspected and steered.
 * handle() wraps route(), which parses the body once, splits the path, offers the request to the
 * areas in turn and then tries the endpoints of its own. An area that returns nothing passes the
 * request on; the first answer ends the search. The endpoints work on the same state_ as the
 * protocol, and notifications go out through protocol_. Those that store a script or a setting
 * check the whole body first, so a refusal leaves the old value in place.
 */
#include "TqDevControlApi.h"

#include <charconv>
#include <cstdint>

#include "TqDevArticles.h"
#include "TqDevContacts.h"
#include "TqDevFields.h"
#include "TqDevGroups.h"
#include "TqDevJson.h"
#include "TqDevLibrary.h"
#include "TqDevMessages.h"
#include "TqDevOrgStore.h"
#include "TqDevOrgs.h"
#include "TqDevResources.h"
#include "TqDevWebApp.h"
#include "TqDevWorkspace.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;

namespace {

// For unknown endpoints and for conflicts with the current state; a bad member of the body is
// answered with tqDevRefusal, which names the member.
TqDevHttpResponse error(int status, const std::string& text) { return {status, {{"error", text}}}; }

// Starts at 1 to skip the leading slash and drops empty parts: "/contacts//invitations/" gives
// "contacts" and "invitations", and "/" gives no parts. Nothing is percent-decoded here.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        // Without a further slash, end is the path's size, so start passes it and the loop ends.
        start = end + 1;
    }
    return parts;
}

// The whole text must be a decimal number that fits 64 bits. "12" gives 12; an empty text, "-1",
// "12x" and an overflowing number give nothing.
std::optional<std::uint64_t> unsignedNumber(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? std::optional(value)
                                                                 : std::nullopt;
}

}  // namespace

// The state, the protocol, the log and the fault book are kept by reference and must outlive this
// object. The status function is called again for each use, so its answer is current.
TqDevControlApi::TqDevControlApi(TqDevState& state, TqDevProtocol& protocol, TqDevFrameLog& log,
                                 TqDevFaultBook& faultBook, std::function<json()> status)
    : state_(state),
      protocol_(protocol),
      log_(log),
      faultBook_(faultBook),
      status_(std::move(status)) {}

TqDevHttpResponse TqDevControlApi::handle(const TqDevHttpRequest& request) {
    // The routes check what they read; a member one of them reads unchecked
    // still makes a refusal, not a server error.
    try {
        return route(request);
    } catch (const json::exception& e) {
        // Only JSON errors are caught; other exceptions pass through to the caller. The log keeps
        // the exception's text, which the answer leaves out.
        TQLOG_WARN("control API %s %s: a member of an unexpected type: %s", request.method.c_str(),
                   request.path.c_str(), e.what());
        return tqDevRefusal("(body)", "a member of the body has a type the request does not take");
    }
}

// Replaces the scripted SMS replies. An empty array is accepted and clears them.
TqDevHttpResponse TqDevControlApi::smsReplies(const json& body) {
    const auto replies = body.find("replies");
    if (replies == body.end() || !replies->is_array() || replies->size() > 100) {
        return tqDevRefusal("replies", "an array of at most 100 state codes is needed");
    }
    std::deque<std::pair<std::int32_t, std::string>> script;
    for (const auto& reply : *replies) {
        // The range is checked on the 64-bit value, before the code is narrowed to 32 bits below.
        if (!reply.is_number_integer() || reply.get<std::int64_t>() < -100000 ||
            reply.get<std::int64_t>() > 100000) {
            return tqDevRefusal("replies", "each reply is a state code (an integer)");
        }
        const auto code = reply.get<std::int32_t>();
        // Code 13 gets a text of its own; the other codes share the general one for a failed SMS.
        script.emplace_back(code, code == 13 ? "无操作权限" : "短信发送失败");
    }
    // Reached only when all replies were valid, so one bad code leaves the earlier script
    // untouched.
    state_.smsReplies = std::move(script);
    return {200, {{"replies", replies->size()}}};
}

TqDevHttpResponse TqDevControlApi::route(const TqDevHttpRequest& request) {
    // An empty body counts as {}, so the handlers can look for members without checking whether
    // there was a body.
    json body = json::object();
    if (!request.body.empty()) {
        auto parsed = tqDevParseJson(request.body);
        // Applies to all methods and paths: even a GET is refused here if it carries a body that
        // is not a JSON object.
        if (!parsed || !parsed->is_object()) {
            return tqDevRefusal("(body)",
                                "the body must be a JSON object, nesting at most 256 levels");
        }
        body = std::move(*parsed);
    }
    const auto parts = split(request.path);
    // The areas come before the endpoints below, so a path that an area claims does not reach
    // them. The order among the areas matters only where two would answer the same path.
    if (auto reply = protocol_.messages().control(request, parts, body)) {
        return std::move(*reply);
    }
    if (auto reply = protocol_.contacts().control(request, parts)) {
        return std::move(*reply);
    }
    if (auto reply = protocol_.resources().control(request, parts, body)) {
        return std::move(*reply);
    }
    if (auto reply = protocol_.groups().control(request, parts)) {
        return std::move(*reply);
    }
    if (auto reply = protocol_.workspace().control(request, parts, body)) {
        return std::move(*reply);
    }
    if (auto reply = protocol_.orgs().control(request, parts, body)) {
        return std::move(*reply);
    }
    // The library and the article store can be absent; their paths then fall through to the later
    // routes.
    if (auto reply =
            state_.library ? state_.library->control(request, parts, body) : std::nullopt) {
        return std::move(*reply);
    }
    if (auto reply =
            state_.articles ? state_.articles->control(request, parts, body) : std::nullopt) {
        return std::move(*reply);
    }
    const std::string& method = request.method;
    // Empty for the path "/", which then matches none of the names below.
    const std::string first = parts.empty() ? std::string() : parts[0];
    if (parts.size() == 2 && method == "GET" && first == "pc" && parts[1] == "forgetPasswd.do") {
        // The organisations' forgot-password page: a plain page that says
        // where a password is reset (no form: the dev server resets none).
        TqDevHttpResponse page;
        // The page goes out as raw text with its own content type instead of as a JSON body.
        page.contentType = "text/html; charset=utf-8";
        page.raw =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>忘记密码</title></head>"
            "<body><h1>忘记密码</h1><p>开发服务器不重置密码：演示用户的密码是 demo1234。</p>"
            "</body></html>";
        return page;
    }
    if (auto page = tqDevWebAppPage(state_, request, parts)) {
        return std::move(*page);
    }
    if (auto reply = tqDevWebAppControl(state_, request, parts)) {
        return std::move(*reply);
    }
    // A name that matches none of these falls through to the later blocks and in the end to the
    // 404.
    if (parts.size() == 1 && method == "GET") {
        if (first == "status") return {200, status_()};
        if (first == "connections") return connections();
        if (first == "pushes") return pushes();
        if (first == "organisations") return organisations();
        if (first == "users") return users();
        if (first == "sms") return {200, {{"codes", state_.smsCodes}}};
        if (first == "sync-flags") return {200, {{"items", state_.syncFlags}}};
        if (first == "sync-batches") {
            return {
                200,
                {{"messages", json(state_.messageBatches)}, {"groups", json(state_.groupBatches)}}};
        }
        if (first == "qrcodes") {
            json codes = json::array();
            for (const auto& [code, qr] : state_.qrCodes) {
                // A confirmation shows as true or false, without the user it belongs to.
                codes.push_back({{"code", code},
                                 {"connection", qr.connectionId},
                                 {"status", qr.status},
                                 {"confirmed", qr.confirmedUserId != 0},
                                 {"used", qr.used}});
            }
            return {200, {{"codes", std::move(codes)}}};
        }
        // Both filters default to 0 when absent. With since=abc the refusal names "since", with
        // connection=x it names "connection", and if both are bad it names "since".
        if (first == "frames") {
            const auto since =
                unsignedNumber(request.query.count("since") ? request.query.at("since") : "0");
            const auto id = unsignedNumber(
                request.query.count("connection") ? request.query.at("connection") : "0");
            if (!since || !id) {
                return tqDevRefusal(since ? "connection" : "since",
                                    "since and connection are numbers");
            }
            // 0 is a valid number here: the check above asks whether a value was read, not whether
            // it is other than zero.
            return {200, {{"frames", log_.read(*since, *id)}}};
        }
    }
    if (parts.size() == 1 && method == "DELETE") {
        if (first == "frames") {
            log_.clear();
            return {200, {}};
        }
        if (first == "sync-flags") {
            state_.syncFlags.clear();
            return {200, {}};
        }
        if (first == "sync-batches") {
            state_.messageBatches.clear();
            state_.groupBatches.clear();
            return {200, {}};
        }
    }
    if (parts.size() == 1 && method == "PUT" && first == "sync-flags") {
        // Filled apart from the state and swapped in whole, so a bad value changes nothing, flags
        // not named in the body are dropped, and an empty body clears them.
        std::map<std::string, std::string> flags;
        for (const auto& [item, value] : body.items()) {
            if (!value.is_string()) {
                return tqDevRefusal(item, "\"" + item + "\" must be a text such as \"1\"");
            }
            flags[item] = value.get<std::string>();
        }
        state_.syncFlags = std::move(flags);
        return {200, {{"items", state_.syncFlags}}};
    }
    if (parts.size() == 1 && first == "update-package") {
        if (method == "GET") {
            // Without a package set, the answer holds null under "package".
            return {200,
                    {{"package", state_.updatePackage ? json(*state_.updatePackage) : json()}}};
        }
        if (method == "DELETE") {
            state_.updatePackage.reset();
            return {200, {}};
        }
        if (method == "PUT") return updatePackage(body);
    }
    if (parts.size() == 1 && method == "PUT" && first == "org-profile") {
        return orgProfile(body);
    }
    if (parts.size() == 1 && method == "PUT" && first == "org-authority") {
        return orgAuthority(body);
    }
    if (parts.size() == 1 && method == "PUT" && first == "sync-batches") {
        return syncBatches(body);
    }
    if (parts.size() == 2 && first == "sms" && parts[1] == "replies") {
        if (method == "POST") return smsReplies(body);
        if (method == "GET") {
            json replies = json::array();
            for (const auto& [code, desc] : state_.smsReplies) {
                replies.push_back({{"stateCode", code}, {"stateDesc", desc}});
            }
            return {200, {{"replies", std::move(replies)}}};
        }
    }
    if (parts.size() == 1 && method == "POST" && first == "push") {
        return push(body);
    }
    // Faults for connections still to come; those for a live one go through the connections path
    // below.
    if (parts.size() == 2 && first == "faults" && parts[1] == "next") {
        if (method == "POST") return nextFaults(body);
        if (method == "DELETE") {
            faultBook_.clear();
            return {200, {}};
        }
        if (method == "GET") return {200, {{"waiting", faultBook_.describe()}}};
    }
    if (parts.size() == 3 && first == "connections") {
        // A malformed id is a refusal, while a well-formed id without a live connection gets 404
        // in connectionAction.
        const auto id = unsignedNumber(parts[1]);
        if (!id) {
            return tqDevRefusal("id", "a connection id is a number");
        }
        return connectionAction(request, *id, parts[2], body);
    }
    if (parts.size() == 3 && first == "qrcodes" && method == "POST") {
        return qrCodeAction(parts[1], parts[2], body);
    }
    // Also reached by a known path with a method that the blocks above do not take, such as POST
    // on "status".
    return error(404, "no such endpoint: " + method + " " + request.path);
}

// Gives null both for an unknown id and for a peer whose connection is gone. Peers hold their
// connection weakly, so the returned pointer is what keeps it alive while the caller uses it.
std::shared_ptr<TqDevConnection> TqDevControlApi::connection(std::uint64_t id) const {
    const auto found = state_.peers.find(id);
    return found == state_.peers.end() ? nullptr : found->second.connection.lock();
}

TqDevHttpResponse TqDevControlApi::connections() {
    json list = json::array();
    for (const auto& [id, peer] : state_.peers) {
        auto live = peer.connection.lock();
        // A peer entry can outlast its connection; such entries are left out.
        if (!live) {
            continue;
        }
        json entry = live->describe();
        entry["handshaken"] = peer.handshaken;
        // The user, the organisation and the session kind are shown only once the peer has a
        // session. The session id itself is not put in the answer.
        if (!peer.sessionId.empty()) {
            entry["userId"] = peer.userId;
            entry["orgId"] = peer.orgId;
            entry["shortSession"] = peer.shortSession;
        }
        list.push_back(std::move(entry));
    }
    return {200, {{"connections", std::move(list)}}};
}

TqDevHttpResponse TqDevControlApi::connectionAction(const TqDevHttpRequest& request,
                                                    std::uint64_t id, const std::string& action,
                                                    const json& body) {
    // Looked up before the action is examined, so a dead connection gives 404 whatever the action
    // is.
    auto live = connection(id);
    if (!live) {
        return error(404, "no live connection " + std::to_string(id));
    }
    if (action == "faults" && request.method == "POST") {
        std::string problem;
        std::string field;
        auto faults = TqDevFaults::fromJson(body, problem, field);
        // An empty field name means that the problem lies with the body as a whole.
        if (!faults) {
            return tqDevRefusal(field.empty() ? "(body)" : field, problem);
        }
        live->setFaults(std::move(*faults));
        return {200, live->describe()};
    }
    if (action == "faults" && request.method == "DELETE") {
        // Removing the faults is done by setting a default TqDevFaults.
        live->setFaults({});
        return {200, live->describe()};
    }
    if (action == "close" && request.method == "POST") {
        live->close("closed through the control API");
        return {200, {}};
    }
    return error(404, "no such connection action: " + request.method + " " + action);
}

// Queues a fault script under a listener's name, for 1 to 1,000,000 uses, one by default.
TqDevHttpResponse TqDevControlApi::nextFaults(const json& body) {
    TqDevFields fields(body);
    const std::string listener = fields.text("listener", true);
    const auto count = fields.integer("count", 1, 1'000'000, 1);
    const json& script = fields.object("faults");
    if (!fields.ok()) {
        return fields.refusal();
    }
    bool known = false;
    const json status = status_();
    // The name is checked against the listeners in the current status, so a misspelt one is
    // refused at once instead of leaving a script that waits in vain.
    for (const auto& entry : status.value("listeners", json::array())) {
        known = known || entry.value("name", std::string()) == listener;
    }
    if (!known) {
        return tqDevRefusal("listener", "no listener named \"" + listener + "\"");
    }
    std::string problem;
    std::string field;
    auto faults = TqDevFaults::fromJson(script, problem, field);
    if (!faults) {
        // The script sits under "faults" in this body, so the field is given from the outer
        // object: a problem in "x" is reported as "faults.x".
        return tqDevRefusal(field.empty() ? "faults" : "faults." + field, problem);
    }
    faultBook_.add(listener, std::move(*faults), static_cast<std::size_t>(count));
    return {200, {{"waiting", faultBook_.describe()}}};
}

// Sends a notification of the tester's choosing to one connection, or to the connections of one
// user, and returns a record for each push.
TqDevHttpResponse TqDevControlApi::push(const json& body) {
    TqDevFields fields(body);
    const auto command = static_cast<std::uint32_t>(fields.integer("command", 1, 0xffffffff));
    const json& notification = fields.object("body", true);
    const bool toConnection = fields.has("connection");
    // "connection" wins when both are given. An id is read only when it is going to be used, so
    // the one left out raises no complaint of its own.
    const bool toUser = !toConnection && fields.has("userId");
    const auto connectionId = toConnection ? fields.integer("connection", 1, INT64_MAX) : 0;
    const auto userId = toUser ? fields.integer("userId", INT64_MIN, INT64_MAX) : 0;
    const std::string domain = fields.text("domain");
    if (!fields.ok()) {
        return fields.refusal();
    }
    std::vector<std::shared_ptr<TqDevConnection>> targets;
    if (toConnection) {
        auto live = connection(static_cast<std::uint64_t>(connectionId));
        if (!live) {
            return error(404, "no live connection to push on");
        }
        targets.push_back(std::move(live));
    } else if (toUser) {
        targets = state_.connectionsOf(userId, domain);
        // An empty result also covers an id that no user has, since the user is not looked up.
        if (targets.empty()) {
            return error(409, "the user has no logged-in connection");
        }
    } else {
        return tqDevRefusal(
            "userId", "a push names \"connection\" or \"userId\" (and optionally \"domain\")");
    }
    json pushed = json::array();
    for (const auto& target : targets) {
        // Every target gets its own push with its own record, so the acknowledgements can be
        // followed per connection through pushes().
        const auto record = protocol_.push(target, command, notification);
        pushed.push_back(
            {{"id", record.id}, {"connection", record.connectionId}, {"seq", record.seq}});
    }
    return {200, {{"pushed", std::move(pushed)}}};
}

TqDevHttpResponse TqDevControlApi::pushes() {
    json list = json::array();
    for (const auto& record : state_.pushes) {
        json entry = {{"id", record.id},
                      {"connection", record.connectionId},
                      {"command", record.command},
                      {"seq", record.seq},
                      {"acknowledged", record.acknowledged},
                      {"acknowledgements", record.acknowledgements}};
        // The client's answer is included only once it has arrived.
        if (record.acknowledged) {
            entry["acknowledgement"] = record.acknowledgement;
        }
        list.push_back(std::move(entry));
    }
    return {200, {{"pushes", std::move(list)}}};
}

TqDevHttpResponse TqDevControlApi::qrCodeAction(const std::string& code, const std::string& action,
                                                const json& body) {
    auto found = state_.qrCodes.find(code);
    if (found == state_.qrCodes.end()) {
        return error(404, "no such QR code");
    }
    // A reference into the map, so the changes below apply to the stored code.
    TqDevQRCode& qr = found->second;
    // May be null. The code's state is changed all the same, and "pushed" in the answer says
    // whether there was a live connection to notify.
    auto live = connection(qr.connectionId);
    if (action == "scan" || action == "expire") {
        // A scan sets status 1 and an expiry 2; confirm refuses a code with status 2.
        qr.status = action == "scan" ? 1 : 2;
        if (live) {
            protocol_.push(live, tqdev::kNotifyQRCodeStatusChanged,
                           {{"QrCode", code}, {"status", qr.status}});
        }
        return {200, {{"status", qr.status}, {"pushed", live != nullptr}}};
    }
    if (action == "confirm") {
        TqDevFields fields(body);
        const std::string mobile = fields.text("mobile", true);
        const std::string domain = fields.text("domain", true);
        if (!fields.ok()) {
            return fields.refusal();
        }
        const auto org = state_.store->organisation(domain);
        if (!org) {
            return tqDevRefusal("domain", "\"domain\" names no organisation");
        }
        // The lookup is bound to the organisation, so a number known only elsewhere is refused.
        const auto user = state_.store->userByMobile(mobile, org->orgId);
        if (!user) {
            return tqDevRefusal("mobile",
                                "confirm needs the \"mobile\" of a member of the organisation "
                                "named by \"domain\"");
        }
        if (qr.status == 2 || qr.used) {
            return error(409, "the code has expired or was used");
        }
        // Recorded before the notice goes out, so the confirmation is already in place when the
        // client reacts to it. The code is not marked as used here.
        qr.confirmedUserId = user->userId;
        qr.confirmedOrgId = org->orgId;
        if (live) {
            protocol_.push(live, tqdev::kNotifyClientLoginWithQRCode,
                           {{"QrCode", code},
                            {"loginName", user->mobile},
                            {"realServerInfo", state_.profileOf(*org)}});
        }
        return {200, {{"pushed", live != nullptr}}};
    }
    return error(404, "QR code actions are scan, expire and confirm");
}

TqDevHttpResponse TqDevControlApi::syncBatches(const json& body) {
    // Works on copies that start from the current scripts: a key left out of the body keeps its
    // script, and if "groups" is malformed a valid "messages" is not applied either.
    std::deque<json> messages = state_.messageBatches;
    std::deque<json> groups = state_.groupBatches;
    for (const auto& [key, list] : body.items()) {
        if (key != "messages" && key != "groups") {
            return tqDevRefusal(key, "scripts are \"messages\" and \"groups\"");
        }
        std::string reason;
        auto script = tqDevParseBatchScript(list, reason);
        if (!script) {
            return tqDevRefusal(key, key + ": " + reason);
        }
        (key == "messages" ? messages : groups) = std::move(*script);
    }
    state_.messageBatches = std::move(messages);
    state_.groupBatches = std::move(groups);
    return {200,
            {{"messages", json(state_.messageBatches)}, {"groups", json(state_.groupBatches)}}};
}

TqDevHttpResponse TqDevControlApi::updatePackage(const json& body) {
    json info = json::object();
    for (const char* key : {"versionMajor", "versionMin", "packageUrl"}) {
        // contains() has to come first, because operator[] on a const object needs the key to
        // exist.
        if (!body.contains(key) || !body[key].is_string() || body[key].get<std::string>().empty()) {
            return tqDevRefusal(key, std::string("\"") + key + "\" is a text that is not empty");
        }
        info[key] = body[key];
    }
    if (body.contains("packageDesc")) {
        if (!body["packageDesc"].is_string()) {
            return tqDevRefusal("packageDesc", "\"packageDesc\" is a text");
        }
        info["packageDesc"] = body["packageDesc"];
    }
    if (body.contains("forced") && !body["forced"].is_boolean()) {
        return tqDevRefusal("forced", "\"forced\" is true or false");
    }
    // Unknown members are refused, so a misspelt optional one such as "force" is reported instead
    // of being ignored.
    for (const auto& [key, value] : body.items()) {
        if (key != "versionMajor" && key != "versionMin" && key != "packageUrl" &&
            key != "packageDesc" && key != "forced") {
            return tqDevRefusal(key,
                                "the members are versionMajor, versionMin, packageUrl, "
                                "packageDesc and forced");
        }
    }
    // The stored form has no "forced" member; true becomes updateType 1, false or absent becomes
    // 0. The type was checked above, so value() does not throw here.
    info["updateType"] = body.value("forced", false) ? 1 : 0;
    info["osName"] = "Linux";
    // Copied into the state first, because the answer below moves info away.
    state_.updatePackage = info;
    return {200, {{"package", std::move(info)}}};
}

TqDevHttpResponse TqDevControlApi::orgProfile(const json& body) {
    TqDevFields fields(body);
    const std::string domain = fields.text("domain", true);
    const std::int64_t limit = fields.integer("resourceMaxSize", 0, INT64_MAX);
    if (!fields.ok()) {
        return fields.refusal();
    }
    // resourceMaxSizes would take any text as a key, so an unknown domain has to be stopped here.
    if (!state_.store->organisation(domain)) {
        return tqDevRefusal("domain", "\"domain\" names no organisation");
    }
    // Adds the limit or overwrites the earlier one; 0 is accepted as a value.
    state_.resourceMaxSizes[domain] = limit;
    return {200, {{"domain", domain}, {"resourceMaxSize", limit}}};
}

TqDevHttpResponse TqDevControlApi::orgAuthority(const json& body) {
    TqDevFields fields(body);
    const std::string domain = fields.text("domain", true);
    const std::int64_t capacity = fields.integer("qunChatCapacity", 0, INT32_MAX);
    if (!fields.ok()) {
        return fields.refusal();
    }
    const auto org = state_.store->organisation(domain);
    if (!org) {
        return tqDevRefusal("domain", "\"domain\" names no organisation");
    }
    // Kept by organisation id and as a text, unlike the size limit in orgProfile, which is kept by
    // domain and as a number. The answer gives the capacity back as a number.
    state_.orgs->setAuthorityItem(org->orgId, "qunChatCapacity", std::to_string(capacity));
    return {200, {{"domain", domain}, {"qunChatCapacity", capacity}}};
}

TqDevHttpResponse TqDevControlApi::organisations() {
    json list = json::array();
    for (const auto& org : state_.store->organisations()) {
        // The same profile that the QR code login notice carries, with the organisation's tree
        // added to it.
        json entry = state_.profileOf(org);
        entry["tree"] = state_.store->tree(org.orgId);
        list.push_back(std::move(entry));
    }
    return {200, {{"organisations", std::move(list)}}};
}

TqDevHttpResponse TqDevControlApi::users() {
    json list = json::array();
    for (const auto& user : state_.store->users()) {
        json domains = json::array();
        for (const auto& org : state_.store->organisationsOf(user.userId)) {
            domains.push_back(org.domain);
        }
        list.push_back({{"userId", user.userId},
                        {"userUniId", user.userUniId},
                        {"name", user.name},
                        {"mobile", user.mobile},
                        {"domains", std::move(domains)},
                        {"online", !state_.connectionsOf(user.userId, "").empty()}});
    }
    return {200, {{"users", std::move(list)}}};
}
