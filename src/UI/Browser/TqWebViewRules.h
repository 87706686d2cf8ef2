#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TqUrlSigningInfo;

// The web view controller's and the browser window's rules that need no
// page engine: which address the user is given, the zoom steps, what may be
// forwarded, the page's requested size, the font slider's geometry and
// which addresses the page view may navigate to. Any thread.
namespace tq::webview {

// The zoom factors of the five font steps; step 2 is 100 %.
inline constexpr std::array<double, 5> kFontArray = {0.5, 0.75, 1.0, 1.25, 1.5};
inline constexpr std::int32_t kDefaultFontStep = 2;

// The page script that zooms the page to step `index`; nothing for an index
// outside the steps.
std::optional<std::string> zoomScript(std::int64_t index);

// The address behind the one the user is given: the one last loaded, or the
// page's own address once the user navigated inside the page (or when none
// was loaded).
std::string outerUrlSource(const std::string& currentUrl, const std::string& requestUrl,
                           bool canGoBack);
// That address signed afresh for the organisation when it is one of the
// organisation's own servers (scheme, host and port); any other address,
// and an empty one, as it is.
std::string outerUrl(const std::string& currentUrl, const std::string& requestUrl, bool canGoBack,
                     const TqUrlSigningInfo& signing);

// Where a server redirect of the main frame should go instead: the target
// re-signed when it is an authorisation address of the organisation's own
// servers; nothing when it stays as it is.
std::optional<std::string> redirectResigned(const std::string& mainFrameUrl,
                                            const TqUrlSigningInfo& signing);

// Link sources of the browser: account pages, chat messages, activities,
// the start page.
inline constexpr std::int32_t kSourceAccount = 0;
inline constexpr std::int32_t kSourceMessage = 1;
inline constexpr std::int32_t kSourceActivity = 2;
inline constexpr std::int32_t kSourceStartPage = 3;
// A mail notice's content type, which cannot be forwarded.
inline constexpr std::int32_t kContentTypeMailNotice = 5;

// Whether a page of `source` may be forwarded; `contentType` is the chat
// message's, for source 1.
bool isCanFoward(std::int32_t source, std::optional<std::int32_t> contentType);

// The text a forwarded page is sent as: its address without the session's
// signature parameters.
std::string forwardText(const std::string& url);

// The size a page asks for in its head element's attributes: a missing,
// non-numeric or non-positive width counts as 800 and height as 600.
struct HeadSize {
    double width = 800;
    double height = 600;
    bool operator==(const HeadSize&) const = default;
};
HeadSize headSize(const std::optional<std::string>& width,
                  const std::optional<std::string>& height);

// The font slider: the x of the mark of `value` on a slider `width` wide
// running from `minimum` to `maximum`, and a value rounded to its step.
double sliderMarkX(double width, double value, double minimum, double maximum);
std::int32_t sliderStep(double value);

// Whether the page view may navigate to `url`: http and https addresses,
// the bridge's own scheme (the bridge refuses it itself), the empty
// document, and files inside `localFolder` (the folder of the
// application's page shown now; none: no file at all).
bool isNavigable(std::string_view url, const std::optional<std::string>& localFolder);

}  // namespace tq::webview
