#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Base/TqBodyJson.h"

void TqPtclNotifyBatchSync::parseJsonData(const nlohmann::ordered_json& body) {
    TqPtclNotifyDataBase::parseJsonData(body);
    if (auto type = body.find("synchType"); type != body.end()) {
        synchType = tq::readInt32(*type);
    }
}
