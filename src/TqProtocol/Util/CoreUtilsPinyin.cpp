// Names and pinyin.
//
// A "character" of these rules is one UTF-16 code unit. Names are UTF-8
// here, so they are walked by code point: a code point of the Basic
// Multilingual Plane is one unit; one beyond it (two units) is never
// Chinese and stays one syllable of its own, which joins into the same
// pinyin texts as its two halves would.
#include "TqProtocol/Util/CoreUtils.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "Catalog/TqUtf16.h"
#include "TqProtocol/Util/TqPinyinTable.h"

namespace {

// Names longer than this many characters combine the readings of only their
// first few characters with several readings.
constexpr std::size_t kFullCombinationLength = 8;
constexpr int kCombinedMultiReadings = 3;

struct CodePoint {
    char32_t value;
    std::string_view text;  // its UTF-8 bytes in the name
};

// Calls `visit` with every code point; an invalid byte reads as U+FFFD.
template <typename Visit>
void forEachCodePoint(std::string_view text, Visit&& visit) {
    for (std::size_t at = 0; at < text.size();) {
        const tq::Utf8Char c = tq::decodeUtf8(text, at);
        visit(CodePoint{c.codePoint, c.valid ? text.substr(at, c.bytes) : "\xEF\xBF\xBD"});
        at += c.bytes;
    }
}

std::string lowerCase(const CodePoint& c) {
    const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c.value)));
    if (lower == c.value) {
        return std::string(c.text);
    }
    std::string out;
    tq::appendUtf8(out, lower);
    return out;
}

// What the Chinese test says for a single character: its UTF-8 form is
// three bytes, one UTF-16 unit.
bool isChineseCharacter(char32_t c) {
    return c >= 0x800 && c <= 0xFFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

std::vector<std::string> readingsOf(const CodePoint& c, bool useFirst) {
    if (isChineseCharacter(c.value)) {
        const TqPinyinTable::Readings all = TqPinyinTable::readings(static_cast<char16_t>(c.value));
        if (!all.empty()) {
            if (useFirst) {
                return {std::string(all[0])};
            }
            std::vector<std::string> out;
            out.reserve(all.size());
            for (std::size_t i = 0; i < all.size(); ++i) {
                const std::string_view reading = all[i];
                if (std::find(out.begin(), out.end(), reading) == out.end()) {
                    out.emplace_back(reading);
                }
            }
            return out;
        }
    }
    return {lowerCase(c)};
}

std::string_view firstCharacter(std::string_view syllable) {
    std::string_view first;
    forEachCodePoint(syllable, [&](const CodePoint& c) {
        if (first.empty()) {
            first = c.text;
        }
    });
    return first;
}

}  // namespace

bool CoreUtils::isChineseString(std::string_view text) {
    // Text that is no valid UTF-8 counts as having no bytes at all.
    const auto bytes = static_cast<std::int64_t>(tq::isValidUtf8(text) ? text.size() : 0);
    const auto units = static_cast<std::int64_t>(tq::utf16Length(text));
    return bytes - units >= 2;
}

std::vector<std::string> CoreUtils::outputChinseString(std::string_view character, bool useFirst) {
    std::vector<std::string> out;
    bool done = false;
    forEachCodePoint(character, [&](const CodePoint& c) {
        if (!done) {
            out = readingsOf(c, useFirst);
            done = true;
        }
    });
    return out;
}

std::vector<std::vector<std::string>> CoreUtils::chineseNameArray(std::string_view name) {
    const bool longName = tq::utf16Length(name) > kFullCombinationLength;
    std::vector<std::vector<std::string>> combinations;
    int multiReadings = 0;
    bool first = true;
    forEachCodePoint(name, [&](const CodePoint& c) {
        const bool useFirst = longName && multiReadings > kCombinedMultiReadings;
        const std::vector<std::string> readings = readingsOf(c, useFirst);
        std::vector<std::vector<std::string>> next;
        next.reserve(first ? readings.size() : readings.size() * combinations.size());
        // Reading-major: every combination ending in the first reading comes first.
        for (const std::string& reading : readings) {
            if (first) {
                next.push_back({reading});
                continue;
            }
            for (const auto& combination : combinations) {
                auto& grown = next.emplace_back();
                grown.reserve(combination.size() + 1);
                grown = combination;
                grown.push_back(reading);
            }
        }
        combinations = std::move(next);
        first = false;
        if (readings.size() > 1) {
            ++multiReadings;
        }
    });
    return combinations;
}

TqModelChineseName CoreUtils::chineseName(std::string_view name) {
    TqModelChineseName model;
    model.name = std::string(name);
    if (name.empty()) {
        return model;
    }
    auto combinations = chineseNameArray(name);
    std::string full;
    std::string initials;
    for (const auto& combination : combinations) {
        for (const std::string& syllable : combination) {
            full += syllable;
            initials += firstCharacter(syllable);
        }
        full += ',';
        initials += ',';
    }
    initials.pop_back();
    model.pinyin = full + initials;
    model.pinyinArray = std::move(combinations);
    return model;
}

std::vector<std::string> CoreUtils::makePinYinArrayForString(std::string_view text) {
    std::vector<std::string> out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](const CodePoint& c) {
        if (isChineseCharacter(c.value)) {
            const std::string_view reading =
                TqPinyinTable::firstReading(static_cast<char16_t>(c.value));
            out.emplace_back(reading.empty() ? c.text : reading);
        } else if (c.value >= 'A' && c.value <= 'Z') {
            out.emplace_back(1, static_cast<char>(c.value - 'A' + 'a'));
        } else {
            out.emplace_back(c.text);
        }
    });
    return out;
}
