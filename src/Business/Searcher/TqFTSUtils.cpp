#include "Business/Searcher/TqFTSUtils.h"

#include <unicode/ustring.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>

#include "Catalog/TqUtf16.h"
#include "TqProtocol/Util/CoreUtils.h"

namespace {

// The walk works on UTF-8 bytes: a keyword position is a byte offset of the
// lowered keyword, and comparing characters compares their bytes. For valid
// text that is the same as comparing the characters themselves, and a
// character beyond the Basic Multilingual Plane stays whole (comparing its
// two UTF-16 halves one by one could match half of it).

// One level of the walk: where in the keyword it stands, the first syllable
// it may take, what it tried (0 nothing, 1 a whole syllable, 2 a first
// letter) and the syllable it took.
struct FtsMatchLevel {
    std::size_t keyAt = 0;
    std::size_t firstSyllable = 0;
    int state = 0;
    std::size_t taken = 0;
};

// The (keyword position, first syllable) pairs that failed in this call.
// Whether a level can succeed depends on that pair alone, so a pair that
// failed once fails again: remembering it keeps the walk polynomial where
// retrying identical sub-walks is exponential (a long keyword of one letter
// over a name of that letter repeated).
class FtsFailedPairs {
public:
    FtsFailedPairs(std::size_t keyPositions, std::size_t syllablePositions,
                   std::pmr::memory_resource* memory)
        : columns_(syllablePositions), size_(keyPositions * syllablePositions), bits_(memory) {}

    bool test(std::size_t keyAt, std::size_t syllable) const {
        if (bits_.empty()) {
            return false;
        }
        const std::size_t at = keyAt * columns_ + syllable;
        return ((bits_[at / 64] >> (at % 64)) & 1u) != 0;
    }
    void set(std::size_t keyAt, std::size_t syllable) {
        // Most names fail at the first level: nothing to remember then.
        if (bits_.empty()) {
            bits_.assign((size_ + 63) / 64, 0);
        }
        const std::size_t at = keyAt * columns_ + syllable;
        bits_[at / 64] |= std::uint64_t{1} << (at % 64);
    }

private:
    std::size_t columns_;
    std::size_t size_;
    std::pmr::vector<std::uint64_t> bits_;
};

// The byte length of the first character of `text` (1 for a stray byte).
std::size_t ftsFirstCharBytes(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t bytes = 1;
    if ((lead & 0xE0) == 0xC0) {
        bytes = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        bytes = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        bytes = 4;
    }
    return bytes <= text.size() ? bytes : 1;
}

// Whether a keyword starting with this character may only match literally.
bool ftsStartsChinese(std::string_view keyword) {
    const tq::Utf8Char first = tq::decodeUtf8(keyword, 0);
    // A character beyond the Basic Multilingual Plane is two UTF-16 units,
    // neither of them a Chinese character.
    if (!first.valid || first.codePoint > 0xFFFF) {
        return false;
    }
    return CoreUtils::isChineseString(keyword.substr(0, first.bytes));
}

// The keyword in lower case (the syllables are).
std::string ftsLowerKeyword(std::string_view keyword) {
    std::string lower(keyword);
    bool ascii = true;
    for (char& c : lower) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (ascii) {
        return lower;
    }
    const std::u16string text = tq::toUtf16(keyword);
    std::u16string out(text.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t length =
            u_strToLower(out.data(), static_cast<std::int32_t>(out.size()), text.data(),
                         static_cast<std::int32_t>(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status)) {
            break;
        }
        out.resize(static_cast<std::size_t>(length));
        return tq::fromUtf16(out);
    }
    return lower;
}

// The depth-first walk over the syllables: true with the indices of the
// syllables taken, in order, when the keyword matches.
bool ftsWalk(const std::vector<std::string>& syllables, std::string_view key,
             std::pmr::vector<std::size_t>& taken, std::pmr::memory_resource* memory) {
    const std::size_t count = syllables.size();
    FtsFailedPairs failed(key.size() + 1, count + 1, memory);
    std::pmr::vector<FtsMatchLevel> levels(memory);
    levels.reserve(16);
    levels.push_back({});
    const auto succeed = [&](std::optional<std::size_t> last) {
        for (std::size_t level = 0; level + 1 < levels.size(); ++level) {
            taken.push_back(levels[level].taken);
        }
        if (last) {
            taken.push_back(*last);
        }
        return true;
    };
    while (!levels.empty()) {
        FtsMatchLevel& top = levels.back();
        const std::string_view rest = key.substr(top.keyAt);
        std::optional<FtsMatchLevel> next;
        if (top.state == 0 && !failed.test(top.keyAt, top.firstSyllable)) {
            for (std::size_t v = top.firstSyllable; v < count; ++v) {
                const std::string_view syllable = syllables[v];
                // Each test needs the first bytes to agree (the rest of the
                // keyword is never empty here): most syllables end here.
                if (!syllable.empty() && syllable[0] != rest[0]) {
                    continue;
                }
                if (rest.size() < syllable.size()) {
                    // The keyword ends inside this syllable.
                    if (syllable.starts_with(rest)) {
                        return succeed(v);
                    }
                } else if (rest.starts_with(syllable)) {
                    top.state = 1;
                    top.taken = v;
                    next = FtsMatchLevel{top.keyAt + syllable.size(), v + 1};
                    break;
                }
                const std::size_t first = ftsFirstCharBytes(syllable);
                if (first != 0 && rest.substr(0, first) == syllable.substr(0, first)) {
                    top.state = 2;
                    top.taken = v;
                    next = FtsMatchLevel{top.keyAt + first, v + 1};
                    break;
                }
            }
        } else if (top.state == 1) {
            // The whole syllable failed further on: the same syllable again,
            // as its first letter.
            for (std::size_t v = top.firstSyllable; v < count; ++v) {
                const std::string_view syllable = syllables[v];
                const std::size_t first = ftsFirstCharBytes(syllable);
                if (first != 0 && rest.substr(0, first) == syllable.substr(0, first)) {
                    top.state = 2;
                    top.taken = v;
                    next = FtsMatchLevel{top.keyAt + first, v + 1};
                    break;
                }
            }
        }
        if (!next) {
            // Nothing asks for the first level again.
            if (levels.size() > 1) {
                failed.set(top.keyAt, top.firstSyllable);
            }
            levels.pop_back();
            continue;
        }
        levels.push_back(*next);
        if (levels.back().keyAt >= key.size()) {
            return succeed(std::nullopt);
        }
    }
    return false;
}

// The ranges of the syllables taken: by character when the list has one
// syllable per character, else by UTF-16 unit.
TqFTSUtils::Ranges ftsRangesOf(std::string_view name, const std::pmr::vector<std::size_t>& taken,
                               bool perCharacter) {
    TqFTSUtils::Ranges ranges;
    ranges.reserve(taken.size());
    if (!perCharacter) {
        for (const std::size_t index : taken) {
            ranges.push_back({index, 1});
        }
        return ranges;
    }
    std::size_t character = 0;
    std::size_t unit = 0;
    auto next = taken.begin();
    for (std::size_t at = 0; at < name.size() && next != taken.end(); ++character) {
        const tq::Utf8Char c = tq::decodeUtf8(name, at);
        const std::size_t units = c.valid && c.codePoint > 0xFFFF ? 2 : 1;
        if (*next == character) {
            ranges.push_back({unit, units});
            ++next;
        }
        unit += units;
        at += c.bytes;
    }
    return ranges;
}

std::size_t ftsCharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        at += tq::decodeUtf8(text, at).bytes;
    }
    return count;
}

}  // namespace

TqFTSUtils::Ranges TqFTSUtils::matchAssociatingSearch(std::string_view name,
                                                      std::string_view keyword,
                                                      const std::vector<std::string>* syllables) {
    if (keyword.empty() || name.empty()) {
        return {};
    }
    if (const std::size_t at = name.find(keyword); at != std::string_view::npos) {
        return {{tq::utf16Length(name.substr(0, at)), tq::utf16Length(keyword)}};
    }
    if (ftsStartsChinese(keyword)) {
        return {};
    }
    const std::string key = ftsLowerKeyword(keyword);
    std::vector<std::string> made;
    if (!syllables) {
        made = CoreUtils::makePinYinArrayForString(name);
        syllables = &made;
    }
    std::array<std::byte, 1024> buffer;
    std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
    std::pmr::vector<std::size_t> taken(&memory);
    if (!ftsWalk(*syllables, key, taken, &memory)) {
        return {};
    }
    const bool perCharacter = syllables == &made || syllables->size() == ftsCharacterCount(name);
    return ftsRangesOf(name, taken, perCharacter);
}
