/*
 * Drives single synchronisation runs against recorded neighbour calls and checks which requests go
 * out, in what order, and what the delegate hears. A typical test opens a session with loggedIn,
 * takes a service from newService, starts it, answers the sync state through answerSyncState and
 * the other requests through calls_->answer. Answers are handed over on a queue, so settle has to
 * stand between an answer and a check of its effect. A run reports its end once the last open
 * request is answered, follow-up batches and top dialogs included. Tests over a table call
 * nextCase first, so that no case sees the calls or events of the one before.
 */
#include <gtest/gtest.h>

#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/SyncService/TqSyncService.h"
#include "TqProtocol/SyncService/TqSyncTestSupport.h"
#include "TqProtocol/Util/URLHelper.h"

namespace {

using json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

// Every item flagged, the notice too (which is never requested).
const std::map<std::string, std::string> kAllFlags = {
    {"SELF_CARD", "1"},  {"CONTACT", "1"},        {"QUN", "1"},
    {"TOP_DIALOG", "1"}, {"PERM_DIALOG", "1"},    {"BEEN_READ_DIALOG", "1"},
    {"ORG_CONFIG", "1"}, {"UPDATE_PACKAGE", "1"}, {"CONTACT_INVITATION", "1"},
    {"NOTICE", "1"},     {"SYS_MESSAGE", "1"},    {"MUTE_DIALOG", "1"}};

// The smallest successful answer: state code 0 and no data. It serves the requests whose content
// does not steer the run; message and group batches need the fuller bodies from messageBatch and
// groupBatch, because their fields decide whether another batch follows.
const json kOk = {{"stateCode", 0}};

// Every field set here has its own value, so an expected request argument shows which field it
// came from: 1001 can only be the message begin time, 2002 only the group max id. A non-zero
// orgModifiedStructTime also makes the run ask for the modified structure instead of the whole
// default data.
LocalSyncTime someTimes() {
    LocalSyncTime t;
    t.message = 1000;
    t.msgStepBeginTime = 1001;
    t.msgStepMaxId = 1002;
    t.qun = 2000;
    t.qunStepBeginTime = 2001;
    t.qunStepMaxId = 2002;
    t.topDialog = 3000;
    t.orgModifiedStructTime = 4000;
    return t;
}

using TqSyncServiceTest = TqSyncTest;

// With all local times at zero the run asks for orgDefaultData, the whole organisation, and for
// messages from 0. Both go out without waiting for the sync-state answer; the two web lists are
// asked for only after it.
TEST_F(TqSyncServiceTest, FirstRunAsksStateMessagesAndWholeOrganisationAtOnceThenTheWebLists) {
    auto org = loggedIn(kAlpha);
    bool stateSentFirst = false;
    // The responder runs inside the request itself, so it can look at the transport at the very
    // moment the messages are asked for. Checking after startSync would only show that both went
    // out, not which came first.
    calls_->responder = [&](const TqNeighbourCalls::Call& call) -> std::optional<json> {
        if (call.op == "messages") {
            stateSentFirst = syncStates().size() == 1;
        }
        // No reply here leaves the call open, so the test can answer it by hand further down.
        return std::nullopt;
    };
    auto service = newService();
    EXPECT_EQ(service->userMsgBatchSize(), 500);
    EXPECT_EQ(service->groupBatchSize(), 50);
    ASSERT_TRUE(service->startSync(LocalSyncTime{}, kAlpha));
    EXPECT_EQ(delegate_->events(), Strings{"start"});
    ASSERT_EQ(syncStates().size(), 1u);
    EXPECT_EQ(syncStates()[0].body["lastSynchTimeList"].size(), 22u);
    EXPECT_EQ(syncStates()[0].body["sessionId"], "session-1");
    EXPECT_TRUE(stateSentFirst) << "the sync-state request goes out first";
    EXPECT_EQ(calls_->ops(), (Strings{"messages", "orgDefaultData"}));
    EXPECT_EQ(calls_->calls()[0].args, (json{{"lastSynchTime", 0},
                                             {"batchSize", 500},
                                             {"beginTime", 0},
                                             {"maxId", 0},
                                             {"domain", kAlpha}}));

    // An answer without item flags asks for no flagged item, so the two added calls are the web
    // lists alone.
    answerSyncState({});
    EXPECT_EQ(calls_->ops(), (Strings{"messages", "orgDefaultData", "GET", "GET"}));
    const auto calls = calls_->calls();
    const std::string trusted = calls[2].args["url"];
    const std::string workbench = calls[3].args["url"];
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the query behind the prefix varies with signature and nonce and is checked by
    // parameter below.
    EXPECT_EQ(trusted.rfind("https://open.alpha.example/jsv/getTrustJsUrl?", 0), 0u) << trusted;
    EXPECT_EQ(workbench.rfind("https://open.alpha.example/lop-client/workbenchAppList?", 0), 0u)
        << workbench;
    for (const auto& url : {trusted, workbench}) {
        const auto query = URLHelper::URLDecode(url).second.value_or(TqQueryParams{});
        EXPECT_EQ(query.count("signature"), 1u) << "signed for the organisation's own server";
        EXPECT_EQ(query.count("nonce"), 1u);
        EXPECT_EQ(query.count("timestamp"), 1u);
        EXPECT_EQ(query.count("sessionId"), 1u);
        EXPECT_EQ(query.count("record_domain"), 1u);
    }
    // The four open tasks are the messages, the default data and the two web lists. The sync-state
    // task is gone, as its answer has been handled.
    EXPECT_EQ(service->taskList().size(), 4u);

    calls_->answer("messages", messageBatch(0, 1));
    calls_->answer("orgDefaultData", kOk);
    // Both web lists are recorded under the same op, so they are told apart by position: 0 is the
    // trusted-URL list, 1 the workbench list.
    calls_->answer("GET", {{"code", 0}, {"object", {{"urls", json::array({"a"})}}}});
    settle();
    // Three of the four requests are answered by now; an end here would mean that the run does not
    // wait for the workbench list.
    EXPECT_FALSE(delegate_->end()) << "one request still open";
    calls_->answer("GET", {{"code", 0}, {"object", json::array()}}, 1);
    settle();
    // Only the first and the last event are fixed. The answers between them may be handled in any
    // order, so those are looked up by content.
    const auto events = delegate_->events();
    EXPECT_EQ(events.front(), "start");
    EXPECT_EQ(events.back(), "end:0");
    EXPECT_EQ(delegate_->ends(), 1);
    EXPECT_TRUE(delegate_->has("messages:0:last:0"));
    EXPECT_TRUE(delegate_->has("orgDefaultData:0"));
    EXPECT_TRUE(delegate_->has(R"(jsVerify:{"urls":["a"]})"));
    EXPECT_TRUE(delegate_->has("workBench:[]"));
    EXPECT_TRUE(service->taskList().empty());
}

// The local times are non-zero here, so the requests carry the stored positions, and the
// organisation is asked for changes since 4000 instead of its default data.
TEST_F(TqSyncServiceTest, FlaggedItemsAreRequestedAndTheOthersNot) {
    loggedIn(kAlpha);
    business_->loginMobile = "13800000001";
    business_->updateEdition = 3;
    auto service = newService();
    const LocalSyncTime times = someTimes();
    ASSERT_TRUE(service->startSync(times, kAlpha));
    EXPECT_EQ(calls_->ops(), (Strings{"messages", "orgModifiedStruct"}));
    EXPECT_EQ(calls_->calls()[0].args["lastSynchTime"], 1000);
    EXPECT_EQ(calls_->calls()[0].args["beginTime"], 1001);
    EXPECT_EQ(calls_->calls()[0].args["maxId"], 1002);
    EXPECT_EQ(calls_->calls()[1].args["serverTime"], 4000);

    // All flags are set, yet SYS_MESSAGE and MUTE_DIALOG add no call or package of their own, and
    // TOP_DIALOG adds none yet.
    answerSyncState(kAllFlags);
    EXPECT_EQ(calls_->ops(),
              (Strings{"messages", "orgModifiedStruct", "selfCard", "contacts", "groups",
                       "permDialog", "beenRead", "orgConfig", "invitations", "GET", "GET"}))
        << "top dialogs wait for the batches; notices are never requested";
    const auto calls = calls_->calls();
    EXPECT_EQ(calls[2].args["userUniId"], "u20001");
    EXPECT_EQ(calls[4].args, (json{{"lastSynchTime", 2000},
                                   {"batchSize", 50},
                                   {"beginTime", 2001},
                                   {"maxId", 2002},
                                   {"domain", kAlpha}}));
    // The update package goes through the account service.
    const auto sent = transport_->sent();
    // Index 0 is the sync-state request, index 1 the update-package request. The latter appears
    // here and not in calls_ because the real account service sends it through the transport.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].package->getPtclModelType(), 7102u);
    EXPECT_EQ(sent[1].body["loginName"], "13800000001");
    EXPECT_EQ(sent[1].body["edition"], 3);

    // No settle is needed between these answers: all of them succeed, so the order in which they
    // are handled cannot change the reported end code.
    for (const char* op : {"orgModifiedStruct", "selfCard", "contacts", "permDialog", "beenRead",
                           "orgConfig", "invitations"}) {
        calls_->answer(op, kOk);
    }
    calls_->answer("GET", {{"code", 0}});
    calls_->answer("GET", {{"code", 0}}, 1);
    transport_->answer(1, {{"stateCode", 0}, {"needUpdate", 0}, {"serverTime", 9}});
    // Three messages are fewer than the 500 asked for, which ends the message sequence. The group
    // answer names the server's own rule (1) and says complete (1), which ends the group sequence
    // even with no groups in it. Only with both ended may the top dialogs go out.
    calls_->answer("messages", messageBatch(3, 1));
    calls_->answer("groups", groupBatch(0, 1, 1));
    settle();
    // Eleven calls came before, so the top dialogs must sit at index 11 of 12. If they were
    // missing, the 0 from value_or would be compared with 10, so the check fails instead of
    // reading an empty optional.
    ASSERT_EQ(calls_->find("topDialog").value_or(0), calls_->calls().size() - 1);
    EXPECT_EQ(calls_->calls().back().args["lastSynchTime"], 3000);
    EXPECT_FALSE(delegate_->end());
    calls_->answer("topDialog", kOk);
    settle();
    EXPECT_EQ(delegate_->events().back(), "end:0");
    EXPECT_EQ(delegate_->ends(), 1);
    for (const char* item :
         {"selfCard:0", "contacts:0", "permDialog:0", "beenRead:0", "orgConfig:0", "invitations:0",
          "updatePackage:0", "orgModifiedStruct:0", "topDialog:0", "jsVerify:null"}) {
        EXPECT_TRUE(delegate_->has(item)) << item;
    }
}

// Another message batch is asked for when the answer succeeded, holds at least the 500 asked for,
// and has a non-zero lastSynchTimeServer. So 500 and 501 continue, 499 ends, and 500 with a zero
// there ends too. A failure ends the sequence and is reported as a last batch with its code.
TEST_F(TqSyncServiceTest, MessageBatchesContinueFromTheServerTimeAndTheLargestIdUntilOneEnds) {
    struct Case {
        const char* name;
        json answer;
        bool continues;
        const char* event;
    };
    const std::vector<Case> cases = {
        {"full batch", messageBatch(500, 7777), true, "messages:500:more:0"},
        {"one short", messageBatch(499, 7777), false, "messages:499:last:0"},
        {"server has nothing more", messageBatch(500, 7777, 0), false, "messages:500:last:0"},
        {"more than asked", messageBatch(501, 7777), true, "messages:501:more:0"},
        {"failed", {{"stateCode", -12}, {"stateDesc", "网络超时"}}, false, "messages:0:last:-12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before loggedIn, as it drops everything the transport holds and puts a new
        // delegate and a new call list in place.
        nextCase();
        loggedIn(kAlpha, "");
        // The max id of the next request is taken from the delegate. The batch itself holds ids 1
        // to 500, so 123456 in the request proves where the value came from.
        delegate_->nextMaxId = 123456;
        auto service = newService();
        ASSERT_TRUE(service->startSync(someTimes(), kAlpha));
        calls_->answer("messages", c.answer);
        settle();
        EXPECT_TRUE(delegate_->has(c.event));
        // Index 1 is the second message request; its presence or absence is the whole outcome of
        // the case.
        const auto next = calls_->find("messages", 1);
        ASSERT_EQ(next.has_value(), c.continues);
        if (next) {
            // Between batches lastSynchTime stays at the 1000 the run started with. Only the
            // position moves: beginTime to the server time of the answer, maxId to the delegate's
            // value.
            EXPECT_EQ(calls_->calls()[*next].args, (json{{"lastSynchTime", 1000},
                                                         {"batchSize", 500},
                                                         {"beginTime", 7777},
                                                         {"maxId", 123456},
                                                         {"domain", kAlpha}}));
            calls_->answer("messages", messageBatch(499, 8888), 1);
            settle();
            EXPECT_TRUE(delegate_->has("messages:499:last:0"));
            EXPECT_FALSE(calls_->find("messages", 2)) << "499 of 500 ends the sequence";
        }
        // Message batches do not depend on the sync state, which is still unanswered here. It and
        // the organisation structure are what remains open, and the message task must be gone
        // however its sequence ended.
        EXPECT_EQ(service->taskList(), (Strings{"StartSync", "queryOrgModifiedStruct"}));
    }
}

// serverBatchSize picks the rule. With 0 the client decides: at least 50 groups and a non-zero
// lastSynchTimeServer mean another batch, and synchComplete is ignored. With 1 only synchComplete
// decides, so 3 groups can continue and 50 can end. Other values, such as the 2 below, end the
// sequence with -14.
TEST_F(TqSyncServiceTest, GroupBatchesEndByTheRuleTheAnswerNames) {
    struct Case {
        const char* name;
        json answer;
        bool continues;
        const char* event;
        const char* end;
    };
    const std::vector<Case> cases = {
        {"by size: full", groupBatch(50, 0, 0), true, "groups:50:more:0", "0"},
        {"by size: short", groupBatch(49, 0, 0), false, "groups:49:last:0", "0"},
        {"by size: nothing more", groupBatch(50, 0, 0, 5000, 0), false, "groups:50:last:0", "0"},
        {"by size: complete flag ignored", groupBatch(50, 0, 1), true, "groups:50:more:0", "0"},
        {"by server: not complete, short", groupBatch(3, 1, 0, 5000, 0), true, "groups:3:more:0",
         "0"},
        {"by server: complete, full", groupBatch(50, 1, 1), false, "groups:50:last:0", "0"},
        {"unknown rule", groupBatch(50, 2, 0), false, "groups:50:last:-14", "-14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        loggedIn(kAlpha, "");
        delegate_->nextMaxId = 42;
        auto service = newService();
        ASSERT_TRUE(service->startSync(someTimes(), kAlpha));
        // Messages and structure are answered first so that the groups alone keep the run open.
        // The end report then shows directly whether the group sequence was taken as finished.
        calls_->answer("messages", messageBatch(0, 1));
        calls_->answer("orgModifiedStruct", kOk);
        // The groups are asked for only because of this flag, unlike the messages, which go out at
        // the start.
        answerSyncState({{"QUN", "1"}});
        calls_->answer("groups", c.answer);
        settle();
        EXPECT_TRUE(delegate_->has(c.event));
        const auto next = calls_->find("groups", 1);
        ASSERT_EQ(next.has_value(), c.continues);
        if (next) {
            EXPECT_EQ(calls_->calls()[*next].args, (json{{"lastSynchTime", 2000},
                                                         {"batchSize", 50},
                                                         {"beginTime", 5000},
                                                         {"maxId", 42},
                                                         {"domain", kAlpha}}));
            // With everything else answered, only the second batch can be holding the run open.
            EXPECT_FALSE(delegate_->end());
            calls_->answer("groups", groupBatch(0, 1, 1), 1);
            settle();
        }
        EXPECT_EQ(delegate_->ends(), 1);
        // An unknown rule is a failure of the run as well as of the batch, hence -14 here; in the
        // other cases the code is 0, whichever rule ended the sequence.
        EXPECT_EQ(delegate_->end(), c.end);
    }
}

// The top dialogs need both the message and the group sequence to have ended. Running it both ways
// round shows that either one can be the trigger, and that the request is made once, not once per
// sequence.
TEST_F(TqSyncServiceTest, TopDialogsGoOutOnceAfterBothSequencesWhicheverEndsLast) {
    for (const bool groupsEndLast : {true, false}) {
        SCOPED_TRACE(groupsEndLast ? "groups last" : "messages last");
        nextCase();
        loggedIn(kAlpha, "");
        auto service = newService();
        ASSERT_TRUE(service->startSync(someTimes(), kAlpha));
        // Answered early, so that only the two sequences and the top dialogs can hold the run
        // open.
        calls_->answer("orgModifiedStruct", kOk);
        answerSyncState({{"QUN", "1"}, {"TOP_DIALOG", "1"}});
        const char* first = groupsEndLast ? "messages" : "groups";
        const char* second = groupsEndLast ? "groups" : "messages";
        calls_->answer(first, groupsEndLast ? messageBatch(0, 1) : groupBatch(0, 1, 1));
        settle();
        // One sequence has ended and the other has not, which is the moment a request made too
        // early would show up.
        EXPECT_FALSE(calls_->find("topDialog")) << "the other sequence is still open";
        EXPECT_FALSE(delegate_->end());
        calls_->answer(second, groupsEndLast ? groupBatch(0, 1, 1) : messageBatch(0, 1));
        settle();
        ASSERT_TRUE(calls_->find("topDialog"));
        EXPECT_FALSE(calls_->find("topDialog", 1));
        // The end must wait for a request made only after the last sequence closed. If that
        // sequence's task were dropped before the top dialogs were counted as open, the run would
        // end here.
        EXPECT_FALSE(delegate_->end()) << "the top dialogs are still open";
        calls_->answer("topDialog", kOk);
        settle();
        EXPECT_EQ(delegate_->events().back(), "end:0");
        EXPECT_EQ(delegate_->ends(), 1);
    }
}

// A flag present with the value "0" counts as not set. The run then ends straight after its
// sequences, with no task left waiting for top dialogs.
TEST_F(TqSyncServiceTest, UnflaggedTopDialogsAreNeverRequested) {
    loggedIn(kAlpha, "");
    auto service = newService();
    ASSERT_TRUE(service->startSync(someTimes(), kAlpha));
    answerSyncState({{"QUN", "1"}, {"TOP_DIALOG", "0"}});
    calls_->answer("messages", messageBatch(0, 1));
    calls_->answer("groups", groupBatch(0, 1, 1));
    calls_->answer("orgModifiedStruct", kOk);
    settle();
    EXPECT_FALSE(calls_->find("topDialog"));
    EXPECT_EQ(delegate_->events().back(), "end:0");
}

// The first failure wins: 105 comes before 9, and later successes do not reset it to 0. A failure
// does not stop the run either; the remaining requests are still waited for.
TEST_F(TqSyncServiceTest, EndReportCarriesTheRunsFirstFailure) {
    loggedIn(kAlpha, "");
    auto service = newService();
    ASSERT_TRUE(service->startSync(someTimes(), kAlpha));
    answerSyncState({{"CONTACT", "1"}, {"ORG_CONFIG", "1"}, {"SELF_CARD", "1"}});
    calls_->answer("selfCard", kOk);
    // Settling after each answer fixes the order in which they are handled. Answers posted
    // together could be handled in another order, and then 9 might be the first failure.
    settle();
    calls_->answer("contacts", {{"stateCode", 105}, {"stateDesc", "会话无效"}});
    settle();
    calls_->answer("orgConfig", {{"stateCode", 9}});
    settle();
    calls_->answer("messages", messageBatch(2, 1));
    calls_->answer("orgModifiedStruct", kOk);
    settle();
    EXPECT_EQ(delegate_->end(), "105") << "not the last answer's 0, nor the later 9";
    EXPECT_EQ(delegate_->ends(), 1);
    EXPECT_TRUE(delegate_->has("contacts:105")) << "a failure is handed on like a success";
}

// Without a sync state there are no flags to act on, so neither items nor web lists are asked for.
// Messages and default data were already under way; they run to their normal end, and the failure
// shows up only in the end code.
TEST_F(TqSyncServiceTest, FailedSyncStateRequestsNoItemButTheStartedRequestsGoOn) {
    loggedIn(kAlpha);
    auto service = newService();
    ASSERT_TRUE(service->startSync(LocalSyncTime{}, kAlpha));
    // Answered by index because answerSyncState would add a server time to the body; the sync
    // state is the only package sent, so it sits at 0.
    ASSERT_TRUE(transport_->answer(0, {{"stateCode", -12}, {"stateDesc", "网络超时"}}));
    settle();
    EXPECT_EQ(calls_->ops(), (Strings{"messages", "orgDefaultData"})) << "no web lists either";
    EXPECT_FALSE(delegate_->end());
    // A full batch after the failure, so that the run has to ask for a second one to pass.
    calls_->answer("messages", messageBatch(500, 10));
    settle();
    ASSERT_TRUE(calls_->find("messages", 1)) << "the message batches go on";
    calls_->answer("messages", messageBatch(1, 11), 1);
    calls_->answer("orgDefaultData", kOk);
    settle();
    EXPECT_EQ(delegate_->events().back(), "end:-12");
    EXPECT_EQ(delegate_->ends(), 1);
}

// No session is set up here, so the transport has no route for the domain. startSync returns
// false, but the delegate still gets its end report, with -1, so a caller waiting for the end is
// not left hanging.
TEST_F(TqSyncServiceTest, NoRouteEndsAtOnceWithMinusOneAndSendsNothing) {
    auto service = newService();
    EXPECT_FALSE(service->startSync(LocalSyncTime{}, "nowhere.example"));
    EXPECT_EQ(delegate_->events(), Strings{"end:-1"}) << "no start either";
    EXPECT_TRUE(transport_->sent().empty());
    EXPECT_TRUE(calls_->calls().empty());

    // A second service, because one service serves one run. Both report to the same delegate, so
    // its count of ends rises to 2.
    auto notified = newService();
    TqPtclNotifyBatchSync batchSync;
    batchSync.synchType = 3;
    EXPECT_FALSE(notified->startNotifyBatchSync(LocalSyncTime{}, "nowhere.example", batchSync));
    EXPECT_EQ(delegate_->ends(), 2);
    EXPECT_TRUE(calls_->calls().empty());
}

// A second startSync on the same service is refused without a trace: no request, no second start
// and no end event. A new run needs a new service from the manager, which hands out a different
// one on each call.
TEST_F(TqSyncServiceTest, ServiceServesOneRun) {
    loggedIn(kAlpha, "");
    auto service = newService();
    ASSERT_TRUE(service->startSync(someTimes(), kAlpha));
    EXPECT_FALSE(service->startSync(someTimes(), kAlpha));
    EXPECT_EQ(syncStates().size(), 1u);
    EXPECT_EQ(delegate_->events(), Strings{"start"});
    EXPECT_NE(manager_.createSyncService(), manager_.createSyncService()) << "one per run";
}

// A notification of this kind skips the sync state and asks for the one item its type names; types
// 4 and 5 both lead to the own card. Types with no request, such as 2 or 42, still count as a run
// and give start and end:0.
TEST_F(TqSyncServiceTest, BatchSyncNotificationRequestsTheOneItemItNames) {
    struct Case {
        std::int32_t type;
        Strings ops;
    };
    const std::vector<Case> cases = {
        {1, {"contacts"}}, {2, {}},         {3, {"messages"}},  {4, {"selfCard"}},
        {5, {"selfCard"}}, {6, {"groups"}}, {7, {"topDialog"}}, {8, {"invitations"}},
        {9, {}},           {3003, {}},      {42, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        nextCase();
        loggedIn(kAlpha);
        auto service = newService();
        TqPtclNotifyBatchSync batchSync;
        batchSync.synchType = c.type;
        ASSERT_TRUE(service->startNotifyBatchSync(someTimes(), kAlpha, batchSync));
        settle();
        EXPECT_EQ(calls_->ops(), c.ops);
        // The notification already says what changed, so asking for the flags would be a second
        // round trip for nothing.
        EXPECT_TRUE(syncStates().empty());
        if (c.ops.empty()) {
            EXPECT_EQ(delegate_->events(), (Strings{"start", "end:0"}));
            // There is no call to answer in these cases, and c.ops[0] below would read past an
            // empty list.
            continue;
        }
        EXPECT_FALSE(delegate_->end());
        const std::string& op = c.ops[0];
        // Each sequence needs an answer that ends it, or the run would ask for another batch. An
        // empty message batch is below 500, and the empty group batch is marked complete by the
        // server's rule.
        calls_->answer(op, op == "messages" ? messageBatch(0, 1)
                           : op == "groups" ? groupBatch(0, 1, 1)
                                            : kOk);
        settle();
        EXPECT_EQ(delegate_->events().back(), "end:0");
        EXPECT_EQ(delegate_->ends(), 1);
        // The single item continues from the same stored positions as in a full run; the values
        // from someTimes show that each item reads its own fields.
        if (op == "messages") {
            EXPECT_EQ(calls_->calls()[0].args["beginTime"], 1001);
        } else if (op == "groups") {
            EXPECT_EQ(calls_->calls()[0].args["maxId"], 2002);
        } else if (op == "topDialog") {
            EXPECT_EQ(calls_->calls()[0].args["lastSynchTime"], 3000);
        }
    }
}

// The web lists depend on the organisation having an open-API base URL. Without one they are left
// out and leave no open task; with one, their failure counts for the end code like that of other
// requests.
TEST_F(TqSyncServiceTest, WebListsNeedAnOpenApiServerAndReportTheirFailure) {
    loggedIn(kAlpha, "");
    auto plain = newService();
    ASSERT_TRUE(plain->startSync(someTimes(), kAlpha));
    answerSyncState({});
    EXPECT_FALSE(calls_->find("GET")) << "no open-API server, no web query";
    EXPECT_EQ(plain->taskList(), (Strings{"SyncUserMessage", "queryOrgModifiedStruct"}));

    nextCase();
    loggedIn(kAlpha, "https://open.alpha.example:8443/base");
    auto web = newService();
    ASSERT_TRUE(web->startSync(someTimes(), kAlpha));
    answerSyncState({});
    calls_->answer("messages", messageBatch(0, 1));
    calls_->answer("orgModifiedStruct", kOk);
    // Code 404 and no object: the delegate gets null for the list, and 404 becomes the run's end
    // code although the second list succeeds.
    calls_->answer("GET", {{"code", 404}});
    calls_->answer("GET", {{"code", 0}, {"object", {{"apps", json::array()}}}}, 1);
    settle();
    EXPECT_TRUE(delegate_->has("jsVerify:null"));
    EXPECT_TRUE(delegate_->has(R"(workBench:{"apps":[]})"));
    EXPECT_EQ(delegate_->end(), "404");
    // Port and path of the configured base URL are kept, and the list's own path is appended to
    // them.
    EXPECT_EQ(calls_->calls()[2].args["url"].get<std::string>().rfind(
                  "https://open.alpha.example:8443/base/jsv/getTrustJsUrl?", 0),
              0u);
}

TEST_F(TqSyncServiceTest, MissingNeighboursFailTheirRequestsAndTheRunStillEnds) {
    // Only the account and synchronisation services: the message,
    // directory and contact areas and the file transfers are not there.
    TqServiceManager bare(transport_, dispatch_);
    // This manager shares transport_ with the fixture, so the route added by loggedIn is found
    // here too, but none of the recording neighbours is registered with it. That is why calls_
    // must stay empty.
    TqReqAccount::registerWith(bare);
    TqSyncService::registerWith(bare);
    loggedIn(kAlpha);
    auto service = bare.createSyncService();
    service->setDelegate(delegate_);
    // Missing services do not refuse the start. Each request that needs one fails with -13 on its
    // own, and the run goes on to its end.
    ASSERT_TRUE(service->startSync(someTimes(), kAlpha));
    EXPECT_EQ(syncStates().size(), 1u);
    EXPECT_EQ(service->delegate(), delegate_);
    answerSyncState({{"CONTACT", "1"}, {"QUN", "1"}, {"TOP_DIALOG", "1"}});
    settle();
    EXPECT_TRUE(calls_->calls().empty());
    EXPECT_EQ(delegate_->events().back(), "end:-13");
    EXPECT_EQ(delegate_->ends(), 1);
    // The events show that the failures pass through the normal paths: both sequences report a
    // last batch, and the top dialogs are still attempted after them.
    for (const char* event :
         {"messages:0:last:-13", "groups:0:last:-13", "contacts:-13", "topDialog:-13",
          "orgModifiedStruct:-13", "jsVerify:null", "workBench:null"}) {
        EXPECT_TRUE(delegate_->has(event)) << event;
    }
}

// A pool whose sync-state answer has been handled before the send returns:
// the earliest an answer can come.
class TqAnswerAtOnceTransport final : public TqServiceTransport {
public:
    explicit TqAnswerAtOnceTransport(std::shared_ptr<TqFakeServiceTransport> inner)
        : inner_(std::move(inner)) {}
    bool addRoute(std::shared_ptr<TqOrganization> organization) override {
        return inner_->addRoute(std::move(organization));
    }
    std::shared_ptr<TqOrganization> findOrganization(const std::string& domain) override {
        return inner_->findOrganization(domain);
    }
    void removeOrganization(const std::string& domain) override {
        inner_->removeOrganization(domain);
    }
    // Sends through the inner transport. For the sync state it also answers at once and waits
    // until that answer has been handled, so the caller gets control back only after the run has
    // reacted to it.
    bool sendPackage(std::shared_ptr<TqRequestPackage> package,
                     const std::shared_ptr<TqOrganization>& organization,
                     TqResponseBlock block) override {
        // Read before the package is moved into the inner transport; afterwards the pointer is
        // empty.
        const bool syncState = package->getPtclModelType() == 4108;
        inner_->sendPackage(std::move(package), organization, std::move(block));
        if (syncState) {
            // The package just sent is the last one recorded, so its index is the size less one.
            inner_->answer(inner_->sent().size() - 1, {{"stateCode", 0}});
            TqExecutor::waitForIdle(std::chrono::seconds(5));
        }
        return true;
    }
    bool sendShortSessionPackage(std::shared_ptr<TqRequestPackage> package,
                                 const std::shared_ptr<TqOrganization>& organization,
                                 TqResponseBlock block) override {
        return inner_->sendShortSessionPackage(std::move(package), organization, std::move(block));
    }
    void closeSessionSocket(const std::string& domain) override {
        inner_->closeSessionSocket(domain);
    }
    std::function<void()> detachSessionSocket(const std::string& domain) override {
        return inner_->detachSessionSocket(domain);
    }
    void setSessionSocketUserExitState(bool userExit, const std::string& domain) override {
        inner_->setSessionSocketUserExitState(userExit, domain);
    }

private:
    std::shared_ptr<TqFakeServiceTransport> inner_;
};

// If the run counted only the requests already made, the early sync-state answer would close the
// last open task and end the run before the messages were asked for. The messages and the
// structure must therefore count as open before the sync state is sent.
TEST_F(TqSyncServiceTest, SyncStateAnsweredBeforeTheBatchesAreAskedForDoesNotEndTheRun) {
    // Only this manager uses the wrapping transport. Routes and sent packages still live in
    // transport_, so loggedIn works unchanged.
    TqServiceManager manager(std::make_shared<TqAnswerAtOnceTransport>(transport_), dispatch_);
    addNeighbours(manager, transport_, calls_);
    loggedIn(kAlpha, "");
    auto service = manager.createSyncService();
    service->setDelegate(delegate_);
    ASSERT_TRUE(service->startSync(LocalSyncTime{}, kAlpha));
    settle();
    // An early end would appear here as a second event.
    EXPECT_EQ(delegate_->events(), Strings{"start"}) << "the batches and the structure are open";
    calls_->answer("messages", messageBatch(0, 1));
    calls_->answer("orgDefaultData", kOk);
    settle();
    EXPECT_EQ(delegate_->events().back(), "end:0");
    EXPECT_EQ(delegate_->ends(), 1);
}

// One hundred overlapping runs with immediate answers, to catch a lost or doubled end when several
// answers close tasks at the same time. The top dialogs are checked as well, since they depend on
// two sequences that may end together.
TEST_F(TqSyncServiceTest, AnswersInAnyOrderAndAtOnceEndEveryRunExactlyOnce) {
    loggedIn(kAlpha);
    // Everything answers at once, concurrently on the response queue: the
    // sync state may come back before the first batch has been asked for.
    transport_->responder = [](const TqRequestPackage& package) -> std::optional<json> {
        if (package.getPtclModelType() == 4108) {
            json list = json::array();
            for (const auto& [name, value] : kAllFlags) {
                list.push_back({{"itemName", name}, {"itemValue", value}});
            }
            return json{{"stateCode", 0}, {"synchStatusList", list}};
        }
        return json{{"stateCode", 0}, {"serverTime", 1}};
    };
    // Atomic because runs ask for batches from several threads. The count is shared by all runs,
    // so one run may draw a short batch first and another after two full ones. Every third draw is
    // short, so each sequence comes to an end.
    std::atomic<int> messageBatches{0};
    // Captures the counter by reference, so all requests must be finished before the test body
    // returns; the settle after the loop sees to that.
    calls_->responder = [&](const TqNeighbourCalls::Call& call) -> std::optional<json> {
        if (call.op == "messages") {
            // Two full batches, then a short one.
            return messageBatch(messageBatches.fetch_add(1) % 3 == 2 ? 10 : 500, 1);
        }
        if (call.op == "groups") {
            return groupBatch(1, 1, 1);
        }
        if (call.op == "GET") {
            return json{{"code", 0}};
        }
        return kOk;
    };
    // Delegates and services are kept until the checks, so that no run depends on someone else to
    // keep its objects alive.
    std::vector<std::shared_ptr<TqRecordingSyncDelegate>> delegates;
    std::vector<std::shared_ptr<SyncServiceProtocol>> services;
    for (int run = 0; run < 100; ++run) {
        auto delegate = std::make_shared<TqRecordingSyncDelegate>();
        auto service = manager_.createSyncService();
        service->setDelegate(delegate);
        ASSERT_TRUE(service->startSync(LocalSyncTime{}, kAlpha));
        delegates.push_back(delegate);
        services.push_back(service);
    }
    // Starts are not waited for one by one; a settle inside the loop would run them in turn and
    // remove the overlap under test.
    settle();
    for (const auto& delegate : delegates) {
        ASSERT_EQ(delegate->ends(), 1);
        EXPECT_EQ(delegate->events().back(), "end:0");
        EXPECT_EQ(delegate->events().front(), "start");
        EXPECT_TRUE(delegate->has("topDialog:0"));
    }
}

}  // namespace
