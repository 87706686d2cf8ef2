/*
 * Converts reflected objects to and from JSON by walking a table of type-erased fields, and holds
 * the number and text conversions that the header's scalar templates share. The constructor
 * flattens a class and its bases into one entry list, nearest class first, plus a name index.
 * Output runs through that list in order, while input looks up each incoming key through the
 * index. Both step the object pointer from level to level with the stored casts before they call a
 * field's function.
 */
#include "TqProtocol/Util/ObjectFastJson.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "TqProtocol/Util/QrLog.h"

using tq::json_detail::Json;
using tq::json_detail::Mode;
using tq::json_detail::Read;

TqJsonClass::TqJsonClass(const char* name, const TqJsonClass* base,
                         const void* (*toBase)(const void*), void* (*toMutableBase)(void*),
                         std::initializer_list<Field> fields)
    : name_(name), base_(base), toBase_(toBase), toMutableBase_(toMutableBase), fields_(fields) {
    // The base tables must already be constructed, because their levels are read here and pointers
    // into their fields are kept.
    for (const TqJsonClass* level = this; level != nullptr; level = level->base_) {
        levels_.push_back(level);
    }
    // Output walks from this class to the root; input finds a name at the
    // nearest level that declares it.
    for (std::uint32_t level = 0; level < levels_.size(); ++level) {
        for (const Field& field : levels_[level]->fields_) {
            entries_.push_back({&field, level});
        }
    }
    byName_.resize(entries_.size());
    for (std::uint32_t i = 0; i < byName_.size(); ++i) {
        byName_[i] = i;
    }
    // Stability matters: when a class and its base declare the same name, the entries keep their
    // nearest-first order, and the lower bound taken in find lands on the class's own member.
    std::stable_sort(byName_.begin(), byName_.end(), [this](std::uint32_t a, std::uint32_t b) {
        return std::string_view(entries_[a].field->name) <
               std::string_view(entries_[b].field->name);
    });
    // Output keys and names are checked separately because a rename can cause a clash in one set
    // alone: a member written as "id" next to a base member named "id" shares a key but not a
    // name.
    std::set<std::string_view> keys;
    std::set<std::string_view> names;
    for (const Entry& entry : entries_) {
        if (entry.field->outputKey != nullptr && !keys.insert(entry.field->outputKey).second) {
            outputKeysUnique_ = false;
        }
        if (!names.insert(entry.field->name).second) {
            namesUnique_ = false;
        }
    }
}

const TqJsonClass::Entry* TqJsonClass::find(std::string_view name) const {
    auto it = std::lower_bound(
        byName_.begin(), byName_.end(), name,
        [this](std::uint32_t i, std::string_view n) { return entries_[i].field->name < n; });
    if (it == byName_.end() || entries_[*it].field->name != name) {
        return nullptr;
    }
    return &entries_[*it];
}

void TqJsonClass::pack(const void* object, const TqJsonPackOptions& options, Mode mode,
                       Json& out) const {
    out = Json::object();
    std::uint32_t levelCount = static_cast<std::uint32_t>(levels_.size());
    // A stop class equal to this class gives a level count of 0 and so an empty object; one that
    // is not in the chain leaves all levels in.
    if (options.stopClass != nullptr) {
        for (std::uint32_t i = 0; i < levels_.size(); ++i) {
            if (levels_[i] == options.stopClass) {
                levelCount = i;
                break;
            }
        }
    }
    auto& map = *out.get_ptr<Json::object_t*>();
    map.reserve(entries_.size());
    // Keys that no two properties share go straight to the end of the
    // ordered map; otherwise a higher level's value replaces a lower one's.
    const bool unique = mode == Mode::json ? outputKeysUnique_ : namesUnique_;
    const void* levelObject = object;
    std::uint32_t level = 0;
    for (const Entry& entry : entries_) {
        if (entry.level >= levelCount) {
            break;
        }
        // Casts one level at a time, since a base part may lie at another address than the whole
        // object; the loop also passes through levels that declare no fields.
        while (level < entry.level) {
            levelObject = levels_[level]->toBase_(levelObject);
            ++level;
        }
        const Field& field = *entry.field;
        if ((field.isReadOnly && !options.includeReadOnly) ||
            (field.isScalar && !options.includeScalars)) {
            continue;
        }
        // Archive mode uses the member name, so a member without an output key is still written
        // there.
        const char* key = mode == Mode::json ? field.outputKey : field.name;
        if (key == nullptr) {
            continue;
        }
        if (unique) {
            // The value is built in place to save a search and a move; a nil member takes its slot
            // back out.
            Json& slot = map.emplace_back(key, nullptr).second;
            if (!field.pack(levelObject, mode, slot)) {
                map.pop_back();
            }
        } else {
            Json value;
            if (field.pack(levelObject, mode, value)) {
                // A replaced key keeps the position of its first insertion. A nil base value never
                // gets here, so the derived value stands.
                map[key] = std::move(value);
            }
        }
    }
}

void TqJsonClass::parse(void* object, Mode mode, const Json& in) const {
    if (!in.is_object()) {
        if (!in.is_null()) {
            TQLOG_WARN("%s: expected a JSON object, got %s", name_, in.type_name());
        }
        return;
    }
    // The object as each level sees it, worked out when first needed.
    constexpr std::size_t kCached = 8;
    void* levelObjects[kCached] = {object};
    std::size_t known = 1;
    // Keys come in any order, so the pointers are filled up to the level asked for: if level 2 is
    // needed first, levels 1 and 2 are worked out and known becomes 3. Levels from 8 on are
    // recomputed from the object each time.
    auto levelObject = [&](std::uint32_t level) {
        if (level < kCached) {
            for (; known <= level; ++known) {
                levelObjects[known] = levels_[known - 1]->toMutableBase_(levelObjects[known - 1]);
            }
            return levelObjects[level];
        }
        void* p = object;
        for (std::uint32_t i = 0; i < level; ++i) {
            p = levels_[i]->toMutableBase_(p);
        }
        return p;
    };
    for (const auto& [key, value] : *in.get_ptr<const Json::object_t*>()) {
        const Entry* entry = find(key);
        // Computed members have no parse function, so this test must come before the call below.
        if (entry == nullptr || !entry->field->isWritable) {
            continue;
        }
        if (entry->field->parse(levelObject(entry->level), mode, value) == Read::mismatch) {
            TQLOG_WARN("%s.%s: unexpected JSON %s, left unchanged", name_, entry->field->name,
                       value.type_name());
        }
    }
}

namespace tq::json_detail {

std::int64_t clampToInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The bound is 2^63, which a double holds exactly, unlike the largest int64; casting a value
    // outside the range would be undefined.
    if (value >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

std::uint64_t clampToUInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    if (value >= 0) {
        return static_cast<std::uint64_t>(value);
    }
    // Negative numbers wrap as negative integers do.
    return static_cast<std::uint64_t>(clampToInt64(value));
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view skipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    return text.substr(i);
}

}  // namespace

TextInteger readTextInteger(std::string_view text) {
    text = skipBlanks(text);
    TextInteger result;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        result.negative = text[i] == '-';
        ++i;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests for overflow before multiplying. With magnitude 1844674407370955161, digit 5 still
        // fits and gives exactly 2^64 - 1, while digit 6 saturates. Once saturated, further digits
        // leave it there.
        if (result.magnitude > (kMax - digit) / 10) {
            result.magnitude = kMax;
        } else {
            result.magnitude = result.magnitude * 10 + digit;
        }
    }
    return result;
}

double readTextDouble(std::string_view text) {
    // strtod in the C locale: the decimal point is always ".".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod_l needs a terminated string, which a view does not promise.
    const std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

// Decides on the first character after blanks, one sign and leading zeros: "-007" stops at 7 and
// is true, "0.5" stops at the point and is false.
bool readTextBool(std::string_view text) {
    text = skipBlanks(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string numberText(const Json& number) {
    switch (number.type()) {
        case Json::value_t::number_integer:
            return std::to_string(*number.get_ptr<const Json::number_integer_t*>());
        case Json::value_t::number_unsigned:
            return std::to_string(*number.get_ptr<const Json::number_unsigned_t*>());
        case Json::value_t::boolean:
            return *number.get_ptr<const Json::boolean_t*>() ? "1" : "0";
        default: {
            // Whole numbers without the ".0" the JSON writer adds.
            std::string text = number.dump();
            // So 3.0 gives "3" while 2.5 stays "2.5"; the size test keeps the offset from wrapping
            // below zero.
            if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) {
                text.resize(text.size() - 2);
            }
            return text;
        }
    }
}

}  // namespace tq::json_detail
