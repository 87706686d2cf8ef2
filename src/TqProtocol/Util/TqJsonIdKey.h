#pragma once

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/ObjectFastJson.h"

// The record id that the servers send under "id" whatever the model calls
// it (documentId, favId, contactId …). For .cpp files only.
namespace tq {

// The value under "id", read as the id member's type: the type's empty
// value (0 or nil) when the key is absent, null or of another kind, so that
// a record without "id" never keeps an id read from another key.
template <class Id>
Id idFromJson(const nlohmann::ordered_json& json) {
    Id id{};
    if (json.is_object()) {
        if (const auto found = json.find("id"); found != json.end()) {
            json_detail::JsonValue<Id>::parse(id, *found, json_detail::Mode::json);
        }
    }
    return id;
}

// The model's reflected properties read from the dictionary, then its id
// member from "id" alone (see idFromJson).
template <json_detail::Reflected T, class Id>
void parsePropertiesWithId(T& object, Id T::*id, const nlohmann::ordered_json& json) {
    parseProperties(object, json);
    object.*id = idFromJson<Id>(json);
}

// The model's reflected properties (its id among them, under the member's
// own name) and the id once more under "id"; a nil id adds nothing.
template <json_detail::Reflected T, class Id>
nlohmann::ordered_json packPropertiesWithId(const T& object, const Id& id) {
    nlohmann::ordered_json out = packProperties(object);
    if (!json_detail::isNil(id)) {
        json_detail::JsonValue<Id>::pack(id, json_detail::Mode::json, out["id"]);
    }
    return out;
}

}  // namespace tq
