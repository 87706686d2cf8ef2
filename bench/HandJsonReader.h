// The JSON reader the client used before it read with simdjson: one pass
// of our own over the text, building nlohmann-json values at their exact
// sizes. Kept only as the benchmark's point of comparison.
#pragma once

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TqProtocol/Util/JsonText.h"

namespace tq_bench {

using Json = nlohmann::ordered_json;

// Reads JSON text into nlohmann-json values exactly as its parser does
// (the same grammar, number kinds and UTF-8 checks), the way JSONValue
// promises it: nulls of dictionaries left out, nesting bounded while it
// reads, a key given twice keeping its first place and its last value. It
// builds each dictionary and array once, at its exact size, from members
// gathered on a stack the thread keeps, and finds a repeated key by a cheap
// mark of each key instead of comparing every key: nlohmann's parser (and
// its event interface) grows its own token buffers character by character,
// some ten allocations for the smallest answer body. Nesting is handled
// with that stack, not with recursion.
class JsonReader {
public:
    JsonReader(std::string_view text, std::size_t maxNesting)
        : at_(text.data()), end_(text.data() + text.size()), maxNesting_(maxNesting) {}

    // The text nested deeper than the bound.
    bool tooDeep() const { return tooDeep_; }

    std::optional<Json> read() {
        Scratch& scratch = Scratch::thread();
        if (scratch.busy) {
            // Not expected (nothing reads JSON from inside a read); the
            // library's parser serves then.
            return fallback();
        }
        struct Release {
            Scratch& scratch;
            ~Release() { scratch.release(); }
        } release{scratch};
        scratch.busy = true;
        return readWith(scratch);
    }

private:
    struct Frame {
        bool object;
        std::size_t start;    // first member or element of this level on its stack
        std::size_t pending;  // the member whose value is being read
        std::uint64_t seen;   // the marks of the keys so far
    };

    // The thread's stacks, kept between reads.
    struct Scratch {
        std::vector<std::pair<std::string, Json>> members;
        std::vector<std::uint8_t> marks;  // one per member
        std::vector<Json> elements;
        std::vector<Frame> frames;
        bool busy = false;

        static Scratch& thread() {
            thread_local Scratch scratch;
            return scratch;
        }

        void release() {
            members.clear();
            marks.clear();
            elements.clear();
            frames.clear();
            // A huge text's room is not kept.
            constexpr std::size_t kKept = 4096;
            if (members.capacity() > kKept) {
                decltype(members)().swap(members);
                decltype(marks)().swap(marks);
            }
            if (elements.capacity() > kKept) {
                decltype(elements)().swap(elements);
            }
            busy = false;
        }
    };

    std::optional<Json> fallback() {
        const std::string_view text(at_, static_cast<std::size_t>(end_ - at_));
        if (tq::jsonNestingDepth(text) > maxNesting_) {
            tooDeep_ = true;
            return std::nullopt;
        }
        auto value = Json::parse(text, nullptr, false);
        if (value.is_discarded()) {
            return std::nullopt;
        }
        tq::removeNulls(value);
        return value;
    }

    std::optional<Json> readWith(Scratch& scratch) {
        // A UTF-8 byte order mark may open the text.
        if (end_ - at_ >= 3 && static_cast<unsigned char>(at_[0]) == 0xEF &&
            static_cast<unsigned char>(at_[1]) == 0xBB &&
            static_cast<unsigned char>(at_[2]) == 0xBF) {
            at_ += 3;
        }
        Json value;
        for (;;) {
            skipBlanks();
            // A value starts here.
            if (at_ == end_) {
                return std::nullopt;
            }
            const char c = *at_;
            if (c == '{' || c == '[') {
                ++at_;
                const bool object = c == '{';
                if (scratch.frames.size() >= maxNesting_) {
                    tooDeep_ = true;
                    return std::nullopt;
                }
                scratch.frames.push_back(
                    {object, object ? scratch.members.size() : scratch.elements.size(), 0, 0});
                skipBlanks();
                if (at_ != end_ && *at_ == (object ? '}' : ']')) {
                    ++at_;
                    value = close(scratch);
                } else if (object) {
                    if (!readKey(scratch)) {
                        return std::nullopt;
                    }
                    continue;
                } else {
                    continue;
                }
            } else if (!readScalar(value)) {
                return std::nullopt;
            }
            // A value is complete: hand it to its level, closing every level
            // that ends after it.
            for (;;) {
                if (scratch.frames.empty()) {
                    skipBlanks();
                    if (at_ != end_) {
                        return std::nullopt;
                    }
                    return value;
                }
                const Frame& frame = scratch.frames.back();
                if (frame.object) {
                    scratch.members[frame.pending].second = std::move(value);
                } else {
                    scratch.elements.push_back(std::move(value));
                }
                skipBlanks();
                if (at_ == end_) {
                    return std::nullopt;
                }
                if (*at_ == ',') {
                    ++at_;
                    if (frame.object && !readKey(scratch)) {
                        return std::nullopt;
                    }
                    break;  // the next value
                }
                if (*at_ != (frame.object ? '}' : ']')) {
                    return std::nullopt;
                }
                ++at_;
                value = close(scratch);
            }
        }
    }

    // Ends the innermost level: its dictionary or array, made at its size.
    Json close(Scratch& scratch) {
        const Frame frame = scratch.frames.back();
        scratch.frames.pop_back();
        if (!frame.object) {
            Json out = Json::array();
            auto& array = *out.get_ptr<Json::array_t*>();
            const auto first = scratch.elements.begin() + static_cast<std::ptrdiff_t>(frame.start);
            array.reserve(static_cast<std::size_t>(scratch.elements.end() - first));
            std::move(first, scratch.elements.end(), std::back_inserter(array));
            scratch.elements.erase(first, scratch.elements.end());
            return out;
        }
        const auto first = scratch.members.begin() + static_cast<std::ptrdiff_t>(frame.start);
        const auto last = scratch.members.end();
        std::size_t kept = 0;
        for (auto it = first; it != last; ++it) {
            kept += it->second.is_null() ? 0 : 1;
        }
        Json out = Json::object();
        auto& map = *out.get_ptr<Json::object_t*>();
        map.reserve(kept);
        for (auto it = first; it != last; ++it) {
            if (!it->second.is_null()) {
                map.emplace_back(std::move(it->first), std::move(it->second));
            }
        }
        scratch.members.erase(first, last);
        scratch.marks.resize(scratch.members.size());
        return out;
    }

    static std::uint8_t markOf(const std::string& key) {
        const auto first = key.empty() ? 0u : static_cast<unsigned char>(key.front());
        const auto last = key.empty() ? 0u : static_cast<unsigned char>(key.back());
        return static_cast<std::uint8_t>((key.size() * 7 + first * 3 + last) & 63);
    }

    bool readKey(Scratch& scratch) {
        skipBlanks();
        if (at_ == end_ || *at_ != '"') {
            return false;
        }
        ++at_;
        std::string key;
        if (!readString(key)) {
            return false;
        }
        skipBlanks();
        if (at_ == end_ || *at_ != ':') {
            return false;
        }
        ++at_;
        // A key given again keeps its first place; its value is read into
        // that place.
        Frame& frame = scratch.frames.back();
        const std::uint8_t mark = markOf(key);
        const std::uint64_t bit = std::uint64_t{1} << mark;
        if ((frame.seen & bit) != 0) {
            for (std::size_t i = frame.start; i < scratch.members.size(); ++i) {
                if (scratch.marks[i] == mark && scratch.members[i].first == key) {
                    frame.pending = i;
                    return true;
                }
            }
        }
        frame.seen |= bit;
        frame.pending = scratch.members.size();
        scratch.members.emplace_back(std::move(key), Json());
        scratch.marks.push_back(mark);
        return true;
    }

    void skipBlanks() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) {
            ++at_;
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            std::string_view(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool readScalar(Json& value) {
        switch (*at_) {
            case '"': {
                ++at_;
                std::string text;
                if (!readString(text)) {
                    return false;
                }
                value = std::move(text);
                return true;
            }
            case 't':
                value = true;
                return literal("true");
            case 'f':
                value = false;
                return literal("false");
            case 'n':
                value = nullptr;
                return literal("null");
            default:
                return readNumber(value);
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // Four hexadecimal digits after "\u"; -1 when they are not.
    long readHex4() {
        if (end_ - at_ < 4) {
            return -1;
        }
        long code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(at_[i]);
            if (digit < 0) {
                return -1;
            }
            code = code * 16 + digit;
        }
        at_ += 4;
        return code;
    }

    static void appendUtf8(std::string& out, unsigned long code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The length of the well-formed UTF-8 sequence at `at_` (its first byte
    // 0x80 or above), 0 when it is not one.
    std::size_t utf8Length() const {
        const auto byte = [&](std::ptrdiff_t i) {
            return at_ + i < end_ ? static_cast<unsigned char>(at_[i]) : 0u;
        };
        const auto within = [](unsigned b, unsigned low, unsigned high) {
            return b >= low && b <= high;
        };
        const unsigned b0 = byte(0);
        if (within(b0, 0xC2, 0xDF)) {
            return within(byte(1), 0x80, 0xBF) ? 2 : 0;
        }
        if (within(b0, 0xE0, 0xEF)) {
            const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
            return within(byte(1), low, high) && within(byte(2), 0x80, 0xBF) ? 3 : 0;
        }
        if (within(b0, 0xF0, 0xF4)) {
            const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
            const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
            return within(byte(1), low, high) && within(byte(2), 0x80, 0xBF) &&
                           within(byte(3), 0x80, 0xBF)
                       ? 4
                       : 0;
        }
        return 0;
    }

    // The rest of a string after its opening quote.
    bool readString(std::string& out) {
        const char* start = at_;
        // Plain runs are copied whole; escapes are decoded one by one.
        for (;;) {
            if (at_ == end_) {
                return false;
            }
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                out.append(start, at_);
                ++at_;
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c < 0x80 && c != '\\') {
                ++at_;
                continue;
            }
            if (c >= 0x80) {
                const std::size_t length = utf8Length();
                if (length == 0) {
                    return false;
                }
                at_ += length;
                continue;
            }
            out.append(start, at_);
            ++at_;  // the backslash
            if (at_ == end_) {
                return false;
            }
            const char escape = *at_++;
            switch (escape) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    long code = readHex4();
                    if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) {
                        return false;
                    }
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        // A high surrogate must come with its low one.
                        if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') {
                            return false;
                        }
                        at_ += 2;
                        const long low = readHex4();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            return false;
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(out, static_cast<unsigned long>(code));
                    break;
                }
                default:
                    return false;
            }
            start = at_;
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // JSON's number grammar; whole numbers become unsigned or signed 64-bit
    // integers when they fit, everything else a finite double.
    bool readNumber(Json& value) {
        const char* start = at_;
        const bool negative = *at_ == '-';
        if (negative) {
            ++at_;
        }
        if (at_ == end_ || !isDigit(*at_)) {
            return false;
        }
        if (*at_ == '0') {
            ++at_;
        } else {
            while (at_ != end_ && isDigit(*at_)) {
                ++at_;
            }
        }
        bool whole = true;
        if (at_ != end_ && *at_ == '.') {
            whole = false;
            ++at_;
            if (at_ == end_ || !isDigit(*at_)) {
                return false;
            }
            while (at_ != end_ && isDigit(*at_)) {
                ++at_;
            }
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            whole = false;
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) {
                ++at_;
            }
            if (at_ == end_ || !isDigit(*at_)) {
                return false;
            }
            while (at_ != end_ && isDigit(*at_)) {
                ++at_;
            }
        }
        if (whole) {
            if (negative) {
                std::int64_t number = 0;
                const auto [end, error] = std::from_chars(start, at_, number);
                if (error == std::errc() && end == at_) {
                    value = number;
                    return true;
                }
            } else {
                std::uint64_t number = 0;
                const auto [end, error] = std::from_chars(start, at_, number);
                if (error == std::errc() && end == at_) {
                    value = number;
                    return true;
                }
            }
        }
        const double number = toDouble(start, at_);
        if (!std::isfinite(number)) {
            return false;  // the library refuses a number it cannot hold
        }
        value = number;
        return true;
    }

    // strtod in the "C" locale, whatever the process's locale says.
    static double toDouble(const char* start, const char* end) {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        char small[64];
        std::string large;
        const std::size_t length = static_cast<std::size_t>(end - start);
        const char* text = small;
        if (length < sizeof small) {
            std::memcpy(small, start, length);
            small[length] = '\0';
        } else {
            large.assign(start, end);
            text = large.c_str();
        }
        return strtod_l(text, nullptr, cLocale);
    }

    const char* at_;
    const char* end_;
    const std::size_t maxNesting_;
    bool tooDeep_ = false;
};

// The dictionary or array of the text, nulls of dictionaries left out, as
// the client's reader gave it.
inline std::optional<Json> handReadJson(std::string_view text,
                                        std::size_t maxNesting = tq::kMaxJsonNesting) {
    JsonReader reader(text, maxNesting);
    auto value = reader.read();
    if (!value || (!value->is_object() && !value->is_array())) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tq_bench
