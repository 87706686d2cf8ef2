#pragma once

// Hand-written wire forms, for the models whose keys or rules the field
// tables cannot say (a field read from one key and written under another,
// numbers left out when 0, lists held as joined text). For .cpp files only.
//
// Reading goes once over the input dictionary, finding each key in a table
// sorted at compile time; every field of the table whose key is absent (or
// holds a value of another type) is set to its default, so that a parse sets
// every field the wire form names and no other:
//
//     constexpr auto kKeys = tq::wire::sortedKeys<TqModelFoo>({
//         {"id", tq::wire::member<&TqModelFoo::fooId>},
//         {"name", tq::wire::member<&TqModelFoo::name>},
//     });
//     void TqModelFoo::parseJsonData(const Json& json) {
//         if (json.is_object()) tq::wire::readKeys(*this, json, kKeys, "TqModelFoo");
//     }
//
// Writing appends to the output dictionary in the order of the calls.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

namespace tq::wire {

using Json = nlohmann::ordered_json;

// One key of a wire form and how it sets its field: from the value, or to
// the field's default when `value` is null (the key is absent). Answers
// false when the value was of a type the field cannot take.
template <class Model>
struct Key {
    std::string_view name;
    bool (*read)(Model& model, const Json* value);
};

// A field read with the generic conversion of its type.
template <auto Member>
bool member(typename json_detail::MemberOf<decltype(Member)>::Class& model, const Json* value) {
    using Type = typename json_detail::MemberOf<decltype(Member)>::Type;
    Type read{};
    const bool fits = value == nullptr ||
                      json_detail::JsonValue<Type>::parse(read, *value, json_detail::Mode::json) !=
                          json_detail::Read::mismatch;
    model.*Member = std::move(read);
    return fits;
}

template <class Model, std::size_t N>
constexpr std::array<Key<Model>, N> sortedKeys(const Key<Model> (&list)[N]) {
    std::array<Key<Model>, N> keys{};
    std::copy(list, list + N, keys.begin());
    std::sort(keys.begin(), keys.end(),
              [](const Key<Model>& a, const Key<Model>& b) { return a.name < b.name; });
    return keys;
}

// Sets every field of the table from the dictionary `json` (see above).
template <class Model, std::size_t N>
void readKeys(Model& model, const Json& json, const std::array<Key<Model>, N>& keys,
              const char* modelName) {
    static_assert(N <= 64, "one bit per key");
    std::uint64_t seen = 0;
    if (const auto* object = json.get_ptr<const Json::object_t*>()) {
        for (const auto& [name, value] : *object) {
            const auto it = std::lower_bound(
                keys.begin(), keys.end(), std::string_view(name),
                [](const Key<Model>& key, std::string_view wanted) { return key.name < wanted; });
            if (it == keys.end() || it->name != name) {
                continue;
            }
            const auto index = static_cast<std::size_t>(it - keys.begin());
            if ((seen >> index & 1U) != 0) {
                continue;
            }
            seen |= std::uint64_t{1} << index;
            if (!it->read(model, &value)) {
                TQLOG_WARN("%s.%s: unexpected JSON %s, left at its default", modelName,
                           name.c_str(), value.type_name());
            }
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        if ((seen >> i & 1U) == 0) {
            keys[i].read(model, nullptr);
        }
    }
}

inline Json::object_t& objectOf(Json& out) {
    if (!out.is_object()) {
        out = Json::object();
    }
    return *out.get_ptr<Json::object_t*>();
}

// The text, when it is set (even empty).
inline void putText(Json::object_t& out, const char* key, const std::optional<std::string>& text) {
    if (text) {
        out.emplace_back(key, *text);
    }
}

template <class T>
void putNumber(Json::object_t& out, const char* key, T value) {
    static_assert(std::is_integral_v<T>);
    if constexpr (std::is_signed_v<T>) {
        out.emplace_back(key, static_cast<std::int64_t>(value));
    } else {
        out.emplace_back(key, static_cast<std::uint64_t>(value));
    }
}

template <class T>
void putNonZero(Json::object_t& out, const char* key, T value) {
    if (value != 0) {
        putNumber(out, key, value);
    }
}

// A value in its generic output form, when it is not nil.
template <class T>
void putValue(Json::object_t& out, const char* key, const T& value) {
    if (!json_detail::isNil(value)) {
        json_detail::JsonValue<T>::pack(value, json_detail::Mode::json,
                                        out.emplace_back(key, nullptr).second);
    }
}

}  // namespace tq::wire
