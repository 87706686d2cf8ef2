/*
 * Builds the sync-state request's body from the stored local times, one name and value pair per
 * synchronisation item.
 */
#include "TqProtocol/SyncService/SyncRequestPkg.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(SyncRequestPkg);

nlohmann::ordered_json SyncRequestPkg::genBody() {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TqSyncItem& item : kTqSyncItems) {
        // item.time points to a member of LocalSyncTime, so the table alone picks the time sent; a
        // time of 0 goes out as the text "0".
        list.push_back(buildDictionary(item.name, std::to_string(localSyncTime.*item.time)));
    }
    nlohmann::ordered_json child = nlohmann::ordered_json::object();
    child["lastSynchTimeList"] = std::move(list);
    return createBaseBodyWithChild(std::move(child));
}

nlohmann::ordered_json SyncRequestPkg::buildDictionary(std::string_view name, std::string value) {
    nlohmann::ordered_json pair = nlohmann::ordered_json::object();
    pair["itemName"] = std::string(name);
    pair["itemValue"] = std::move(value);
    return pair;
}
