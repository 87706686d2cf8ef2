/*
 * End-to-end tests that log one user in to a dev server and check four services: group activities,
 * spokespersons, notices and full-text search. SetUp builds and logs in a client, and each test
 * fetches a service from that client's manager, sends a query with a completion's callback and
 * reads the answer from the completion. Two tests also change the server's data through its
 * control endpoint between queries, so the order of their steps matters. Later queries reuse the
 * times or offsets that earlier answers returned.
 */
#include <algorithm>
#include <set>

#include "TqProtocol/Activity/TqReqActivity.h"
#include "TqProtocol/Notice/TqReqNotice.h"
#include "TqProtocol/Searcher/TqFTSSearcher.h"
#include "TqProtocol/SpokesPerson/TqReqSpokesPerson.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kGroup = "Qun-5001@alpha.tuqora.test";

// The workspace services over the real connections, against the dev
// server's demo organisation.
class WorkspaceServiceTest : public TqNetworkE2eTest {
protected:
    // A fatal assertion in the base SetUp only leaves that function, so the failure check is
    // needed here to avoid logging in on a half-built fixture.
    void SetUp() override {
        TqNetworkE2eTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        client_ = std::make_unique<TqE2eServiceClient>(dnsCache_);
        auto alpha = profile(kAlpha, true);
        // Set before login, because the login is given this profile.
        alpha->updateInfo([](TqOrgServerInfo& info) { info.serverIdentity = "alpha-01"; });
        ASSERT_EQ(client_->login(kZhang, alpha), 0);
    }
    // The client was built on the fixture's dnsCache_, so it goes before the base class tears
    // down. If SetUp stopped early the pointer is null and reset() does nothing.
    void TearDown() override {
        client_.reset();
        TqNetworkE2eTest::TearDown();
    }

    template <class Service>
    std::shared_ptr<Service> service() {
        return client_->manager().findService<Service>();
    }

    // Turns the callback query into a plain call that returns the response. A since of 0 asks from
    // the beginning, a count of 0 sets no limit, and a category of -1 takes every kind.
    std::shared_ptr<TqRespQueryNewActivity> activities(std::uint64_t since, std::int32_t count,
                                                       std::int32_t category,
                                                       const std::string& dialogId = kGroup) {
        TqE2eCompletion<TqRespQueryNewActivity> answer;
        service<TqReqActivity>()->queryNewActivityWithDialogId(dialogId, since, count, category,
                                                               kAlpha, answer.callback());
        return answer.get();
    }

    std::unique_ptr<TqE2eServiceClient> client_;
};

TEST_F(WorkspaceServiceTest, AGroupsActivitiesArriveWithTheirRecordsAndOnlyOnceEach) {
    // The group notice window's query: every kind, every activity.
    const auto all = activities(0, 0, -1);
    // The fatal checks on state and size come first because the lines below index the list
    // directly.
    ASSERT_EQ(all->stateCode, 0);
    ASSERT_EQ(all->activitys.size(), 6u) << "one of each kind";
    const auto& vote = all->activitys[0];
    EXPECT_EQ(vote.title, "团建地点投票");
    EXPECT_EQ(vote.dialogId(), kGroup);
    ASSERT_TRUE(vote.options);
    EXPECT_EQ(vote.options->size(), 2u);
    EXPECT_TRUE(vote.isAlreadyJoin("u20001@alpha.tuqora.test"))
        << "a vote counts its option records";
    EXPECT_EQ(vote.getRecordPersonCount(), 3);
    const auto& report = all->activitys[1];
    // The report's category, 9, is the one used as a filter near the end of this test.
    EXPECT_EQ(tq::int64Value(report.category), 9);
    EXPECT_TRUE(report.isAlreadyJoin("u20003@alpha.tuqora.test"))
        << "a location report counts its user records";
    EXPECT_FALSE(report.isAlreadyJoin("u20001@alpha.tuqora.test"));

    // From the answer's time nothing is new until the group gets another.
    const auto since = static_cast<std::uint64_t>(all->lastSynchTime);
    EXPECT_TRUE(activities(since, 0, -1)->activitys.empty());
    // The qunId 5001 is the number inside kGroup, so the new vote lands in the group being
    // queried. The extra braces around the option make activityOptions an array holding one
    // object.
    const auto added = server_.control("POST", "/activities",
                                       {{"domain", kAlpha},
                                        {"qunId", 5001},
                                        {"from", 20002},
                                        {"category", 3},
                                        {"title", "午餐投票"},
                                        {"activityOptions", {{{"id", 1}, {"content", "面"}}}}});
    ASSERT_EQ(added.status, 200) << added.body.dump();
    // Reuses the time of the first answer. Six activities came before it and one after, so exactly
    // one is returned.
    const auto fresh = activities(since, 0, -1);
    ASSERT_EQ(fresh->activitys.size(), 1u);
    EXPECT_EQ(fresh->activitys[0].title, "午餐投票");
    EXPECT_EQ(fresh->activitys[0].creatorUniId, "u20002@alpha.tuqora.test");

    // One kind, a count, and groups the user cannot see.
    EXPECT_EQ(activities(0, 0, 9)->activitys.size(), 1u);
    // The group now holds seven activities, and the count cuts the answer to two.
    EXPECT_EQ(activities(0, 2, -1)->activitys.size(), 2u);
    // The refusal comes as a state code inside a normal answer, so the response can still be
    // dereferenced.
    EXPECT_EQ(activities(0, 0, -1, "Qun-9999@alpha.tuqora.test")->stateCode, 111);
}

TEST_F(WorkspaceServiceTest, SpokespersonsSubscribedOrFoundByKeyword) {
    // Operation 1 with an empty keyword lists the subscriptions, while operation 2 searches by
    // keyword.
    const auto query = [&](std::int64_t operation, const std::string& keyword) {
        TqE2eCompletion<TqRespQuerySubscribeSpokesPersons> answer;
        service<TqReqSpokesPerson>()->querySubscribeSpokesPersonsWithOperationType(
            operation, keyword, 20, kAlpha, answer.callback());
        return answer.get();
    };
    const auto subscribed = query(1, "");
    ASSERT_EQ(subscribed->stateCode, 0);
    ASSERT_EQ(subscribed->spokespersons.size(), 1u);
    EXPECT_EQ(subscribed->spokespersons[0].value(), "sp-alpha-news");
    EXPECT_EQ(subscribed->spokespersons[0].isSubscribed, 1);
    EXPECT_EQ(subscribed->spokespersons[0].orgId, 1001u);
    EXPECT_GT(subscribed->serverSynchTime, 0);

    const auto found = query(2, "服务");
    ASSERT_EQ(found->spokespersons.size(), 1u) << "the help desk cannot be searched";
    EXPECT_EQ(found->spokespersons[0].name, "人力资源服务");
    EXPECT_EQ(found->spokespersons[0].descript, "考勤、假期与福利");
    EXPECT_EQ(found->spokespersons[0].isSubscribed, 0);
}

TEST_F(WorkspaceServiceTest, NoticesSynchroniseWithTheUsersPartInEach) {
    const auto sync = [&](std::uint64_t since) {
        TqE2eCompletion<TqRespSynchNotice> answer;
        service<TqReqNotice>()->querySyncNotice(since, kAlpha, answer.callback());
        return answer.get();
    };
    // Takes two domains: the first says where the notice lives, while the asking side stays kAlpha
    // even for a beta notice.
    const auto detail = [&](std::uint64_t noticeId, const std::string& domain) {
        TqE2eCompletion<TqRespQueryNoticeDetail> answer;
        service<TqReqNotice>()->queryNoticeDetail(noticeId, domain, kAlpha, answer.callback());
        return answer.get();
    };
    // The values checked in this test are 0 for a receiver who has not read the notice, -1 for its
    // sender and -2 for someone with no part in it.
    const auto self = [](const TqModelSynchNoticeCmd& command) {
        return command.noticeDetail->noticeEntity->selfMemberStatus;
    };

    // 张伟 receives 3001 (unread) and sent 3002.
    const auto first = sync(0);
    ASSERT_EQ(first->stateCode, 0);
    ASSERT_EQ(first->synchNoticeCmds.size(), 2u);
    EXPECT_EQ(first->synchNoticeCmds[0].action, 0);
    EXPECT_EQ(first->synchNoticeCmds[0].noticeDetail->noticeEntity->noticeUniId,
              "3001@alpha.tuqora.test");
    EXPECT_EQ(self(first->synchNoticeCmds[0]), 0) << "a receiver who has not read it";
    EXPECT_EQ(first->synchNoticeCmds[0].noticeDetail->creatorMember->userUniId,
              "u20002@alpha.tuqora.test");
    EXPECT_EQ(self(first->synchNoticeCmds[1]), -1) << "its sender";
    EXPECT_EQ(first->synchNoticeCmds[1].noticeDetail->noticeEntity->topicList.size(), 1u);
    EXPECT_TRUE(sync(first->serverTime)->synchNoticeCmds.empty());

    // A withdrawn notice comes again as a removal; one the user takes no
    // part in never comes, though its detail answers.
    ASSERT_EQ(server_.control("DELETE", "/notices/3001?domain=alpha.tuqora.test").status, 200);
    const auto added = server_.control("POST", "/notices",
                                       {{"domain", kAlpha},
                                        {"from", 20002},
                                        {"to", {20003}},
                                        {"title", "市场部例会"},
                                        {"content", "周三下午两点"}});
    ASSERT_EQ(added.status, 200) << added.body.dump();
    const auto second = sync(first->serverTime);
    ASSERT_EQ(second->synchNoticeCmds.size(), 1u);
    EXPECT_EQ(second->synchNoticeCmds[0].action, 1);
    EXPECT_GT(second->serverTime, first->serverTime);
    // The id is taken from the control answer, which is why its status is asserted before the body
    // is read.
    const auto stranger = detail(added.body["id"].get<std::uint64_t>(), kAlpha);
    ASSERT_EQ(stranger->stateCode, 0);
    EXPECT_EQ(stranger->noticeDetail->noticeEntity->selfMemberStatus, -2);

    // Another organisation's notice, named by its domain.
    const auto beta = detail(3101, kBeta);
    ASSERT_EQ(beta->stateCode, 0);
    EXPECT_EQ(beta->noticeDetail->noticeEntity->noticeUniId, "3101@beta.tuqora.test");
    EXPECT_EQ(beta->noticeDetail->noticeEntity->selfMemberStatus, 0);
    // Holds only after the DELETE above, as the first sync still delivered 3001.
    EXPECT_EQ(detail(3001, kAlpha)->stateCode, 121) << "withdrawn";
}

TEST_F(WorkspaceServiceTest, TheServerSearchAnswersABlockPerTypeInPages) {
    const auto search = [&](const std::string& keywords, std::vector<std::int32_t> types,
                            std::int64_t start, std::int64_t count) {
        TqE2eCompletion<TqFTSResp> answer;
        service<TqFTSSearcher>()->queryFullTextWithKeyWords(keywords, types, start, count, kAlpha,
                                                            answer.callback());
        return answer.get();
    };

    // Blocks come back in the order of the requested types, and a type with no hits still gets its
    // block. Four types therefore give four blocks, with the empty rich message block at index 2.
    const auto wang = search(
        "王芳",
        {FTSResultModel::kContact, FTSResultModel::kOrgMember, FTSResultModel::kRichMessage, 3}, 0,
        10);
    ASSERT_EQ(wang->stateCode, 0);
    ASSERT_EQ(wang->searchResultList.size(), 4u);
    const auto& contacts = wang->searchResultList[0];
    EXPECT_EQ(contacts.dataType, FTSResultModel::kContact);
    ASSERT_EQ(contacts.contacts.size(), 1u);
    EXPECT_EQ(contacts.contacts[0].contactUniId, "u20003@alpha.tuqora.test");
    const auto& members = wang->searchResultList[1];
    ASSERT_EQ(members.members.size(), 1u);
    // The empty default makes a missing key fail the comparison instead of throwing.
    EXPECT_EQ(members.members[0]->value("userUniId", ""), "u20003@alpha.tuqora.test");
    EXPECT_EQ(wang->searchResultList[2].resultCount(), 0u);
    EXPECT_EQ(wang->searchResultList[3].dataType, 3);

    const auto news = search("新一代", {FTSResultModel::kRichMessage}, 0, 10);
    ASSERT_EQ(news->searchResultList.size(), 1u);
    ASSERT_EQ(news->searchResultList[0].richMessages.size(), 1u);
    EXPECT_EQ(news->searchResultList[0].richMessages[0].link, "https://news.alpha.tuqora.test/1");

    // Pages of members by mobile: each block says where the next starts.
    const auto first = search("1380000", {FTSResultModel::kOrgMember}, 0, 2);
    ASSERT_EQ(first->searchResultList.size(), 1u);
    const auto& page = first->searchResultList[0];
    ASSERT_EQ(page.members.size(), 2u);
    // The count covers all matches, not just this page. With more than two matches, a page of two
    // from 0 gives a nextStart of 2 and leaves something for the second page.
    ASSERT_GT(page.count, 2);
    EXPECT_EQ(page.nextStart, 2);
    const auto second = search("1380000", {FTSResultModel::kOrgMember}, page.nextStart, 2);
    ASSERT_EQ(second->searchResultList.size(), 1u);
    // at(0) throws on an empty second page, which fails the test instead of reading past the end.
    // A different first member shows that the offset was applied.
    EXPECT_NE(second->searchResultList[0].members.at(0)->value("userUniId", ""),
              page.members[0]->value("userUniId", ""));
}

}  // namespace
