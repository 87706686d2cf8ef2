/*
 * Converts between text, hex and bytes, makes repeatable test data, and writes and reads whole
 * files in binary mode.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "Platform/TqTypes.h"

// Small file and byte helpers of the hash and cipher tests.
namespace crypto_test {

inline tq::Bytes bytes(std::string_view text) { return tq::Bytes(text.begin(), text.end()); }

// Takes two digits at a time: "0a1" gives the single byte 0x0a, as an odd last digit is dropped.
// std::stoi throws on a pair that does not start with a hex digit.
inline tq::Bytes fromHex(std::string_view hex) {
    tq::Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

inline std::string toHex(const tq::Bytes& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto b : data) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The standard fixes the output of mt19937, so one seed gives the same bytes on every platform.
inline tq::Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    tq::Bytes out(size);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(random());
    }
    return out;
}

inline void writeFile(const std::filesystem::path& path, const tq::Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives nullopt, while an empty file gives empty bytes, so tests can
// tell them apart.
inline std::optional<tq::Bytes> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return tq::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace crypto_test
