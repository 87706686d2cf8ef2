#pragma once

#include <string>
#include <string_view>

// Outside text inside a LIKE pattern, matched literally: "%", "_" and "\"
// are escaped with "\", so the statement must say `like ? escape '\'`.
inline std::string tqDBEscapeLike(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}
