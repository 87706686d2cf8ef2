/*
 * Converts name and value pairs to and from JSON objects, and finds a value by name in a list of
 * them. Writing and reading share one key table, whose order must match the order of the fields.
 * Writing stops at the first absent field, while reading takes each key on its own.
 */
#include "TqProtocol/Util/TqModelDataItem.h"

#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

const char* const kKeys[] = {"itemName", "itemValue", "recordDomain"};

// Text as the reflection reads it (a number becomes its decimal text).
std::optional<std::string> textOf(const nlohmann::ordered_json& json, const char* key) {
    auto it = json.find(key);
    return it == json.end() ? std::nullopt : tq::fromJson<std::optional<std::string>>(*it);
}

}  // namespace

nlohmann::ordered_json TqModelDataItem::packJsonData() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    const std::optional<std::string>* fields[] = {&name, &value, &recordDomain};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (!fields[i]->has_value()) {
            // Ends the output instead of skipping: an item with a name and a record domain but no
            // value is written with "itemName" alone.
            break;
        }
        json[kKeys[i]] = **fields[i];
    }
    return json;
}

void TqModelDataItem::parseJsonData(const nlohmann::ordered_json& json) {
    // Anything but an object leaves the fields as they were; an object replaces all three,
    // clearing those whose key is missing.
    if (!json.is_object()) {
        return;
    }
    name = textOf(json, kKeys[0]);
    value = textOf(json, kKeys[1]);
    recordDomain = textOf(json, kKeys[2]);
}

std::string TqModelDataItem::valueForName(std::string_view name,
                                          const std::vector<TqModelDataItem>& list) {
    for (const auto& item : list) {
        if (item.name && *item.name == name) {
            // The first match ends the search even without a value, so a later duplicate is not
            // consulted.
            return item.value.value_or("");
        }
    }
    return "";
}

std::string TqModelDataItem::valueForName(std::string_view name,
                                          const std::optional<std::vector<TqModelDataItem>>& list) {
    return list ? valueForName(name, *list) : "";
}
