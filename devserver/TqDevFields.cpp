/*
 * Reads typed members out of a JSON body and remembers only the first failure. Each reader reports
 * a bad member through fail() and still returns a usable value, so a caller can read the whole
 * body and check ok() once before trusting the results. take() carries a nested reader's failure
 * up to its parent.
 */
#include "TqDevFields.h"

using json = nlohmann::ordered_json;

TqDevHttpResponse tqDevRefusal(const std::string& field, const std::string& error) {
    return {400, {{"error", error}, {"field", field}}};
}

const json* TqDevFields::member(const char* key, bool required, bool (json::*is)() const noexcept,
                                const char* expected) {
    const auto found = body_.find(key);
    // Absence is wrong only for a required member; a present null is a wrong type, not an absence.
    if (found == body_.end() ? required : !((*found).*is)()) {
        fail(key, "\"" + prefix_ + key + "\" must be " + expected);
        return nullptr;
    }
    return found == body_.end() ? nullptr : &*found;
}

std::string TqDevFields::text(const char* key, bool required) {
    const json* found = member(key, required, &json::is_string, "a text");
    return found ? found->get<std::string>() : std::string();
}

std::int64_t TqDevFields::integer(const char* key, std::int64_t min, std::int64_t max,
                                  std::optional<std::int64_t> fallback) {
    const auto found = body_.find(key);
    if (found == body_.end() && fallback) {
        return *fallback;
    }
    // A float such as 3.0 is refused. Unsigned values are compared unsigned: 18446744073709551615
    // cast to a signed number would be -1 and could pass a range that starts below zero.
    bool fits = found != body_.end() && found->is_number_integer();
    if (fits && found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        fits = value <= static_cast<std::uint64_t>(max) &&
               (min <= 0 || value >= static_cast<std::uint64_t>(min));
    } else if (fits) {
        fits = found->get<std::int64_t>() >= min && found->get<std::int64_t>() <= max;
    }
    if (!fits) {
        fail(key, "\"" + prefix_ + key + "\" must be a whole number from " + std::to_string(min) +
                      " to " + std::to_string(max));
        return fallback.value_or(min);
    }
    return found->get<std::int64_t>();
}

bool TqDevFields::boolean(const char* key, bool fallback) {
    const json* found = member(key, false, &json::is_boolean, "true or false");
    return found ? found->get<bool>() : fallback;
}

const json& TqDevFields::object(const char* key, bool required) {
    // Static, because the caller gets a reference that must outlive this call.
    static const json kEmpty = json::object();
    const json* found = member(key, required, &json::is_object, "a JSON object");
    return found ? *found : kEmpty;
}

const json& TqDevFields::list(const char* key, bool required) {
    static const json kEmpty = json::array();
    const json* found = member(key, required, &json::is_array, "an array");
    return found ? *found : kEmpty;
}

void TqDevFields::fail(const std::string& key, const std::string& error) {
    if (field_.empty()) {
        field_ = prefix_ + key;
        error_ = error;
    }
}

void TqDevFields::take(const TqDevFields& nested) {
    if (field_.empty() && !nested.ok()) {
        // The nested name already holds its own prefix, so this reader's prefix is not added.
        field_ = nested.field_;
        error_ = nested.error_;
    }
}
