/*
 * Has the server push group notifications to one connected client, and checks the rows they leave
 * in the group table and the notifications they post; a second test does the same for a query of
 * the group list. push() returns only after the client has handled the command and the expected
 * posts have arrived, so a check after it reads settled rows. The organisation's session is filled
 * in by hand, which opens the store without the account bus.
 */
#include <cstdlib>
#include <optional>

#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "support/TqEventLog.h"
#include "support/TqTestMainLoop.h"

namespace {

using json = nlohmann::ordered_json;

// 王芳 (kWang) is in 5001 and 5002.
constexpr std::int64_t kWangId = 20003;

// The group bus of 王芳's client over the real connection to the dev
// server, with her store open: what the server pushes and answers reaches
// her tables and her windows' notifications.
class BusinessGroupTest : public TqServiceE2eTest {
protected:
    void SetUp() override {
        TqServiceE2eTest::SetUp();
        wang_ = client(kWang);
        // XDG_DATA_HOME has to be set before the test runs, since getenv() gives null for an unset
        // variable.
        platMgr_ =
            std::make_unique<TqPlatMgr>(TqUserDefaults::standard(), std::getenv("XDG_DATA_HOME"));
        platMgr_->setLoginMobile(kWang);
        auto alpha = profile(kAlpha, true);
        // The session goes onto the profile before the platform is created from it, with the same
        // user id that the bus is given below.
        TqOrgSession session;
        session.userUniId = "u20003@alpha.tuqora.test";
        alpha->setSession(session);
        platform_ = platMgr_->createPlatformWithOrg(alpha);
        ASSERT_TRUE(platform_);
        platform_->afterPlatformLogin();
        // A plain pointer obtained from platform_, which the fixture holds for the whole test;
        // nothing here deletes it.
        groups_ = platform_->dbWithClass<TqDBGroup>();
        ASSERT_TRUE(groups_);
        bus_ = std::make_unique<TqGroupBus>(wang_->manager(), *platMgr_, [](const std::string&) {
            return "u20003@alpha.tuqora.test";
        });
        // The log starts last, so posts made during the set-up are not counted.
        posted_.emplace(std::string(kAlpha));
    }
    void TearDown() override {
        // The log and the bus go before the client, because the bus was built on the client's
        // manager. The platform and its manager are left to the destructor, which releases
        // platform_ first, as it is declared later.
        posted_.reset();
        bus_.reset();
        wang_.reset();
        TqServiceE2eTest::TearDown();
    }

    static std::string dialogOf(std::int64_t qunId) {
        return "Qun-" + std::to_string(qunId) + "@" + kAlpha;
    }
    // The server pushes the notification to 王芳's connection; waits until
    // her client has handled it and its posts have arrived.
    void push(std::uint32_t command, json body, std::size_t posts = 1) {
        // Both marks are taken before the request, since the client may have handled the push by
        // the time control() returns. Counts are relative: before 9205 there are 4 posts, and with
        // posts = 2 the wait is for 6.
        const int done = wang_->notificationsDone();
        const std::size_t expected = posted_->size() + posts;
        const auto reply = server_.control("POST", "/push",
                                           {{"command", command},
                                            {"body", std::move(body)},
                                            {"userId", kWangId},
                                            {"domain", kAlpha}});
        // A failed ASSERT ends push() only; the test that called it goes on to its next line.
        ASSERT_EQ(reply.status, 200) << command;
        ASSERT_TRUE(waitFor([&] { return wang_->notificationsDone() > done; })) << command;
        // A surplus post passes here, because the condition is "at least"; the full list of names
        // at the end of the test catches it.
        ASSERT_TRUE(TqTestMainLoop::shared().runUntil([&] { return posted_->size() >= expected; }))
            << command;
    }
    std::int32_t status(const std::string& userUniId, std::int64_t qunId) {
        // 0 is a member of the group, 1 one who has left or was removed, and -1 means that there
        // is no row at all.
        auto m = groups_->getGroupMemberByUserUniId(userUniId, dialogOf(qunId));
        return m ? m->status : -1;
    }
    static json member(const std::string& userUniId, std::int64_t qunId) {
        return {{"userUniId", userUniId},
                {"name", userUniId},
                {"qunId", qunId},
                {"recordDomain", kAlpha},
                {"dialogId", dialogOf(qunId)}};
    }

    std::unique_ptr<TqE2eServiceClient> wang_;
    std::unique_ptr<TqPlatMgr> platMgr_;
    std::shared_ptr<TqPlatform> platform_;
    TqDBGroup* groups_ = nullptr;
    std::unique_ptr<TqGroupBus> bus_;
    std::optional<TqEventLog> posted_;
};

TEST_F(BusinessGroupTest, PushesFromTheServerUpdateTheRowsAndPostInOrder) {
    const std::int64_t id = 7100;
    json qun = {{"id", id},
                {"dialogId", dialogOf(id)},
                {"recordDomain", kAlpha},
                {"name", "周末爬山"},
                {"mode", 3},
                {"members",
                 {member("u20001@alpha.tuqora.test", id), member("u20003@alpha.tuqora.test", id)}}};
    push(9201, {{"qun", qun}});
    EXPECT_TRUE(groups_->getGroupInfoByDialogId(dialogOf(id)));
    push(9202, {{"qunId", id},
                {"recordDomain", kAlpha},
                {"qunMembers", {member("u20002@alpha.tuqora.test", id)}}});
    EXPECT_EQ(status("u20002@alpha.tuqora.test", id), 0);
    push(9203,
         {{"qunId", id}, {"recordDomain", kAlpha}, {"userUniIds", {"u20002@alpha.tuqora.test"}}});
    // The member who left keeps a row with status 1; a deleted row would give -1.
    EXPECT_EQ(status("u20002@alpha.tuqora.test", id), 1);
    push(9204, {{"qunId", id},
                {"recordDomain", kAlpha},
                {"removedUserUniIds", {"u20001@alpha.tuqora.test"}}});
    EXPECT_EQ(status("u20001@alpha.tuqora.test", id), 1);
    qun["name"] = "周日爬山";
    // Without the member list the update carries the group's own fields only.
    qun.erase("members");
    // This is the one push here with two posts, one for the conversation and one for the group.
    push(9205, {{"qun", qun}}, 2);
    EXPECT_EQ(groups_->getGroupInfoByDialogId(dialogOf(id))->name, "周日爬山");
    // 9207 takes a single object under qunMember, while 9208 takes an array under qunMembers. Each
    // turns the existing row of someone who had left back from 1 to 0.
    push(9207, {{"qunId", id},
                {"recordDomain", kAlpha},
                {"qunMember", member("u20001@alpha.tuqora.test", id)}});
    EXPECT_EQ(status("u20001@alpha.tuqora.test", id), 0);
    push(9208, {{"qunId", id},
                {"recordDomain", kAlpha},
                {"qunMembers", {member("u20002@alpha.tuqora.test", id)}}});
    EXPECT_EQ(status("u20002@alpha.tuqora.test", id), 0);
    push(9206, {{"qunId", id}, {"recordDomain", kAlpha}});
    EXPECT_FALSE(groups_->getGroupInfoByDialogId(dialogOf(id)));
    // Removing the group also clears the rows of those who had left, which this getter would still
    // return.
    EXPECT_TRUE(groups_->getGroupMembersByDialogIdIncludeDeleted(dialogOf(id)).empty());

    // Eight pushes give nine posts, since 9205 gives two. The order is that of the pushes, with
    // 9206 last.
    EXPECT_EQ(posted_->names(),
              (std::vector<std::string>{
                  "NFCUpdateConversation", "NFCModifyGroupMembers", "NFCModifyGroupMembers",
                  "NFCModifyGroupMembers", "NFCUpdateConversation", "NFCUpdateGroup",
                  "NFCModifyGroupMembers", "NFCModifyGroupMembers", "NFCRemoveConversation"}));
}

TEST_F(BusinessGroupTest, AGroupTheServerNoLongerListsIsRemovedAndTheOthersStored) {
    // 5999 was stored once; the server keeps no such group for her.
    TqModelGroup gone;
    gone.groupId = 5999;
    gone.dialogId = dialogOf(5999);
    gone.recordDomain = kAlpha;
    // Stored directly, so that the query below has a local group to remove.
    bus_->store().dealAddGroups({gone}, kAlpha);

    std::shared_ptr<TqRespQueryQunListRequest> answer;
    bus_->queryQunListWithDialogIds(
        {dialogOf(5001), dialogOf(5999)},
        std::make_shared<LocalOrganization>(profile(kAlpha, true)),
        [&](std::shared_ptr<TqRespQueryQunListRequest> r) { answer = std::move(r); });
    ASSERT_TRUE(TqTestMainLoop::shared().runUntil([&] { return answer != nullptr; }));
    ASSERT_EQ(answer->stateCode, 0);
    // Two groups were asked for and one came back; the absence of 5999 from the answer is what
    // removes it from the store.
    ASSERT_EQ(answer->qunList->size(), 1u);
    EXPECT_EQ(answer->qunList->front().groupId, 5001);
    // The test never stored 5001 itself, so this row shows that the answer was written to the
    // table.
    const auto stored = groups_->getGroupInfoByDialogId(dialogOf(5001));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "研发部");
    EXPECT_FALSE(groups_->getGroupInfoByDialogId(dialogOf(5999)));
}

}  // namespace
