/*
 * Ties the invitation's members to their JSON names and reads an invitation from an answer,
 * invitationId by way of its "id" key.
 */
#include "TqProtocol/Contact/TqModelContactInvitation.h"

#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqJsonIdKey.h"

// A member missing from this list, such as unBeenRead, takes no part in the JSON.
TQ_JSON_FIELDS(TqModelContactInvitation, TQ_JSON_FIELD(invitationId).key("id"), userId, direction,
               inviterMobile, inviterName, inviterUserUniId, inviterPhotoResId, inviterInfo,
               inviteeMobile, inviteeName, inviteeUserUniId, inviteePhotoResId, inviteeRegistered,
               status, createTime, modifyTime, acceptTime, modTimeByOpp, conversation,
               conversationForInviter, conversationForInvitee);

void TqModelContactInvitation::parseJsonData(const nlohmann::ordered_json& json) {
    tq::parsePropertiesWithId(*this, &TqModelContactInvitation::invitationId, json);
}
