#include "TqProtocol/Contact/TqModelContact.h"

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqJsonIdKey.h"

TQ_JSON_FIELDS(TqModelContact, TQ_JSON_FIELD(contactId).key("id"), sourceType, marked, orgId,
               orgMemberId, ownerUserId, mobile, contactUserId, contactDomain, contactUniId, name,
               photoResId, position, branchPath, remarks, createTime, modifyTime, registered,
               status, recordDomain, contactTime, pinyinOfName, pinyinOfNameArray);

void TqModelContact::parseJsonData(const nlohmann::ordered_json& json) {
    tq::parsePropertiesWithId(*this, &TqModelContact::contactId, json);
    computePinyin();
}

void TqModelContact::computePinyin() {
    auto chinese = CoreUtils::chineseName(name.value_or(std::string()));
    pinyinOfName = std::move(chinese.pinyin);
    pinyinOfNameArray = std::move(chinese.pinyinArray);
}

std::optional<std::string> TqModelContact::pinyinJsonOfName() const {
    if (!pinyinOfNameArray) {
        return std::nullopt;
    }
    return tq::JSONRepresentation(tq::toJson(*pinyinOfNameArray));
}

std::optional<std::string> TqModelContact::departmentAndPosition() const {
    const bool hasBranch = branchPath && !branchPath->empty();
    const bool hasPosition = position && !position->empty();
    if (hasBranch && hasPosition) {
        return *branchPath + "  " + *position;
    }
    return hasBranch ? branchPath : position;
}
