/*
 * Answers the client's group requests, hands out a user's group changes in batches and shows
 * groups to a control request over HTTP. A request is matched to an operation by command; for an
 * existing group the operation first loads the group and the caller's own membership as copies,
 * checks role and input on them, and only then writes. A write takes a change stamp, puts the
 * members, then the group, then pushes a notice. That order matters, because both the notices and
 * the JSON records read the members back from the store.
 */
#include "TqDevGroups.h"

#include <algorithm>
#include <map>
#include <set>

#include "TqDevArea.h"
#include "TqDevFields.h"
#include "TqDevMessageStore.h"
#include "TqProtocol/Util/CoreUtils.h"

using json = nlohmann::ordered_json;
using namespace tqdev;

namespace {

// Bounds of what one request may carry.
constexpr std::size_t kMaxGroupIds = 5000;
// The most changes one synchronisation answer carries, whatever batch size the client asks for.
constexpr std::int64_t kMaxGroupBatch = 500;

// These texts are what the store keeps in roleCode and what the client reads. kMember must stay
// equal to the default of TqDevGroupMember::roleCode, or a freshly built member would match none
// of the three.
constexpr const char* kCreator = "QUN-CREATOR";
constexpr const char* kManager = "QUN-MANAGER";
constexpr const char* kMember = "QUN-MEMBER";

// The group settings a member may change, and their kinds.
constexpr const char* kSettingTexts[] = {"photoResId", "introduction", "sign"};
// Numbers of 0 or 1 kept in the group's attributes. modify() lets a plain member send them only
// unchanged, which is why they stand apart from the texts above.
constexpr const char* kSettingSwitches[] = {"maintainType", "privacyFlag", "locationShareFlag",
                                            "openFlag", "confirmFlag"};

// True for the owner as well as the assistants, so a check meant for assistants alone has to rule
// out kCreator itself. roleCode is a std::string, so the comparison is by content and not by
// pointer.
bool isManager(const TqDevGroupMember& m) {
    return m.roleCode == kCreator || m.roleCode == kManager;
}

// A list of user ids the body may carry: texts, at most kMaxGroupIds; absent is empty.
std::optional<std::vector<std::string>> texts(const json& body, const char* key) {
    // Nothing returned means a malformed list, while an absent key gives an empty one. Callers
    // depend on the difference: queryMembers() reads empty as "all current members", setManagers()
    // as "no assistants".
    const auto found = body.find(key);
    if (found == body.end()) {
        return std::vector<std::string>{};
    }
    // The size is checked before any element is copied, so an oversized list costs no work.
    if (!found->is_array() || found->size() > kMaxGroupIds) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (const auto& element : *found) {
        // One element of another kind refuses the whole list; the good ones are not kept.
        if (!element.is_string()) {
            return std::nullopt;
        }
        out.push_back(element.get<std::string>());
    }
    return out;
}

// Reads an optional small number. An absent key gives the fallback, but a key that is present with
// a bad value gives nothing, so the caller can tell the two apart. The bounds of -1000 and 1000
// also keep the narrowing to 32 bits exact: 1000 passes, 1001 is refused.
std::optional<std::int32_t> flag(const json& body, const char* key, std::int32_t fallback) {
    if (!body.contains(key)) {
        return fallback;
    }
    const auto value = tqDevInteger(body, key, false);
    if (!value || *value < -1000 || *value > 1000) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

}  // namespace

TqDevGroups::TqDevGroups(TqDevState& state, TqDevProtocol& protocol)
    : state_(state), protocol_(protocol) {}

// Finds the operation for the request's command in a table built once and shared by all calls. The
// lambdas capture nothing and get the object as their first argument, so the table holds no
// pointer to one particular instance. A new command needs a row here to be reachable.
std::optional<json> TqDevGroups::handle(Request& request) {
    using G = TqDevGroups;
    static const TqDevRoute<G> kRoutes[] = {
        {kGroupCreateQun, [](G& g, const auto& c, const auto& b) { return g.create(c, b); }},
        {kGroupAddMember, [](G& g, const auto& c, const auto& b) { return g.addMembers(c, b); }},
        {kGroupExit, [](G& g, const auto& c, const auto& b) { return g.exit(c, b); }},
        {kGroupRemoveMember,
         [](G& g, const auto& c, const auto& b) { return g.removeMembers(c, b); }},
        {kGroupModifyInfo, [](G& g, const auto& c, const auto& b) { return g.modify(c, b); }},
        {kGroupDismiss, [](G& g, const auto& c, const auto& b) { return g.dismiss(c, b); }},
        {kGroupUpdateData, [](G& g, const auto& c, const auto& b) { return g.updateData(c, b); }},
        {kGroupSetManager, [](G& g, const auto& c, const auto& b) { return g.setManagers(c, b); }},
        {kQueryQunMembers, [](G& g, const auto& c, const auto& b) { return g.queryMembers(c, b); }},
        {kGroupGagMembers, [](G& g, const auto& c, const auto& b) { return g.gag(c, b); }},
        {kGroupTransferOwner,
         [](G& g, const auto& c, const auto& b) { return g.transferOwner(c, b); }},
        {kQueryQunList, [](G& g, const auto& c, const auto& b) { return g.queryList(c, b); }},
        {kQueryMessageReadStatusDetail,
         [](G& g, const auto& c, const auto& b) { return g.readers(c, b); }},
    };
    // Without a group store no group command is answered at all, so the operations below use
    // state_.groups unchecked.
    if (state_.groups == nullptr) {
        return std::nullopt;
    }
    return tqDevRouteRequest(*this, kRoutes, state_, protocol_, request);
}

// --- Records as the client reads them ------------------------------------------

json TqDevGroups::memberJson(const TqDevGroupMember& m, const std::string& domain) {
    // The id alone decides this: 899999 is a user, 900000 a made-up member. Made-up ids are not
    // looked up, and "registered" stays 1 for a user's id even when no account is found; only
    // loginName is then missing.
    const bool user = m.userId < TqDevGroupStore::kMadeUpUserIds;
    const auto account = user ? state_.store->userById(m.userId) : std::nullopt;
    json out = {{"registered", user ? 1 : 0}};
    if (account) {
        out["loginName"] = account->mobile;
    }
    out["userId"] = m.userId;
    // A member from another organisation keeps the domain of their id.
    const auto at = m.userUniId.rfind('@');
    // The last '@' counts, so "a@b@north" gives "north". An id without one gets the group's
    // domain. recordDomain below is the group's domain in both cases, since it tells where the
    // record is kept.
    out["userDomain"] = at == std::string::npos ? domain : m.userUniId.substr(at + 1);
    out["userUniId"] = m.userUniId;
    out["name"] = m.name;
    out["status"] = m.status;
    if (!m.inviter.empty()) {
        out["inviterUserUniId"] = m.inviter;
    }
    out["forbidSmsDown"] = m.forbidSmsDown;
    out["gagged"] = m.gagged;
    out["sequence"] = m.sequence;
    out["company"] = m.company;
    out["position"] = m.position;
    out["branchPath"] = m.branchPath;
    out["roleCode"] = m.roleCode;
    out["enterTime"] = m.enterTime;
    out["enterCount"] = 1;
    out["recordDomain"] = domain;
    out["qunId"] = m.qunId;
    return out;
}

// Builds the group's record from the passed struct, but reads members, count and invited units
// from the store. A caller that has just changed memberships must therefore have stored them
// first, as create() does before it builds its answer.
json TqDevGroups::qunJson(const TqDevGroup& g, const std::string& domain, bool withMembers) {
    json out = {
        {"id", g.qunId},
        {"name", g.name},
        {"dialogId", CoreUtils::dialogIdWithGroupId(static_cast<std::uint64_t>(g.qunId), domain)},
        {"recordDomain", domain},
        {"orgId", g.orgId},
        {"createTime", g.createTime},
        {"creatorUserId", g.creatorId}};
    if (const auto creator = state_.store->userById(g.creatorId)) {
        out["creatorUniId"] = creator->userUniId;
        out["creatorName"] = creator->name;
    } else {
        // A made-up member handed the group.
        for (const auto& m : state_.groups->members(g.orgId, g.qunId, true)) {
            if (m.userId == g.creatorId) {
                out["creatorUniId"] = m.userUniId;
                out["creatorName"] = m.name;
                break;
            }
        }
    }
    out["memberCount"] = state_.groups->memberCount(g.orgId, g.qunId);
    // The attributes go in after the fixed fields, so an attribute with the same key as one of
    // those would replace it. Keep new attribute names apart from the names above.
    for (const auto& [key, value] : g.attributes.items()) {
        out[key] = value;
    }
    if (withMembers) {
        json members = json::array();
        // Current members only; control() replaces this list when it wants the past ones as well.
        for (const auto& m : state_.groups->members(g.orgId, g.qunId)) {
            members.push_back(memberJson(m, domain));
        }
        out["members"] = std::move(members);
        json units = json::array();
        for (const auto& u : state_.groups->invited(g.orgId, g.qunId)) {
            units.push_back({{"id", u.invitedId},
                             {"qunId", g.qunId},
                             {"groupId", u.unitId},
                             {"name", u.name},
                             {"orgId", g.orgId},
                             {"orgType", u.orgType},
                             {"type", u.type},
                             {"createTime", u.createTime},
                             {"modifyTime", u.createTime},
                             {"recordDomain", domain}});
        }
        out["invitedGroups"] = std::move(units);
    }
    return out;
}

// --- Shared steps -------------------------------------------------------------

std::optional<json> TqDevGroups::target(const Caller& caller, const json& body, Target& out,
                                        const char* idKey) {
    // The gate in front of the operations on an existing group. It returns the refusal to send, or
    // nothing when `out` is filled, so a set result means failure. `out` holds copies: changes to
    // them are lost unless they are put back into the store, and an operation that refuses halfway
    // leaves the stored group as it was.
    const auto qunId = tqDevInteger(body, idKey, true);
    if (!qunId) {
        return tqDevFailure(kBadRequest);
    }
    // The record domain names the server that keeps the group: this one.
    const auto domain = tqDevText(body, "recordDomain");
    auto group = state_.groups->group(caller.org.orgId, *qunId);
    // An absent record domain counts as this server's. A dismissed group gets the same answer as
    // one that does not exist, although its row is still stored.
    if ((!domain.empty() && domain != caller.org.domain) || !group || group->dismissed) {
        return tqDevFailure(kNoSuchGroup);
    }
    auto me = state_.groups->member(caller.org.orgId, *qunId, caller.user.userUniId);
    // Someone who left still has a row, so finding one is not enough; status 0 marks a current
    // member.
    if (!me || me->status != 0) {
        return tqDevFailure(kNotGroupMember);
    }
    out = {std::move(*group), std::move(*me)};
    return std::nullopt;
}

std::optional<json> TqDevGroups::targetAndIds(const Caller& caller, const json& body,
                                              const char* idsKey, Target& out,
                                              std::vector<std::string>& ids) {
    // The group is checked before the list, so a caller outside the group gets that refusal even
    // when the list is malformed as well.
    if (auto refusal = target(caller, body, out)) {
        return refusal;
    }
    auto listed = texts(body, idsKey);
    if (!listed) {
        return tqDevFailure(kBadRequest);
    }
    ids = std::move(*listed);
    return std::nullopt;
}

std::optional<std::vector<TqDevGroupMember>> TqDevGroups::usersOf(
    const Caller& caller, const std::vector<std::string>& ids) {
    // Turns user ids into member records that are not stored yet and have no group set; join()
    // completes them. It is all or nothing: one id that is unknown or outside the caller's
    // organisation voids the list, while a repeated id counts once and an empty list gives an
    // empty result.
    std::vector<TqDevGroupMember> out;
    std::set<std::string> seen;
    for (const auto& id : ids) {
        if (!seen.insert(id).second) {
            continue;
        }
        const auto user = state_.store->userByUniId(id);
        auto member = user ? tqDevMemberOf(*state_.store, caller.org, user->userId) : std::nullopt;
        if (!member) {
            return std::nullopt;
        }
        out.push_back(std::move(*member));
    }
    return out;
}

std::vector<TqDevGroupMember> TqDevGroups::join(const TqDevGroup& group,
                                                std::vector<TqDevGroupMember> users,
                                                const std::string& inviter, std::int64_t stamp) {
    // Past members are loaded too, for two reasons: someone who comes back is recognised, and the
    // place of someone who left is not given to another. With sequences 0, 1 and 4 stored, the
    // first newcomer gets 5 and the next one 6.
    auto all = state_.groups->members(group.orgId, group.qunId, true);
    std::int32_t sequence = 0;
    for (const auto& m : all) {
        sequence = std::max(sequence, m.sequence + 1);
    }
    std::vector<TqDevGroupMember> joined;
    std::set<std::string> seen;
    for (auto& user : users) {
        // The same person can arrive twice, by name and through a unit. The first entry wins,
        // which is why create() puts the creator in front.
        if (!seen.insert(user.userUniId).second) {
            continue;
        }
        const auto existing = std::find_if(
            all.begin(), all.end(), [&](const auto& m) { return m.userUniId == user.userUniId; });
        // Current members are passed over without a write, so their role, inviter and entry time
        // stay as they are and they are missing from the returned list.
        if (existing != all.end() && existing->status == 0) {
            continue;
        }
        user.orgId = group.orgId;
        user.qunId = group.qunId;
        // The creator is known by id alone, so group.creatorId must be set before this call. In a
        // new group this gives the creator's own row the owner role.
        user.roleCode = user.userId == group.creatorId ? kCreator : kMember;
        user.status = 0;
        user.inviter = inviter;
        // Someone who returns gets their old place in the list back and uses up no new number.
        user.sequence = existing != all.end() ? existing->sequence : sequence++;
        // The entry time is the change stamp and not a separate clock reading, because syncBatch()
        // compares it with the client's last synchronisation time to tell a new group from a
        // changed one.
        user.enterTime = stamp;
        user.changed = stamp;
        state_.groups->putMember(user);
        joined.push_back(std::move(user));
    }
    return joined;
}

// Records each unit as invited and collects its people, but adds nobody: the caller passes the
// result to join(). Overlapping units may yield the same user more than once, which join() sorts
// out.
std::vector<TqDevGroupMember> TqDevGroups::inviteUnits(const Caller& caller, std::int64_t qunId,
                                                       const json& units, std::int64_t now) {
    std::vector<TqDevGroupMember> users;
    for (const auto& unit : units) {
        TqDevInvitedUnit invited;
        invited.unitId = tqDevInteger(unit, "groupId", true).value_or(0);
        invited.name = tqDevText(unit, "name");
        invited.type = flag(unit, "type", 0).value_or(0);
        invited.orgType = flag(unit, "orgType", 0).value_or(0);
        invited.createTime = now;
        state_.groups->addInvited(caller.org.orgId, qunId, invited);
        for (const auto userId : tqDevUsersInUnit(*state_.store, caller.org, invited.unitId)) {
            // A user who cannot be made a member is left out here, unlike in usersOf(), where this
            // refuses the request: the caller named the unit and not the person.
            if (auto m = tqDevMemberOf(*state_.store, caller.org, userId)) {
                users.push_back(std::move(*m));
            }
        }
    }
    return users;
}

void TqDevGroups::pushToGroup(const TqDevGroup& group, const std::vector<std::int64_t>& others,
                              const std::string& domain, std::uint64_t except,
                              std::uint32_t command, const json& body) {
    // The recipients are the members current at this moment, read from the store, plus `others`.
    // Those who have just left are no longer among the current ones, so they must be passed in
    // `others` to hear of it. The set keeps a user who is in both from being told twice.
    std::set<std::int64_t> users(others.begin(), others.end());
    for (const auto& m : state_.groups->members(group.orgId, group.qunId)) {
        // Made-up members have no user behind them and so are not looked up for connections.
        if (m.userId < TqDevGroupStore::kMadeUpUserIds) {
            users.insert(m.userId);
        }
    }
    for (const auto user : users) {
        for (const auto& connection : state_.connectionsOf(user, domain)) {
            // Leaves out the one connection that sent the request, as it gets the reply. The same
            // user's other devices are still told.
            if (connection->id() != except) {
                protocol_.push(connection, command, body);
            }
        }
    }
}

// Writes the whole group and not just its stamp, so edits the caller made to `group` are stored by
// this call too. modify(), dismiss() and transferOwner() rely on that.
void TqDevGroups::touch(TqDevGroup& group, std::int64_t stamp) {
    group.changed = stamp;
    state_.groups->putGroup(group);
}

void TqDevGroups::membersChanged(const Caller& caller, TqDevGroup& group,
                                 std::vector<TqDevGroupMember> changed) {
    // An empty list means nothing really changed: no stamp is used up and nobody is notified.
    if (changed.empty()) {
        return;
    }
    // One stamp covers all these members and the group, so the whole change counts as a single
    // step in the synchronisation.
    const std::int64_t stamp = state_.groups->stamp();
    json members = json::array();
    for (auto& m : changed) {
        m.changed = stamp;
        state_.groups->putMember(m);
        members.push_back(memberJson(m, caller.org.domain));
    }
    touch(group, stamp);
    pushToGroup(group, {}, caller.org.domain, caller.connectionId, kNotifyModifyQunMembers,
                {{"qunId", group.qunId},
                 {"recordDomain", caller.org.domain},
                 {"qunMembers", std::move(members)}});
}

// --- Operations -------------------------------------------------------------

json TqDevGroups::create(const Caller& caller, const json& body) {
    const auto ids = texts(body, "userUniIdList");
    const auto units = body.value("invitedGroups", json::array());
    const auto mode = flag(body, "mode", 3);
    const auto accountType = flag(body, "accountType", 0);
    // Input and users are all checked before a group id is taken or anything is stored, so a
    // refused request leaves no half-made group behind.
    if (!ids || !units.is_array() || units.size() > kMaxGroupIds || !mode || !accountType) {
        return tqDevFailure(kBadRequest);
    }
    auto users = usersOf(caller, *ids);
    auto me = tqDevMemberOf(*state_.store, caller.org, caller.user.userId);
    if (!users || !me) {
        return tqDevFailure(kNoSuchUser);
    }
    const std::int64_t stamp = state_.groups->stamp();
    TqDevGroup group;
    group.orgId = caller.org.orgId;
    // The id is worked out from the store, so no other group may be created between this line and
    // putGroup() below.
    group.qunId = state_.groups->nextQunId(caller.org.orgId);
    group.name = tqDevText(body, "name");
    if (group.name.empty()) {
        group.name = "群聊";
    }
    group.creatorId = caller.user.userId;
    group.createTime = stamp;
    group.changed = stamp;
    group.attributes = {{"mode", *mode},          {"type", 0},
                        {"maintainType", 0},      {"privacyFlag", 0},
                        {"locationShareFlag", 0}, {"openFlag", 0},
                        {"confirmFlag", 0},       {"accountType", *accountType}};
    for (const char* key : {"payAccount", "sign"}) {
        if (body.contains(key)) {
            group.attributes[key] = tqDevText(body, key);
        }
    }
    // The request calls the picture photoResourceId, but it is kept and sent back as photoResId,
    // the key modify() writes.
    if (body.contains("photoResourceId")) {
        group.attributes["photoResId"] = tqDevText(body, "photoResourceId");
    }
    state_.groups->putGroup(group);
    // The creator first, then the listed users and those of the invited units.
    std::vector<TqDevGroupMember> joining{std::move(*me)};
    joining.insert(joining.end(), users->begin(), users->end());
    auto fromUnits = inviteUnits(caller, group.qunId, units, stamp);
    joining.insert(joining.end(), fromUnits.begin(), fromUnits.end());
    // Must come before qunJson(), which reads the members from the store; otherwise the answer
    // would describe an empty group. The notice needs it too, for its recipients.
    join(group, std::move(joining), caller.user.userUniId, stamp);

    const json qun = qunJson(group, caller.org.domain, true);
    pushToGroup(group, {}, caller.org.domain, caller.connectionId, kNotifyCreateQun,
                {{"qun", qun}});
    return tqDevSuccess({{"qun", qun}});
}

json TqDevGroups::addMembers(const Caller& caller, const json& body) {
    Target t;
    std::vector<std::string> ids;
    if (auto refusal = targetAndIds(caller, body, "userUniIdList", t, ids)) {
        return std::move(*refusal);
    }
    const auto units = body.value("invitedGroups", json::array());
    if (!units.is_array() || units.size() > kMaxGroupIds) {
        return tqDevFailure(kBadRequest);
    }
    // With maintainType 1 only the owner and assistants add people; with 0 any member does.
    if (t.group.attributes.value("maintainType", 0) == 1 && !isManager(t.me)) {
        return tqDevFailure(kNotAllowed);
    }
    auto users = usersOf(caller, ids);
    if (!users) {
        return tqDevFailure(kNoSuchUser);
    }
    // Taken after the last check and shared by the invited units, the new members and the group.
    const std::int64_t stamp = state_.groups->stamp();
    auto fromUnits = inviteUnits(caller, t.group.qunId, units, stamp);
    users->insert(users->end(), fromUnits.begin(), fromUnits.end());
    const auto joined = join(t.group, std::move(*users), caller.user.userUniId, stamp);
    json members = json::array();
    for (const auto& m : joined) {
        members.push_back(memberJson(m, caller.org.domain));
    }
    // An invited unit is a change of the group even when all its people were members already, so
    // the group is stamped in that case too. The notice below goes out only when someone really
    // joined.
    if (!joined.empty() || !units.empty()) {
        touch(t.group, stamp);
    }
    // `members` is copied into the notice and moved only into the reply that follows; moving it
    // here would leave the reply's list empty.
    if (!joined.empty()) {
        pushToGroup(t.group, {}, caller.org.domain, caller.connectionId, kNotifyAddQunMember,
                    {{"qunId", t.group.qunId},
                     {"recordDomain", caller.org.domain},
                     {"inviterUserUniId", caller.user.userUniId},
                     {"qunMembers", members}});
    }
    return tqDevSuccess({{"qunId", t.group.qunId},
                         {"recordDomain", caller.org.domain},
                         {"qunMembers", std::move(members)}});
}

json TqDevGroups::exit(const Caller& caller, const json& body) {
    Target t;
    if (auto refusal = target(caller, body, t)) {
        return std::move(*refusal);
    }
    // The owner hands the group over or dismisses it.
    if (t.me.roleCode == kCreator) {
        return tqDevFailure(kNotAllowed);
    }
    // The membership is kept with status 1 and not deleted, so the synchronisation can report the
    // departure and join() can restore the place in the list.
    const std::int64_t stamp = state_.groups->stamp();
    t.me.status = 1;
    t.me.changed = stamp;
    state_.groups->putMember(t.me);
    touch(t.group, stamp);
    // The leaver is named explicitly because they are no longer a current member; this way their
    // other devices learn of it.
    pushToGroup(t.group, {caller.user.userId}, caller.org.domain, caller.connectionId,
                kNotifyMemberExitQun,
                {{"qunId", t.group.qunId},
                 {"recordDomain", caller.org.domain},
                 {"userUniIds", {caller.user.userUniId}}});
    return tqDevSuccess();
}

json TqDevGroups::removeMembers(const Caller& caller, const json& body) {
    Target t;
    std::vector<std::string> ids;
    if (auto refusal = targetAndIds(caller, body, "userUniIdList", t, ids)) {
        return std::move(*refusal);
    }
    // In an open group (maintainType 0) any member removes plain members.
    const bool open = t.group.attributes.value("maintainType", 0) == 0;
    if (!isManager(t.me) && !open) {
        return tqDevFailure(kNotAllowed);
    }
    std::vector<TqDevGroupMember> leaving;
    // The set drops repeated ids. Ids that are unknown or belong to someone already gone are
    // passed over, so sending the same request again succeeds.
    for (const auto& id : std::set<std::string>(ids.begin(), ids.end())) {
        auto m = state_.groups->member(caller.org.orgId, t.group.qunId, id);
        if (!m || m->status != 0) {
            continue;
        }
        // Nobody removes the owner or themselves (that is leaving); only the
        // owner removes an assistant.
        if (m->roleCode == kCreator || m->userUniId == caller.user.userUniId ||
            (t.me.roleCode != kCreator && isManager(*m))) {
            // One forbidden id refuses the whole request. Nothing has been written at this point,
            // since the rows are only collected in this loop and stored in the next.
            return tqDevFailure(kNotAllowed);
        }
        leaving.push_back(std::move(*m));
    }
    if (leaving.empty()) {
        return tqDevSuccess();
    }
    const std::int64_t stamp = state_.groups->stamp();
    json removed = json::array();
    std::vector<std::int64_t> removedUsers;
    for (auto& m : leaving) {
        m.status = 1;
        m.changed = stamp;
        state_.groups->putMember(m);
        removed.push_back(m.userUniId);
        removedUsers.push_back(m.userId);
    }
    touch(t.group, stamp);
    // The removed users are added to the recipients, as the store no longer counts them as
    // current.
    pushToGroup(t.group, removedUsers, caller.org.domain, caller.connectionId,
                kNotifyRemoveQunMember,
                {{"qunId", t.group.qunId},
                 {"recordDomain", caller.org.domain},
                 {"sourceUserUniId", caller.user.userUniId},
                 {"removedUserUniIds", std::move(removed)}});
    return tqDevSuccess();
}

json TqDevGroups::modify(const Caller& caller, const json& body) {
    const auto found = body.find("qun");
    if (found == body.end() || !found->is_object()) {
        return tqDevFailure(kBadRequest);
    }
    const json& qun = *found;
    // The group id lies inside "qun" but the record domain lies beside it, while target() reads
    // both from one object. This small object brings them together, with "id" as the name of the
    // id key.
    json named = {{"id", qun.value("id", json())},
                  {"recordDomain", tqDevText(body, "recordDomain")}};
    Target t;
    if (auto refusal = target(caller, named, t, "id")) {
        return std::move(*refusal);
    }
    if (t.group.attributes.value("maintainType", 0) == 1 && !isManager(t.me)) {
        return tqDevFailure(kNotAllowed);
    }
    // From here on the changes go to the copy in `t`. A bad or forbidden value further down
    // returns before touch(), so the name and texts set earlier are not stored either.
    if (qun.contains("name")) {
        const auto name = tqDevText(qun, "name");
        if (name.empty()) {
            return tqDevFailure(kBadRequest);
        }
        t.group.name = name;
    }
    for (const char* key : kSettingTexts) {
        if (qun.contains(key)) {
            t.group.attributes[key] = tqDevText(qun, key);
        }
    }
    for (const char* key : kSettingSwitches) {
        if (!qun.contains(key)) {
            continue;
        }
        const auto value = tqDevInteger(qun, key, true);
        if (!value || *value > 1) {
            return tqDevFailure(kBadRequest);
        }
        // The group-wide switches are the managers' own: a member's change
        // may carry them only as they are.
        if (!isManager(t.me) && *value != t.group.attributes.value(key, 0)) {
            return tqDevFailure(kNotAllowed);
        }
        t.group.attributes[key] = *value;
    }
    touch(t.group, state_.groups->stamp());
    pushToGroup(t.group, {}, caller.org.domain, caller.connectionId, kNotifyModifyQun,
                {{"qun", qunJson(t.group, caller.org.domain, false)}});
    return tqDevSuccess();
}

json TqDevGroups::dismiss(const Caller& caller, const json& body) {
    Target t;
    if (auto refusal = target(caller, body, t)) {
        return std::move(*refusal);
    }
    if (t.me.roleCode != kCreator) {
        return tqDevFailure(kNotAllowed);
    }
    t.group.dismissed = true;
    // Only the group's row changes. The members keep status 0, so pushToGroup() still finds them
    // for the notice; later requests are stopped by the dismissed check in target().
    touch(t.group, state_.groups->stamp());
    pushToGroup(t.group, {}, caller.org.domain, caller.connectionId, kNotifyDismissQun,
                {{"qunId", t.group.qunId}, {"recordDomain", caller.org.domain}});
    return tqDevSuccess();
}

json TqDevGroups::updateData(const Caller& caller, const json& body) {
    Target t;
    if (auto refusal = target(caller, body, t)) {
        return std::move(*refusal);
    }
    const auto items = body.find("dataItemList");
    if (items == body.end() || !items->is_array() || items->size() > 16) {
        return tqDevFailure(kBadRequest);
    }
    bool changed = false;
    for (const auto& item : *items) {
        if (!item.is_object() || tqDevText(item, "itemName") != "mute") {
            continue;  // settings this server does not keep
        }
        // The value travels as text.
        const auto value = tqDevText(item, "itemValue");
        if (value != "0" && value != "1") {
            return tqDevFailure(kBadRequest);
        }
        // Changes the copy only, so a bad item later in the list leaves the stored setting alone.
        // If several mute items come, the last one wins.
        t.me.forbidSmsDown = value == "1" ? 1 : 0;
        changed = true;
    }
    if (!changed) {
        return tqDevSuccess();
    }
    // Only the member's row gets a stamp. The group's own stays as it is, since nothing changed
    // for the other members.
    t.me.changed = state_.groups->stamp();
    state_.groups->putMember(t.me);
    // A user's own setting: only their other devices hear of it.
    for (const auto& connection : state_.connectionsOf(caller.user.userId, caller.org.domain)) {
        if (connection->id() != caller.connectionId) {
            protocol_.push(connection, kNotifyModifyQunMember,
                           {{"qunId", t.group.qunId},
                            {"recordDomain", caller.org.domain},
                            {"qunMember", memberJson(t.me, caller.org.domain)}});
        }
    }
    return tqDevSuccess();
}

json TqDevGroups::setManagers(const Caller& caller, const json& body) {
    Target t;
    std::vector<std::string> ids;
    if (auto refusal = targetAndIds(caller, body, "userUniIdList", t, ids)) {
        return std::move(*refusal);
    }
    if (t.me.roleCode != kCreator) {
        return tqDevFailure(kNotAllowed);
    }
    // A first pass checks all the ids, so one person outside the group refuses the request before
    // any role changes.
    const std::set<std::string> chosen(ids.begin(), ids.end());
    for (const auto& id : chosen) {
        const auto m = state_.groups->member(caller.org.orgId, t.group.qunId, id);
        if (!m || m->status != 0) {
            return tqDevFailure(kNotGroupMember);
        }
    }
    // The list is the whole set of assistants after the change.
    std::vector<TqDevGroupMember> changed;
    for (auto m : state_.groups->members(caller.org.orgId, t.group.qunId)) {
        // The owner keeps their role whether listed or not, so naming them is accepted and has no
        // effect.
        if (m.roleCode == kCreator) {
            continue;
        }
        const char* role = chosen.count(m.userUniId) != 0 ? kManager : kMember;
        // Only real differences are collected. With assistants A and B and the list B, C, A
        // becomes a plain member, C an assistant, and B is not written again. An empty list
        // removes all assistants.
        if (m.roleCode != role) {
            m.roleCode = role;
            changed.push_back(std::move(m));
        }
    }
    membersChanged(caller, t.group, std::move(changed));
    return tqDevSuccess();
}

json TqDevGroups::queryMembers(const Caller& caller, const json& body) {
    Target t;
    std::vector<std::string> ids;
    if (auto refusal = targetAndIds(caller, body, "userUniIdList", t, ids)) {
        return std::move(*refusal);
    }
    // None named: every current member.
    json members = json::array();
    if (ids.empty()) {
        for (const auto& m : state_.groups->members(caller.org.orgId, t.group.qunId)) {
            members.push_back(memberJson(m, caller.org.domain));
        }
    }
    // Named ids are answered with status 1 too when the person has left, so old senders can still
    // be shown by name. Unknown ids are left out, and a repeated id is answered twice.
    for (const auto& id : ids) {
        if (auto m = state_.groups->member(caller.org.orgId, t.group.qunId, id)) {
            members.push_back(memberJson(*m, caller.org.domain));
        }
    }
    return tqDevSuccess({{"qunMembers", std::move(members)}});
}

json TqDevGroups::gag(const Caller& caller, const json& body) {
    Target t;
    std::vector<std::string> ids;
    if (auto refusal = targetAndIds(caller, body, "qunMemberUserUniIdList", t, ids)) {
        return std::move(*refusal);
    }
    if (!isManager(t.me)) {
        return tqDevFailure(kNotAllowed);
    }
    const std::set<std::string> chosen(ids.begin(), ids.end());
    std::vector<TqDevGroupMember> changed;
    // The list is the complete set of silenced members after the change. With A silenced and a
    // list of only B, A may speak again and B is silenced; an empty list frees everyone. Ids
    // outside the group match nobody and are passed over.
    for (auto m : state_.groups->members(caller.org.orgId, t.group.qunId)) {
        const bool silenced = chosen.count(m.userUniId) != 0;
        // Managers are never silenced.
        if (silenced && isManager(m)) {
            // Returns from inside the loop, but nothing is lost or half done: the rows gathered so
            // far are stored only by membersChanged().
            return tqDevFailure(kNotAllowed);
        }
        if (m.gagged != (silenced ? 1 : 0)) {
            m.gagged = silenced ? 1 : 0;
            changed.push_back(std::move(m));
        }
    }
    membersChanged(caller, t.group, std::move(changed));
    return tqDevSuccess();
}

json TqDevGroups::transferOwner(const Caller& caller, const json& body) {
    Target t;
    if (auto refusal = target(caller, body, t)) {
        return std::move(*refusal);
    }
    const auto owner = tqDevText(body, "newOwnerUserUniId");
    if (owner.empty()) {
        return tqDevFailure(kBadRequest);
    }
    if (t.me.roleCode != kCreator || owner == caller.user.userUniId) {
        return tqDevFailure(kNotAllowed);
    }
    auto next = state_.groups->member(caller.org.orgId, t.group.qunId, owner);
    if (!next || next->status != 0) {
        return tqDevFailure(kNotGroupMember);
    }
    // The former owner becomes a plain member, not an assistant. Both roles and creatorId have to
    // change together: the permission checks read the role, while join() and qunJson() go by
    // creatorId.
    t.me.roleCode = kMember;
    next->roleCode = kCreator;
    t.group.creatorId = next->userId;
    // Stores both members under one stamp and, through touch(), the group with its new creatorId.
    membersChanged(caller, t.group, {std::move(t.me), std::move(*next)});
    return tqDevSuccess();
}

json TqDevGroups::queryList(const Caller& caller, const json& body) {
    const auto found = body.find("qunIdList");
    if (found == body.end() || !found->is_array() || found->size() > kMaxGroupIds) {
        return tqDevFailure(kBadRequest);
    }
    const auto domain = tqDevText(body, "recordDomain");
    json list = json::array();
    // Groups of another domain are not kept here, so the answer is an empty list and not a
    // refusal.
    if (!domain.empty() && domain != caller.org.domain) {
        return tqDevSuccess({{"qunList", std::move(list)}});
    }
    for (const auto& id : *found) {
        Target t;
        // Only the groups the user is in.
        if (!target(caller, json{{"qunId", id}}, t)) {
            list.push_back(qunJson(t.group, caller.org.domain, false));
        }
    }
    return tqDevSuccess({{"qunList", std::move(list)}});
}

json TqDevGroups::readers(const Caller& caller, const json& body) {
    const auto id = tqDevInteger(body, "userMessageId", true);
    if (!id) {
        return tqDevFailure(kBadRequest);
    }
    const auto message = state_.messages ? state_.messages->message(*id) : std::nullopt;
    // A qunId of 0 means the message belongs to no group. Messages that are removed or of another
    // organisation get the same answer as missing ones.
    if (!message || message->removed || message->qunId == 0 || message->orgId != caller.org.orgId) {
        return tqDevFailure(kNoSuchMessage);
    }
    Target t;
    // The group comes from the message and not from the request, so only current members of the
    // message's own group learn who read it.
    if (auto refusal = target(caller, json{{"qunId", message->qunId}}, t)) {
        return std::move(*refusal);
    }
    json list = json::array();
    for (const auto& [userId, time] : state_.messages->readersOf(*message)) {
        // The sender does not count as a reader of their own message.
        if (userId == message->senderId) {
            continue;
        }
        if (const auto user = state_.store->userById(userId)) {
            list.push_back({{"itemName", user->userUniId}, {"itemValue", time}});
        }
    }
    return tqDevSuccess({{"qunId", message->qunId}, {"messageReadRecordList", std::move(list)}});
}

// --- Synchronisation ----------------------------------------------------------

json TqDevGroups::syncBatch(Request& request, const TqDevSession& session,
                            std::int64_t lastSynchTime, std::int64_t batchSize,
                            std::int64_t beginTime) {
    // This is called apart from handle(), so it needs its own check for the group store. It also
    // reads request.org, which must be set by then.
    if (state_.groups == nullptr) {
        return tqDevFailure(kBadSession);
    }
    const std::int64_t limit = std::min(batchSize, kMaxGroupBatch);
    // Every change has a stamp of its own, so the last one given says where
    // the next batch starts.
    const std::int64_t from = beginTime > 0 ? beginTime : lastSynchTime;
    // One row more than the limit is asked for, just to learn whether anything is left. With a
    // limit of 500, 501 rows mean another batch follows: the last row's stamp is noted in `beyond`
    // and the row is dropped from this answer.
    auto rows = state_.groups->changesFor(session.orgId, session.userId, from, limit + 1);
    const bool more = static_cast<std::int64_t>(rows.size()) > limit;
    const std::int64_t beyond = more ? rows.back().changed : 0;
    if (more) {
        rows.pop_back();
    }
    const std::string& domain = request.org->domain;
    json commands = json::array();
    for (const auto& row : rows) {
        // A group the user left, was removed from or that was dismissed is sent as its id alone,
        // without its content.
        if (row.removed) {
            commands.push_back(
                {{"action", 1}, {"serverRecId", row.qunId}, {"recordDomain", domain}});
            continue;
        }
        const auto group = state_.groups->group(session.orgId, row.qunId);
        if (!group) {
            continue;
        }
        // New to the user since the last synchronisation, or changed.
        commands.push_back({{"action", row.enterTime > lastSynchTime ? 0 : 2},
                            {"serverRecId", row.qunId},
                            {"recordDomain", domain},
                            {"qun", qunJson(*group, domain, true)}});
    }
    // Complete: the time from which the next synchronisation asks, after
    // every change made so far.
    std::int64_t serverTime = rows.empty() ? from : rows.back().changed;
    if (!more) {
        // The client's time may lie ahead of the store's. With `from` at 2000, the last stamp at
        // 1800 and no rows, 2000 is answered and reserved, so the next change is stamped later
        // than that. Without the reservation it could get a stamp below 2000 and the next
        // synchronisation would miss it.
        serverTime = std::max(serverTime, state_.groups->lastStamp());
        state_.groups->reserveUntil(serverTime);
    }
    return tqDevSuccess({{"synchQunCmds", std::move(commands)},
                         {"serverSynchTime", serverTime},
                         {"lastSynchTimeServer", beyond},
                         {"serverBatchSize", 1},
                         {"synchComplete", more ? 0 : 1}});
}

// --- Control ------------------------------------------------------------------

std::optional<TqDevHttpResponse> TqDevGroups::control(const TqDevHttpRequest& request,
                                                      const std::vector<std::string>& parts) {
    // A path that is not "groups" alone gives nothing, which is different from an error answer: it
    // means the request is not for this area.
    if (parts.size() != 1 || parts[0] != "groups") {
        return std::nullopt;
    }
    if (request.method != "GET") {
        return tqDevHttpError(405, "GET");
    }
    if (state_.groups == nullptr) {
        return tqDevHttpError(409, "no group store");
    }
    // An absent parameter and an empty one look the same to the code below.
    const auto query = [&](const char* key) {
        const auto found = request.query.find(key);
        return found == request.query.end() ? std::string() : found->second;
    };
    const auto org = state_.store->organisation(query("domain"));
    if (!org) {
        return tqDevRefusal("domain", "\"domain\" names an organisation");
    }
    // Without a group id this lists the organisation's groups, dismissed ones included, in short
    // form.
    if (query("qunId").empty()) {
        json list = json::array();
        for (const auto& g : state_.groups->groups(org->orgId)) {
            list.push_back({{"qunId", g.qunId},
                            {"name", g.name},
                            {"dismissed", g.dismissed},
                            {"memberCount", state_.groups->memberCount(g.orgId, g.qunId)}});
        }
        return TqDevHttpResponse{200, {{"groups", std::move(list)}}};
    }
    // The query value is text, so it is parsed as JSON to reach the same integer check the client
    // requests use. With exceptions switched off, a text that does not parse gives a discarded
    // value and not a throw.
    const json holder = {{"id", json::parse(query("qunId"), nullptr, false)}};
    const auto qunId = tqDevInteger(holder, "id", true);
    if (!qunId) {
        return tqDevRefusal("qunId", "\"qunId\" is a group id");
    }
    // Read straight from the store and not through target(): there is no caller to be a member,
    // and dismissed groups are to be visible here.
    const auto group = state_.groups->group(org->orgId, *qunId);
    if (!group) {
        return tqDevHttpError(404, "no such group");
    }
    // Every membership, past ones included (status 1).
    json out = qunJson(*group, org->domain, true);
    json members = json::array();
    for (const auto& m : state_.groups->members(org->orgId, *qunId, true)) {
        members.push_back(memberJson(m, org->domain));
    }
    // Replaces the list qunJson() filled with current members only. memberCount stays as qunJson()
    // set it, so it need not match the length of this list.
    out["members"] = std::move(members);
    out["dismissed"] = group->dismissed;
    return TqDevHttpResponse{200, {{"qun", std::move(out)}}};
}
