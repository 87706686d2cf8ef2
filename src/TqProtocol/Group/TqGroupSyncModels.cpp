/*
 * Reads the entries of a group synchronisation batch and of a read-status answer by hand, key by
 * key; an absent key leaves its field as it was.
 */
#include "TqProtocol/Group/TqGroupSyncModels.h"

#include "TqProtocol/Group/TqGroupParsing.h"

TQ_JSON_FIELDS(TqModelSyncGroupCmd, action, serverRecId, TQ_JSON_FIELD(recordDomain).noOutput(),
               qun);
TQ_JSON_FIELDS(TqModelMessageReadStatusDetail, TQ_JSON_FIELD(userUniId).key("itemName"),
               TQ_JSON_FIELD(readTimeInterval).key("itemValue"));

using Json = nlohmann::ordered_json;

using tq::group::readKey;

// recordDomain is left out here as in the field list, so a command packed and parsed again comes
// back without it.
Json TqModelSyncGroupCmd::packJsonData() const {
    return {{"action", action}, {"serverRecId", serverRecId}, {"qun", qun.packJsonData()}};
}

void TqModelSyncGroupCmd::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    readKey(action, json, "action");
    readKey(serverRecId, json, "serverRecId");
    readKey(recordDomain, json, "recordDomain");
    // The group's own parser takes the nested value.
    if (const auto group = json.find("qun"); group != json.end()) {
        qun.parseJsonData(*group);
    }
}

void TqModelMessageReadStatusDetail::parseJsonData(const Json& json) {
    if (!json.is_object() || json.empty()) {
        return;
    }
    // Entries arrive as generic name-value items: the name is the reader, the value the read time.
    readKey(userUniId, json, "itemName");
    readKey(readTimeInterval, json, "itemValue");
}
