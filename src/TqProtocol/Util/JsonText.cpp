#include "TqProtocol/Util/JsonText.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "TqProtocol/Util/QrLog.h"

namespace tq {
namespace {

using Json = nlohmann::ordered_json;

// Rebuilds a dictionary without its null members: the ordered map is a
// vector of pairs with const keys, where erasing one key at a time would
// move the rest each time.
void dropNullMembers(Json::object_t& object) {
    Json::object_t kept;
    kept.reserve(object.size());
    for (auto& [key, member] : object) {
        if (!member.is_null()) {
            kept.emplace_back(key, std::move(member));
        }
    }
    object = std::move(kept);
}

// simdjson checks the grammar, the UTF-8 and the escapes and parses the
// numbers; this layer turns its document into nlohmann-json values with
// the rules the application reads by: nulls of dictionaries left out, a
// key given twice keeping its first place and its last value, whole
// numbers unsigned when they are not negative, nesting bounded.
class SimdReader {
public:
    explicit SimdReader(std::size_t maxNesting) : maxNesting_(maxNesting) {}

    // The text nested deeper than the bound.
    bool tooDeep() const { return tooDeep_; }

    std::optional<Json> read(std::string_view text) {
        // A UTF-8 byte order mark may open the text.
        if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
            static_cast<unsigned char>(text[1]) == 0xBB &&
            static_cast<unsigned char>(text[2]) == 0xBF) {
            text.remove_prefix(3);
        }
        ThreadParser& thread = ThreadParser::get();
        struct Release {
            ThreadParser& thread;
            ~Release() { thread.release(); }
        } release{thread};
        if (thread.parser.max_depth() != maxNesting_ &&
            thread.parser.allocate(std::max(thread.parser.capacity(), text.size()), maxNesting_) !=
                simdjson::SUCCESS) {
            return std::nullopt;
        }
        simdjson::dom::element root;
        const auto error = thread.parser.parse(text.data(), text.size()).get(root);
        if (error == simdjson::DEPTH_ERROR) {
            tooDeep_ = true;
            return std::nullopt;
        }
        if (error == simdjson::NUMBER_ERROR) {
            // simdjson refuses whole numbers beyond 64 bits, which JSON
            // allows and the application reads as doubles (so does
            // nlohmann-json): such rare texts, and texts with numbers that
            // are wrong, go to nlohmann-json's parser.
            return readWithNlohmann(text);
        }
        if (error != simdjson::SUCCESS || (!root.is_object() && !root.is_array())) {
            return std::nullopt;
        }
        return valueOf(root);
    }

private:
    // The thread's parser, whose buffers serve the next text.
    struct ThreadParser {
        simdjson::dom::parser parser;

        static ThreadParser& get() {
            thread_local ThreadParser thread;
            return thread;
        }

        // The buffers of a large text grow to about fifteen times its size:
        // they are not kept.
        void release() {
            constexpr std::size_t kKept = 1u << 20;
            if (parser.capacity() > kKept) {
                parser = simdjson::dom::parser();
            }
        }
    };

    std::optional<Json> readWithNlohmann(std::string_view text) {
        if (jsonNestingDepth(text) > maxNesting_) {
            tooDeep_ = true;
            return std::nullopt;
        }
        auto value = Json::parse(text, nullptr, false);
        if (value.is_discarded()) {
            return std::nullopt;
        }
        removeNulls(value);
        return value;
    }

    static Json valueOf(simdjson::dom::element element) {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
            case Type::OBJECT:
                return objectOf(element.get_object().value_unsafe());
            case Type::ARRAY: {
                const simdjson::dom::array array = element.get_array().value_unsafe();
                Json out = Json::array();
                auto& items = *out.get_ptr<Json::array_t*>();
                items.reserve(array.size());
                for (const simdjson::dom::element item : array) {
                    items.push_back(valueOf(item));
                }
                return out;
            }
            case Type::STRING:
                return Json(std::string(element.get_string().value_unsafe()));
            case Type::INT64: {
                // nlohmann-json keeps a whole number that is not negative
                // unsigned; simdjson signed while it fits. (Zero written
                // "-0" reads as the unsigned 0: the same value.)
                const std::int64_t number = element.get_int64().value_unsafe();
                return number < 0 ? Json(number) : Json(static_cast<std::uint64_t>(number));
            }
            case Type::UINT64:
                return Json(element.get_uint64().value_unsafe());
            case Type::DOUBLE:
                return Json(element.get_double().value_unsafe());
            case Type::BOOL:
                return Json(element.get_bool().value_unsafe());
            case Type::NULL_VALUE:
                break;
        }
        return Json();
    }

    // A cheap mark of a key, so that a repeated key is looked for only
    // when a key of the same mark came before.
    static std::uint64_t markOf(std::string_view key) {
        const auto first = key.empty() ? 0u : static_cast<unsigned char>(key.front());
        const auto last = key.empty() ? 0u : static_cast<unsigned char>(key.back());
        return std::uint64_t{1} << ((key.size() * 7 + first * 3 + last) & 63);
    }

    static Json objectOf(const simdjson::dom::object object) {
        Json out = Json::object();
        auto& members = *out.get_ptr<Json::object_t*>();
        // The ordered map is a vector of pairs: read by place.
        auto& map = static_cast<Json::object_t::Container&>(members);
        const std::size_t size = object.size();
        map.reserve(size);
        // Large dictionaries find a repeated key by a hash of the keys (views
        // of the parser's strings, which outlive this call), small ones by
        // their marks.
        constexpr std::size_t kMarked = 32;
        std::unordered_map<std::string_view, std::size_t> large;
        if (size > kMarked) {
            large.reserve(size);
        }
        std::uint64_t seen = 0;
        bool nulls = false;
        for (const auto [key, member] : object) {
            Json value = valueOf(member);
            nulls = nulls || value.is_null();
            std::size_t at = map.size();
            if (size > kMarked) {
                at = large.emplace(key, at).first->second;
            } else if (const std::uint64_t mark = markOf(key); (seen & mark) == 0) {
                seen |= mark;
            } else {
                for (std::size_t i = 0; i < map.size(); ++i) {
                    if (map[i].first == key) {
                        at = i;
                        break;
                    }
                }
            }
            // A key given again keeps its first place and takes the last
            // value.
            if (at < map.size()) {
                map[at].second = std::move(value);
            } else {
                map.emplace_back(std::string(key), std::move(value));
            }
        }
        if (nulls) {
            dropNullMembers(members);
        }
        return out;
    }

    const std::size_t maxNesting_;
    bool tooDeep_ = false;
};

}  // namespace

namespace {

// The thread's JSON writer: its text buffer and the library's serializer
// bound to it, made once (a serializer made per call allocates its output
// adapter and an indent string of 512 bytes).
struct ThreadWriter {
    std::string text;
    nlohmann::detail::serializer<nlohmann::ordered_json> serializer{
        nlohmann::detail::output_adapter<char, std::string>(text), ' '};
};

}  // namespace

std::optional<std::string_view> writeJSONText(const nlohmann::ordered_json& value) {
    if (!value.is_object() && !value.is_array()) {
        return std::nullopt;
    }
    thread_local ThreadWriter writer;
    constexpr std::size_t kKept = 64u << 10;
    if (writer.text.capacity() > kKept) {
        std::string().swap(writer.text);  // the serializer keeps writing into this same string
    }
    writer.text.clear();
    try {
        writer.serializer.dump(value, false, false, 0);
    } catch (const nlohmann::ordered_json::exception& e) {
        TQLOG_ERROR("JSON not written: %s", e.what());
        return std::nullopt;
    }
    if (writer.text.empty()) {
        return std::nullopt;
    }
    return std::string_view(writer.text);
}

std::optional<std::string> JSONRepresentation(const nlohmann::ordered_json& value) {
    const auto text = writeJSONText(value);
    if (!text) {
        return std::nullopt;
    }
    return std::string(*text);
}

std::optional<Bytes> toJSONData(const nlohmann::ordered_json& value) {
    auto text = JSONRepresentation(value);
    if (!text) {
        return std::nullopt;
    }
    return Bytes(text->begin(), text->end());
}

std::size_t jsonNestingDepth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::optional<nlohmann::ordered_json> JSONValue(std::string_view text, std::size_t maxNesting) {
    // A NUL byte outside a string ends the text, as it always did (inside a
    // string it is an error either way): senders pad bodies with NULs.
    if (const auto end = text.find('\0'); end != std::string_view::npos) {
        text = text.substr(0, end);
    }
    SimdReader reader(maxNesting);
    auto value = reader.read(text);
    if (reader.tooDeep()) {
        TQLOG_ERROR("JSON text nests deeper than %zu levels: refused", maxNesting);
        return std::nullopt;
    }
    if (!value || (!value->is_object() && !value->is_array())) {
        return std::nullopt;
    }
    return value;
}

void removeNulls(nlohmann::ordered_json& value) {
    if (value.is_object()) {
        auto& object = *value.get_ptr<nlohmann::ordered_json::object_t*>();
        bool hasNull = false;
        for (auto& [key, member] : object) {
            if (member.is_null()) {
                hasNull = true;
            } else {
                removeNulls(member);
            }
        }
        if (hasNull) {
            dropNullMembers(object);
        }
    } else if (value.is_array()) {
        for (auto& element : *value.get_ptr<nlohmann::ordered_json::array_t*>()) {
            removeNulls(element);
        }
    }
}

}  // namespace tq
