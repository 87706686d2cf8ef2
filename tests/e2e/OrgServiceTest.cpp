/*
 * Runs a directory client against a dev server over real connections and checks the server's
 * answers and the local database filled from them. In the store tests a login is followed by a
 * synchronisation, whose callbacks write the default tree, changed departments and cards to the
 * store; departments are then opened one at a time and read back. Those tests take the server's
 * time first, alter a node through the control API, and synchronise again from that time. The
 * other tests leave the store alone: they ask the service directly, or send numbered packets over
 * a raw connection and read the JSON.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "TqDB/Org/TqDBOrg.h"
#include "TqDB/Org/TqDBPayAccount.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Org/TqReqOrg.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"
#include "support/TqRecordingSyncDelegate.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kZhao = "13800000005";  // u20005@gamma.tuqora.test, gamma

// The directory service and tables over the real connections: the
// synchronisation stores the organisation's default data, the tree opens
// level by level, and what the server changes reaches the next refresh.
class OrgServiceTest : public TqNetworkE2eTest {
protected:
    void SetUp() override {
        TqNetworkE2eTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // database would be set up on a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        // The database file lies under HOME, so what HOME points to decides whether a test starts
        // with an empty store.
        queue_ = TqDBQueue::databaseQueueWithPath(
            std::filesystem::path(std::getenv("HOME")) / "org-e2e.db", "key");
        store_ = std::make_unique<TqDBOrg>(queue_);
        // The tables must exist before the first synchronisation, because its callbacks write to
        // the store at once.
        queue_->inTransaction([&](TqDBConnection& db, bool&) { store_->createTable(db); });
    }

    // Returns a client already logged in to the domain. The checks here are EXPECT rather than
    // ASSERT because ASSERT needs a function returning void; after a failed login the caller still
    // gets a client and goes on.
    std::unique_ptr<TqE2eServiceClient> client(const char* mobile, const char* domain,
                                               const char* identity) {
        auto made = std::make_unique<TqE2eServiceClient>(dnsCache_);
        auto org = profile(domain, true);
        // The identity is put into the profile before the login, which takes that same profile.
        org->updateInfo([&](TqOrgServerInfo& info) { info.serverIdentity = identity; });
        EXPECT_EQ(made->login(mobile, org), 0) << mobile;
        return made;
    }
    static std::shared_ptr<TqReqOrg> orgs(TqE2eServiceClient& client) {
        return client.manager().findService<TqReqOrg>();
    }

    // One synchronisation run, storing the directory's items as the
    // business layer does.
    std::shared_ptr<TqRecordingSyncDelegate> synchronise(TqE2eServiceClient& client,
                                                         const std::string& domain,
                                                         const LocalSyncTime& times = {}) {
        // The delegate is returned to the test, which asks it which items arrived and with what
        // state, as in "orgDefaultData:0".
        auto delegate = std::make_shared<TqRecordingSyncDelegate>();
        // The callback captures the fixture by raw pointer, so the delegate must not receive items
        // after the fixture is gone. Waiting for the end of the run below keeps to that as long as
        // the wait succeeds.
        delegate->onItem = [this](const std::string& item,
                                  const std::shared_ptr<TqRespDataBase>& response) {
            // A failed item leaves the store as it was; the delegate is what tells a test about
            // the failure.
            if (response->stateCode != 0) {
                return;
            }
            // The response's own type decides where it goes, not the item's name. Lists the server
            // left out are stored as empty ones.
            if (auto data = std::dynamic_pointer_cast<TqRespQueryOrgDefaultData>(response)) {
                EXPECT_TRUE(store_->storeOrgDefaultData(
                    data->orgEntityList.value_or(std::vector<TqModelOrganization>{}),
                    data->orgStructList.value_or(std::vector<TqModelOrgStruct>{}),
                    data->orgMemberList.value_or(std::vector<TqModelOrgMember>{})));
            } else if (auto changed =
                           std::dynamic_pointer_cast<TqRespQueryModifiedStruct>(response)) {
                // This only marks departments as stale. Their new contents are fetched later, when
                // open() finds the mark.
                EXPECT_TRUE(store_->markStructsModified(
                    changed->orgStructIdList.value_or(std::vector<std::int64_t>{})));
                // The callback may run on another thread than the test, so the time is written
                // under the same mutex that structTime() takes.
                std::lock_guard lock(mutex_);
                structTime_ = changed->serverTime;
            } else if (auto card = std::dynamic_pointer_cast<TqRespQueryCard>(response);
                       card && card->card) {
                store_->addOrgCard(*card->card);
            }
            (void)item;
        };
        // The batch sizes and the delegate are set before startSync, since items can arrive as
        // soon as the run begins.
        auto sync = client.manager().createSyncService();
        sync->setUserMsgBatchSize(500);
        sync->setGroupBatchSize(50);
        sync->setDelegate(delegate);
        EXPECT_TRUE(sync->startSync(times, domain));
        // Waiting here does two jobs: the test reads the store only after the run has ended, and
        // the local sync object stays alive while the run needs it.
        EXPECT_TRUE(waitFor([&] { return delegate->end().has_value(); }));
        return delegate;
    }

    // Opens a department as the tree view does: from the store, fetching
    // its children first while it waits for a refresh.
    void open(TqE2eServiceClient& client, const std::string& domain, std::int64_t structId) {
        // The node must already be in the store, so a parent has to be opened before its child. An
        // ASSERT that fails here ends open() only, not the test that called it.
        const auto node = store_->getOrganizationStructById(structId);
        ASSERT_TRUE(node) << structId;
        // A department that is not marked costs no request. Tests rely on this: after a change on
        // the server, a second open() shows it only if the synchronisation has marked the
        // department again.
        if (node->needRefresh == 0) {
            return;
        }
        TqE2eCompletion<TqRespQueryOrgDataByStructIdList> answer;
        orgs(client)->queryOrgDataByStructId(structId, domain, answer.callback());
        const auto children = answer.get();
        ASSERT_EQ(children->stateCode, 0);
        // Departments and members are handed over together as the new children of structId, so a
        // child missing from the answer can be dropped from the store, which the removal test
        // checks.
        ASSERT_TRUE(store_->refreshChildrenOfStruct(
            structId, children->orgStructList.value_or(std::vector<TqModelOrgStruct>{}),
            children->orgMemberList.value_or(std::vector<TqModelOrgMember>{})));
    }

    // Reads the store only and sends no request. A node without a name yields an empty string, so
    // the count and the positions still match the stored children.
    std::vector<std::string> departmentNames(std::int64_t parentId) {
        std::vector<std::string> names;
        for (const auto& node : store_->childrenOrgNodeWithParentId(parentId)) {
            names.push_back(node.name.value_or(""));
        }
        return names;
    }

    std::int64_t structTime() {
        std::lock_guard lock(mutex_);
        return structTime_;
    }

    // Declared before store_, which is built on it, so it is also destroyed after it.
    std::shared_ptr<TqDBQueue> queue_;
    std::unique_ptr<TqDBOrg> store_;
    std::mutex mutex_;
    // Server time from the latest modified-departments answer, guarded by mutex_; it stays 0 until
    // one arrives.
    std::int64_t structTime_ = 0;
};

TEST_F(OrgServiceTest, ALoginStoresTheDefaultTreeAndTheNextRefreshPicksUpAChangedNode) {
    auto zhao = client(kZhao, kGamma, "gamma-01");
    // With default times the run counts as a first one, and the server's default data is expected.
    // The second run below passes a time and must not get that data again.
    const auto first = synchronise(*zhao, kGamma);
    EXPECT_TRUE(first->has("orgDefaultData:0"));
    EXPECT_TRUE(first->has("selfCard:0"));
    EXPECT_EQ(store_->findOrgCard("u20005@gamma.tuqora.test")->name, "赵强")
        << "the own card is stored";

    // The root, its ten divisions, and the user's own department down from
    // the root, with the user in it.
    ASSERT_EQ(store_->getRootNode()->name, "伽马集团");
    ASSERT_TRUE(store_->getOrgEntity(1003));
    EXPECT_EQ(departmentNames(1).size(), 10u);
    EXPECT_EQ(departmentNames(1)[0], "研发中心");
    const auto mine = store_->getOrganizationStructByUserUniId("u20005@gamma.tuqora.test");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->parentId, 112);
    // The chain has four nodes, as many as the server's own chain for department 112 in a later
    // test: 1, 2, 12, 112.
    const auto chain = store_->orgStructChainByOrgStruct(&*mine);
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->size(), 4u);
    EXPECT_EQ(chain->back().name, "第1组");

    // A division opens with a request once; its children wait for theirs.
    open(*zhao, kGamma, 2);
    const auto names = departmentNames(2);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], "华北1部");
    // Opening clears the mark on the opened department alone. Department 12 has just been stored
    // as a child and still carries its own mark, so opening it would send a request.
    EXPECT_EQ(store_->getOrganizationStructById(2)->needRefresh, 0);
    EXPECT_EQ(store_->getOrganizationStructById(12)->needRefresh, 1);

    // The time of the changes seen so far, then the server renames a
    // department below the division.
    TqE2eCompletion<TqRespQueryModifiedStruct> before;
    // Asking from time 0 serves only to learn the server's time. It must come before the rename,
    // or the rename could fall outside the changes asked for next.
    orgs(*zhao)->queryModifiedStructWithServerTime(0, kGamma, before.callback());
    const auto since = before.get()->serverTime;
    ASSERT_GT(since, 0);
    const auto changed =
        server_.control("PUT", "/org-nodes/12", {{"domain", kGamma}, {"name", "华北研发部"}});
    ASSERT_EQ(changed.status, 200) << changed.body.dump();

    // The next synchronisation asks for the changes since then and marks the
    // division; opening it again fetches the new name.
    LocalSyncTime times;
    // The field is unsigned while the answer's time is signed; the check above that it is greater
    // than 0 makes the cast harmless.
    times.orgModifiedStructTime = static_cast<std::uint64_t>(since);
    const auto second = synchronise(*zhao, kGamma, times);
    EXPECT_TRUE(second->has("orgModifiedStruct:0"));
    EXPECT_FALSE(second->has("orgDefaultData:0"));
    EXPECT_GE(structTime(), since);
    // Department 12 was renamed, yet its parent 2 is the one checked: names are shown from the
    // parent's list of children, so the parent has to be fetched again.
    EXPECT_EQ(store_->getOrganizationStructById(2)->needRefresh, 1);
    open(*zhao, kGamma, 2);
    EXPECT_EQ(departmentNames(2)[0], "华北研发部");
    // The stored path holds the names from the root down, so it must change along with the name:
    // root, division, then the new department name.
    EXPECT_EQ(store_->getOrganizationStructById(12)->path, "伽马集团-研发中心-华北研发部");
}

TEST_F(OrgServiceTest, ADepartmentTheServerRemovedGoesWithItsMembersAtTheNextRefresh) {
    auto zhang = client(kZhang, kAlpha, "alpha-01");
    synchronise(*zhang, kAlpha);
    // The root is opened first because open() needs department 3 in the store before it can open
    // it.
    open(*zhang, kAlpha, 1);
    EXPECT_EQ(departmentNames(1), (std::vector<std::string>{"研发部", "市场部"}));
    // Opening department 3 brings its member into the store. Without this the last check would
    // pass even if removal never touched members.
    open(*zhang, kAlpha, 3);
    ASSERT_EQ(store_->childrenOrgMemberWithParentId(3).size(), 1u);
    ASSERT_TRUE(store_->getOrganizationMemberByUserUniId("u20003@alpha.tuqora.test"));

    TqE2eCompletion<TqRespQueryModifiedStruct> before;
    // The time is taken before the removal, so that the removal counts as a change since then.
    orgs(*zhang)->queryModifiedStructWithServerTime(0, kAlpha, before.callback());
    const auto since = before.get()->serverTime;
    ASSERT_EQ(server_.control("PUT", "/org-nodes/3", {{"domain", kAlpha}, {"remove", true}}).status,
              200);
    LocalSyncTime times;
    times.orgModifiedStructTime = static_cast<std::uint64_t>(since);
    synchronise(*zhang, kAlpha, times);
    // Department 3 can no longer be opened itself; its removal shows in the root's new list of
    // children. That needs the mark set by the synchronisation, since open() would otherwise
    // return without a request.
    open(*zhang, kAlpha, 1);
    EXPECT_EQ(departmentNames(1), (std::vector<std::string>{"研发部"}));
    // Both lookups go to the store by key, so they catch rows left behind that the list of
    // children would no longer show.
    EXPECT_FALSE(store_->getOrganizationStructById(3));
    EXPECT_FALSE(store_->getOrganizationMemberByUserUniId("u20003@alpha.tuqora.test"))
        << "the member went with its last placement";
}

TEST_F(OrgServiceTest, EveryOperationIsAnsweredFromTheServersState) {
    auto zhao = client(kZhao, kGamma, "gamma-01");
    auto service = orgs(*zhao);

    TqE2eCompletion<TqRespQueryOrgEntity> entity;
    TqE2eCompletion<TqRespQueryOrgEntity> noEntity;
    // The two requests differ only in the time. From 0 the organisation is returned; from a time
    // far ahead the list is missing altogether, which is not the same as an empty list.
    service->queryOrgEntityWithOrg(kGamma, 0, entity.callback());
    service->queryOrgEntityWithOrg(kGamma, 4102444800000, noEntity.callback());
    ASSERT_TRUE(entity.get()->orgEntitys);
    EXPECT_EQ((*entity.get()->orgEntitys)[0].name, "伽马集团");
    EXPECT_EQ((*entity.get()->orgEntitys)[0].orgId, 1003);
    EXPECT_EQ(noEntity.get()->orgEntitys, std::nullopt) << "nothing changed since then";

    TqE2eCompletion<TqRespQueryOrgStructChain> chain;
    service->queryOrgStructChainWithStructId(112, kGamma, chain.callback());
    std::vector<std::int64_t> ids;
    // A missing list counts as empty, so the comparison below fails with a readable difference
    // instead of the loop reading an absent value.
    for (const auto& node : chain.get()->orgStructList.value_or(std::vector<TqModelOrgStruct>{})) {
        ids.push_back(node.structId);
    }
    // The order matters: the chain runs from the root down and ends with the department asked for.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 12, 112}));

    TqE2eCompletion<TqRespCountVisableOrgMembersByStructIdList> counts;
    service->queryCountVisableOrgMembersByStructIdList({1}, kGamma, counts.callback());
    // Together the two bounds accept 19001 to 20000. The upper one fails if hidden members slip
    // into the count.
    EXPECT_GT(counts.get()->count, 19000);
    EXPECT_LT(counts.get()->count, 20001) << "the hidden ones are not counted";
    EXPECT_GT(counts.get()->unregisteredCount, 0);

    TqE2eCompletion<TqRespQueryMyPayAccountList> accounts;
    service->queryMyPayAccountListWithOrg(kGamma, accounts.callback());
    ASSERT_TRUE(accounts.get()->payAccountList);
    ASSERT_EQ(accounts.get()->payAccountList->size(), 2u);
    EXPECT_EQ((*accounts.get()->payAccountList)[0].payAccountName, "食堂卡");

    TqE2eCompletion<TqRespQueryOrgConfig> config;
    service->queryOrgConfigWithOrg(kGamma, config.callback());
    ASSERT_TRUE(config.get()->orgConfigList);
    EXPECT_EQ((*(*config.get()->orgConfigList)[0].confAttr)["FirstScreenTitle"], "伽马集团");
    EXPECT_EQ(config.get()->serverIdentity, "gamma-01");

    TqE2eCompletion<TqRespQueryMemberOrgAuthority> authority;
    // The capacities come back as text in name and value items. That is why the number 4 sent
    // through the control below is read back as "4".
    service->queryMemberOrgAuthorityWithOrgId(1, 5001, "", kGamma, authority.callback());
    EXPECT_EQ(TqModelDataItem::valueForName("qunChatCapacity", authority.get()->authorityItems),
              "500");
    // The control lowers the capacity; a wrong value is refused with its field.
    ASSERT_EQ(server_.control("PUT", "/org-authority", {{"domain", kGamma}, {"qunChatCapacity", 4}})
                  .status,
              200);
    const auto wrong =
        server_.control("PUT", "/org-authority", {{"domain", kGamma}, {"qunChatCapacity", "four"}});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.body.value("field", std::string()), "qunChatCapacity");
    TqE2eCompletion<TqRespQueryMemberOrgAuthority> lowered;
    // Asked after the refused request on purpose: the answer must still be 4, so the bad value
    // changed nothing.
    service->queryMemberOrgAuthorityWithOrgId(1, 5001, "", kGamma, lowered.callback());
    EXPECT_EQ(TqModelDataItem::valueForName("qunChatCapacity", lowered.get()->authorityItems), "4");
    EXPECT_EQ(TqModelDataItem::valueForName("audioConCapacity", lowered.get()->authorityItems),
              "20");

    // Cards: the own card changes, a remark lands in another's business card.
    TqModelOrgCard card;
    card.userUniId = "u20005@gamma.tuqora.test";
    card.sign = "今天也要加油";
    TqE2eCompletion<TqRespModifyCard> modified;
    service->modifyCard(kGamma, card, modified.callback());
    ASSERT_TRUE(modified.get()->card);
    EXPECT_EQ(modified.get()->card->sign, "今天也要加油");
    // Only the owner's id changes and the same card is sent again, so the refusal can only be due
    // to whose card it is.
    card.userUniId = "g1000001@gamma.tuqora.test";
    TqE2eCompletion<TqRespModifyCard> refused;
    service->modifyCard(kGamma, card, refused.callback());
    EXPECT_EQ(refused.get()->stateCode, 110) << "only one's own card";
    TqE2eCompletion<TqRespQueryCard> queried;
    service->queryOrgCard("u20005@gamma.tuqora.test", kGamma, queried.callback());
    // Read back with a separate query, because the answer to modifyCard alone would not show that
    // the new text was kept.
    EXPECT_EQ(queried.get()->card->sign, "今天也要加油");

    TqE2eCompletion<TqRespCreateModifyRemark> remark;
    service->createModifyRemark(kGamma, "g1000002@gamma.tuqora.test", "老刘", "市场部同事",
                                remark.callback());
    EXPECT_EQ(remark.get()->stateCode, 0);
    TqE2eCompletion<TqRespGetBizcardDetail> detail;
    service->getBizcardDetail(kGamma, "g1000002@gamma.tuqora.test", detail.callback());
    // The reference points into the answer and does not keep it alive, so detail must stay in
    // scope while bizcard is used.
    const auto& bizcard = detail.get()->bizcardDetail;
    ASSERT_TRUE(bizcard);
    EXPECT_EQ(bizcard->remarkName, "老刘");
    ASSERT_TRUE(bizcard->orgMemberList);
    EXPECT_EQ((*bizcard->orgMemberList)[0].userUniId, "g1000002@gamma.tuqora.test");
    ASSERT_TRUE(bizcard->userCard);
    TqE2eCompletion<TqRespGetBizcardDetail> stranger;
    // An unknown user is an error with its own state code, not a successful answer with an empty
    // card.
    service->getBizcardDetail(kGamma, "nobody", stranger.callback());
    EXPECT_EQ(stranger.get()->stateCode, 101);
}

// The card fixtures of beta: a colleague's full card, an organisation
// manager, the organisation's rule on hidden fields, and the online state a
// test sets through the control API.
TEST_F(OrgServiceTest, CardFixturesAndTheOnlineStateATestSets) {
    auto zhang = client("13800000001", kBeta, "beta-01");
    auto service = orgs(*zhang);
    TqE2eCompletion<TqRespQueryOrgEntity> entity;
    service->queryOrgEntityWithOrg(kBeta, 0, entity.callback());
    ASSERT_TRUE(entity.get()->orgEntitys);
    EXPECT_EQ((*entity.get()->orgEntitys)[0].searchUnvisibleMember, 1);

    TqE2eCompletion<TqRespGetBizcardDetail> alice;
    service->getBizcardDetail(kBeta, "u21004@beta.tuqora.test", alice.callback());
    const auto& card = alice.get()->bizcardDetail;
    // Tests the card and both of its parts before they are dereferenced; front() on the next line
    // also relies on the list having an entry.
    ASSERT_TRUE(card && card->userCard && card->orgMemberList);
    const auto& member = card->orgMemberList->front();
    EXPECT_EQ(member.secondPosition, "培训讲师");
    // The two checks go together: the mobile is hidden while the mail address of the same member
    // stays visible, so the rule works field by field.
    EXPECT_FALSE(member.isMobileVisible());
    EXPECT_TRUE(member.isEmailVisible());
    // The tags come back as one string, joined by a space.
    EXPECT_EQ(member.tagsStr(), "售后 培训");
    EXPECT_EQ(card->userCard->sex, 2);
    ASSERT_TRUE(card->userCard->careerList);
    ASSERT_EQ(card->userCard->careerList->size(), 2u);
    // 0 marks a job still running. A missing date becomes -1 here, so it fails the check instead
    // of passing for a running job.
    EXPECT_EQ(card->userCard->careerList->front().leavedDate.value_or(-1), 0) << "running";
    EXPECT_EQ(card->userCard->educationList->size(), 1u);
    // The summary has to keep its line break on the way through the server and the JSON.
    EXPECT_NE(card->userCard->summary->summary->find('\n'), std::string::npos);

    TqE2eCompletion<TqRespGetBizcardDetail> bob;
    service->getBizcardDetail(kBeta, "u21005@beta.tuqora.test", bob.callback());
    ASSERT_TRUE(bob.get()->bizcardDetail && bob.get()->bizcardDetail->orgMemberList);
    EXPECT_EQ(bob.get()->bizcardDetail->orgMemberList->front().roleCode, "ORG-MANAGER");

    auto account = zhang->manager().getAccountService();
    // Each call makes a completion and a request of its own, so it shows the state at that moment;
    // one answer kept for the whole test would hide the changes made in between.
    const auto online = [&] {
        TqE2eCompletion<TqRespQueryOnlineStatusByUserUniId> answer;
        account->queryOnlineStatusByUserUniId(kBeta, "u21004@beta.tuqora.test", answer.callback());
        return answer.get()->onlineClientTypes;
    };
    EXPECT_TRUE(online().empty()) << "alice is not connected";
    // The control sets the state without a connection from that user, so the list read back is
    // exactly what was sent, 1 and 3.
    EXPECT_EQ(
        server_.control("PUT", "/online-clients/u21004@beta.tuqora.test", {{"clientTypes", {1, 3}}})
            .status,
        200);
    EXPECT_EQ(online(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(server_.control("DELETE", "/online-clients/u21004@beta.tuqora.test").status, 200);
    EXPECT_TRUE(online().empty());
    // A string in place of the list is refused, even though its text is a number.
    EXPECT_EQ(
        server_.control("PUT", "/online-clients/u21004@beta.tuqora.test", {{"clientTypes", "1"}})
            .status,
        400);
}

TEST_F(OrgServiceTest, ThePacketsWithoutAnOperationAreServedToo) {
    const auto [sessionId, key] = loginSession(kAlpha);
    TqE2eClient raw;
    connectSecure(raw, std::string(kAlpha) + ".tls");
    // sessionId is captured by an initialiser because it is a structured binding, which a lambda
    // cannot capture directly before C++20. The fields are taken by value, so adding the session
    // does not touch the caller's JSON.
    auto ask = [&, sessionId = sessionId](std::uint32_t command, json fields) {
        fields["sessionId"] = sessionId;
        auto answer = raw.request(command, base(kAlpha, std::move(fields)));
        EXPECT_TRUE(answer) << raw.error();
        return answer ? *answer->body : json();
    };
    // The keyword is in Latin letters and the name found is in Chinese, so the match does not rest
    // on the characters of the name.
    const json found = ask(14130, {{"keyword", "zhang"}});
    ASSERT_EQ(found["stateCode"], 0);
    ASSERT_EQ(found["orgMemberList"].size(), 1u);
    EXPECT_EQ(found["orgMemberList"][0]["name"], "张伟");
    EXPECT_EQ(found["orgStructList"][0]["orgMemberId"], 20001);

    // Both ids must be found in one request; the next line sends a bare string instead of a list
    // and expects state 2.
    const json byIds = ask(14144, {{"orgMemberIdList", {20002, 20003}}});
    EXPECT_EQ(byIds["orgMemberList"].size(), 2u);
    EXPECT_EQ(ask(14144, {{"orgMemberIdList", "20002"}})["stateCode"], 2) << "not a list";

    // Place codes: fixed-width segments, each descendant's beginning with
    // its department's.
    const json chain = ask(14149, {{"structId", 2}});
    ASSERT_EQ(chain["orgStructList"].size(), 2u);
    // A segment is ten digits wide: the root's code has 10 characters and department 2 has 20, the
    // first 10 being the root's.
    EXPECT_EQ(chain["orgStructList"][0]["queryCode"], "0000000001");
    EXPECT_EQ(chain["orgStructList"][1]["queryCode"], "00000000010000000002");
    const json children = ask(14129, {{"structIdList", {2}}, {"isCascade", 0}, {"orgType", 1}});
    ASSERT_FALSE(children["orgStructList"].empty());
    for (const json& node : children["orgStructList"]) {
        const std::string code = node["queryCode"];
        // rfind with position 0 can match only at the start, so this tests for a prefix. The
        // length of 30, one segment more than the parent's 20, shows that only direct children
        // came back without the cascade.
        EXPECT_EQ(code.rfind("00000000010000000002", 0), 0u) << node.dump();
        EXPECT_EQ(code.size(), 30u) << node.dump();
    }
    // Two passes over the nodes: the first collects the codes of those of type 0, the second
    // compares. This way the check does not depend on parents being listed before their children.
    const json all = ask(14127, {{"isLoadToRoot", 1}});
    std::map<std::int64_t, std::string> codes;
    for (const json& node : all["orgStructList"]) {
        if (node["type"] == 0) {
            codes[node["id"].get<std::int64_t>()] = node["queryCode"];
        }
    }
    ASSERT_FALSE(codes.empty());
    for (const json& node : all["orgStructList"]) {
        const auto parent = codes.find(node["parentId"].get<std::int64_t>());
        // A node whose parent is not in the map, such as the root, has nothing to be compared with
        // and is passed over.
        if (parent != codes.end()) {
            EXPECT_EQ(node["queryCode"].get<std::string>().rfind(parent->second, 0), 0u)
                << node.dump();
        }
    }

    const json byUser = ask(14150, {{"userUniId", "u20002@alpha.tuqora.test"}});
    EXPECT_EQ(byUser["orgMember"]["name"], "李娜");
    // The answer pairs the member with a place in the tree, and parentId names the department the
    // place is in.
    EXPECT_EQ(byUser["orgStruct"]["parentId"], 2);
    EXPECT_EQ(ask(14150, {{"userUniId", "nobody"}})["stateCode"], 101);
}

}  // namespace
