#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"
#include "Platform/TqTypes.h"

// JSON text of dictionaries and arrays, and back: what packet bodies, stored
// models and the web bridge are written in.
namespace tq {

// Compact UTF-8 JSON of a dictionary or an array (`toJSONData`); nothing for
// any other value or when it cannot be written (text that is not UTF-8).
std::optional<Bytes> toJSONData(const nlohmann::ordered_json& value);
// The same text as a string (`JSONRepresentation`).
std::optional<std::string> JSONRepresentation(const nlohmann::ordered_json& value);
// The same text in a buffer the calling thread keeps, valid until its next
// call on this thread: for text that is needed only for a moment (a frame
// to encode). Nothing, as above, when there is none.
TQ_PROGRAM_EXPORT std::optional<std::string_view> writeJSONText(
    const nlohmann::ordered_json& value);

// How deep arrays and objects may nest in text from outside: the parsed
// value is freed and stripped recursively, so a deeper text would exhaust
// the stack.
inline constexpr std::size_t kMaxJsonNesting = 256;

// The dictionary or array a JSON text holds, with its nulls removed
// (`JSONValue`); nothing for text that is not JSON, nests deeper than
// `maxNesting`, or whose top level is neither a dictionary nor an array.
TQ_PROGRAM_EXPORT std::optional<nlohmann::ordered_json> JSONValue(
    std::string_view text, std::size_t maxNesting = kMaxJsonNesting);

// The deepest nesting of arrays and objects in a JSON text, strings skipped.
std::size_t jsonNestingDepth(std::string_view text);

// Strips nulls in place (`removeNulls`): a null value of a dictionary removes
// its key; nested dictionaries and arrays are stripped in turn; null elements
// of an array stay where they are.
void removeNulls(nlohmann::ordered_json& value);

}  // namespace tq
