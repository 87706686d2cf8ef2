/*
 * Converts a business card to and from JSON, with cardId under "id"; input that is not an object
 * leaves the record unchanged.
 */
#include "TqProtocol/Org/TqModelBizcardDetail.h"

#include "TqProtocol/Util/TqJsonIdKey.h"

TQ_JSON_FIELDS(TqModelBizcardDetail, TQ_JSON_FIELD(cardId).key("id"), createTime, modifyTime,
               userUniId, remarkDescr, remarkName, orgMemberList, userCard);

void TqModelBizcardDetail::parseJsonData(const nlohmann::ordered_json& json) {
    if (json.is_object()) {
        tq::parsePropertiesWithId(*this, &TqModelBizcardDetail::cardId, json);
    }
}
