/*
 * Lists the fields each contact answer takes from its body by name; both delete answers list none,
 * and so add nothing to the base class.
 */
#include "TqProtocol/Contact/TqContactResponses.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespQueryContactList, contactList, serverSynchTime);
TQ_JSON_FIELDS(TqRespDeleteContact);
TQ_JSON_FIELDS(TqRespInviteContactByMobile, invitation);
TQ_JSON_FIELDS(TqRespInviteContactByUserUniId, invitation);
TQ_JSON_FIELDS(TqRespAcceptContactInvitation, contact);
TQ_JSON_FIELDS(TqRespQueryContactInvitationList, invitationList, lastReadTime, serverSynchTime);
TQ_JSON_FIELDS(TqRespDeleteContactInvitation);
TQ_JSON_FIELDS(TqRespMarkInvitationsBeenRead, serverTime);
