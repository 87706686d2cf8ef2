/*
 * Answers the clients' contact and invitation requests and the matching control API paths from the
 * contact store. handle() matches a command to a private method, which gets the caller and the
 * body and returns a JSON answer. Both ways of inviting end in invite(), and connect() is the one
 * place where an invitation turns into a contact entry for either side. The views look people up
 * in the user store at the time of reading, so the contact store needs little more than ids. The
 * store may be absent: handle() and the control paths check for that, and the methods behind them
 * rely on it.
 */
#include "TqDevContacts.h"

#include <algorithm>
#include <cstdint>

#include "Platform/TqClock.h"
#include "TqDevFields.h"
#include "TqDevJson.h"
#include "TqDevSql.h"

using json = nlohmann::ordered_json;
using namespace tqdev;

namespace {

// What one request may carry.
constexpr std::size_t kMaxContactName = 200;
// Limits the text of client requests and of seeded invitations alike; seedInvitation compares it
// with size(), so there it counts bytes.
constexpr std::size_t kMaxMessage = 2000;
constexpr std::size_t kMaxMobile = 20;

// Which item a batch-sync push asks for.
constexpr std::int32_t kSyncContacts = 1;
// Sent to an invitee who has an account when a pending invitation is stored. The contacts value
// goes to an inviter whose invitation was just accepted.
constexpr std::int32_t kSyncInvitations = 8;

// Checks the shape only: 3 to 20 characters, digits or '+'. "12" fails on its length, and so does
// an empty text; "110" passes.
bool isMobileNumber(const std::string& text) {
    return text.size() >= 3 && text.size() <= kMaxMobile &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '+'; });
}

}  // namespace

// Keeps references, so the state and the protocol must outlive this object.
TqDevContacts::TqDevContacts(TqDevState& state, TqDevProtocol& protocol)
    : state_(state), protocol_(protocol) {}

std::optional<json> TqDevContacts::handle(TqDevProtocol::Request& request) {
    using C = TqDevContacts;
    // The table is static and shared by all instances, so its lambdas capture nothing and get the
    // instance as their first argument. The two list queries take no input from the body and drop
    // it.
    static const TqDevRoute<C> kRoutes[] = {
        {kQueryContactList, [](C& a, const auto& c, const auto&) { return a.queryContactList(c); }},
        {kDeleteContact, [](C& a, const auto& c, const auto& b) { return a.deleteContact(c, b); }},
        {kInviteContactByMobile,
         [](C& a, const auto& c, const auto& b) { return a.inviteByMobile(c, b); }},
        {kInviteContactByUserUniId,
         [](C& a, const auto& c, const auto& b) { return a.inviteByUserUniId(c, b); }},
        {kAcceptContactInvitation,
         [](C& a, const auto& c, const auto& b) { return a.accept(c, b); }},
        {kQueryContactInvitationList,
         [](C& a, const auto& c, const auto&) { return a.queryInvitationList(c); }},
        {kDeleteContactInvitation,
         [](C& a, const auto& c, const auto& b) { return a.deleteInvitation(c, b); }},
        {kMarkInvitationsBeenRead,
         [](C& a, const auto& c, const auto& b) { return a.markRead(c, b); }},
    };
    // Must come before the routing, as the handlers use state_.contacts without a check. Without a
    // store the commands count as not belonging to this area.
    if (state_.contacts == nullptr) {
        return std::nullopt;
    }
    return tqDevRouteRequest(*this, kRoutes, state_, protocol_, request);
}

// --- Contacts -----------------------------------------------------------------

json TqDevContacts::queryContactList(const TqDevCaller& caller) {
    // Starts as an array, so that a user without contacts gets [] and not null.
    json list = json::array();
    for (const auto& contact : state_.contacts->contactsOf(caller.org.orgId, caller.user.userId)) {
        list.push_back(contactView(caller.org, contact));
    }
    return tqDevSuccess(
        {{"contactList", std::move(list)}, {"serverSynchTime", TqClock::shared().wallMillis()}});
}

json TqDevContacts::deleteContact(const TqDevCaller& caller, const json& body) {
    const auto contactId = tqDevInteger(body, "contactId", true);
    // Zero is refused as malformed. A negative id goes on to the store and ends as an unknown
    // contact unless the caller has such an entry.
    if (!contactId || *contactId == 0) {
        return tqDevFailure(kBadRequest);
    }
    // The caller is part of the lookup, so an id from someone else's list is reported as unknown.
    // The other person's own entry for the caller is a separate one and stays.
    if (!state_.contacts->removeContact(caller.org.orgId, caller.user.userId, *contactId)) {
        return tqDevFailure(kNoSuchContact);
    }
    return tqDevSuccess();
}

// --- Invitations ----------------------------------------------------------------

json TqDevContacts::inviteByMobile(const TqDevCaller& caller, const json& body) {
    const auto mobile = tqDevBoundedText(body, "mobile", kMaxMobile);
    const auto name = tqDevBoundedText(body, "name", kMaxContactName);
    // The text is looked up under the key "messgae", here and in inviteByUserUniId; seedInvitation
    // reads "message".
    const auto message = tqDevBoundedText(body, "messgae", kMaxMessage);
    if (!mobile || !isMobileNumber(*mobile) || !name || !message) {
        return tqDevFailure(kBadRequest);
    }
    // The person's record in this organisation when they have one.
    auto invitee = state_.store->userByMobile(*mobile, caller.org.orgId);
    // Someone with an account but no record in this organisation is still invited as a user. When
    // this lookup finds nobody either, invite() stores the bare number with invitee id 0.
    if (!invitee) {
        invitee = state_.store->userByMobile(*mobile);
    }
    // Not mutual: a pending invitation from the same person is left alone, and a new one is stored
    // beside it.
    return invite(caller, invitee, *mobile, *name, *message, false);
}

json TqDevContacts::inviteByUserUniId(const TqDevCaller& caller, const json& body) {
    const auto userUniId = tqDevBoundedText(body, "userUniId", kMaxContactName);
    const auto name = tqDevBoundedText(body, "name", kMaxContactName);
    const auto message = tqDevBoundedText(body, "messgae", kMaxMessage);
    // photoResId must pass the bounds check, but its value is not used further.
    if (!userUniId || userUniId->empty() || !name || !message ||
        !tqDevBoundedText(body, "photoResId", kMaxContactName)) {
        return tqDevFailure(kBadRequest);
    }
    // Unlike a mobile number, an id that belongs to nobody cannot be invited, since there would be
    // nothing to match a later account with.
    const auto invitee = state_.store->userByUniId(*userUniId);
    if (!invitee) {
        return tqDevFailure(kNoSuchUser);
    }
    return invite(caller, invitee, invitee->mobile, *name, *message, true);
}

// Refuses in a fixed order (oneself, an existing contact, a repeated invitation), then either
// answers the other side's pending invitation or stores a new one. Nothing is written before these
// checks are through.
json TqDevContacts::invite(const TqDevCaller& caller, const std::optional<TqDevUser>& invitee,
                           const std::string& mobile, const std::string& name,
                           const std::string& message, bool mutual) {
    const auto& me = caller.user;
    // Without an account there is no id to compare, so the caller's own number is what gives a
    // self-invitation away.
    if (invitee ? invitee->userId == me.userId : mobile == me.mobile) {
        return tqDevFailure(kNotAllowed);
    }
    // Looks at the caller's list alone. Someone who deleted the contact can invite again even if
    // the other side still has its entry.
    if (invitee && state_.contacts->contactOf(caller.org.orgId, me.userId, invitee->userId)) {
        return tqDevFailure(kAlreadyContact);
    }
    const std::int64_t time = TqClock::shared().wallMillis();
    // The list holds what the caller sent or received and has not removed, so an invitation the
    // caller deleted does not block a new one.
    for (auto& pending : state_.contacts->invitationsOf(caller.org.orgId, me.userId, me.mobile)) {
        // Accepted invitations are history and must not stop a new one after the contact was
        // deleted.
        if (pending.status != 0) {
            continue;
        }
        // A user is matched by id, a number without an account by the number together with id 0.
        // An invitation to user 42 therefore does not count as a repeat when a bare number is
        // invited.
        const bool mine = pending.inviterId == me.userId &&
                          (invitee ? pending.inviteeId == invitee->userId
                                   : pending.inviteeId == 0 && pending.inviteeMobile == mobile);
        if (mine) {
            return tqDevFailure(kAlreadyInvited);
        }
        if (mutual && invitee && pending.inviterId == invitee->userId) {
            // The other side asked first: this invitation is the answer.
            connect(pending, me.userId, time);
            tqDevPushBatchSync(state_, protocol_, invitee->userId, caller.org.domain,
                               kSyncContacts);
            // A failure code, although the contacts now exist: it tells the client that the peer's
            // invitation was accepted and that no new one was stored.
            return tqDevFailure(kInvitedByPeer);
        }
    }
    TqDevInvitation invitation;
    invitation.orgId = caller.org.orgId;
    invitation.inviterId = me.userId;
    invitation.inviteeId = invitee ? invitee->userId : 0;
    invitation.inviteeMobile = mobile;
    // A known user's own name wins over the name the caller typed.
    invitation.inviteeName = invitee ? invitee->name : name;
    invitation.message = message;
    // The three times start out equal, while accepted and byInvitee stay 0 until connect() sets
    // them.
    invitation.created = invitation.modified = invitation.byInviter = time;
    // Fills in the new id, which the view below shows, so it must run first.
    state_.contacts->addInvitation(invitation);
    if (invitee) {
        tqDevPushBatchSync(state_, protocol_, invitee->userId, caller.org.domain, kSyncInvitations);
    }
    return tqDevSuccess({{"invitation", invitationView(caller.org, invitation, me.userId)}});
}

// Matches by number only while the invitation has no user id. With id 0 and number "13800000000",
// the user with that number is the invitee; once connect() has set the id to 42, only user 42 is.
bool TqDevContacts::isInvitee(const TqDevInvitation& invitation, const TqDevUser& user) const {
    return invitation.inviteeId == user.userId ||
           (invitation.inviteeId == 0 && invitation.inviteeMobile == user.mobile);
}

// Finds the invitation named in the body if it belongs to the caller's organisation and the caller
// is a side that has not removed it. A bad id, a foreign invitation and a removed one all give
// nothing, so callers that must tell a malformed id apart check it first.
std::optional<TqDevInvitation> TqDevContacts::visibleInvitation(const TqDevCaller& caller,
                                                                const json& body) {
    const auto id = tqDevInteger(body, "invitationId", true);
    auto invitation = id && *id > 0 ? state_.contacts->invitation(*id) : std::nullopt;
    // The store looks up by id alone, so the organisation has to be compared here.
    if (!invitation || invitation->orgId != caller.org.orgId) {
        return std::nullopt;
    }
    const bool asInviter = invitation->inviterId == caller.user.userId;
    const bool asInvitee = isInvitee(*invitation, caller.user);
    if ((asInviter && !invitation->hiddenForInviter) ||
        (asInvitee && !invitation->hiddenForInvitee)) {
        return invitation;
    }
    return std::nullopt;
}

// Marks the invitation accepted, in the store and in the object passed in, then adds both entries.
// With inviter 10 and invitee 20, the first entry is 20 in the list of 10, the second is 10 in the
// list of 20, and the second is returned. Setting the invitee id ties an invitation by number to
// the account. addContact keeps an existing entry, so a repeated call makes no duplicates.
TqDevContact TqDevContacts::connect(TqDevInvitation& invitation, std::int64_t inviteeId,
                                    std::int64_t time) {
    invitation.inviteeId = inviteeId;
    invitation.status = 2;
    invitation.accepted = invitation.modified = invitation.byInvitee = time;
    state_.contacts->updateInvitation(invitation);
    state_.contacts->addContact(invitation.orgId, invitation.inviterId, inviteeId, 1, time);
    return state_.contacts->addContact(invitation.orgId, inviteeId, invitation.inviterId, 1, time);
}

json TqDevContacts::accept(const TqDevCaller& caller, const json& body) {
    // Checked apart from visibleInvitation, which gives nothing both for a malformed id and for an
    // unknown invitation.
    if (!tqDevInteger(body, "invitationId", true)) {
        return tqDevFailure(kBadRequest);
    }
    auto invitation = visibleInvitation(caller, body);
    if (!invitation) {
        return tqDevFailure(kNoSuchInvitation);
    }
    // The inviter can see the invitation too, but must not accept it for the other side.
    if (!isInvitee(*invitation, caller.user)) {
        return tqDevFailure(kNotAllowed);
    }
    // If the caller has since deleted the contact, this falls through and connect() makes the
    // entry again, with a new accept time.
    if (invitation->status == 2) {
        // Accepted before (on another device): the same contact again.
        if (const auto contact = state_.contacts->contactOf(caller.org.orgId, caller.user.userId,
                                                            invitation->inviterId)) {
            return tqDevSuccess({{"contact", contactView(caller.org, *contact)}});
        }
    }
    const auto contact = connect(*invitation, caller.user.userId, TqClock::shared().wallMillis());
    // Only the inviter is told; the caller has the new contact in the answer.
    tqDevPushBatchSync(state_, protocol_, invitation->inviterId, caller.org.domain, kSyncContacts);
    return tqDevSuccess({{"contact", contactView(caller.org, contact)}});
}

json TqDevContacts::queryInvitationList(const TqDevCaller& caller) {
    json list = json::array();
    for (const auto& invitation :
         state_.contacts->invitationsOf(caller.org.orgId, caller.user.userId, caller.user.mobile)) {
        // The viewer's id decides the direction and whose times are shown, so the two sides get
        // different views of the same invitation.
        list.push_back(invitationView(caller.org, invitation, caller.user.userId));
    }
    return tqDevSuccess(
        {{"invitationList", std::move(list)},
         {"lastReadTime", state_.contacts->readTime(caller.org.orgId, caller.user.userId)},
         {"serverSynchTime", TqClock::shared().wallMillis()}});
}

json TqDevContacts::deleteInvitation(const TqDevCaller& caller, const json& body) {
    if (!tqDevInteger(body, "invitationId", true)) {
        return tqDevFailure(kBadRequest);
    }
    auto invitation = visibleInvitation(caller, body);
    if (!invitation) {
        return tqDevFailure(kNoSuchInvitation);
    }
    // Each side removes it from its own list only.
    if (invitation->inviterId == caller.user.userId) {
        invitation->hiddenForInviter = true;
    }
    // A separate test and not an else, so a caller who matches both sides sets both flags.
    if (isInvitee(*invitation, caller.user)) {
        invitation->hiddenForInvitee = true;
    }
    // The times stay as they are and the record remains, so the other side's view does not change.
    // A side that removed a pending invitation can no longer accept it, as visibleInvitation stops
    // finding it.
    state_.contacts->updateInvitation(*invitation);
    return tqDevSuccess();
}

json TqDevContacts::markRead(const TqDevCaller& caller, const json& body) {
    const auto time = tqDevInteger(body, "maxModifyTime", true);
    if (!time) {
        return tqDevFailure(kBadRequest);
    }
    const auto held = state_.contacts->readTime(caller.org.orgId, caller.user.userId);
    // The read time moves forward only: with 700 held, a late request with 500 changes nothing and
    // still succeeds.
    if (*time > held) {
        state_.contacts->setReadTime(caller.org.orgId, caller.user.userId, *time);
    }
    return tqDevSuccess({{"serverTime", TqClock::shared().wallMillis()}});
}

// --- Views ------------------------------------------------------------------------

std::pair<std::string, std::string> TqDevContacts::membership(std::int64_t orgId,
                                                              std::int64_t userId) {
    sqlite3* db = state_.store->db();
    TqDevStatement member(db,
                          "SELECT struct_id, title FROM members WHERE org_id = ? AND user_id = ?");
    member.bind(1, orgId).bind(2, userId);
    // Someone who is not a member gets an empty title and an empty path.
    if (!member.step()) {
        return {};
    }
    const std::string title = member.text(1);
    // Up the tree to the root, at most a few levels (a cycle ends too).
    std::vector<std::string> names;
    TqDevStatement node(db,
                        "SELECT parent_id, name FROM structs WHERE org_id = ? AND struct_id = ?");
    // Climbs from the member's unit to parent id 0, collecting at most 16 names. With unit 7
    // "Team" under 3 "Sales" under 1 "Head", the names are Team, Sales, Head and the path becomes
    // "Head-Sales-Team". One statement serves all steps, so it is reset before each new binding.
    for (std::int64_t id = member.integer(0); id != 0 && names.size() < 16;) {
        node.reset().bind(1, orgId).bind(2, id);
        // A parent without a row ends the climb, and the names found so far still make a path.
        if (!node.step()) {
            break;
        }
        names.push_back(node.text(1));
        id = node.integer(0);
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += (path.empty() ? "" : "-") + *it;
    }
    return {title, path};
}

json TqDevContacts::contactView(const TqDevOrg& org, const TqDevContact& contact) {
    const auto person = state_.store->userById(contact.userId);
    // The person's own organisation: this one when a member, else their first.
    std::optional<TqDevOrg> home;
    if (state_.store->isMember(org.orgId, contact.userId)) {
        home = org;
    } else if (const auto orgs = state_.store->organisationsOf(contact.userId); !orgs.empty()) {
        // A person with several organisations is shown by the first one the store lists.
        home = orgs.front();
    }
    const auto [title, path] =
        home ? membership(home->orgId, contact.userId) : std::pair<std::string, std::string>();
    // contactDomain, position and branchPath describe the person's own organisation, while orgId
    // and recordDomain describe the one whose list this is, so the two domains can differ. An
    // unknown person leaves the name, the number and the user id text empty.
    return {{"id", contact.contactId},
            {"sourceType", contact.sourceType},
            {"marked", 0},
            {"orgId", org.orgId},
            {"orgMemberId", contact.userId},
            {"ownerUserId", contact.ownerId},
            {"mobile", person ? person->mobile : ""},
            {"contactUserId", contact.userId},
            {"contactDomain", home ? home->domain : ""},
            {"contactUniId", person ? person->userUniId : ""},
            {"name", person ? person->name : ""},
            {"photoResId", ""},
            {"position", title},
            {"branchPath", path},
            {"remarks", contact.remarks},
            {"createTime", contact.created},
            {"modifyTime", contact.modified},
            {"registered", 1},
            {"status", 0},
            {"recordDomain", org.domain},
            {"contactTime", contact.created}};
}

json TqDevContacts::invitationView(const TqDevOrg& org, const TqDevInvitation& invitation,
                                   std::int64_t viewerId) {
    const auto inviter = state_.store->userById(invitation.inviterId);
    const auto invitee =
        invitation.inviteeId != 0 ? state_.store->userById(invitation.inviteeId) : std::nullopt;
    const bool sent = invitation.inviterId == viewerId;
    const json said = json::array({invitation.message});
    // The user's current data comes first; the stored number and name serve for an invitee without
    // an account. modTimeByOpp is the other side's last change: for an invitation sent at 1000 and
    // not yet answered, the inviter sees 0 and the invitee 1000.
    return {{"id", invitation.invitationId},
            {"userId", viewerId},
            {"direction", sent ? 1 : 2},
            {"inviterMobile", inviter ? inviter->mobile : ""},
            {"inviterName", inviter ? inviter->name : ""},
            {"inviterUserUniId", inviter ? inviter->userUniId : ""},
            {"inviterPhotoResId", ""},
            {"inviterInfo", org.name},
            {"inviteeMobile", invitee ? invitee->mobile : invitation.inviteeMobile},
            {"inviteeName", invitee ? invitee->name : invitation.inviteeName},
            {"inviteeUserUniId", invitee ? invitee->userUniId : ""},
            {"inviteePhotoResId", ""},
            {"inviteeRegistered", invitee ? 1 : 0},
            {"status", invitation.status},
            {"createTime", invitation.created},
            {"modifyTime", invitation.modified},
            {"acceptTime", invitation.accepted},
            {"modTimeByOpp", sent ? invitation.byInvitee : invitation.byInviter},
            {"conversation", invitation.message},
            {"conversationForInviter", said},
            {"conversationForInvitee", said}};
}

// --- Control API ----------------------------------------------------------------

std::optional<TqDevHttpResponse> TqDevContacts::control(const TqDevHttpRequest& request,
                                                        const std::vector<std::string>& parts) {
    if (parts.size() == 2 && parts[0] == "contacts" && parts[1] == "invitations") {
        return seedInvitation(request);
    }
    // Nothing means that the path belongs to another area. A known path with the wrong method is
    // answered with 405 instead, which ends the search.
    if (parts.size() != 1 || parts[0] != "contacts") {
        return std::nullopt;
    }
    if (request.method != "GET") {
        return tqDevHttpError(405, "GET");
    }
    if (state_.contacts == nullptr) {
        return tqDevHttpError(409, "no contact store");
    }
    const auto query = [&](const char* key) {
        const auto found = request.query.find(key);
        return found == request.query.end() ? std::string() : found->second;
    };
    const auto org = state_.store->organisation(query("domain"));
    // Parsing with exceptions off gives a discarded value for a missing or malformed userId
    // instead of throwing. The object around it lets tqDevInteger read it like a member of a
    // request body.
    const json holder = {{"id", json::parse(query("userId"), nullptr, false)}};
    const auto userId = tqDevInteger(holder, "id", true);
    const auto user = userId ? state_.store->userById(*userId) : std::nullopt;
    if (!org) {
        return tqDevRefusal("domain", "\"domain\" names an organisation");
    }
    if (!user) {
        return tqDevRefusal("userId", "\"userId\" names a user");
    }
    const TqDevCaller caller{*org, *user, 0};
    // Runs the handlers that clients use, so the output cannot drift from theirs. Their keys are
    // read below with operator[], which gives null, not an error, if a key is renamed there.
    json contacts = queryContactList(caller);
    json invitations = queryInvitationList(caller);
    return TqDevHttpResponse{200,
                             {{"contacts", std::move(contacts["contactList"])},
                              {"invitations", std::move(invitations["invitationList"])},
                              {"lastReadTime", invitations["lastReadTime"]}}};
}

// Stores an invitation as told, without the checks invite() makes for existing contacts and
// repeated invitations, so that a test can set up states a client could not reach directly.
TqDevHttpResponse TqDevContacts::seedInvitation(const TqDevHttpRequest& request) {
    if (request.method != "POST") {
        return tqDevHttpError(405, "POST");
    }
    if (state_.contacts == nullptr) {
        return tqDevHttpError(409, "no contact store");
    }
    // control() is not handed the parsed body, so it is parsed here; an empty one counts as {} and
    // is then refused for its missing members.
    const auto parsed = tqDevParseJson(request.body.empty() ? "{}" : request.body);
    if (!parsed || !parsed->is_object()) {
        return tqDevRefusal("(body)", "the body must be a JSON object");
    }
    const json& body = *parsed;
    TqDevFields fields(body);
    const std::string domain = fields.text("domain", true);
    const std::int64_t from = fields.integer("from", 1, INT64_MAX);
    const std::int64_t to = fields.integer("to", 1, INT64_MAX, 0);
    const std::string mobile = fields.text("mobile");
    const std::string name = fields.text("name");
    const auto status =
        static_cast<std::int32_t>(fields.integer("status", INT32_MIN, INT32_MAX, 0));
    const std::string message = fields.text("message");
    // The reads above note their problems in fields, so none of the values may be used before this
    // check.
    if (!fields.ok()) {
        return fields.refusal();
    }
    if (message.size() > kMaxMessage || name.size() > kMaxContactName) {
        return tqDevRefusal(message.size() > kMaxMessage ? "message" : "name", "too long");
    }
    const auto org = state_.store->organisation(domain);
    if (!org) {
        return tqDevRefusal("domain", "\"domain\" names an organisation");
    }
    const auto inviter = state_.store->userById(from);
    if (!inviter) {
        return tqDevRefusal("from", "\"from\" names a user");
    }
    std::optional<TqDevUser> invitee;
    // 0 is the default for an absent "to" and means that the number names the invitee.
    if (to != 0) {
        invitee = state_.store->userById(to);
        if (!invitee || invitee->userId == inviter->userId) {
            return tqDevRefusal("to", "\"to\" names another user");
        }
    } else if (!isMobileNumber(mobile)) {
        return tqDevRefusal("mobile", "\"to\" or a mobile number is needed");
    }
    const std::int64_t time = TqClock::shared().wallMillis();
    TqDevInvitation invitation;
    invitation.orgId = org->orgId;
    invitation.inviterId = inviter->userId;
    invitation.inviteeId = invitee ? invitee->userId : 0;
    invitation.inviteeMobile = invitee ? invitee->mobile : mobile;
    invitation.inviteeName = invitee ? invitee->name : name;
    invitation.message = message;
    invitation.status = status;
    invitation.created = invitation.modified = invitation.byInviter = time;
    // Must come before connect(), which updates the stored record by the id assigned here.
    state_.contacts->addInvitation(invitation);
    // An accepted invitation to a bare number gets no contacts, as there is no user to connect.
    if (status == 2 && invitee) {
        // Accepted: both are each other's contacts, as an accept leaves them.
        connect(invitation, invitee->userId, time);
    }
    // Seeding an accepted invitation pushes nothing; only a pending one calls the invitee's
    // clients to synchronise.
    if (status == 0 && invitee) {
        tqDevPushBatchSync(state_, protocol_, invitee->userId, org->domain, kSyncInvitations);
    }
    return TqDevHttpResponse{200, {{"invitationId", invitation.invitationId}}};
}
