#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// JSON text of packet bodies and the readings of body values that the
// codec and the state codes need. For .cpp files only.
namespace tq {

// Compact JSON text; invalid UTF-8 in strings is replaced, never thrown.
std::string bodyToText(const nlohmann::ordered_json& body);

// The parsed text with nulls removed, or nothing when it is not JSON.
std::optional<nlohmann::ordered_json> bodyFromText(std::string_view text);

// A value read as a signed 32-bit integer: numbers (fractions dropped,
// clamped to the range), numeric text, booleans; 0 otherwise.
std::int32_t readInt32(const nlohmann::ordered_json& value);

// A string value as it stands, a number as its text; nothing otherwise.
std::optional<std::string> readText(const nlohmann::ordered_json& value);

}  // namespace tq
