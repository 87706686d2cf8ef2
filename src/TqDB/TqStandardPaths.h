#pragma once

#include <cstdint>
#include <string>

// Where the application's writable folder lies: the XDG data folder of the
// application ($XDG_DATA_HOME/Tuqora), the stand-in for the Application
// Support folder. Answers have no trailing "/".
class TqStandardPaths {
public:
    // The only kind the application asks for.
    static constexpr std::int32_t kApplicationSupport = 0;
    static constexpr std::int16_t kUserDomain = 1;

    // For kind 0: the application's data folder, else the answer of
    // macLocation for the user domain; "" for any other kind.
    static std::string writableLocation(std::int32_t locationKind);
    // The user domain's application data folder; "" for another domain or
    // when none can be found.
    static std::string macLocation(std::int32_t locationKind, std::int16_t folderDomain);
};
