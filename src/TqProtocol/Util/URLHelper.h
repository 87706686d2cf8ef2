#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/TqExport.h"
#include "Platform/TqTypes.h"

// Query parameters by name.
using TqQueryParams = std::map<std::string, std::string>;

// Where a URL goes: scheme and host in lower case, and the port (the
// scheme's default when the URL names none; 0 for a scheme without one).
struct TqUrlOrigin {
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;

    bool operator==(const TqUrlOrigin&) const = default;
};

// What signing a URL needs from an organisation's server profile, as a
// snapshot the profile hands over (the profile itself lives in the protocol
// layer).
struct TqUrlSigningInfo {
    std::optional<std::string> domain;
    std::optional<std::string> sessionId;
    std::optional<tq::Bytes> sessionKey;
    // The organisation's own servers. Only URLs to one of these (same
    // scheme, host and port) ever carry the session's signature.
    std::vector<TqUrlOrigin> ownServers;
};

// Signed URLs for the organisation's web servers (session id, time, nonce
// and a signature made with the session key), re-signing of authorisation
// URLs, and the URL escaping and query splitting the windows need. Class
// operations only, no state; callable from any thread.
class TQ_PROGRAM_EXPORT URLHelper {
public:
    URLHelper() = delete;

    // The lower-case hexadecimal SHA-1 of the four texts sorted by their
    // UTF-16 code units and joined.
    static std::string getSignature(std::string_view nonce, std::string_view timeStamp,
                                    std::string_view sessionId, std::string_view sessionKey);
    // With both a session id and a key, sets "sessionId", "timestamp",
    // "nonce" and "signature" in `params`; otherwise leaves them alone.
    static void _getSignature(TqQueryParams& params, const std::optional<std::string>& sessionId,
                              const std::optional<tq::Bytes>& sessionKey);

    // The source URL with `params`, "record_domain" and, for a URL to one of
    // the organisation's own servers, the signature parameters appended (all
    // also added to `params`). Names and values are escaped; with
    // `encoding`, characters of the source URL that may not stand in a URL
    // are escaped too. Nothing for no source URL.
    static std::optional<std::string> TuqoraSecureUrl(TqQueryParams& params,
                                                      const std::optional<std::string>& srcUrl,
                                                      const TqUrlSigningInfo& serInfo,
                                                      bool encoding);
    static std::optional<std::string> TuqoraSecureUrl(TqQueryParams& params,
                                                      const std::optional<std::string>& srcUrl,
                                                      const TqUrlSigningInfo& serInfo);
    static std::optional<std::string> TuqoraSecureUrlWithNoEncoding(
        TqQueryParams& params, const std::optional<std::string>& srcUrl,
        const TqUrlSigningInfo& serInfo);
    // The source URL with `params` appended, unsigned.
    static std::optional<std::string> TuqoraSecureUrl(const TqQueryParams& params,
                                                      const std::optional<std::string>& srcUrl,
                                                      bool encoding);

    // An authorisation URL ("tq-oauth=true" or "connect/oauth2/authorize"),
    // or any URL when forced, signed afresh for the organisation; any other
    // URL unchanged.
    static std::string TuqoraAuthUrl(const std::string& url, const TqUrlSigningInfo& serInfo,
                                     bool bForceAuth, bool encoding);
    // The URL without its five signature parameters when it carries all five.
    static std::string UrlFromTuqoraSecureUrl(const std::string& url);

    // The text when it is a well-formed URL; otherwise decoded and escaped
    // ("#" kept).
    static std::string URLEncode(const std::string& text);
    // The text before the first "?" and its decoded query parameters; no
    // parameters at all when there is no "?".
    static std::pair<std::string, std::optional<TqQueryParams>> URLDecode(const std::string& url);
    // "+" as a blank and the UTF-8 percent escapes decoded; nothing when they
    // do not decode.
    static std::optional<std::string> StringDecode(std::string_view text);
    // Only the UTF-8 percent escapes decoded ("+" stays): a path component
    // as a server names it. Nothing when they do not decode.
    static std::optional<std::string> PercentDecode(std::string_view text);
    // True for a web URL whose query names a file with an extension
    // ("fileName=report.pdf").
    static bool URLIsWebFileType(const std::string& url);

    // The host of an absolute URL in lower case, as libcurl reads it.
    static std::optional<std::string> hostOfUrl(std::string_view url);
    // Scheme, host and port of an absolute URL, as libcurl reads them.
    static std::optional<TqUrlOrigin> originOfUrl(std::string_view url);
    // True when the URL goes to one of `ownServers`: a plain-http URL to an
    // own host is not one unless that very address is an own server.
    static bool isOwnServer(std::string_view url, const std::vector<TqUrlOrigin>& ownServers);
    // What a URL that a peer or a server wrote may be fetched from: http or
    // https, one of `ownServers` by scheme, host and port, and no user name
    // or password in it.
    static bool isFetchableOwnUrl(std::string_view url, const std::vector<TqUrlOrigin>& ownServers);
    // One query name or value: everything but letters, digits and "-_.~"
    // percent-escaped as UTF-8.
    static std::string escapeQueryValue(std::string_view text);
    // True when every character may stand in a URL as it is (escapes well
    // formed).
    static bool isWellFormedUrl(std::string_view text);
};
