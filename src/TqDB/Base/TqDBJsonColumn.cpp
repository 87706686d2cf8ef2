/*
 * Reads a column's JSON text into a list of string lists; one element of another type discards the
 * whole result, so callers never get part of it.
 */
#include "TqDB/Base/TqDBJsonColumn.h"

#include <nlohmann/json.hpp>

std::optional<std::vector<std::vector<std::string>>> tqDBPinyinColumn(
    const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    // With exceptions turned off, malformed text gives a discarded value, which fails the array
    // check below.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<std::vector<std::string>> readings;
    readings.reserve(json.size());
    for (const auto& combination : json) {
        if (!combination.is_array()) {
            return std::nullopt;
        }
        auto& syllables = readings.emplace_back();
        syllables.reserve(combination.size());
        for (const auto& syllable : combination) {
            if (!syllable.is_string()) {
                return std::nullopt;
            }
            syllables.push_back(syllable.get<std::string>());
        }
    }
    return readings;
}
