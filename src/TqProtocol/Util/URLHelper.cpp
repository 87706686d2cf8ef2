#include "TqProtocol/Util/URLHelper.h"

#include <curl/curl.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>

#include "Catalog/TqUtf16.h"
#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLQueryParser.h"

namespace {

constexpr const char* kSessionId = "sessionId";
constexpr const char* kTimestamp = "timestamp";
constexpr const char* kNonce = "nonce";
constexpr const char* kSignature = "signature";
constexpr const char* kRecordDomain = "record_domain";

bool isAlphaNumeric(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// Characters that may stand in a URL as they are: letters, digits, the marks
// and the reserved characters of the classic URL syntax.
bool isUrlCharacter(unsigned char c) {
    return isAlphaNumeric(c) ||
           std::string_view("-_.!~*'();/?:@&=+$,").find(static_cast<char>(c)) !=
               std::string_view::npos;
}

bool isEscapeAt(std::string_view text, std::size_t at) {
    return at + 2 < text.size() && text[at] == '%' &&
           isHexDigit(static_cast<unsigned char>(text[at + 1])) &&
           isHexDigit(static_cast<unsigned char>(text[at + 2]));
}

void appendEscaped(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

struct UrlEscaping {
    bool keepHash = false;
    // Leaves "%XX" escapes as they are instead of escaping their "%" again.
    bool keepEscapes = false;
};

// Escapes what may not stand in a URL, leaving its reserved characters.
std::string escapeUrlText(std::string_view text, UrlEscaping how) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isUrlCharacter(c) || (how.keepHash && c == '#') ||
            (how.keepEscapes && isEscapeAt(text, i))) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

// Decodes every "%XX"; nothing when an escape is malformed or the result is
// no valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (!isEscapeAt(text, i)) {
            return std::nullopt;
        }
        out += static_cast<char>(hexValue(static_cast<unsigned char>(text[i + 1])) * 16 +
                                 hexValue(static_cast<unsigned char>(text[i + 2])));
        i += 2;
    }
    if (!tq::isValidUtf8(out)) {
        return std::nullopt;
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string appendParams(const TqQueryParams& params, const std::string& srcUrl, bool encoding) {
    std::string out = encoding ? escapeUrlText(srcUrl, {false, true}) : srcUrl;
    char separator = contains(srcUrl, "?") ? '&' : '?';
    for (const auto& [name, value] : params) {
        out += separator;
        out += URLHelper::escapeQueryValue(name);
        out += '=';
        out += URLHelper::escapeQueryValue(value);
        separator = '&';
    }
    return out;
}

}  // namespace

std::string URLHelper::getSignature(std::string_view nonce, std::string_view timeStamp,
                                    std::string_view sessionId, std::string_view sessionKey) {
    std::array<icu::UnicodeString, 4> parts;
    std::size_t index = 0;
    for (const std::string_view text : {nonce, timeStamp, sessionKey, sessionId}) {
        parts[index++] = icu::UnicodeString::fromUTF8(
            icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    }
    // Plain UTF-16 code unit order: no locale rules, no case folding.
    std::sort(parts.begin(), parts.end(),
              [](const icu::UnicodeString& a, const icu::UnicodeString& b) { return a < b; });
    std::string joined;
    for (const icu::UnicodeString& part : parts) {
        part.toUTF8String(joined);
    }
    return EncryptUtils::sha1Hex(joined);
}

void URLHelper::_getSignature(TqQueryParams& params, const std::optional<std::string>& sessionId,
                              const std::optional<tq::Bytes>& sessionKey) {
    if (!sessionId || !sessionKey) {
        return;
    }
    const std::string nonce = CoreUtils::getUUID();
    const std::string timestamp =
        std::to_string(static_cast<std::uint64_t>(TqClock::shared().wallMillis()));
    params[kSessionId] = *sessionId;
    params[kTimestamp] = timestamp;
    params[kNonce] = nonce;
    params[kSignature] = getSignature(nonce, timestamp, *sessionId, tq::base64Encode(*sessionKey));
}

std::optional<std::string> URLHelper::TuqoraSecureUrl(TqQueryParams& params,
                                                      const std::optional<std::string>& srcUrl,
                                                      const TqUrlSigningInfo& serInfo,
                                                      bool encoding) {
    if (!srcUrl) {
        return std::nullopt;
    }
    if (serInfo.domain) {
        params[kRecordDomain] = *serInfo.domain;
    } else {
        params.erase(kRecordDomain);
    }
    if (isOwnServer(*srcUrl, serInfo.ownServers)) {
        _getSignature(params, serInfo.sessionId, serInfo.sessionKey);
    } else if (serInfo.sessionId && serInfo.sessionKey) {
        // The session must not reach anyone else, however the link is marked.
        const std::string host = hostOfUrl(*srcUrl).value_or("");
        TQLOG_WARN("no session signature for a foreign host:%s", host.c_str());
    }
    return appendParams(params, *srcUrl, encoding);
}

std::optional<std::string> URLHelper::TuqoraSecureUrl(TqQueryParams& params,
                                                      const std::optional<std::string>& srcUrl,
                                                      const TqUrlSigningInfo& serInfo) {
    return TuqoraSecureUrl(params, srcUrl, serInfo, true);
}

std::optional<std::string> URLHelper::TuqoraSecureUrlWithNoEncoding(
    TqQueryParams& params, const std::optional<std::string>& srcUrl,
    const TqUrlSigningInfo& serInfo) {
    return TuqoraSecureUrl(params, srcUrl, serInfo, false);
}

std::optional<std::string> URLHelper::TuqoraSecureUrl(const TqQueryParams& params,
                                                      const std::optional<std::string>& srcUrl,
                                                      bool encoding) {
    if (!srcUrl) {
        return std::nullopt;
    }
    return appendParams(params, *srcUrl, encoding);
}

std::string URLHelper::TuqoraAuthUrl(const std::string& url, const TqUrlSigningInfo& serInfo,
                                     bool bForceAuth, bool encoding) {
    if (!contains(url, "tq-oauth=true") && !bForceAuth &&
        !contains(url, "connect/oauth2/authorize")) {
        return url;
    }
    TqQueryParams params;
    return *TuqoraSecureUrl(params, UrlFromTuqoraSecureUrl(url), serInfo, encoding);
}

std::string URLHelper::UrlFromTuqoraSecureUrl(const std::string& url) {
    static const std::vector<std::string> kNames = {kSessionId, kTimestamp, kNonce, kSignature,
                                                    kRecordDomain};
    const TqQueryParams params = tq::queryDirFromUrl(url);
    for (const std::string& name : kNames) {
        if (params.find(name) == params.end()) {
            return url;
        }
    }
    return tq::deleteQuerys(url, kNames);
}

std::string URLHelper::URLEncode(const std::string& text) {
    if (isWellFormedUrl(text)) {
        return text;
    }
    const std::optional<std::string> decoded = percentDecode(text);
    return escapeUrlText(decoded ? *decoded : text, {true, false});
}

std::pair<std::string, std::optional<TqQueryParams>> URLHelper::URLDecode(const std::string& url) {
    const auto question = url.find('?');
    if (question == std::string::npos) {
        return {url, std::nullopt};
    }
    TqQueryParams params;
    const std::string_view query = std::string_view(url).substr(question + 1);
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto amp = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, amp - start);
        start = amp + 1;
        const auto equals = piece.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::optional<std::string> name = StringDecode(piece.substr(0, equals));
        if (!name) {
            continue;
        }
        if (const std::optional<std::string> value = StringDecode(piece.substr(equals + 1))) {
            params[*name] = *value;
        } else {
            params.erase(*name);
        }
    }
    return {url.substr(0, question), std::move(params)};
}

std::optional<std::string> URLHelper::StringDecode(std::string_view text) {
    std::string plus(text);
    std::replace(plus.begin(), plus.end(), '+', ' ');
    return percentDecode(plus);
}

std::optional<std::string> URLHelper::PercentDecode(std::string_view text) {
    return percentDecode(text);
}

bool URLHelper::URLIsWebFileType(const std::string& url) {
    if (isWellFormedUrl(url)) {
        const auto colon = url.find(':');
        if (colon != std::string::npos && lower(std::string_view(url).substr(0, colon)) == "file") {
            return false;
        }
    }
    if (!contains(url, "fileName=") || !contains(url, "?")) {
        return false;
    }
    const auto params = URLDecode(url).second;
    const auto found = params ? params->find("fileName") : TqQueryParams::const_iterator();
    if (!params || found == params->end() || found->second.empty()) {
        return false;
    }
    std::string_view name = found->second;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot + 1 < name.size();
}

namespace {

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

CurlUrl parsedUrl(std::string_view url) {
    CurlUrl handle(curl_url(), &curl_url_cleanup);
    const std::string text(url);
    if (handle && curl_url_set(handle.get(), CURLUPART_URL, text.c_str(),
                               CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK) {
        handle.reset();
    }
    return handle;
}

std::optional<std::string> urlPart(const CurlUrl& handle, CURLUPart part, unsigned int flags = 0) {
    char* value = nullptr;
    if (curl_url_get(handle.get(), part, &value, flags) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string out = lower(value);
    curl_free(value);
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::string> URLHelper::hostOfUrl(std::string_view url) {
    const CurlUrl handle = parsedUrl(url);
    return handle ? urlPart(handle, CURLUPART_HOST) : std::nullopt;
}

std::optional<TqUrlOrigin> URLHelper::originOfUrl(std::string_view url) {
    const CurlUrl handle = parsedUrl(url);
    if (!handle) {
        return std::nullopt;
    }
    auto scheme = urlPart(handle, CURLUPART_SCHEME);
    auto host = urlPart(handle, CURLUPART_HOST);
    if (!scheme || !host) {
        return std::nullopt;
    }
    TqUrlOrigin origin{std::move(*scheme), std::move(*host), 0};
    // libcurl has already refused ports above 65535.
    if (const auto port = urlPart(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
        origin.port = static_cast<std::uint16_t>(std::stoul(*port));
    }
    return origin;
}

bool URLHelper::isOwnServer(std::string_view url, const std::vector<TqUrlOrigin>& ownServers) {
    // Where URL readers disagree (a backslash read as a path separator by
    // browsers but as part of the user name by others, blanks, control
    // characters), the host is not trusted.
    if (std::any_of(url.begin(), url.end(),
                    [](unsigned char c) { return c == '\\' || c <= 0x20 || c == 0x7F; })) {
        return false;
    }
    const std::optional<TqUrlOrigin> origin = originOfUrl(url);
    return origin && std::find(ownServers.begin(), ownServers.end(), *origin) != ownServers.end();
}

bool URLHelper::isFetchableOwnUrl(std::string_view url,
                                  const std::vector<TqUrlOrigin>& ownServers) {
    if (!isOwnServer(url, ownServers)) {
        return false;
    }
    const CurlUrl handle = parsedUrl(url);
    if (!handle || urlPart(handle, CURLUPART_USER) || urlPart(handle, CURLUPART_PASSWORD)) {
        return false;
    }
    const auto scheme = urlPart(handle, CURLUPART_SCHEME);
    return scheme == "http" || scheme == "https";
}

std::string URLHelper::escapeQueryValue(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isAlphaNumeric(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

bool URLHelper::isWellFormedUrl(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (!isEscapeAt(text, i)) {
                return false;
            }
            i += 2;
        } else if (!isUrlCharacter(c) && c != '#' && c != '[' && c != ']') {
            return false;
        }
    }
    return true;
}
