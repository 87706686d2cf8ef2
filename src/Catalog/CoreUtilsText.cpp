// CoreUtils: trimming blanks and finding links in text.
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <limits>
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
// ASCII only, so a link right beside Chinese text is found. Only whether a
// link starts somewhere is ever asked, so the first two kinds stop as soon
// as that is known (one character after "://", one after the second label's
// dot) instead of running on to the link's end: a search never reads past
// the token where a link starts.
constexpr char16_t kLinkPattern[] =
    u"(?<![a-z0-9.+\\-])[a-z][a-z0-9+.\\-]*://[^\\s<>\"]"
    u"|(?<![a-z0-9.\\-])www\\.[a-z0-9\\-]+\\.[a-z0-9\\-]"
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

// The whole text's matcher, and one for a rest of it: both read the
// caller's characters in place. (A region of the whole text would not do
// for a rest: the matcher fails a "not after" at a region's opaque start
// instead of seeing nothing before it, as the rest's own start does.)
struct CoreUtils::LinkScan::Matcher {
    explicit Matcher(std::u16string_view characters)
        : data(characters.data()),
          text(false, characters.data(), static_cast<std::int32_t>(characters.size())) {}

    const char16_t* data;
    const icu::UnicodeString text;
    std::unique_ptr<icu::RegexMatcher> regex;
    icu::UnicodeString rest;
    std::unique_ptr<icu::RegexMatcher> restRegex;
};

CoreUtils::LinkScan::LinkScan(std::u16string_view text) : size_(text.size()) {
    const icu::RegexPattern* pattern = linkPattern();
    if (pattern == nullptr || text.empty() ||
        text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return;
    }
    auto made = std::make_unique<Matcher>(text);
    UErrorCode status = U_ZERO_ERROR;
    made->regex.reset(pattern->matcher(made->text, status));
    made->restRegex.reset(pattern->matcher(made->rest, status));
    if (U_FAILURE(status) || !made->regex || !made->restRegex) {
        return;
    }
    matcher_ = std::move(made);
}

CoreUtils::LinkScan::~LinkScan() = default;

bool CoreUtils::LinkScan::linkFrom(std::size_t position) {
    if (!matcher_ || position >= size_) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    // A link that starts after `position` in the whole text starts there in
    // the rest too: only a start's one character before it is looked at,
    // and that lies inside the rest.
    const std::size_t after = position + 1;
    const bool known = searched_ && searchedFrom_ <= after && (!nextStart_ || *nextStart_ >= after);
    if (!known) {
        icu::RegexMatcher& regex = *matcher_->regex;
        searched_ = true;
        searchedFrom_ = after;
        nextStart_.reset();
        regex.useTransparentBounds(true);
        regex.region(static_cast<std::int64_t>(after), static_cast<std::int64_t>(size_), status);
        if (U_SUCCESS(status) && regex.find(status) && U_SUCCESS(status)) {
            nextStart_ = static_cast<std::size_t>(regex.start64(status));
        }
    }
    if (nextStart_) {
        return true;
    }
    // One starting at `position` itself, which the rest shows with nothing
    // before it: tried there alone, reading no further than that link.
    status = U_ZERO_ERROR;
    matcher_->rest.setTo(false, matcher_->data + position,
                         static_cast<std::int32_t>(size_ - position));
    matcher_->restRegex->reset(matcher_->rest);
    const bool found = matcher_->restRegex->lookingAt(status);
    return found && U_SUCCESS(status);
}
