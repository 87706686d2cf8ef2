/*
 * Sends bridge calls from a fake page through the bridge core and checks which of them pass once a
 * "config" call has been verified by the dev server. The permission object filters a batch before
 * its handlers run; "config" leads to a server check, and an accepted API list is stored under a
 * hash of the page's URL, where it decides the page's later calls. The tests read both the replies
 * that reach the page and the requests the server recorded. Their calls build on each other,
 * because an accepted list stays in force until another one replaces it.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/TqJsVerifyManager.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "UI/Browser/TQWebJSBridgeDelegate.h"
#include "UI/Browser/TqFakeBridgePage.h"
#include "UI/Browser/TqWebBridgeCore.h"
#include "UI/Browser/TqWebJSPermission.h"
#include "UI/Browser/TqWebServices.h"
#include "e2e/TqBusinessE2eFixture.h"

namespace {

using json = nlohmann::ordered_json;

// A page of alpha, shown at one URL.
class WebConfigPageHost final : public TQWebJSBridgeDelegate {
public:
    std::shared_ptr<LocalOrganization> org;
    // Tests change this to move the page. Both URL getters return it, so the loaded and the
    // current address do not differ here.
    std::string url = "https://pages.alpha.tuqora.test/app/index.html";

    std::shared_ptr<LocalOrganization> getSvrOrg() override { return org; }
    std::string getLoadUrl() override { return url; }
    std::string getCurrentUrl() override { return url; }
};

// A page's "config" call checked by the dev server's open-API server,
// through the business manager logged in as 张伟 in alpha: the bridge core
// with a fake page, the permission filter over the real business seam.
class BusinessWebConfigTest : public TqBusinessE2eTest {
protected:
    void SetUp() override {
        TqBusinessE2eTest::SetUp();
        // A fatal assertion in the base SetUp leaves that function alone, so it has to be asked
        // about here, or the code below would run on a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        auto profile = this->profile(kAlpha, true);
        profile->updateInfo([](TqOrgServerInfo& info) { info.serverIdentity = "alpha-01"; });
        ASSERT_EQ(client_->login(kMobile, profile), 0);
        openApi_ = server_.status().value("openApiServerUrl", std::string());
        ASSERT_FALSE(openApi_.empty());
        // The open-API address is known at run time only. It goes into the profile before the
        // manager is given that profile, so the check requests go to the dev server.
        profile->updateInfo(
            [&](TqOrgServerInfo& info) { info.serverAttr.publicPlatformBaseUrl = openApi_; });
        manager_->organizationMgr().setOrganizations({profile});
        // The page uses the organization the manager returns for the domain, so page and
        // permission check look at the manager's entry.
        host_.org = manager_->organizationMgr().getLocalOrganizaton(kAlpha);
        ASSERT_TRUE(host_.org);

        permission_ = TqWebJSPermission::create(std::make_shared<TqWebBusinessServices>(manager_));
        permission_->setDelegate(&host_);
        core_ = TqWebBridgeCore::create();
        core_->setDelegate(&page_);
        // Filter and handlers capture the fixture and read permission_ when they are called, so it
        // has to be set before a batch is flushed.
        page_.filter = [this](const std::vector<TqWebJSMessage>& batch) {
            return permission_->tqJSMessageCantFlushed(batch);
        };
        core_->messageHandlers()["config"] = [this](const std::optional<json>& data,
                                                    TqWebBridgeCore::Reply reply) {
            permission_->checkAPIConfig(data, std::move(reply));
        };
        // These handlers reply success at once. A "success" seen by the page therefore means the
        // call passed the filter, and a denial must have come from the filter. Two names allow one
        // to be listed and the other left out.
        for (const char* action : {"getDeviceInfo", "checkNFC"}) {
            core_->messageHandlers()[action] = [](const std::optional<json>&,
                                                  TqWebBridgeCore::Reply reply) {
                reply(json{{"ran", true}}, TqWebJSMessage::kSuccess);
            };
        }
        // Comes last, when delegates, filter and handlers are all in place for whatever is queued.
        core_->processStartupMessageQueue();
    }
    void TearDown() override {
        // core_ is still null if SetUp stopped early. The page is a plain member of the fixture,
        // so the core drops its address before the base teardown runs.
        if (core_) {
            core_->setDelegate(nullptr);
        }
        TqBusinessE2eTest::TearDown();
    }
    bool synchronises() const override { return false; }

    // The page's reply to a call it sent with the callback id `id`, waited
    // for on the main loop.
    json call(const std::string& action, const std::string& id, const json& data = nullptr) {
        json message = {{"handlerName", action}, {"callbackId", id}};
        if (!data.is_null()) {
            message["data"] = data;
        }
        // Counted before the flush, because a handler may reply while flushMessageQueue is still
        // running; counted afterwards, such a reply would be missed and the wait would time out.
        const std::size_t before = page_.sent().size();
        core_->flushMessageQueue(json::array({message}).dump());
        const bool answered = TqTestMainLoop::shared().runUntil(
            [&] { return page_.sent().size() > before; }, std::chrono::seconds(20));
        // The function returns a value, so a timeout is recorded as a non-fatal failure and a null
        // reply is returned.
        if (!answered) {
            ADD_FAILURE() << "no reply to " << action;
            return json();
        }
        const auto scripts = page_.scripts();
        // The "config" answer follows a network check, so this makes sure that the script still
        // reaches the page on the main thread.
        EXPECT_TRUE(scripts.back().onMain) << action;
        const json reply = page_.sent().back();
        // Ties the reply to this very call, which works as long as a test gives each call its own
        // id.
        EXPECT_EQ(reply.value("responseId", ""), id);
        return reply;
    }
    // The server's record grows over a test, so the sizes the tests expect are totals of all
    // checks made so far.
    std::vector<json> checks() const {
        const auto reply = server_.control("GET", "/config-check/requests");
        std::vector<json> out;
        for (const auto& request : reply.body["requests"]) {
            out.push_back(request);
        }
        return out;
    }

    std::string openApi_;
    WebConfigPageHost host_;
    TqFakeBridgePage page_;
    std::shared_ptr<TqWebJSPermission> permission_;
    std::shared_ptr<TqWebBridgeCore> core_;
};

// The space and the ampersand in nonceStr come back intact only if the query is escaped properly.
// The number, the boolean and the array show how values that are not text are written into a
// query.
const json kWebConfig = json::parse(R"({"appId": "app-7", "timestamp": 1700000000,
    "nonceStr": "n 1&2", "signature": "0a1b", "debug": false,
    "jsApiList": ["getDeviceInfo", "chooseImage"]})");

}  // namespace

TEST_F(BusinessWebConfigTest, AnAcceptedConfigKeepsThePagesListAndRepliesOnTheMainThread) {
    // Before: the organisation has no trusted pages, so only "config" passes.
    EXPECT_EQ(call("getDeviceInfo", "c0")["responseData"], TqWebBridgeCore::kPermissionDenied);

    const json reply = call("config", "c1", kWebConfig);
    EXPECT_EQ(reply["status"], "success");
    EXPECT_EQ(reply["responseData"], kWebConfig) << "the page's own data, not the server's";

    const auto received = checks();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["path"], "/jsv/checkAPIConfig");
    // The page's data has no url, so the one expected here comes from the host. Objects of
    // ordered_json are compared in key order, so the keys have to stay in this order.
    EXPECT_EQ(received[0]["query"], (json{{"appId", "app-7"},
                                          {"debug", "false"},
                                          {"jsApiList", "getDeviceInfo,chooseImage"},
                                          {"nonceStr", "n 1&2"},
                                          {"signature", "0a1b"},
                                          {"timestamp", "1700000000"},
                                          {"url", host_.url}}))
        << "the list in its comma form, the page on screen, nothing of the session";
    // The stored list belongs to the hashed address. It keeps "chooseImage" although no handler of
    // that name is registered.
    EXPECT_EQ(permission_->jsApiDict().at(TqWebJSPermission::hashOfUrl(host_.url)),
              (std::vector<std::string>{"getDeviceInfo", "chooseImage"}));

    EXPECT_EQ(call("getDeviceInfo", "c2")["status"], "success");
    // A handler for this call exists, so the refusal comes from its absence in the list.
    const json refused = call("checkNFC", "c3");
    EXPECT_EQ(refused["status"], "fail");
    EXPECT_EQ(refused["responseData"], TqWebBridgeCore::kPermissionDenied);
}

TEST_F(BusinessWebConfigTest, EachRefusedOrFailedCheckRepliesFailAndKeepsTheEarlierList) {
    // A list that names "config" lets the page configure again.
    json first = kWebConfig;
    first["jsApiList"] = json::array({"getDeviceInfo", "config"});
    ASSERT_EQ(call("config", "c1", first)["status"], "success");
    // The replies are used up one per check: f1 meets an error code, f2 a body without errcode, f3
    // status 500 and f4 text that is not JSON. A body saying "ok" is thus still a failure when
    // errcode is missing.
    const auto scripted = server_.control(
        "POST", "/config-check/replies",
        json{{"replies", json::array({json{{"body", {{"errcode", 40001}, {"errmsg", "签名错误"}}}},
                                      json{{"body", {{"errmsg", "ok"}}}}, json{{"status", 500}},
                                      json{{"text", "<html>not json</html>"}}})}});
    ASSERT_EQ(scripted.status, 200) << scripted.body.dump();

    json other = kWebConfig;
    other["jsApiList"] = json::array({"checkNFC", "config"});
    for (const char* id : {"f1", "f2", "f3", "f4"}) {
        const json reply = call("config", id, other);
        EXPECT_EQ(reply["status"], "fail") << id;
        EXPECT_EQ(reply["responseData"], other) << id;
        // Neither dropped nor overwritten: if a failed check touched the stored list, the page
        // would lose calls it had been granted, or gain "checkNFC".
        EXPECT_EQ(permission_->jsApiDict().at(TqWebJSPermission::hashOfUrl(host_.url)),
                  (std::vector<std::string>{"getDeviceInfo", "config"}))
            << id;
    }
    // One accepted check and four failed ones: a failure is not answered from memory, nor is it
    // tried again.
    EXPECT_EQ(checks().size(), 5u);
    EXPECT_EQ(call("checkNFC", "c2")["status"], "fail");
    EXPECT_EQ(call("getDeviceInfo", "c3")["status"], "success");

    // Unscripted again, the server accepts: the new list replaces the old.
    EXPECT_EQ(call("config", "c4", other)["status"], "success");
    EXPECT_EQ(call("checkNFC", "c5")["status"], "success");
    // The lists are not merged: this call was in the old list and is missing from the new one, so
    // it is now denied.
    EXPECT_EQ(call("getDeviceInfo", "c6")["status"], "fail");
}

TEST_F(BusinessWebConfigTest, AListedApplicationIsConfiguredOnlyFromItsTrustedPagesOrigin) {
    // alpha's trusted pages list the demo web application on the dev
    // server's own web address; under another host name it is another site.
    const std::string web = server_.status().value("controlUrl", std::string());
    // Makes sure that the address names the host by number, so that writing localhost below really
    // changes the origin.
    ASSERT_EQ(web.rfind("http://127.0.0.1:", 0), 0u) << web;
    const std::string elsewhere = "http://localhost:" + web.substr(web.rfind(':') + 1);
    json demo = {{"appId", "webdemo"}, {"jsApiList", json::array({"getDeviceInfo"})}};

    host_.url = elsewhere + "/webapp/demo";
    demo["url"] = host_.url;
    // The page and the url it names agree here, so the refusal is due to the origin alone.
    EXPECT_EQ(call("config", "c1", demo)["status"], "fail");
    EXPECT_EQ(call("getDeviceInfo", "c2")["responseData"], TqWebBridgeCore::kPermissionDenied);
    // Naming the trusted page's address does not make the other site it.
    demo["url"] = web + "/webapp/demo";
    // The failed attempt stored no list, so "config" still passes the filter and can be tried
    // again. The check goes by the page on screen, not by the url in the data.
    EXPECT_EQ(call("config", "c1b", demo)["status"], "fail");

    host_.url = web + "/webapp/demo";
    demo["url"] = host_.url;
    EXPECT_EQ(call("config", "c3", demo)["status"], "success");
    EXPECT_EQ(call("getDeviceInfo", "c4")["status"], "success");
    // All three attempts reached the server, so the two refusals were its decision and not made
    // locally.
    EXPECT_EQ(checks().size(), 3u);
}
