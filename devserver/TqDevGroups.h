#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqDevArea.h"
#include "TqDevGroupStore.h"
#include "TqDevHttp.h"
#include "TqDevProtocol.h"

// The group area of the dev server, kept in the group store: creating
// groups (9101), adding (9102) and removing (9104) members, leaving (9103),
// changing the group's data (9105), dismissing (9106), the user's mute
// setting (9109), assistants (9110), member records (9112), silencing
// (9118), handing over (9120), groups by id (9123), a group message's
// readers (9130) and the group batches of the synchronisation (4106). Each
// change reaches the group's other logged-in members as its notification
// (9201 to 9208). It reads the client's bodies as plain JSON. State queue
// only.
class TqDevGroups {
public:
    using json = nlohmann::ordered_json;
    using Request = TqDevProtocol::Request;

    TqDevGroups(TqDevState& state, TqDevProtocol& protocol);

    // The answer to a request of this area; nothing for any other command.
    std::optional<json> handle(Request& request);

    // One group batch of the synchronisation from the stored groups: the
    // user's groups changed after `beginTime` (or `lastSynchTime` in a
    // run's first batch), in change order; the server says when the
    // sequence is complete.
    json syncBatch(Request& request, const TqDevSession& session, std::int64_t lastSynchTime,
                   std::int64_t batchSize, std::int64_t beginTime);

    // The area's control routes (see the README); nothing for other paths.
    std::optional<TqDevHttpResponse> control(const TqDevHttpRequest& request,
                                             const std::vector<std::string>& parts);

private:
    using Caller = TqDevCaller;
    // The group a request names, with the caller's own membership.
    struct Target {
        TqDevGroup group;
        TqDevGroupMember me;
    };

    json create(const Caller& caller, const json& body);
    json addMembers(const Caller& caller, const json& body);
    json exit(const Caller& caller, const json& body);
    json removeMembers(const Caller& caller, const json& body);
    json modify(const Caller& caller, const json& body);
    json dismiss(const Caller& caller, const json& body);
    json updateData(const Caller& caller, const json& body);
    json setManagers(const Caller& caller, const json& body);
    json queryMembers(const Caller& caller, const json& body);
    json gag(const Caller& caller, const json& body);
    json transferOwner(const Caller& caller, const json& body);
    json queryList(const Caller& caller, const json& body);
    json readers(const Caller& caller, const json& body);

    // The group of the body's "qunId" kept by this server, not dismissed,
    // with the caller a current member: nothing, with `out` filled, or the
    // refusal to answer.
    std::optional<json> target(const Caller& caller, const json& body, Target& out,
                               const char* idKey = "qunId");
    // target(), then the user ids the body lists under `idsKey` into `ids`;
    // a list that is no list of texts is a bad request.
    std::optional<json> targetAndIds(const Caller& caller, const json& body, const char* idsKey,
                                     Target& out, std::vector<std::string>& ids);
    // Users of the organisation by their ids; nothing when one is unknown.
    std::optional<std::vector<TqDevGroupMember>> usersOf(const Caller& caller,
                                                         const std::vector<std::string>& ids);
    // Adds (or brings back) users as members; answers those that joined.
    std::vector<TqDevGroupMember> join(const TqDevGroup& group, std::vector<TqDevGroupMember> users,
                                       const std::string& inviter, std::int64_t stamp);
    // Stores invited units and answers their users.
    std::vector<TqDevGroupMember> inviteUnits(const Caller& caller, std::int64_t qunId,
                                              const json& units, std::int64_t now);

    // The group and member records as the client reads them.
    json qunJson(const TqDevGroup& group, const std::string& domain, bool withMembers);
    json memberJson(const TqDevGroupMember& member, const std::string& domain);

    // Pushes to every session connection of the group's current members
    // (and of `others`) on the organisation's server, except `except`.
    void pushToGroup(const TqDevGroup& group, const std::vector<std::int64_t>& others,
                     const std::string& domain, std::uint64_t except, std::uint32_t command,
                     const json& body);
    // Stamps the group with a change of `stamp` and stores it.
    void touch(TqDevGroup& group, std::int64_t stamp);
    // Stores changed members under one stamp and tells the group (9208).
    void membersChanged(const Caller& caller, TqDevGroup& group,
                        std::vector<TqDevGroupMember> changed);

    TqDevState& state_;
    TqDevProtocol& protocol_;
};
