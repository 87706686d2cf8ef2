// CoreUtils: trimming blanks and finding links in text.
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

#include "Catalog/TqUtf16.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// White space and line ends: the Unicode separators (Z*), tab to carriage
// return and the next-line character.
bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85) {
        return true;
    }
    if (c < 0xA0) {
        return false;
    }
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Links as a reader recognises them: an address with a scheme, one starting
// with "www.", a host name under a common top-level domain (with an optional
// port and path) or a mail address. Letters and digits around are checked in
// ASCII only, so a link right beside Chinese text is found.
constexpr char16_t kLinkPattern[] =
    u"(?<![a-z0-9.+\\-])[a-z][a-z0-9+.\\-]*://[^\\s<>\"]+"
    u"|(?<![a-z0-9.\\-])www\\.[a-z0-9\\-]+(?:\\.[a-z0-9\\-]+)+"
    u"|(?<![a-z0-9.\\-@])[a-z0-9](?:[a-z0-9\\-]*[a-z0-9])?"
    u"(?:\\.[a-z0-9](?:[a-z0-9\\-]*[a-z0-9])?)*"
    u"\\.(?:com|net|org|edu|gov|mil|int|info|biz|name|pro|mobi|asia|io|co|me|tv|cc|app|dev"
    u"|top|xyz|site|online|shop|vip|ltd|wang|club|cn|hk|mo|tw|jp|kr|sg|uk|us|de|fr|ru|au|ca)"
    u"(?![a-z0-9\\-])"
    u"|(?<![a-z0-9._%+\\-])[a-z0-9._%+\\-]+@[a-z0-9\\-]+(?:\\.[a-z0-9\\-]+)*\\.[a-z]{2,}"
    u"(?![a-z0-9\\-])";

const icu::RegexPattern* linkPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString(kLinkPattern), UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_FAILURE(status)) {
            TQLOG_ERROR("link pattern not compiled: %s at %d", u_errorName(status),
                        parseError.offset);
            return std::unique_ptr<icu::RegexPattern>();
        }
        return compiled;
    }();
    return pattern.get();
}

}  // namespace

std::string CoreUtils::stringByTrimmingWhitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const tq::Utf8Char c = tq::decodeUtf8(text, begin);
        if (!c.valid || !isWhitespaceOrNewline(c.codePoint)) {
            break;
        }
        begin += c.bytes;
    }
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        const tq::Utf8Char c = tq::decodeUtf8(text, i);
        i += c.bytes;
        if (!c.valid || !isWhitespaceOrNewline(c.codePoint)) {
            end = i;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

std::uint64_t CoreUtils::lengthOfStringByTrimmingWhitespace(std::string_view text) {
    return tq::utf16Length(stringByTrimmingWhitespace(text));
}

bool CoreUtils::detectTextURL(std::string_view text) {
    const icu::RegexPattern* pattern = linkPattern();
    if (pattern == nullptr || text.empty()) {
        return false;
    }
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    // A pattern is shared by every thread; each call has its own matcher.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return false;
    }
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}
