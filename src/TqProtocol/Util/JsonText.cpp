#include "TqProtocol/Util/JsonText.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "TqProtocol/Util/QrLog.h"

namespace tq {

std::optional<std::string> JSONRepresentation(const nlohmann::ordered_json& value) {
    if (!value.is_object() && !value.is_array()) {
        return std::nullopt;
    }
    try {
        std::string text = value.dump();
        if (text.empty()) {
            return std::nullopt;
        }
        return text;
    } catch (const nlohmann::ordered_json::exception& e) {
        TQLOG_ERROR("JSON not written: %s", e.what());
        return std::nullopt;
    }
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

namespace {

using Json = nlohmann::ordered_json;

// Builds the value of a JSON text as the parser reads it, the way
// JSONValue promises it: nulls of dictionaries left out, nesting bounded,
// a key given twice keeping its first place and its last value. Each open
// container collects its members in a buffer of its depth, reused from one
// container to the next, and becomes its value once, sized exactly: the
// ordered map is never grown (its keys are const, so growing copies them)
// and never searched key by key.
class StrippedValueBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit StrippedValueBuilder(std::size_t maxNesting) : maxNesting_(maxNesting) {}

    Json result;
    bool tooDeep = false;

    bool null() override { return put(Json()); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
    bool string(string_t& value) override { return put(Json(std::move(value))); }
    bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool key(string_t& name) override {
        frames_[depth_ - 1].key = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    struct Frame {
        bool object = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        // Which members' keys may be equal: a cheap mark of each key, so
        // that only keys with the same mark are compared.
        std::vector<std::uint8_t> marks;
        std::uint64_t seen = 0;
        std::vector<Json> elements;
    };

    static std::uint8_t markOf(const std::string& key) {
        const auto first = key.empty() ? 0u : static_cast<unsigned char>(key.front());
        const auto last = key.empty() ? 0u : static_cast<unsigned char>(key.back());
        return static_cast<std::uint8_t>((key.size() * 7 + first * 3 + last) & 63);
    }

    bool open(bool object) {
        if (depth_ >= maxNesting_) {
            tooDeep = true;
            return false;
        }
        if (depth_ == frames_.size()) {
            frames_.emplace_back();
        }
        Frame& frame = frames_[depth_++];
        frame.object = object;
        frame.members.clear();
        frame.marks.clear();
        frame.seen = 0;
        frame.elements.clear();
        return true;
    }

    bool close() {
        Frame& frame = frames_[--depth_];
        Json value;
        if (frame.object) {
            value = Json::object();
            auto& object = *value.get_ptr<Json::object_t*>();
            std::size_t kept = 0;
            for (const auto& member : frame.members) {
                kept += member.second.is_null() ? 0 : 1;
            }
            object.reserve(kept);
            for (auto& [name, member] : frame.members) {
                if (!member.is_null()) {
                    object.emplace_back(std::move(name), std::move(member));
                }
            }
        } else {
            value = Json::array();
            auto& array = *value.get_ptr<Json::array_t*>();
            array.reserve(frame.elements.size());
            std::move(frame.elements.begin(), frame.elements.end(), std::back_inserter(array));
        }
        return put(std::move(value));
    }

    bool put(Json value) {
        if (depth_ == 0) {
            result = std::move(value);
            return true;
        }
        Frame& frame = frames_[depth_ - 1];
        if (!frame.object) {
            frame.elements.push_back(std::move(value));
            return true;
        }
        const std::uint8_t mark = markOf(frame.key);
        const std::uint64_t bit = std::uint64_t{1} << mark;
        if ((frame.seen & bit) != 0) {
            for (std::size_t i = 0; i < frame.members.size(); ++i) {
                if (frame.marks[i] == mark && frame.members[i].first == frame.key) {
                    frame.members[i].second = std::move(value);
                    return true;
                }
            }
        }
        frame.seen |= bit;
        frame.marks.push_back(mark);
        frame.members.emplace_back(std::move(frame.key), std::move(value));
        return true;
    }

    const std::size_t maxNesting_;
    std::size_t depth_ = 0;
    std::vector<Frame> frames_;
};

}  // namespace

std::optional<nlohmann::ordered_json> JSONValue(std::string_view text, std::size_t maxNesting) {
    StrippedValueBuilder builder(maxNesting);
    const bool parsed = Json::sax_parse(text, &builder);
    if (builder.tooDeep) {
        TQLOG_ERROR("JSON text nests deeper than %zu levels: refused", maxNesting);
        return std::nullopt;
    }
    if (!parsed || (!builder.result.is_object() && !builder.result.is_array())) {
        return std::nullopt;
    }
    return std::move(builder.result);
}

void removeNulls(nlohmann::ordered_json& value) {
    if (value.is_object()) {
        auto& object = *value.get_ptr<nlohmann::ordered_json::object_t*>();
        // The ordered map is a vector of pairs with const keys: compact it by
        // rebuilding rather than erasing one key at a time.
        bool hasNull = false;
        for (auto& [key, member] : object) {
            if (member.is_null()) {
                hasNull = true;
            } else {
                removeNulls(member);
            }
        }
        if (hasNull) {
            nlohmann::ordered_json::object_t kept;
            kept.reserve(object.size());
            for (auto& [key, member] : object) {
                if (!member.is_null()) {
                    kept.emplace_back(key, std::move(member));
                }
            }
            object = std::move(kept);
        }
    } else if (value.is_array()) {
        for (auto& element : *value.get_ptr<nlohmann::ordered_json::array_t*>()) {
            removeNulls(element);
        }
    }
}

}  // namespace tq
