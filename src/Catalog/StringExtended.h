#pragma once

#include <string>
#include <string_view>

namespace tq {

// The text with every line feed removed (carriage returns, tabs and the
// Unicode line separators stay): what a one-line search field keeps.
std::string singleLine(std::string_view text);

}  // namespace tq
