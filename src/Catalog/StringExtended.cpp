/*
 * Works on bytes: in UTF-8 a line feed never lies inside a longer character.
 */
#include "Catalog/StringExtended.h"

namespace tq {

std::string singleLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\n') {
            out += c;
        }
    }
    return out;
}

}  // namespace tq
