#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Group/TqModelGroup.h"

class TqPlatMgr;

// The one road by which group data reaches an organisation's store: the
// group pushes, the answers of the group requests, the synchronisation of
// groups and the removal of a group conversation all write through it. Each
// call writes all its rows in one transaction and then announces them on
// the main thread ("NFCUpdateConversation" with update 6, "NFCUpdateGroup",
// "NFCModifyGroupMembers", "NFCRemoveConversation"; object the domain), so
// that observers always read committed data; a call whose transaction
// rolled back announces nothing.
//
// Calls are synchronous and may come from any queue; the database's write
// queue orders them. A domain whose store is not open gets nothing written
// and nothing posted.
class TqGroupStore {
public:
    // The own user id of the organisation of a domain (nothing when no
    // account of that domain exists).
    using OwnUserLookup = std::function<std::optional<std::string>(const std::string& domain)>;

    TqGroupStore(TqPlatMgr& platMgr, OwnUserLookup ownUser);

    // New or changed groups, with their members, invited units and
    // conversation entries; each entry's group carries the own user's
    // do-not-disturb value (-1 when no member row gave it). True when
    // committed (or nothing to write).
    bool dealAddGroups(const std::vector<TqModelGroup>& groups, const std::string& domain) const;
    // Changed group data (no row is made for a group not stored; its marks
    // stay) and its conversation entry; "type" is passed on when non-empty.
    // Posted only when committed; true then.
    bool dealUpdateGroup(const TqModelGroup& group, const std::string& domain,
                         const std::string& type) const;
    // Groups with their members, conversations, messages and media. True
    // when committed (or nothing to remove).
    bool dealRemoveGroups(const std::vector<std::string>& dialogIds,
                          const std::string& domain) const;
    // Users who left or were removed keep their rows, marked removed; when
    // the own user is among them the whole group goes instead. Posted only
    // when committed; true then (or nothing to write).
    bool dealRemoveQunMembers(const std::vector<std::string>& userUniIds,
                              const std::string& dialogId, const std::string& domain) const;
    // Added or changed members; one without a dialog id is stored under
    // `dialogId`. Posted only when committed; true then (or nothing to
    // write).
    bool dealModifyQunMembers(std::vector<TqModelGroupMember> members, const std::string& dialogId,
                              const std::string& domain) const;

    std::optional<std::string> ownUserUniId(const std::string& domain) const {
        return ownUser_ ? ownUser_(domain) : std::nullopt;
    }

private:
    TqPlatMgr& platMgr_;
    OwnUserLookup ownUser_;
};
