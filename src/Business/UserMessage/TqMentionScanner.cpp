#include "Business/UserMessage/TqMentionScanner.h"

#include <unicode/uchar.h>

#include "Catalog/TqUtf16.h"

namespace {

// The text of the all-members mention and the label of a quotation (the
// strings table's keys, shown as they are where no translation exists).
constexpr std::string_view kAtAllText = "@全体成员";
constexpr std::string_view kQuoteLabel = "引文";

// The characters, beside punctuation and white space, that may follow a
// mention.
constexpr std::u32string_view kMentionEnds = U"，。：“”«»《》？、…！；";

bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool endsMention(char32_t c) {
    return u_ispunct(static_cast<UChar32>(c)) || isWhitespaceOrNewline(c) ||
           kMentionEnds.find(c) != std::u32string_view::npos;
}

}  // namespace

std::optional<std::array<std::string, 2>> TqMentionScanner::mentionsOf(
    std::string_view memberName) {
    if (memberName.empty()) {
        return std::nullopt;
    }
    const std::string name(memberName);
    return std::array<std::string, 2>{"@" + name, "【" + std::string(kQuoteLabel) + "】\n" + name};
}

std::optional<TqTextRange> TqMentionScanner::find(std::string_view text, std::string_view mention) {
    if (mention.empty()) {
        return std::nullopt;
    }
    const std::size_t at = text.find(mention);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t end = at + mention.size();
    if (end < text.size() && !endsMention(tq::decodeUtf8(text, end).codePoint)) {
        return std::nullopt;
    }
    return TqTextRange{tq::utf16Length(text.substr(0, at)), tq::utf16Length(mention)};
}

std::int32_t TqMentionScanner::kindOf(std::string_view text,
                                      const std::array<std::string, 2>& mentions) {
    if (find(text, mentions[0])) {
        return kAtMe;
    }
    if (find(text, kAtAllText)) {
        return kAtAll;
    }
    if (find(text, mentions[1])) {
        return kReplyMe;
    }
    return kNone;
}
