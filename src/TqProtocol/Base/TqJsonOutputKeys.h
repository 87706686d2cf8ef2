#pragma once

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/ObjectFastJson.h"

namespace tq {

// Fills a model's own fields from the keys its table writes them under
// (renamed keys included), for the few forms that are read back under
// those keys rather than under the member names. Keys the table does not
// write are read under the member name; absent keys change nothing. For
// .cpp files only.
template <json_detail::Reflected T>
void readByOutputKeys(T& object, const nlohmann::ordered_json& json) {
    if (!json.is_object()) {
        return;
    }
    for (const auto& field : T::jsonClass().fields()) {
        if (!field.isWritable || field.parse == nullptr) {
            continue;
        }
        const auto it = json.find(field.outputKey != nullptr ? field.outputKey : field.name);
        if (it != json.end()) {
            field.parse(&object, json_detail::Mode::json, *it);
        }
    }
}

}  // namespace tq
