/*
 * Exercises the organisation bus end to end: requests pass through the registered services to a
 * scripted transport, and results land in a store opened for the account. A test seeds the store,
 * queues the server's answers by command number, calls the bus with a callback and runs settle()
 * before it checks what was heard. The checks compare the callback's calls and their order, the
 * requests the transport recorded, and the rows and times left in the store. Many cases turn on a
 * node's refresh flag, which decides whether stored data is enough or a request goes out.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <nlohmann/json.hpp>

#include "Business/Organization/TqOrgBus.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Org/TqDBOrg.h"
#include "TqDB/Org/TqDBPayAccount.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqNotification.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kOrgDomain = "alpha.test";

// Builds a node of type 0. The code lists the ids from the root down to the node itself, so
// department 2 below 1 has "1-2"; the chain test depends on this.
json department(std::int64_t id, std::int64_t parent, const std::string& code,
                const std::string& path) {
    return {{"id", id},     {"orgId", 10001}, {"parentId", parent}, {"code", code},
            {"path", path}, {"type", 0},      {"seq", id},          {"name", path}};
}
// Builds a node of type 1, which puts a member into a department. Its code repeats the
// department's code and does not add its own id: placement 20 below 2 has "1-2". The person is
// found through orgMemberId, which must match the id of an orgMember() row.
json placement(std::int64_t id, std::int64_t parent, const std::string& code,
               std::int64_t orgMember) {
    return {{"id", id},  {"orgId", 10001}, {"parentId", parent},      {"code", code},
            {"type", 1}, {"seq", id},      {"orgMemberId", orgMember}};
}
json orgMember(std::int64_t id, const std::string& userUniId, const std::string& name) {
    return {{"id", id}, {"orgId", 10001}, {"userUniId", userUniId}, {"name", name}};
}

// The organisation bus over the service layer on the fake hub and a real
// store of the organisation: answers are scripted per command (a request
// without a script waits until the test answers it).
class TqOrgBusTest : public TqBusinessTest {
protected:
    // The order matters: the services are registered before the manager is made, and the account
    // must exist before its store can be opened. The fatal assertions stop the set-up before a
    // null store or table is used.
    void SetUp() override {
        TqBusinessTest::SetUp();
        tqRegisterServices(*serviceManager_);
        makeManager();
        org_ = onlineAccount(kOrgDomain);
        platform_ = openStore(org_);
        ASSERT_TRUE(platform_);
        table_ = platform_->dbWithClass<TqDBOrg>();
        settings_ = platform_->dbWithClass<TqDBSettings>();
        ASSERT_TRUE(table_ && settings_);
        transport_->responder = [this](const TqRequestPackage& package) -> std::optional<json> {
            // Indexing the map creates an empty queue for a command seen for the first time, so an
            // unscripted command takes the same path as one whose answers are used up.
            auto& queue = script_[package.getPtclModelType()];
            if (queue.empty()) {
                return std::nullopt;
            }
            // Answers are used once and in the order they were scripted; two requests of one
            // command need two script() calls.
            json answer = queue.front();
            queue.pop_front();
            return answer;
        };
    }

    TqOrgBus& bus() { return manager_->orgBuz(); }
    void script(std::int32_t command, json answer) {
        script_[command].push_back(std::move(answer));
    }
    int sentCount(std::int32_t command) const {
        return transportCount("send:" + std::to_string(command));
    }
    // The stored tree: a root 1 with departments 2 and 3 and a member below 2.
    void storeTree() {
        // Seeds the store through the same path as a default-data answer, without a request. Nodes
        // stored this way start stale, and several tests rely on that for their first call to
        // reach the server.
        TqRespQueryOrgDefaultData data;
        data.stateCode = 0;
        data.orgStructList = std::vector<TqModelOrgStruct>();
        for (const json& node :
             {department(1, 0, "1", "总部"), department(2, 1, "1-2", "总部-研发"),
              department(3, 1, "1-3", "总部-销售"), placement(20, 2, "1-2", 900)}) {
            TqModelOrgStruct parsed;
            parsed.parseJsonData(node);
            data.orgStructList->push_back(parsed);
        }
        TqModelOrgMember stored;
        stored.parseJsonData(orgMember(900, "u20001", "张伟"));
        data.orgMemberList = std::vector<TqModelOrgMember>{stored};
        TqOrgBus::storeOrgDefaultData(*platMgr_, kOrgDomain, data);
    }
    // Reads the row anew on each call, so a changed refresh flag or cache is seen. value() throws
    // when the id is not stored; tests that expect a missing node ask the table directly.
    TqModelOrgStruct node(std::int64_t id) { return table_->getOrganizationStructById(id).value(); }

    std::shared_ptr<LocalOrganization> org_;
    // Held for the whole test because the two raw pointers below were obtained from it.
    std::shared_ptr<TqPlatform> platform_;
    TqDBOrg* table_ = nullptr;
    TqDBSettings* settings_ = nullptr;
    std::map<std::int32_t, std::deque<json>> script_;
};

TEST_F(TqOrgBusTest, EntityIsFreshForAnHourAndThenAskedAgain) {
    TqModelOrganization entity;
    entity.orgId = 10001;
    entity.name = "旧";
    table_->updateOrganization(entity);
    // Taken from the clock before it is advanced, so the later expectations can be written as
    // exact offsets from this value.
    const auto now = static_cast<std::uint64_t>(CoreUtils::getLongFormatWithNowDate());
    settings_->setOrgEntityLastQueryTime(now);

    std::vector<std::string> seen;
    const auto query = [&] {
        bus().queryOrgEntityWithOrg(org_, [&](std::optional<TqModelOrganization> e) {
            // "nil" marks a call without an entity, which keeps it apart from an entity without a
            // name.
            seen.push_back(e ? e->name.value_or("") : "nil");
        });
        settle();
    };
    (*clock_)->advance(std::chrono::milliseconds(3600000));
    // Exactly 3600000 ms after the last query still counts as fresh, so the stored name is the
    // whole answer. The step of 1 ms that follows crosses the limit.
    query();
    EXPECT_EQ(seen, std::vector<std::string>{"旧"});
    EXPECT_EQ(sentCount(14103), 0);

    (*clock_)->advance(std::chrono::milliseconds(1));
    // The additional braces make orgEntitys an array holding one object.
    script(14103, {{"stateCode", 0}, {"orgEntitys", {{{"id", 10001}, {"name", "新"}}}}});
    query();
    // The first name is left from the fresh query. The stale query adds two: the stored entity at
    // once, then the server's.
    EXPECT_EQ(seen, (std::vector<std::string>{"旧", "旧", "新"}));
    // The request carries the time of the previous query, not the current one, while the setting
    // moves on to the current time: 3600000 + 1 ms after the start.
    EXPECT_EQ(transport_->sent().back().body["lastQueryTime"], now);
    EXPECT_EQ(settings_->orgEntityLastQueryTime(), now + 3600001);
    EXPECT_EQ(table_->getOrgEntity(10001)->name, "新");

    // A failed or empty answer gives no second call and keeps the time.
    (*clock_)->advance(std::chrono::milliseconds(3600001));
    // The clock has moved one millisecond past the limit again, so this query does go out. The
    // empty list leaves the stored name as the single answer, and the unchanged time keeps the
    // entity stale for the next query.
    script(14103, {{"stateCode", 0}, {"orgEntitys", json::array()}});
    seen.clear();
    query();
    EXPECT_EQ(seen, std::vector<std::string>{"新"});
    EXPECT_EQ(settings_->orgEntityLastQueryTime(), now + 3600001);
}

TEST_F(TqOrgBusTest, ChildrenAnswerOnceOrTwiceAsTheNodesStateSays) {
    storeTree();
    struct Answer {
        std::size_t members;
        std::size_t nodes;
        std::int32_t code;
    };
    std::vector<Answer> answers;
    // Clears the earlier answers first, so that the checks after each open() concern that call
    // alone. The node is read from the store each time because its refresh flag travels with it.
    const auto open = [&](std::int64_t id) {
        answers.clear();
        bus().childrenOrgStructWithParent(
            node(id), org_, [&](auto members, auto nodes, std::int32_t code, auto) {
                answers.push_back({members.size(), nodes.size(), code});
            });
        settle();
    };
    // Stale without stored children: one answer, the server's.
    script(14129, {{"stateCode", 0},
                   {"orgStructList", {department(4, 3, "1-3-4", "总部-销售-华北")}},
                   {"orgMemberList", json::array()}});
    open(3);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].nodes, 1u);
    // Now fresh: one answer from the store, nothing sent.
    open(3);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(sentCount(14129), 1);
    // Stale with stored children: the stored ones, then the server's.
    script(14129, {{"stateCode", 0},
                   {"orgStructList", {placement(21, 2, "1-2", 901)}},
                   {"orgMemberList", {orgMember(901, "u20002", "李娜")}}});
    // The first answer holds the stored member 900, the second the listed member 901. Both have
    // one member, so the store is checked by name to tell them apart.
    open(2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].members, 1u);
    EXPECT_EQ(answers[1].members, 1u);
    EXPECT_EQ(table_->childrenOrgMemberWithParentId(2).at(0).orgMember->name, "李娜");
    // A failure after a stored answer adds nothing; without one it is the
    // one answer, with empty lists.
    table_->updateModifiedFlagWithStructId(2, true);
    script(14129, {{"stateCode", 9}, {"stateDesc", "busy"}});
    open(2);
    ASSERT_EQ(answers.size(), 1u);
    // The code 0 belongs to the stored answer; the server's 9 is not reported.
    EXPECT_EQ(answers[0].code, 0);
    table_->updateModifiedFlagWithStructId(4, true);
    script(14129, {{"stateCode", 9}, {"stateDesc", "busy"}});
    // Department 4 is stored but has nothing below it, so the failure has no earlier answer to
    // hide behind and its code reaches the callback.
    open(4);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, 9);
    EXPECT_EQ(answers[0].members + answers[0].nodes, 0u);
}

TEST_F(TqOrgBusTest, RefreshPrunesTheSubtreesOfChildrenNoLongerListed) {
    storeTree();
    TqRespQueryOrgDataByStructIdList below;
    // Department 3 holds 4, which holds 5 and a member.
    for (const json& n :
         {department(4, 3, "1-3-4", "总部-销售-华北"),
          department(5, 4, "1-3-4-5", "总部-销售-华北-北京"), placement(22, 5, "1-3-4-5", 902)}) {
        TqModelOrgStruct parsed;
        parsed.parseJsonData(n);
        table_->addOrganizationStruct(parsed);
    }
    // The root's refresh lists 2 alone: 3 and all below it go.
    script(14129, {{"stateCode", 0},
                   {"orgStructList", {department(2, 1, "1-2", "总部-研发")}},
                   {"orgMemberList", json::array()}});
    int calls = 0;
    bus().childrenOrgStructWithParent(node(1), org_, [&](auto, auto nodes, auto, auto) {
        ++calls;
        // The first call gives the stored departments 2 and 3, the second the server's list with 2
        // alone.
        EXPECT_EQ(nodes.size(), calls == 1 ? 2u : 1u);
    });
    settle();
    EXPECT_EQ(calls, 2);
    // 3 was left out of the list itself; 4, 5 and the placement 22 go because they lie below it,
    // down to the third level.
    for (std::int64_t gone : {3, 4, 5, 22}) {
        EXPECT_FALSE(table_->getOrganizationStructById(gone)) << gone;
    }
    // The root's answer brought the row of 2 but not what lies below it, so 2 still has to be
    // asked when it is opened. The root itself has just been answered and is fresh.
    EXPECT_EQ(node(2).needRefresh, 1) << "replaced by its parent's refresh";
    EXPECT_EQ(node(1).needRefresh, 0);
}

TEST_F(TqOrgBusTest, MemberCountIsCachedOnlyWhenTheServerChangesIt) {
    storeTree();
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    // The count returned at once comes from the cache, or is 0 without one. The callback is for
    // the server's later answer.
    const auto count = [&](const TqModelOrgStruct& n) {
        const auto now = bus().countOrgMembersByStruct(
            n, org_, [&](std::int32_t c, std::int32_t code, auto) { calls.emplace_back(c, code); });
        settle();
        return now;
    };
    // The server's 0 equals the 0 already returned, so the callback stays silent and no cache is
    // written.
    script(14148, {{"stateCode", 0}, {"count", 0}, {"unregisteredCount", 0}});
    EXPECT_EQ(count(node(2)), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(node(2).cachedJsonData);

    script(14148, {{"stateCode", 0}, {"count", 5}, {"unregisteredCount", 1}});
    EXPECT_EQ(count(node(2)), 0);
    // The second number is the state code, not the unregistered count, which was scripted as 1.
    EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{5, 0}}));
    EXPECT_EQ(transport_->sent().back().body["structIdList"], json::array({2}));
    // Cached but still stale: the cache at once, and the server again.
    EXPECT_EQ(count(node(2)), 5);
    EXPECT_EQ(sentCount(14148), 3);
    // Fresh with a cache: nothing sent.
    table_->updateModifiedFlagWithStructId(2, false);
    EXPECT_EQ(count(node(2)), 5);
    EXPECT_EQ(sentCount(14148), 3);
}

TEST_F(TqOrgBusTest, VisibleCountsAnswerTheCacheAtOnceThenTheServersChange) {
    storeTree();
    using Pair = std::pair<std::int32_t, std::int32_t>;
    std::vector<Pair> heard;
    // How many of the calls came before the function returned.
    std::size_t atOnce = 0;
    // Reads the number of calls between the bus's return and settle(), which separates the
    // immediate answer from the server's.
    const auto count = [&](const TqModelOrgStruct& n) {
        bus().countVisableOrgMembersByStruct(n, org_,
                                             [&](std::int32_t members, std::int32_t unregistered) {
                                                 heard.emplace_back(members, unregistered);
                                             });
        atOnce = heard.size();
        settle();
    };
    // No cache: -1 for both at once, then the server's pair, cached.
    script(14148, {{"stateCode", 0}, {"count", 0}, {"unregisteredCount", 0}});
    count(node(2));
    EXPECT_EQ(atOnce, 1u);
    // Without a cache the placeholder is -1 and not 0, so a server's pair of zeros counts as a
    // change and is reported. countOrgMembersByStruct() treats the same answer as no change.
    EXPECT_EQ(heard, (std::vector<Pair>{{-1, -1}, {0, 0}}));
    EXPECT_EQ(transport_->sent().back().body["structIdList"], json::array({2}));
    // Cached, still stale: the cache, and the server's changed pair.
    heard.clear();
    script(14148, {{"stateCode", 0}, {"count", 7}, {"unregisteredCount", 2}});
    count(node(2));
    // The leading pair of zeros shows that the earlier answer was cached even though both counts
    // were zero.
    EXPECT_EQ(heard, (std::vector<Pair>{{0, 0}, {7, 2}}));
    // The same pair again, or a failure: the cache alone, which stays.
    for (const json& answer : {json{{"stateCode", 0}, {"count", 7}, {"unregisteredCount", 2}},
                               json{{"stateCode", 9}, {"stateDesc", "busy"}}}) {
        heard.clear();
        script(14148, answer);
        count(node(2));
        EXPECT_EQ(heard, (std::vector<Pair>{{7, 2}})) << answer.dump();
    }
    // Fresh with a cache: nothing sent.
    table_->updateModifiedFlagWithStructId(2, false);
    heard.clear();
    count(node(2));
    EXPECT_EQ(heard, (std::vector<Pair>{{7, 2}}));
    // Four requests: the first count, the changed pair, the repeated pair and the failure. The
    // fresh call adds none.
    EXPECT_EQ(sentCount(14148), 4);
}

TEST_F(TqOrgBusTest, AUsersPlacementIsAnsweredOnlyWhenStored) {
    storeTree();
    std::vector<std::int64_t> found;
    // u20001 belongs to member 900, whose placement is 20. For the unknown user the callback is
    // not called at all; a call without a node would have added -1 to the list.
    for (const char* user : {"u20001", "u-nobody"}) {
        bus().getOrgStructByUserUniId(user, org_, [&](std::optional<TqModelOrgStruct> n) {
            found.push_back(n ? n->structId : -1);
        });
        settle();
    }
    EXPECT_EQ(found, std::vector<std::int64_t>{20});
    EXPECT_EQ(transport_->sent().size(), 0u) << "read from the store alone";
}

TEST_F(TqOrgBusTest, ChainComesRootFirstFromTheStoreOrTheServer) {
    storeTree();
    std::vector<std::vector<std::int64_t>> chains;
    const auto chain = [&](const TqModelOrgStruct& n) {
        bus().orgStructChainWithOrgStruct(n, org_, [&](auto found) {
            std::vector<std::int64_t> ids;
            // An absent chain and an empty one both become an empty list here, so the failure at
            // the end of the test uses its own callback to tell them apart.
            for (const auto& each : found.value_or(std::vector<TqModelOrgStruct>())) {
                ids.push_back(each.structId);
            }
            chains.push_back(ids);
        });
        settle();
    };
    chain(node(2));
    // Nothing of the chain stored: the server's, stored and sorted.
    TqModelOrgStruct unknown;
    unknown.parseJsonData(department(9, 8, "8-9", "分部-市场"));
    // The server lists 9 before its parent 8, so the expected order 8, 9 proves that the answer is
    // sorted.
    script(14149, {{"stateCode", 0},
                   {"orgStructList",
                    {department(9, 8, "8-9", "分部-市场"), department(8, 0, "8", "分部")}}});
    chain(unknown);
    // A stored part of a chain is answered as it is, without a request.
    unknown.parseJsonData(department(7, 6, "1-6-7", "总部-市场-品牌"));
    chain(unknown);
    EXPECT_EQ(chains, (std::vector<std::vector<std::int64_t>>{{1, 2}, {8, 9}, {1}}));
    EXPECT_EQ(sentCount(14149), 1);
    EXPECT_EQ(transport_->sent().back().body["structId"], 9);
    EXPECT_EQ(node(8).needRefresh, 1);
    // A failure: nothing.
    script(14149, {{"stateCode", 9}});
    // A root of its own with nothing stored for its code, so the bus has to ask and meets the
    // failure.
    unknown.parseJsonData(department(30, 0, "30", "别处"));
    bool none = false;
    bus().orgStructChainWithOrgStruct(unknown, org_, [&](auto found) { none = !found; });
    settle();
    EXPECT_TRUE(none);
}

TEST_F(TqOrgBusTest, OwnDepartmentAndRootLoadTheDefaultDataWhenMissing) {
    std::vector<std::int64_t> found;
    const auto keep = [&](std::optional<TqModelOrgStruct> n) {
        found.push_back(n ? n->structId : -1);
    };
    // Nothing stored: one default-data load, then the lookup again.
    script(14127, {{"stateCode", 0},
                   {"orgEntityList", json::array()},
                   {"orgStructList",
                    {department(1, 0, "1", "总部"), department(2, 1, "1-2", "总部-研发"),
                     placement(20, 2, "1-2", 900)}},
                   {"orgMemberList", {orgMember(900, "u20001", "张伟")}}});
    // Id 0 asks for the account's own department. The loaded data answers it with 2, the
    // department above placement 20, not with the placement itself.
    bus().getOrganizationStructById(0, org_, keep);
    settle();
    bus().getRootOrgStructWithOrg(org_, keep);
    settle();
    EXPECT_EQ(found, (std::vector<std::int64_t>{2, 1}));
    // The root lookup finds the data the first lookup loaded, so it sends nothing.
    EXPECT_EQ(sentCount(14127), 1);
    // The load leaves 1 as the time from which modified structures are asked, although the
    // scripted answer carries no time.
    EXPECT_EQ(settings_->syncOrgModifiedStructTime(), 1u);
    // An unknown node and a failed load: nothing.
    script(14127, {{"stateCode", 9}});
    bus().getOrganizationStructById(55, org_, keep);
    settle();
    EXPECT_EQ(found.back(), -1);
}

TEST_F(TqOrgBusTest, ModifiedStructuresAreMarkedStaleWithTheServersTime) {
    storeTree();
    // storeTree() leaves 3 stale, so the flag is cleared first; otherwise the final check would
    // pass without the bus marking anything.
    table_->updateModifiedFlagWithStructId(3, false);
    settings_->setSyncOrgModifiedStructTime(1);
    script(14128, {{"stateCode", 0}, {"orgStructIdList", {3}}, {"serverTime", 777}});
    // The second answer fails. Its code is still handed to the callback, and the time stays at the
    // 777 of the first.
    script(14128, {{"stateCode", 9}});
    std::vector<std::int32_t> codes;
    bus().queryModifiedStruct(org_, [&](auto response) { codes.push_back(response->stateCode); });
    settle();
    bus().queryModifiedStruct(org_, [&](auto response) { codes.push_back(response->stateCode); });
    settle();
    EXPECT_EQ(codes, (std::vector<std::int32_t>{0, 9}));
    EXPECT_EQ(transport_->sent().at(0).body["lastQueryTime"], 1);
    EXPECT_EQ(node(3).needRefresh, 1);
    EXPECT_EQ(settings_->syncOrgModifiedStructTime(), 777u);
}

TEST_F(TqOrgBusTest, CardsAnswerFromTheStoreAndChangeOnlyOnSuccess) {
    TqModelOrgCard card;
    card.userUniId = "u20001";
    card.sign = "旧签名";
    table_->addOrgCard(card);
    std::vector<std::string> cards;
    bus().getOrgCard("u20001", org_,
                     [&](auto c) { cards.push_back(c ? c->sign.value_or("") : "nil"); });
    settle();
    EXPECT_EQ(cards, std::vector<std::string>{"旧签名"});
    EXPECT_EQ(transport_->sent().size(), 0u);

    std::vector<std::string> posted;
    auto observer = TqNotification::observe<TqQueryOrgCardEvent>(
        [&](const TqQueryOrgCardEvent& event) { posted.push_back(event.card.sign.value_or("")); });
    std::vector<std::int32_t> changes;
    const auto change = [&](const std::string& user) {
        bus().modifyCard(user, org_, "新签名", "photo-1", [&](auto response) {
            // -100 stands for a callback without a response, which no scripted state code uses.
            changes.push_back(response ? response->stateCode : -100);
        });
        settle();
    };
    // No card is stored for this user, so the callback gets no response and nothing is sent: four
    // changes make three requests.
    change("u-nobody");
    script(2110, {{"stateCode", 3}});
    change("u20001");
    // Success without a card in the answer is reported as 0 but posts no event. The next answer
    // carries the card, and that is the single event expected.
    script(2110, {{"stateCode", 0}});
    change("u20001");
    script(2110, {{"stateCode", 0}, {"card", {{"userUniId", "u20001"}, {"sign", "新签名"}}}});
    change("u20001");
    EXPECT_EQ(changes, (std::vector<std::int32_t>{-100, 3, 0, 0}));
    EXPECT_EQ(posted, std::vector<std::string>{"新签名"});
    EXPECT_EQ(sentCount(2110), 3);
    EXPECT_EQ(transport_->sent().at(0).body["card"]["photoResId"], "photo-1");
    EXPECT_EQ(table_->findOrgCard("u20001")->sign, "新签名");

    // The business card: twice when forced and stored, else once.
    TqModelBizcardDetail detail;
    detail.userUniId = "u20002";
    table_->addBizcardDetail(detail);
    int details = 0;
    script(2128, {{"stateCode", 9}});
    // The forced call answers from the store and once more after the server, even though the
    // server fails; the other call answers from the store. That makes 2 + 1 = 3 calls and one
    // request.
    bus().getBizcardDetail("u20002", org_, true, [&](auto) { ++details; });
    bus().getBizcardDetail("u20002", org_, false, [&](auto) { ++details; });
    settle();
    EXPECT_EQ(details, 3);
    EXPECT_EQ(sentCount(2128), 1);
}

TEST_F(TqOrgBusTest, AuthorityAndPayAccountsAskWhatTheyShould) {
    script(14151, {{"stateCode", 0}});
    script(14151, {{"stateCode", 0}});
    int answers = 0;
    // Without a dialog id the request has qunId 0 and goes to the account's own domain.
    bus().queryMemberOrgAuthorityWithQunDialogId(std::nullopt, org_, [&](auto) { ++answers; });
    // The dialog id is split: its number 5001 becomes qunId, and the part after the @ becomes the
    // request's domain in place of the account's.
    bus().queryMemberOrgAuthorityWithQunDialogId("Qun-5001@beta.test", org_,
                                                 [&](auto) { ++answers; });
    settle();
    EXPECT_EQ(answers, 2);
    const auto sent = transport_->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body["qunId"], 0);
    EXPECT_EQ(sent[0].package->recordDomain, kOrgDomain);
    EXPECT_EQ(sent[1].body["qunId"], 5001);
    EXPECT_EQ(sent[1].package->recordDomain, "beta.test");

    // No account anywhere: one answer, empty; then several stored: the first.
    std::vector<std::string> accounts;
    const auto ask = [&] {
        bus().queryMyPayAccountWithOrg(
            org_, [&](auto a) { accounts.push_back(a ? a->payAccount.value_or("") : "nil"); });
        settle();
    };
    script(14131, {{"stateCode", 0}, {"payAccountList", json::array()}});
    ask();
    script(14131,
           {{"stateCode", 0},
            {"payAccountList", {{{"payAccount", "p1"}, {"type", 1}}, {{"payAccount", "p2"}}}}});
    // Nothing was stored by the empty list, so this call asks again and gets p1, the first of two.
    // The third call finds p1 in the store, which keeps the count at two requests.
    ask();
    ask();
    EXPECT_EQ(accounts, (std::vector<std::string>{"nil", "p1", "p1"}));
    EXPECT_EQ(sentCount(14131), 2);
}

}  // namespace
