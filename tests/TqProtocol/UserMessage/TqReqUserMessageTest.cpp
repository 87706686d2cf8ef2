/*
 * Drives TqReqUserMessage through the service fixture and checks what goes out and what comes
 * back. The outgoing calls sit in one table, operations(), which two tests share: one expects the
 * packet a row describes, the other the answer given when no route exists. Further tests feed JSON
 * answers back by the index of the sent request and read the resulting models, directly or through
 * the synchronisation interface. The last two push notifications through the dispatcher and
 * inspect the acknowledgements held by the same transport, first as JSON, then as raw frame bytes.
 * Since answers and acknowledgements are matched by index, the order of calls matters.
 */
#include "TqProtocol/UserMessage/TqReqUserMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqServiceFixture.h"

namespace {

using json = nlohmann::ordered_json;

// Takes the service, transport, manager and dispatcher from the fixture and adds only the table of
// operations. The table is static because it needs no running service: its rows receive the
// service as an argument when they are run.
class TqReqUserMessageTest : public TqServiceFixture<TqReqUserMessage> {
protected:
    static std::vector<Operation> operations();
};

using MessageOperation = TqReqUserMessageTest::Operation;
using MessageDone = TqReqUserMessageTest::Done;
// Shortens the fixture's forward for use in the table. Response appears only in the return type,
// so the compiler cannot deduce it and each row has to name it.
template <class Response>
TqRespCallback<Response> forwardMessage(MessageDone done) {
    return TqReqUserMessageTest::forward<Response>(std::move(done));
}

// A row holds a label, the call to make, the command number, the fields expected in the body, and
// the class name of the answer. The two rows that pass beta.example, delete and revoke, carry that
// domain as a sixth value; rows using alpha.example leave it out. A new operation needs a row here
// and a new count in the test that checks the table's size.
std::vector<MessageOperation> TqReqUserMessageTest::operations() {
    // Sample message for the send row. The fields left unset here show up there with their
    // defaults, such as category 0 and ignoreMute 0, so a changed default in the model breaks that
    // row.
    TqModelUserMessage message;
    message.serverId = 0;
    message.messageType = 1;
    message.direction = 1;
    message.sendingState = 1;
    message.dialogId = "u20002";
    // The text travels as Base64 of its UTF-8 bytes: this character is E5 A5 BD, which encodes to
    // the 5aW9 in the expected body.
    message.message = "好";
    // Expected twice in the send row: inside userMessage and again as the transactionId of the
    // request, which the caller does not pass separately.
    message.clientRecordId = "CRID-1";
    message.recordDomain = "alpha.example";
    return {
        {"sync",
         [](auto& s, auto& org, MessageDone d) {
             // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. If the
             // value went through a double on its way to JSON, it would come out as ...992 and the
             // row would fail.
             s.querySyncUserMessage(1700000000000, 500, 1700000000001, 9007199254740993, org,
                                    forwardMessage<TqRespSyncUserMessage>(d));
         },
         4102,
         R"("lastSynchTime":1700000000000,"batchSize":500,"synchBeginTime":1700000000001,)"
         R"("maxServerRecId":9007199254740993)",
         "TqRespSyncUserMessage"},
        {"history",
         [](auto& s, auto& org, MessageDone d) {
             // The call names no type, yet the body must carry type 0. The media rows further down
             // expect type 1 with an attachmentType.
             s.queryHistoryMsgs("u20002", 77, 20, org, forwardMessage<TqRespQueryHistoryMsgs>(d));
         },
         5104, R"("dialogId":"u20002","userMessageId":77,"type":0,"count":20)",
         "TqRespQueryHistoryMsgs"},
        {"send",
         [message](auto& s, auto& org, MessageDone d) {
             // The lambda captures message by value because it runs after operations() has
             // returned, when the local is gone. The -1 has to stay signed on its way to
             // sendSmsMode.
             s.sendMessage(message, -1, org, forwardMessage<TqRespSendInstantMessage>(d));
         },
         5101,
         R"("userMessage":{"id":0,"messageType":1,"category":0,"refId":0,"contentType":0,)"
         R"("direction":1,"status":0,"sendingState":1,"beenRead":0,"dialogId":"u20002",)"
         R"("message":"5aW9","readPermission":0,"clientRecordId":"CRID-1",)"
         R"("recordDomain":"alpha.example","ignoreMute":0},"sendSmsMode":-1,)"
         R"("transactionId":"CRID-1")",
         "TqRespSendInstantMessage"},
        {"delete",
         [](auto& s, auto& org, MessageDone d) {
             // The domain is a separate argument and is not among the expected body fields, even
             // though the dialog id ends with the same text. The isClear 0 is added by the
             // service, not by the caller.
             s.deleteQunMessages({5, 6}, "Qun-9@beta.example", "beta.example", org,
                                 forwardMessage<TqRespDataBase>(d));
         },
         5110, R"("dialogId":"Qun-9@beta.example","userMessageIdList":[5,6],"isClear":0)",
         "TqRespDataBase", "beta.example"},
        {"dialogs",
         [](auto& s, auto& org, MessageDone d) {
             s.queryUserDialog({"u1", "Qun-2@alpha.example"}, org,
                               forwardMessage<TqRespQueryUserDialog>(d));
         },
         5117, R"("userDiaglogIdList":["u1","Qun-2@alpha.example"])", "TqRespQueryUserDialog"},
        {"top sync",
         [](auto& s, auto& org, MessageDone d) {
             s.querySyncTopDialog(42, org, forwardMessage<TqRespSyncTopDialog>(d));
         },
         4107, R"("lastSynchTime":42)", "TqRespSyncTopDialog"},
        {"pin",
         [](auto& s, auto& org, MessageDone d) {
             s.addTopDialog("u3", org, forwardMessage<TqRespAddTopDialog>(d));
         },
         5114, R"("dialogId":"u3")", "TqRespAddTopDialog"},
        {"unpin",
         [](auto& s, auto& org, MessageDone d) {
             s.deleteTopDialog("u3", org, forwardMessage<TqRespDeleteTopDialog>(d));
         },
         5115, R"("dialogId":"u3")", "TqRespDeleteTopDialog"},
        {"permanent",
         [](auto& s, auto& org, MessageDone d) {
             s.queryPermanentDialogIdsOrg(org, forwardMessage<TqRespQueryPermanentDialogIds>(d));
         },
         5118, "", "TqRespQueryPermanentDialogIds"},
        {"read positions",
         [](auto& s, auto& org, MessageDone d) {
             s.queryDialogBeenReadOrg(org, forwardMessage<TqRespQueryDialogBeenRead>(d));
         },
         5119, "", "TqRespQueryDialogBeenRead"},
        {"mark read",
         [](auto& s, auto& org, MessageDone d) {
             // The largest unsigned 64-bit value. Stored as a signed number it would be written as
             // -1, so this row pins the field to unsigned.
             s.markDialogBeenRead("u3", 18446744073709551615u, org,
                                  forwardMessage<TqRespDataBase>(d));
         },
         5116, R"("dialogId":"u3","lastReadMessageId":18446744073709551615)", "TqRespDataBase"},
        {"revoke",
         [](auto& s, auto& org, MessageDone d) {
             // Only the message id is listed for the body; the domain is expected through the
             // row's last value, as for delete.
             s.revokeMessageWithServerId(123, "beta.example", org,
                                         forwardMessage<TqRespDataBase>(d));
         },
         5121, R"("messageId":123)", "TqRespDataBase", "beta.example"},
        {"receipts",
         [](auto& s, auto& org, MessageDone d) {
             s.modifyMessageBeenReadIdList({1, 2}, "u3", "alpha.example", org,
                                           forwardMessage<TqRespDataBase>(d));
         },
         5127, R"("dialogId":"u3","userMessageIdList":[1,2])", "TqRespDataBase"},
        {"read counts",
         [](auto& s, auto& org, MessageDone d) {
             s.queryMessageUnreadCount({3}, "Qun-1@alpha.example", "alpha.example", org,
                                       forwardMessage<TqRespQueryMessageUnreadCount>(d));
         },
         5128, R"("userMessageIdList":[3],"dialogId":"Qun-1@alpha.example")",
         "TqRespQueryMessageUnreadCount"},
        {"older media",
         [](auto& s, auto& org, MessageDone d) {
             // Shares command 5104 with the history row. What tells the two apart in the body is
             // type 1 and the attachmentType key.
             s.queryHistoryMedia("u3", "image", 900, 25, org,
                                 forwardMessage<TqRespQueryHistoryMsgs>(d));
         },
         5104,
         R"("dialogId":"u3","userMessageId":900,"type":1,"count":25,"attachmentType":"image")",
         "TqRespQueryHistoryMsgs"},
        {"newer media",
         [](auto& s, auto& org, MessageDone d) {
             // Takes the same arguments in the same order as the older media call, so the command
             // number, 5105 instead of 5104, is what sets the direction.
             s.queryNewMedia("u3", "doc", 900, 25, org, forwardMessage<TqRespQueryHistoryMsgs>(d));
         },
         5105, R"("dialogId":"u3","userMessageId":900,"type":1,"count":25,"attachmentType":"doc")",
         "TqRespQueryHistoryMsgs"},
        {"merged record",
         [](auto& s, auto& org, MessageDone d) {
             s.QueryCombinedMessage(9001, 1, 15, org,
                                    forwardMessage<TqRespQueryCombinedMessage>(d));
         },
         5129, R"("combinedMessageId":9001,"pageNo":1,"pageSize":15)",
         "TqRespQueryCombinedMessage"},
    };
}

// Runs the whole table with a route in place. The answer's class is checked as well as the packet,
// so a call wired to the wrong response type fails here too.
TEST_F(TqReqUserMessageTest, EachOperationSendsItsOnePacketAndAnswersWithItsClass) {
    const auto ops = operations();
    // Guards the table itself: a row lost in an edit would otherwise just leave its operation
    // untested while the test still passed.
    ASSERT_EQ(ops.size(), 17u);
    expectEachSendsItsPacket(ops);
}

TEST_F(TqReqUserMessageTest, WithoutARouteEachOperationAnswersMinus13AtOnce) {
    expectEachAnswersMinus13WithoutARoute(operations());
}

// Sends five different requests first and answers them afterwards, so several callbacks are
// pending at once and each answer has to reach its own request.
TEST_F(TqReqUserMessageTest, AnswersAreReadIntoTheirModels) {
    TqAnswer<TqRespSendInstantMessage> sent;
    TqAnswer<TqRespSyncUserMessage> batch;
    TqAnswer<TqRespQueryCombinedMessage> merged;
    TqAnswer<TqRespQueryMessageUnreadCount> counts;
    TqAnswer<TqRespDataBase> revoke;
    // The order of these five calls fixes the indices 0 to 4 used for the answers below. Inserting
    // a call in between means renumbering them.
    service_->sendMessage(TqModelUserMessage(), -1, kAlpha, sent.callback());
    service_->querySyncUserMessage(0, 500, 0, 0, kAlpha, batch.callback());
    service_->QueryCombinedMessage(1, 1, 15, kAlpha, merged.callback());
    service_->queryMessageUnreadCount({1}, "u2", kAlpha, kAlpha, counts.callback());
    service_->revokeMessageWithServerId(1, kAlpha, kAlpha, revoke.callback());

    // Leaves out stateCode on purpose: the other fields must still be read while the code reports
    // -14. The readStatus of 4294967296 is 2^32, one more than 32 bits can hold.
    transport_->answer(0, json::parse(R"({"serverTime":1700000000555,"userMessageId":31,)"
                                      R"("userMessage":{"id":31,"readStatus":4294967296}})"));
    // Three list elements of different shape: a command without a userMessage, a command with
    // Base64 text, and a bare string. The first two are to be kept in order and the string
    // dropped, which gives the count of 2 below.
    transport_->answer(1, json::parse(R"({"stateCode":0,"serverSynchTime":99,)"
                                      R"("lastSynchTimeServer":0,"synchUserMessageCmds":[)"
                                      R"({"action":1,"serverRecId":7,"recordDomain":"b"},)"
                                      R"({"action":0,"userMessage":{"id":8,"message":"5aW9"}},)"
                                      R"("junk"],"dialogBeenReadList":[)"
                                      R"({"dialogId":"u2","lastReadMessageId":8}]})"));
    transport_->answer(2, json::parse(R"({"stateCode":0,"userMessages":[{"id":1,"sender":"u9"}],)"
                                      R"("userInfos":{"u9":"张伟"}})"));
    // itemValue packs two counters into 64 bits, the total in the upper half and the read count in
    // the lower. 4294967298 is 1 * 2^32 + 2, so allCount becomes 1 and readedCount 2.
    transport_->answer(3, json::parse(R"({"stateCode":0,"dataItemList":[)"
                                      R"({"itemName":1,"itemValue":4294967298}]})"));
    transport_->answer(4, json::parse(R"({"stateCode":0,"stateDesc":"ok","messageId":1})"));

    const auto send = sent.get();
    EXPECT_EQ(send->stateCode, -14) << "no state code: not parsed";
    EXPECT_EQ(send->userMessageId, 31u);
    EXPECT_EQ(send->serverTime, 1700000000555u);
    ASSERT_TRUE(send->userMessage);
    // In a message the packed value is kept whole in readStatus; it is not split into counters as
    // it is for the unread counts.
    EXPECT_EQ(send->userMessage->readStatus, 4294967296);
    EXPECT_EQ(send->userMessage->message, "") << "no text key";

    const auto sync = batch.get();
    EXPECT_EQ(sync->synchUserMessageCmdCount(), 2u) << "the element that is no command is skipped";
    EXPECT_EQ(sync->serverSynchTime, 99u);
    EXPECT_EQ(sync->synchUserMessageCmds[0].action, 1u);
    EXPECT_EQ(sync->synchUserMessageCmds[0].serverRecId, 7u);
    EXPECT_EQ(sync->synchUserMessageCmds[0].userMsg.message, "") << "a message even without key";
    // Shows that the Base64 decoding also reaches messages nested inside commands: 5aW9 becomes
    // the original character again.
    EXPECT_EQ(sync->synchUserMessageCmds[1].userMsg.message, "好");
    ASSERT_EQ(sync->dialogBeenReadList.size(), 1u);
    EXPECT_EQ(sync->dialogBeenReadList[0].lastReadMessageId, 8u);

    const auto page = merged.get();
    // Asserted, not just expected, before the contents are looked at; the user names arrive as a
    // map from sender id to name.
    ASSERT_EQ(page->userMessages.size(), 1u);
    EXPECT_EQ(page->userInfos.at("u9"), "张伟");
    const auto unread = counts.get();
    ASSERT_EQ(unread->dataItemList.size(), 1u);
    EXPECT_EQ(unread->dataItemList[0].allCount, 1);
    EXPECT_EQ(unread->dataItemList[0].readedCount, 2);
    EXPECT_EQ(revoke.get()->stateCode, 0);
    EXPECT_EQ(revoke.get()->stateDesc, "ok");
}

// Uses the service only through the interface the manager hands out. The callbacks are typed with
// base classes, and className() shows that the concrete response object is still what arrives.
TEST_F(TqReqUserMessageTest, TheSynchronisationGetsTheSameAnswersThroughItsInterface) {
    auto protocol = manager_.getUserMsgServiceProtocol();
    // The cast converts to the interface part of the object before comparing, so this checks that
    // the manager returns the fixture's own service and not a second instance.
    ASSERT_EQ(protocol.get(), static_cast<TqUserMsgServiceProtocol*>(service_.get()));
    TqAnswer<TqRespSyncUserMessageBase> batch;
    TqAnswer<TqRespDataBase> top;
    protocol->querySyncUserMessage(5, 500, 6, 7, kAlpha, batch.callback());
    protocol->querySyncTopDialog(8, kAlpha, top.callback());
    // Empty objects still count as commands, unlike the bare string in the test above, so three of
    // them give a count of 3.
    transport_->answer(0, json::parse(R"({"stateCode":0,"synchUserMessageCmds":[{},{},{}]})"));
    transport_->answer(1, json::parse(R"({"stateCode":0,"serverSynchTime":3})"));
    EXPECT_EQ(batch.get()->synchUserMessageCmdCount(), 3u);
    EXPECT_EQ(batch.get()->className(), "TqRespSyncUserMessage");
    EXPECT_EQ(top.get()->className(), "TqRespSyncTopDialog");
    TqAnswer<TqRespDataBase> none;
    // No answer is fed for this domain, yet the callback has its result at once. Even this failure
    // answer has the class that belongs to the call.
    protocol->queryDialogBeenReadOrg("gone.example", none.callback());
    EXPECT_EQ(none.get()->className(), "TqRespQueryDialogBeenRead");
}

// Registers a block for five kinds of notification, dispatches seven of them and compares two
// lists: what the blocks saw and what was sent back.
TEST_F(TqReqUserMessageTest, NotificationsAreHandledThenAcknowledgedWithTheirIds) {
    // Each block appends one line that starts with its command number, so a single comparison
    // covers the order, the routing by type and the parsed values.
    std::vector<std::string> handled;
    auto& notify = manager_.getPtclNotifyProtocol();
    notify.registerPtclNotifyBlock<TqPtclNotifyInstantMessage>(
        [&](const std::string&, const auto& n) {
            handled.push_back("5201:" + *n->userMessage->message + ":" + std::to_string(n->mute));
        });
    notify.registerPtclNotifyBlock<TqPtclNotifyInstantMessages>(
        [&](const std::string&, const auto& n) {
            handled.push_back("5202:" + std::to_string(n->userMessages.size()));
        });
    notify.registerPtclNotifyBlock<TqPtclNotifyDialogBeenRead>(
        [&](const std::string&, const auto& n) {
            handled.push_back("5206:" + *n->dialogId + ":" + std::to_string(n->lastReadMessageId));
        });
    notify.registerPtclNotifyBlock<TqPtclNotifyRevokeMessage>(
        [&](const std::string&, const auto& n) {
            handled.push_back("5207:" + std::to_string(n->messageId) + "@" + *n->recordDomain);
        });
    // The item's messageUniId is read as serverId, and its readStatus is split like itemValue
    // above: 8589934593 is 2 * 2^32 + 1, giving the 2/1 in the expected line.
    notify.registerPtclNotifyBlock<TqPtclNotifyMessageUnreadCount>([&](const std::string&,
                                                                       const auto& n) {
        const auto& item = n->messageReadItemList.at(0);
        handled.push_back("5208:" + std::to_string(item.serverId) + ":" +
                          std::to_string(item.allCount) + "/" + std::to_string(item.readedCount));
    });
    // The id is 2^53 + 1 again, this time to show that it survives the way in and back out in the
    // acknowledgement.
    dispatch_.dispatchPtclNotify(
        notification(5201, json::parse(R"({"userMessage":{"id":9007199254740993,)"
                                       R"("message":"5aW9"},"mute":1})")),
        kAlpha);
    // The ids are out of order so that the acknowledgement can be seen to keep the order of
    // arrival instead of sorting.
    dispatch_.dispatchPtclNotify(
        notification(5202, json::parse(R"({"userMessages":[{"id":3},{"id":1},{"id":2}]})")),
        kAlpha);
    // A batch without its list counts as an empty one: the block still runs, with size 0, and the
    // acknowledgement carries an empty id list.
    dispatch_.dispatchPtclNotify(notification(5202, json::object()), kAlpha);
    dispatch_.dispatchPtclNotify(notification(5201, json::parse(R"({"userMessage":{}})")), kAlpha);
    dispatch_.dispatchPtclNotify(
        notification(5206, json::parse(R"({"dialogId":"u2","lastReadMessageId":40})")), kAlpha);
    dispatch_.dispatchPtclNotify(
        notification(5207, json::parse(R"({"messageId":41,"recordDomain":"beta"})")), kAlpha);
    dispatch_.dispatchPtclNotify(
        notification(5208, json::parse(R"({"messageReadItemList":[{"dialogId":"u2",)"
                                       R"("messageUniId":42,"readStatus":8589934593}]})")),
        kAlpha);
    EXPECT_EQ(handled, (std::vector<std::string>{"5201:好:1", "5202:3", "5202:0", "5201::0",
                                                 "5206:u2:40", "5207:41@beta", "5208:42:2/1"}));

    const auto acks = transport_->sent();
    ASSERT_EQ(acks.size(), 7u);
    // The tail shared by the seven acknowledgements. It includes the closing brace, so the
    // comparisons below cover the whole body and would notice an extra field or a changed key
    // order.
    const std::string base = "\"stateCode\":0," + kTqServiceBaseFields + "}";
    EXPECT_EQ(acks[0].body.dump(), "{\"userMessageId\":9007199254740993," + base);
    EXPECT_EQ(acks[1].body.dump(), "{\"userMessageIdList\":[3,1,2]," + base);
    EXPECT_EQ(acks[2].body.dump(), "{\"userMessageIdList\":[]," + base);
    EXPECT_EQ(acks[3].body.dump(), "{\"userMessageId\":0," + base);
    // The last three kinds have no ids to report, so their acknowledgements are of the general
    // class and hold just the common fields.
    for (std::size_t i = 4; i < 7; ++i) {
        EXPECT_EQ(acks[i].body.dump(), "{" + base);
        EXPECT_EQ(acks[i].package->jsonObject().cls->name(), std::string("TqRespNotifyPackage"));
    }
    // An acknowledgement reuses the command number of its notification; the header action is what
    // marks it as a response.
    const std::uint32_t codes[] = {5201, 5202, 5202, 5201, 5206, 5207, 5208};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(acks[i].package->getPtclModelType(), codes[i]);
        EXPECT_EQ(acks[i].package->getHeaderAction(), 2) << "a response";
    }
}

// Writes two lowercase digits per byte, the upper four bits first, so 0x4b becomes 4b. There is no
// bounds check: from + count must not exceed the number of bytes.
std::string hex(const tq::Bytes& bytes, std::size_t from, std::size_t count) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = from; i < from + count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Fixes the exact bytes of an acknowledgement. The time is part of the header, so the clock is set
// before anything is dispatched; 1700000000123 is 18bcfe5687b in hexadecimal.
TEST_F(TqReqUserMessageTest, AcknowledgementFramesByteForByte) {
    // 2023-11-14 22:13:20.123 UTC.
    clock_->setWallTime(TqClock::WallTime(std::chrono::milliseconds(1700000000123)));
    // The blocks do nothing with what they get, which is enough here: an acknowledgement is
    // expected for both notifications regardless.
    manager_.getPtclNotifyProtocol().registerPtclNotifyBlock<TqPtclNotifyInstantMessages>(
        [](const std::string&, const auto&) {});
    manager_.getPtclNotifyProtocol().registerPtclNotifyBlock<TqPtclNotifyInstantMessage>(
        [](const std::string&, const auto&) {});
    dispatch_.dispatchPtclNotify(notification(5201, json::parse(R"({"userMessage":{"id":258}})")),
                                 kAlpha);
    dispatch_.dispatchPtclNotify(
        notification(5202, json::parse(R"({"userMessages":[{"id":2},{"id":1}]})")), kAlpha);
    const auto acks = transport_->sent();
    ASSERT_EQ(acks.size(), 2u);
    const std::string bodies[] = {
        R"({"userMessageId":258,"stateCode":0,"sessionId":"session-1",)"
        R"("recordDomain":"alpha.example","orgId":10001,"intervals":[45]})",
        R"({"userMessageIdList":[2,1],"stateCode":0,"sessionId":"session-1",)"
        R"("recordDomain":"alpha.example","orgId":10001,"intervals":[45]})",
    };
    // Size, "KWRP", version 2, plain, unzipped, response, seq 9, format 1,
    // body version 2, the time, status 0, command 5201 / 5202; then the
    // body's length and the body.
    const std::string headers[] = {
        "4b575250 0002 00 00 02 0009 01 0002 0000018bcfe5687b 0000 00001451",
        "4b575250 0002 00 00 02 0009 01 0002 0000018bcfe5687b 0000 00001452",
    };
    for (std::size_t i = 0; i < 2; ++i) {
        // A reference, since the package is altered and packed in place. The intervals and the
        // sequence number have to be set before packing because the expected bytes contain 45 and
        // 0009.
        auto& package = *acks[i].package;
        package.intervals = {45};  // as the send path fills it before the first write
        package.clearBody();
        package.setHeaderSeq(9);
        package.packWithKey({});
        const tq::Bytes& frame = package.packageData();
        // The 36 bytes are 4 for the size, 28 for the header fields listed above and 4 for the
        // body's length. The first body has 121 bytes, so its frame has 157.
        ASSERT_EQ(frame.size(), 36 + bodies[i].size());
        // The blanks only make the fields readable and are removed before comparing.
        std::string header = headers[i];
        header.erase(std::remove(header.begin(), header.end(), ' '), header.end());
        EXPECT_EQ(hex(frame, 4, 28), header);
        // The size does not count its own four bytes: 32 + 121 = 153 for the first frame. Putting
        // it in one byte after three zeros works while the sum stays below 256, so a longer sample
        // body needs another form.
        EXPECT_EQ(hex(frame, 0, 4),
                  hex({0, 0, 0, static_cast<std::uint8_t>(32 + bodies[i].size())}, 0, 4));
        EXPECT_EQ(std::string(frame.begin() + 36, frame.end()), bodies[i]);
    }
}

}  // namespace
