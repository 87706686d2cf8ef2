#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The pages' console in the client log: each line a page writes becomes
// one log line "web:<text>", "log" and "info" at information level, "warn"
// at warning level and "error" at error level. Nothing is put into a
// page's window: the page engine reports the lines (BridgePage). A line is
// page input: it is cut to kMaxCharacters and its line breaks written as
// "\n", so that a page cannot write lines of its own making into the log.
// One per process; any thread.
class TqWebConsole {
public:
    static constexpr std::size_t kMaxCharacters = 2000;

    static TqWebConsole& webConsole();

    void jsLogOutput(std::string_view text) const;
    void jsInfoOutput(std::string_view text) const;
    void jsWarnOutput(std::string_view text) const;
    void jsErrorOutput(std::string_view text) const;

    // The text as it is logged: at most kMaxCharacters characters (whole
    // UTF-8 sequences), "\r" and "\n" written as those two characters.
    static std::string loggedText(std::string_view text);

private:
    TqWebConsole() = default;
};
