#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// The keyword matcher of the local searches: whether a typed keyword
// matches a display name (a conversation's, a group's, a public account's,
// an attachment's file name) and which characters of the name to highlight.
//
// A literal, case-sensitive occurrence wins at once. Otherwise, unless the
// keyword starts with a Chinese character, the keyword is matched against
// the name's syllables (its pinyin, one syllable per character): each name
// character may give its whole syllable or only the syllable's first
// letter, characters may be skipped, and the keyword may end inside a
// syllable ("zs", "zhangs" and "san" all match 张三). The walk is
// depth first and commits, at each keyword position, to the first syllable
// that matches there: it tries the whole syllable, then its first letter,
// and never a later syllable, so "zsi" does not match 张三张四.
//
// Stateless and safe on any thread.
class TqFTSUtils {
public:
    using Ranges = std::vector<TqTextRange>;

    // The ranges of the name (UTF-16 units) the keyword matched, in order,
    // or none when it does not match (an empty keyword or name never does).
    // `syllables` is the name's syllable list when the caller has it: one
    // entry per character as CoreUtils::makePinYinArrayForString gives it
    // (a character beyond the Basic Multilingual Plane is one entry
    // covering two units), or one entry per UTF-16 unit; without it the
    // list is made from the name.
    static Ranges matchAssociatingSearch(std::string_view name, std::string_view keyword,
                                         const std::vector<std::string>* syllables = nullptr);
};
