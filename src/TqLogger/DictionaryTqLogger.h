#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "Platform/TqExport.h"

// The logging framework's helpers on JSON dictionaries and arrays.
namespace tq {

// The value as compact JSON text.
TQ_EXPORT std::string log_jsonData(const nlohmann::json& value);
// Removes null members from every object inside the value, at any depth;
// null elements of arrays stay.
TQ_EXPORT void log_removeNulls(nlohmann::json& value);

}  // namespace tq
