#pragma once

// The typed answers of the contact area, filled from the answer's body by
// field name. Answers to 2119 and 2127 carry nothing beyond the state.

#include <cstdint>
#include <optional>
#include <vector>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Contact/TqModelContactInvitation.h"

// 2115.
class TqRespQueryContactList : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryContactList, TqRespDataBase);

    // The whole list; nil when the answer has none.
    std::optional<std::vector<TqModelContact>> contactList;
    // Stored as the contact synchronisation time.
    std::int64_t serverSynchTime = 0;
};

// 2119.
class TqRespDeleteContact : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespDeleteContact, TqRespDataBase);
};

// 2121.
class TqRespInviteContactByMobile : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespInviteContactByMobile, TqRespDataBase);

    // The new invitation.
    std::optional<TqModelContactInvitation> invitation;
};

// 2122.
class TqRespInviteContactByUserUniId : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespInviteContactByUserUniId, TqRespDataBase);

    std::optional<TqModelContactInvitation> invitation;
};

// 2123.
class TqRespAcceptContactInvitation : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespAcceptContactInvitation, TqRespDataBase);

    // The new contact.
    std::optional<TqModelContact> contact;
};

// 2126.
class TqRespQueryContactInvitationList : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryContactInvitationList, TqRespDataBase);

    // Every invitation; nil when the answer has none.
    std::optional<std::vector<TqModelContactInvitation>> invitationList;
    // The read time the server knows.
    std::int64_t lastReadTime = 0;
    // Stored as the invitation synchronisation time.
    std::int64_t serverSynchTime = 0;
};

// 2127.
class TqRespDeleteContactInvitation : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespDeleteContactInvitation, TqRespDataBase);
};

// 2130.
class TqRespMarkInvitationsBeenRead : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespMarkInvitationsBeenRead, TqRespDataBase);

    std::int64_t serverTime = 0;
};
