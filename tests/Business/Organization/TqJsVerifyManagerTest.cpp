/*
 * Exercises the per-domain holder that keeps an organisation's trusted page list and workbench
 * list and asks its open-API server to check a page's configuration. Fetches go to a scripted
 * resource service, which records the URLs and returns prepared answers. TqDataManager hands out
 * the holder by domain, so the tests, the logout and the synchronisation task all reach the same
 * lists through that key. Because the data manager is a shared instance, the tests use different
 * domains to keep their lists apart. Results are read after settle(), once the queued work has
 * run.
 */
#include "Business/Organization/TqJsVerifyManager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Business/ClientServerSyncTask.h"
#include "Business/Organization/TqDataManager.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqScriptedResourceService.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/URLHelper.h"

namespace {

using json = nlohmann::ordered_json;

// The organisation's open-API server as the holder asks it: through the
// resource bus, its fetches answered as scripted.
class TqJsVerifyManagerTest : public TqBusinessTest {
protected:
    // The scripted service is added after the regular registration and before the manager is made.
    // The fixture keeps its own pointer so that tests can set the responder and read the URLs
    // asked.
    void SetUp() override {
        TqBusinessTest::SetUp();
        tqRegisterServices(*serviceManager_);
        resources_ = std::make_shared<TqScriptedResourceService>(transport_);
        serviceManager_->addService(resources_);
        makeManager();
    }

    // An online account of the domain whose open-API address is `openApi`.
    std::shared_ptr<LocalOrganization> account(const std::string& domain,
                                               const std::string& openApi) {
        auto org = onlineAccount(domain);
        org->organization()->updateInfo(
            [&](TqOrgServerInfo& info) { info.serverAttr.publicPlatformBaseUrl = openApi; });
        return org;
    }

    // The starting values make a missing callback visible: calls stays 0, and onMain stays true,
    // which fails the check that the answer came off the main thread.
    struct Heard {
        std::int32_t errcode = 99;
        std::optional<std::string> errmsg;
        std::shared_ptr<const json> response;
        int calls = 0;
        bool onMain = true;
    };
    Heard check(const std::shared_ptr<LocalOrganization>& org, const json& data) {
        // The callback shares ownership of the result, so it can write to it even if it runs after
        // this method has returned.
        auto heard = std::make_shared<Heard>();
        TqDataManager::instance()
            .getJsVerifyManager(org->domain())
            ->checkAPIConfig(*manager_, org->organization(), data,
                             [heard](std::int32_t errcode, std::optional<std::string> errmsg,
                                     std::shared_ptr<const json> response) {
                                 heard->errcode = errcode;
                                 heard->errmsg = std::move(errmsg);
                                 heard->response = std::move(response);
                                 heard->onMain = TqMainThread::isMainThread();
                                 ++heard->calls;
                             });
        settle();
        // Returns a copy taken after settle(), so the caller's values no longer change.
        return *heard;
    }

    std::shared_ptr<TqScriptedResourceService> resources_;
};

// The map is keyed by the page's URL, the same value as jsUrl inside the entry.
std::map<std::string, TqModelJSVerifyInfo> trustedPages(const std::string& url) {
    TqModelJSVerifyInfo info;
    info.jsUrl = url;
    info.jsApiList = {"getDeviceInfo"};
    return {{url, info}};
}

// The key repeats the application's path, and "knowledge_base" is the path that
// isWorkDocumentExit() looks for.
std::map<std::string, TqModelWorkBench> workbench() {
    TqModelWorkBench app;
    app.path = "knowledge_base";
    return {{"knowledge_base", app}};
}

}  // namespace

TEST_F(TqJsVerifyManagerTest, ThePagesConfigGoesUnsignedAsTheQueryOfTheCheck) {
    // The address has a port and a path of its own, so the check shows that both survive when the
    // request path is appended.
    auto org = account("config.alpha.test", "https://open.alpha.test:8443/base");
    // The values cover each conversion to query text: a number and a boolean are written out, a
    // list of strings is joined with commas, and an object becomes compact JSON. The '&', '=', '+'
    // and space inside the strings would break or alter the query if they were not escaped.
    const json data = json::parse(R"({
        "appId": "app 1&2", "timestamp": 1700000000, "debug": false, "nonceStr": "n=1",
        "signature": "ab+cd", "jsApiList": ["getDeviceInfo", "chooseImage"], "extra": {"a": 1}})");

    const Heard heard = check(org, data);
    ASSERT_EQ(resources_->urls().size(), 1u);
    const std::string url = resources_->urls()[0];
    EXPECT_EQ(url.rfind("https://open.alpha.test:8443/base/jsv/checkAPIConfig?", 0), 0u) << url;
    // Exactly the page's own values: nothing signed, no domain added.
    EXPECT_EQ(URLHelper::URLDecode(url).second,
              (TqQueryParams{{"appId", "app 1&2"},
                             {"timestamp", "1700000000"},
                             {"debug", "false"},
                             {"nonceStr", "n=1"},
                             {"signature", "ab+cd"},
                             {"jsApiList", "getDeviceInfo,chooseImage"},
                             {"extra", R"({"a":1})"}}));
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.errcode, TqJsVerifyManager::kNoErrcode) << "{} has no errcode";
}

TEST_F(TqJsVerifyManagerTest, TheAnswerIsTheServersErrcodeOrTheFailureOnTheWay) {
    auto org = account("answers.alpha.test", "https://open.alpha.test");
    using Fetch = TqScriptedResourceService::Fetch;
    // errcode and errmsg are what the callback must receive. response says whether it must also
    // get the parsed body, which is passed on even when it holds no usable errcode.
    struct Case {
        const char* name;
        Fetch fetch;
        std::int32_t errcode;
        std::optional<std::string> errmsg;
        bool response;
    };
    // An errcode counts only when it is a number, so the text "0" is not taken as success. The
    // huge one, 4294967296, is 2^32: cut to 32 bits it would become 0 and look accepted, so it is
    // limited to 2147483647 instead. When the fetch itself fails, its own code and text reach the
    // caller, as with -1011.
    const std::vector<Case> cases = {
        {"accepted", {0, std::nullopt, json{{"errcode", 0}, {"errmsg", "ok"}}}, 0, "ok", true},
        {"refused",
         {0, std::nullopt, json{{"errcode", 40001}, {"errmsg", "签名错误"}}},
         40001,
         "签名错误",
         true},
        {"no errcode",
         {0, std::nullopt, json{{"errmsg", "ok"}}},
         TqJsVerifyManager::kNoErrcode,
         "no errcode in the answer",
         true},
        {"errcode as text",
         {0, std::nullopt, json{{"errcode", "0"}}},
         TqJsVerifyManager::kNoErrcode,
         "no errcode in the answer",
         true},
        {"huge errcode",
         {0, std::nullopt, json{{"errcode", 4294967296ull}}},
         2147483647,
         std::nullopt,
         true},
        {"an array",
         {0, std::nullopt, json::array()},
         TqJsVerifyManager::kNoErrcode,
         "no errcode in the answer",
         true},
        {"no body",
         {0, std::nullopt, std::nullopt},
         TqJsVerifyManager::kNoErrcode,
         "no errcode in the answer",
         false},
        {"HTTP 500", {-1011, "status 500", std::nullopt}, -1011, "status 500", false},
    };
    for (const auto& c : cases) {
        // Capturing the case by reference works because check() settles before the loop moves on,
        // so the fetch has been answered while c still refers to it.
        resources_->responder = [&c](const std::string&) { return c.fetch; };
        const Heard heard = check(org, json{{"appId", "a"}});
        EXPECT_EQ(heard.calls, 1) << c.name;
        EXPECT_EQ(heard.errcode, c.errcode) << c.name;
        EXPECT_EQ(heard.errmsg, c.errmsg) << c.name;
        EXPECT_EQ(heard.response != nullptr, c.response) << c.name;
        EXPECT_FALSE(heard.onMain) << c.name << ": the protocol-response queue answers";
    }

    // Without an https open-API address nothing is asked.
    const std::size_t asked = resources_->urls().size();
    // The count is taken before the loop, so the final comparison shows that neither address led
    // to a fetch. The caller still hears -13 exactly once.
    for (const char* base : {"http://open.alpha.test", ""}) {
        // A non-empty base gives "plain1.alpha.test" and the empty one "plain2.alpha.test", so
        // each address belongs to an account of its own.
        auto plain = account(std::string("plain") + (*base ? "1" : "2") + ".alpha.test", base);
        const Heard heard = check(plain, json{{"appId", "a"}});
        EXPECT_EQ(heard.errcode, -13) << base;
        EXPECT_EQ(heard.calls, 1) << base;
    }
    EXPECT_EQ(resources_->urls().size(), asked);
}

TEST_F(TqJsVerifyManagerTest, ALogoutDropsTheOrganisationsListsUntilTheNextSynchronisation) {
    const auto orgs = accounts({"logout-a.alpha.test", "logout-b.alpha.test"});
    for (const auto& org : orgs) {
        org->organization()->updateInfo([](TqOrgServerInfo& info) {
            info.serverAttr.publicPlatformBaseUrl = "https://open.alpha.test";
        });
        // Both organisations get the same kind of lists, so the second can show that a logout
        // touches only its own domain.
        auto holder = TqDataManager::instance().getJsVerifyManager(org->domain());
        holder->setJsVerifyInfo(trustedPages("https://" + org->domain() + "/app"));
        holder->setWorkBenchAppList(workbench());
    }
    // Looks the holder up again at each use, so the checks see what the data manager holds now and
    // do not depend on a pointer taken before a logout.
    const auto holderOf = [](const std::shared_ptr<LocalOrganization>& org) {
        return TqDataManager::instance().getJsVerifyManager(org->domain());
    };

    manager_->accountBuz().logoutWithOrg(orgs[0], [](std::shared_ptr<TqRespDataBase>) {});
    settle();
    EXPECT_TRUE(holderOf(orgs[0])->jsVerifyInfo().empty());
    EXPECT_TRUE(holderOf(orgs[0])->workBenchAppList().empty());
    EXPECT_EQ(holderOf(orgs[1])->jsVerifyInfo().size(), 1u) << "the other keeps its lists";
    EXPECT_EQ(holderOf(orgs[1])->workBenchAppList().size(), 1u);

    // The next login's synchronisation fills them again.
    auto task = std::make_shared<ClientServerSyncTask>(ClientServerSyncTask::Parts{});
    // The organisation set here decides whose holder is filled. The two answers are then handed
    // straight to the task's handlers, without any fetch.
    task->setLocalOrg(orgs[0]);
    task->onSyncJsVerifyInfo(std::make_shared<const json>(json::parse(
        R"({"errcode": 0, "trustJsUrl": [{"jsUrl": "https://a.test/p", "jsApiList": ["x"]}]})")));
    task->onSyncWorkBenchList(std::make_shared<const json>(
        json::parse(R"({"errcode": 0, "result": [{"path": "knowledge_base"}]})")));
    settle();
    // The entry is found under the jsUrl from the answer.
    EXPECT_EQ(holderOf(orgs[0])->jsVerifyInfo().count("https://a.test/p"), 1u);
    EXPECT_EQ(holderOf(orgs[0])->workBenchAppList().size(), 1u);

    // Logging out of all drops every organisation's.
    manager_->logoutAllOrganizations();
    settle();
    for (const auto& org : orgs) {
        EXPECT_TRUE(holderOf(org)->jsVerifyInfo().empty()) << org->domain();
        EXPECT_TRUE(holderOf(org)->workBenchAppList().empty()) << org->domain();
    }
}

TEST_F(TqJsVerifyManagerTest, TheWorkDocumentLibraryIsTheApplicationUnderItsPath) {
    // This holder is built directly, not through the data manager, so it starts without lists and
    // both questions answer false.
    TqJsVerifyManager holder("bench.alpha.test");
    EXPECT_FALSE(holder.isWorkDocumentInit());
    EXPECT_FALSE(holder.isWorkDocumentExit());
    TqModelWorkBench named;
    named.path = "docs";
    named.name = "knowledge_base";
    // Having been given a list and containing the work document library are separate answers. This
    // list turns the first true, while the second stays false because only the path is compared,
    // not the name.
    holder.setWorkBenchAppList({{"docs", named}});
    EXPECT_TRUE(holder.isWorkDocumentInit());
    EXPECT_FALSE(holder.isWorkDocumentExit()) << "named so, but under another path";
    holder.setWorkBenchAppList(workbench());
    EXPECT_TRUE(holder.isWorkDocumentExit());
}

TEST_F(TqJsVerifyManagerTest, TheWorkbenchListFetchedAgainReplacesTheListAndIsAnnounced) {
    auto org = account("bench-query.alpha.test", "https://open.alpha.test/base");
    auto holder = TqDataManager::instance().getJsVerifyManager(org->domain());
    int announced = 0;
    // Listens for this organisation's domain, the one whose holder is asked to fetch below.
    auto subscription = TqNotification::observe<TqGetWorkBenchListEvent>(
        [&announced](const TqGetWorkBenchListEvent&) { ++announced; }, org->domain());

    using Fetch = TqScriptedResourceService::Fetch;
    resources_->responder = [](const std::string&) {
        return Fetch{0, std::nullopt,
                     json::parse(R"({"errcode": 0, "result": [{"path": "knowledge_base"},
                                                              {"path": "approval"}]})")};
    };
    holder->queryWorkBenchAppList(*manager_);
    settle();
    ASSERT_EQ(resources_->urls().size(), 1u);
    const std::string url = resources_->urls()[0];
    EXPECT_EQ(url.rfind("https://open.alpha.test/base/lop-client/workbenchAppList?", 0), 0u) << url;
    // Unlike the page check, whose query carries only the page's own values, this request has
    // record_domain added. The decoded query is optional, so an empty one stands in if decoding
    // gives nothing, and the count then fails as 0.
    EXPECT_EQ(URLHelper::URLDecode(url).second.value_or(TqQueryParams{}).count("record_domain"), 1u)
        << "signed: " << url;
    // Both applications of the answer are stored, and since one has the path "knowledge_base" the
    // work document library is found too.
    EXPECT_EQ(holder->workBenchAppList().size(), 2u);
    EXPECT_TRUE(holder->isWorkDocumentExit());
    EXPECT_EQ(announced, 1);

    // A failure, or an answer the server refused, keeps the list unannounced.
    for (const Fetch& fetch :
         {Fetch{-1011, "status 500", std::nullopt},
          Fetch{0, std::nullopt, json{{"errcode", 40001}, {"errmsg", "no"}}}}) {
        resources_->responder = [fetch](const std::string&) { return fetch; };
        holder->queryWorkBenchAppList(*manager_);
        settle();
        // The size of 2 is left from the successful fetch, and the count of 1 is its single
        // announcement.
        EXPECT_EQ(holder->workBenchAppList().size(), 2u);
        EXPECT_EQ(announced, 1);
    }
}
