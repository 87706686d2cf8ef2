#pragma once

// Reading and writing the members of models whose JSON form is written by
// hand (each key named, nothing converted): texts and numbers exactly as
// the dictionary holds them. For .cpp files only.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqNumberObject.h"

namespace tq {

// The text under `key`: nothing when the key is missing or holds no text.
inline std::optional<std::string> textForKey(const nlohmann::ordered_json& json, const char* key) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The integer value of `key` at the width asked for (a number, a boolean or
// the leading number of a text, as the reflection reads it); 0 when the key
// is missing or holds anything else.
template <class T>
T integerForKey(const nlohmann::ordered_json& json, const char* key) {
    T value{};
    if (json.is_object()) {
        if (const auto found = json.find(key); found != json.end()) {
            json_detail::JsonValue<T>::parse(value, *found, json_detail::Mode::json);
        }
    }
    return value;
}

// Adds `key` to the dictionary when the member has a value.
inline void putIfPresent(nlohmann::ordered_json& out, const char* key,
                         const std::optional<std::string>& value) {
    if (value) {
        out[key] = *value;
    }
}
inline void putIfPresent(nlohmann::ordered_json& out, const char* key,
                         const std::optional<TqNumberObject>& value) {
    if (value) {
        out[key] = value->toJson();
    }
}

// One member of such a model: its key and where it lives. `written`
// false: read, never written.
template <class T>
struct JsonMember {
    const char* key;
    std::variant<std::optional<std::string> T::*, std::optional<TqNumberObject> T::*> member;
    bool written = true;
};

// Sets every listed member from its key (absent when the key is missing or
// holds the other kind of value).
template <class T, std::size_t N>
void parseMembers(T& object, const nlohmann::ordered_json& json,
                  const JsonMember<T> (&members)[N]) {
    for (const auto& m : members) {
        if (const auto* text = std::get_if<std::optional<std::string> T::*>(&m.member)) {
            object.*(*text) = textForKey(json, m.key);
        } else {
            object.*std::get<std::optional<TqNumberObject> T::*>(m.member) =
                TqNumberObject::fromKey(json, m.key);
        }
    }
}

// Adds the written members that have a value, in the order listed.
template <class T, std::size_t N>
void packMembers(nlohmann::ordered_json& out, const T& object, const JsonMember<T> (&members)[N]) {
    for (const auto& m : members) {
        if (m.written) {
            std::visit([&](auto member) { putIfPresent(out, m.key, object.*member); }, m.member);
        }
    }
}

}  // namespace tq
