/*
 * Drives whole synchronisation runs and checks them from two sides: the events a recording
 * delegate collected and the frames the dev server logged. The fixture logs one user in first; a
 * test then scripts the server's item flags and batch sizes, starts a run, waits for its end
 * report and compares event strings such as "messages:499:last:0" with the requests the server
 * saw. Scripting has to precede the start, because the first requests leave at once. The frame log
 * is cached on first reading, so a test that inspects several runs has to clear it between them.
 */
#include <algorithm>
#include <chrono>
#include <map>

#include "Business/TqCore.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Network/SocketMaintainer.h"
#include "TqProtocol/Network/TqProtocolFramework.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/WorkBench/TqModelJSVerifyInfo.h"
#include "TqProtocol/WorkBench/TqModelWorkBench.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqNetworkE2eFixture.h"
#include "support/TqRecordingSyncDelegate.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// The synchronisation over the real connections, against the dev server,
// with the real message, directory, group and contact services.
class SyncServiceTest : public TqNetworkE2eTest {
protected:
    void SetUp() override {
        TqNetworkE2eTest::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so the failure
        // has to be looked up here before anything is built on a half-prepared fixture.
        if (HasFatalFailure()) {
            return;
        }
        TqCore::Options options;
        options.delegate = delegate_;
        core_ = std::make_unique<TqCore>(options);
        framework_ = &core_->framework();
        manager_ = &core_->serviceManager();
        login();
    }

    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and framework_ is then still null; the
        // empty vector makes the loop do nothing. The conditional yields a vector of its own, so
        // closing sockets cannot disturb the iteration.
        for (const auto& domain :
             framework_ ? framework_->socketPool()->domains() : std::vector<std::string>{}) {
            framework_->socketPool()->closeSessionSocket(domain);
        }
        // The framework_ and manager_ pointers lead into core_ and dangle after this reset, which
        // is why the sockets are closed first. The core goes before the base fixture is torn down.
        core_.reset();
        TqNetworkE2eTest::TearDown();
    }

    void login() {
        // Starts at 1 so that only a real answer with code 0 passes the check below. The callback
        // stores the code before it sets done, so whoever sees done as true also reads the final
        // code.
        std::atomic<std::int32_t> state{1};
        std::atomic<bool> done{false};
        auto alpha = profile(kAlpha, true);
        // As the server list gives it: the open API on the dev server's HTTPS
        // listener, whose lists every run fetches.
        const std::string openApi = server_.status().value("openApiServerUrl", std::string());
        // A status reply without the address gives an empty string; stopping here shows the cause
        // directly instead of as missing lists later in a run.
        ASSERT_FALSE(openApi.empty());
        alpha->updateInfo([&](TqOrgServerInfo& info) {
            info.serverIdentity = "alpha-01";
            info.serverAttr.publicPlatformBaseUrl = openApi;
        });
        manager_->getAccountService()->loginWithMobile(
            kMobile, kPassword, std::nullopt, std::nullopt, std::nullopt, alpha,
            [&](std::shared_ptr<TqRespLoginMobilePassword> answer) {
                state = answer->stateCode;
                done = true;
            });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
        ASSERT_EQ(state, 0);
        // Only what the runs send from here on.
        server_.control("DELETE", "/frames");
    }

    // Fixes what the server will answer in the next run: which items it flags as changed, and the
    // size or state of each successive batch. For example, messages {500, 499} means one full
    // batch and then a short one.
    void script(const json& flags, const json& batches) {
        ASSERT_EQ(server_.control("PUT", "/sync-flags", flags).status, 200);
        const auto reply = server_.control("PUT", "/sync-batches", batches);
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
    }

    // Starts a run and waits for its end report.
    std::shared_ptr<TqRecordingSyncDelegate> run(const LocalSyncTime& times = {}) {
        auto delegate = std::make_shared<TqRecordingSyncDelegate>();
        // A recognisable value for the delegate to hand back: the first test expects it as
        // maxServerRecId in the second message request, which proves that the number came from the
        // delegate.
        delegate->nextMaxId = 777;
        auto service = manager_->createSyncService();
        service->setDelegate(delegate);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. After a failure the caller still gets the delegate, possibly without an end
        // report.
        EXPECT_TRUE(service->startSync(times, kAlpha));
        EXPECT_TRUE(waitFor([&] { return delegate->end().has_value(); }));
        return delegate;
    }

    // Lets real I/O go on for a while.
    static void settleFor(std::chrono::milliseconds duration) {
        // The condition is never true, so the wait lasts the full duration. Tests call this before
        // counting, so that a surplus end report or request has time to show up.
        waitFor([] { return false; }, duration);
    }

    // The frames of one command, requests in and answers out, from the
    // server's log (fetched once per run: message batches make it long).
    std::vector<json> framesOf(std::uint32_t command, const char* direction) {
        // Null means not fetched yet. The first call takes a snapshot that later calls reuse, so
        // call this only after the run has settled, and set log_ back to json() before looking at
        // another run.
        if (log_.is_null()) {
            log_ = frames(false);
        }
        std::vector<json> out;
        for (const auto& frame : log_) {
            // Command 0 selects every command, which the first test uses to see the overall order
            // of requests. Log entries of another kind are skipped before their direction is read.
            if ((command == 0 || frame.value("command", 0u) == command) &&
                frame.value("kind", std::string()) == "frame" && frame["direction"] == direction) {
                out.push_back(frame);
            }
        }
        return out;
    }

    json log_;
    std::unique_ptr<TqCore> core_;
    TqProtocolFramework* framework_ = nullptr;
    TqServiceManager* manager_ = nullptr;
};

TEST_F(SyncServiceTest, FullRunBatchesItemsAndTopDialogsThenOneEndReport) {
    script({{"SELF_CARD", "1"},
            {"CONTACT", "1"},
            {"QUN", "1"},
            {"TOP_DIALOG", "1"},
            {"PERM_DIALOG", "1"},
            {"BEEN_READ_DIALOG", "1"},
            {"ORG_CONFIG", "1"},
            {"UPDATE_PACKAGE", "1"},
            {"CONTACT_INVITATION", "1"},
            {"NOTICE", "1"}},
           {{"messages", {500, 499}},
            {"groups", json::array({{{"count", 50}, {"serverBatchSize", 0}},
                                    {{"count", 49}, {"serverBatchSize", 0}}})}});
    const auto delegate = run();
    settleFor(200ms);
    EXPECT_EQ(delegate->ends(), 1);
    // Checked after the settling time, so this also shows that no item was reported after the end.
    EXPECT_EQ(delegate->events().back(), "end:0");

    // The sync state, the first message batch and the whole organisation
    // went out together, in that order.
    std::vector<std::uint32_t> requests;
    for (const auto& frame : framesOf(0, "in")) {
        requests.push_back(frame["command"]);
    }
    // The range of three built next would run past the end of a shorter vector, so this has to
    // stop the test.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(requests.begin(), requests.begin() + 3),
              (std::vector<std::uint32_t>{4108, 4102, 14127}));
    const auto state = framesOf(4108, "in");
    ASSERT_EQ(state.size(), 1u);
    const json& list = state[0]["body"]["lastSynchTimeList"];
    // The size together with the first and last names pins both the length and the ends of the
    // list the client sends.
    ASSERT_EQ(list.size(), 22u);
    EXPECT_EQ(list[0]["itemName"], "SELF_CARD");
    EXPECT_EQ(list[21]["itemName"], "JS_VERIFY_INFO");

    // 500 then 499 ends the messages; the second continues from the first.
    const auto messages = framesOf(4102, "in");
    const auto messageAnswers = framesOf(4102, "out");
    ASSERT_EQ(messages.size(), 2u);
    ASSERT_EQ(messageAnswers.size(), 2u);
    EXPECT_EQ(messages[0]["body"]["batchSize"], 500);
    EXPECT_EQ(messages[0]["body"]["synchBeginTime"], 0);
    EXPECT_EQ(messages[1]["body"]["synchBeginTime"], messageAnswers[0]["body"]["serverSynchTime"]);
    EXPECT_EQ(messages[1]["body"]["maxServerRecId"], 777) << "the delegate's largest id";
    EXPECT_TRUE(delegate->has("messages:500:more:0"));
    EXPECT_TRUE(delegate->has("messages:499:last:0"));
    // 50 then 49 ends the groups, by size.
    const auto groups = framesOf(4106, "in");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]["body"]["batchSize"], 50);
    EXPECT_EQ(groups[0]["body"]["serverBatchSize"], 1);
    EXPECT_TRUE(delegate->has("groups:49:last:0"));

    // The top dialogs went out once, after both sequences had ended.
    const auto top = framesOf(4107, "in");
    ASSERT_EQ(top.size(), 1u);
    const auto groupAnswers = framesOf(4106, "out");
    // The index orders requests and answers in one log. Being greater than the last answer of the
    // messages, and below of the groups, shows that the request waited for both sequences and not
    // just for the one that finished first.
    EXPECT_GT(top[0]["index"].get<std::uint64_t>(),
              messageAnswers.back()["index"].get<std::uint64_t>());
    EXPECT_GT(top[0]["index"].get<std::uint64_t>(),
              groupAnswers.back()["index"].get<std::uint64_t>());

    for (const std::uint32_t command : {2109u, 2115u, 2126u, 5118u, 5119u, 14142u, 7102u}) {
        EXPECT_EQ(framesOf(command, "in").size(), 1u) << command;
    }
    for (const char* item :
         {"selfCard:0", "contacts:0", "invitations:0", "permDialog:0", "beenRead:0", "orgConfig:0",
          "updatePackage:0", "orgDefaultData:0", "topDialog:0"}) {
        EXPECT_TRUE(delegate->has(item)) << item;
    }
}

TEST_F(SyncServiceTest, GroupSequencesEndByTheServersRule) {
    struct Case {
        const char* name;
        json groups;
        std::size_t requests;
        const char* end;
    };
    // Each case separates one rule from the others. With serverBatchSize 1 the flag decides: 3
    // groups with synchComplete 0 go on although 3 is below 50, and a full 50 with synchComplete 1
    // ends it. With 0 the size decides: 50 goes on, 12 ends. With 2 the run stops after one
    // request with -14, so the second scripted batch is not fetched.
    const std::vector<Case> cases = {
        {"server's flag",
         json::array({{{"count", 3}, {"serverBatchSize", 1}, {"synchComplete", 0}},
                      {{"count", 50}, {"serverBatchSize", 1}, {"synchComplete", 1}}}),
         2, "0"},
        {"by size", json::array({{{"count", 50}, {"serverBatchSize", 0}}, 12}), 2, "0"},
        {"unknown rule", json::array({{{"count", 50}, {"serverBatchSize", 2}}, 1}), 1, "-14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.control("DELETE", "/frames");
        // Server log and cached copy are both emptied for each case; otherwise framesOf would
        // count the requests of the case before.
        log_ = json();
        script({{"QUN", "1"}}, {{"messages", {0}}, {"groups", c.groups}});
        LocalSyncTime times;
        // A non-zero structure time makes the client ask for changes with 14128, where the first
        // test, starting from default times, asks for the whole organisation with 14127.
        times.orgModifiedStructTime = 1;
        const auto delegate = run(times);
        settleFor(100ms);
        EXPECT_EQ(delegate->ends(), 1);
        EXPECT_EQ(delegate->end(), c.end);
        EXPECT_EQ(framesOf(4106, "in").size(), c.requests);
        EXPECT_EQ(framesOf(14128, "in").size(), 1u) << "structure changes only";
    }
}

TEST_F(SyncServiceTest, TimedOutBatchEndsTheRunOnceWithMinus12) {
    const auto live = connections();
    // The fault is set on a single connection, so there must be exactly one for it to hit the
    // session the run will use. It is set before the start because the message batch is among the
    // first requests.
    ASSERT_EQ(live.size(), 1u);
    ASSERT_EQ(server_
                  .control("POST",
                           "/connections/" + std::to_string(live[0]["id"].get<std::uint64_t>()) +
                               "/faults",
                           {{"unanswered", {4102}}})
                  .status,
              200);
    script({{"CONTACT", "1"}}, {{"messages", {500}}});
    // The run helper is not used here: it waits for the end report, and this test has to look at
    // the state before that and move the clock itself.
    auto delegate = std::make_shared<TqRecordingSyncDelegate>();
    auto service = manager_->createSyncService();
    service->setDelegate(delegate);
    ASSERT_TRUE(service->startSync(LocalSyncTime{}, kAlpha));
    // Both other items are finished at this point, so the open message batch is the only thing
    // that can still hold back the end report.
    ASSERT_TRUE(
        waitFor([&] { return delegate->has("contacts:0") && delegate->has("orgDefaultData:0"); }));
    EXPECT_FALSE(delegate->end()) << "the message batch is still open";
    // The batch times out 45 seconds after it was written.
    auto roundTrip = [&] {
        // An ordinary query that must be answered with 0 while the clock moves, showing that the
        // connection still serves other commands and only 4102 stays unanswered.
        TqE2eCompletion<TqRespQueryOnlineStatusByUserUniId> answer;
        manager_->getAccountService()->queryOnlineStatusByUserUniId(
            kAlpha, "u20001@alpha.tuqora.test", answer.callback());
        EXPECT_EQ(answer.get()->stateCode, 0);
    };
    advanceWithRoundTrips(44000ms, roundTrip);
    settleFor(50ms);
    EXPECT_FALSE(delegate->end());
    // 44000 ms stays below the limit of 45 seconds, and 1500 ms more makes 45500 ms, just past it.
    // The two steps bracket the limit from both sides.
    advanceWithRoundTrips(1500ms, roundTrip);
    ASSERT_TRUE(waitFor([&] { return delegate->end().has_value(); }));
    settleFor(100ms);
    EXPECT_EQ(delegate->end(), "-12");
    EXPECT_EQ(delegate->ends(), 1);
    // The timed-out batch still reaches the delegate, as an empty last one carrying the same code
    // as the run's end.
    EXPECT_TRUE(delegate->has("messages:0:last:-12"));
}

TEST_F(SyncServiceTest, OnlyFlagOneAsksForAnItemAndARefusedBatchStillEndsTheRunOnce) {
    // Neither "2" nor "yes" counts as a request for the item, so 2115 and 2109 must be absent
    // below. ORG_CONFIG is there to show that a flagged item is delivered even though the message
    // batch is refused with 31.
    script({{"CONTACT", "2"}, {"SELF_CARD", "yes"}, {"ORG_CONFIG", "1"}},
           {{"messages", json::array({{{"stateCode", 31}, {"stateDesc", "不行"}}})}});
    const auto delegate = run();
    settleFor(100ms);
    EXPECT_EQ(delegate->ends(), 1);
    EXPECT_EQ(delegate->end(), "31");
    EXPECT_EQ(framesOf(4102, "in").size(), 1u) << "a failed batch ends its sequence";
    EXPECT_TRUE(framesOf(2115, "in").empty());
    EXPECT_TRUE(framesOf(2109, "in").empty());
    EXPECT_EQ(framesOf(14142, "in").size(), 1u);
    EXPECT_TRUE(delegate->has("orgConfig:0"));
}

// The open-API lists of a run, as the delegate got them.
json webList(const TqRecordingSyncDelegate& delegate, const std::string& name) {
    // The colon belongs to the prefix, so a longer event name that merely starts the same does not
    // match. The first matching event wins; without one the result is null, and unparsable text
    // gives a discarded value instead of an exception.
    const std::string prefix = name + ":";
    for (const auto& event : delegate.events()) {
        if (event.rfind(prefix, 0) == 0) {
            return json::parse(event.substr(prefix.size()), nullptr, false);
        }
    }
    return json();
}

// Each element of `key` read by its model, as the business layer keys them.
template <class Model>
std::map<std::string, Model> entries(const json& answer, const char* key,
                                     std::optional<std::string> Model::*id) {
    std::map<std::string, Model> out;
    for (const auto& element : answer.value(key, json::array())) {
        Model model;
        model.parseJsonData(element);
        // Elements without a usable id are left out. Since emplace keeps the first of two equal
        // ids, the size of the map is the number of distinct ids.
        if (model.*id && !(model.*id)->empty()) {
            // The key refers to a string inside the model. That works because the pair copies its
            // key before the model is moved into the second member.
            out.emplace(*(model.*id), std::move(model));
        }
    }
    return out;
}

TEST_F(SyncServiceTest, ARunFetchesTheTrustedPagesAndTheWorkbenchThroughTheSignedEndpoints) {
    // No item is flagged and the only message batch is empty, so the lists checked below are
    // fetched without any flag asking for them.
    script(json::object(), {{"messages", {0}}});
    auto delegate = run();
    settleFor(100ms);
    EXPECT_EQ(delegate->end(), "0");
    const json pages = webList(*delegate, "jsVerify");
    const json apps = webList(*delegate, "workBench");
    // The default of -1 makes an answer without errcode fail like one with an error.
    ASSERT_EQ(pages.value("errcode", -1), 0) << pages.dump();
    ASSERT_EQ(apps.value("errcode", -1), 0) << apps.dump();

    // Every page keeps exactly the actions the server granted it.
    const auto byUrl =
        entries<TqModelJSVerifyInfo>(pages, "trustJsUrl", &TqModelJSVerifyInfo::jsUrl);
    ASSERT_EQ(byUrl.size(), 4u);
    // The demo web application's page on the organisations' own web server.
    const std::string web = server_.status().value("controlUrl", std::string());
    ASSERT_FALSE(web.empty());
    EXPECT_EQ(byUrl.at(web + "/webapp/demo").jsApiList,
              (std::vector<std::string>{"getDeviceInfo", "checkNFC"}));
    const auto& approval = byUrl.at("https://apps.alpha.tuqora.test/approval/index.html");
    // The repeated "getUserInfo" is intended: the list is compared in the server's order and with
    // its duplicates, so sorting or merging the actions would fail here.
    EXPECT_EQ(approval.jsApiList, (std::vector<std::string>{"getUserInfo", "selectContacts",
                                                            "openChat", "getUserInfo"}));
    EXPECT_EQ(approval.userUniId, "u20001@alpha.tuqora.test");
    EXPECT_EQ(byUrl.at("https://apps.alpha.tuqora.test/kb/").jsApiList,
              std::vector<std::string>{"allJsApi"});
    EXPECT_TRUE(byUrl.at("https://apps.alpha.tuqora.test/news/").jsApiList.empty());
    const auto byPath = entries<TqModelWorkBench>(apps, "result", &TqModelWorkBench::path);
    ASSERT_EQ(byPath.size(), 3u);
    EXPECT_EQ(byPath.at("knowledge_base").orderNum, 12);
    EXPECT_EQ(byPath.at("knowledge_base").pcType, 2);
    EXPECT_EQ(byPath.at("team-5001").isGroup, 1);
    EXPECT_EQ(byPath.at("team-5001").dialogId, "Qun-5001@alpha.tuqora.test");

    // The server's lists changed: the next run hands on the new ones.
    ASSERT_EQ(server_
                  .control("PUT", "/trusted-pages",
                           {{"domain", kAlpha},
                            {"list",
                             {{{"jsUrl", "https://apps.alpha.tuqora.test/hr/"},
                               {"appId", "hr"},
                               {"jsApiList", {"getUserInfo"}}}}}})
                  .status,
              200);
    script(json::object(), {{"messages", {0}}});
    delegate = run();
    const auto again = entries<TqModelJSVerifyInfo>(webList(*delegate, "jsVerify"), "trustJsUrl",
                                                    &TqModelJSVerifyInfo::jsUrl);
    // Four pages before and one now: the new list replaces the old one as a whole instead of being
    // merged into it.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.begin()->first, "https://apps.alpha.tuqora.test/hr/");

    // The lists came through the domain's transfer manager; without the
    // session's signature the open-API server gives nothing.
    auto manager = std::dynamic_pointer_cast<TqResNetMgr>(manager_->getResNetMgr(kAlpha));
    ASSERT_NE(manager, nullptr);
    const auto openApi = server_.status().value("openApiServerUrl", std::string());
    ASSERT_FALSE(openApi.empty());
    // Starts at 0, the opposite of login, because here success would be the failure: the last
    // check passes only if the callback delivered a non-zero code.
    std::atomic<std::int32_t> code{0};
    std::atomic<bool> done{false};
    manager->responseFromUrl(
        openApi + "/jsv/getTrustJsUrl?record_domain=" + kAlpha +
            "&sessionId=forged&timestamp=1&nonce=2&signature=3",
        [&](std::int32_t c, std::optional<std::string>, std::shared_ptr<const json>) {
            code = c;
            done = true;
        });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_NE(code, 0);
}

}  // namespace
