#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqDevArea.h"
#include "TqDevContactStore.h"
#include "TqDevHttp.h"

// The contact area of the dev server, kept in the contact store: contact
// lists (2115, 2119), invitations by mobile number or user id (2121, 2122),
// accepting (2123), the invitation list (2126), removing an invitation
// (2127) and the read time (2130). There are no contact notifications: the
// other side's clients are asked to synchronise instead (4201 with
// synchType 8 for a new invitation, 1 for a new contact). State queue only.
class TqDevContacts {
public:
    using json = nlohmann::ordered_json;

    TqDevContacts(TqDevState& state, TqDevProtocol& protocol);

    // The answer to a request of this area; nothing for any other command.
    std::optional<json> handle(TqDevProtocol::Request& request);

    // GET /contacts?domain=D&userId=U: that user's contacts and invitations
    // as the client would get them; POST /contacts/invitations seeds an
    // invitation of any status; nothing for other paths.
    std::optional<TqDevHttpResponse> control(const TqDevHttpRequest& request,
                                             const std::vector<std::string>& parts);

    // A contact of the organisation's list in its wire form (2115, and the
    // server search's contact hits).
    json contactView(const TqDevOrg& org, const TqDevContact& contact);

private:
    json queryContactList(const TqDevCaller& caller);
    json deleteContact(const TqDevCaller& caller, const json& body);
    json inviteByMobile(const TqDevCaller& caller, const json& body);
    json inviteByUserUniId(const TqDevCaller& caller, const json& body);
    json accept(const TqDevCaller& caller, const json& body);
    json queryInvitationList(const TqDevCaller& caller);
    json deleteInvitation(const TqDevCaller& caller, const json& body);
    json markRead(const TqDevCaller& caller, const json& body);
    // {"domain", "from", "to" or "mobile" (with "name"), "status", "message"}.
    TqDevHttpResponse seedInvitation(const TqDevHttpRequest& request);

    // An invitation to `invitee` (a user, or nothing for a mobile number
    // without an account); `mutual` accepts at once when the invitee had
    // invited the caller.
    json invite(const TqDevCaller& caller, const std::optional<TqDevUser>& invitee,
                const std::string& mobile, const std::string& name, const std::string& message,
                bool mutual);
    // The invitation, visible to the caller, or nothing.
    std::optional<TqDevInvitation> visibleInvitation(const TqDevCaller& caller, const json& body);
    bool isInvitee(const TqDevInvitation& invitation, const TqDevUser& user) const;
    // Makes the two contacts of an accepted invitation; the invitee's one.
    TqDevContact connect(TqDevInvitation& invitation, std::int64_t inviteeId, std::int64_t now);

    json invitationView(const TqDevOrg& org, const TqDevInvitation& invitation,
                        std::int64_t viewerId);
    // A member's job title and department path ("company-department-…").
    std::pair<std::string, std::string> membership(std::int64_t orgId, std::int64_t userId);

    TqDevState& state_;
    TqDevProtocol& protocol_;
};
