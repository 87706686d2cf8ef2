#pragma once

// Arrays that a table keeps as JSON text in a column (the readings of a
// name, lists of ids, mention marks). For the tables' .cpp files.

#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"

// The array's compact JSON text; NULL (nothing) for nil.
template <class T>
std::optional<std::string> tqDBJsonText(const std::optional<T>& value) {
    return value ? tq::JSONRepresentation(tq::toJson(*value)) : std::nullopt;
}

// The array a column holds, as T; nothing for NULL, an empty text, or text
// that is not such an array.
template <class T>
std::optional<T> tqDBJsonColumn(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    const auto json = tq::JSONValue(*text);
    if (!json || !json->is_array()) {
        return std::nullopt;
    }
    return tq::fromJson<T>(*json);
}

// The readings of a name as pinyinJsonOfName holds them ([["zhang", "wei"],
// …]), read directly: member and contact lists read thousands at a time.
// Nothing for NULL, an empty text or another shape.
std::optional<std::vector<std::vector<std::string>>> tqDBPinyinColumn(
    const std::optional<std::string>& text);
