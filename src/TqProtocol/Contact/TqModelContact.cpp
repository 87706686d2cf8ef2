/*
 * Maps a contact to and from its JSON fields, and derives from them the name's pinyin and the
 * texts shown or stored.
 */
#include "TqProtocol/Contact/TqModelContact.h"

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqJsonIdKey.h"
#include "TqProtocol/Util/TqPersonTexts.h"

TQ_JSON_FIELDS(TqModelContact, TQ_JSON_FIELD(contactId).key("id"), sourceType, marked, orgId,
               orgMemberId, ownerUserId, mobile, contactUserId, contactDomain, contactUniId, name,
               photoResId, position, branchPath, remarks, createTime, modifyTime, registered,
               status, recordDomain, contactTime, pinyinOfName, pinyinOfNameArray);

// The fields must be read first: the pinyin is computed from the name just parsed, and replaces
// any pinyin the JSON itself carried.
void TqModelContact::parseJsonData(const nlohmann::ordered_json& json) {
    tq::parsePropertiesWithId(*this, &TqModelContact::contactId, json);
    computePinyin();
}

void TqModelContact::computePinyin() {
    // A missing name is converted as empty text, so readings of an earlier name do not stay
    // behind.
    auto chinese = CoreUtils::chineseName(name.value_or(std::string()));
    pinyinOfName = std::move(chinese.pinyin);
    pinyinOfNameArray = std::move(chinese.pinyinArray);
}

std::optional<std::string> TqModelContact::pinyinJsonOfName() const {
    return tq::pinyinJsonText(pinyinOfNameArray);
}

std::optional<std::string> TqModelContact::departmentAndPosition() const {
    return tq::departmentAndPosition(branchPath, position);
}
