/*
 * Answers the resource commands of the socket protocol and the HTTP side of the same store.
 * handle() picks the route, checks session and connection, and passes a Caller to a handler that
 * turns the body into calls on the resource store and their result into an answer. HTTP requests
 * enter at web(), for signed downloads, and at control(). They meet in shared state: getPart() and
 * web() add to `served_`, which control() reports, and the faults a control route queues are used
 * up by web(). All but takeOtherHostConnection() belongs on the state queue.
 */
#include "TqDevResources.h"

#include <charconv>

#include "Platform/TqBase64.h"
#include "TqDevArea.h"
#include "TqDevCrypto.h"
#include "TqDevFields.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"

using json = nlohmann::ordered_json;
using namespace tqdev;

namespace {

// Matched against the frame's ptclModelType in handle(). A number without an entry in the route
// table there, such as 8102, gets no answer from this area, so a new command needs both a value
// here and a route.
enum ResourceCommand : std::uint32_t {
    kPostResource = 8101,
    kQueryResourceInfo = 8103,
    kGetPartResource = 8104,
    kCompletePartResource = 8105,
    kQueryPartsResourceInfo = 8106,
    kSaveAsResource = 8107,
    kQueryResourceKey = 8108,
};

// One part, or one range of a file, asked for at most.
constexpr std::uint64_t kMaxRange = 4u << 20;
// Parts of one file joined at most.
constexpr std::size_t kMaxParts = 4096;

// A "Range" header of one range: "bytes=a-b" or "bytes=a-" within `size`.
// Nothing when it is malformed or lies beyond the end.
std::optional<std::pair<std::uint64_t, std::uint64_t>> byteRange(const std::string& value,
                                                                 std::uint64_t size) {
    constexpr std::string_view kUnit = "bytes=";
    if (value.rfind(kUnit, 0) != 0) {
        return std::nullopt;
    }
    const std::string_view range = std::string_view(value).substr(kUnit.size());
    const auto dash = range.find('-');
    // A dash in first place is the suffix form ("bytes=-500", the last 500 bytes), which is
    // refused like a malformed header.
    if (dash == std::string_view::npos || dash == 0) {
        return std::nullopt;
    }
    std::uint64_t first = 0;
    // The end used when the header names none ("bytes=a-"). The test for 0 keeps `size - 1` from
    // wrapping round to a huge number for an empty file.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    // The digits must fill the whole text, and a number too large for 64 bits fails too. This is
    // also what refuses several ranges: in "0-1,5-6" the text after the first dash is "1,5-6", and
    // the parse stops at the comma.
    auto number = [](std::string_view text, std::uint64_t& out) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size();
    };
    if (!number(range.substr(0, dash), first) ||
        (dash + 1 < range.size() && !number(range.substr(dash + 1), last))) {
        return std::nullopt;
    }
    // An empty file has no valid range, since even `first` 0 is not below size 0.
    if (first >= size || last < first) {
        return std::nullopt;
    }
    // An end past the file is cut back, not refused: "bytes=90-500" of 100 bytes gives 90 to 99.
    // Both ends are inclusive.
    return std::pair(first, std::min(last, size - 1));
}

}  // namespace

TqDevResources::TqDevResources(TqDevState& state, TqDevProtocol& protocol)
    : state_(state), protocol_(protocol) {}

// The route is looked up before any check, so that a command of another area yields nothing rather
// than a failure. After that each refusal is an answer.
std::optional<json> TqDevResources::handle(Request& request) {
    using Handler = json (*)(TqDevResources&, const Caller&, Request&);
    struct Route {
        std::uint32_t command;
        Handler handle;
    };
    // Lambdas without captures convert to plain function pointers, so one static table serves
    // every call. post() and getPart() take the whole request because one reads the frame's
    // attachment and the other sets the answer's; the rest need the body alone.
    static const Route kRoutes[] = {
        {kPostResource, [](auto& r, const auto& c, auto& q) { return r.post(c, q); }},
        {kQueryResourceInfo, [](auto& r, const auto& c, auto& q) { return r.query(c, q.body); }},
        {kGetPartResource, [](auto& r, const auto& c, auto& q) { return r.getPart(c, q); }},
        {kCompletePartResource,
         [](auto& r, const auto& c, auto& q) { return r.complete(c, q.body); }},
        {kQueryPartsResourceInfo,
         [](auto& r, const auto& c, auto& q) { return r.parts(c, q.body); }},
        {kSaveAsResource, [](auto& r, const auto& c, auto& q) { return r.saveAs(c, q.body); }},
        {kQueryResourceKey, [](auto& r, const auto& c, auto& q) { return r.key(c, q.body); }},
    };
    const auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes), [&](const Route& r) {
        return r.command == request.frame.ptclModelType;
    });
    if (route == std::end(kRoutes)) {
        return std::nullopt;
    }
    const auto session = protocol_.sessionOf(request);
    // Finding the session is not enough: the connection's own peer must be bound to that same
    // session id.
    if (!session || state_.resources == nullptr || request.peer.sessionId != session->sessionId) {
        return tqDevFailure(kBadSession);
    }
    // Files move on the short-session connection only, never on the session's own.
    if (!request.peer.shortSession) {
        TQLOG_WARN("connection %llu: resource request %u on the session connection",
                   static_cast<unsigned long long>(request.connection->id()),
                   request.frame.ptclModelType);
        return tqDevFailure(kShortSessionOnly);
    }
    return route->handle(*this, Caller{*request.org, *session}, request);
}

// The bytes come in the frame's attachment, the description in the body. The form of the id
// decides the path: "<id>@<n>" is a part and is stored without a comparison here, as the digest of
// the joined file is checked in complete(). Any other id is a whole file.
json TqDevResources::post(const Caller& caller, Request& request) {
    const auto& body = request.body;
    const std::string id = tqDevText(body, "resourceId");
    if (id.empty()) {
        return tqDevFailure(kBadRequest);
    }
    const tq::Bytes& bytes = request.frame.attachment;
    const std::string md5 = tqDevText(body, "md5");
    const bool isPart = TqDevResource::partNumber(id).has_value();
    if (!isPart) {
        // A whole file must be what its description says.
        const auto size = tqDevInteger(body, "fileSize", true);
        std::string digest = md5Hex(bytes);
        // Digest and size are each compared only when the body gives them; an upload with neither
        // is taken as it is.
        if ((!md5.empty() && md5 != digest) || (size && *size != std::int64_t(bytes.size()))) {
            return tqDevFailure(kResourceDigest);
        }
        // The digest just worked out goes along, so that the store need not hash the bytes again.
        return store(caller, id, body, bytes, std::move(digest));
    }
    return store(caller, id, body, bytes);
}

std::optional<TqDevResource> TqDevResources::findSized(std::int64_t orgId, const std::string& id) {
    // An exact id wins, so a picture stored under its own "_96" id is served before the fallback
    // is tried.
    if (auto found = state_.resources->find(orgId, id)) {
        return found;
    }
    // "<id>_96" (a picture at the avatars' size, as avatars are asked): the
    // picture itself, under the asked id. Other sizes stay unknown, so that
    // a chat picture's thumbnail falls back to the picture as before.
    const auto underscore = id.rfind('_');
    // The id must end in exactly "_96" after its last underscore: "pic_96" leads on to "pic",
    // while "pic_120" and "pic_96x" are unknown.
    if (underscore == std::string::npos || id.compare(underscore, std::string::npos, "_96") != 0) {
        return std::nullopt;
    }
    auto base = state_.resources->find(orgId, id.substr(0, underscore));
    if (base && base->mimeType.rfind("image/", 0) == 0) {
        // Only this copy is renamed, not the stored row. The description then carries the id the
        // client asked for, and getPart() and web() count the served bytes under "pic_96", apart
        // from those of "pic".
        base->resourceId = id;
        return base;
    }
    return std::nullopt;
}

// Looks up by id first and by digest second. When both are given they must agree: an id whose file
// has another digest counts as not found, and the search goes on by digest, which may end at a
// resource with a different id.
json TqDevResources::query(const Caller& caller, const json& body) {
    const std::string id = tqDevText(body, "resourceId");
    const std::string md5 = tqDevText(body, "md5");
    std::optional<TqDevResource> found;
    if (!id.empty()) {
        found = findSized(caller.org.orgId, id);
        if (found && !md5.empty() && found->md5 != md5) {
            found.reset();
        }
    }
    if (!found && !md5.empty()) {
        found = state_.resources->findByMd5(caller.org.orgId, md5);
    }
    if (!found) {
        return tqDevFailure(kNoSuchResource);
    }
    return tqDevSuccess({{"resourceInfo", found->describe(caller.org.domain)}});
}

// Position and length count bytes of the stored file, so they are measured against `fileSize` and
// not the plain `size`; for an enciphered resource the two can differ. A client asks on from where
// it stands until it gets kTransferFinished.
json TqDevResources::getPart(const Caller& caller, Request& request) {
    const auto& body = request.body;
    const auto found = findSized(caller.org.orgId, tqDevText(body, "resourceId"));
    if (!found) {
        return tqDevFailure(kNoSuchResource);
    }
    const auto position = tqDevInteger(body, "position", true);
    const auto length = tqDevInteger(body, "length", true);
    if (!position || !length) {
        return tqDevFailure(kBadRequest);
    }
    // Tested before the length, so that a client standing at the end learns it is done whatever
    // length it asks for. An empty file is finished at position 0.
    if (*position == found->fileSize) {
        return tqDevFailure(kTransferFinished);
    }
    // The limit itself is allowed: a length of 4194304 (4 MiB) passes and 4194305 is refused. A
    // length reaching past the end is no error, as read() gives at most that many bytes.
    if (*position > found->fileSize || *length <= 0 ||
        static_cast<std::uint64_t>(*length) > kMaxRange) {
        return tqDevFailure(kResourceRange);
    }
    auto bytes = state_.resources->read(*found, static_cast<std::uint64_t>(*position),
                                        static_cast<std::uint64_t>(*length));
    if (!bytes) {
        return tqDevFailure(kNoSuchResource);
    }
    served_[{caller.org.orgId, found->resourceId}] += bytes->size();
    // The digest covers this range as stored, not the whole file. It has to be taken before the
    // bytes are moved into the answer.
    const std::string md5 = md5Hex(*bytes);
    request.answerAttachment = std::move(*bytes);
    return tqDevSuccess({{"md5", md5}});
}

// Checks the whole list before anything is joined, so a wrong or absent part leaves the store
// untouched. The joined file's own digest is left to join(), which compares it when the body names
// one.
json TqDevResources::complete(const Caller& caller, const json& body) {
    const std::string id = tqDevText(body, "resourceId");
    const auto list = body.find("partResourceIdList");
    if (id.empty() || list == body.end() || !list->is_array() || list->empty() ||
        list->size() > kMaxParts) {
        return tqDevFailure(kBadRequest);
    }
    // Parts 0, 1, 2 … of this very file, in that order, each stored.
    std::vector<TqDevResource> parts;
    for (std::size_t n = 0; n < list->size(); ++n) {
        const auto& partId = (*list)[n];
        // The place in the list fixes the id expected there: for "f" the entries must read "f@0",
        // "f@1" and so on. A gap, a repeat, a swap or a part of another file fails at the first
        // entry that differs.
        if (!partId.is_string() || partId.get<std::string>() != id + "@" + std::to_string(n)) {
            return tqDevFailure(kResourceParts);
        }
        auto part = state_.resources->find(caller.org.orgId, partId.get<std::string>());
        if (!part) {
            return tqDevFailure(kResourceParts);
        }
        parts.push_back(std::move(*part));
    }
    bool digestMismatch = false;
    const auto joined = state_.resources->join(
        caller.org.orgId, id, parts, tqDevText(body, "fileName"), tqDevText(body, "mimeType"),
        tqDevText(body, "appId"), tqDevText(body, "md5"), digestMismatch);
    if (!joined) {
        // join() returns nothing for both kinds of failure; the flag tells the client whether the
        // bytes were wrong or a part or the file could not be handled.
        return tqDevFailure(digestMismatch ? kResourceDigest : kResourceParts);
    }
    return tqDevSuccess({{"resourceInfo", joined->describe(caller.org.domain)}});
}

// An id without stored parts gets a success with an empty list, not a failure, so a client can ask
// before it has uploaded anything.
json TqDevResources::parts(const Caller& caller, const json& body) {
    const std::string id = tqDevText(body, "resourceId");
    if (id.empty()) {
        return tqDevFailure(kBadRequest);
    }
    json list = json::array();
    for (const auto& part : state_.resources->partsOf(caller.org.orgId, id)) {
        list.push_back(part.describe(caller.org.domain));
    }
    return tqDevSuccess({{"resourceInfoList", std::move(list)}});
}

json TqDevResources::saveAs(const Caller& caller, const json& body) {
    const std::string from = tqDevText(body, "fromResourceId");
    const std::string to = tqDevText(body, "toResourceId");
    if (from.empty() || to.empty()) {
        return tqDevFailure(kBadRequest);
    }
    // Plain find() and not findSized(): a "_96" id works as a source only when it is stored under
    // that very name.
    const auto source = state_.resources->find(caller.org.orgId, from);
    if (!source) {
        return tqDevFailure(kNoSuchResource);
    }
    // Unlike post(), which replaces what is stored under an id, a copy must not overwrite: a taken
    // target id is refused before copy() is called.
    if (state_.resources->find(caller.org.orgId, to)) {
        return tqDevFailure(kResourceExists);
    }
    const auto copy = state_.resources->copy(*source, to, tqDevText(body, "toFileName"),
                                             tqDevText(body, "toAppId"));
    if (!copy) {
        return tqDevFailure(kBadRequest);
    }
    return tqDevSuccess({{"resourceInfo", copy->describe(caller.org.domain)}});
}

// A sized picture id gives the key of the picture it stands for, to match the bytes getPart()
// serves under that id.
json TqDevResources::key(const Caller& caller, const json& body) {
    const auto found = findSized(caller.org.orgId, tqDevText(body, "resourceId"));
    if (!found) {
        return tqDevFailure(kNoSuchResource);
    }
    // The key travels sealed under the session key.
    const auto sealed =
        EncryptUtils::encryptStrToBase64StrAES(found->cipherKey, caller.session.sessionKey);
    // Sealing rests on the session key, so its failure is reported as a session that cannot be
    // used.
    if (!sealed) {
        return tqDevFailure(kBadSession);
    }
    return tqDevSuccess({{"cipherKey", *sealed}});
}

// The common end of both branches of post(). Uploads are kept plain under no key; enciphered
// resources come in by the control route. With `md5` left empty, as for parts, the store works out
// the digest itself.
json TqDevResources::store(const Caller& caller, const std::string& id, const json& body,
                           const tq::Bytes& bytes, std::string md5) {
    const auto stored = state_.resources->put(caller.org.orgId, id, tqDevText(body, "fileName"),
                                              tqDevText(body, "mimeType"), tqDevText(body, "appId"),
                                              bytes, TqDevResource::kPlain, {}, std::move(md5));
    if (!stored) {
        return tqDevFailure(kBadRequest);
    }
    return tqDevSuccess({{"resourceInfo", stored->describe(caller.org.domain)}});
}

// --- The resource download server ---

TqDevHttpResponse TqDevResources::web(const TqDevHttpRequest& request) {
    constexpr std::string_view kFile = "/res/file/";
    constexpr std::string_view kInfo = "/res/info/";
    const bool file = request.path.rfind(kFile, 0) == 0;
    const bool info = request.path.rfind(kInfo, 0) == 0;
    if (!file && !info) {
        return tqDevHttpError(404, "the resource server serves /res/file/<id> and /res/info/<id>");
    }
    if (request.method != "GET") {
        return tqDevHttpError(405, "GET only");
    }
    std::string why;
    // `why` is filled for the refusal when there is no signer. The signer's organisation is the
    // one searched below, so a signed URL reaches no other organisation's files.
    const auto signer = tqDevSignerOf(*state_.store, request, why);
    const auto org = signer ? std::optional(signer->org) : std::nullopt;
    if (!org) {
        TQLOG_INFO("resource server: %s refused: %s", request.path.c_str(), why.c_str());
        return tqDevHttpError(403, why);
    }
    // Both prefixes are ten characters long, so this one length cuts the id out of either path. A
    // prefix of another length would need its own cut.
    const std::string id = request.path.substr(kFile.size());
    // Taken after the signature check, so a refused request uses up no fault, but before the
    // lookup, so a 404 does use one up.
    const auto fault = takeFault(file);
    if (fault && fault->mode == "status") {
        return tqDevHttpError(fault->status, "a scripted fault");
    }
    const auto found = findSized(org->orgId, id);
    if (!found) {
        return tqDevHttpError(404, "no such resource");
    }
    if (info) {
        if (fault && fault->mode == "htmlJson") {
            TqDevHttpResponse html;
            html.raw = found->describe(org->domain).dump();
            html.contentType = "text/html; charset=utf-8";
            return html;
        }
        return {200, found->describe(org->domain)};
    }
    const auto size = static_cast<std::uint64_t>(found->fileSize);
    std::uint64_t first = 0;
    std::uint64_t length = size;
    TqDevHttpResponse response;
    // For "ignoreRange" the header is treated as absent: the client gets the whole file with
    // status 200, as from a server without range support.
    const auto range = fault && fault->mode == "ignoreRange" ? request.headers.end()
                                                             : request.headers.find("range");
    if (range != request.headers.end()) {
        const auto bounds = byteRange(range->second, size);
        if (!bounds) {
            TqDevHttpResponse refused = tqDevHttpError(416, "one range within the file");
            refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            return refused;
        }
        first = bounds->first;
        // Both bounds are inclusive, hence the one added: "bytes=0-99" of a 1000 byte file reads
        // 100 bytes and answers "bytes 0-99/1000".
        length = bounds->second - bounds->first + 1;
        response.status = 206;
        response.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                           std::to_string(bounds->second) + "/" +
                                                           std::to_string(size));
    }
    const auto bytes = state_.resources->read(*found, first, length);
    if (!bytes) {
        return tqDevHttpError(500, "the stored file cannot be read");
    }
    // Counts the body as read from the store. A scripted drop is set further down and does not
    // lower the count.
    served_[{org->orgId, found->resourceId}] += bytes->size();
    response.raw = std::string(bytes->begin(), bytes->end());
    // The stored bytes go out undeciphered, and an enciphered picture is no picture to the
    // receiver, so the real type is given for plain files alone.
    response.contentType = found->isEncrypted() ? "application/octet-stream" : found->mimeType;
    response.headers.emplace_back("Accept-Ranges", "bytes");
    if (fault && fault->mode == "drop") {
        response.dropAfter = fault->bytes;
    }
    if (fault && fault->mode == "disposition") {
        response.headers.emplace_back("Content-Disposition",
                                      "attachment; filename=\"" + fault->name + "\"");
    }
    return response;
}

// Walks the faults oldest first and takes the first that suits the answer. "htmlJson" suits
// descriptions, "status" suits both kinds, and the others suit files. Faults passed over stay
// queued for a later request.
std::optional<TqDevResourceFault> TqDevResources::takeFault(bool file) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        const bool forInfo = it->mode == "htmlJson";
        if (forInfo == file && it->mode != "status") {
            continue;
        }
        // Copied out first, because erasing the last use makes `it` invalid. faultRoute() admits
        // counts from 1 up, so the decrement starts above zero: a count of 3 serves three answers
        // and is then gone.
        TqDevResourceFault fault = *it;
        if (--it->count == 0) {
            faults_.erase(it);
        }
        return fault;
    }
    return std::nullopt;
}

// Called on the loop's thread while faultRoute() changes the counter on the state queue. A failed
// exchange reloads `waiting` and tries again, so each scripted connection is claimed once;
// subtracting without the check could take the counter below zero, where it wraps.
bool TqDevResources::takeOtherHostConnection() {
    std::size_t waiting = otherHostConnections_.load();
    while (waiting > 0) {
        if (otherHostConnections_.compare_exchange_weak(waiting, waiting - 1)) {
            return true;
        }
    }
    return false;
}

// POST {"mode", "count", "bytes", "status", "name"} adds a fault ("otherHost"
// for the next `count` connections' certificate); DELETE clears them all.
TqDevHttpResponse TqDevResources::faultRoute(const TqDevHttpRequest& request, const json& body) {
    if (request.method == "DELETE") {
        faults_.clear();
        otherHostConnections_ = 0;
        return TqDevHttpResponse{200, {{"faults", 0}}};
    }
    if (request.method != "POST") {
        return tqDevHttpError(405, "POST or DELETE");
    }
    TqDevFields fields(body);
    TqDevResourceFault fault;
    fault.mode = fields.text("mode", true);
    fault.count = static_cast<std::size_t>(fields.integer("count", 1, 1'000'000, 1));
    fault.bytes = static_cast<std::size_t>(fields.integer("bytes", 0, 1ll << 40, 0));
    fault.status = static_cast<int>(fields.integer("status", 100, 599, fault.status));
    fault.name = fields.text("name");
    // The fields are all read before this one check; `fields` gathers what was wrong with them and
    // words the refusal.
    if (!fields.ok()) {
        return fields.refusal();
    }
    static const char* const kModes[] = {"ignoreRange", "drop",        "status",
                                         "htmlJson",    "disposition", "otherHost"};
    if (std::find(std::begin(kModes), std::end(kModes), fault.mode) == std::end(kModes)) {
        return tqDevRefusal(
            "mode", "mode is ignoreRange, drop, status, htmlJson, disposition or otherHost");
    }
    // Kept as a bare counter and not in `faults_`, because the certificate is chosen when a
    // connection is accepted, before there is a request takeFault() could be asked about.
    if (fault.mode == "otherHost") {
        otherHostConnections_ += fault.count;
    } else {
        faults_.push_back(std::move(fault));
    }
    // The number of queued entries, not of answers they will affect; "otherHost" connections are
    // not in it.
    return TqDevHttpResponse{200, {{"faults", faults_.size()}}};
}

// --- Control routes ---

std::optional<TqDevHttpResponse> TqDevResources::control(const TqDevHttpRequest& request,
                                                         const std::vector<std::string>& parts,
                                                         const json& body) {
    if (parts.empty() || parts[0] != "resources") {
        return std::nullopt;
    }
    if (state_.resources == nullptr) {
        return tqDevHttpError(500, "no resource store");
    }
    // Handled before a domain is asked for, as the faults belong to the download server and not to
    // one organisation.
    if (parts.size() == 2 && parts[1] == "faults") {
        return faultRoute(request, body);
    }
    TqDevFields fields(body);
    // POST names the organisation in its JSON body, the other methods in the query string.
    const std::string domain =
        request.method == "POST"
            ? fields.text("domain", true)
            : (request.query.count("domain") ? request.query.at("domain") : std::string());
    if (!fields.ok()) {
        return fields.refusal();
    }
    const auto org = state_.store->organisation(domain);
    if (!org) {
        return tqDevRefusal("domain", "name an organisation's domain");
    }
    // The operator's view of a resource: the client's description plus the key in the clear and
    // the bytes served so far, 0 when nobody has fetched any.
    auto full = [&](const TqDevResource& r) {
        json out = r.describe(org->domain);
        out["cipherKey"] = r.cipherKey;
        const auto served = served_.find({r.orgId, r.resourceId});
        out["servedBytes"] = served == served_.end() ? 0 : served->second;
        return out;
    };
    if (parts.size() == 1 && request.method == "GET") {
        json list = json::array();
        for (const auto& r : state_.resources->all(org->orgId)) {
            list.push_back(full(r));
        }
        return TqDevHttpResponse{200, {{"resources", std::move(list)}}};
    }
    if (parts.size() == 2 && request.method == "GET") {
        const auto found = state_.resources->find(org->orgId, parts[1]);
        if (!found) {
            return tqDevHttpError(404, "no such resource");
        }
        return TqDevHttpResponse{200, full(*found)};
    }
    if (parts.size() == 1 && request.method == "POST") {
        // {"domain", "resourceId", "fileName", "mimeType", "cipher": "plain" | "rc4" | "sm4",
        //  "key", "content" (base64) or "size" (a pattern of that length)}
        std::string id = fields.text("resourceId");
        const std::string fileName = fields.text("fileName");
        const std::string mimeType = fields.text("mimeType");
        const std::string appId = fields.text("appId");
        const std::string key = fields.text("key");
        const std::string cipherName = fields.text("cipher");
        const std::string encoded = fields.text("content");
        const auto size = fields.integer("size", 0, 64 << 20, 0);
        if (!fields.ok()) {
            return fields.refusal();
        }
        const auto cipher = TqDevResource::cipherNamed(cipherName);
        if (!cipher) {
            return tqDevRefusal("cipher", "cipher is plain, rc4 or sm4");
        }
        tq::Bytes content;
        // `content` wins when both are given; `size` then has no effect. Testing for the field and
        // not for its value lets an empty file be stored on purpose.
        if (fields.has("content")) {
            const auto decoded = tq::base64Decode(encoded);
            if (!decoded) {
                return tqDevRefusal("content", "content is base64");
            }
            content = *decoded;
        } else if (fields.has("size")) {
            content = TqDevResource::demoContent(static_cast<std::size_t>(size));
        } else {
            return tqDevRefusal("size", "give content or a size up to 64 MiB");
        }
        if (id.empty()) {
            id = CoreUtils::getUUID();
        }
        // An id already in use is replaced. An absent name falls back to the id, and an absent key
        // leaves the store to make a fresh one when the cipher needs it.
        const auto stored = state_.resources->put(
            org->orgId, id, fileName.empty() ? id : fileName,
            mimeType.empty() ? "application/octet-stream" : mimeType, appId, content, *cipher, key);
        if (!stored) {
            return tqDevRefusal("key", "not stored (an SM4 key needs 16 bytes)");
        }
        return TqDevHttpResponse{200, full(*stored)};
    }
    return tqDevHttpError(404,
                          "resource routes: GET /resources, GET /resources/{id}, POST /resources");
}
