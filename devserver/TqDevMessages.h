#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "TqDevHttp.h"
#include "TqDevMessageStore.h"
#include "TqDevProtocol.h"

// The message area of the dev server, kept in the message store: sending
// (5101, fanned out as 5201 to the dialog's other logged-in connections, or
// as 5202 batches while a script asks for them), the message batches of the
// synchronisation from the stored messages (4102), history pages (5104,
// 5105), deleting group messages (5110), pinned dialogs (5114, 5115, 4107),
// dialog records (5117), permanent dialogs (5118), read positions (5116,
// pushed to the user's other connections as 5206; 5119), revoking (5121,
// pushed as 5207), read receipts and counts (5127 with 5208 pushes to the
// senders, 5128) and merged chat records (5129). It reads the client's
// bodies as plain JSON, apart from the client's own classes. State queue only.
class TqDevMessages {
public:
    using json = nlohmann::ordered_json;
    using Request = TqDevProtocol::Request;

    TqDevMessages(TqDevState& state, TqDevProtocol& protocol);

    // The answer to a request of this area; nothing for any other command.
    std::optional<json> handle(Request& request);

    // One message batch of the synchronisation from the stored messages:
    // the user's messages changed after (beginTime or lastSynchTime,
    // maxId), in change order.
    json syncBatch(Request& request, const TqDevSession& session, std::int64_t lastSynchTime,
                   std::int64_t batchSize, std::int64_t beginTime, std::int64_t maxId);

    // Whether an acknowledgement answers this push: for 5201 and 5202 of
    // messages with ids it must name those ids; any other acknowledgement
    // of the same code does.
    static bool acknowledges(const TqDevPush& push, const json& acknowledgement);

    // The area's control routes (see the README); nothing for other paths.
    std::optional<TqDevHttpResponse> control(const TqDevHttpRequest& request,
                                             const std::vector<std::string>& parts,
                                             const json& body);

private:
    // Who asks: the session's user on this organisation's server.
    struct Caller {
        TqDevOrg org;
        TqDevUser user;
        std::uint64_t connectionId = 0;
    };

    json send(const Caller& caller, const json& body);
    json history(const Caller& caller, const json& body, bool before);
    json deleteQunMessages(const Caller& caller, const json& body);
    json setTop(const Caller& caller, const json& body, bool pinned);
    json syncTopDialog(const Caller& caller, const json& body);
    json queryUserDialog(const Caller& caller, const json& body);
    json queryPermanentDialogIds(const Caller& caller);
    json markDialogBeenRead(const Caller& caller, const json& body);
    json queryDialogBeenRead(const Caller& caller);
    json revoke(const Caller& caller, const json& body);
    json modifyMessageBeenRead(const Caller& caller, const json& body);
    json queryMessageUnreadCount(const Caller& caller, const json& body);
    json queryCombinedMessage(const Caller& caller, const json& body);

    // The control API's stand-in for a member's client: that member of the
    // organisation, or the refusal naming the wrong field.
    std::variant<Caller, TqDevHttpResponse> controlCaller(const std::string& domain,
                                                          std::int64_t from);
    TqDevHttpResponse revokeAs(const json& body);
    // A protocol answer as the control API's reply: 200 with it, or a
    // refusal naming `field` with it under "answer".
    static TqDevHttpResponse controlAnswer(const std::string& field, const std::string& what,
                                           const json& answer);

    // A list of message ids of one dialog ("dialogId", "userMessageIdList"):
    // nothing, with `out` filled, or the refusal to answer.
    struct IdsInDialog {
        TqDevDialogKey dialog;
        std::vector<std::int64_t> ids;
    };
    std::optional<json> readIdsInDialog(const Caller& caller, const json& body, IdsInDialog& out);
    // The dialog a user names by its dialog id, when the user is in it.
    std::optional<TqDevDialogKey> dialogOf(const Caller& caller, const std::string& dialogId);
    // The dialog's record as the user sees it (5114, 5117, 4107).
    int dialogTypeOf(const TqDevDialogKey& dialog);
    json dialogRecord(const Caller& caller, const TqDevDialogKey& dialog);
    // What one answer's views look up again for every message of a dialog:
    // the sender's user id, the dialog's id, read position and members.
    // Lives for one answer only (nothing in it changes while it is built).
    struct ViewMemo {
        std::map<std::int64_t, std::string> uniIds;
        std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::string>, std::string>
            dialogIds;
        std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::int64_t> readPositions;
        std::map<std::int64_t, std::int64_t> memberCounts;
        // Read beforehand for a whole answer: the receipt counts of the
        // viewer's own messages (absent: none); else read one by one.
        std::optional<std::map<std::int64_t, std::int64_t>> receipts;
    };
    // The message as `viewerId` sees it: direction, dialog id, read marks.
    json view(const TqDevMessage& message, std::int64_t viewerId);
    // A sent merged record: its messages kept as the record's pages and
    // its id added to the record's extraProp; false for a malformed one.
    bool keepMergedRecord(const Caller& caller, const TqDevDialogKey& dialog, TqDevMessage& record);
    // The same for a message read for this answer alone: its body is moved, not copied.
    json view(TqDevMessage&& message, std::int64_t viewerId, ViewMemo& memo);
    std::string dialogIdFor(const TqDevDialogKey& dialog, std::int64_t viewerId,
                            const std::string& domain);
    std::string uniIdOf(std::int64_t userId);

    // Pushes to every logged-in session connection of `users` on the
    // organisation's server, except the connection `except`.
    void pushTo(const std::vector<std::int64_t>& users, const std::string& domain,
                std::uint64_t except, std::uint32_t command,
                const std::function<json(std::int64_t userId)>& bodyFor);
    // A new message reaches the dialog's other connections: as 5201, or
    // held until a 5202 batch is full.
    void fanOut(const TqDevMessage& message, const std::string& domain, std::uint64_t except);
    // Stores and fans out a message from `caller` (a connection, or the
    // control API with connection 0); the answer of 5101.
    json store(const Caller& caller, const json& userMessage);

    TqDevState& state_;
    TqDevProtocol& protocol_;
    // 0 or 1: one 5201 per message; more: 5202 with that many messages.
    std::size_t pushBatch_ = 0;
    std::map<std::uint64_t, std::vector<json>> held_;  // by connection
};
