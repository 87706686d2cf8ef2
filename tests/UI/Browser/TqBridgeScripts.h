#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Reading what the bridge sends back as the page's script engine reads it,
// apart from the code under test.
namespace bridge_test {

constexpr std::string_view kDispatch = "TuqoraJSBridge._dispatchMessageFromNative('";
constexpr std::string_view kMenu = "TuqoraJSBridge._handleMenuFromNative('";

// The value of the single-quoted string literal that follows `prefix` in
// `command`, read by the script rules for the escapes the bridge writes;
// nothing when the command would not parse as `prefix'…');` (a bare
// apostrophe or line break inside, an escape of another kind, another end).
inline std::optional<std::string> readSingleQuoted(std::string_view command,
                                                   std::string_view prefix) {
    if (command.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    std::string value;
    for (std::size_t at = prefix.size(); at < command.size(); ++at) {
        const char c = command[at];
        if (c == '\'') {
            return command.substr(at + 1) == ");" ? std::optional(value) : std::nullopt;
        }
        if (c == '\n' || c == '\r') {
            return std::nullopt;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++at == command.size()) {
            return std::nullopt;
        }
        switch (command[at]) {
            case '\\':
            case '"':
            case '\'':
                value += command[at];
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 'f':
                value += '\f';
                break;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// The JSON a command hands to the page; a discarded value when it does not
// read back.
inline nlohmann::ordered_json messageOf(std::string_view command,
                                        std::string_view prefix = kDispatch) {
    const auto text = readSingleQuoted(command, prefix);
    if (!text) {
        return nlohmann::ordered_json::value_t::discarded;
    }
    return nlohmann::ordered_json::parse(*text, nullptr, false);
}

}  // namespace bridge_test
