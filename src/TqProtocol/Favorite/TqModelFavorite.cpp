/*
 * Maps a favourite to and from JSON by its field list, with both directions handing favId to
 * shared helpers as the record's id, so they must keep naming the same member.
 */
#include "TqProtocol/Favorite/TqModelFavorite.h"

#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqJsonIdKey.h"

TQ_JSON_FIELDS(TqModelFavorite, favId, qunId, title, authorName, authorResId, userId, status,
               content, extraContent, resId, mimeType, attachmentName, sourceCategory, sourceId,
               loginName, createTime, sourceCreateTime, contentType, modifyTime, sourceDomain,
               cache);

nlohmann::ordered_json TqModelFavorite::packJsonData() const {
    return tq::packPropertiesWithId(*this, favId);
}

void TqModelFavorite::parseJsonData(const nlohmann::ordered_json& json) {
    tq::parsePropertiesWithId(*this, &TqModelFavorite::favId, json);
}
