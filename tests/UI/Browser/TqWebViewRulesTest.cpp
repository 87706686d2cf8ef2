/*
 * Feeds literal values to the web view's rule functions and compares what they return; no web view
 * is created. Most tests walk a table of rows and print the row's input on failure, because a
 * mismatch in the loop reports the same line whichever row caused it. The signing tests share one
 * organisation with a single own server, and one helper that reads the signing parameters back out
 * of the resulting address.
 */
#include "UI/Browser/TqWebViewRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TqProtocol/Util/URLHelper.h"
#include "TqProtocol/Util/URLQueryParser.h"

namespace {

using namespace tq::webview;

// The own server is kept as an origin, which is why the tests below vary scheme, host and port one
// at a time. The optional from originOfUrl is dereferenced unchecked, so the literal must stay a
// parsable address.
TqUrlSigningInfo rulesOrganisation() {
    TqUrlSigningInfo info;
    info.domain = "alpha.example";
    info.sessionId = "S-9";
    info.sessionKey = tq::Bytes{0x01, 0x02, 0x03};
    info.ownServers.push_back(*URLHelper::originOfUrl("https://web.alpha.example"));
    return info;
}

// Looks only for the presence of both parameters, once each; the signature's value is not checked.
// A false result means that at least one of them is absent.
bool rulesIsSigned(const std::string& url) {
    const auto params = tq::queryDirFromUrl(url);
    return params.count("signature") == 1 && params.count("sessionId") == 1;
}

// The factor is 0.5 + 0.25 * index, so index 3 gives 1.25 and index 2 is the natural size. -1 and
// 5 lie just outside the range and yield no script at all.
TEST(TqWebViewRulesTest, ZoomScriptForEachStepAndNothingOutside) {
    const struct {
        std::int64_t index;
        std::optional<std::string> script;
    } cases[] = {
        {-1, std::nullopt},
        {0, "document.body.style.zoom=0.500000"},
        {1, "document.body.style.zoom=0.750000"},
        {2, "document.body.style.zoom=1.000000"},
        {3, "document.body.style.zoom=1.250000"},
        {4, "document.body.style.zoom=1.500000"},
        {5, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zoomScript(c.index), c.script) << c.index;
    }
}

// The current address wins unless it is empty or the view can go back; then the request's address
// is taken. In the first row the two differ by a query, so picking the wrong one would show.
TEST(TqWebViewRulesTest, OuterUrlIsTheLoadedOneUntilTheUserNavigates) {
    const struct {
        const char* current;
        const char* request;
        bool canGoBack;
        const char* chosen;
    } cases[] = {
        {"https://a.test/1", "https://a.test/1?x", false, "https://a.test/1"},
        {"https://a.test/1", "https://a.test/2", true, "https://a.test/2"},
        {"", "https://a.test/2", false, "https://a.test/2"},
        {"", "", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outerUrlSource(c.current, c.request, c.canGoBack), c.chosen) << c.current;
    }
}

TEST(TqWebViewRulesTest, OnlyTheOrganisationsOwnServersAreSigned) {
    const auto org = rulesOrganisation();
    // No tq-oauth parameter is needed here: outerUrl signs by origin alone, while redirectResigned
    // below also asks for the parameter.
    EXPECT_TRUE(rulesIsSigned(outerUrl("https://web.alpha.example/a", "", false, org)));
    // Another host, another port or scheme of the same host: plain.
    for (const char* foreign : {"https://elsewhere.test/a?tq-oauth=true",
                                "https://web.alpha.example:8443/a", "http://web.alpha.example/a"}) {
        // Compared with the whole input, so even an added or reordered parameter would fail. The
        // first address carries tq-oauth=true and still stays plain.
        EXPECT_EQ(outerUrl(foreign, "", false, org), foreign);
    }
    EXPECT_EQ(outerUrl("", "", false, org), "");
}

// Both conditions must hold, own origin and tq-oauth=true; each of the two refused addresses fails
// exactly one of them.
TEST(TqWebViewRulesTest, RedirectsAreResignedOnlyForOwnAuthorisationAddresses) {
    const auto org = rulesOrganisation();
    const auto own = redirectResigned("https://web.alpha.example/a?tq-oauth=true", org);
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(rulesIsSigned(*own));
    EXPECT_EQ(redirectResigned("https://evil.test/collect?tq-oauth=true", org), std::nullopt);
    EXPECT_EQ(redirectResigned("https://web.alpha.example/plain", org), std::nullopt);
    EXPECT_EQ(redirectResigned("", org), std::nullopt);
}

// The mail notice type blocks forwarding for a message but not for an activity, so the content
// type counts only together with the source. An absent type is allowed.
TEST(TqWebViewRulesTest, ForwardingBySourceAndContentType) {
    const struct {
        std::int32_t source;
        std::optional<std::int32_t> contentType;
        bool can;
    } cases[] = {
        {kSourceAccount, std::nullopt, true},
        {kSourceMessage, 3, true},
        {kSourceMessage, kContentTypeMailNotice, false},
        {kSourceActivity, std::nullopt, true},
        {kSourceActivity, kContentTypeMailNotice, true},
        {kSourceStartPage, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isCanFoward(c.source, c.contentType), c.can) << c.source;
    }
}

TEST(TqWebViewRulesTest, ForwardedTextCarriesNoSignature) {
    const auto org = rulesOrganisation();
    const std::string signed_ = outerUrl("https://web.alpha.example/page?id=7", "", false, org);
    // Without this check the test could pass on an address that had never been signed.
    ASSERT_TRUE(rulesIsSigned(signed_));
    const std::string text = forwardText(signed_);
    EXPECT_FALSE(rulesIsSigned(text)) << text;
    EXPECT_EQ(tq::queryDirFromUrl(text).count("nonce"), 0u);
    // The page's own parameter must survive the stripping; at() throws if it was lost, which also
    // fails the test.
    EXPECT_EQ(tq::queryDirFromUrl(text).at("id"), "7");
    EXPECT_EQ(forwardText("https://x.test/p?a=1"), "https://x.test/p?a=1");
}

// Each side falls back by itself, width to 800 and height to 600, when the text is missing, not a
// number, zero or negative. The whole text must be numeric: "420px" is refused, while " 380 "
// passes with its spaces and "12.5" keeps its fraction.
TEST(TqWebViewRulesTest, HeadSizesWithTheirDefaults) {
    using S = std::optional<std::string>;
    const struct {
        S width;
        S height;
        HeadSize size;
    } cases[] = {
        {"420", "380", {420, 380}},  {std::nullopt, std::nullopt, {800, 600}},
        {"wide", "380", {800, 380}}, {"0", "0", {800, 600}},
        {"-5", "-1", {800, 600}},    {"420px", " 380 ", {800, 380}},
        {"", "12.5", {800, 12.5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(headSize(c.width, c.height), c.size) << c.width.value_or("-");
    }
}

// Eight points are left free at either end, so 216 - 16 = 200 points are shared by four intervals
// of 50; value 3 sits at 158. Values between marks go to the nearest step, and a half goes up:
// 0.49 gives 0, 0.5 gives 1.
TEST(TqWebViewRulesTest, SliderMarksAndSteps) {
    // 216 wide, 0 to 4: marks every 50 points from 8.
    for (int v = 0; v <= 4; ++v) {
        EXPECT_DOUBLE_EQ(sliderMarkX(216, v, 0, 4), 8 + 50.0 * v);
    }
    const struct {
        double value;
        std::int32_t step;
    } cases[] = {{0, 0}, {0.49, 0}, {0.5, 1}, {2.6, 3}, {3.4, 3}, {4, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(sliderStep(c.value), c.step) << c.value;
    }
}

// Schemes match in any letter case. A file address needs a folder and must lie below it once dot
// segments are resolved, also when they are written as %2E%2E. The htmlx row shows that the folder
// must match as a whole path segment, not as a mere text prefix; a query or fragment does not
// matter.
TEST(TqWebViewRulesTest, NavigationKeepsToWebAddressesAndTheShownPagesFolder) {
    const std::optional<std::string> folder = "/opt/tq/resources/html";
    const struct {
        const char* url;
        std::optional<std::string> folder;
        bool go;
    } cases[] = {
        {"https://a.test/x", std::nullopt, true},
        {"HTTP://a.test/x", std::nullopt, true},
        {"tq://__has_msg__", std::nullopt, true},
        {"about:blank", std::nullopt, true},
        {"file:///etc/passwd", std::nullopt, false},
        {"file:///etc/passwd", folder, false},
        {"file:///opt/tq/resources/html/tuqora.html", folder, true},
        {"file:///opt/tq/resources/html/sub/b.html?x#y", folder, true},
        {"file:///opt/tq/resources/html/../../secret", folder, false},
        {"file:///opt/tq/resources/html/%2E%2E/x", folder, false},
        {"file:///opt/tq/resources/htmlx/a.html", folder, false},
        {"ftp://a.test/x", folder, false},
        {"javascript:alert(1)", folder, false},
        {"data:text/html,hi", folder, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isNavigable(c.url, c.folder), c.go) << c.url;
    }
}

}  // namespace
