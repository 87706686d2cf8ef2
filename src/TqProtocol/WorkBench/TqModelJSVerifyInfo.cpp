/*
 * Fills the record of one web page from a JSON object; a value that is not an object changes
 * nothing, and a missing list leaves the names already held as they were.
 */
#include "TqProtocol/WorkBench/TqModelJSVerifyInfo.h"

#include "TqProtocol/Util/TqJsonMembers.h"

void TqModelJSVerifyInfo::parseJsonData(const nlohmann::ordered_json& json) {
    if (!json.is_object()) {
        return;
    }
    userUniId = tq::textForKey(json, "userUniId");
    jsUrl = tq::textForKey(json, "jsUrl");
    appId = tq::textForKey(json, "appId");
    const auto names = json.find("jsApiList");
    if (names == json.end() || !names->is_array()) {
        return;
    }
    jsApiList.reserve(jsApiList.size() + names->size());
    for (const auto& name : *names) {
        if (name.is_string()) {
            jsApiList.push_back(name.get<std::string>());
        }
    }
}
