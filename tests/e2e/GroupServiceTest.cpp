/*
 * Runs group operations through several logged-in clients and checks a change from different
 * sides: the answer to the one who asked, the pushes the other members hear, and the record the
 * server keeps. The fixture reads that record over the control interface and gathers a
 * synchronisation run into one value, whose server time is the starting point for the next run.
 * Pushes arrive on their own, so tests wait for them or make a round trip before counting.
 * Expected codes follow from the members' roles, so steps that hand over, remove or dismiss stand
 * after those that need the earlier state.
 */
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "TqDB/Base/TqDBQueue.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Group/TqGroupNotifications.h"
#include "TqProtocol/Group/TqReqGroup.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"
#include "support/TqRecordingSyncDelegate.h"

namespace {

using json = nlohmann::ordered_json;

// In 5001: 张伟 (kZhang) owns it, 李娜 (kLi) assists, 王芳 (kWang) is a member.

// The group service over the real connections, against the dev server's
// group area, with several users logged in at once.
class GroupServiceTest : public TqServiceE2eTest {
protected:
    static std::shared_ptr<TqReqGroup> groups(TqE2eServiceClient& client) {
        return client.manager().findService<TqReqGroup>();
    }
    static std::string dialogOf(std::int64_t qunId) {
        return "Qun-" + std::to_string(qunId) + "@" + kAlpha;
    }
    // The server's record of a group, its past members included.
    json serverGroup(std::int64_t qunId) const {
        // The domain is fixed to alpha, so groups of beta need a query of their own, as in the
        // last test.
        return server_
            .control("GET", "/groups?domain=alpha.tuqora.test&qunId=" + std::to_string(qunId))
            .body["qun"];
    }
    // An unknown id gives a null value. Looking up a field in it gives null again, so the caller's
    // comparison with a number or text fails instead of throwing.
    static json serverMember(const json& qun, const std::string& userUniId) {
        for (const auto& member : qun["members"]) {
            if (member["userUniId"] == userUniId) {
                return member;
            }
        }
        return json();
    }
    // A round trip: the acknowledgements the client sent before have arrived.
    static void roundTrip(TqE2eServiceClient& client) {
        TqE2eCompletion<TqRespQueryQunMembers> answer;
        // Group 5002 serves here because all three users belong to it and it outlasts the tests
        // that call this, while 5001 gets dismissed in one of them. Naming one member keeps the
        // answer from carrying all 2,000.
        groups(client)->queryQunMembers({"u20001@alpha.tuqora.test"}, 5002, kAlpha, kAlpha,
                                        answer.callback());
        EXPECT_EQ(answer.get()->stateCode, 0);
    }

    // One run of the synchronisation's group batches from `since`.
    struct SyncRun {
        // The commands of all batches, in the order they arrived.
        std::vector<TqModelSyncGroupCmd> commands;
        std::size_t batches = 0;
        // The time of the last batch; given as the next run's start, it limits that run to what
        // changed afterwards.
        std::uint64_t serverTime = 0;
        // The end code as text: "0" for a completed run, "none" if no end was recorded.
        std::string end;
    };
    SyncRun syncGroups(TqE2eServiceClient& client, std::uint64_t since) {
        auto delegate = std::make_shared<TqRecordingSyncDelegate>();
        auto sync = client.manager().createSyncService();
        sync->setDelegate(delegate);
        LocalSyncTime times;
        times.qun = since;
        // Restricts the run to groups, so the other kinds of data neither add batches nor delay
        // the end.
        TqPtclNotifyBatchSync groupsOnly;
        groupsOnly.synchType = 6;
        EXPECT_TRUE(sync->startNotifyBatchSync(times, kAlpha, groupsOnly));
        // Batches arrive while this waits, so the recorder is read only after the end has been
        // reported; reading earlier could miss the last ones.
        EXPECT_TRUE(waitFor([&] { return delegate->end().has_value(); }));
        SyncRun run;
        run.end = delegate->end().value_or("none");
        for (const auto& batch : delegate->groupBatches()) {
            // Counted before the cast, so a batch of an unexpected type still shows in the count
            // although it adds no commands.
            ++run.batches;
            run.serverTime = static_cast<std::uint64_t>(batch->serverSynchTime);
            if (const auto* typed = dynamic_cast<const TqRespSyncGroup*>(batch.get())) {
                run.commands.insert(run.commands.end(), typed->synchQunCmds.begin(),
                                    typed->synchQunCmds.end());
            }
        }
        return run;
    }
    // The result points into the run's own list, so the run has to be kept in a variable for as
    // long as the pointer is used. A group the run does not mention gives null.
    static const TqModelSyncGroupCmd* command(const SyncRun& run, std::int64_t qunId) {
        for (const auto& c : run.commands) {
            if (static_cast<std::int64_t>(c.serverRecId) == qunId) {
                return &c;
            }
        }
        return nullptr;
    }
    static std::set<std::string> memberIds(const TqModelGroup& group) {
        std::set<std::string> out;
        // A group without a member list counts as empty. A member without an id enters as an empty
        // string, which makes a comparison with the expected set fail.
        for (const auto& m : group.members.value_or(std::vector<TqModelGroupMember>{})) {
            out.insert(m.userUniId.value_or(""));
        }
        return out;
    }
};

TEST_F(GroupServiceTest, OneCreatesAGroupAddsTheOtherWhoHearsOfItAndFindsItInTheNextSync) {
    auto zhang = client(kZhang);
    auto wang = client(kWang);
    // Listening starts before anything is changed, so no push can slip by unheard. The creation
    // push is listened for only to prove that it does not come.
    TqReceived heard;
    heard.listen<TqPtclNotifyCreateQun>(*wang);
    heard.listen<TqPtclNotifAddQunMember>(*wang);

    // 王芳's groups: 研发部 and the organisation's 2,000-member group.
    const auto first = syncGroups(*wang, 0);
    EXPECT_EQ(first.end, "0");
    // Two groups fit into a single batch even though one of them carries 2,000 members, as a batch
    // is measured in groups.
    EXPECT_EQ(first.batches, 1u);
    ASSERT_EQ(first.commands.size(), 2u);
    const auto* everyone = command(first, 5002);
    ASSERT_NE(everyone, nullptr);
    EXPECT_EQ(everyone->action, TqModelSyncGroupCmd::kAdded);
    EXPECT_EQ(everyone->qun.memberCount, 2000);
    ASSERT_EQ(everyone->qun.members->size(), 2000u);
    EXPECT_EQ(everyone->qun.members->back().dialogId, dialogOf(5002));
    EXPECT_TRUE(everyone->qun.members->back().pinyinOfName);

    TqParamGroupCreateQun param;
    param.name = "周末爬山";
    // The creator names only himself, so the new group has one member and the other user can learn
    // of it only when she is added.
    param.userUniIdList = std::vector<std::string>{"u20001@alpha.tuqora.test"};
    TqE2eCompletion<TqRespGroupCreateQun> created;
    groups(*zhang)->createGroupByParam(param, kAlpha, created.callback());
    ASSERT_EQ(created.get()->stateCode, 0) << created.get()->stateDesc.value_or("");
    const TqModelGroup group = *created.get()->qun;
    // New ids start above those of the demo groups, so they cannot collide with 5001 or 6003.
    EXPECT_GT(group.groupId, 7000);
    EXPECT_EQ(group.name, "周末爬山");
    EXPECT_EQ(group.dialogId, dialogOf(group.groupId));
    EXPECT_EQ(group.mode, 3);
    EXPECT_EQ(group.creatorUniId, "u20001@alpha.tuqora.test");
    ASSERT_EQ(group.members->size(), 1u);
    EXPECT_TRUE(group.members->front().isCreator());
    EXPECT_EQ(group.members->front().company, "阿尔法科技");
    EXPECT_EQ(group.members->front().branchPath, "阿尔法科技/研发部/客户端组");

    TqE2eCompletion<TqRespGroupAddMember> added;
    groups(*zhang)->addGroupMembers({"u20003@alpha.tuqora.test"}, std::nullopt, group.groupId,
                                    kAlpha, std::nullopt, kAlpha, added.callback());
    ASSERT_EQ(added.get()->stateCode, 0);
    ASSERT_EQ(added.get()->qunMembers->size(), 1u);
    EXPECT_EQ(added.get()->qunMembers->front().dialogId, dialogOf(group.groupId));

    // Waits until one notification has been fully handled, not merely received, before the
    // recorded pushes are looked at.
    ASSERT_TRUE(waitFor([&] { return wang->notificationsDone() == 1; }));
    EXPECT_TRUE(heard.of<TqPtclNotifyCreateQun>().empty()) << "not a member when it was made";
    const auto pushed = heard.of<TqPtclNotifAddQunMember>();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->qunId, static_cast<std::uint64_t>(group.groupId));
    EXPECT_EQ(pushed[0]->inviterUserUniId, "u20001@alpha.tuqora.test");
    ASSERT_EQ(pushed[0]->qunMembers->size(), 1u);
    EXPECT_EQ(pushed[0]->qunMembers->front().userUniId, "u20003@alpha.tuqora.test");
    EXPECT_EQ(pushed[0]->qunMembers->front().dialogId, dialogOf(group.groupId));
    // The acknowledgement travels separately from the handling. Once this later request is
    // answered, the server has taken in the acknowledgement sent before it and can list it.
    roundTrip(*wang);
    const auto acks = pushesOf(9202);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_TRUE(acks[0]["acknowledged"].get<bool>());
    EXPECT_EQ(acks[0]["acknowledgement"]["stateCode"], 0);

    // The next synchronisation brings the new group alone, with both members.
    const auto next = syncGroups(*wang, first.serverTime);
    ASSERT_EQ(next.commands.size(), 1u);
    EXPECT_EQ(next.commands[0].action, TqModelSyncGroupCmd::kAdded);
    EXPECT_EQ(next.commands[0].qun.groupId, group.groupId);
    EXPECT_EQ(memberIds(next.commands[0].qun),
              (std::set<std::string>{"u20001@alpha.tuqora.test", "u20003@alpha.tuqora.test"}));
    // Equality is allowed, as both runs may fall into the same unit of the server's clock.
    EXPECT_GE(next.serverTime, first.serverTime);
    // Starting from the newest time must give nothing, or a client would be sent the same change
    // at every synchronisation.
    EXPECT_TRUE(syncGroups(*wang, next.serverTime).commands.empty()) << "nothing new since";
}

TEST_F(GroupServiceTest, ARemovedMembersGroupIsMarkedRemovedNotDeleted) {
    auto zhang = client(kZhang);
    auto wang = client(kWang);

    // 王芳's store, filled as the business layer fills it: the synchronised
    // groups with their members, and removals marked on the member rows.
    const auto folder = std::filesystem::path(std::getenv("HOME")) / "wang-store";
    std::filesystem::create_directories(folder);
    auto queue = TqDBQueue::databaseQueueWithPath(folder / "store.db", "key");
    TqDBGroup table(queue);
    queue->inTransaction([&](TqDBConnection& db, bool&) { table.createTable(db); });
    const auto first = syncGroups(*wang, 0);
    // One transaction covers all the rows: group 5002 alone brings 2,000 members.
    ASSERT_TRUE(table.inTransactionCatchException([&](TqDBConnection& db) {
        for (const auto& c : first.commands) {
            table.addGroup(db, c.qun);
            for (const auto& m : c.qun.members.value_or(std::vector<TqModelGroupMember>{})) {
                table.addGroupMember(db, m);
            }
        }
    }));
    // Registered after the groups are stored and before the removal is asked for, so that the push
    // finds a row to mark.
    wang->notifications().registerPtclNotifyBlock<TqPtclNotifyRemoveQunMember>(
        [&](const std::string&, const std::shared_ptr<TqPtclNotifyRemoveQunMember>& removal) {
            // The push names the group by number and domain, while the rows are stored under the
            // dialog id. The id built here must equal the one the synchronisation delivered, or no
            // row would be marked.
            const auto dialogId =
                CoreUtils::dialogIdWithGroupId(removal->qunId, removal->recordDomain.value_or(""));
            for (const auto& user :
                 removal->removedUserUniIds.value_or(std::vector<std::string>{})) {
                table.removeGroupMemberByUserUniId(user, dialogId);
            }
        });

    TqE2eCompletion<TqRespGroupRemoveMember> removed;
    groups(*zhang)->removeGroupMembers({"u20003@alpha.tuqora.test"}, 5001, kAlpha, kAlpha,
                                       removed.callback());
    ASSERT_EQ(removed.get()->stateCode, 0);
    // Once the notification counts as done, the block above has run, and the table can be read
    // without racing it.
    ASSERT_TRUE(waitFor([&] { return wang->notificationsDone() == 1; }));

    // Marked removed on both sides; the group and the row stay.
    const auto qun = serverGroup(5001);
    EXPECT_FALSE(qun["dismissed"].get<bool>());
    EXPECT_EQ(serverMember(qun, "u20003@alpha.tuqora.test")["status"], 1);
    const auto dialogId = dialogOf(5001);
    EXPECT_TRUE(table.getGroupByDialogId(dialogId));
    // The group had three members, and the count leaves out the one marked removed.
    EXPECT_EQ(table.getGroupMemberCount(dialogId), 2);
    // The row is still found by user, and its status of 1 agrees with the server's record.
    EXPECT_EQ(table.allGroupMembersByUserUniId("u20003@alpha.tuqora.test").at(dialogId).status, 1);

    // The synchronisation names the group as gone for 王芳; her messages
    // no longer reach it.
    const auto next = syncGroups(*wang, first.serverTime);
    // Removing a member counts as a change for that member's own synchronisation, which is how a
    // client that missed the push would still learn of it.
    ASSERT_EQ(next.commands.size(), 1u);
    EXPECT_EQ(next.commands[0].action, TqModelSyncGroupCmd::kRemoved);
    // A removal is identified by serverRecId and the domain, so these are what a client has to go
    // by, and not the group data.
    EXPECT_EQ(next.commands[0].serverRecId, 5001u);
    EXPECT_EQ(next.commands[0].recordDomain, kAlpha);
    auto message = TqModelUserMessage::createUserMessageDialogId(dialogId, 1);
    message.message = "还在吗";
    TqE2eCompletion<TqRespSendInstantMessage> refused;
    wang->manager().findService<TqReqUserMessage>()->sendMessage(message, -1, kAlpha,
                                                                 refused.callback());
    // The group still exists in her store, so the message does go out, and it is the server that
    // turns it down.
    EXPECT_EQ(refused.get()->stateCode, 111);
}

TEST_F(GroupServiceTest, EveryOperationChangesTheGroupAndTheOtherMembersHearOfIt) {
    auto zhang = client(kZhang);
    auto li = client(kLi);
    auto wang = client(kWang);
    TqReceived zhangHeard;
    TqReceived liHeard;
    TqReceived wangHeard;
    // All three listen for all five kinds, because the end of the test also checks who did not
    // hear of something.
    for (auto [heard, c] : {std::pair{&zhangHeard, zhang.get()}, std::pair{&liHeard, li.get()},
                            std::pair{&wangHeard, wang.get()}}) {
        heard->listen<TqPtclNotifyMemberExitQun>(*c);
        heard->listen<TqPtclNotifyModifyQun>(*c);
        heard->listen<TqPtclNotifyDismissQun>(*c);
        heard->listen<TqPtclNotifyModifyQunMember>(*c);
        heard->listen<TqPtclNotifyModifyQunMembers>(*c);
    }
    // Waits for the answer and reduces it to its state code, whatever the type of the answer.
    const auto answered = [](auto& completion) {
        const auto answer = completion.get();
        return answer->stateCode;
    };
    auto& service = *groups(*zhang);

    // Mute (9109): the user's own setting, stored; nobody else hears of it.
    TqE2eCompletion<TqRespDataBase> mute;
    groups(*wang)->modifyGroupMute(1, dialogOf(5001), kAlpha, mute.callback());
    EXPECT_EQ(answered(mute), 0);
    EXPECT_EQ(serverMember(serverGroup(5001), "u20003@alpha.tuqora.test")["forbidSmsDown"], 1);

    // The group's data (9105) from a simple copy.
    TqModelGroup changed;
    changed.groupId = 5001;
    changed.name = "研发中心";
    changed.introduction = "新的介绍";
    TqE2eCompletion<TqRespGroupModifyInfo> modify;
    service.ModifyGroupInfo(changed, kAlpha, kAlpha, modify.callback());
    EXPECT_EQ(answered(modify), 0);
    // The push reaches the others independently of the answer to the sender, so it has to be
    // waited for.
    ASSERT_TRUE(waitFor([&] { return wangHeard.of<TqPtclNotifyModifyQun>().size() == 1; }));
    EXPECT_EQ(wangHeard.of<TqPtclNotifyModifyQun>()[0]->qun->name, "研发中心");
    EXPECT_EQ(serverGroup(5001)["introduction"], "新的介绍");

    // Assistants (9110) are the whole set: 王芳 in, 李娜 out.
    TqE2eCompletion<TqRespGroupSetManager> managers;
    // The list replaces the earlier one: before it the assistants are 20002 alone, after it 20003
    // alone, and the one left out becomes a plain member.
    service.setQunManager({"u20003@alpha.tuqora.test"}, 5001, kAlpha, kAlpha, managers.callback());
    EXPECT_EQ(answered(managers), 0);
    auto qun = serverGroup(5001);
    EXPECT_EQ(serverMember(qun, "u20003@alpha.tuqora.test")["roleCode"], "QUN-MANAGER");
    EXPECT_EQ(serverMember(qun, "u20002@alpha.tuqora.test")["roleCode"], "QUN-MEMBER");

    // Silencing (9118), then the members (9112).
    TqE2eCompletion<TqRespGroupGagMembers> gag;
    service.gagQunMembers({"u20002@alpha.tuqora.test"}, 5001, kAlpha, kAlpha, gag.callback());
    EXPECT_EQ(answered(gag), 0);
    TqE2eCompletion<TqRespQueryQunMembers> members;
    // An empty list of ids asks for every member of the group.
    groups(*li)->queryQunMembers({}, 5001, kAlpha, kAlpha, members.callback());
    ASSERT_EQ(members.get()->qunMembers->size(), 3u);
    for (const auto& m : *members.get()->qunMembers) {
        EXPECT_EQ(m.gagged, m.userUniId == "u20002@alpha.tuqora.test" ? 1 : 0);
        EXPECT_EQ(m.dialogId, dialogOf(5001));
    }

    // Groups by id (9123): only the user's own, of this domain.
    TqE2eCompletion<TqRespQueryQunListRequest> list;
    // She belongs to neither 6001 nor 99999, and both are simply left out of the list.
    groups(*li)->queryQunListWithIds({5001, 5002, 6001, 99999}, kAlpha, kAlpha, list.callback());
    ASSERT_TRUE(list.get()->qunList);
    std::vector<std::int64_t> ids;
    for (const auto& g : *list.get()->qunList) {
        ids.push_back(g.groupId);
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5001, 5002}));

    // A message's readers (9130): those whose read position lies past it.
    const auto stored =
        server_.control("GET", "/messages?domain=alpha.tuqora.test&dialog=" + dialogOf(5001))
            .body["messages"];
    // The tenth message from the end is old enough for all the members to have read past it in the
    // demo data. The dialog has to hold at least ten messages for this index.
    const json old = stored[stored.size() - 10];
    TqE2eCompletion<TqRespQueryMessageReadStatusDetail> readers;
    service.queryMessageReadStatusDetail(old["serverId"].get<std::int64_t>(), kAlpha, kAlpha,
                                         readers.callback());
    ASSERT_EQ(readers.get()->stateCode, 0);
    EXPECT_EQ(readers.get()->qunId, 5001);
    std::set<std::string> readBy;
    for (const auto& r : *readers.get()->messageReadRecordList) {
        readBy.insert(r.userUniId.value_or(""));
        EXPECT_GT(r.readTimeInterval, 0);
    }
    std::set<std::string> everyone{"u20001@alpha.tuqora.test", "u20002@alpha.tuqora.test",
                                   "u20003@alpha.tuqora.test"};
    // The author is not among a message's readers, and who wrote this one depends on the demo
    // data, so the name is taken from the message itself.
    everyone.erase(old["sender"].get<std::string>());
    EXPECT_EQ(readBy, everyone) << "everyone but the author";

    // Handing over (9120), leaving (9103) and dismissing (9106).
    TqE2eCompletion<TqRespGroupTransferOwner> transfer;
    // Handing over moves the owner's role to the new one and leaves the old one a plain member,
    // not an assistant, so dismissing below is refused.
    service.transferQunOwner("u20002@alpha.tuqora.test", 5001, kAlpha, kAlpha, transfer.callback());
    EXPECT_EQ(answered(transfer), 0);
    qun = serverGroup(5001);
    EXPECT_EQ(serverMember(qun, "u20002@alpha.tuqora.test")["roleCode"], "QUN-CREATOR");
    EXPECT_EQ(serverMember(qun, "u20001@alpha.tuqora.test")["roleCode"], "QUN-MEMBER");
    EXPECT_EQ(qun["creatorUniId"], "u20002@alpha.tuqora.test");
    TqE2eCompletion<TqRespDataBase> notOwner;
    service.dismissGroup(dialogOf(5001), kAlpha, notOwner.callback());
    EXPECT_EQ(answered(notOwner), 110) << "no longer the owner";
    TqE2eCompletion<TqRespDataBase> leave;
    // She leaves before the group is dismissed, which is why she hears nothing of the dismissal at
    // the end.
    groups(*wang)->exitGroup(dialogOf(5001), kAlpha, leave.callback());
    EXPECT_EQ(answered(leave), 0);
    TqE2eCompletion<TqRespDataBase> dismiss;
    groups(*li)->dismissGroup(dialogOf(5001), kAlpha, dismiss.callback());
    EXPECT_EQ(answered(dismiss), 0);
    EXPECT_TRUE(serverGroup(5001)["dismissed"].get<bool>());
    TqE2eCompletion<TqRespQueryQunMembers> gone;
    // For clients the dismissed group is gone, while the control interface above still shows its
    // record with the dismissed flag.
    service.queryQunMembers({}, 5001, kAlpha, kAlpha, gone.callback());
    EXPECT_EQ(gone.get()->stateCode, 116) << "no such group any more";

    // What the others heard, each push acknowledged once.
    ASSERT_TRUE(waitFor([&] { return liHeard.of<TqPtclNotifyMemberExitQun>().size() == 1; }));
    roundTrip(*li);
    roundTrip(*wang);
    roundTrip(*zhang);
    EXPECT_TRUE(wangHeard.of<TqPtclNotifyModifyQunMember>().empty()) << "a mute is one's own";
    // The three operations that change members' roles or silence them are 9110, 9118 and 9120, and
    // one push follows each. The exit has its own kind.
    EXPECT_EQ(liHeard.of<TqPtclNotifyModifyQunMembers>().size(), 3u)
        << "assistants, silencing, hand-over";
    EXPECT_EQ(liHeard.of<TqPtclNotifyMemberExitQun>()[0]->userUniIds,
              (std::vector<std::string>{"u20003@alpha.tuqora.test"}));
    EXPECT_TRUE(liHeard.of<TqPtclNotifyDismissQun>().empty()) << "the dismisser's own act";
    // Of the three members one had left and one did the dismissing, so a single user remains to be
    // told.
    EXPECT_EQ(zhangHeard.of<TqPtclNotifyDismissQun>().size(), 1u);
    EXPECT_EQ(wangHeard.of<TqPtclNotifyDismissQun>().size(), 0u) << "had left before";
    // An entry appears only when a push with that code is met, so comparing the whole map also
    // proves that 9201, 9202, 9204 and 9207 were not sent.
    std::map<std::uint32_t, int> perCode;
    for (const auto& push : pushes()) {
        const auto code = push["command"].get<std::uint32_t>();
        // Other commands pushed meanwhile are none of this test's business and would upset the
        // tally.
        if (code >= 9201 && code <= 9208) {
            ++perCode[code];
            EXPECT_TRUE(push["acknowledged"].get<bool>()) << code;
            EXPECT_EQ(push["acknowledgements"], 1) << code;
        }
    }
    // zhang's and wang's 9205; li's and wang's three 9208; zhang's and li's
    // 9203; zhang's 9206.
    EXPECT_EQ(perCode, (std::map<std::uint32_t, int>{{9203, 2}, {9205, 2}, {9206, 1}, {9208, 6}}));

    // Asked on a dialog id of no group, the service refuses by itself.
    TqE2eCompletion<TqRespDataBase> notAGroup;
    // This is a user's dialog id, without the "Qun-" form that the group ids have, so no group
    // number can be taken from it.
    groups(*wang)->exitGroup("u20001@alpha.tuqora.test", kAlpha, notAGroup.callback());
    EXPECT_EQ(answered(notAGroup), TqReqGroup::kStateNotGroupDialog);
}

TEST_F(GroupServiceTest, ManyGroupsComeInBatchesOfFiftyUntilTheServerSaysComplete) {
    auto zhang = client(kZhang);
    // With the two demo groups this makes 107, which at 50 to a batch arrive as 50, 50 and 7. One
    // batch would not show that the client goes on asking.
    for (int i = 0; i < 105; ++i) {
        TqParamGroupCreateQun param;
        param.name = "项目组 " + std::to_string(i);
        TqE2eCompletion<TqRespGroupCreateQun> created;
        groups(*zhang)->createGroupByParam(param, kAlpha, created.callback());
        ASSERT_EQ(created.get()->stateCode, 0);
    }
    // Drops the frames recorded while creating, so that those read below belong to the
    // synchronisation.
    server_.control("DELETE", "/frames");
    const auto run = syncGroups(*zhang, 0);
    EXPECT_EQ(run.end, "0");
    EXPECT_EQ(run.batches, 3u);
    std::set<std::uint64_t> seen;
    for (const auto& c : run.commands) {
        // The insertion reports false for an id already in the set, so a group delivered in two
        // batches is caught here. The total below catches one that was skipped.
        EXPECT_TRUE(seen.insert(c.serverRecId).second) << "twice: " << c.serverRecId;
    }
    EXPECT_EQ(seen.size(), 107u) << "the two demo groups and the 105 new ones";
    std::vector<json> requests;
    for (const auto& frame : frames()) {
        // A frame without a command counts as 0 and is passed over.
        if (frame.value("command", 0u) == 4106) {
            requests.push_back(frame["body"]);
        }
    }
    // The client asks once for each batch and stops when told that it has everything; a fourth
    // request would mean that it missed the end.
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& body : requests) {
        EXPECT_EQ(body["batchSize"], 50);
        EXPECT_EQ(body["serverBatchSize"], 1);
    }
}

}  // namespace

// Who may change a group: the server refuses the others with 110 and its
// description, whatever a window offered.
TEST_F(GroupServiceTest, TheServerRefusesWhatTheRolesDoNotAllow) {
    auto zhang = client(kZhang);
    auto li = client(kLi);
    auto wang = client(kWang);
    const std::string zhangId = "u20001@alpha.tuqora.test";
    const std::string liId = "u20002@alpha.tuqora.test";
    const std::string wangId = "u20003@alpha.tuqora.test";
    const std::string guestId = "u21004@beta.tuqora.test";
    const std::string madeUpId = "u900001@alpha.tuqora.test";

    // An open group (maintainType 0) of plain members, besides 5001 (open:
    // 张伟 owns it, 李娜 assists) and 5002 (managers only: 李娜 owns it, the
    // guest from beta assists).
    TqParamGroupCreateQun param;
    param.name = "午饭小组";
    param.userUniIdList = std::vector<std::string>{liId, wangId};
    TqE2eCompletion<TqRespGroupCreateQun> created;
    groups(*zhang)->createGroupByParam(param, kAlpha, created.callback());
    ASSERT_EQ(created.get()->stateCode, 0);
    // The id is given by the server and differs from the demo groups, so it is kept for the table
    // below.
    const std::int64_t open = created.get()->qun->groupId;

    // One attempt: who asks, in which group, whom to remove and the code expected. The clients are
    // only pointed to and must outlive the table.
    struct Removal {
        TqE2eServiceClient* who;
        std::int64_t group;
        std::string member;
        std::int32_t code;
    };
    // The order matters, as the attempts share their groups. The guest's removal by a plain member
    // must be refused before the owner's succeeds, and wang's attempts in 5001 come before she is
    // removed there herself. Those who ask have to be members still at their turn.
    for (const Removal& r : std::vector<Removal>{
             {wang.get(), 5001, liId, 110},       // a member, an assistant
             {wang.get(), 5001, zhangId, 110},    // a member, the owner
             {li.get(), 5001, zhangId, 110},      // an assistant, the owner
             {zhang.get(), 5002, madeUpId, 110},  // a member, managers only
             {wang.get(), 5002, zhangId, 110},    // a member, managers only
             {zhang.get(), 5002, guestId, 110},   // a member, an assistant
             {wang.get(), open, liId, 0},         // a member, open group
             {li.get(), 5002, madeUpId, 0},       // the owner, a member
             {li.get(), 5002, guestId, 0},        // the owner, an assistant
             {li.get(), 5001, wangId, 0},         // an assistant, a member
         }) {
        SCOPED_TRACE(std::to_string(r.group) + " " + r.member);
        TqE2eCompletion<TqRespGroupRemoveMember> removed;
        groups(*r.who)->removeGroupMembers({r.member}, r.group, kAlpha, kAlpha, removed.callback());
        EXPECT_EQ(removed.get()->stateCode, r.code);
        if (r.code == 110) {
            EXPECT_EQ(removed.get()->stateDesc.value_or(""), "无权操作");
        }
        // Checks the record as well as the answer: a refused removal leaves the status at 0, an
        // accepted one sets it to 1.
        EXPECT_EQ(serverMember(serverGroup(r.group), r.member)["status"], r.code == 0 ? 1 : 0);
    }

    // Silencing only by managers; assistants and hand-over only by the owner.
    TqE2eCompletion<TqRespGroupGagMembers> memberGags;
    // In 5002 the owner of 5001 is only a plain member, so it is the role in the group at hand
    // that counts.
    groups(*zhang)->gagQunMembers({wangId}, 5002, kAlpha, kAlpha, memberGags.callback());
    EXPECT_EQ(memberGags.get()->stateCode, 110);
    EXPECT_EQ(memberGags.get()->stateDesc.value_or(""), "无权操作");
    TqE2eCompletion<TqRespGroupGagMembers> assistantGags;
    // The empty list names nobody, so this shows that the assistant's role is accepted without
    // silencing a member.
    groups(*li)->gagQunMembers({}, 5001, kAlpha, kAlpha, assistantGags.callback());
    EXPECT_EQ(assistantGags.get()->stateCode, 0);
    TqE2eCompletion<TqRespGroupSetManager> assistantSets;
    groups(*li)->setQunManager({liId}, 5001, kAlpha, kAlpha, assistantSets.callback());
    EXPECT_EQ(assistantSets.get()->stateCode, 110);
    TqE2eCompletion<TqRespGroupTransferOwner> assistantHands;
    groups(*li)->transferQunOwner(liId, 5001, kAlpha, kAlpha, assistantHands.callback());
    EXPECT_EQ(assistantHands.get()->stateCode, 110);
    // Read after the refusals: neither the owner nor the assistant may have changed, although both
    // requests named a valid member.
    const json qun = serverGroup(5001);
    EXPECT_EQ(qun["creatorUniId"], zhangId);
    EXPECT_EQ(serverMember(qun, liId)["roleCode"], "QUN-MANAGER");
}

// The settings of a group: its data by any member of an open group and by
// managers otherwise, the group-wide switches by managers only (a member's
// copy may carry them unchanged), dismissing by the owner only, leaving by
// anyone but the owner.
TEST_F(GroupServiceTest, TheServerHoldsTheSettingsToTheRoles) {
    auto zhang = client(kZhang);
    auto li = client(kLi);
    auto wang = client(kWang);
    // Fetches the group as the server holds it now. Changes are built on such a copy, so the
    // fields a test does not touch go back with their current values and do not count as changed.
    const auto stored = [&](std::int64_t qunId) {
        TqE2eCompletion<TqRespQueryQunListRequest> list;
        groups(*zhang)->queryQunListWithIds({qunId}, kAlpha, kAlpha, list.callback());
        EXPECT_TRUE(list.get()->qunList && list.get()->qunList->size() == 1u);
        return list.get()->qunList->at(0);
    };
    // Code and description are returned as a pair, so one comparison covers both, and an accepted
    // change must come with no description.
    const auto modify = [&](TqE2eServiceClient& who, const TqModelGroup& group) {
        TqE2eCompletion<TqRespGroupModifyInfo> answer;
        groups(who)->ModifyGroupInfo(group, kAlpha, kAlpha, answer.callback());
        return std::make_pair(answer.get()->stateCode, answer.get()->stateDesc.value_or(""));
    };
    // The types are written out so that both pairs have the same type as the one the helper
    // returns.
    const auto refused = std::make_pair(std::int32_t{110}, std::string("无权操作"));
    const auto accepted = std::make_pair(std::int32_t{0}, std::string());

    // 5001 is open (张伟 owns it, 李娜 assists, 王芳 a member).
    TqModelGroup renamed = stored(5001);
    renamed.name = "研发中心";
    renamed.introduction = "王芳写的简介";
    EXPECT_EQ(modify(*wang, renamed), accepted) << "a member renames an open group";
    EXPECT_EQ(serverGroup(5001)["name"], "研发中心");
    // Goes through the switches by pointer to member. maintainType has to come last: once the
    // assistant turns it from 0 to 1 the group is no longer open, and a member would be refused
    // for that reason rather than for touching a switch.
    for (std::int32_t TqModelGroup::*flag :
         {&TqModelGroup::privacyFlag, &TqModelGroup::locationShareFlag, &TqModelGroup::openFlag,
          &TqModelGroup::confirmFlag, &TqModelGroup::maintainType}) {
        // Fetched anew in every round, since the assistant's accepted flip has just been stored.
        // An older copy would turn the previous switch back along with the new one.
        TqModelGroup flipped = stored(5001);
        // Turns 0 into 1 and anything else into 0, so the value differs from the stored one
        // whatever that was.
        flipped.*flag = flipped.*flag == 0 ? 1 : 0;
        EXPECT_EQ(modify(*wang, flipped), refused) << "a member's switch";
        EXPECT_EQ(modify(*li, flipped), accepted) << "an assistant's switch";
    }
    // 5002 lets only its managers (李娜 owns it) change it.
    TqModelGroup closed = stored(5002);
    // Only the name differs from the stored copy, so the refusal comes from the role and not from
    // a switch.
    closed.name = "改不了";
    EXPECT_EQ(modify(*zhang, closed), refused);
    EXPECT_EQ(modify(*li, closed), accepted);

    TqE2eCompletion<TqRespDataBase> memberDismisses;
    // The refused attempts come first and must leave the group standing. The owner's dismissal is
    // last, as nothing could be tried on the group after it.
    groups(*wang)->dismissGroup(dialogOf(5001), kAlpha, memberDismisses.callback());
    EXPECT_EQ(memberDismisses.get()->stateCode, 110);
    EXPECT_EQ(memberDismisses.get()->stateDesc.value_or(""), "无权操作");
    TqE2eCompletion<TqRespDataBase> assistantDismisses;
    groups(*li)->dismissGroup(dialogOf(5001), kAlpha, assistantDismisses.callback());
    EXPECT_EQ(assistantDismisses.get()->stateCode, 110);
    TqE2eCompletion<TqRespDataBase> ownerLeaves;
    // The owner gets 110 for leaving, whereas the assistant below may go. The owner can end the
    // membership only by handing over or dismissing.
    groups(*zhang)->exitGroup(dialogOf(5001), kAlpha, ownerLeaves.callback());
    EXPECT_EQ(ownerLeaves.get()->stateCode, 110);
    EXPECT_FALSE(serverGroup(5001)["dismissed"].get<bool>());
    TqE2eCompletion<TqRespDataBase> assistantLeaves;
    groups(*li)->exitGroup(dialogOf(5001), kAlpha, assistantLeaves.callback());
    EXPECT_EQ(assistantLeaves.get()->stateCode, 0);
    TqE2eCompletion<TqRespDataBase> ownerDismisses;
    groups(*zhang)->dismissGroup(dialogOf(5001), kAlpha, ownerDismisses.callback());
    EXPECT_EQ(ownerDismisses.get()->stateCode, 0);
    EXPECT_TRUE(serverGroup(5001)["dismissed"].get<bool>());
}

// What the demo groups hold for the group windows: every role, an
// assistant of another organisation, silenced members, members without a
// place in the list, and groups whose count is their record's.
TEST_F(GroupServiceTest, TheDemoGroupsHoldEveryKindOfMember) {
    auto wang = client(kWang);
    TqE2eCompletion<TqRespQueryQunMembers> members;
    // A plain member asks with an empty list and gets all 2,000 members in one answer.
    groups(*wang)->queryQunMembers({}, 5002, kAlpha, kAlpha, members.callback());
    ASSERT_EQ(members.get()->stateCode, 0);
    const auto& all = *members.get()->qunMembers;
    EXPECT_EQ(all.size(), 2000u);
    std::map<std::string, int> roles;
    int silenced = 0;
    int unsequenced = 0;
    for (const auto& m : all) {
        // A role seen for the first time starts at 0, and a member without one is counted under an
        // empty name, which would break the comparison below.
        ++roles[m.roleCode.value_or("")];
        // The field is 0 or 1, so the sum is the number of silenced members.
        silenced += m.gagged;
        // A sequence of 0 stands for a member without a place in the list.
        unsequenced += m.sequence == 0 ? 1 : 0;
        // Belongs to another organisation than the group, so the company shown must be that
        // organisation's and not the group's.
        if (m.userUniId == "u21004@beta.tuqora.test") {
            EXPECT_TRUE(m.isAssistant());
            EXPECT_EQ(m.company, "贝塔贸易");
        }
        if (m.isManager()) {
            EXPECT_EQ(m.gagged, 0) << "managers are never silenced";
        }
    }
    // The numbers add up to the 2,000 members: 1 + 1 + 1998.
    EXPECT_EQ(roles, (std::map<std::string, int>{
                         {"QUN-CREATOR", 1}, {"QUN-MANAGER", 1}, {"QUN-MEMBER", 1998}}));
    EXPECT_EQ(silenced, 3);
    EXPECT_EQ(unsequenced, 3);

    // The same query as the fixture's own, for the other organisation.
    const auto beta = [&](std::int64_t qunId) {
        return server_
            .control("GET", "/groups?domain=beta.tuqora.test&qunId=" + std::to_string(qunId))
            .body["qun"];
    };
    // The two groups are opposites in both settings, so the tests on roles find one group open to
    // changes by members and one kept to its managers.
    EXPECT_EQ(serverGroup(5001)["maintainType"], 0);
    EXPECT_EQ(serverGroup(5001)["openFlag"], 0);
    EXPECT_EQ(serverGroup(5002)["maintainType"], 1);
    EXPECT_EQ(serverGroup(5002)["openFlag"], 1);
    for (const auto& [qunId, mode, count] : {std::tuple{6002, 1, 480}, std::tuple{6003, 2, 1500}}) {
        const json qun = beta(qunId);
        EXPECT_EQ(qun["mode"], mode);
        // Only three member rows exist beside counts of 480 and 1500, so for modes 1 and 2 the
        // count cannot be worked out from the rows.
        EXPECT_EQ(qun["memberCount"], count) << "the record's count";
        EXPECT_EQ(qun["members"].size(), 3u);
    }
    EXPECT_EQ(serverGroup(5001)["memberCount"], 3) << "a group of mode 3 counts its members";
}
