/*
 * Ties the account notifications to their JSON fields; the organisation profile of a confirmed
 * login code is read by hand.
 */
#include "TqProtocol/Account/TqAccountNotifications.h"

#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclNotifyQRCodeStatusChanged, QrCode, status);
TQ_JSON_FIELDS(TqPtclNotifyClientLoginWithQRCode, QrCode, loginName);
TQ_JSON_FIELDS(TqPtclNotifyForceLogout, sourceClientInfo, reason, action);
TQ_JSON_FIELDS(TqPtclNotifyCrossServerOrgModified, orgId);

void TqPtclNotifyClientLoginWithQRCode::parseBody(const nlohmann::ordered_json* body) {
    TqPtclNotifyDataBase::parseBody(body);
    // Reset first, so a null body, or one whose "realServerInfo" is missing or no object, leaves
    // null and not an earlier profile.
    realServerInfo.reset();
    if (body == nullptr) {
        return;
    }
    if (const auto info = body->find("realServerInfo"); info != body->end() && info->is_object()) {
        realServerInfo = TqOrganization::fromJson(*info);
    }
}
