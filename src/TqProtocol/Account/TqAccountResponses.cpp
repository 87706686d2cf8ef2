/*
 * Reads the account answers from their JSON bodies, by field lists alone except for two. The
 * server list builds shared profiles from its elements, and the password login takes in just a
 * chosen set of keys. Both read the state before they test the body for null.
 */
#include "TqProtocol/Account/TqAccountResponses.h"

#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespQueryRealServerList);
TQ_JSON_FIELDS(TqRespGetRandom, svalue);
TQ_JSON_FIELDS(TqRespLogin, userId, userUniId, sessionId, contactSynchFlag, versionInfo);
TQ_JSON_FIELDS(TqRespLoginMobilePassword, muteStatus, pwdMD5WithSValue);
TQ_JSON_FIELDS(TqRespGetQRCode, QrCode);
TQ_JSON_FIELDS(TqRespLoginWithQRCode, sessionKey, password);
TQ_JSON_FIELDS(TqRespUserSendCheckCodeSMS, result, type);
TQ_JSON_FIELDS(TqRespRegisterWithCheckCode, svalue);
TQ_JSON_FIELDS(TqRespIsMobileRegistered, result);
TQ_JSON_FIELDS(TqModelUpdatePackageInfo, updateType, osName, osVersion, platformVendor,
               platformModel, versionMajor, versionMin, packageUrl, packageDesc, recordDomain);
TQ_JSON_FIELDS(TqRespQueryUpdatePackage, needUpdate, updatePackageInfo, serverTime);
TQ_JSON_FIELDS(TqRespQueryOnlineStatusByUserUniId, lastLoginTime, onlineClientTypes);
TQ_JSON_FIELDS(TqModelThirdPartyApp, orgId, name, icon, type, appUrl, iosAppId);
TQ_JSON_FIELDS(TqRespQueryThirdPartyAppList, thirdPartyAppList);

void TqRespQueryRealServerList::parseBody(const nlohmann::ordered_json* body) {
    TqRespDataBase::parseBody(body);
    // Cleared so that a second parse does not add to the first one's profiles; a missing or
    // non-array "serverList" leaves it empty.
    serverList.clear();
    if (body == nullptr) {
        return;
    }
    const auto list = body->find("serverList");
    if (list == body->end() || !list->is_array()) {
        return;
    }
    for (const auto& element : *list) {
        // Anything but a dictionary is no profile.
        if (element.is_object()) {
            serverList.push_back(TqOrganization::fromJson(element));
        }
    }
}

void TqRespLoginMobilePassword::parseBody(const nlohmann::ordered_json* body) {
    parseState(body);
    if (body == nullptr || !body->is_object()) {
        return;
    }
    // The field list above includes pwdMD5WithSValue, so parsing the whole body would accept a
    // form from the server. Copying the wanted keys keeps it out: {"userId": 7,
    // "pwdMD5WithSValue": "x"} becomes {"userId": 7}.
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const char* key :
         {"userId", "userUniId", "sessionId", "contactSynchFlag", "muteStatus", "versionInfo"}) {
        // Absent keys are skipped, not added as null.
        if (const auto found = body->find(key); found != body->end()) {
            fields[key] = *found;
        }
    }
    tq::parseProperties(*this, fields);
}
