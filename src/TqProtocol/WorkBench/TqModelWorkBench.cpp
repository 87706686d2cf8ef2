/*
 * Fills the record of one workbench application from a JSON object, assigning anew the fields that
 * have a key. A value that is not an object leaves the record as it was, so a reused record then
 * keeps its earlier contents.
 */
#include "TqProtocol/WorkBench/TqModelWorkBench.h"

#include "TqProtocol/Util/TqJsonMembers.h"

void TqModelWorkBench::parseJsonData(const nlohmann::ordered_json& json) {
    if (!json.is_object()) {
        return;
    }
    code = tq::textForKey(json, "code");
    appGroupCode = tq::textForKey(json, "appGroupCode");
    dialogId = tq::textForKey(json, "dialogId");
    icon = tq::textForKey(json, "icon");
    name = tq::textForKey(json, "name");
    path = tq::textForKey(json, "path");
    appId = tq::textForKey(json, "appId");
    location = tq::textForKey(json, "location");
    pcAppId = tq::textForKey(json, "pcAppId");
    callType = tq::integerForKey<std::int64_t>(json, "callType");
    isGroup = tq::integerForKey<std::int32_t>(json, "isGroup");
    pcType = tq::integerForKey<std::int64_t>(json, "pcType");
    orderNum = tq::integerForKey<std::int64_t>(json, "orderNum");
}
