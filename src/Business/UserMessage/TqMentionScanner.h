#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// Finds mentions of the user in the text of a group message: the user's
// name in that group ("@name"), all members ("@全体成员") and a quotation of
// the user ("【引文】\nname"). A mention counts only where it ends the text
// or is followed by punctuation or white space, and only its first
// occurrence is looked at. Pure: no store, no clock, any thread.
class TqMentionScanner {
public:
    // Mention kinds, as a group's at-reply list keeps them.
    static constexpr std::int32_t kNone = 0;
    static constexpr std::int32_t kAtMe = 1;
    static constexpr std::int32_t kReplyMe = 2;
    static constexpr std::int32_t kAtAll = 3;

    // The user's name mention and quotation marker for the user's name in
    // one group; nothing for an empty name.
    static std::optional<std::array<std::string, 2>> mentionsOf(std::string_view memberName);

    // The UTF-16 range of the first occurrence of `mention` in `text` when
    // it counts; nothing otherwise (a later occurrence is not looked at).
    static std::optional<TqTextRange> find(std::string_view text, std::string_view mention);

    // The kind of the first test that finds its text: the user's name, then
    // all members, then a quotation of the user; kNone without any.
    // `mentions` as mentionsOf answers.
    static std::int32_t kindOf(std::string_view text, const std::array<std::string, 2>& mentions);
};
