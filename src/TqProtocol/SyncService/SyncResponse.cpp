#include "TqProtocol/SyncService/SyncResponse.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(SyncResponse, serverSynchTime, synchStatusList);

void SyncResponse::parseBody(const nlohmann::ordered_json* body) {
    // Read by hand: an answer without "stateCode" is a success (0), not
    // an unparsed one.
    parseState(body);
    if (body != nullptr) {
        tq::parseProperties(*this, *body);
    }
    synchStatusDict.clear();
    for (const TqModelDataItem& item : synchStatusList) {
        if (!item.name) {
            continue;
        }
        if (item.value) {
            synchStatusDict.insert_or_assign(*item.name, *item.value);
        } else {
            synchStatusDict.erase(*item.name);
        }
    }
}

bool SyncResponse::valForItemName(std::string_view name) const {
    const auto found = synchStatusDict.find(name);
    if (found == synchStatusDict.end()) {
        return false;
    }
    // Read as a text's integer value: leading blanks, a sign and digits;
    // anything that does not read as exactly 1 is no change.
    const auto number = tq::json_detail::readTextInteger(found->second);
    return !number.negative && number.magnitude == 1;
}
