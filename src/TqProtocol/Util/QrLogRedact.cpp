// The redaction of secrets in logged bodies, a part of the log front.
#include <algorithm>
#include <array>
#include <cctype>

#include "TqProtocol/Util/QrLog.h"

namespace {

constexpr std::string_view kMasked = "***";

// Key names are compared in lower case without "_" and "-".
bool isSecretName(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (char c : name) {
        if (c != '_' && c != '-') {
            folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    // "svalue" salts the password digest of a login; the device's native
    // id is part of the key of the settings' encrypted entries.
    static constexpr std::array<std::string_view, 19> kParts = {
        "password",   "passwd",    "pwd",        "token",      "secret",
        "sessionkey", "sessionid", "cipherkey",  "privatekey", "aeskey",
        "checkcode",  "smscode",   "verifycode", "authcode",   "identifycode",
        "qrcode",     "signature", "svalue",     "nativeid"};
    for (std::string_view part : kParts) {
        if (folded.find(part) != std::string::npos) {
            return true;
        }
    }
    // A chat message's text (base64 on the wire, which hides nothing); a
    // person's card or member record (the nodes of the tree, with their
    // ids, stay readable).
    static constexpr std::array<std::string_view, 8> kWhole = {
        "sign",     "sig",       "message",       "card",
        "usercard", "orgmember", "orgmemberlist", "bizcarddetail"};
    return std::find(kWhole.begin(), kWhole.end(), folded) != kWhole.end();
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// Where a JSON string that opens at `at` ends (just past its closing
// quote); npos when it is not closed.
std::size_t closedStringEnd(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

std::size_t stringEnd(std::string_view text, std::size_t at) {
    const std::size_t end = closedStringEnd(text, at);
    return end == std::string_view::npos ? text.size() : end;
}

// Where the JSON value that starts at `at` ends; tolerant of broken text.
std::size_t valueEnd(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return at;
    }
    if (text[at] == '"') {
        return stringEnd(text, at);
    }
    if (text[at] == '{' || text[at] == '[') {
        int depth = 0;
        for (std::size_t i = at; i < text.size(); ++i) {
            if (text[i] == '"') {
                i = stringEnd(text, i) - 1;
            } else if (text[i] == '{' || text[i] == '[') {
                ++depth;
            } else if ((text[i] == '}' || text[i] == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return text.size();
    }
    std::size_t i = at;
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' &&
           !std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    return i;
}

// name=value pairs, as in URLs and form bodies: secret values masked.
std::string redactPairs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isNameChar(text[i])) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isNameChar(text[end])) {
            ++end;
        }
        const std::string_view name = text.substr(i, end - i);
        out.append(name);
        i = end;
        if (i < text.size() && text[i] == '=' && isSecretName(name)) {
            out.push_back('=');
            ++i;
            while (i < text.size() && text[i] != '&' && text[i] != '#' && text[i] != '"' &&
                   text[i] != '\'' && text[i] != ',' && text[i] != ';' && text[i] != '\\' &&
                   !std::isspace(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            out.append(kMasked);
        }
    }
    return out;
}

}  // namespace

std::string QrLog::redactBody(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    std::size_t plainFrom = 0;  // text outside JSON strings waits here for redactPairs
    auto flushPlain = [&](std::size_t upTo) {
        out += redactPairs(body.substr(plainFrom, upTo - plainFrom));
    };
    while (i < body.size()) {
        if (body[i] != '"') {
            ++i;
            continue;
        }
        flushPlain(i);
        const std::size_t closedEnd = closedStringEnd(body, i);
        const bool closed = closedEnd != std::string_view::npos;
        const std::size_t end = closed ? closedEnd : body.size();
        std::size_t after = end;
        while (after < body.size() && std::isspace(static_cast<unsigned char>(body[after]))) {
            ++after;
        }
        const bool isKey = after < body.size() && body[after] == ':';
        const std::string_view content = body.substr(i + 1, end - i - (closed ? 2 : 1));
        if (isKey && isSecretName(content)) {
            std::size_t value = after + 1;
            while (value < body.size() && std::isspace(static_cast<unsigned char>(body[value]))) {
                ++value;
            }
            out.append(body.substr(i, value - i));
            out.append("\"").append(kMasked).append("\"");
            i = valueEnd(body, value);
        } else {
            // A key or a value: URLs and form text inside strings carry pairs.
            out.push_back('"');
            out += redactPairs(content);
            if (closed) {
                out.push_back('"');
            }
            i = end;
        }
        plainFrom = i;
    }
    flushPlain(body.size());
    return out;
}
