#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "TqDevHttp.h"

// A refusal of one wrong input of a control API request: 400 with what is
// wrong and the member, query parameter or path part it concerns.
TqDevHttpResponse tqDevRefusal(const std::string& field, const std::string& error);

// Reads the members of a control API body by their documented types: an
// absent member keeps its default; the first one of another type (a bare
// number where a text is expected, say) or with a value out of bounds is
// remembered, for a refusal that names it. Nested objects are read by a
// reader of their own whose `prefix` ("userMessage.") names their members.
class TqDevFields {
public:
    using json = nlohmann::ordered_json;

    explicit TqDevFields(const json& body, std::string prefix = {})
        : body_(body), prefix_(std::move(prefix)) {}

    bool has(const char* key) const { return body_.contains(key); }

    std::string text(const char* key, bool required = false);
    // A whole number from `min` to `max`; `fallback` when absent, required without one.
    std::int64_t integer(const char* key, std::int64_t min, std::int64_t max,
                         std::optional<std::int64_t> fallback = std::nullopt);
    bool boolean(const char* key, bool fallback);
    const json& object(const char* key, bool required = false);
    const json& list(const char* key, bool required = false);

    // Refuses `key` for another reason than its type ("names no organisation").
    void fail(const std::string& key, const std::string& error);
    // Takes the first refusal of a nested reader.
    void take(const TqDevFields& nested);

    bool ok() const { return field_.empty(); }
    const std::string& field() const { return field_; }
    TqDevHttpResponse refusal() const { return tqDevRefusal(field_, error_); }

private:
    const json* member(const char* key, bool required, bool (json::*is)() const noexcept,
                       const char* expected);

    const json& body_;
    std::string prefix_;
    std::string field_;
    std::string error_;
};
