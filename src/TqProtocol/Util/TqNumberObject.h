#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <variant>

// A number held exactly as the server's JSON gave it: a signed or unsigned
// integer, or a floating value. Models whose fields the servers fill with
// "whatever number came" keep it in this form, write it back unchanged and
// convert only when a caller asks for a value of a given width. Members are
// `std::optional<TqNumberObject>`: absent when the key was missing or held
// no number.
class TqNumberObject {
public:
    using Value = std::variant<std::int64_t, std::uint64_t, double>;

    TqNumberObject() = default;
    explicit TqNumberObject(std::int64_t value) : value_(value) {}
    explicit TqNumberObject(std::uint64_t value) : value_(value) {}
    explicit TqNumberObject(double value) : value_(value) {}

    // The number of a JSON value; a boolean reads as 0 or 1. Nothing for
    // any other kind (text, null, containers).
    static std::optional<TqNumberObject> fromJson(const nlohmann::ordered_json& json);
    // The number of `key` in a dictionary: nothing when it is missing, or
    // not a number, or `json` is no dictionary.
    static std::optional<TqNumberObject> fromKey(const nlohmann::ordered_json& json,
                                                 const char* key);
    // The JSON number, of the kind it was read as.
    nlohmann::ordered_json toJson() const;

    // Conversions as a caller asks for them: a floating value is truncated
    // toward zero (saturating at the 64-bit limits), an integer beyond the
    // width asked for keeps its low bits.
    std::int64_t int64Value() const;
    std::uint64_t uint64Value() const;
    std::int32_t int32Value() const;

    const Value& value() const { return value_; }
    bool operator==(const TqNumberObject&) const = default;

private:
    Value value_{std::int64_t{0}};
};

namespace tq {

// The value of an optional number, 0 when there is none.
inline std::int64_t int64Value(const std::optional<TqNumberObject>& number) {
    return number ? number->int64Value() : 0;
}
inline std::uint64_t uint64Value(const std::optional<TqNumberObject>& number) {
    return number ? number->uint64Value() : 0;
}
inline std::int32_t int32Value(const std::optional<TqNumberObject>& number) {
    return number ? number->int32Value() : 0;
}

}  // namespace tq
