/*
 * Checks which handler calls of a page the permission filter refuses. Two sources decide: the
 * organisation's trusted pages, matched by origin, and the list a page gains for its own URL
 * through an accepted "config", which replaces the trusted one on that page. The fixture joins a
 * fake host, which supplies the organisation and current URL, to fake services, which supply the
 * trusted pages and hold configuration checks until a test answers them. Tests set the URL and the
 * lists, then ask for the refusals; config tests also answer the check and look at what was
 * stored.
 */
#include "UI/Browser/TqWebJSPermission.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/MD5Addition.h"
#include "UI/Browser/TQWebJSBridgeDelegate.h"
#include "UI/Browser/TqFakeBridgePage.h"
#include "UI/Browser/TqWebServices.h"
#include "support/TqTestMainLoop.h"

namespace {

using json = nlohmann::ordered_json;

// The host's organisation, the holder and its key in holders share this domain; if they differed,
// the filter would find no trusted list.
constexpr const char* kPermissionDomain = "alpha.permission.test";

// The page host: the organisation and the main frame's URL as the test sets
// them.
class FakePermissionHost final : public TQWebJSBridgeDelegate {
public:
    // Null stands for having no organisation account.
    std::shared_ptr<LocalOrganization> org;
    std::string loadUrl;
    std::string currentUrl;

    std::shared_ptr<LocalOrganization> getSvrOrg() override { return org; }
    std::string getLoadUrl() override { return loadUrl; }
    std::string getCurrentUrl() override { return currentUrl; }
};

// The web area's business seam: the trusted-page holders the test fills,
// and the configuration checks kept until the test answers them.
class FakePermissionServices final : public TqWebServices {
public:
    // A configuration check waiting for its answer: what was asked, and the callback that ends it.
    struct Check {
        std::string domain;
        json data;
        ConfigAnswer answer;
    };

    std::map<std::string, std::shared_ptr<TqJsVerifyManager>> holders;
    std::vector<Check> checks;

    // Null means there is no trusted list, as opposed to a holder whose list is empty.
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string& domain) override {
        const auto found = holders.find(domain);
        return found != holders.end() ? found->second : nullptr;
    }
    // Uses org without a null check: with no account the permission object replies "fail" itself
    // and does not ask the services.
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>& org, const json& data,
                        ConfigAnswer cb) override {
        // Nothing is answered here, so a test can change the page or drop the permission object
        // between question and answer.
        checks.push_back({org->domain(), data, std::move(cb)});
    }
};

// Sets the URL in each entry, which trust() needs because it dereferences it for the map key.
TqModelJSVerifyInfo trustedPage(const std::string& url, std::vector<std::string> actions) {
    TqModelJSVerifyInfo info;
    info.jsUrl = url;
    info.jsApiList = std::move(actions);
    return info;
}

class TqWebJSPermissionTest : public testing::Test {
protected:
    void SetUp() override {
        host_.org = std::make_shared<LocalOrganization>(
            TqOrganization::organizationWithDomain(kPermissionDomain));
        host_.currentUrl = "https://a.example/app/index.html?x=1";
        permission_ = TqWebJSPermission::create(services_);
        permission_->setDelegate(&host_);
    }
    void TearDown() override { TqTestMainLoop::shared().drain(); }

    // The organisation's trusted pages; none at all without a call.
    void trust(std::vector<TqModelJSVerifyInfo> pages) {
        auto holder = std::make_shared<TqJsVerifyManager>(kPermissionDomain);
        std::map<std::string, TqModelJSVerifyInfo> map;
        for (auto& page : pages) {
            // The key is read before the assignment moves the page's fields out. Of two pages with
            // one URL the later stays.
            map[*page.jsUrl] = std::move(page);
        }
        holder->setJsVerifyInfo(std::move(map));
        // Replaces the holder of an earlier call, so lists do not add up within a test.
        services_->holders[kPermissionDomain] = holder;
    }
    // Sends the names as one batch of calls and returns the refused ones. The expected lists are
    // in byte order, capitals first, so "Image" precedes "checkNFC" although it is asked last.
    std::vector<std::string> refused(const std::vector<std::string>& names) {
        std::vector<TqWebJSMessage> batch;
        for (const auto& name : names) {
            TqWebJSMessage message;
            message.handlerName = name;
            batch.push_back(std::move(message));
        }
        const auto refusals = permission_->tqJSMessageCantFlushed(batch);
        return {refusals.begin(), refusals.end()};
    }
    // "config" sent by the page shown now, answered by the server with
    // `errcode`; the page's reply as "status:data".
    std::string configure(const json& data, std::int32_t errcode) {
        // Captured by reference, which works because the answer is given before this function
        // returns.
        std::string heard;
        permission_->checkAPIConfig(data, [&heard](std::optional<json> reply, std::uint64_t code) {
            TqWebJSMessage message;
            message.setStatusCode(code);
            // Dereferencing the status needs a reply code from 0 to 4, the ones that have a name.
            heard = *message.status + ":" + reply.value_or(json()).dump();
        });
        // The last check is the one just asked. This needs an organisation account, since without
        // one no check is added.
        services_->checks.back().answer(errcode, errcode == 0 ? "ok" : "refused");
        return heard;
    }

    // Declared before permission_, which is given its address, and so destroyed after it.
    FakePermissionHost host_;
    std::shared_ptr<FakePermissionServices> services_ = std::make_shared<FakePermissionServices>();
    std::shared_ptr<TqWebJSPermission> permission_;
};

// "Image" catches loose matching: it is part of "chooseImage" and "uploadImage", but no list in
// these tests grants it by name.
const std::vector<std::string> kAskedActions = {"config", "getDeviceInfo", "checkNFC",
                                                "chooseImage", "Image"};

}  // namespace

TEST_F(TqWebJSPermissionTest, TrustedPagesAllowTheExactActionsOfTheirOrigin) {
    struct Case {
        const char* name;
        // Unset registers no holder at all, while an empty vector registers one without pages.
        std::optional<std::vector<TqModelJSVerifyInfo>> pages;
        std::string currentUrl;
        std::vector<std::string> refused;
    };
    // "config" passes even on a page nobody trusts, because it is the call by which a page asks
    // for a list of its own.
    const std::vector<std::string> allButConfig = {"Image", "checkNFC", "chooseImage",
                                                   "getDeviceInfo"};
    // The second entry names a path but also covers /other/page in the last case, since entries
    // count by origin, not by path.
    const std::vector<TqModelJSVerifyInfo> alpha = {
        trustedPage("https://a.example", {"getDeviceInfo", "uploadImage"}),
        trustedPage("https://b.example/any/path", {"allJsApi"}),
    };
    const std::vector<Case> cases = {
        {"no trusted list", std::nullopt, "https://a.example/app", allButConfig},
        {"an empty trusted list", std::vector<TqModelJSVerifyInfo>{}, "https://a.example/app",
         allButConfig},
        {"no matching origin", alpha, "https://c.example/app", allButConfig},
        {"a look-alike host", alpha, "https://a.example.evil/app", allButConfig},
        {"another port", alpha, "https://a.example:8443/app", allButConfig},
        {"another scheme", alpha, "http://a.example/app", allButConfig},
        {"no URL", alpha, "", allButConfig},
        {"exact names only",
         alpha,
         "https://A.example:443/app#top",
         {"Image", "checkNFC", "chooseImage"}},
        {"allJsApi", alpha, "https://b.example/other/page", {}},
    };
    for (const auto& c : cases) {
        services_->holders.clear();
        if (c.pages) {
            trust(*c.pages);
        }
        host_.currentUrl = c.currentUrl;
        EXPECT_EQ(refused(kAskedActions), c.refused) << c.name;
    }

    // Without an organisation account only "config" passes.
    trust(alpha);
    // This origin has allJsApi, so with an account nothing would be refused; the refusals come
    // from the missing account alone.
    host_.currentUrl = "https://b.example/x";
    host_.org.reset();
    EXPECT_EQ(refused(kAskedActions), allButConfig);
}

TEST_F(TqWebJSPermissionTest, APageListDecidesAloneForThePageThatSentIt) {
    // The trusted list allows everything on this origin, so what is refused below is refused by
    // the page's own list.
    trust({trustedPage("https://a.example", {"allJsApi"})});
    const std::string page = "https://a.example/app/index.html?x=1";
    struct Case {
        const char* name;
        json list;
        std::vector<std::string> refused;
    };
    // A page's own list is exact for "config" too: unless it is named there it is refused,
    // although the trusted list lets it through.
    const std::vector<Case> cases = {
        {"two actions",
         json::array({"chooseImage", "getDeviceInfo"}),
         {"Image", "checkNFC", "config"}},
        {"only config",
         json::array({"config"}),
         {"Image", "checkNFC", "chooseImage", "getDeviceInfo"}},
        {"empty", json::array(), {"Image", "checkNFC", "chooseImage", "config", "getDeviceInfo"}},
    };
    for (const auto& c : cases) {
        host_.currentUrl = page;
        // Stored under the key of the page shown now, so each round replaces the list of the round
        // before.
        permission_->updateAuthData({{"jsApiList", c.list}}, permission_->hashUrl());
        EXPECT_EQ(refused(kAskedActions), c.refused) << c.name;
        // A change of the fragment only is the same page.
        host_.currentUrl = page + "#section";
        EXPECT_EQ(refused(kAskedActions), c.refused) << c.name << ", other fragment";
    }

    // Another page of the same origin is judged by the trusted list again.
    host_.currentUrl = "https://a.example/app/other.html";
    EXPECT_TRUE(refused(kAskedActions).empty());
    host_.currentUrl = page;
    // The last list stored for this page is the empty one, and it still holds after the visit
    // elsewhere, so all five are refused.
    EXPECT_EQ(refused(kAskedActions).size(), 5u);

    // Replies from the page and nameless messages are not the filter's.
    TqWebJSMessage reply;
    reply.responseId = "objc_cb_1";
    // As a call this name would be refused, since the page's list is empty; the responseId marks
    // the message as a reply.
    reply.handlerName = "checkNFC";
    TqWebJSMessage nameless;
    EXPECT_TRUE(permission_->tqJSMessageCantFlushed({reply, nameless}).empty());
}

TEST_F(TqWebJSPermissionTest, AnAcceptedConfigKeepsThePagesOwnListAndRepliesItsData) {
    const json config = {{"appId", "app-1"},
                         {"signature", "sig"},
                         {"jsApiList", json::array({"getDeviceInfo", "checkNFC"})}};
    EXPECT_EQ(refused({"getDeviceInfo", "config"}), std::vector<std::string>{"getDeviceInfo"})
        << "closed before the config";

    // Refusals of every kind: the page hears its own data with "fail".
    for (const std::int32_t errcode : {40001, TqJsVerifyManager::kNoErrcode, -1011, -13}) {
        // The server's number does not reach the page: each of these codes becomes the same
        // "fail".
        EXPECT_EQ(configure(config, errcode), "fail:" + config.dump()) << errcode;
        EXPECT_TRUE(permission_->jsApiDict().empty()) << errcode;
    }
    ASSERT_EQ(services_->checks.size(), 4u);
    EXPECT_EQ(services_->checks[0].domain, kPermissionDomain);
    // The server is asked with the page's data plus the page's URL, while the reply to the page
    // repeats its data without that addition.
    json asked = config;
    asked["url"] = "https://a.example/app/index.html?x=1";
    EXPECT_EQ(services_->checks[0].data, asked);

    EXPECT_EQ(configure(config, 0), "success:" + config.dump());
    const std::string key = tq::MD5("https://a.example/app/index.html?x=1");
    EXPECT_EQ(
        permission_->jsApiDict(),
        (std::map<std::string, std::vector<std::string>>{{key, {"getDeviceInfo", "checkNFC"}}}));
    // The stored list does not name "config", so the filter now refuses it. The configure() calls
    // below still work because they go past the filter.
    EXPECT_EQ(refused({"getDeviceInfo", "checkNFC", "chooseImage", "config"}),
              (std::vector<std::string>{"chooseImage", "config"}));

    // A later refusal, and an accepted config without a list, keep it.
    EXPECT_EQ(configure({{"jsApiList", json::array()}}, 40001).rfind("fail:", 0), 0u);
    // Without a jsApiList there is nothing to store, so the page hears "success" and its two
    // actions stay.
    EXPECT_EQ(configure({{"appId", "app-1"}}, 0), R"(success:{"appId":"app-1"})");
    EXPECT_EQ(permission_->jsApiDict().at(key),
              (std::vector<std::string>{"getDeviceInfo", "checkNFC"}));
}

TEST_F(TqWebJSPermissionTest, TheListGoesToThePageThatAskedWhateverIsShownWhenTheAnswerComes) {
    std::vector<std::string> replies;
    // The fragment is cut off before the server is asked, so "#top" is missing from the URL
    // checked below.
    host_.currentUrl = "https://a.example/app/index.html?x=1#top";
    permission_->checkAPIConfig(
        json{{"jsApiList", json::array({"scanQRCode"})}, {"url", "https://trusted.example/"}},
        [&](std::optional<json>, std::uint64_t code) { replies.push_back(std::to_string(code)); });
    EXPECT_EQ(services_->checks.back().data["url"], "https://a.example/app/index.html?x=1")
        << "the server judges the page shown, not the address it names";
    // The page moves on while the check is open. The key must be fixed when asking, or the list
    // would land on next.html.
    host_.currentUrl = "https://a.example/next.html";
    services_->checks.back().answer(0, std::nullopt);

    EXPECT_EQ(replies, std::vector<std::string>{"0"});
    EXPECT_EQ(permission_->jsApiDict().count(
                  TqWebJSPermission::hashOfUrl("https://a.example/app/index.html?x=1")),
              1u);
    EXPECT_EQ(refused({"scanQRCode"}), std::vector<std::string>{"scanQRCode"})
        << "not for the page navigated to";

    // Without an organisation account the page hears "fail" at once.
    host_.org.reset();
    permission_->checkAPIConfig(json{{"a", 1}}, [&](std::optional<json> data, std::uint64_t code) {
        replies.push_back(std::to_string(code) + data->dump());
    });
    // 1 is the code for "fail", followed by the page's own data. The number of checks stays at one
    // because the services were not asked.
    EXPECT_EQ(replies.back(), R"(1{"a":1})");
    EXPECT_EQ(services_->checks.size(), 1u);

    // An answer for a permission object that went stores nothing and harms
    // nothing; the page still hears it through its reply.
    host_.org = std::make_shared<LocalOrganization>(
        TqOrganization::organizationWithDomain(kPermissionDomain));
    permission_->checkAPIConfig(json{{"jsApiList", json::array({"x"})}},
                                [&](std::optional<json>, std::uint64_t code) {
                                    replies.push_back("late " + std::to_string(code));
                                });
    // Copied out so that it can be called after the permission object is gone.
    auto answer = services_->checks.back().answer;
    permission_.reset();
    answer(0, std::nullopt);
    EXPECT_EQ(replies.back(), "late 0");
}

TEST_F(TqWebJSPermissionTest, PageKeysAndSchemeAndHostForms) {
    // The key covers the URL up to the fragment: "one" and "two" share a key, while the queries
    // q=1 and q=2 have different ones.
    EXPECT_EQ(TqWebJSPermission::hashOfUrl("https://a.example/p?q=1#one"),
              TqWebJSPermission::hashOfUrl("https://a.example/p?q=1#two"));
    EXPECT_EQ(TqWebJSPermission::hashOfUrl("https://a.example/p?q=1"),
              tq::MD5("https://a.example/p?q=1"));
    EXPECT_NE(TqWebJSPermission::hashOfUrl("https://a.example/p?q=1"),
              TqWebJSPermission::hashOfUrl("https://a.example/p?q=2"));
    // An empty URL gives an empty key, not the MD5 of an empty text.
    EXPECT_EQ(TqWebJSPermission::hashOfUrl(""), "");
    host_.currentUrl = "";
    EXPECT_EQ(permission_->hashUrl(), "");

    // The result ends after the host if a slash or the end of the text follows. With a port or
    // another scheme the input comes back whole. Letter case is kept, and in running text the
    // first web address is taken.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"https://a.example/path/x", "https://a.example"},
        {"HTTP://Sub.A-b_c.example/", "HTTP://Sub.A-b_c.example"},
        {"see https://a.example/x and http://b/", "https://a.example"},
        {"https://a.example:8443/x", "https://a.example:8443/x"},
        {"https://a.example", "https://a.example"},
        {"ftp://a.example/x", "ftp://a.example/x"},
    };
    for (const auto& [url, form] : forms) {
        EXPECT_EQ(TqWebJSPermission::getTLDFromUrl(url), form) << url;
    }
}
