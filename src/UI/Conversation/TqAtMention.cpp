/*
 * Works out, on plain strings, where a mention starts, what was typed after it, and the text and
 * caret a choice leaves behind. mentionStart does the one search that mentionBeforeCaret and
 * insertionFor both build on, so the keyword looked up and the range replaced begin at the same
 * "@".
 */
#include "UI/Conversation/TqAtMention.h"

#include <algorithm>

namespace tq::atMention {

std::optional<int> mentionStart(const QString& text, int caret) {
    if (caret <= 0) {
        return std::nullopt;
    }
    // The min keeps a caret past the end within the text. With "hi @bo" and caret 6 the search
    // runs back from index 5 and finds 3.
    const int at = text.lastIndexOf(QLatin1Char('@'), std::min<qsizetype>(caret, text.size()) - 1);
    return at < 0 ? std::nullopt : std::optional<int>(at);
}

std::optional<Mention> mentionBeforeCaret(const QString& text, int caret) {
    const auto start = mentionStart(text, caret);
    if (!start) {
        return std::nullopt;
    }
    return Mention{*start, text.mid(*start + 1, caret - *start - 1)};
}

std::optional<Insertion> insertionFor(const QString& text, int caret, const std::string& name) {
    const auto start = mentionStart(text, caret);
    if (!start) {
        return std::nullopt;
    }
    const QString inserted = QStringLiteral("@%1 ").arg(QString::fromStdString(name));
    return Insertion{*start, caret, inserted, *start + static_cast<int>(inserted.size())};
}

std::vector<TqModelGroupMember> rowsFor(const std::vector<TqModelGroupMember>& members,
                                        const std::string& keyword) {
    std::vector<TqModelGroupMember> rows;
    rows.reserve(members.size() + 1);
    if (keyword.empty()) {
        TqModelGroupMember all;
        all.name = kAllMembersName;
        rows.push_back(std::move(all));
    }
    rows.insert(rows.end(), members.begin(), members.end());
    return rows;
}

int listHeight(int rows) { return kRowHeight * std::clamp(rows, 0, kMaxVisibleRows); }

}  // namespace tq::atMention
