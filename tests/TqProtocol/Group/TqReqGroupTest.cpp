/*
 * Checks the group request service from both sides: the packets its calls produce and the models
 * its answers and notifications become. A table of operations pairs each call with the command
 * number, body text, answer class and domain expected of it, and two tests run that table through
 * the shared fixture. The other tests use the fixture's transport_ directly, which records what is
 * sent and replies either by the index of a sent request or through a responder function. Incoming
 * notifications go through dispatch_ to blocks registered on the manager, and a last test runs
 * whole synchronisations against scripted answers.
 */
#include "TqProtocol/Group/TqReqGroup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Group/TqGroupNotifications.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqLogCapture.h"
#include "support/TqRecordingSyncDelegate.h"
#include "support/TqServiceFixture.h"

namespace {

using json = nlohmann::ordered_json;

class TqReqGroupTest : public TqServiceFixture<TqReqGroup> {
protected:
    // Builds the rows: a name, the call, the command number, a piece of the body, the answer class
    // name and a domain. The body pieces have no outer braces, so they are text and not JSON
    // documents, and the order of their fields matters. The domain is "corp.example" in the rows
    // whose call names it, in the dialog id or as an argument, and kGroupAlpha in the rest.
    static std::vector<Operation> operations();
};

using GroupOperation = TqReqGroupTest::Operation;
using GroupDone = TqReqGroupTest::Done;
// The service calls take callbacks of different response types, while a row has only the one
// GroupDone type. Naming the response class here adapts the one to the other, so that all
// operations fit in a single table.
template <class Response>
TqRespCallback<Response> forwardGroup(GroupDone done) {
    return TqReqGroupTest::forward<Response>(std::move(done));
}
constexpr const char* kGroupAlpha = TqReqGroupTest::kAlpha;

std::vector<GroupOperation> TqReqGroupTest::operations() {
    // Only the name, the users and the invited groups are set. The "create" row therefore also
    // pins the values sent for untouched fields: 3 for mode and 0 for accountType, vipFlag,
    // vipCapacity, creatorRole and qunType.
    TqParamGroupCreateQun create;
    create.name = "新群";
    create.userUniIdList = std::vector<std::string>{"u20001", "u20002"};
    TqModelQunInvitedGroup unit;
    unit.groupId = 4;
    unit.type = 2;
    unit.name = "客户端组";
    create.invitedGroups = std::vector{unit};
    TqModelGroup changed;
    changed.groupId = 5001;
    changed.name = "研发";
    changed.dialogId = "Qun-5001@corp.example";
    changed.mode = 3;
    // The expected text comes from the model's own serialisation, so the "modify" row checks that
    // the whole model is placed under "qun", not how its single fields are spelled. The same holds
    // for unitJson in the "create" and "add" rows.
    const std::string changedJson = changed.packJsonData().dump();
    const std::string unitJson = tq::toJson(unit).dump();
    return {
        {"sync",
         [](auto& s, auto& org, GroupDone d) {
             // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through floating
             // point would send 9007199254740992 and fail the row. The serverBatchSize of 1 is not
             // among the arguments, yet it is expected in the body.
             s.querySyncGroup(1700000000000, 50, 1700000000001, 9007199254740993, org,
                              forwardGroup<TqRespSyncGroup>(d));
         },
         4106,
         R"("lastSynchTime":1700000000000,"batchSize":50,"synchBeginTime":1700000000001,)"
         R"("maxServerRecId":9007199254740993,"serverBatchSize":1)",
         "TqRespSyncGroup", kGroupAlpha},
        {"mute",
         [](auto& s, auto& org, GroupDone d) {
             // The dialog id is taken apart: the digits between "Qun-" and "@" become the number
             // 12345, and the rest is the domain of the row. The mute value goes in as the integer
             // 0 but is expected as the string "0".
             s.modifyGroupMute(0, "Qun-12345@corp.example", org, forwardGroup<TqRespDataBase>(d));
         },
         9109, R"("qunId":12345,"dataItemList":[{"itemName":"mute","itemValue":"0"}])",
         "TqRespDataBase", "corp.example"},
        {"dismiss",
         [](auto& s, auto& org, GroupDone d) {
             s.dismissGroup("Qun-88@corp.example", org, forwardGroup<TqRespDataBase>(d));
         },
         9106, R"("qunId":88)", "TqRespDataBase", "corp.example"},
        {"exit",
         [](auto& s, auto& org, GroupDone d) {
             // A dialog id without an "@" part is still accepted: it gives qunId 89, and the
             // expected domain falls back to kGroupAlpha.
             s.exitGroup("Qun-89", org, forwardGroup<TqRespDataBase>(d));
         },
         9103, R"("qunId":89)", "TqRespDataBase", kGroupAlpha},
        {"create",
         [create](auto& s, auto& org, GroupDone d) {
             // The parameter is captured by value because the rows are returned and called after
             // this function's locals are gone; a reference capture would dangle. The "add" and
             // "modify" rows copy their models for the same reason.
             s.createGroupByParam(create, org, forwardGroup<TqRespGroupCreateQun>(d));
         },
         9101,
         R"("name":"新群","accountType":0,"vipFlag":0,"vipCapacity":0,"mode":3,"creatorRole":0,)"
         R"("qunType":0,"invitedGroups":[)" +
             unitJson + R"(],"userUniIdList":["u20001","u20002"])",
         "TqRespGroupCreateQun", kGroupAlpha},
        {"add",
         [unit](auto& s, auto& org, GroupDone d) {
             s.addGroupMembers({"u20003"}, std::vector{unit}, 5001, "corp.example", std::nullopt,
                               org, forwardGroup<TqRespGroupAddMember>(d));
         },
         9102, R"("qunId":5001,"userUniIdList":["u20003"],"invitedGroups":[)" + unitJson + "]",
         "TqRespGroupAddMember", "corp.example"},
        {"remove",
         [](auto& s, auto& org, GroupDone d) {
             // Both ids must appear in the order given, since the expected text fixes the order of
             // the array.
             s.removeGroupMembers({"u20002", "u20003"}, 5001, "corp.example", org,
                                  forwardGroup<TqRespGroupRemoveMember>(d));
         },
         9104, R"("qunId":5001,"userUniIdList":["u20002","u20003"])", "TqRespGroupRemoveMember",
         "corp.example"},
        {"modify",
         [changed](auto& s, auto& org, GroupDone d) {
             s.ModifyGroupInfo(changed, "corp.example", org,
                               forwardGroup<TqRespGroupModifyInfo>(d));
         },
         9105, R"("qun":)" + changedJson, "TqRespGroupModifyInfo", "corp.example"},
        {"members",
         [](auto& s, auto& org, GroupDone d) {
             // Two empty inputs at once: the empty user list must be sent as [] and not left out,
             // and the empty domain gives kGroupAlpha.
             s.queryQunMembers({}, 5001, "", org, forwardGroup<TqRespQueryQunMembers>(d));
         },
         9112, R"("qunId":5001,"userUniIdList":[])", "TqRespQueryQunMembers", kGroupAlpha},
        {"assistants",
         [](auto& s, auto& org, GroupDone d) {
             s.setQunManager({"u20002"}, 5001, "corp.example", org,
                             forwardGroup<TqRespGroupSetManager>(d));
         },
         9110, R"("qunId":5001,"userUniIdList":["u20002"])", "TqRespGroupSetManager",
         "corp.example"},
        {"gag",
         [](auto& s, auto& org, GroupDone d) {
             // The members travel as qunMemberUserUniIdList here, while the other rows with a list
             // of users call it userUniIdList.
             s.gagQunMembers({"u20003"}, 5001, "corp.example", org,
                             forwardGroup<TqRespGroupGagMembers>(d));
         },
         9118, R"("qunId":5001,"qunMemberUserUniIdList":["u20003"])", "TqRespGroupGagMembers",
         "corp.example"},
        {"transfer",
         [](auto& s, auto& org, GroupDone d) {
             s.transferQunOwner("u20002", 5001, "corp.example", org,
                                forwardGroup<TqRespGroupTransferOwner>(d));
         },
         9120, R"("qunId":5001,"newOwnerUserUniId":"u20002")", "TqRespGroupTransferOwner",
         "corp.example"},
        {"readers",
         [](auto& s, auto& org, GroupDone d) {
             // Again 2^53 + 1, so that a message id which loses its last digit on the way is
             // noticed.
             s.queryMessageReadStatusDetail(9007199254740993, "corp.example", org,
                                            forwardGroup<TqRespQueryMessageReadStatusDetail>(d));
         },
         9130, R"("userMessageId":9007199254740993)", "TqRespQueryMessageReadStatusDetail",
         "corp.example"},
        {"list",
         [](auto& s, auto& org, GroupDone d) {
             // The call passes only the ids. The fields baseQunId, count, direction and type are
             // still expected, each as 0.
             s.queryQunListWithIds({5001, 5002}, "corp.example", org,
                                   forwardGroup<TqRespQueryQunListRequest>(d));
         },
         9123, R"("qunIdList":[5001,5002],"baseQunId":0,"count":0,"direction":0,"type":0)",
         "TqRespQueryQunListRequest", "corp.example"},
    };
}

TEST_F(TqReqGroupTest, EachOperationSendsItsOnePacketAndAnswersWithItsClass) {
    const auto ops = operations();
    // Whoever adds or drops a row has to change this number too, so an operation cannot leave the
    // table unnoticed.
    ASSERT_EQ(ops.size(), 14u);
    expectEachSendsItsPacket(ops);
}

TEST_F(TqReqGroupTest, WithoutARouteEachOperationAnswersMinus13AtOnce) {
    expectEachAnswersMinus13WithoutARoute(operations());
}

TEST_F(TqReqGroupTest, ADialogIdOfNoGroupIsRefusedHereAndNothingIsSent) {
    using Call = std::function<void(const std::string&, TqRespCallback<TqRespDataBase>)>;
    // These are the operations in the table that take a dialog id instead of a numeric group id,
    // so they have to parse it before they can build a request.
    const std::pair<const char*, Call> calls[] = {
        {"mute", [&](auto& id, auto cb) { service_->modifyGroupMute(1, id, kGroupAlpha, cb); }},
        {"dismiss", [&](auto& id, auto cb) { service_->dismissGroup(id, kGroupAlpha, cb); }},
        {"exit", [&](auto& id, auto cb) { service_->exitGroup(id, kGroupAlpha, cb); }},
    };
    // Counts the refusals: three operations with four ids each must log one error apiece, which
    // makes the 12 checked at the end.
    TqLogCapture log;
    for (const auto& [name, call] : calls) {
        // Each id fails in its own way: no "Qun-" prefix, no digits before the "@", a letter where
        // the digits belong, and no text at all.
        for (const char* dialogId : {"u20002", "Qun-@corp.example", "Qun-x@corp.example", ""}) {
            SCOPED_TRACE(std::string(name) + " " + dialogId);
            TqAnswer<TqRespDataBase> answer;
            call(dialogId, answer.callback());
            // Checked directly after the call with no wait, because the refusal has to arrive
            // inside the call itself. It is an ASSERT since the lines below dereference the
            // answer.
            ASSERT_TRUE(answer.answered());
            EXPECT_TRUE(answer.onCallerThread());
            EXPECT_EQ(answer.get()->stateCode, TqReqGroup::kStateNotGroupDialog);
            EXPECT_EQ(answer.get()->stateDesc, "不是群会话");
        }
    }
    EXPECT_TRUE(transport_->sent().empty());
    EXPECT_EQ(log.errors().size(), 12u);
}

TEST_F(TqReqGroupTest, AnswersAreReadIntoTheirModels) {
    TqAnswer<TqRespGroupAddMember> added;
    TqAnswer<TqRespGroupAddMember> addedNone;
    TqAnswer<TqRespGroupCreateQun> created;
    TqAnswer<TqRespQueryMessageReadStatusDetail> readers;
    TqAnswer<TqRespQueryQunListRequest> list;
    TqAnswer<TqRespSyncGroup> batch;
    // All six requests go out before the first reply. The transport's answers are addressed by the
    // index of the sent request, so the order of these calls fixes the numbers 0 to 5 below; a
    // call inserted here shifts them.
    service_->addGroupMembers({"u1"}, std::nullopt, 7, "d", std::nullopt, kGroupAlpha,
                              added.callback());
    service_->addGroupMembers({"u1"}, std::nullopt, 7, "d", std::nullopt, kGroupAlpha,
                              addedNone.callback());
    service_->createGroupByParam({}, kGroupAlpha, created.callback());
    service_->queryMessageReadStatusDetail(3, "d", kGroupAlpha, readers.callback());
    service_->queryQunListWithIds({7}, "d", kGroupAlpha, list.callback());
    service_->querySyncGroup(0, 50, 0, 0, kGroupAlpha, batch.callback());

    // Starts only after the requests are out, so it holds what is logged while the answers are
    // read.
    TqLogCapture log;
    // The first member names no group of its own and takes 7 and "d" from the answer, giving
    // "Qun-7@d". The second brings qunId 7 and domain "e" and keeps them, giving "Qun-7@e". The
    // field "ignored" shows that unknown fields do no harm.
    transport_->answer(0, json::parse(R"({"stateCode":0,"qunId":7,"recordDomain":"d",)"
                                      R"("ignored":1,"qunMembers":[{"name":"张伟"},)"
                                      R"({"name":"李娜","qunId":7,"recordDomain":"e"}]})"));
    // An empty member array is read as no list at all, and the missing recordDomain stays unset
    // instead of becoming an empty string.
    transport_->answer(1, json::parse(R"({"stateCode":0,"qunId":7,"qunMembers":[]})"));
    // Here the member's dialog id comes from the dialogId of the group around it.
    transport_->answer(2, json::parse(R"({"stateCode":0,"qun":{"id":9,"dialogId":"Qun-9@d",)"
                                      R"("members":[{"name":"x"}]}})"));
    // The records use the generic names itemName and itemValue, which are read as the user id and
    // the read time. The empty object must stay in the list as a record with unset fields, so the
    // size is 2 and not 1.
    transport_->answer(3, json::parse(R"({"stateCode":0,"qunId":7,"messageReadRecordList":[)"
                                      R"({"itemName":"u2","itemValue":1700000000123},{}]})"));
    // Both "id" and "groupId" are present with different values; the model's groupId must be the 7
    // from "id".
    transport_->answer(4, json::parse(R"({"stateCode":0,"qunList":[{"id":7,"groupId":1}]})"));
    // The first command has no group and the second no serverRecId, so a command must be readable
    // with either part missing.
    transport_->answer(5, json::parse(R"({"stateCode":0,"serverSynchTime":99,)"
                                      R"("lastSynchTimeServer":5,"serverBatchSize":1,)"
                                      R"("synchComplete":1,"synchQunCmds":[)"
                                      R"({"action":1,"serverRecId":3,"recordDomain":"d"},)"
                                      R"({"action":0,"qun":{"id":4}}]})"));

    const auto add = added.get();
    EXPECT_EQ(add->qunId, 7u);
    EXPECT_EQ(add->recordDomain, "d");
    ASSERT_TRUE(add->qunMembers);
    ASSERT_EQ(add->qunMembers->size(), 2u);
    EXPECT_EQ((*add->qunMembers)[0].dialogId, "Qun-7@d");
    // The answer carries only the name 张伟. The full spelling and the initials, joined by a comma,
    // are derived while the member is read.
    EXPECT_EQ((*add->qunMembers)[0].pinyinOfName, "zhangwei,zw");
    EXPECT_EQ((*add->qunMembers)[1].dialogId, "Qun-7@e") << "its own group's";
    EXPECT_EQ(addedNone.get()->qunMembers, std::nullopt);
    EXPECT_EQ(addedNone.get()->recordDomain, std::nullopt);

    const auto group = created.get();
    ASSERT_TRUE(group->qun);
    EXPECT_EQ(group->qun->groupId, 9);
    EXPECT_EQ(group->qun->members->at(0).dialogId, "Qun-9@d");

    const auto read = readers.get();
    EXPECT_EQ(read->qunId, 7);
    ASSERT_TRUE(read->messageReadRecordList);
    ASSERT_EQ(read->messageReadRecordList->size(), 2u);
    EXPECT_EQ(read->messageReadRecordList->at(0).userUniId, "u2");
    EXPECT_EQ(read->messageReadRecordList->at(0).readTimeInterval, 1700000000123);
    EXPECT_EQ(read->messageReadRecordList->at(1).userUniId, std::nullopt);

    EXPECT_EQ(list.get()->qunList->at(0).groupId, 7);

    const auto sync = batch.get();
    EXPECT_EQ(sync->synchQunCmdCount(), 2u);
    EXPECT_EQ(sync->serverSynchTime, 99);
    EXPECT_EQ(sync->lastSynchTimeServer, 5);
    EXPECT_EQ(sync->synchComplete, 1);
    EXPECT_EQ(sync->synchQunCmds[0].action, 1);
    EXPECT_EQ(sync->synchQunCmds[0].serverRecId, 3u);
    EXPECT_EQ(sync->synchQunCmds[1].qun.groupId, 4);

    // The answers are read on the protocol-response queue, in any order.
    EXPECT_THAT(log.errors(),
                testing::UnorderedElementsAre("addmember dialogId:Qun-7@d, member:张伟",
                                              "group model dialogId:Qun-9@d, member:x"));
}

// Each registered block turns its notification into one line of text starting with the code, so a
// single vector shows which block ran, in what order, and what the model held.
TEST_F(TqReqGroupTest, NotificationsAreReadHandledAndAcknowledgedWithTheirOwnCode) {
    std::vector<std::string> handled;
    auto& notify = manager_.getPtclNotifyProtocol();
    // Writes ",user@dialogId" for each member. An absent list or field adds no text, which is why
    // the notification with an empty member array ends as "9202:5:".
    const auto members = [](const std::optional<std::vector<TqModelGroupMember>>& list) {
        std::string out;
        for (const auto& m : list.value_or(std::vector<TqModelGroupMember>{})) {
            out += "," + m.userUniId.value_or("") + "@" + m.dialogId.value_or("");
        }
        return out;
    };
    const auto ids = [](const std::optional<std::vector<std::string>>& list) {
        std::string out;
        for (const auto& id : list.value_or(std::vector<std::string>{})) {
            out += "," + id;
        }
        return out;
    };
    notify.registerPtclNotifyBlock<TqPtclNotifyCreateQun>([&](const std::string&, const auto& n) {
        handled.push_back("9201:" + std::to_string(n->qun->groupId) + members(n->qun->members));
    });
    notify.registerPtclNotifyBlock<TqPtclNotifAddQunMember>([&](const std::string&, const auto& n) {
        // The inviter may be missing, as in the second 9202 body, and then leaves nothing between
        // the colon and the members.
        handled.push_back("9202:" + std::to_string(n->qunId) + ":" +
                          n->inviterUserUniId.value_or("") + members(n->qunMembers));
    });
    notify.registerPtclNotifyBlock<TqPtclNotifyMemberExitQun>(
        [&](const std::string&, const auto& n) {
            handled.push_back("9203:" + std::to_string(n->qunId) + ids(n->userUniIds));
        });
    notify.registerPtclNotifyBlock<TqPtclNotifyRemoveQunMember>([&](const std::string&,
                                                                    const auto& n) {
        handled.push_back("9204:" + n->sourceUserUniId.value_or("") + ids(n->removedUserUniIds));
    });
    notify.registerPtclNotifyBlock<TqPtclNotifyModifyQun>([&](const std::string&, const auto& n) {
        handled.push_back("9205:" + n->qun->name.value_or(""));
    });
    notify.registerPtclNotifyBlock<TqPtclNotifyDismissQun>([&](const std::string&, const auto& n) {
        handled.push_back("9206:" + std::to_string(n->qunId) + "@" + n->recordDomain.value_or(""));
    });
    notify.registerPtclNotifyBlock<TqPtclNotifyModifyQunMember>(
        [&](const std::string&, const auto& n) {
            // The member is used without a test for presence: a 9207 body without "qunMember"
            // still gives a member object, with no user id but with the dialog id of the group,
            // hence "9207:@Qun-5@d".
            handled.push_back("9207:" + n->qunMember.userUniId.value_or("") + "@" +
                              n->qunMember.dialogId.value_or(""));
        });
    notify.registerPtclNotifyBlock<TqPtclNotifyModifyQunMembers>(
        [&](const std::string&, const auto& n) {
            handled.push_back("9208" + members(n->qunMembers));
        });

    TqLogCapture log;
    // Two codes appear twice for their edge cases: 9202 with an empty member list and 9207 without
    // its member. The u3 of the first 9202 body names group 6 in domain "e" and must not be moved
    // to group 5.
    const std::pair<std::uint32_t, const char*> bodies[] = {
        {9201, R"({"qun":{"id":5,"dialogId":"Qun-5@d","members":[{"userUniId":"u1"}]}})"},
        {9202,
         R"({"qunId":5,"recordDomain":"d","inviterUserUniId":"u1",)"
         R"("qunMembers":[{"userUniId":"u2"},{"userUniId":"u3","qunId":6,"recordDomain":"e"}]})"},
        {9202, R"({"qunId":5,"recordDomain":"d","qunMembers":[]})"},
        {9203, R"({"qunId":5,"recordDomain":"d","userUniIds":["u2","u3"]})"},
        {9204, R"({"qunId":5,"sourceUserUniId":"u1","removedUserUniIds":["u3"]})"},
        {9205, R"({"qun":{"id":5,"name":"新名字"}})"},
        {9206, R"({"qunId":5,"recordDomain":"d"})"},
        {9207, R"({"qunId":5,"recordDomain":"d"})"},
        {9207, R"({"qunId":5,"recordDomain":"d","qunMember":{"userUniId":"u2"}})"},
        {9208, R"({"qunId":5,"recordDomain":"d","qunMembers":[{"userUniId":"u2"}]})"},
    };
    for (const auto& [code, body] : bodies) {
        // The comparison below follows without a wait, so it relies on the blocks having run, in
        // the order of the bodies, by the time the loop ends.
        dispatch_.dispatchPtclNotify(notification(code, json::parse(body)), kGroupAlpha);
    }
    EXPECT_EQ(handled, (std::vector<std::string>{
                           "9201:5,u1@Qun-5@d", "9202:5:u1,u2@Qun-5@d,u3@Qun-6@e",
                           "9202:5:", "9203:5,u2,u3", "9204:u1,u3", "9205:新名字", "9206:5@d",
                           "9207:@Qun-5@d", "9207:u2@Qun-5@d", "9208,u2@Qun-5@d"}));
    // One line is expected for each member whose dialog id had to be filled in from the
    // surrounding group. The u3 with its own group causes none. The names after "member:" are
    // empty because these bodies give user ids but no names. Unlike the test before, the order is
    // checked too.
    EXPECT_EQ(
        log.errors(),
        (std::vector<std::string>{
            "group model dialogId:Qun-5@d, member:", "addqunmember dialogId:Qun-5@d, member:",
            "notify modify dialogId:Qun-5@d, member:", "notify modify dialogId:Qun-5@d, member:",
            "notify modifys dialogId:Qun-5@d, member:"}));

    // Each with the general acknowledgement: its code, a response, state 0
    // and the base fields.
    const auto acks = transport_->sent();
    // Every body must be acknowledged, also those with nothing in them. The sizes have to agree
    // before the loop, which uses the same index for both lists.
    ASSERT_EQ(acks.size(), std::size(bodies));
    for (std::size_t i = 0; i < acks.size(); ++i) {
        SCOPED_TRACE(bodies[i].first);
        EXPECT_EQ(acks[i].package->getPtclModelType(), bodies[i].first);
        EXPECT_EQ(acks[i].package->getHeaderAction(), 2);
        EXPECT_EQ(acks[i].package->jsonObject().cls->name(), std::string("TqRespNotifyPackage"));
        // Compares the whole text, so an extra field or another field order would fail as well.
        EXPECT_EQ(acks[i].body.dump(), "{\"stateCode\":0," + kTqServiceBaseFields + "}");
    }
}

// The synchronisation's group batches through this service: how many 4106
// requests each sequence of answers takes, and what each request carries.
TEST_F(TqReqGroupTest, TheSynchronisationEndsItsGroupBatchesByTheAnswersRule) {
    // Makes one scripted answer with `count` commands numbered from 1. The time 1000 + count makes
    // the answer recognisable in the next request: 50 commands give 1050, 3 give 1003.
    const auto batch = [](int count, int serverBatchSize, int complete,
                          std::int64_t lastSynchTimeServer = 5000, int state = 0) {
        json commands = json::array();
        for (int i = 0; i < count; ++i) {
            commands.push_back({{"action", 0}, {"serverRecId", i + 1}, {"qun", {{"id", i + 1}}}});
        }
        return json{{"stateCode", state},
                    {"synchQunCmds", commands},
                    {"serverSynchTime", 1000 + count},
                    {"lastSynchTimeServer", lastSynchTimeServer},
                    {"serverBatchSize", serverBatchSize},
                    {"synchComplete", complete}};
    };
    // `requests` is the number of 4106 packets the sequence must take, and `end` is the delegate's
    // last event with the final state in it.
    struct Case {
        const char* name;
        std::vector<json> answers;
        std::size_t requests;
        const char* end;
    };
    // With serverBatchSize 1 the synchComplete flag alone decides, so a short batch of 3 does not
    // end the run. With 0 the size decides: a batch of 50 with a non-zero lastSynchTimeServer asks
    // for more, even where the flag says 1, and 49 ends it. Any other rule, here 2, ends with -14,
    // and a refused answer ends with its own state.
    const Case cases[] = {
        {"server: complete at once", {batch(50, 1, 1)}, 1, "end:0"},
        {"server: not complete, even when short", {batch(3, 1, 0), batch(50, 1, 1)}, 2, "end:0"},
        {"size: full then fewer than 50",
         {batch(50, 0, 0), batch(50, 0, 1), batch(49, 0, 0)},
         3,
         "end:0"},
        {"size: full but last sync time 0", {batch(50, 0, 0, 0)}, 1, "end:0"},
        {"size: empty", {batch(0, 0, 0)}, 1, "end:0"},
        {"unknown rule", {batch(50, 2, 1)}, 1, "end:-14"},
        {"refused", {batch(0, 1, 1, 5000, 7)}, 1, "end:7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The transport keeps the packets of the earlier cases, so each case counts from here.
        const std::size_t before = transport_->sent().size();
        std::size_t next = 0;
        // Replies to 4106 only, in script order. Once the script is used up, a further request
        // gets no reply and shows up in the count of sent packets.
        transport_->responder = [&](const TqRequestPackage& package) -> std::optional<json> {
            if (package.getPtclModelType() != 4106 || next >= c.answers.size()) {
                return std::nullopt;
            }
            return c.answers[next++];
        };
        auto delegate = std::make_shared<TqRecordingSyncDelegate>();
        // The scripted record ids go no higher than 50, so a 777 in a later request can only have
        // come from the delegate.
        delegate->nextMaxId = 777;
        auto sync = manager_.createSyncService();
        sync->setDelegate(delegate);
        LocalSyncTime times;
        // The stored time is expected as lastSynchTime in every request of the run; only
        // synchBeginTime and maxServerRecId move on between batches.
        times.qun = 1690000000000;
        TqPtclNotifyBatchSync groups;
        groups.synchType = 6;
        ASSERT_TRUE(sync->startNotifyBatchSync(times, kGroupAlpha, groups));
        // The exchange runs on the executor, so the events and packets are read only after it has
        // gone idle.
        TqExecutor::waitForIdle(std::chrono::seconds(5));
        ASSERT_EQ(delegate->events().back(), c.end);

        const auto sent = transport_->sent();
        // Must hold before the loop: request number n looks up answer n - 1, and a surplus request
        // would index past the script.
        ASSERT_EQ(sent.size() - before, c.requests);
        for (std::size_t i = before; i < sent.size(); ++i) {
            const auto& body = sent[i].body;
            EXPECT_EQ(sent[i].package->getPtclModelType(), 4106);
            EXPECT_EQ(body["lastSynchTime"], 1690000000000);
            EXPECT_EQ(body["batchSize"], 50);
            EXPECT_EQ(body["serverBatchSize"], 1) << "in every request";
            if (i == before) {
                EXPECT_EQ(body["synchBeginTime"], 0);
                EXPECT_EQ(body["maxServerRecId"], 0);
            } else {
                // Each further request continues from the answer before it. In the case with three
                // requests the values are 0, 1050 and 1050, since the first two answers both hold
                // 50 commands.
                EXPECT_EQ(body["synchBeginTime"], c.answers[i - before - 1]["serverSynchTime"]);
                EXPECT_EQ(body["maxServerRecId"], 777) << "the delegate's largest id";
            }
        }
    }
    // The function refers to `next` and to the current case, which end with the loop, so it must
    // not stay installed.
    transport_->responder = nullptr;
}

}  // namespace
