/*
 * Answers the chat commands of connected clients and a small HTTP control interface, both working
 * on one message store. A client command is matched to a route, its session becomes a Caller, and
 * the dialog id it names is resolved from that caller's side, which is also where membership is
 * checked. A message sent through either entrance takes the same path: it is checked, stored, and
 * then pushed to the dialog's members. Rows are kept neutral and turned into one reader's version
 * when they leave, so direction, dialog id and read marks are worked out per viewer. The batch
 * size set over the control interface decides whether new messages are pushed singly or held per
 * connection until a batch is full.
 */
#include "TqDevMessages.h"

#include <algorithm>
#include <limits>
#include <set>

#include "Platform/TqClock.h"
#include "TqDevArticles.h"
#include "TqDevFields.h"
#include "TqDevGroupStore.h"
#include "TqDevSql.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
using namespace tqdev;

namespace {

// Bounds of what one request may ask for.
// Older pages go up to 500 (a history search fetches 500 at a time);
// newer pages stay at 200.
constexpr std::int64_t kMaxOlderPage = 500;
constexpr std::int64_t kMaxNewerPage = 200;
// syncBatch reads one row more than its limit, so a full batch reads 5001 rows and gives 5000.
constexpr std::int64_t kMaxMessageBatch = 5000;
// Bounds the message ids of one request and also the dialog ids of queryUserDialog.
constexpr std::size_t kMaxMessageIds = 1000;
// The page offset is worked out from the capped size, so a client that asks for more still gets
// pages that join up.
constexpr std::int64_t kMaxCombinedPage = 100;
// A message of this content type carries other messages; store has keepMergedRecord split them off
// before the message is written.
constexpr std::int64_t kContentMerged = 36;

// A missing member and one of another type both give nullopt, so callers treat them alike; an
// empty string is a value and is returned.
std::optional<std::string> textMember(const json& body, const char* key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// A receipt packed as the server sends it: receivers high, readers low.
std::int64_t packCounts(std::int64_t receivers, std::int64_t readers) {
    // Widened to unsigned before the shift, and the readers masked to 32 bits so that they cannot
    // spill into the upper half. With 3 receivers and 2 readers the result is 3 * 4294967296 + 2 =
    // 12884901890.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(receivers) << 32) |
                                     (static_cast<std::uint64_t>(readers) & 0xffffffffu));
}

// Filled by position, and the four members share one type: reordering TqDevDialogKey would mix
// them up without a compile error.
TqDevDialogKey keyOf(const TqDevMessage& message) {
    return {message.orgId, message.peerLow, message.peerHigh, message.qunId};
}

bool contains(const std::vector<std::int64_t>& list, std::int64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

TqDevMessages::TqDevMessages(TqDevState& state, TqDevProtocol& protocol)
    : state_(state), protocol_(protocol) {}

// An empty result means the command does not belong to this area and may be tried elsewhere; a
// refused command of this area gives a failure body instead.
std::optional<json> TqDevMessages::handle(Request& request) {
    using Handler = json (*)(TqDevMessages&, const Caller&, const json&);
    // The handlers are plain function pointers, so the lambdas in the table cannot capture; the
    // instance comes in as their first argument.
    struct Route {
        std::uint32_t command;
        Handler handle;
    };
    // Commands that are two directions of one operation share a method and differ in the flag:
    // older or newer history, pin or unpin.
    static const Route kRoutes[] = {
        {kSendInstantMessage, [](auto& m, const auto& c, const auto& b) { return m.send(c, b); }},
        {kQueryHistoryMsgs,
         [](auto& m, const auto& c, const auto& b) { return m.history(c, b, true); }},
        {kQueryNewMsgs,
         [](auto& m, const auto& c, const auto& b) { return m.history(c, b, false); }},
        {kDeleteQunMessages,
         [](auto& m, const auto& c, const auto& b) { return m.deleteQunMessages(c, b); }},
        {kAddTopDialog, [](auto& m, const auto& c, const auto& b) { return m.setTop(c, b, true); }},
        {kDeleteTopDialog,
         [](auto& m, const auto& c, const auto& b) { return m.setTop(c, b, false); }},
        {kMarkDialogBeenRead,
         [](auto& m, const auto& c, const auto& b) { return m.markDialogBeenRead(c, b); }},
        {kQueryUserDialog,
         [](auto& m, const auto& c, const auto& b) { return m.queryUserDialog(c, b); }},
        {kSyncTopDialog,
         [](auto& m, const auto& c, const auto& b) { return m.syncTopDialog(c, b); }},
        {kQueryPermanentDialogIds,
         [](auto& m, const auto& c, const auto&) { return m.queryPermanentDialogIds(c); }},
        {kQueryDialogBeenRead,
         [](auto& m, const auto& c, const auto&) { return m.queryDialogBeenRead(c); }},
        {kRevokeMessage, [](auto& m, const auto& c, const auto& b) { return m.revoke(c, b); }},
        {kModifyMessageBeenRead,
         [](auto& m, const auto& c, const auto& b) { return m.modifyMessageBeenRead(c, b); }},
        {kQueryMessageUnreadCount,
         [](auto& m, const auto& c, const auto& b) { return m.queryMessageUnreadCount(c, b); }},
        {kQueryCombinedMessage,
         [](auto& m, const auto& c, const auto& b) { return m.queryCombinedMessage(c, b); }},
    };
    // The route is looked for before the session, so a command of another area gets the empty
    // result even when the connection has no session.
    const auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes), [&](const Route& r) {
        return r.command == request.frame.ptclModelType;
    });
    if (route == std::end(kRoutes)) {
        return std::nullopt;
    }
    // The user is read again for each request, so a session whose user is no longer in the store
    // is refused like a missing one.
    const auto session = protocol_.sessionOf(request);
    const auto user = session ? state_.store->userById(session->userId) : std::nullopt;
    if (!session || !user || state_.messages == nullptr) {
        return tqDevFailure(kBadSession);
    }
    // request.org is dereferenced here and has to be set whenever a session exists. The connection
    // id goes along so that pushes can leave out the connection that caused them.
    return route->handle(*this, Caller{*request.org, *user, request.connection->id()},
                         request.body);
}

// --- Who sees what ----------------------------------------------------------

std::string TqDevMessages::uniIdOf(std::int64_t userId) {
    // Id 0 is the server as sender and has no user row. A user id that is not found gives an empty
    // string, not a failure.
    if (userId == 0) {
        return "system";
    }
    const auto user = state_.store->userById(userId);
    return user ? user->userUniId : std::string();
}

// A dialog of two people has a different id for each of them, namely the other one's uni id: with
// peers 20001 and 20002, viewer 20001 gets the uni id of 20002. The domain matters for groups
// only. A viewer who is neither peer gets the lower peer's id.
std::string TqDevMessages::dialogIdFor(const TqDevDialogKey& dialog, std::int64_t viewerId,
                                       const std::string& domain) {
    if (dialog.isGroup()) {
        return CoreUtils::dialogIdWithGroupId(static_cast<std::uint64_t>(dialog.qunId), domain);
    }
    return uniIdOf(dialog.peerLow == viewerId ? dialog.peerHigh : dialog.peerLow);
}

// The reverse of dialogIdFor, with the access check built in. An unknown dialog and one the caller
// may not use both give nullopt, so the answer does not tell them apart.
std::optional<TqDevDialogKey> TqDevMessages::dialogOf(const Caller& caller,
                                                      const std::string& dialogId) {
    const std::int64_t me = caller.user.userId;
    if (dialogId.rfind("Qun-", 0) == 0) {
        std::string domain;
        const auto qunId =
            static_cast<std::int64_t>(CoreUtils::groupIdFromDialogId(dialogId, domain));
        // Group ids count per organisation, so an id with another domain must not reach a group of
        // the same number here. Zero has to be refused because a key with qunId 0 means a dialog
        // of two people.
        if (qunId <= 0 || domain != caller.org.domain) {
            return std::nullopt;
        }
        const auto group = state_.messages->group(caller.org.orgId, qunId);
        if (!group || !contains(group->members, me)) {
            return std::nullopt;
        }
        return TqDevDialogKey{caller.org.orgId, 0, 0, qunId};
    }
    const auto peer = state_.store->userByUniId(dialogId);
    // A dialog with oneself does not exist, and the other user has to belong to the caller's
    // organisation, not just be known to the server.
    if (!peer || peer->userId == me || !state_.store->isMember(caller.org.orgId, peer->userId)) {
        return std::nullopt;
    }
    // Low id first, so both sides reach the same rows: 20002 writing to 20001 and 20001 writing to
    // 20002 both give the key (20001, 20002).
    return TqDevDialogKey{caller.org.orgId, std::min(me, peer->userId), std::max(me, peer->userId),
                          0};
}

// For a single message: it works on a copy, so the caller's message keeps its body, and the fresh
// memo has no receipts loaded, so the count is asked of the store directly.
json TqDevMessages::view(const TqDevMessage& message, std::int64_t viewerId) {
    ViewMemo memo;
    return view(TqDevMessage(message), viewerId, memo);
}

// Takes the body out of the message; its plain numbers stay readable afterwards, which syncBatch
// relies on. A memo may serve one viewer only, because its dialog ids and read positions are
// cached without the viewer in their keys.
json TqDevMessages::view(TqDevMessage&& message, std::int64_t viewerId, ViewMemo& memo) {
    json out = std::move(message.body);
    const auto dialog = keyOf(message);
    const bool own = message.senderId == viewerId;
    auto uniId = memo.uniIds.find(message.senderId);
    if (uniId == memo.uniIds.end()) {
        uniId = memo.uniIds.emplace(message.senderId, uniIdOf(message.senderId)).first;
    }
    out["sender"] = uniId->second;
    out["direction"] = own ? 1 : 2;
    // The domain the message was stored with decides a group's dialog id, not the viewer's current
    // one, so it is part of the cache key.
    std::string domain = out.value("recordDomain", std::string());
    auto dialogId = memo.dialogIds.find({dialog.peerLow, dialog.peerHigh, dialog.qunId, domain});
    if (dialogId == memo.dialogIds.end()) {
        // Worked out in a statement of its own: the domain is moved into the key below, and the
        // order in which call arguments are evaluated is not fixed.
        const std::string id = dialogIdFor(dialog, viewerId, domain);
        dialogId = memo.dialogIds
                       .emplace(std::tuple{dialog.peerLow, dialog.peerHigh, dialog.qunId,
                                           std::move(domain)},
                                id)
                       .first;
    }
    out["dialogId"] = dialogId->second;
    out["sendingState"] = 0;
    if (own) {
        // Senders have read their own messages, so no read position is looked up on this side.
        out["beenRead"] = 1;
        // The sender's receipt: in a group everyone, the sender having read it.
        std::int64_t receipts = 0;
        if (memo.receipts) {
            // Once receipts are loaded, a message missing from the map counts as having none. The
            // map must therefore cover every own message that is viewed with this memo.
            const auto found = memo.receipts->find(message.serverId);
            receipts = found != memo.receipts->end() ? found->second : 0;
        } else {
            receipts = state_.messages->receiptCount(message.serverId);
        }
        if (dialog.isGroup()) {
            // Counts the members as they are now, not as they were when the message was sent.
            auto members = memo.memberCounts.find(dialog.qunId);
            if (members == memo.memberCounts.end()) {
                members = memo.memberCounts
                              .emplace(dialog.qunId, static_cast<std::int64_t>(
                                                         state_.messages->membersOf(dialog).size()))
                              .first;
            }
            // The members include the sender, who has no receipt of their own, hence the one
            // added: 5 members and 2 receipts give 5 receivers and 3 readers.
            out["readStatus"] = packCounts(members->second, receipts + 1);
        } else {
            // Between two people there is one receiver, and the sender is counted on neither side.
            out["readStatus"] = packCounts(1, receipts);
        }
    } else {
        const std::tuple key{dialog.peerLow, dialog.peerHigh, dialog.qunId};
        auto position = memo.readPositions.find(key);
        if (position == memo.readPositions.end()) {
            position =
                memo.readPositions
                    .emplace(key, state_.messages->readPosition(message.orgId, viewerId, dialog))
                    .first;
        }
        // The position itself is included: with position 120, message 120 is read and 121 is not.
        out["beenRead"] = message.serverId <= position->second ? 1 : 0;
    }
    return out;
}

// The client's kinds of dialog: 0 a group, 1 a group of mode 1 or 2 (a
// broadcast group), 2 a person.
int TqDevMessages::dialogTypeOf(const TqDevDialogKey& dialog) {
    // Person dialogs are settled first, since they have no group to ask. A group that is not
    // found, or has no mode, is taken as mode 3 and so gives 0.
    if (!dialog.isGroup()) {
        return 2;
    }
    const auto group =
        state_.groups ? state_.groups->group(dialog.orgId, dialog.qunId) : std::nullopt;
    const auto mode = group ? group->attributes.value("mode", 3) : 3;
    return mode == 1 || mode == 2 ? 1 : 0;
}

// The dialog as this caller sees it. The pin is looked up under the dialog id from the caller's
// side, so each user has pins of their own.
json TqDevMessages::dialogRecord(const Caller& caller, const TqDevDialogKey& dialog) {
    const std::string dialogId = dialogIdFor(dialog, caller.user.userId, caller.org.domain);
    const auto top = state_.messages->top(caller.org.orgId, caller.user.userId, dialogId);
    // The id is the group's or the other person's, never the caller's own. Without a pin row both
    // topFlag and topTime are 0.
    json record = {
        {"id", dialog.isGroup()
                   ? dialog.qunId
                   : (dialog.peerLow == caller.user.userId ? dialog.peerHigh : dialog.peerLow)},
        {"dialogId", dialogId},
        {"dialogType", dialogTypeOf(dialog)},
        {"topFlag", top && top->pinned ? 1 : 0},
        {"topTime", top ? top->topTime : 0},
        {"recordDomain", caller.org.domain}};
    if (dialog.isGroup()) {
        const auto group = state_.messages->group(dialog.orgId, dialog.qunId);
        record["name"] = group ? group->name : std::string();
    } else {
        // For a person the dialog id is that person's uni id, so it serves to find the name.
        const auto peer = state_.store->userByUniId(dialogId);
        record["name"] = peer ? peer->name : std::string();
    }
    record["photoResId"] = "";
    record["dialogEnded"] = 0;
    record["muteFlag"] = 0;
    return record;
}

// --- Pushes -------------------------------------------------------------------

void TqDevMessages::pushTo(const std::vector<std::int64_t>& users, const std::string& domain,
                           std::uint64_t except, std::uint32_t command,
                           const std::function<json(std::int64_t)>& bodyFor) {
    // The body is built at the first connection that will really get it and then reused for the
    // user's others, so users who are not connected cost no store reads. An except of 0 is passed
    // when no connection is to be left out.
    for (const auto user : users) {
        std::optional<json> body;
        for (const auto& connection : state_.connectionsOf(user, domain)) {
            if (connection->id() == except) {
                continue;
            }
            if (!body) {
                body = bodyFor(user);
            }
            protocol_.push(connection, command, *body);
        }
    }
}

void TqDevMessages::fanOut(const TqDevMessage& message, const std::string& domain,
                           std::uint64_t except) {
    // The sender is a member too, so their other devices also receive the message; only the
    // connection given in except is passed over.
    for (const auto user : state_.messages->membersOf(keyOf(message))) {
        std::optional<json> seen;
        for (const auto& connection : state_.connectionsOf(user, domain)) {
            if (connection->id() == except) {
                continue;
            }
            // Direction, dialog id and read mark differ from member to member, so the view is
            // built per user and shared by that user's connections.
            if (!seen) {
                seen = view(message, user);
            }
            // Batch sizes 0 and 1 both mean that each message goes out at once in a push of its
            // own.
            if (pushBatch_ <= 1) {
                protocol_.push(connection, kNotifyInstantMessage,
                               {{"userMessage", *seen}, {"mute", 0}});
                continue;
            }
            // Messages are gathered per connection, since one user's devices may have joined at
            // different times. With a batch of 3 the first two wait here and the third sends all
            // three together.
            auto& held = held_[connection->id()];
            held.push_back(*seen);
            if (held.size() >= pushBatch_) {
                // The list is moved into the push, and erasing its entry lets the next batch start
                // empty. The reference held is dangling after the erase and must not be used
                // again.
                protocol_.push(connection, kNotifyInstantMessages,
                               {{"userMessages", std::move(held)}});
                held_.erase(connection->id());
            }
        }
    }
}

bool TqDevMessages::acknowledges(const TqDevPush& push, const json& acknowledgement) {
    // A push whose messages carry no ids (one scripted by hand) takes any
    // acknowledgement of its code.
    if (push.command == kNotifyInstantMessage) {
        const auto message = push.body.find("userMessage");
        if (message == push.body.end() || !message->is_object() || !message->contains("id")) {
            return true;
        }
        // An acknowledgement without the member reads as null, which matches no numeric id.
        return acknowledgement.value("userMessageId", json()) == (*message)["id"];
    }
    if (push.command == kNotifyInstantMessages) {
        json pushed = json::array();
        for (const auto& message : push.body.value("userMessages", json::array())) {
            if (!message.is_object() || !message.contains("id")) {
                return true;
            }
            // The ids are collected in the order they were pushed, and the comparison is of whole
            // arrays: a push of 7 and 8 is not acknowledged by [8, 7] or by [7] alone.
            pushed.push_back(message["id"]);
        }
        return acknowledgement.value("userMessageIdList", json()) == pushed;
    }
    // For other commands the body is not compared.
    return true;
}

// --- Sending and reading ---------------------------------------------------

json TqDevMessages::send(const Caller& caller, const json& body) {
    const auto message = body.find("userMessage");
    if (message == body.end() || !message->is_object()) {
        return tqDevFailure(kBadRequest);
    }
    return store(caller, *message);
}

// Checks the message, resolves its dialog, answers a repeated send, then writes and pushes. The
// control interface comes through here as well, so a rule added here holds for both.
json TqDevMessages::store(const Caller& caller, const json& userMessage) {
    const auto type = tqDevInteger(userMessage, "messageType", true);
    const auto dialogId = textMember(userMessage, "dialogId");
    const auto contentType = tqDevInteger(userMessage, "contentType", false);
    // Type 1 is a message to a person and type 2 one to a group. The text may be left out, but
    // when present it has to be a string.
    if (!type || (*type != 1 && *type != 2) || !dialogId || !contentType ||
        (userMessage.contains("message") && !userMessage["message"].is_string())) {
        return tqDevFailure(kBadRequest);
    }
    const auto dialog = dialogOf(caller, *dialogId);
    if (!dialog) {
        return tqDevFailure(kNoSuchDialog);
    }
    // The type has to fit the dialog that was found: type 2 with a person's dialog id is refused,
    // and so is type 1 with a group's.
    if (dialog->isGroup() != (*type == 2)) {
        return tqDevFailure(kBadRequest);
    }
    const auto clientRecordId = textMember(userMessage, "clientRecordId");
    // Without a client record id, or with an empty one, repeats cannot be recognised and each send
    // stores a new message.
    if (clientRecordId && !clientRecordId->empty()) {
        // A send repeated after a lost answer gets the first answer again.
        if (auto earlier = state_.messages->byClientRecord(caller.org.orgId, caller.user.userId,
                                                           *clientRecordId)) {
            // The repeat is neither stored nor pushed again, so the other members see the message
            // once.
            return tqDevSuccess({{"serverTime", earlier->sendTime},
                                 {"userMessageId", earlier->serverId},
                                 {"userMessage", view(*earlier, caller.user.userId)}});
        }
    }
    // The server id stays 0 until add assigns it; nothing before that call may rely on it.
    TqDevMessage stored;
    stored.orgId = caller.org.orgId;
    stored.peerLow = dialog->peerLow;
    stored.peerHigh = dialog->peerHigh;
    stored.qunId = dialog->qunId;
    // The author is the session's user, whatever the body claims.
    stored.senderId = caller.user.userId;
    stored.sendTime = TqClock::shared().wallMillis();
    // A new message counts as changed when it was sent, which is how syncBatch comes to find it.
    stored.changed = stored.sendTime;
    stored.body = userMessage;
    // These are set by the server or depend on the reader, so what the client sent must not be
    // kept in the row. The dialogId may stay, because view overwrites it for each reader.
    for (const char* key :
         {"id", "sendTime", "sender", "direction", "beenRead", "sendingState", "readStatus"}) {
        stored.body.erase(key);
    }
    // view builds group dialog ids from this member.
    stored.body["recordDomain"] = caller.org.domain;
    // Has to run before add, because it writes the record's id into the body that add stores.
    if (*contentType == kContentMerged && !keepMergedRecord(caller, *dialog, stored)) {
        return tqDevFailure(kBadRequest);
    }
    if (!state_.messages->add(stored)) {
        return tqDevFailure(kBadRequest);
    }
    // Comes after add, since the views need the server id. The sending connection is left out
    // because it gets the message in the answer below.
    fanOut(stored, caller.org.domain, caller.connectionId);
    return tqDevSuccess({{"serverTime", stored.sendTime},
                         {"userMessageId", stored.serverId},
                         {"userMessage", view(stored, caller.user.userId)}});
}

// Splits a merged message into rows of its own. All items are checked before anything is written,
// so one malformed item refuses the whole record and leaves nothing behind.
bool TqDevMessages::keepMergedRecord(const Caller& caller, const TqDevDialogKey& dialog,
                                     TqDevMessage& record) {
    // The record's messages travel in its extra content as text; they
    // become the record's pages, and the record carries their id.
    const auto content = textMember(record.body, "extraContent");
    // Parsing with exceptions off turns text that is not JSON into a discarded value, which is no
    // object and so fails the check below.
    const json parsed = json::parse(content.value_or(""), nullptr, false);
    // The order matters: reading a missing key of a const JSON object with [] is undefined, so
    // contains has to come first.
    if (!parsed.is_object() || !parsed.contains("userMessages") ||
        !parsed["userMessages"].is_array()) {
        return false;
    }
    std::vector<TqDevMessage> items;
    for (const auto& m : parsed["userMessages"]) {
        if (!m.is_object()) {
            return false;
        }
        TqDevMessage item;
        const auto sender = textMember(m, "sender");
        const auto user = sender ? state_.store->userByUniId(*sender) : std::nullopt;
        // A sender the server does not know is shown as the system's.
        item.senderId = user ? user->userId : 0;
        // An item without a usable time takes the time of the record that carries it; one without
        // a usable content type becomes type 1.
        item.sendTime = tqDevInteger(m, "sendTime", false).value_or(record.sendTime);
        item.contentType =
            static_cast<std::int32_t>(tqDevInteger(m, "contentType", false).value_or(1));
        item.body = m;
        // Exactly the members that queryCombinedMessage fills in again for whoever reads the page.
        for (const char* key : {"sender", "direction", "sendingState", "beenRead"}) {
            item.body.erase(key);
        }
        items.push_back(std::move(item));
    }
    // What the client put in the extra properties is kept and the id is added to it; text that is
    // not an object is replaced by an empty one.
    json prop = json::parse(textMember(record.body, "extraProp").value_or(""), nullptr, false);
    if (!prop.is_object()) {
        prop = json::object();
    }
    // The id is only looked up here and becomes taken with addCombined, so no other record may be
    // stored in between.
    const std::int64_t combinedId = state_.messages->nextCombinedId();
    // The dialog is kept with the record because queryCombinedMessage checks the reader against
    // its members.
    TqDevDialogKey holder = dialog;
    holder.orgId = caller.org.orgId;
    // The title the client gave the record, for the pages that others read.
    std::string title;
    if (const auto infos = parsed.find("userInfos"); infos != parsed.end() && infos->is_object() &&
                                                     infos->contains("title") &&
                                                     (*infos)["title"].is_string()) {
        title = (*infos)["title"].get<std::string>();
    }
    if (!state_.messages->addCombined(combinedId, holder, items, title)) {
        return false;
    }
    // Set only once the record is stored, so the message cannot point to a record that failed. It
    // goes back as text because extraProp travels as a string.
    prop["combinedMessageId"] = combinedId;
    record.body["extraProp"] = prop.dump();
    return true;
}

// Gives one batch of a message synchronisation run. beginTime 0 starts a run at lastSynchTime; a
// later batch passes the time and id at which the previous one ended.
json TqDevMessages::syncBatch(Request& request, const TqDevSession& session,
                              std::int64_t lastSynchTime, std::int64_t batchSize,
                              std::int64_t beginTime, std::int64_t maxId) {
    if (state_.messages == nullptr) {
        return tqDevFailure(kBadSession);
    }
    const std::int64_t limit = std::min(batchSize, kMaxMessageBatch);
    // Held to the end of the method, so rows, receipts, group sizes and read positions all come
    // from the same state of the database.
    const TqDevReadTransaction snapshot(state_.store->db());
    // A run starts with what changed after its sync time; its next batches
    // continue after the previous batch's last change (time, then id).
    const bool continuing = beginTime > 0;
    // Rows are ordered by change time, then id. Continuing from (1000, 57) still gives row 58
    // changed at 1000; a new run from 1000 uses the highest possible id and so skips everything
    // changed at 1000.
    const std::int64_t from = continuing ? beginTime : lastSynchTime;
    auto rows =
        state_.messages->changedSince(session.orgId, session.userId, from,
                                      continuing ? maxId : std::numeric_limits<std::int64_t>::max(),
                                      limit + 1, lastSynchTime > 0);
    // The extra row only shows that there is more. With a limit of 200 and 201 rows read, the last
    // is dropped again and its change time reported; 0 means the run is complete.
    const bool more = static_cast<std::int64_t>(rows.size()) > limit;
    const std::int64_t beyond = more ? rows.back().changed : 0;
    if (more) {
        rows.pop_back();
    }
    const std::string& domain = request.org->domain;
    json commands = json::array();
    // Dialogs seen in this batch, used below to pick the read positions that go with it.
    std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> dialogs;
    ViewMemo memo;
    // The receipts of the user's own messages in one read, not one per row.
    std::int64_t firstOwn = std::numeric_limits<std::int64_t>::max();
    std::int64_t lastOwn = std::numeric_limits<std::int64_t>::min();
    for (const auto& row : rows) {
        // The range starts inverted, so a batch without own messages leaves firstOwn above lastOwn
        // and no query is made.
        if (row.senderId == session.userId) {
            firstOwn = std::min(firstOwn, row.serverId);
            lastOwn = std::max(lastOwn, row.serverId);
        }
    }
    // Even an empty map counts as loaded, which keeps view from asking the store for each message.
    // The range may also cover other people's messages; their counts are simply not looked up.
    memo.receipts = firstOwn <= lastOwn ? state_.messages->receiptCounts(firstOwn, lastOwn)
                                        : std::map<std::int64_t, std::int64_t>{};
    for (auto& row : rows) {
        dialogs.insert({row.peerLow, row.peerHigh, row.qunId});
        // Taken before the row is handed over to view as an rvalue.
        const std::int64_t serverId = row.serverId;
        const bool removed = row.removed;
        // Action 1 tells the client to remove the message and 0 to add or update it; a removed row
        // still carries its full message.
        commands.push_back({{"action", removed ? 1 : 0},
                            {"clientRecId", serverId},
                            {"serverRecId", serverId},
                            {"recordDomain", domain},
                            {"userMessage", view(std::move(row), session.userId, memo)}});
    }
    // The read positions of the dialogs this batch touches.
    json read = json::array();
    // The store gives the positions of all the user's dialogs, so those this batch does not touch
    // are filtered out.
    for (const auto& position : state_.messages->readPositions(session.orgId, session.userId)) {
        const auto& d = position.dialog;
        if (dialogs.count({d.peerLow, d.peerHigh, d.qunId}) != 0) {
            read.push_back({{"dialogId", dialogIdFor(d, session.userId, domain)},
                            {"lastReadMessageId", position.lastRead}});
        }
    }
    // Reading the last row here still works because view took only its body. With no rows the
    // starting time is returned, so the client's sync time stays where it was.
    return tqDevSuccess({{"serverSynchTime", rows.empty() ? from : rows.back().changed},
                         {"synchUserMessageCmds", std::move(commands)},
                         {"dialogBeenReadList", std::move(read)},
                         {"lastSynchTimeServer", beyond}});
}

// Serves both directions: before selects messages older than the given id, otherwise newer ones.
json TqDevMessages::history(const Caller& caller, const json& body, bool before) {
    const auto dialogId = textMember(body, "dialogId");
    const auto position = tqDevInteger(body, "userMessageId", true);
    // A missing type means 0, all messages, while one that is present but not a valid number
    // leaves this empty and is refused below.
    const auto type = body.contains("type") ? tqDevInteger(body, "type", true) : std::int64_t{0};
    const auto count = tqDevInteger(body, "count", true);
    const std::string kind = textMember(body, "attachmentType").value_or("");
    if (!dialogId || !position || !type || *type > 1 || !count || *count < 1 ||
        (*type == 1 && kind != "image" && kind != "doc")) {
        return tqDevFailure(kBadRequest);
    }
    const auto dialog = dialogOf(caller, *dialogId);
    if (!dialog) {
        return tqDevFailure(kNoSuchDialog);
    }
    json messages = json::array();
    ViewMemo memo;
    // A count above the bound is cut, not refused: 800 gives up to 500 older or 200 newer
    // messages. The attachment kind is passed on for type 1 only and otherwise ignored.
    for (auto& message : state_.messages->page(
             *dialog, *position, before, std::min(*count, before ? kMaxOlderPage : kMaxNewerPage),
             *type == 1 ? kind : std::string())) {
        // One viewer and one dialog, so the memo saves looking up the sender, group size and read
        // position for each message.
        messages.push_back(view(std::move(message), caller.user.userId, memo));
    }
    return tqDevSuccess({{"userMessages", std::move(messages)}});
}

// Shared start of the requests that name messages of one dialog. Returns the refusal to send, or
// nullopt with out filled; on a refusal out is left alone. Whether each id exists and lies in the
// dialog is for the caller to check.
std::optional<json> TqDevMessages::readIdsInDialog(const Caller& caller, const json& body,
                                                   IdsInDialog& out) {
    const auto dialogId = textMember(body, "dialogId");
    auto list = tqDevIdList(body, "userMessageIdList", true, kMaxMessageIds);
    if (!dialogId || !list) {
        return tqDevFailure(kBadRequest);
    }
    const auto dialog = dialogOf(caller, *dialogId);
    if (!dialog) {
        return tqDevFailure(kNoSuchDialog);
    }
    out = {*dialog, std::move(*list)};
    return std::nullopt;
}

json TqDevMessages::deleteQunMessages(const Caller& caller, const json& body) {
    IdsInDialog request;
    if (auto refusal = readIdsInDialog(caller, body, request)) {
        return *refusal;
    }
    if (!request.dialog.isGroup()) {
        return tqDevFailure(kNoSuchDialog);
    }
    // Only the author deletes, and all or nothing.
    for (const auto id : request.ids) {
        const auto message = state_.messages->message(id);
        // An id that belongs to another dialog is answered like one that does not exist.
        if (!message || message->removed || keyOf(*message) != request.dialog) {
            return tqDevFailure(kNoSuchMessage);
        }
        if (message->senderId != caller.user.userId) {
            return tqDevFailure(kNotAllowed);
        }
    }
    // One time for the whole request, so the deletions stand together in the synchronisation
    // order. Nothing is written until the loop above has passed every id.
    const auto time = TqClock::shared().wallMillis();
    for (const auto id : request.ids) {
        state_.messages->markRemoved(id, time);
    }
    // No push goes out here, unlike in revoke; other clients learn of the deletion from their next
    // synchronisation.
    return tqDevSuccess();
}

json TqDevMessages::revoke(const Caller& caller, const json& body) {
    const auto id = tqDevInteger(body, "messageId", true);
    if (!id) {
        return tqDevFailure(kBadRequest);
    }
    const auto message = state_.messages->message(*id);
    // Read once and used twice: to check the caller and as the list of those to notify.
    const auto members =
        message ? state_.messages->membersOf(keyOf(*message)) : std::vector<std::int64_t>{};
    // Someone outside the dialog gets the same answer as for an unknown id; only members learn
    // that the message exists but is not theirs to revoke.
    if (!message || message->removed || message->orgId != caller.org.orgId ||
        !contains(members, caller.user.userId)) {
        return tqDevFailure(kNoSuchMessage);
    }
    if (message->senderId != caller.user.userId) {
        return tqDevFailure(kNotAllowed);
    }
    state_.messages->markRemoved(*id, TqClock::shared().wallMillis());
    const std::string recordDomain = message->body.value("recordDomain", caller.org.domain);
    // The body is the same for everyone. The author's other devices are notified too, since the
    // author is among the members.
    pushTo(members, caller.org.domain, caller.connectionId, kNotifyRevokeMessage,
           [&](std::int64_t) {
               return json{{"messageId", *id}, {"recordDomain", recordDomain}};
           });
    return tqDevSuccess();
}

// --- Dialogs ------------------------------------------------------------------

json TqDevMessages::setTop(const Caller& caller, const json& body, bool pinned) {
    // Pins or unpins a dialog for the caller alone. dialogOf has to accept the id first, so a pin
    // cannot be set on a dialog the caller is not part of.
    const auto dialogId = textMember(body, "dialogId");
    if (!dialogId) {
        return tqDevFailure(kBadRequest);
    }
    const auto dialog = dialogOf(caller, *dialogId);
    if (!dialog) {
        return tqDevFailure(kNoSuchDialog);
    }
    // Unpinning is stored as a change with pinned false, which lets syncTopDialog report it to
    // other devices.
    state_.messages->setTop(caller.org.orgId, caller.user.userId, *dialogId, pinned,
                            TqClock::shared().wallMillis());
    // The record is built after the write, so its topFlag and topTime already show the new pin.
    return pinned ? tqDevSuccess({{"userDialog", dialogRecord(caller, *dialog)}}) : tqDevSuccess();
}

json TqDevMessages::syncTopDialog(const Caller& caller, const json& body) {
    const auto since = tqDevInteger(body, "lastSynchTime", true);
    if (!since) {
        return tqDevFailure(kBadRequest);
    }
    json commands = json::array();
    std::int64_t latest = 0;
    for (const auto& top :
         state_.messages->topChangedSince(caller.org.orgId, caller.user.userId, *since)) {
        // Counted for skipped rows as well: a pin on a group the user has since left gives no
        // command, yet the sync time still moves past it.
        latest = std::max(latest, top.changed);
        if (const auto dialog = dialogOf(caller, top.dialogId)) {
            // Here 0 means pinned and 1 unpinned, so the flag is turned round.
            commands.push_back({{"action", top.pinned ? 0 : 1},
                                {"serverRecId", top.rowId},
                                {"userDialog", dialogRecord(caller, *dialog)}});
        }
    }
    // When nothing changed, the current time is given as the next starting point.
    return tqDevSuccess(
        {{"synchTopDialogCmds", std::move(commands)},
         {"serverSynchTime", latest != 0 ? latest : TqClock::shared().wallMillis()}});
}

// Ids that do not lead to a dialog of the caller are left out, so the answer can be shorter than
// the list; an entry that is not a string refuses the whole request.
json TqDevMessages::queryUserDialog(const Caller& caller, const json& body) {
    // The key is spelled this way in the request; correcting it here would make the lookup miss.
    const auto list = body.find("userDiaglogIdList");
    if (list == body.end() || !list->is_array() || list->size() > kMaxMessageIds) {
        return tqDevFailure(kBadRequest);
    }
    json records = json::array();
    for (const auto& id : *list) {
        if (!id.is_string()) {
            return tqDevFailure(kBadRequest);
        }
        if (const auto dialog = dialogOf(caller, id.get<std::string>())) {
            records.push_back(dialogRecord(caller, *dialog));
        }
    }
    return tqDevSuccess({{"userDialogList", std::move(records)}});
}

// The permanent dialogs are the caller's groups; dialogs between two people are not listed.
json TqDevMessages::queryPermanentDialogIds(const Caller& caller) {
    json list = json::array();
    for (const auto& group : state_.messages->groupsOf(caller.org.orgId, caller.user.userId)) {
        list.push_back(CoreUtils::dialogIdWithGroupId(static_cast<std::uint64_t>(group.qunId),
                                                      caller.org.domain));
    }
    return tqDevSuccess(
        {{"dialogIdList", std::move(list)}, {"serverSynchTime", TqClock::shared().wallMillis()}});
}

json TqDevMessages::markDialogBeenRead(const Caller& caller, const json& body) {
    const auto dialogId = textMember(body, "dialogId");
    const auto last = tqDevInteger(body, "lastReadMessageId", true);
    if (!dialogId || !last) {
        return tqDevFailure(kBadRequest);
    }
    const auto dialog = dialogOf(caller, *dialogId);
    if (!dialog) {
        return tqDevFailure(kNoSuchDialog);
    }
    // The position pushed is the one the store holds afterwards, not the one requested: a late 90
    // after 120 sends 120, so no device is moved back.
    const auto position = state_.messages->setReadPosition(
        caller.org.orgId, caller.user.userId, *dialog, *last, TqClock::shared().wallMillis());
    // The user's other devices move their read position too.
    pushTo({caller.user.userId}, caller.org.domain, caller.connectionId, kNotifyDialogBeenRead,
           [&](std::int64_t) {
               return json{{"dialogId", *dialogId}, {"lastReadMessageId", position}};
           });
    return tqDevSuccess();
}

// Gives the positions of all the caller's dialogs, where syncBatch gives only those its rows
// touch.
json TqDevMessages::queryDialogBeenRead(const Caller& caller) {
    json list = json::array();
    for (const auto& position :
         state_.messages->readPositions(caller.org.orgId, caller.user.userId)) {
        list.push_back(
            {{"dialogId", dialogIdFor(position.dialog, caller.user.userId, caller.org.domain)},
             {"lastReadMessageId", position.lastRead}});
    }
    return tqDevSuccess({{"dialogBeenReadList", std::move(list)},
                         {"serverSynchTime", TqClock::shared().wallMillis()}});
}

// --- Receipts -----------------------------------------------------------------

json TqDevMessages::modifyMessageBeenRead(const Caller& caller, const json& body) {
    // Records that the caller has read the listed messages and tells their authors. Ids that do
    // not qualify are skipped without failing the request.
    IdsInDialog request;
    if (auto refusal = readIdsInDialog(caller, body, request)) {
        return *refusal;
    }
    const auto& list = request.ids;
    const auto& dialog = request.dialog;
    // What each author learns: the new counts of their messages.
    std::map<std::int64_t, json> bySender;
    for (const auto id : list) {
        const auto message = state_.messages->message(id);
        // addReceipt comes last because it writes: the tests before it keep receipts off removed
        // messages, those of other dialogs and the caller's own. It is false for a receipt that
        // exists already, so a repeated id does not notify the author twice.
        if (!message || message->removed || keyOf(*message) != dialog ||
            message->senderId == caller.user.userId ||
            !state_.messages->addReceipt(id, caller.user.userId)) {
            continue;
        }
        // Viewed as the author, because readStatus is part of own messages only and the dialog id
        // differs by side. The new receipt is already in the count.
        const json seen = view(*message, message->senderId);
        // A new map entry starts as null and becomes an array with its first push_back.
        bySender[message->senderId].push_back({{"dialogId", seen["dialogId"]},
                                               {"messageUniId", id},
                                               {"readStatus", seen["readStatus"]}});
    }
    // One push per author, however many of their messages were read. The except of 0 reaches all
    // of the author's connections.
    for (const auto& entry : bySender) {
        const json body = {{"messageReadItemList", entry.second}};
        pushTo({entry.first}, caller.org.domain, 0, kNotifyMessageUnreadCount,
               [&body](std::int64_t) { return body; });
    }
    return tqDevSuccess();
}

json TqDevMessages::queryMessageUnreadCount(const Caller& caller, const json& body) {
    IdsInDialog request;
    if (auto refusal = readIdsInDialog(caller, body, request)) {
        return *refusal;
    }
    const auto& list = request.ids;
    const auto& dialog = request.dialog;
    json items = json::array();
    for (const auto id : list) {
        const auto message = state_.messages->message(id);
        // Unknown ids and those of other dialogs are left out, so the client has to match the
        // answers by itemName and not by position.
        if (!message || keyOf(*message) != dialog) {
            continue;
        }
        // Viewing as the sender makes sure that readStatus is there to be read below.
        const json seen = view(*message, message->senderId);
        items.push_back({{"itemName", id}, {"itemValue", seen["readStatus"]}});
    }
    return tqDevSuccess({{"dataItemList", std::move(items)}});
}

// Gives one page of a merged record, with pages counted from 1, along with the names of its
// senders and the record's title.
json TqDevMessages::queryCombinedMessage(const Caller& caller, const json& body) {
    const auto combinedId = tqDevInteger(body, "combinedMessageId", true);
    const auto pageNo = tqDevInteger(body, "pageNo", true);
    const auto pageSize = tqDevInteger(body, "pageSize", true);
    // The bound on pageNo, together with the capped page size, keeps the offset below 100 million,
    // so the multiplication cannot overflow.
    if (!combinedId || !pageNo || *pageNo < 1 || !pageSize || *pageSize < 1 || *pageNo > 1000000) {
        return tqDevFailure(kBadRequest);
    }
    const auto dialog = state_.messages->combinedDialog(*combinedId);
    // A record of another organisation is answered as unknown; one of the same organisation whose
    // dialog the caller is not in is answered as not allowed.
    if (!dialog || dialog->orgId != caller.org.orgId) {
        return tqDevFailure(kNoSuchMessage);
    }
    if (!contains(state_.messages->membersOf(*dialog), caller.user.userId)) {
        return tqDevFailure(kNotAllowed);
    }
    // Capped before the offset is worked out: page 3 with a requested size of 500 gives messages
    // 200 to 299, right after page 2.
    const std::int64_t size = std::min(*pageSize, kMaxCombinedPage);
    json messages = json::array();
    json infos = json::object();
    for (const auto& item :
         state_.messages->combinedPage(*combinedId, (*pageNo - 1) * size, size)) {
        json message = item.body;
        const std::string sender = uniIdOf(item.senderId);
        // Puts back the members that keepMergedRecord took out, now from this reader's side.
        message["sender"] = sender;
        message["direction"] = item.senderId == caller.user.userId ? 1 : 2;
        message["sendingState"] = 0;
        message["beenRead"] = 1;
        messages.push_back(std::move(message));
        // Each sender found among the users is entered once per page, under the same uni id the
        // messages carry.
        if (const auto user = state_.store->userById(item.senderId);
            user && !infos.contains(sender)) {
            // The name and picture joined as the client's record rows read them.
            infos[sender] = user->name + "|";
        }
    }
    // Its title under "title", as the record bubble reads it.
    if (const auto title = state_.messages->combinedTitle(*combinedId); !title.empty()) {
        // The title shares the object with the senders' names and is written last.
        infos["title"] = title;
    }
    return tqDevSuccess({{"userMessages", std::move(messages)}, {"userInfos", std::move(infos)}});
}

// --- Control API --------------------------------------------------------------

std::optional<TqDevHttpResponse> TqDevMessages::control(const TqDevHttpRequest& request,
                                                        const std::vector<std::string>& parts,
                                                        const json& body) {
    // An empty result means the path is not one of this area's. Push settings and resending come
    // first because they work without a message store.
    const std::string& method = request.method;
    if (parts.size() == 1 && parts[0] == "message-pushes") {
        if (method == "PUT") {
            TqDevFields fields(body);
            const auto batch = fields.integer("batch", 0, 100);
            // The values read so far may be used only after this check.
            if (!fields.ok()) {
                return fields.refusal();
            }
            pushBatch_ = static_cast<std::size_t>(batch);
            // Messages gathered under the old batch size are dropped, not pushed; they remain in
            // the store.
            held_.clear();
        } else if (method != "GET") {
            return tqDevHttpError(405, "GET or PUT");
        }
        return TqDevHttpResponse{200, {{"batch", pushBatch_}}};
    }
    if (parts.size() == 3 && parts[0] == "pushes" && parts[2] == "resend" && method == "POST") {
        // The path part is parsed as JSON and wrapped so that tqDevInteger can check it like a
        // member of a request.
        const json holder = {{"id", json::parse(parts[1], nullptr, false)}};
        const auto id = tqDevInteger(holder, "id", true);
        const auto found = std::find_if(
            state_.pushes.begin(), state_.pushes.end(),
            [&](const TqDevPush& p) { return id && p.id == static_cast<std::uint64_t>(*id); });
        if (found == state_.pushes.end()) {
            return tqDevHttpError(404, "no such push");
        }
        if (found->acknowledged) {
            return tqDevHttpError(409, "the push was acknowledged");
        }
        // The peer entry does not keep the connection alive, so the connection may have ended
        // although the entry is still there.
        const auto peer = state_.peers.find(found->connectionId);
        auto connection = peer != state_.peers.end() ? peer->second.connection.lock() : nullptr;
        if (!connection) {
            return tqDevHttpError(409, "its connection is gone");
        }
        // The repeat is a push of its own, and the answer gives its id and seq so that the caller
        // can follow it.
        const TqDevPush again = protocol_.push(connection, found->command, found->body);
        return TqDevHttpResponse{200, {{"id", again.id}, {"seq", again.seq}}};
    }
    if (parts.size() == 2 && parts[0] == "articles" && parts[1] == "messages" && method == "POST" &&
        state_.articles != nullptr) {
        // {"domain", "from", "article", "dialogId", "messageType"}: a message
        // whose link leads to the description, sent as POST /messages sends.
        TqDevFields fields(body);
        const std::string name = fields.text("article", true);
        const std::string dialogId = fields.text("dialogId", true);
        const auto messageType = fields.integer("messageType", 1, 2);
        if (!fields.ok()) {
            return fields.refusal();
        }
        // The link points at the resource server on this machine, at the port it was given.
        auto userMessage = state_.articles->userMessage(
            name, "https://127.0.0.1:" + std::to_string(state_.resourceServerPort));
        if (!userMessage) {
            return tqDevRefusal("article", "\"article\" names a description of the fixtures");
        }
        (*userMessage)["dialogId"] = dialogId;
        (*userMessage)["messageType"] = messageType;
        // Domain and sender are passed on as given, null when absent; the call below checks them.
        json sent = {{"domain", body.value("domain", json())},
                     {"from", body.value("from", json())},
                     {"userMessage", std::move(*userMessage)}};
        // Calls itself with the path of a plain send, so checks, sending and answer are the same.
        // It lands in the POST branch because the request's method is still POST.
        return control(request, {"messages"}, sent);
    }
    const bool revoking = parts.size() == 2 && parts[0] == "messages" && parts[1] == "revoke";
    if (!revoking && (parts.size() != 1 || parts[0] != "messages")) {
        return std::nullopt;
    }
    if (state_.messages == nullptr) {
        return tqDevHttpError(409, "no message store");
    }
    if (revoking) {
        if (method != "POST") {
            return tqDevHttpError(405, "POST");
        }
        return revokeAs(body);
    }
    // A missing parameter reads as an empty string.
    const auto query = [&](const char* key) {
        const auto found = request.query.find(key);
        return found == request.query.end() ? std::string() : found->second;
    };
    if (method == "GET") {
        // ?domain=…&dialog=Qun-5001@… or ?domain=…&dialog=20001:20002
        const auto org = state_.store->organisation(query("domain"));
        const std::string dialog = query("dialog");
        if (!org) {
            return tqDevRefusal("domain", "\"domain\" names an organisation");
        }
        TqDevDialogKey key{org->orgId, 0, 0, 0};
        std::string domain;
        if (dialog.rfind("Qun-", 0) == 0) {
            key.qunId = static_cast<std::int64_t>(CoreUtils::groupIdFromDialogId(dialog, domain));
        } else if (const auto colon = dialog.find(':'); colon != std::string::npos) {
            // atoll gives 0 for text that does not start with a number, which the check below then
            // refuses. The order of the two ids does not matter: 20002:20001 gives low 20001 and
            // high 20002.
            const auto a = std::atoll(dialog.substr(0, colon).c_str());
            const auto b = std::atoll(dialog.substr(colon + 1).c_str());
            key.peerLow = std::min(a, b);
            key.peerHigh = std::max(a, b);
        }
        if (key.qunId == 0 && key.peerLow == 0) {
            return tqDevRefusal("dialog", "\"dialog\" is Qun-<id>@<domain> or <userId>:<userId>");
        }
        json list = json::array();
        // Shows the rows as stored, with removed messages included and marked, and without any
        // reader's direction or read marks.
        for (const auto& message : state_.messages->dialogMessages(key)) {
            list.push_back({{"serverId", message.serverId},
                            {"sender", uniIdOf(message.senderId)},
                            {"sendTime", message.sendTime},
                            {"changed", message.changed},
                            {"removed", message.removed},
                            {"contentType", message.contentType},
                            {"body", message.body}});
        }
        return TqDevHttpResponse{200, {{"messages", std::move(list)}}};
    }
    if (method == "POST") {
        // {"domain", "from": userId, "userMessage": {...}}: sent as that user.
        TqDevFields fields(body);
        const std::string domain = fields.text("domain", true);
        // Any integer passes here; whether it names a member is decided by controlCaller.
        const auto from = fields.integer("from", std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max());
        const json& userMessage = fields.object("userMessage", true);
        // The members the server reads, by the types a client sends them.
        TqDevFields message(userMessage, "userMessage.");
        message.integer("messageType", 1, 2);
        message.text("dialogId", true);
        message.integer("contentType", std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max());
        for (const char* key : {"message", "clientRecordId", "mimeType"}) {
            message.text(key);
        }
        // Hands the findings on the inner object to the outer reader, whose ok and refusal then
        // speak for both.
        fields.take(message);
        if (!fields.ok()) {
            return fields.refusal();
        }
        const auto caller = controlCaller(domain, from);
        if (const auto* refused = std::get_if<TqDevHttpResponse>(&caller)) {
            return *refused;
        }
        const json answer = store(std::get<Caller>(caller), userMessage);
        const auto code = answer.value("stateCode", 0);
        // The refusal names the member at fault as closely as the state code allows: an unknown
        // dialog points at dialogId, anything else at the whole message.
        return controlAnswer(code == kNoSuchDialog.code ? "userMessage.dialogId" : "userMessage",
                             "message", answer);
    }
    return tqDevHttpError(405, "GET or POST");
}

// Lets the control interface act as a user without a session. Gives either the caller or the
// refusal to send back, so the result has to be tested before the caller is taken from it.
std::variant<TqDevMessages::Caller, TqDevHttpResponse> TqDevMessages::controlCaller(
    const std::string& domain, std::int64_t from) {
    const auto org = state_.store->organisation(domain);
    if (!org) {
        return tqDevRefusal("domain", "\"domain\" names no organisation");
    }
    const auto user = state_.store->userById(from);
    if (!user || !state_.store->isMember(org->orgId, user->userId)) {
        return tqDevRefusal("from", "\"from\" is the user id of a member of the organisation");
    }
    // No connection of its own: every connection of the dialog's members
    // hears what it does.
    return Caller{*org, *user, 0};
}

// Goes through the same revoke as a client's command, so the given user has to be the message's
// author, and the members are notified.
TqDevHttpResponse TqDevMessages::revokeAs(const json& body) {
    // {"domain", "from": userId, "messageId": serverId}: revoked as that user.
    TqDevFields fields(body);
    const std::string domain = fields.text("domain", true);
    const auto from = fields.integer("from", std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max());
    const auto messageId = fields.integer("messageId", 1, std::numeric_limits<std::int64_t>::max());
    if (!fields.ok()) {
        return fields.refusal();
    }
    const auto caller = controlCaller(domain, from);
    if (const auto* refused = std::get_if<TqDevHttpResponse>(&caller)) {
        return *refused;
    }
    return controlAnswer("messageId", "revoke",
                         revoke(std::get<Caller>(caller), {{"messageId", messageId}}));
}

// Turns the answer of a client command into an HTTP one: state 0, or no state at all, gives 200
// with the answer as it is; any other state becomes a refusal that names the given field.
TqDevHttpResponse TqDevMessages::controlAnswer(const std::string& field, const std::string& what,
                                               const json& answer) {
    const auto code = answer.value("stateCode", 0);
    if (code == 0) {
        return TqDevHttpResponse{200, answer};
    }
    TqDevHttpResponse refused =
        tqDevRefusal(field, "the " + what + " was refused with state " + std::to_string(code) +
                                " (" + answer.value("stateDesc", std::string()) + ")");
    // The full answer goes along, so a caller can read the state code without taking it from the
    // text.
    refused.body["answer"] = answer;
    return refused;
}
