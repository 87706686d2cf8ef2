#pragma once

#include <string>
#include <string_view>

#include "Platform/TqExport.h"
#include "Platform/TqTypes.h"

namespace tq {

// The MD5 of a text's UTF-8 bytes, or of data, as 32 lower-case hexadecimal
// characters.
TQ_PROGRAM_EXPORT std::string MD5(std::string_view text);
TQ_PROGRAM_EXPORT std::string MD5(const Bytes& data);

}  // namespace tq
