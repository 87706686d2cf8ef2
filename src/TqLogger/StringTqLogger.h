#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"
#include "Platform/TqTypes.h"

// The logging framework's helpers on text.
namespace tq {

// `count` characters drawn uniformly from the 62 letters and digits, from
// the system's random source; "" for a count of 0 or less.
TQ_EXPORT std::string log_random(int count);
// The text's bytes up to the first zero byte.
TQ_EXPORT Bytes log_utf8(std::string_view text);
// MD5 of the bytes as 32 lower-case hexadecimal characters.
TQ_EXPORT std::string log_md5(std::string_view text);
// An iterated, self-salted MD5 of the text, 32 lower-case hexadecimal
// characters. Its constants must never change: the statistics files of an
// installation are read with the key it gives.
TQ_EXPORT std::string log_md5Salt(std::string_view text);
// The same as log_md5Salt.
TQ_EXPORT std::string log_ase256(std::string_view text);
// The text parsed as JSON with null members removed from its objects;
// nothing on a parse error.
TQ_EXPORT std::optional<nlohmann::json> log_json(std::string_view text);

}  // namespace tq
