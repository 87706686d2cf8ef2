/*
 * Builds, writes and reads the record that tells the servers which installation and client version
 * is speaking. One field list serves both packing and parsing, so the two agree on the key names,
 * while a record of this client takes its values from the fixed platform table, the machine and an
 * optional delegate.
 */
#include "TqProtocol/Account/TqModelClientInfo.h"

#include "TqProtocol/Base/TqJsonOutputKeys.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Util/CoreUtils.h"

TQ_JSON_FIELDS(TqModelClientInfo, TQ_JSON_FIELD(clientNativedID).key("clientNativeId"), clientType,
               osName, osVersion, platformVendor, platformModel, screenWidth, screenHeight,
               versionMajor, versionMin, compressType, locale, edition);

TqModelClientInfo TqModelClientInfo::current(TqServiceManagerDelegate* delegate) {
    const auto& fixed = kClientPlatformValues;
    TqModelClientInfo info;
    info.clientNativedID = CoreUtils::getClientNativeId();
    info.clientType = fixed.clientType;
    info.osName = std::string(fixed.osName);
    info.osVersion = std::to_string(CoreUtils::getOsVersion());
    info.platformVendor = std::string(fixed.platformVendor);
    info.platformModel = std::string(fixed.platformModel);
    info.screenWidth = fixed.screenWidth;
    info.screenHeight = fixed.screenHeight;
    info.compressType = fixed.compressType;
    info.locale = std::string(fixed.locale);
    if (delegate != nullptr) {
        info.versionMajor = delegate->onGetVersionMajor();
        info.versionMin = delegate->onGetVersionMin();
        info.edition = delegate->onGetUpdateEdition();
    }
    return info;
}

nlohmann::ordered_json TqModelClientInfo::packJsonData() const { return tq::packProperties(*this); }

void TqModelClientInfo::parseJsonData(const nlohmann::ordered_json& json) {
    // Reading into a fresh record drops values left from an earlier parse, and a throw midway
    // leaves the old record untouched.
    TqModelClientInfo next;
    tq::readByOutputKeys(next, json);
    *this = std::move(next);
}

bool TqModelClientInfo::isEqual(const TqModelClientInfo& other) const {
    // Two absent ids would compare equal as optionals, so the first must hold a value; an id on
    // one side only already compares unequal.
    return clientNativedID.has_value() && clientNativedID == other.clientNativedID;
}
