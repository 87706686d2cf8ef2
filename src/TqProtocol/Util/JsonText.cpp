#include "TqProtocol/Util/JsonText.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "TqProtocol/Util/QrLog.h"

namespace tq {

std::optional<std::string> JSONRepresentation(const nlohmann::ordered_json& value) {
    if (!value.is_object() && !value.is_array()) {
        return std::nullopt;
    }
    try {
        std::string text = value.dump();
        if (text.empty()) {
            return std::nullopt;
        }
        return text;
    } catch (const nlohmann::ordered_json::exception& e) {
        TQLOG_ERROR("JSON not written: %s", e.what());
        return std::nullopt;
    }
}

std::optional<Bytes> toJSONData(const nlohmann::ordered_json& value) {
    auto text = JSONRepresentation(value);
    if (!text) {
        return std::nullopt;
    }
    return Bytes(text->begin(), text->end());
}

std::size_t jsonNestingDepth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::optional<nlohmann::ordered_json> JSONValue(std::string_view text, std::size_t maxNesting) {
    if (jsonNestingDepth(text) > maxNesting) {
        TQLOG_ERROR("JSON text nests deeper than %zu levels: refused", maxNesting);
        return std::nullopt;
    }
    auto value = nlohmann::ordered_json::parse(text, nullptr, false);
    if (value.is_discarded() || (!value.is_object() && !value.is_array())) {
        return std::nullopt;
    }
    removeNulls(value);
    return value;
}

void removeNulls(nlohmann::ordered_json& value) {
    if (value.is_object()) {
        auto& object = *value.get_ptr<nlohmann::ordered_json::object_t*>();
        // The ordered map is a vector of pairs with const keys: compact it by
        // rebuilding rather than erasing one key at a time.
        bool hasNull = false;
        for (auto& [key, member] : object) {
            if (member.is_null()) {
                hasNull = true;
            } else {
                removeNulls(member);
            }
        }
        if (hasNull) {
            nlohmann::ordered_json::object_t kept;
            kept.reserve(object.size());
            for (auto& [key, member] : object) {
                if (!member.is_null()) {
                    kept.emplace_back(key, std::move(member));
                }
            }
            object = std::move(kept);
        }
    } else if (value.is_array()) {
        for (auto& element : *value.get_ptr<nlohmann::ordered_json::array_t*>()) {
            removeNulls(element);
        }
    }
}

}  // namespace tq
