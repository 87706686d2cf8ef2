#pragma once

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "TqProtocol/Util/JsonText.h"

// What nlohmann-json's own parser makes of a text, read as `tq::JSONValue`
// promises to read it: the reference the reader is held to by the tests and
// the fuzz targets.
namespace tq_test {

// nlohmann-json's reading, nulls of dictionaries removed and nesting bounded.
inline std::optional<nlohmann::ordered_json> referenceJsonValue(
    std::string_view text, std::size_t maxNesting = tq::kMaxJsonNesting) {
    if (tq::jsonNestingDepth(text) > maxNesting) {
        return std::nullopt;
    }
    auto value = nlohmann::ordered_json::parse(text, nullptr, false);
    if (value.is_discarded() || (!value.is_object() && !value.is_array())) {
        return std::nullopt;
    }
    tq::removeNulls(value);
    return value;
}

// Equal down to the kind of every number, the bits of every double and the
// order of every key. Zero written "-0" is the one whole number whose kind
// may differ (unsigned in our reading, signed in nlohmann-json's): the same
// value either way.
inline bool sameJson(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
    if (a.is_number_integer() && b.is_number_integer() && a == 0 && b == 0) {
        return true;
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_object() || a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        auto left = a.begin();
        auto right = b.begin();
        for (; left != a.end(); ++left, ++right) {
            if ((a.is_object() && left.key() != right.key()) ||
                !sameJson(left.value(), right.value())) {
                return false;
            }
        }
        return true;
    }
    if (a.is_number_float()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

// Whether `tq::JSONValue` reads the text as the reference does.
inline bool readsAsReference(std::string_view text, std::size_t maxNesting = tq::kMaxJsonNesting) {
    const auto ours = tq::JSONValue(text, maxNesting);
    const auto theirs = referenceJsonValue(text, maxNesting);
    if (ours.has_value() != theirs.has_value()) {
        return false;
    }
    return !ours || sameJson(*ours, *theirs);
}

}  // namespace tq_test
