#pragma once

// The model-to-JSON reflection. Every model, packet and response converts
// through one field table per class level (TQ_JSON_FIELDS) and the generic
// conversions below; see TqJsonModel.h for the usage pattern. Include this
// header from .cpp files only: model headers include TqJsonModel.h.
//
// What the member types mean:
//   integers, enums, bool, float, double   scalars (bool is written as 0 or 1)
//   std::string                            text
//   tq::Bytes                              data, written as base64 text
//   std::optional<T>                       nil when empty: left out of the output
//   a reflected model                      a JSON object (its own packJsonData /
//                                          parseJsonData when the class has them)
//   std::vector<T>, std::map<std::string, T>, std::unordered_map<std::string, T>
//                                          arrays and dictionaries; T is the element class
//   nlohmann::ordered_json                 free-form JSON, taken and written unchanged
//
// Output keys are the member names, except where a level's table renames
// (`.key("id")`) or leaves out (`.noOutput()`) one of its own members;
// input keys are always the member names. A class whose conversion is
// written by hand declares `nlohmann::ordered_json packJsonData() const`
// and/or `void parseJsonData(const nlohmann::ordered_json&)`; the conversions
// of every class that holds it then use those.

#include <concepts>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Platform/TqBase64.h"
#include "Platform/TqTypes.h"
#include "TqProtocol/Util/TqJsonModel.h"

// Which properties packProperties writes.
struct TqJsonPackOptions {
    // Also the members listed read-only.
    bool includeReadOnly = true;
    // Also the scalar members (numbers and booleans).
    bool includeScalars = true;
    // The first base class level not to be written (nothing for all levels).
    const TqJsonClass* stopClass = nullptr;
};

namespace tq::json_detail {

using Json = nlohmann::ordered_json;

// Archive mode (see ObjectNSCoding.h) keeps member names as keys, never calls
// a class's own packJsonData or parseJsonData and keeps empty arrays.
enum class Mode : std::uint8_t { json, archive };

// What reading one value did to its target.
enum class Read : std::uint8_t {
    value,     // set from the input
    nil,       // set to nil or empty: the input converts to nothing
    null,      // untouched: the input was null
    mismatch,  // untouched: the input is of another JSON type
};

// One member of one class level.
struct Field {
    const char* name = nullptr;
    const char* outputKey = nullptr;  // nullptr: not written (in JSON mode)
    bool isReadOnly = false;
    bool isScalar = false;
    bool isWritable = true;                                            // false for computed members
    bool (*pack)(const void* object, Mode mode, Json& out) = nullptr;  // false: nil
    Read (*parse)(void* object, Mode mode, const Json& in) = nullptr;

    // Written under another key (the output-renaming hook of this level).
    constexpr Field key(const char* outputKeyName) const {
        Field f = *this;
        f.outputKey = outputKeyName;
        return f;
    }
    // Never written (the hook answering nil); still read.
    constexpr Field noOutput() const { return key(nullptr); }
    // A read-only property: left out when read-only members are not wanted.
    constexpr Field readOnly() const {
        Field f = *this;
        f.isReadOnly = true;
        return f;
    }
};

}  // namespace tq::json_detail

// The reflected description of one class level: its own members, its base
// level and how to reach the base part of an object. Made once per class by
// TQ_JSON_FIELDS; immutable, shared by every thread.
class TqJsonClass {
public:
    using Field = tq::json_detail::Field;

    TqJsonClass(const char* name, const TqJsonClass* base, const void* (*toBase)(const void*),
                void* (*toMutableBase)(void*), std::initializer_list<Field> fields);
    TqJsonClass(const TqJsonClass&) = delete;
    TqJsonClass& operator=(const TqJsonClass&) = delete;

    const char* name() const { return name_; }
    const TqJsonClass* base() const { return base_; }
    const std::vector<Field>& fields() const { return fields_; }

    // Output of the properties of `object` (of this class) into `out`.
    void pack(const void* object, const TqJsonPackOptions& options, tq::json_detail::Mode mode,
              tq::json_detail::Json& out) const;
    // Input of every key of `in` that names a property of this class or a base.
    void parse(void* object, tq::json_detail::Mode mode, const tq::json_detail::Json& in) const;

private:
    struct Entry {
        const Field* field;
        std::uint32_t level;  // 0: this class, 1: its base …
    };

    const char* name_;
    const TqJsonClass* base_;
    const void* (*toBase_)(const void*);
    void* (*toMutableBase_)(void*);
    std::vector<Field> fields_;
    std::vector<const TqJsonClass*> levels_;  // this class, its base, …
    std::vector<Entry> entries_;              // every level's fields, this class first
    std::vector<std::uint32_t> byName_;       // entries_ sorted by name, nearest level first
    bool outputKeysUnique_ = true;
    bool namesUnique_ = true;

    const Entry* find(std::string_view name) const;
};

namespace tq::json_detail {

// --- What kind of type a member has -------------------------------------

template <class T>
concept Reflected = requires {
    typename T::TqJsonSelf;
    { T::jsonClass() } -> std::same_as<const TqJsonClass&>;
}
&&std::same_as<typename T::TqJsonSelf, T>;

template <class T>
concept OwnPack = requires {
    &T::packJsonData;
}
&&std::same_as<decltype(&T::packJsonData), Json (T::*)() const>;
template <class T>
concept OwnParse = requires {
    &T::parseJsonData;
}
&&std::same_as<decltype(&T::parseJsonData), void (T::*)(const Json&)>;
template <class T>
concept AnyPack = requires(const T& t) {
    t.packJsonData();
};
template <class T>
concept AnyParse = requires(T& t, const Json& j) {
    t.parseJsonData(j);
};

template <class T>
concept Model = Reflected<T> ||(OwnPack<T>&& OwnParse<T>);

template <class T>
concept Dynamic = requires(const T& t, T& m) {
    { t.jsonObject() } -> std::same_as<TqJsonObjectRef>;
    { m.jsonObject() } -> std::same_as<TqJsonMutableObjectRef>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Numeric conversions shared by every scalar kind (ObjectFastJson.cpp).
std::int64_t clampToInt64(double value);
std::uint64_t clampToUInt64(double value);
// The leading number of a text, as NSString reads it: blanks skipped, a
// sign, digits; saturates at the limits; 0 without digits.
struct TextInteger {
    bool negative = false;
    std::uint64_t magnitude = 0;  // saturated at 2^64 - 1
};
TextInteger readTextInteger(std::string_view text);
double readTextDouble(std::string_view text);
bool readTextBool(std::string_view text);
std::string numberText(const Json& number);

template <class T>
T integerFromText(std::string_view text) {
    const TextInteger n = readTextInteger(text);
    using Limits = std::numeric_limits<T>;
    if (n.negative) {
        if constexpr (std::is_unsigned_v<T>) {
            return 0;
        } else {
            const auto lowest = static_cast<std::uint64_t>(-(Limits::min() + 1)) + 1;
            return n.magnitude >= lowest ? Limits::min()
                                         : static_cast<T>(-static_cast<std::int64_t>(n.magnitude));
        }
    }
    return n.magnitude >= static_cast<std::uint64_t>(Limits::max()) ? Limits::max()
                                                                    : static_cast<T>(n.magnitude);
}

template <class T>
T integerFromDouble(double value) {
    if constexpr (std::is_unsigned_v<T>) {
        return static_cast<T>(clampToUInt64(value));
    } else {
        return static_cast<T>(clampToInt64(value));
    }
}

// --- Conversion of one value, by its C++ type ----------------------------
//
// JsonValue<T>::pack(value, mode, out) writes the output form;
// JsonValue<T>::parse(target, in, mode) reads it back. `scalar` says whether
// the type counts as a scalar property; `keepsEmpty` whether an empty array
// of it stays an array (number and string elements) or is nil.

template <class T, class Enable = void>
struct JsonValue {
    static_assert(sizeof(T) == 0,
                  "Not a reflectable member type: declare TQ_JSON_MODEL in the class, or use "
                  "a supported type (see ObjectFastJson.h)");
};

template <class T>
struct JsonValue<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool scalar = true;
    static constexpr bool keepsEmpty = true;
    static void pack(T value, Mode, Json& out) {
        if constexpr (std::is_signed_v<T>) {
            out = static_cast<std::int64_t>(value);
        } else {
            out = static_cast<std::uint64_t>(value);
        }
    }
    static Read parse(T& target, const Json& in, Mode) {
        switch (in.type()) {
            case Json::value_t::number_integer:
                target = static_cast<T>(*in.get_ptr<const Json::number_integer_t*>());
                return Read::value;
            case Json::value_t::number_unsigned:
                target = static_cast<T>(*in.get_ptr<const Json::number_unsigned_t*>());
                return Read::value;
            case Json::value_t::number_float:
                target = integerFromDouble<T>(*in.get_ptr<const Json::number_float_t*>());
                return Read::value;
            case Json::value_t::boolean:
                target = *in.get_ptr<const Json::boolean_t*>() ? 1 : 0;
                return Read::value;
            case Json::value_t::string:
                target = integerFromText<T>(*in.get_ptr<const Json::string_t*>());
                return Read::value;
            case Json::value_t::null:
                return Read::null;
            default:
                return Read::mismatch;
        }
    }
};

template <class T>
struct JsonValue<T, std::enable_if_t<std::is_enum_v<T>>> {
    using Underlying = std::underlying_type_t<T>;
    static constexpr bool scalar = true;
    static constexpr bool keepsEmpty = true;
    static void pack(T value, Mode mode, Json& out) {
        JsonValue<Underlying>::pack(static_cast<Underlying>(value), mode, out);
    }
    static Read parse(T& target, const Json& in, Mode mode) {
        Underlying raw = static_cast<Underlying>(target);
        const Read read = JsonValue<Underlying>::parse(raw, in, mode);
        target = static_cast<T>(raw);
        return read;
    }
};

template <>
struct JsonValue<bool> {
    static constexpr bool scalar = true;
    static constexpr bool keepsEmpty = true;
    // Booleans are 8-bit integers on the wire: 0 or 1, never true/false.
    static void pack(bool value, Mode, Json& out) {
        out = static_cast<std::int64_t>(value ? 1 : 0);
    }
    static Read parse(bool& target, const Json& in, Mode) {
        switch (in.type()) {
            case Json::value_t::boolean:
                target = *in.get_ptr<const Json::boolean_t*>();
                return Read::value;
            case Json::value_t::number_integer:
                target = *in.get_ptr<const Json::number_integer_t*>() != 0;
                return Read::value;
            case Json::value_t::number_unsigned:
                target = *in.get_ptr<const Json::number_unsigned_t*>() != 0;
                return Read::value;
            case Json::value_t::number_float:
                target = *in.get_ptr<const Json::number_float_t*>() != 0;
                return Read::value;
            case Json::value_t::string:
                target = readTextBool(*in.get_ptr<const Json::string_t*>());
                return Read::value;
            case Json::value_t::null:
                return Read::null;
            default:
                return Read::mismatch;
        }
    }
};

template <class T>
struct JsonValue<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr bool scalar = true;
    static constexpr bool keepsEmpty = true;
    static void pack(T value, Mode, Json& out) { out = static_cast<double>(value); }
    static Read parse(T& target, const Json& in, Mode) {
        switch (in.type()) {
            case Json::value_t::number_integer:
                target = static_cast<T>(*in.get_ptr<const Json::number_integer_t*>());
                return Read::value;
            case Json::value_t::number_unsigned:
                target = static_cast<T>(*in.get_ptr<const Json::number_unsigned_t*>());
                return Read::value;
            case Json::value_t::number_float:
                target = static_cast<T>(*in.get_ptr<const Json::number_float_t*>());
                return Read::value;
            case Json::value_t::boolean:
                target = *in.get_ptr<const Json::boolean_t*>() ? 1 : 0;
                return Read::value;
            case Json::value_t::string:
                target = static_cast<T>(readTextDouble(*in.get_ptr<const Json::string_t*>()));
                return Read::value;
            case Json::value_t::null:
                return Read::null;
            default:
                return Read::mismatch;
        }
    }
};

template <>
struct JsonValue<std::string> {
    static constexpr bool scalar = false;
    static constexpr bool keepsEmpty = true;
    static void pack(const std::string& value, Mode, Json& out) { out = value; }
    static Read parse(std::string& target, const Json& in, Mode) {
        switch (in.type()) {
            case Json::value_t::string:
                target = *in.get_ptr<const Json::string_t*>();
                return Read::value;
            case Json::value_t::number_integer:
            case Json::value_t::number_unsigned:
            case Json::value_t::number_float:
            case Json::value_t::boolean:
                // A text property holds the number's decimal text.
                target = numberText(in);
                return Read::value;
            case Json::value_t::null:
                return Read::null;
            default:
                return Read::mismatch;
        }
    }
};

// Data: base64 text both ways; text that is not base64 reads as nil.
template <>
struct JsonValue<tq::Bytes> {
    static constexpr bool scalar = false;
    static constexpr bool keepsEmpty = false;
    static void pack(const tq::Bytes& value, Mode, Json& out) { out = tq::base64Encode(value); }
    static Read parse(tq::Bytes& target, const Json& in, Mode) {
        if (!in.is_string()) {
            return in.is_null() ? Read::null : Read::mismatch;
        }
        if (auto bytes = tq::base64Decode(*in.get_ptr<const Json::string_t*>())) {
            target = std::move(*bytes);
            return Read::value;
        }
        target.clear();
        return Read::nil;
    }
};

// Free-form JSON (dictionaries and arrays without element class): unchanged.
template <>
struct JsonValue<Json> {
    static constexpr bool scalar = false;
    static constexpr bool keepsEmpty = true;
    static void pack(const Json& value, Mode, Json& out) { out = value; }
    static Read parse(Json& target, const Json& in, Mode) {
        target = in;
        return Read::value;
    }
};

template <class T>
struct JsonValue<std::optional<T>> {
    static constexpr bool scalar = false;
    static constexpr bool keepsEmpty = JsonValue<T>::keepsEmpty;
    static void pack(const std::optional<T>& value, Mode mode, Json& out) {
        JsonValue<T>::pack(*value, mode, out);  // callers leave nil out first
    }
    static Read parse(std::optional<T>& target, const Json& in, Mode mode) {
        if (in.is_null()) {
            // JSON null is nil; an archive never holds one, so there it keeps
            // the default.
            if (mode == Mode::archive) {
                return Read::null;
            }
            target.reset();
            return Read::nil;
        }
        T value{};
        const Read read = JsonValue<T>::parse(value, in, mode);
        if (read == Read::value) {
            target = std::move(value);
        } else if (read == Read::nil) {
            target.reset();
        }
        return read;
    }
};

template <class T>
bool isNil(const T& value) {
    if constexpr (IsOptional<T>::value) {
        return !value.has_value();
    } else if constexpr (std::is_same_v<T, Json>) {
        return value.is_null();
    } else {
        return false;
    }
}

// Whether an element read into a container is kept there: values, and what
// converts to nothing (an empty inner array), so that positions stay.
inline bool keepsElement(Read read) { return read == Read::value || read == Read::nil; }

template <class T>
struct JsonValue<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
    static constexpr bool scalar = false;
    static constexpr bool keepsEmpty = JsonValue<T>::keepsEmpty;
    static void pack(const std::vector<T>& value, Mode mode, Json& out) {
        out = Json::array();
        auto& array = *out.get_ptr<Json::array_t*>();
        array.reserve(value.size());
        for (const auto& element : value) {
            if (isNil(element) && !std::is_same_v<T, Json>) {
                continue;
            }
            JsonValue<T>::pack(element, mode, array.emplace_back());
        }
    }
    static Read parse(std::vector<T>& target, const Json& in, Mode mode) {
        if (!in.is_array()) {
            return in.is_null() ? Read::null : Read::mismatch;
        }
        // An empty array of model elements converts to nil.
        if (in.empty() && !keepsEmpty && mode == Mode::json) {
            target.clear();
            return Read::nil;
        }
        std::vector<T> result;
        result.reserve(in.size());
        for (const auto& element : *in.get_ptr<const Json::array_t*>()) {
            T value{};
            if (keepsElement(JsonValue<T>::parse(value, element, mode))) {
                result.push_back(std::move(value));
            }
        }
        target = std::move(result);
        return Read::value;
    }
};

template <class Map>
struct JsonMapValue {
    using T = typename Map::mapped_type;
    static_assert(std::is_same_v<typename Map::key_type, std::string>,
                  "Dictionaries are keyed by std::string");
    static constexpr bool scalar = false;
    static constexpr bool keepsEmpty = JsonValue<T>::keepsEmpty;
    static void pack(const Map& value, Mode mode, Json& out) {
        out = Json::object();
        auto& object = *out.get_ptr<Json::object_t*>();
        object.reserve(value.size());
        for (const auto& [key, element] : value) {
            if (isNil(element) && !std::is_same_v<T, Json>) {
                continue;
            }
            // Keys of a map are distinct: no need for the ordered map's search.
            JsonValue<T>::pack(element, mode, object.emplace_back(key, nullptr).second);
        }
    }
    static Read parse(Map& target, const Json& in, Mode mode) {
        if (!in.is_object()) {
            return in.is_null() ? Read::null : Read::mismatch;
        }
        if (in.empty() && !keepsEmpty && mode == Mode::json) {
            target.clear();
            return Read::nil;
        }
        Map result;
        for (const auto& [key, element] : *in.get_ptr<const Json::object_t*>()) {
            T value{};
            if (keepsElement(JsonValue<T>::parse(value, element, mode))) {
                result.insert_or_assign(key, std::move(value));
            }
        }
        target = std::move(result);
        return Read::value;
    }
};

template <class T>
struct JsonValue<std::map<std::string, T>> : JsonMapValue<std::map<std::string, T>> {};
template <class T>
struct JsonValue<std::unordered_map<std::string, T>>
    : JsonMapValue<std::unordered_map<std::string, T>> {};

template <class T>
TqJsonObjectRef objectRef(const T& object) {
    if constexpr (Dynamic<T>) {
        return object.jsonObject();
    } else {
        return {&T::jsonClass(), &object};
    }
}
template <class T>
TqJsonMutableObjectRef objectRef(T& object) {
    if constexpr (Dynamic<T>) {
        return object.jsonObject();
    } else {
        return {&T::jsonClass(), &object};
    }
}

template <class T>
void packModel(const T& value, Mode mode, Json& out) {
    static_assert(!AnyPack<T> || OwnPack<T>,
                  "The class inherits packJsonData: declare its own (it may call the base's)");
    if constexpr (OwnPack<T>) {
        if constexpr (Reflected<T>) {
            if (mode == Mode::archive) {
                const auto ref = objectRef(value);
                ref.cls->pack(ref.object, {}, mode, out);
                return;
            }
        }
        out = value.packJsonData();
    } else {
        const auto ref = objectRef(value);
        ref.cls->pack(ref.object, {}, mode, out);
    }
}

template <class T>
void parseModel(T& target, const Json& in, Mode mode) {
    static_assert(!AnyParse<T> || OwnParse<T>,
                  "The class inherits parseJsonData: declare its own (it may call the base's)");
    if constexpr (OwnParse<T>) {
        if constexpr (Reflected<T>) {
            if (mode == Mode::archive) {
                const auto ref = objectRef(target);
                ref.cls->parse(ref.object, mode, in);
                return;
            }
        }
        target.parseJsonData(in);
    } else {
        const auto ref = objectRef(target);
        ref.cls->parse(ref.object, mode, in);
    }
}

template <Model T>
struct JsonValue<T> {
    static constexpr bool scalar = false;
    static constexpr bool keepsEmpty = false;
    static void pack(const T& value, Mode mode, Json& out) { packModel(value, mode, out); }
    // A dictionary becomes a new object of the member's class.
    static Read parse(T& target, const Json& in, Mode mode) {
        if (!in.is_object()) {
            return in.is_null() ? Read::null : Read::mismatch;
        }
        T value{};
        parseModel(value, in, mode);
        target = std::move(value);
        return Read::value;
    }
};

// --- Field tables -------------------------------------------------------

template <class>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

template <auto Member>
struct MemberOps {
    using Class = typename MemberOf<decltype(Member)>::Class;
    using Type = typename MemberOf<decltype(Member)>::Type;

    static bool pack(const void* object, Mode mode, Json& out) {
        const Type& value = static_cast<const Class*>(object)->*Member;
        if (isNil(value)) {
            return false;
        }
        JsonValue<Type>::pack(value, mode, out);
        return true;
    }
    static Read parse(void* object, Mode mode, const Json& in) {
        return JsonValue<Type>::parse(static_cast<Class*>(object)->*Member, in, mode);
    }
};

template <auto Getter>
struct GetterOps {
    template <class C, class R>
    static C classOf(R (C::*)() const);
    template <class C, class R>
    static C classOf(R (C::*)() const noexcept);
    using Class = decltype(classOf(Getter));
    using Type = std::decay_t<decltype((std::declval<const Class&>().*Getter)())>;

    static bool pack(const void* object, Mode mode, Json& out) {
        const Type value = (static_cast<const Class*>(object)->*Getter)();
        if (isNil(value)) {
            return false;
        }
        JsonValue<Type>::pack(value, mode, out);
        return true;
    }
};

template <class Class, auto Member>
constexpr Field field(const char* name) {
    using Ops = MemberOps<Member>;
    static_assert(std::is_same_v<typename Ops::Class, Class>,
                  "A level's table lists the members it declares itself; its base lists its own");
    Field f;
    f.name = name;
    f.outputKey = name;
    f.isScalar = JsonValue<typename Ops::Type>::scalar;
    f.pack = &Ops::pack;
    f.parse = &Ops::parse;
    return f;
}

template <class Class, auto Getter>
constexpr Field getter(const char* name) {
    using Ops = GetterOps<Getter>;
    static_assert(std::is_base_of_v<typename Ops::Class, Class>, "Not a getter of this class");
    Field f;
    f.name = name;
    f.outputKey = name;
    f.isReadOnly = true;
    f.isWritable = false;
    f.isScalar = JsonValue<typename Ops::Type>::scalar;
    f.pack = &Ops::pack;
    return f;
}

template <class Class, class Base>
const void* toBase(const void* object) {
    return static_cast<const Base*>(static_cast<const Class*>(object));
}
template <class Class, class Base>
void* toMutableBase(void* object) {
    return static_cast<Base*>(static_cast<Class*>(object));
}

template <class Class>
const TqJsonClass* baseClass() {
    using Base = typename Class::TqJsonBase;
    if constexpr (std::is_void_v<Base>) {
        return nullptr;
    } else {
        static_assert(std::is_base_of_v<Base, Class>, "TQ_JSON_MODEL names a base it lacks");
        static_assert(Reflected<Base>, "The base named in TQ_JSON_MODEL is not reflected");
        return &Base::jsonClass();
    }
}
template <class Class>
auto baseCast() {
    using Base = typename Class::TqJsonBase;
    if constexpr (std::is_void_v<Base>) {
        return std::pair<const void* (*)(const void*), void* (*)(void*)>{nullptr, nullptr};
    } else {
        return std::pair{&toBase<Class, Base>, &toMutableBase<Class, Base>};
    }
}

}  // namespace tq::json_detail

namespace tq {

// The output form of a value (`packJsonData`): a model becomes a dictionary
// of its properties (or what its own packJsonData answers), containers the
// output forms of their elements, data its base64 text.
template <class T>
nlohmann::ordered_json toJson(const T& value) {
    nlohmann::ordered_json out;
    if constexpr (json_detail::IsOptional<T>::value) {
        if (!value) {
            return out;
        }
    }
    json_detail::JsonValue<T>::pack(value, json_detail::Mode::json, out);
    return out;
}

// The default output of a model's properties, level by level from its own
// class to the stop class (`packJsonDataIncludeReadOnly:NoNSObject:stopClass:`).
// A class's own packJsonData starts from this.
template <json_detail::Reflected T>
nlohmann::ordered_json packProperties(const T& object, const TqJsonPackOptions& options = {}) {
    nlohmann::ordered_json out;
    const auto ref = json_detail::objectRef(object);
    ref.cls->pack(ref.object, options, json_detail::Mode::json, out);
    return out;
}

// Fills a model from a dictionary (`parseJsonData:`): every key that names a
// property of its class or a base; other keys are ignored, absent keys keep
// their values. For other types, reads the value as a member of that type.
template <class T>
void fromJson(T& target, const nlohmann::ordered_json& json) {
    if constexpr (json_detail::Model<T>) {
        json_detail::parseModel(target, json, json_detail::Mode::json);
    } else {
        json_detail::JsonValue<T>::parse(target, json, json_detail::Mode::json);
    }
}

// A new object filled from JSON (`initWithJsonData:`); for a vector of models
// `arrayWithJsonData:objectClass:`, for a map `dictionaryWithJsonData:objectClass:`.
template <class T>
T fromJson(const nlohmann::ordered_json& json) {
    T value{};
    fromJson(value, json);
    return value;
}

// The default input of a model's properties; a class's own parseJsonData
// starts from this.
template <json_detail::Reflected T>
void parseProperties(T& object, const nlohmann::ordered_json& json) {
    const auto ref = json_detail::objectRef(object);
    ref.cls->parse(ref.object, json_detail::Mode::json, json);
}

}  // namespace tq

// --- The table macro ------------------------------------------------------

#define TQ_PP_PARENS_ ()
#define TQ_PP_EXPAND_(...) \
    TQ_PP_EXPAND4_(TQ_PP_EXPAND4_(TQ_PP_EXPAND4_(TQ_PP_EXPAND4_(__VA_ARGS__))))
#define TQ_PP_EXPAND4_(...) \
    TQ_PP_EXPAND3_(TQ_PP_EXPAND3_(TQ_PP_EXPAND3_(TQ_PP_EXPAND3_(__VA_ARGS__))))
#define TQ_PP_EXPAND3_(...) \
    TQ_PP_EXPAND2_(TQ_PP_EXPAND2_(TQ_PP_EXPAND2_(TQ_PP_EXPAND2_(__VA_ARGS__))))
#define TQ_PP_EXPAND2_(...) \
    TQ_PP_EXPAND1_(TQ_PP_EXPAND1_(TQ_PP_EXPAND1_(TQ_PP_EXPAND1_(__VA_ARGS__))))
#define TQ_PP_EXPAND1_(...) __VA_ARGS__
#define TQ_PP_FOR_EACH_(macro, ...) \
    __VA_OPT__(TQ_PP_EXPAND_(TQ_PP_FOR_EACH_STEP_(macro, __VA_ARGS__)))
#define TQ_PP_FOR_EACH_STEP_(macro, first, ...) \
    macro(first) __VA_OPT__(TQ_PP_FOR_EACH_AGAIN_ TQ_PP_PARENS_(macro, __VA_ARGS__))
#define TQ_PP_FOR_EACH_AGAIN_() TQ_PP_FOR_EACH_STEP_

// An item is either a bare member name or a parenthesised field expression.
#define TQ_PP_IS_PAREN_(x) TQ_PP_IS_PAREN_CHECK_(TQ_PP_IS_PAREN_PROBE_ x)
#define TQ_PP_IS_PAREN_PROBE_(...) ~, 1,
#define TQ_PP_IS_PAREN_CHECK_(...) TQ_PP_IS_PAREN_CHECK_N_(__VA_ARGS__, 0, )
#define TQ_PP_IS_PAREN_CHECK_N_(x, n, ...) n
#define TQ_PP_CAT_(a, b) TQ_PP_CAT_I_(a, b)
#define TQ_PP_CAT_I_(a, b) a##b
#define TQ_JSON_ITEM_KIND_0(member) \
    ::tq::json_detail::field<TqJsonTableSelf, &TqJsonTableSelf::member>(#member),
#define TQ_JSON_ITEM_KIND_1(expression) expression,
#define TQ_JSON_ITEM_(item) TQ_PP_CAT_(TQ_JSON_ITEM_KIND_, TQ_PP_IS_PAREN_(item))(item)

// A member with modifiers: TQ_JSON_FIELD(contactId).key("id"),
// TQ_JSON_FIELD(localPath).noOutput(), TQ_JSON_FIELD(stateCode).readOnly().
#define TQ_JSON_FIELD(member) \
    (::tq::json_detail::field<TqJsonTableSelf, &TqJsonTableSelf::member>(#member))
// A computed read-only property: written from `member()`, never read.
#define TQ_JSON_GETTER(member) \
    (::tq::json_detail::getter<TqJsonTableSelf, &TqJsonTableSelf::member>(#member))

// Defines the field table of one class level, in the class's .cpp: the class
// and its own members, in order.
#define TQ_JSON_FIELDS(Class, ...)                                                                \
    const ::TqJsonClass& Class::jsonClass() {                                                     \
        using TqJsonTableSelf = Class;                                                            \
        static_assert(std::is_same_v<TqJsonTableSelf::TqJsonSelf, TqJsonTableSelf>,               \
                      "declare TQ_JSON_MODEL(" #Class ") in the class");                          \
        static const auto casts = ::tq::json_detail::baseCast<TqJsonTableSelf>();                 \
        static const ::TqJsonClass table(#Class, ::tq::json_detail::baseClass<TqJsonTableSelf>(), \
                                         casts.first, casts.second,                               \
                                         {TQ_PP_FOR_EACH_(TQ_JSON_ITEM_, __VA_ARGS__)});          \
        return table;                                                                             \
    }                                                                                             \
    static_assert(true, "")
