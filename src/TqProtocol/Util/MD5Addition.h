#pragma once

#include <string>
#include <string_view>

#include "Platform/TqTypes.h"

namespace tq {

// The MD5 of a text's UTF-8 bytes, or of data, as 32 lower-case hexadecimal
// characters.
std::string MD5(std::string_view text);
std::string MD5(const Bytes& data);

}  // namespace tq
