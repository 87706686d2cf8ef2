#pragma once

// The light half of the model-to-JSON reflection: what a model's header
// needs. The field table and the conversions live in ObjectFastJson.h, which
// only .cpp files include.
//
// Usage — the header of a model:
//
//     #include "TqProtocol/Util/TqJsonModel.h"
//
//     struct TqModelFoo : TqModelBase {
//         TQ_JSON_MODEL(TqModelFoo, TqModelBase);    // TQ_JSON_MODEL(TqModelFoo) for a root
//         std::uint64_t fooId = 0;
//         std::optional<std::string> title;           // nil: left out of the output
//         std::vector<TqModelDataItem> items;         // element class TqModelDataItem
//     };
//
// and its .cpp, listing this level's own members once (the base lists its own):
//
//     #include "TqProtocol/Util/ObjectFastJson.h"
//
//     TQ_JSON_FIELDS(TqModelFoo, TQ_JSON_FIELD(fooId).key("id"), title, items)
//
// then anywhere: `tq::toJson(foo)`, `tq::fromJson(foo, json)`,
// `tq::fromJson<TqModelFoo>(json)`.

#include <nlohmann/json_fwd.hpp>

class TqJsonClass;

// A model object seen through its most derived reflected class.
struct TqJsonObjectRef {
    const TqJsonClass* cls;
    const void* object;
};
struct TqJsonMutableObjectRef {
    const TqJsonClass* cls;
    void* object;
};

#define TQ_JSON_MODEL_PICK_(_1, _2, name, ...) name
#define TQ_JSON_MODEL_ROOT_(Class) \
    using TqJsonSelf = Class;      \
    using TqJsonBase = void;       \
    static const ::TqJsonClass& jsonClass()
#define TQ_JSON_MODEL_DERIVED_(Class, Base) \
    using TqJsonSelf = Class;               \
    using TqJsonBase = Base;                \
    static const ::TqJsonClass& jsonClass()

// Declares a reflected model class, in a public section of its body:
// TQ_JSON_MODEL(Class) for a class without reflected base, TQ_JSON_MODEL(Class,
// Base) for one whose base is reflected (every reflected level declares it).
#define TQ_JSON_MODEL(...) \
    TQ_JSON_MODEL_PICK_(__VA_ARGS__, TQ_JSON_MODEL_DERIVED_, TQ_JSON_MODEL_ROOT_, )(__VA_ARGS__)

// The same for a polymorphic hierarchy converted through references to its
// base (packets): conversion then walks the object's own class. A derived
// level overrides its base's accessors.
#define TQ_JSON_DYNAMIC_MODEL_ROOT_(Class)                                         \
    TQ_JSON_MODEL_ROOT_(Class);                                                    \
    virtual ::TqJsonObjectRef jsonObject() const { return {&jsonClass(), this}; }  \
    virtual ::TqJsonMutableObjectRef jsonObject() { return {&jsonClass(), this}; } \
    static_assert(true, "")
#define TQ_JSON_DYNAMIC_MODEL_DERIVED_(Class, Base)                                 \
    TQ_JSON_MODEL_DERIVED_(Class, Base);                                            \
    ::TqJsonObjectRef jsonObject() const override { return {&jsonClass(), this}; }  \
    ::TqJsonMutableObjectRef jsonObject() override { return {&jsonClass(), this}; } \
    static_assert(true, "")
#define TQ_JSON_DYNAMIC_MODEL(...)                                   \
    TQ_JSON_MODEL_PICK_(__VA_ARGS__, TQ_JSON_DYNAMIC_MODEL_DERIVED_, \
                        TQ_JSON_DYNAMIC_MODEL_ROOT_, )               \
    (__VA_ARGS__)
