#pragma once

#include <cstddef>
#include <cstdint>

// The arrays of the generated pinyin table (scripts/gen-pinyin-table.py).
// kCodeUnits is sorted; the readings of kCodeUnits[i] are the syllables
// kReadingIds[kReadingStarts[i] .. kReadingStarts[i + 1]), most common first;
// syllable s is kSyllableText[kSyllableOffsets[s] .. kSyllableOffsets[s + 1]).
namespace tq::pinyin_data {

extern const std::size_t kSyllableCount;
extern const std::size_t kCharacterCount;
extern const char kSyllableText[];
extern const std::uint16_t kSyllableOffsets[];
extern const std::uint16_t kCodeUnits[];
extern const std::uint32_t kReadingStarts[];
extern const std::uint16_t kReadingIds[];

}  // namespace tq::pinyin_data
