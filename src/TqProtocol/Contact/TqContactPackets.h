#pragma once

// The request packets of the contact area. Each body holds the class's own
// fields under their own names and the base fields the socket pool fills
// in. The invitation text travels as "messgae", spelled as the server
// knows it.

#include <cstdint>
#include <optional>
#include <string>

#include "TqProtocol/Base/TqRequestPackage.h"

// 2115: the whole contact list.
class TqPtclQueryContactList : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryContactList, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2115; }
    TqPtclQueryContactList() : TqRequestPackage(protocolType()) {}
};

// 2119: removes a contact.
class TqPtclDeleteContact : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclDeleteContact, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2119; }
    TqPtclDeleteContact() : TqRequestPackage(protocolType()) {}

    std::uint64_t contactId = 0;
};

// 2121: invites a person by mobile number.
class TqPtclInviteContactByMobile : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclInviteContactByMobile, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2121; }
    TqPtclInviteContactByMobile() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> name;
    std::optional<std::string> mobile;
    // The invitation text.
    std::optional<std::string> messgae;
};

// 2122: invites a person by user id.
class TqPtclInviteContactByUserUniId : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclInviteContactByUserUniId, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2122; }
    TqPtclInviteContactByUserUniId() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> name;
    std::optional<std::string> photoResId;
    std::optional<std::string> userUniId;
    // The invitation text.
    std::optional<std::string> messgae;
};

// 2123: accepts a received invitation.
class TqPtclAcceptContactInvitation : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclAcceptContactInvitation, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2123; }
    TqPtclAcceptContactInvitation() : TqRequestPackage(protocolType()) {}

    std::int64_t invitationId = 0;
};

// 2126: every invitation, sent and received.
class TqPtclQueryContactInvitationList : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryContactInvitationList, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2126; }
    TqPtclQueryContactInvitationList() : TqRequestPackage(protocolType()) {}
};

// 2127: removes an invitation from the user's list.
class TqPtclDeleteContactInvitation : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclDeleteContactInvitation, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2127; }
    TqPtclDeleteContactInvitation() : TqRequestPackage(protocolType()) {}

    std::int64_t invitationId = 0;
};

// 2130: the invitations are read up to a change time.
class TqPtclMarkInvitationsBeenRead : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclMarkInvitationsBeenRead, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2130; }
    TqPtclMarkInvitationsBeenRead() : TqRequestPackage(protocolType()) {}

    std::int64_t maxModifyTime = 0;
};
