/*
 * Lists the fields each contact request adds to its JSON body; an entry with the class name alone
 * adds none of its own.
 */
#include "TqProtocol/Contact/TqContactPackets.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclQueryContactList);
TQ_JSON_FIELDS(TqPtclDeleteContact, contactId);
TQ_JSON_FIELDS(TqPtclInviteContactByMobile, name, mobile, messgae);
TQ_JSON_FIELDS(TqPtclInviteContactByUserUniId, name, photoResId, userUniId, messgae);
TQ_JSON_FIELDS(TqPtclAcceptContactInvitation, invitationId);
TQ_JSON_FIELDS(TqPtclQueryContactInvitationList);
TQ_JSON_FIELDS(TqPtclDeleteContactInvitation, invitationId);
TQ_JSON_FIELDS(TqPtclMarkInvitationsBeenRead, maxModifyTime);
