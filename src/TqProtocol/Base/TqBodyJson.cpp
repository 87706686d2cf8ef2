/*
 * Turns packet bodies into text and back, and reads single values leniently, with a fallback for
 * kinds that do not fit. Parsing strips null members, so later readers need not tell a null member
 * from a missing one. Integer readings of numbers and numeric text share one clamp.
 */
#include "TqProtocol/Base/TqBodyJson.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tq {
namespace {

// Removes null members of objects at every depth. Null array elements stay, so positions do not
// shift: {"a":null,"b":[null,1]} becomes {"b":[null,1]}. A body that is itself null is unchanged.
void removeNulls(nlohmann::ordered_json& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end();) {
            if (it->is_null()) {
                // Erasing returns the next member's iterator, so only the other branch advances;
                // advancing here too would skip a member.
                it = value.erase(it);
            } else {
                removeNulls(*it);
                ++it;
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value) {
            removeNulls(element);
        }
    }
}

// The range is checked before the cast because converting an out-of-range floating value to an
// integer is undefined. NaN goes first, as it fails both comparisons. 3e9 gives 2147483647 and
// -7.9 gives -7.
std::int32_t clampToInt32(long double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= static_cast<long double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (v <= static_cast<long double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::string bodyToText(const nlohmann::ordered_json& body) {
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<nlohmann::ordered_json> bodyFromText(std::string_view text) {
    // The false argument turns exceptions off; bad text comes back as a discarded value instead.
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    removeNulls(parsed);
    return parsed;
}

std::int32_t readInt32(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::number_integer:
            return clampToInt32(static_cast<long double>(value.get<std::int64_t>()));
        case nlohmann::ordered_json::value_t::number_unsigned:
            return clampToInt32(static_cast<long double>(value.get<std::uint64_t>()));
        case nlohmann::ordered_json::value_t::number_float:
            return clampToInt32(value.get<double>());
        case nlohmann::ordered_json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case nlohmann::ordered_json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            errno = 0;
            char* end = nullptr;
            // Only the leading number counts: "12abc" reads as 12. When nothing converts, `end`
            // stays at the start and the result is 0; a huge number becomes infinity and is
            // clamped.
            const long double v = std::strtold(text.c_str(), &end);
            return end == text.c_str() ? 0 : clampToInt32(v);
        }
        default:
            return 0;
    }
}

std::optional<std::string> readText(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number()) {
        return value.dump();
    }
    return std::nullopt;
}

}  // namespace tq
