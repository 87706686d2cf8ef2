#pragma once

#include <optional>
#include <string>
#include <vector>

// A person's or group's name with its pinyin, as the directory models keep
// it for pinyin search: `pinyin` lists every full form, then every form's
// initials ("zhongwen,zw"); `pinyinArray` the syllables behind each form.
// Both are absent for an empty name.
struct TqModelChineseName {
    std::string name;
    std::optional<std::string> pinyin;
    std::optional<std::vector<std::vector<std::string>>> pinyinArray;
};
