#include "TqProtocol/Org/TqModelBizcardDetail.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqModelBizcardDetail, TQ_JSON_FIELD(cardId).key("id"), createTime, modifyTime,
               userUniId, remarkDescr, remarkName, orgMemberList, userCard);

void TqModelBizcardDetail::parseJsonData(const nlohmann::ordered_json& json) {
    if (!json.is_object()) {
        return;
    }
    tq::parseProperties(*this, json);
    cardId = 0;
    if (const auto it = json.find("id"); it != json.end()) {
        tq::fromJson(cardId, *it);
    }
}
