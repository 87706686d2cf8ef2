/*
 * Reads a JSON number into the variant alternative of its own kind and writes it back from that
 * alternative, so signedness and fractions survive the round trip. Narrowing or changing sign is
 * left to the accessors, which start from the stored alternative and leave it untouched.
 */
#include "TqProtocol/Util/TqNumberObject.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/ObjectFastJson.h"

using Json = nlohmann::ordered_json;

std::optional<TqNumberObject> TqNumberObject::fromJson(const Json& json) {
    switch (json.type()) {
        case Json::value_t::number_integer:
            return TqNumberObject(json.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return TqNumberObject(json.get<std::uint64_t>());
        case Json::value_t::number_float:
            return TqNumberObject(json.get<double>());
        case Json::value_t::boolean:
            // Kept as a signed integer, so a true that was read is written back as 1.
            return TqNumberObject(std::int64_t{json.get<bool>() ? 1 : 0});
        default:
            return std::nullopt;
    }
}

std::optional<TqNumberObject> TqNumberObject::fromKey(const Json& json, const char* key) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto found = json.find(key);
    return found == json.end() ? std::nullopt : fromJson(*found);
}

Json TqNumberObject::toJson() const {
    return std::visit([](auto value) { return Json(value); }, value_);
}

std::int64_t TqNumberObject::int64Value() const {
    if (const auto* floating = std::get_if<double>(&value_)) {
        // Casting an out-of-range double to an integer is undefined in C++, hence the clamp
        // instead of a plain cast.
        return tq::json_detail::clampToInt64(*floating);
    }
    if (const auto* unsignedValue = std::get_if<std::uint64_t>(&value_)) {
        // The bits are kept, so 18446744073709551615 reads as -1.
        return static_cast<std::int64_t>(*unsignedValue);
    }
    return std::get<std::int64_t>(value_);
}

std::uint64_t TqNumberObject::uint64Value() const {
    if (const auto* floating = std::get_if<double>(&value_)) {
        return tq::json_detail::clampToUInt64(*floating);
    }
    if (const auto* signedValue = std::get_if<std::int64_t>(&value_)) {
        // The reverse wrap: -1 reads as 18446744073709551615.
        return static_cast<std::uint64_t>(*signedValue);
    }
    return std::get<std::uint64_t>(value_);
}

// Narrows in two steps, first to 64 bits and then to the low 32, so 4294967301 (2^32 + 5) gives 5.
std::int32_t TqNumberObject::int32Value() const { return static_cast<std::int32_t>(int64Value()); }
