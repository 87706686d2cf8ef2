/*
 * Serialises JSON values and prunes nulls from them in place, recursing through nested containers.
 */
#include "TqLogger/DictionaryTqLogger.h"

#include <nlohmann/json.hpp>

namespace tq {

std::string log_jsonData(const nlohmann::json& value) {
    // Invalid UTF-8 is replaced by U+FFFD; the default handler would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void log_removeNulls(nlohmann::json& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end();) {
            if (it->is_null()) {
                // erase answers the next position, so this branch must not advance.
                it = value.erase(it);
            } else {
                log_removeNulls(*it);
                ++it;
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value) {
            log_removeNulls(element);
        }
    }
}

}  // namespace tq
