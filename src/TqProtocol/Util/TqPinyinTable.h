#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The Chinese-to-pinyin converter behind the name helpers of CoreUtils: the
// readings of one Han character of the Basic Multilingual Plane, without
// tones, with "v" for ü, in lower case, the most common reading first. The
// table is generated at build time from the Unicode Han database. Stateless
// and safe from any thread.
class TqPinyinTable {
public:
    // The readings of one UTF-16 code unit; empty for a character without any.
    class Readings {
    public:
        Readings() = default;
        Readings(const std::uint16_t* ids, std::size_t count) : ids_(ids), count_(count) {}

        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        std::string_view operator[](std::size_t index) const;

    private:
        const std::uint16_t* ids_ = nullptr;
        std::size_t count_ = 0;
    };

    static Readings readings(char16_t unit);
    // The first reading, or an empty text.
    static std::string_view firstReading(char16_t unit);
};
