#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Lower-case hexadecimal digests for the core helpers.
// TODO: switch the callers to EncryptUtils once it is in place.
namespace tq::detail {

std::string md5Hex(std::string_view text);
std::string sha1Hex(std::string_view text);
// The MD5 of a file read in chunks; nothing when it cannot be read.
std::optional<std::string> md5HexOfFile(const std::filesystem::path& path, std::size_t chunkSize);

}  // namespace tq::detail
