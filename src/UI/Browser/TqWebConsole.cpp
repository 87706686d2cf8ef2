/*
 * Turns page console text into client log lines: each output method passes its text through
 * loggedText, then logs it at its own level.
 */
#include "UI/Browser/TqWebConsole.h"

#include <algorithm>

#include "TqProtocol/Util/QrLog.h"

TqWebConsole& TqWebConsole::webConsole() {
    static TqWebConsole console;
    return console;
}

std::string TqWebConsole::loggedText(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), kMaxCharacters * 2));
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // A character starts at every byte that does not continue one.
        if ((byte & 0xC0U) != 0x80U && characters++ == kMaxCharacters) {
            // The count is compared before it rises, so the byte that starts character 2001 ends
            // the loop, after the last bytes of character 2000 were copied.
            break;
        }
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

void TqWebConsole::jsLogOutput(std::string_view text) const {
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    TQLOG_INFO("web:%s", loggedText(text).c_str());
}

void TqWebConsole::jsInfoOutput(std::string_view text) const {
    TQLOG_INFO("web:%s", loggedText(text).c_str());
}

void TqWebConsole::jsWarnOutput(std::string_view text) const {
    TQLOG_WARN("web:%s", loggedText(text).c_str());
}

void TqWebConsole::jsErrorOutput(std::string_view text) const {
    TQLOG_ERROR("web:%s", loggedText(text).c_str());
}
