#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A name and value pair that packets and answers carry as lists (status
// items of the synchronisation answer, authority items, group update items).
// Its JSON form is its own: {"itemName", "itemValue", "recordDomain"}.
struct TqModelDataItem {
    std::optional<std::string> name;
    std::optional<std::string> value;  // always text
    std::optional<std::string> recordDomain;

    // The three keys in order, ending at the first missing value.
    nlohmann::ordered_json packJsonData() const;
    // Each field from its key; a missing key leaves the field nil.
    void parseJsonData(const nlohmann::ordered_json& json);

    // The value of the first item named `name`, or "" when none is.
    static std::string valueForName(std::string_view name,
                                    const std::vector<TqModelDataItem>& list);
    static std::string valueForName(std::string_view name,
                                    const std::optional<std::vector<TqModelDataItem>>& list);
};
