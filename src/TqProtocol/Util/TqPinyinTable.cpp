/*
 * Finds a character by binary search in the sorted code units; its index selects a range of
 * reading ids, and each id selects a slice of one shared syllable text. Results are views into
 * those static arrays, so nothing is copied.
 */
#include "TqProtocol/Util/TqPinyinTable.h"

#include <algorithm>

#include "TqProtocol/Util/TqPinyinTableData.h"

namespace data = tq::pinyin_data;

std::string_view TqPinyinTable::Readings::operator[](std::size_t index) const {
    // The index is not checked and must be below size().
    const std::uint16_t id = ids_[index];
    const std::size_t begin = data::kSyllableOffsets[id];
    return {data::kSyllableText + begin, data::kSyllableOffsets[id + 1] - begin};
}

TqPinyinTable::Readings TqPinyinTable::readings(char16_t unit) {
    const std::uint16_t* first = data::kCodeUnits;
    const std::uint16_t* last = data::kCodeUnits + data::kCharacterCount;
    const std::uint16_t* found = std::lower_bound(first, last, static_cast<std::uint16_t>(unit));
    if (found == last || *found != unit) {
        return {};
    }
    const std::size_t index = static_cast<std::size_t>(found - first);
    const std::uint32_t begin = data::kReadingStarts[index];
    // The next start closes the range: starts 10 and 12 mean two readings.
    return {data::kReadingIds + begin, data::kReadingStarts[index + 1] - begin};
}

std::string_view TqPinyinTable::firstReading(char16_t unit) {
    const Readings all = readings(unit);
    return all.empty() ? std::string_view() : all[0];
}
