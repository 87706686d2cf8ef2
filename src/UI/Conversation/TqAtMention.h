#pragma once

#include <QtCore/QString>

#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Group/TqModelGroupMember.h"

// The rules of the mention list, without widgets. Positions and lengths
// are UTF-16 units of the input's text, as its cursor counts them.
namespace tq::atMention {

// The rows of the list never exceed this many on screen; more scroll.
inline constexpr int kMaxVisibleRows = 6;
inline constexpr int kRowHeight = 36;
inline constexpr int kListWidth = 160;

// The name of the all-members row.
inline constexpr const char* kAllMembersName = "全体成员";

// The last "@" before `caret` (none at the start of the text or when no
// "@" precedes it).
std::optional<int> mentionStart(const QString& text, int caret);

// What the check after a change looks for: the mention's start and the
// keyword typed after it, up to the caret.
struct Mention {
    int start = 0;
    QString keyword;
    bool operator==(const Mention&) const = default;
};
std::optional<Mention> mentionBeforeCaret(const QString& text, int caret);

// Choosing `name` replaces [from, to) with "@name " and puts the caret
// right after the blank.
struct Insertion {
    int from = 0;
    int to = 0;
    QString text;
    int caret = 0;
    bool operator==(const Insertion&) const = default;
};
std::optional<Insertion> insertionFor(const QString& text, int caret, const std::string& name);

// The rows for a search answer: the all-members row first for an empty
// keyword, then the members as found.
std::vector<TqModelGroupMember> rowsFor(const std::vector<TqModelGroupMember>& members,
                                        const std::string& keyword);

// The list's height for that many rows: 36 each, at most six.
int listHeight(int rows);

}  // namespace tq::atMention
