/*
 * Checks how notice records are read and written, how a user's own status in a notice is worked
 * out and merged, and which packets the notice service sends. The first three tests use the models
 * alone: JSON goes through tq::fromJson, or one record is merged into another, and the fields are
 * compared. The last two go through the shared service fixture: a call on service_ leaves a packet
 * in transport_, which is then handed an answer by the packet's index, and the callback's result
 * is examined.
 */
#include "TqProtocol/Notice/TqReqNotice.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqServiceFixture.h"

namespace {

using json = nlohmann::ordered_json;

TEST(TqNoticeModelsTest, ANoticeIsKeyedByItsIdAndDomain) {
    // The text holds decoys: noticeId 99, noticeUniId "x" and selfMemberStatus 4 must not reach
    // the record, since those three are derived on reading.
    const auto notice = tq::fromJson<TqModelNoticeEntity>(json::parse(R"({
        "id": 15, "recordDomain": "alpha.example", "noticeId": 99, "noticeUniId": "x",
        "selfMemberStatus": 4, "title": "放假通知", "readReplyCount": 2,
        "topicList": [{"id": 7, "content": "去哪里？", "voteLimit": 2,
                       "optionList": [{"id": 70, "content": "海边", "resourceMineType": "image/png"},
                                      {"content": "山里"}]}],
        "imageResourceInfoList": [{"resourceId": "img-1", "mimeType": "image/jpeg", "size": 12}],
        "resourceInfoList": [{"resourceId": "doc-1", "fileName": "安排.pdf"}]})"));
    EXPECT_EQ(notice.noticeId, 15u) << "the id is read from \"id\" alone";
    // The key is the id and recordDomain joined by "@", so the "x" in the text loses to 15 and
    // alpha.example.
    EXPECT_EQ(notice.noticeUniId, "15@alpha.example");
    EXPECT_EQ(notice.selfMemberStatus, -1) << "a notice alone says nothing of the user";
    EXPECT_EQ(notice.readReplyCount, 2);
    // The size checks are ASSERTs because the lines after them index the lists, which is undefined
    // for an empty one.
    ASSERT_EQ(notice.topicList.size(), 1u);
    EXPECT_EQ(notice.topicList[0].topicId, 7u);
    ASSERT_EQ(notice.topicList[0].optionList.size(), 2u);
    EXPECT_EQ(notice.topicList[0].optionList[0].optionId, 70u);
    EXPECT_EQ(notice.topicList[0].optionList[0].resourceMineType, "image/png");
    EXPECT_EQ(notice.topicList[0].optionList[1].optionId, 0u) << "no \"id\": 0";
    ASSERT_EQ(notice.imageResourceInfoList.size(), 1u);
    EXPECT_EQ(notice.imageResourceInfoList[0].resourceId, "img-1");
    EXPECT_EQ(notice.imageResourceInfoList[0].size, 12u);
    ASSERT_EQ(notice.resourceInfoList.size(), 1u);
    EXPECT_EQ(notice.resourceInfoList[0].fileName, "安排.pdf");

    const auto written = tq::toJson(notice);
    EXPECT_EQ(written["id"], 15);
    EXPECT_FALSE(written.contains("noticeId")) << "the id travels as \"id\"";
    EXPECT_EQ(written["topicList"][0]["optionList"][0]["id"], 70);

    // A missing id reads as 0 and the key is still built, so two notices lacking both id and
    // domain would share the key "0@".
    const auto bare = tq::fromJson<TqModelNoticeEntity>(json::parse(R"({"title":"无编号"})"));
    EXPECT_EQ(bare.noticeId, 0u);
    EXPECT_EQ(bare.noticeUniId, "0@") << "no domain: an empty one, never a placeholder";
}

TEST(TqNoticeModelsTest, TheUsersPartInADetailSetsTheNoticesSelfStatus) {
    struct Case {
        const char* name;
        const char* self;  // the selfMember member of the detail, or ""
        std::int32_t expected;
    };
    // Three outcomes are covered. A role code that includes NOTICE-RECEIVER passes the member's
    // own status on, even 0 and even beside NOTICE-CREATOR. A missing or empty role, or no self
    // member, gives -2. A role without the receiver part gives -1, although that member has status
    // 3.
    const Case cases[] = {
        {"receiver", R"(,"selfMember":{"id":2,"roleCode":"NOTICE-RECEIVER","status":3})", 3},
        {"receiver and sender",
         R"(,"selfMember":{"id":2,"roleCode":"NOTICE-CREATOR,NOTICE-RECEIVER","status":0})", 0},
        {"no role", R"(,"selfMember":{"id":2,"status":3})", -2},
        {"empty role", R"(,"selfMember":{"id":2,"roleCode":"","status":3})", -2},
        {"no self member", "", -2},
        {"only the sender", R"(,"selfMember":{"id":1,"roleCode":"NOTICE-CREATOR","status":3})", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c.self brings its own leading comma and the last "}" closes the detail, so an empty
        // c.self still leaves valid JSON.
        const auto detail = tq::fromJson<TqModelNoticDetail>(
            json::parse(std::string(R"({"noticeEntity":{"id":15,"recordDomain":"beta.example"},)"
                                    R"("creatorMember":{"id":1,"noticeUniId":"other","noticeId":4,)"
                                    R"("roleCode":"NOTICE-CREATOR"})") +
                        c.self + "}"));
        ASSERT_TRUE(detail.noticeEntity);
        EXPECT_EQ(detail.noticeEntity->selfMemberStatus, c.expected);
        // Both participants belong to the notice, whatever their JSON said.
        ASSERT_TRUE(detail.creatorMember);
        // The creator's text says "other" and 4; both are replaced by the key and id of the
        // enclosing notice.
        EXPECT_EQ(detail.creatorMember->noticeUniId, "15@beta.example");
        EXPECT_EQ(detail.creatorMember->noticeId, 15u);
        EXPECT_TRUE(detail.creatorMember->isCreator());
        EXPECT_FALSE(detail.creatorMember->isReceiver());
        // The "no self member" row has nothing to check here.
        if (detail.selfMember) {
            EXPECT_EQ(detail.selfMember->noticeUniId, "15@beta.example");
            // The name is wrapped in std::string because == on two char pointers would compare
            // addresses, not text.
            EXPECT_EQ(detail.selfMember->memberId,
                      std::string(c.name) == "only the sender" ? 1u : 2u);
        }
    }
}

TEST(TqNoticeModelsTest, AnUpdateTakesCountsAndTimesAndAKnownSelfStatus) {
    TqModelNoticeEntity stored;
    stored.title = "旧标题";
    stored.selfMemberStatus = 1;
    stored.readCount = 9;
    TqModelNoticeEntity newer;
    newer.title = "新标题";
    newer.modifyTime = 5;
    newer.status = 2;
    newer.receiverMemberCount = 10;
    newer.confirmCount = 4;
    newer.replyCount = 3;
    newer.lastReplyTime = 6;
    newer.sortedTime = 7;
    newer.readCount = 8;
    newer.selfMemberStatus = -1;
    // The merge takes selected fields: the title and readCount of the stored record stay, although
    // newer has other values for both.
    stored.updateEntity(newer);
    EXPECT_EQ(stored.title, "旧标题");
    EXPECT_EQ(stored.readCount, 9) << "not among the fields taken";
    EXPECT_EQ(stored.selfMemberStatus, 1) << "-1 does not know the user's state";
    // None of these seven fields was set on stored beforehand, so the values 5, 2, 10, 4, 3, 6 and
    // 7 can have come from newer alone.
    EXPECT_EQ(
        std::tuple(stored.modifyTime, stored.status, stored.receiverMemberCount,
                   stored.confirmCount, stored.replyCount, stored.lastReplyTime, stored.sortedTime),
        std::tuple(5u, 2, 10, 4, 3, 6u, 7u));
    // Unlike -1, -2 is a definite state, the one a detail gives a user without a role in the
    // notice, so it replaces the stored 1.
    newer.selfMemberStatus = -2;
    stored.updateEntity(newer);
    EXPECT_EQ(stored.selfMemberStatus, -2);
}

class TqReqNoticeTest : public TqServiceFixture<TqReqNotice> {};

TEST_F(TqReqNoticeTest, EachOperationSendsItsPacketAndAnswersWithItsClass) {
    using F = TqReqNoticeTest;
    // A row holds a label, the call, the packet's type number, its own body fields, the class name
    // of the answer and, at the end, a record domain where one is expected that differs from the
    // default.
    const std::vector<Operation> operations = {
        {"sync",
         [](auto& s, auto& org, F::Done d) {
             s.querySyncNotice(1700000000000, org, F::forward<TqRespSynchNotice>(d));
         },
         3002102, R"("lastQueryTime":1700000000000)", "TqRespSynchNotice"},
        {"detail of another organisation's notice",
         [](auto& s, auto& org, F::Done d) {
             // The largest unsigned 64-bit value: a detour through a signed integer would turn it
             // into -1, and a double would round it.
             s.queryNoticeDetail(18446744073709551615u, "beta.example", org,
                                 F::forward<TqRespQueryNoticeDetail>(d));
         },
         3002103, R"("noticeId":18446744073709551615)", "TqRespQueryNoticeDetail", "beta.example"},
        {"detail without a notice domain",
         [](auto& s, auto& org, F::Done d) {
             // With an empty notice domain the row names no domain of its own, just like a query
             // about the asked organisation.
             s.queryNoticeDetail(15, "", org, F::forward<TqRespQueryNoticeDetail>(d));
         },
         3002103, R"("noticeId":15)", "TqRespQueryNoticeDetail"},
    };
    expectEachSendsItsPacket(operations);
    expectEachAnswersMinus13WithoutARoute(operations);
}

TEST_F(TqReqNoticeTest, TheSynchronisationAnswerCarriesDetailsReadByTheirRules) {
    TqAnswer<TqRespSynchNotice> answer;
    service_->querySyncNotice(0, kAlpha, answer.callback());
    // Index 0 is the first packet sent. The second command has no noticeDetail, to show that it is
    // still kept in the list.
    transport_->answer(0, json::parse(R"({"stateCode":0,"serverTime":1700000000999,)"
                                      R"("synchNoticeCmds":[{"action":1,"noticeDetail":{)"
                                      R"("noticeEntity":{"id":3,"recordDomain":"alpha.example"},)"
                                      R"("selfMember":{"id":8,"roleCode":"NOTICE-RECEIVER",)"
                                      R"("status":0}}},{"action":0}]})"));
    const auto response = answer.get();
    EXPECT_EQ(response->serverTime, 1700000000999u);
    ASSERT_EQ(response->synchNoticeCmds.size(), 2u);
    const auto& first = response->synchNoticeCmds[0];
    EXPECT_EQ(first.action, 1);
    // && stops at a missing detail, so noticeEntity is not looked up through nothing.
    ASSERT_TRUE(first.noticeDetail && first.noticeDetail->noticeEntity);
    // A detail nested in a command follows the same role rule as one read by itself: a receiver
    // with status 0 gives 0, not -1 or -2.
    EXPECT_EQ(first.noticeDetail->noticeEntity->selfMemberStatus, 0);
    EXPECT_EQ(first.noticeDetail->selfMember->noticeUniId, "3@alpha.example");
    EXPECT_FALSE(response->synchNoticeCmds[1].noticeDetail);
}

}  // namespace
