/*
 * Answers the client's directory requests and serves a few control routes over the same store. A
 * client command goes through a route table to one handler, which checks the body, asks the
 * directory store in the name of the caller's organisation, and wraps the result as a success or a
 * state code. Handlers that gather nodes and members let the store append to one answer object,
 * whose lists are then moved into the reply. The control routes take the organisation from a
 * domain in the query or body instead and answer with HTTP statuses. Nothing is cached here: the
 * state is held in the shared dev server state and its store.
 */
#include "TqDevOrgs.h"

#include <algorithm>
#include <charconv>

#include "Platform/TqClock.h"
#include "TqDevFields.h"
#include "TqDevOrgStore.h"

using json = nlohmann::ordered_json;
using namespace tqdev;

namespace {

// The most ids one request may name.
constexpr std::size_t kMaxOrgIds = 1000;

// Negative ids pass, since the sign check is switched off. A list of 1000 ids is taken and one of
// 1001 is refused as a whole, and an empty list is valid.
std::optional<std::vector<std::int64_t>> idList(const json& body, const char* key) {
    return tqDevIdList(body, key, false, kMaxOrgIds);
}

// Moves both lists out of the answer, so it can be used once per answer, after the last store call
// that adds to it.
json lists(TqDevOrgAnswer& answer) {
    return {{"orgStructList", std::move(answer.structs)},
            {"orgMemberList", std::move(answer.members)}};
}

// tqDevHttpError naming the field of the body that was refused.
TqDevHttpResponse fieldError(int status, const std::string& reason, const std::string& field) {
    TqDevHttpResponse response = tqDevHttpError(status, reason);
    // An empty field name leaves the member out of the error body instead of sending an empty
    // text.
    if (!field.empty()) {
        response.body["field"] = field;
    }
    return response;
}

}  // namespace

// Only references are kept, so the state and the protocol must outlive this object. The protocol
// is still under construction when it makes its areas, so nothing may be called on it here.
TqDevOrgs::TqDevOrgs(TqDevState& state, TqDevProtocol& protocol)
    : state_(state), protocol_(protocol) {}

std::optional<json> TqDevOrgs::handle(Request& request) {
    // Each entry pairs a command with a captureless lambda that calls its handler. The lambdas are
    // written inside this method because that gives them access to the private handlers. The table
    // is static, so it is built once and not for each request. A new command needs an entry here;
    // without one it is passed on as not belonging to this area.
    static const TqDevRoute<TqDevOrgs> kRoutes[] = {
        {kQueryOrgEntity, [](auto& o, const auto& c, const auto& b) { return o.entities(c, b); }},
        {kQueryOrgDefaultData,
         [](auto& o, const auto& c, const auto& b) { return o.defaultData(c, b); }},
        {kQueryModifiedStruct,
         [](auto& o, const auto& c, const auto& b) { return o.modifiedStructs(c, b); }},
        {kQueryOrgDataByStructIdList,
         [](auto& o, const auto& c, const auto& b) { return o.childrenOf(c, b); }},
        {kSearchOrgMember, [](auto& o, const auto& c, const auto& b) { return o.search(c, b); }},
        {kQueryMyPayAccountList,
         [](auto& o, const auto& c, const auto&) { return o.payAccounts(c); }},
        {kQueryOrgConfig, [](auto& o, const auto& c, const auto&) { return o.configuration(c); }},
        {kQueryMembersByOrgMemberIds,
         [](auto& o, const auto& c, const auto& b) { return o.membersById(c, b); }},
        {kCountVisableOrgMembers,
         [](auto& o, const auto& c, const auto& b) { return o.countVisible(c, b); }},
        {kQueryOrgStructChain, [](auto& o, const auto& c, const auto& b) { return o.chain(c, b); }},
        {kQueryOrgMemberByUserUniId,
         [](auto& o, const auto& c, const auto& b) { return o.memberOfUser(c, b); }},
        {kQueryMemberOrgAuthority,
         [](auto& o, const auto& c, const auto& b) { return o.authority(c, b); }},
        {kQueryCard, [](auto& o, const auto& c, const auto& b) { return o.card(c, b); }},
        {kModifyCard, [](auto& o, const auto& c, const auto& b) { return o.modifyCard(c, b); }},
        {kGetBizcardDetail,
         [](auto& o, const auto& c, const auto& b) { return o.bizcardDetail(c, b); }},
        {kCreateModifyRemark, [](auto& o, const auto& c, const auto& b) { return o.remark(c, b); }},
    };
    return tqDevRouteRequest(*this, kRoutes, state_, protocol_, request);
}

json TqDevOrgs::defaultData(const Caller& caller, const json& body) {
    // Only the number 1 is accepted. A missing member, a negative number or the text "1" all read
    // as 0 and are refused.
    if (tqDevUnsigned(body, "isLoadToRoot") != 1) {
        return tqDevFailure(kBadRequest);
    }
    TqDevOrgAnswer answer;
    state_.orgs->addDefaultData(caller.org.orgId, caller.user.userId, caller.org.domain, answer);
    json entities = json::array();
    // An organisation without an entity still gets a success, with an empty entity list.
    if (auto entity = state_.orgs->entity(caller.org.orgId, caller.org.domain)) {
        entities.push_back(std::move(*entity));
    }
    // The lists are built first and then taken apart again so that the entities come before them:
    // the ordered JSON type keeps members in the order they were added.
    json out = lists(answer);
    return tqDevSuccess({{"orgEntityList", std::move(entities)},
                         {"orgStructList", std::move(out["orgStructList"])},
                         {"orgMemberList", std::move(out["orgMemberList"])}});
}

json TqDevOrgs::modifiedStructs(const Caller& caller, const json& body) {
    // Zero is a valid time and differs from a missing one, which is why this reads an optional and
    // not a plain number.
    const auto since = tqDevInteger(body, "lastQueryTime", false);
    if (!since) {
        return tqDevFailure(kBadRequest);
    }
    // Taken before the query: a change made meanwhile comes again next time.
    const std::int64_t time = TqClock::shared().wallMillis();
    return tqDevSuccess({{"orgStructIdList", state_.orgs->changedSince(caller.org.orgId, *since)},
                         {"serverTime", time}});
}

json TqDevOrgs::entities(const Caller& caller, const json& body) {
    const auto since = tqDevInteger(body, "lastQueryTime", false);
    if (!since) {
        return tqDevFailure(kBadRequest);
    }
    json list = json::array();
    // The store gets the client's time as a third argument here, unlike in defaultData(). When it
    // returns nothing the client sees a success with an empty list, not a failure.
    if (auto entity = state_.orgs->entity(caller.org.orgId, caller.org.domain, *since)) {
        list.push_back(std::move(*entity));
    }
    return tqDevSuccess({{"orgEntitys", std::move(list)}});
}

json TqDevOrgs::childrenOf(const Caller& caller, const json& body) {
    const auto ids = idList(body, "structIdList");
    const auto cascade = tqDevInteger(body, "isCascade", false);
    // The orgType member must be present as a whole number, but its value does not affect the
    // result. The flag for cascading is a number too: 0 asks for no cascade, while 1, 2 or -1 all
    // ask for one.
    if (!ids || !cascade || !tqDevInteger(body, "orgType", false)) {
        return tqDevFailure(kBadRequest);
    }
    TqDevOrgAnswer answer;
    // Every id adds to the same answer, so the reply holds one joined pair of lists and does not
    // say which requested id an entry came from.
    for (const auto id : *ids) {
        state_.orgs->addChildren(caller.org.orgId, id, *cascade != 0, caller.org.domain, answer);
    }
    return tqDevSuccess(lists(answer));
}

json TqDevOrgs::search(const Caller& caller, const json& body) {
    const std::string keyword = tqDevText(body, "keyword");
    if (keyword.empty()) {
        return tqDevFailure(kBadRequest);
    }
    TqDevOrgAnswer answer;
    state_.orgs->search(caller.org.orgId, keyword, caller.org.domain, answer);
    json out = lists(answer);
    // The search setting belongs to the organisation's entity, so it is fetched separately and
    // sent beside the hits. Without an entity it is reported as 0.
    const auto entity = state_.orgs->entity(caller.org.orgId, caller.org.domain);
    out["searchUnvisibleMember"] = entity ? (*entity)["searchUnvisibleMember"] : json(0);
    return tqDevSuccess(std::move(out));
}

json TqDevOrgs::payAccounts(const Caller& caller) {
    return tqDevSuccess(
        {{"payAccountList", state_.orgs->payAccounts(caller.org.orgId, caller.user.userId)}});
}

json TqDevOrgs::configuration(const Caller& caller) {
    json config = state_.orgs->configuration(caller.org.orgId);
    // The client expects a list even for its single organisation. The explicit array call makes
    // the inner braces one object inside a list, where bare braces could be read as a name and
    // value pair.
    return tqDevSuccess({{"orgConfigList", json::array({{{"orgId", caller.org.orgId},
                                                         {"orgName", caller.org.name},
                                                         {"confAttr", config["confAttr"]},
                                                         {"recordDomain", caller.org.domain}}})},
                         {"serverIdentity", caller.org.serverIdentity},
                         {"serverSynchTime", TqClock::shared().wallMillis()}});
}

json TqDevOrgs::membersById(const Caller& caller, const json& body) {
    const auto ids = idList(body, "orgMemberIdList");
    if (!ids) {
        return tqDevFailure(kBadRequest);
    }
    TqDevOrgAnswer answer;
    // The whole id list goes to the store in one call, unlike the loop in childrenOf(), and both
    // nodes and members may come back in the answer.
    state_.orgs->addMembers(caller.org.orgId, *ids, caller.org.domain, answer);
    return tqDevSuccess(lists(answer));
}

json TqDevOrgs::countVisible(const Caller& caller, const json& body) {
    const auto ids = idList(body, "structIdList");
    // As in childrenOf(), orgType is required as a whole number but has no influence on the count.
    if (!ids || !tqDevInteger(body, "orgType", false)) {
        return tqDevFailure(kBadRequest);
    }
    const auto [count, unregistered] = state_.orgs->countVisible(caller.org.orgId, *ids);
    return tqDevSuccess({{"count", count}, {"unregisteredCount", unregistered}});
}

json TqDevOrgs::chain(const Caller& caller, const json& body) {
    // Unlike the id lists, this id must not be negative: -1 is refused here, while idList() would
    // let it through.
    const auto structId = tqDevInteger(body, "structId", true);
    if (!structId) {
        return tqDevFailure(kBadRequest);
    }
    TqDevOrgAnswer answer;
    state_.orgs->addChain(caller.org.orgId, *structId, caller.org.domain, answer);
    return tqDevSuccess({{"orgStructList", std::move(answer.structs)}});
}

json TqDevOrgs::memberOfUser(const Caller& caller, const json& body) {
    const std::string userUniId = tqDevText(body, "userUniId");
    TqDevOrgAnswer answer;
    state_.orgs->addMembersOfUser(caller.org.orgId, userUniId, caller.org.domain, answer);
    // Both halves are needed, because the reply takes the first member and the first node by
    // index. A person the store lists several times is thus answered with the first entry only,
    // and a missing userUniId is looked up as an empty text.
    if (answer.members.empty() || answer.structs.empty()) {
        return tqDevFailure(kNoSuchUser);
    }
    return tqDevSuccess(
        {{"orgMember", std::move(answer.members[0])}, {"orgStruct", std::move(answer.structs[0])}});
}

json TqDevOrgs::authority(const Caller& caller, const json& body) {
    // The qunId member is only checked to be a whole number; the rights sent back are those of the
    // organisation's configuration.
    if (!tqDevInteger(body, "qunId", false)) {
        return tqDevFailure(kBadRequest);
    }
    json items = json::array();
    // The configuration needs a name of its own because items() merely refers to it. Called on a
    // temporary, the loop would walk over JSON that is already destroyed.
    const json config = state_.orgs->configuration(caller.org.orgId);
    // Turns an object into a list of pairs: {"a": 1} becomes [{"itemName": "a", "itemValue": 1}],
    // in the order the configuration holds them.
    for (const auto& [name, value] : config["authority"].items()) {
        items.push_back({{"itemName", name}, {"itemValue", value}});
    }
    return tqDevSuccess({{"authorityItems", std::move(items)}});
}

json TqDevOrgs::card(const Caller& caller, const json& body) {
    // A missing or non-text userUniId becomes an empty text, so it is not a separate error here
    // but left to the store's lookup.
    auto card =
        state_.orgs->card(caller.org.orgId, tqDevText(body, "userUniId"), caller.org.domain);
    if (!card) {
        return tqDevFailure(kNoSuchUser);
    }
    return tqDevSuccess(
        {{"card", std::move(*card)}, {"serverTime", TqClock::shared().wallMillis()}});
}

json TqDevOrgs::modifyCard(const Caller& caller, const json& body) {
    const auto found = body.find("card");
    if (found == body.end() || !found->is_object()) {
        return tqDevFailure(kBadRequest);
    }
    // Only one's own card.
    const std::string owner = tqDevText(*found, "userUniId");
    // A card that names no owner is taken as the caller's own. One that names somebody else is
    // refused before the store is touched.
    if (!owner.empty() && owner != caller.user.userUniId) {
        return tqDevFailure(kNotAllowed);
    }
    // The id passed on is the caller's, not the one in the body, so the write stays on the
    // caller's card even if the check above is changed.
    auto card =
        state_.orgs->modifyCard(caller.org.orgId, caller.user.userUniId, *found, caller.org.domain);
    if (!card) {
        return tqDevFailure(kNoSuchUser);
    }
    return tqDevSuccess({{"card", std::move(*card)}});
}

json TqDevOrgs::bizcardDetail(const Caller& caller, const json& body) {
    const std::string userUniId = tqDevText(body, "userUniId");
    // The card decides whether the person exists. The member entries, the extra fields and the
    // remark are optional additions to it.
    auto card = state_.orgs->card(caller.org.orgId, userUniId, caller.org.domain);
    if (!card) {
        return tqDevFailure(kNoSuchUser);
    }
    TqDevOrgAnswer answer;
    state_.orgs->addMembersOfUser(caller.org.orgId, userUniId, caller.org.domain, answer);
    // What the card fixtures add to the person's member entries (second
    // position, role, visibility, profile): on the card only.
    if (const auto extra = state_.orgs->cardMemberExtra(caller.org.orgId, userUniId)) {
        // Every member entry gets the same extras, and an extra with the name of an existing field
        // replaces its value. The loop changes this answer's entries, not what the store keeps.
        for (auto& member : answer.members) {
            for (const auto& [key, value] : extra->items()) {
                member[key] = value;
            }
        }
    }
    // These fields are copied out of the card before the card itself is moved into the reply
    // below. Moved earlier, they would be read from an emptied value.
    json detail = {{"id", (*card)["id"]},
                   {"createTime", (*card)["firstSynchTime"]},
                   {"modifyTime", (*card)["synchTime"]},
                   {"userUniId", userUniId}};
    // The remark belongs to the pair of caller and person, so two callers can see different ones.
    // Without a remark both fields are left out, not sent as empty texts.
    if (const auto remark = state_.orgs->remark(caller.org.orgId, caller.user.userId, userUniId)) {
        detail["remarkDescr"] = (*remark)["remarkDescr"];
        detail["remarkName"] = (*remark)["remarkName"];
    }
    detail["orgMemberList"] = std::move(answer.members);
    detail["userCard"] = std::move(*card);
    return tqDevSuccess({{"bizcardDetail", std::move(detail)}});
}

TqDevHttpResponse TqDevOrgs::onlineClients(const TqDevHttpRequest& request,
                                           const std::vector<std::string>& parts,
                                           const json& body) {
    if (parts.size() != 2) {
        return tqDevHttpError(404, "PUT or DELETE /online-clients/{userUniId}");
    }
    const std::string& userUniId = parts[1];
    // The user is checked before the method, so an unknown user is refused for any method.
    if (!state_.store->userByUniId(userUniId)) {
        return tqDevRefusal("userUniId", "names no user");
    }
    if (request.method == "DELETE") {
        // Erasing an entry that is not there does nothing, so DELETE can be repeated and still
        // answers 200.
        state_.clientKinds.erase(userUniId);
        return {200, {}};
    }
    if (request.method != "PUT") {
        return tqDevHttpError(405, "PUT or DELETE");
    }
    const auto found = body.find("clientTypes");
    // A body that is not an object ends here as well, since find() then finds nothing.
    if (found == body.end() || !found->is_array()) {
        return fieldError(400, "\"clientTypes\" must be a list such as [1, 3]", "clientTypes");
    }
    // The kinds are collected apart and stored only when all of them passed. A body such as [1,
    // "x"] is refused and leaves the earlier setting as it was.
    std::vector<std::int64_t> kinds;
    for (const auto& kind : *found) {
        if (!kind.is_number_integer()) {
            return fieldError(400, "\"clientTypes\" holds numbers: 1 phone, 3 computer",
                              "clientTypes");
        }
        kinds.push_back(kind.get<std::int64_t>());
    }
    // An empty list is stored too, which differs from DELETE: the user then has an entry without
    // kinds, not no entry.
    state_.clientKinds[userUniId] = kinds;
    return {200, {{"userUniId", userUniId}, {"clientTypes", kinds}}};
}

json TqDevOrgs::remark(const Caller& caller, const json& body) {
    const std::string userUniId = tqDevText(body, "userUniId");
    // The person is checked first so that an unknown one gets its own state. A refusal by the
    // store afterwards is reported as a bad request.
    if (!state_.orgs->isKnownUser(caller.org.orgId, userUniId)) {
        return tqDevFailure(kNoSuchUser);
    }
    if (!state_.orgs->setRemark(caller.org.orgId, caller.user.userId, userUniId,
                                tqDevText(body, "remarkName"), tqDevText(body, "remarkDescr"))) {
        return tqDevFailure(kBadRequest);
    }
    return tqDevSuccess();
}

// --- Control API --------------------------------------------------------------

// GET /org-cards?domain=&userUniId= answers the person's card as the server
// keeps it; GET /org-remarks?domain=&userId=&userUniId= the remark that user
// keeps on the person ({} without one).
TqDevHttpResponse TqDevOrgs::cardControl(const TqDevHttpRequest& request, bool remarks) {
    // The org-cards and org-remarks routes only read, so the method is tested before anything is
    // looked up.
    if (request.method != "GET") {
        return tqDevHttpError(405, "GET");
    }
    if (state_.orgs == nullptr) {
        return tqDevHttpError(409, "no directory store");
    }
    // A parameter that was not sent reads as an empty text, the same as one sent without a value.
    // The checks below therefore need to test for emptiness only.
    const auto query = [&request](const char* key) {
        const auto found = request.query.find(key);
        return found == request.query.end() ? std::string() : found->second;
    };
    const auto org = state_.store->organisation(query("domain"));
    if (!org) {
        return tqDevRefusal("domain", "\"domain\" names no organisation");
    }
    const std::string userUniId = query("userUniId");
    // The card needs no userId, so it is answered before that parameter is looked at; only a
    // remark has an owner.
    if (!remarks) {
        auto card = state_.orgs->card(org->orgId, userUniId, org->domain);
        if (!card) {
            return tqDevHttpError(404, "no member \"" + userUniId + "\"");
        }
        return TqDevHttpResponse{200, std::move(*card)};
    }
    std::int64_t owner = 0;
    const std::string ownerText = query("userId");
    // The parse must use up the whole text: "12x" stops after two of three characters and is
    // refused. Empty text needs its own test, because there the start already equals the end and
    // the first comparison alone would accept it.
    if (std::from_chars(ownerText.data(), ownerText.data() + ownerText.size(), owner).ptr !=
            ownerText.data() + ownerText.size() ||
        ownerText.empty()) {
        return tqDevRefusal("userId", "\"userId\" must be a number");
    }
    return TqDevHttpResponse{
        200, state_.orgs->remark(org->orgId, owner, userUniId).value_or(json::object())};
}

std::optional<TqDevHttpResponse> TqDevOrgs::control(const TqDevHttpRequest& request,
                                                    const std::vector<std::string>& parts,
                                                    const json& body) {
    // Comes before the test for a directory store because setting client kinds works without one.
    if (!parts.empty() && parts[0] == "online-clients") {
        return onlineClients(request, parts, body);
    }
    if (parts.size() == 1 && (parts[0] == "org-cards" || parts[0] == "org-remarks")) {
        return cardControl(request, parts[0] == "org-remarks");
    }
    // Nodes and members are claimed by their first part alone, the summary only as the whole path.
    // So /org-nodes without an id is answered with a 404 that shows the right form, while
    // /org-summary/1 returns nothing and is left to others.
    const bool nodes = !parts.empty() && parts[0] == "org-nodes";
    const bool members = !parts.empty() && parts[0] == "org-members";
    const bool summary = parts.size() == 1 && parts[0] == "org-summary";
    if (!nodes && !members && !summary) {
        return std::nullopt;
    }
    if (state_.orgs == nullptr) {
        return tqDevHttpError(409, "no directory store");
    }
    if (summary) {
        const auto found = request.query.find("domain");
        const auto org =
            state_.store->organisation(found == request.query.end() ? "" : found->second);
        if (!org) {
            return tqDevRefusal("domain", "\"domain\" names no organisation");
        }
        return TqDevHttpResponse{200, state_.orgs->summary(org->orgId)};
    }
    std::int64_t id = 0;
    // The id must fill its whole path part: "7a" stops at the letter and gives the 404.
    if (parts.size() != 2 ||
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), id).ptr !=
            parts[1].data() + parts[1].size()) {
        return tqDevHttpError(404, "PUT /org-nodes/{id} or /org-members/{id}");
    }
    if (request.method != "PUT") {
        return tqDevHttpError(405, "PUT");
    }
    if (!body.contains("domain") || !body["domain"].is_string()) {
        return fieldError(400, "\"domain\" must be a text", "domain");
    }
    const auto org = state_.store->organisation(body["domain"].get<std::string>());
    if (!org) {
        return tqDevRefusal("domain", "\"domain\" names no organisation");
    }
    TqDevOrgChange change;
    // The names and the fields below are paired by index, so both arrays must keep the same order
    // and length. An absent member leaves its optional empty, which tells "not mentioned" apart
    // from an empty text. A member sent as null counts as present and is refused.
    const char* texts[] = {"name", "position", "mobile"};
    std::optional<std::string>* textFields[] = {&change.name, &change.position, &change.mobile};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        if (body.contains(texts[i])) {
            if (!body[texts[i]].is_string()) {
                return fieldError(400, std::string("\"") + texts[i] + "\" must be a text",
                                  texts[i]);
            }
            *textFields[i] = body[texts[i]].get<std::string>();
        }
    }
    // Paired by index like the texts. Zero is a real value here and is passed on, whereas 1.5 or
    // true is refused, because neither is a whole number in JSON.
    const char* numbers[] = {"parentId", "seq", "visibleFlag", "registered"};
    std::optional<std::int64_t>* numberFields[] = {&change.parentId, &change.seq,
                                                   &change.visibleFlag, &change.registered};
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        if (body.contains(numbers[i])) {
            const auto value = tqDevInteger(body, numbers[i], false);
            if (!value) {
                return fieldError(400, std::string("\"") + numbers[i] + "\" must be a whole number",
                                  numbers[i]);
            }
            *numberFields[i] = *value;
        }
    }
    if (body.contains("remove")) {
        if (!body["remove"].is_boolean()) {
            return fieldError(400, "\"remove\" must be true or false", "remove");
        }
        change.remove = body["remove"].get<bool>();
    }
    // The store is called only after every member has passed its check, so a body with one bad
    // field changes nothing.
    const bool changed = nodes ? state_.orgs->changeNode(org->orgId, id, change)
                               : state_.orgs->changeMember(org->orgId, id, change);
    if (!changed) {
        return tqDevHttpError(
            404, nodes ? "no such node, or not a place it can move to" : "no such member");
    }
    return TqDevHttpResponse{200, {{"changed", id}, {"time", TqClock::shared().wallMillis()}}};
}
