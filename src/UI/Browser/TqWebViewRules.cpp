/*
 * Works out the web view's decisions from plain strings and numbers, keeping no state between
 * calls. An address to give away is picked first and signed only when URLHelper counts it among
 * the own servers; a redirect target passes the same server test. Sizes a page asks for fall back
 * to defaults when they do not parse, and navigation is decided by scheme or, for files, by
 * comparing paths with one folder.
 */
#include "UI/Browser/TqWebViewRules.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "TqProtocol/Util/URLHelper.h"
#include "TqProtocol/Util/URLQueryParser.h"

namespace tq::webview {

namespace {

// A number the whole text spells (blanks around it allowed), as a page's
// attribute gives it.
std::optional<double> webviewNumberOf(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const char* begin = text->c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) {
        return std::nullopt;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    // strtod stops at the first character it cannot use: "800px" leaves end at "p" and is refused,
    // while "800 " passes. The finite test drops "inf" and "nan", which strtod accepts.
    if (*end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool webviewStartsWith(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> zoomScript(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(kFontArray.size())) {
        return std::nullopt;
    }
    char script[64];
    std::snprintf(script, sizeof script, "document.body.style.zoom=%f",
                  kFontArray[static_cast<std::size_t>(index)]);
    return std::string(script);
}

std::string outerUrlSource(const std::string& currentUrl, const std::string& requestUrl,
                           bool canGoBack) {
    return currentUrl.empty() || canGoBack ? requestUrl : currentUrl;
}

std::string outerUrl(const std::string& currentUrl, const std::string& requestUrl, bool canGoBack,
                     const TqUrlSigningInfo& signing) {
    const std::string source = outerUrlSource(currentUrl, requestUrl, canGoBack);
    // Another site's address is given as it is: it gets neither the
    // session's signature nor the organisation's domain.
    if (source.empty() || !URLHelper::isOwnServer(source, signing.ownServers)) {
        return source;
    }
    return URLHelper::TuqoraAuthUrl(source, signing, true, false);
}

std::optional<std::string> redirectResigned(const std::string& mainFrameUrl,
                                            const TqUrlSigningInfo& signing) {
    if (mainFrameUrl.empty() || !URLHelper::isOwnServer(mainFrameUrl, signing.ownServers)) {
        return std::nullopt;
    }
    std::string signed_ = URLHelper::TuqoraAuthUrl(mainFrameUrl, signing, false, false);
    // Signing that changes nothing counts as no redirect; otherwise the frame would be sent to the
    // address it is already going to.
    if (signed_ == mainFrameUrl) {
        return std::nullopt;
    }
    return signed_;
}

bool isCanFoward(std::int32_t source, std::optional<std::int32_t> contentType) {
    // An absent content type compares unequal to the mail notice's, so a message page without one
    // may be forwarded.
    return source != kSourceMessage || contentType != kContentTypeMailNotice;
}

std::string forwardText(const std::string& url) {
    return tq::deleteQuerys(url, {"sessionId", "timestamp", "nonce", "signature"});
}

HeadSize headSize(const std::optional<std::string>& width,
                  const std::optional<std::string>& height) {
    HeadSize size;
    // Each side falls back on its own: width "1024" with height "abc" gives 1024 by 600.
    if (const auto w = webviewNumberOf(width); w && *w > 0) {
        size.width = *w;
    }
    if (const auto h = webviewNumberOf(height); h && *h > 0) {
        size.height = *h;
    }
    return size;
}

double sliderMarkX(double width, double value, double minimum, double maximum) {
    const double range = maximum - minimum;
    // An empty or reversed range would divide by zero or flip the scale, so the mark stays at the
    // left inset.
    if (range <= 0) {
        return 8;
    }
    return (width - 16) * value / range + 8;
}

std::int32_t sliderStep(double value) { return static_cast<std::int32_t>(value + 0.5); }

bool isNavigable(std::string_view url, const std::optional<std::string>& localFolder) {
    if (webviewStartsWith(url, "http://") || webviewStartsWith(url, "https://") ||
        webviewStartsWith(url, "tq:") || url == "about:blank") {
        return true;
    }
    if (!localFolder || localFolder->empty() || !webviewStartsWith(url, "file://")) {
        return false;
    }
    std::string_view rest = url.substr(7);
    // file://localhost/... and file:///...
    if (webviewStartsWith(rest, "localhost/")) {
        // Removes nine of the ten matched characters, so the slash stays and "localhost/a" becomes
        // "/a". A different host leaves no leading slash and is refused below.
        rest.remove_prefix(9);
    }
    if (rest.empty() || rest.front() != '/') {
        return false;
    }
    // The query and fragment are cut before decoding, so an encoded "%3F" stays part of the file
    // name.
    const auto cut = rest.find_first_of("?#");
    const auto decoded = URLHelper::PercentDecode(rest.substr(0, cut));
    if (!decoded || decoded->find('\0') != std::string::npos) {
        return false;
    }
    // Normalising has to follow decoding: "/app/pages/%2e%2e/x" becomes "/app/x" and then no
    // longer matches the folder "/app/pages".
    const std::filesystem::path file = std::filesystem::path(*decoded).lexically_normal();
    const std::filesystem::path folder = std::filesystem::path(*localFolder).lexically_normal();
    auto f = file.begin();
    // Compares whole path components, because a plain text prefix would take "/app/pages2/a.html"
    // as lying inside "/app/pages".
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) {
            continue;  // the trailing separator of a folder
        }
        if (f == file.end() || *f != *d) {
            return false;
        }
    }
    return f != file.end();
}

}  // namespace tq::webview
