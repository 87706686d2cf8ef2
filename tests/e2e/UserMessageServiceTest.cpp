/*
 * Exercises the message service between real clients of the dev server. A test sends, queries or
 * revokes through TqReqUserMessage, takes the answer from a TqE2eCompletion, then compares it with
 * what other clients' TqReceived collected, the pushes and acknowledgements the server logged, and
 * the messages it stored. Notifications arrive in their own time, so tests wait on a client's
 * notificationsDone(), a running total over all kinds of notification. Handlers have to be
 * registered before the action that triggers a push, and a roundTrip() has to precede any look at
 * acknowledgements.
 */
#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>

#include "Catalog/StringUtil.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"
#include "support/TqRecordingSyncDelegate.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// The message service over the real connections, with several clients
// logged in to the dev server's demo organisation at once.
class UserMessageServiceTest : public TqServiceE2eTest {
protected:
    // Looks the service up in the given client's own manager, so the choice of client decides
    // which logged-in user makes the request.
    static std::shared_ptr<TqReqUserMessage> messages(TqE2eServiceClient& client) {
        return client.manager().findService<TqReqUserMessage>();
    }
    std::shared_ptr<TqRespSendInstantMessage> send(TqE2eServiceClient& from,
                                                   const std::string& dialogId,
                                                   const std::string& text) {
        // Dialog types 0 and 1 are groups, 2 single dialogs.
        const bool group = dialogId.rfind("Qun-", 0) == 0;
        // rfind() with position 0 matches only at the start: "Qun-5001@..." gives type 1,
        // "u20002@..." gives type 2.
        auto message = TqModelUserMessage::createUserMessageDialogId(dialogId, group ? 1 : 2);
        message.message = text;
        message.recordDomain = kAlpha;
        TqE2eCompletion<TqRespSendInstantMessage> answer;
        messages(from)->sendMessage(message, -1, kAlpha, answer.callback());
        // Waits for the answer and hands it back whether the send succeeded or not, so callers
        // check stateCode before they use the ids.
        return answer.get();
    }
    // A round trip after a notification: whatever the client sent before
    // (its acknowledgement) has reached the server.
    static void roundTrip(TqE2eServiceClient& client) {
        // This query only reads, so the pushes and stored messages a test counts afterwards stay
        // as they were. It also serves as the answered request that advanceWithRoundTrips() needs
        // after each clock step.
        TqE2eCompletion<TqRespQueryPermanentDialogIds> answer;
        messages(client)->queryPermanentDialogIdsOrg(kAlpha, answer.callback());
        EXPECT_EQ(answer.get()->stateCode, 0);
    }
};

TEST_F(UserMessageServiceTest, OneSendsTheOtherGetsItAndAcknowledgesItOnce) {
    auto zhang = client(kZhang);
    auto li = client(kLi);
    TqReceived received;
    // Registered before the send: a push that finds no handler is left unacknowledged, and the
    // checks below count on one acknowledgement.
    received.listen<TqPtclNotifyInstantMessage>(*li);

    const auto answer = send(*zhang, "u20002@alpha.tuqora.test", "下午三点开会，别迟到 😀");
    ASSERT_EQ(answer->stateCode, 0) << answer->stateDesc.value_or("");
    EXPECT_NE(answer->userMessageId, 0u);
    EXPECT_NE(answer->serverTime, 0u);
    ASSERT_TRUE(answer->userMessage);
    EXPECT_EQ(answer->userMessage->serverId, answer->userMessageId);
    EXPECT_EQ(answer->userMessage->direction, 1);

    // The answer to the sender says nothing about the receiver, whose push travels on another
    // connection and has to be awaited separately.
    ASSERT_TRUE(waitFor([&] { return li->notificationsDone() == 1; }));
    const auto got = received.of<TqPtclNotifyInstantMessage>();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0]->userMessage);
    const auto& message = *got[0]->userMessage;
    EXPECT_EQ(message.serverId, answer->userMessageId);
    EXPECT_EQ(message.message, "下午三点开会，别迟到 😀");
    EXPECT_EQ(message.sender, "u20001@alpha.tuqora.test");
    EXPECT_EQ(message.dialogId, "u20001@alpha.tuqora.test")
        << "the dialog as the receiver names it";
    // The same message has direction 1 in the sender's answer and 2 at the receiver.
    EXPECT_EQ(message.direction, 2);
    EXPECT_EQ(message.beenRead, 0);

    roundTrip(*li);
    // 5201 carries one message per push; batched messages go out as 5202.
    const auto pushed = pushesOf(5201);
    ASSERT_EQ(pushed.size(), 1u) << "only the other member's connection";
    EXPECT_TRUE(pushed[0]["acknowledged"].get<bool>());
    EXPECT_EQ(pushed[0]["acknowledgements"], 1);
    EXPECT_EQ(pushed[0]["acknowledgement"]["userMessageId"], answer->userMessageId);
    EXPECT_EQ(pushed[0]["acknowledgement"]["stateCode"], 0);

    // Stored as sent: the text in base64, the author the session's user.
    const auto stored =
        server_.control("GET", "/messages?domain=alpha.tuqora.test&dialog=20001:20002")
            .body["messages"];
    // Guards the back() calls below. The message just sent is the last one listed for the dialog,
    // which the control API names by the two user ids.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back()["serverId"], answer->userMessageId);
    EXPECT_EQ(stored.back()["sender"], "u20001@alpha.tuqora.test");
    EXPECT_EQ(tq::base64DecodeText(stored.back()["body"]["message"].get<std::string>()),
              "下午三点开会，别迟到 😀");

    // A send repeated after a lost answer is the same message.
    auto again = TqModelUserMessage::createUserMessageDialogId("u20002@alpha.tuqora.test", 2);
    // The copied clientRecordId ties this new object to the first send. The server recognises it
    // and answers with the id it has already given.
    again.clientRecordId = answer->userMessage->clientRecordId;
    again.message = "下午三点开会，别迟到 😀";
    TqE2eCompletion<TqRespSendInstantMessage> repeated;
    messages(*zhang)->sendMessage(again, -1, kAlpha, repeated.callback());
    EXPECT_EQ(repeated.get()->userMessageId, answer->userMessageId);
}

TEST_F(UserMessageServiceTest, AnOlderPageHoldsUpTo500Messages) {
    // The dialog of 张伟 and 李娜 holds 600: a history search's step of 500
    // comes whole, a larger ask is cut at 500.
    auto zhang = client(kZhang);
    for (const auto& [asked, answered] : {std::pair{500, 500u}, std::pair{600, 500u}}) {
        TqE2eCompletion<TqRespQueryHistoryMsgs> page;
        messages(*zhang)->queryHistoryMsgs("u20002@alpha.tuqora.test", 0, asked, kAlpha,
                                           page.callback());
        const auto answer = page.get();
        // Both asks succeed: one over the limit is trimmed, not refused.
        ASSERT_EQ(answer->stateCode, 0) << asked;
        EXPECT_EQ(answer->userMessages.size(), answered) << asked;
    }
}

TEST_F(UserMessageServiceTest, HistoryPagesMediaPagesAndMergedRecords) {
    auto zhang = client(kZhang);
    TqE2eCompletion<TqRespQueryHistoryMsgs> newest;
    // A position of 0 starts at the newest message.
    messages(*zhang)->queryHistoryMsgs("Qun-5001@alpha.tuqora.test", 0, 30, kAlpha,
                                       newest.callback());
    const auto first = newest.get();
    ASSERT_EQ(first->stateCode, 0);
    // Has to stop the test on failure, because back() below needs a page that is not empty.
    ASSERT_EQ(first->userMessages.size(), 30u);
    TqE2eCompletion<TqRespQueryHistoryMsgs> older;
    // The last message of a page has the lowest id, so it is the bound for the next page. The
    // bound itself is left out of the answer, which is why the check below is a strict less-than.
    messages(*zhang)->queryHistoryMsgs("Qun-5001@alpha.tuqora.test",
                                       first->userMessages.back().serverId, 30, kAlpha,
                                       older.callback());
    const auto second = older.get();
    ASSERT_EQ(second->userMessages.size(), 30u);
    EXPECT_LT(second->userMessages.front().serverId, first->userMessages.back().serverId)
        << "the page before, no overlap";
    // Older pages run newest first, as the message table inserts them.
    for (const auto& page : {first, second}) {
        // Starts at 1 so that each message has one before it to compare with. The strict
        // comparison also rules out a message that appears twice in a page.
        for (std::size_t i = 1; i < page->userMessages.size(); ++i) {
            EXPECT_GT(page->userMessages[i - 1].serverId, page->userMessages[i].serverId);
        }
    }
    // The attachment checks run only when a picture turns up. The flag makes the test fail if
    // neither page holds one, instead of passing with those checks skipped.
    bool sawPicture = false;
    for (const auto& page : {first, second}) {
        for (const auto& message : page->userMessages) {
            EXPECT_EQ(message.dialogId, "Qun-5001@alpha.tuqora.test");
            EXPECT_EQ(message.messageType, 2);
            if (message.contentType == 0) {
                EXPECT_FALSE(message.message->empty()) << message.serverId;
            } else if (message.mimeType == "image/png") {
                sawPicture = true;
                const auto files = message.attachmentFileList();
                ASSERT_TRUE(files);
                ASSERT_EQ(files->size(), 1u);
                // The file list and the single attachment field have to name the same resource.
                EXPECT_EQ((*files)[0].resourceId, message.attachmentResId);
            }
        }
    }
    EXPECT_TRUE(sawPicture);

    // Pictures only, 25 a page, backwards; then forwards from the oldest.
    TqE2eCompletion<TqRespQueryHistoryMsgs> pictures;
    messages(*zhang)->queryHistoryMedia("u20002@alpha.tuqora.test", "image", 0, 25, kAlpha,
                                        pictures.callback());
    const auto images = pictures.get();
    ASSERT_EQ(images->userMessages.size(), 25u);
    for (const auto& message : images->userMessages) {
        EXPECT_EQ(message.contentType, 1);
        EXPECT_EQ(message.mimeType, "image/png");
    }
    TqE2eCompletion<TqRespQueryHistoryMsgs> newer;
    // Here the bound works the other way: the oldest picture of the page above is the starting
    // point, and the answers have higher ids than it.
    messages(*zhang)->queryNewMedia("u20002@alpha.tuqora.test", "doc",
                                    images->userMessages.back().serverId, 5, kAlpha,
                                    newer.callback());
    const auto documents = newer.get();
    ASSERT_EQ(documents->userMessages.size(), 5u);
    for (const auto& message : documents->userMessages) {
        EXPECT_GT(message.serverId, images->userMessages.back().serverId);
        // rfind() at position 0 returns 0 for "image/png" and npos for a type that does not begin
        // with "image/", so "not 0" means the file is no picture. Voice messages are excluded from
        // "doc" as well.
        EXPECT_NE(message.mimeType->rfind("image/", 0), 0u);
        EXPECT_NE(message.mimeType, "voice");
    }

    // The group's files, 25 a page backwards, twice: names another client
    // gave them (an underscore, a percent sign, a comma) among them.
    std::vector<std::string> groupFileNames;
    // 0 for the first page, then the lowest id of the page just read, so the two pages add up to
    // 50 different files.
    std::uint64_t olderThan = 0;
    for (int page = 0; page < 2; ++page) {
        TqE2eCompletion<TqRespQueryHistoryMsgs> files;
        messages(*zhang)->queryHistoryMedia("Qun-5001@alpha.tuqora.test", "doc", olderThan, 25,
                                            kAlpha, files.callback());
        const auto answer = files.get();
        ASSERT_EQ(answer->userMessages.size(), 25u) << page;
        for (const auto& message : answer->userMessages) {
            EXPECT_EQ(message.contentType, 1);
            groupFileNames.push_back(message.attachmentName.value_or(""));
        }
        olderThan = answer->userMessages.back().serverId;
    }
    // Searches for a part of a name, since only the unusual characters and their surroundings
    // matter here.
    const auto holds = [&](const std::string& part) {
        return std::any_of(groupFileNames.begin(), groupFileNames.end(),
                           [&](const std::string& name) { return name.find(part) != name.npos; });
    };
    EXPECT_TRUE(holds("_v2%."));
    EXPECT_TRUE(holds(",修订."));

    // The merged chat record in the dialog with 李娜: 20 messages, 15 a page.
    TqE2eCompletion<TqRespQueryCombinedMessage> page1;
    TqE2eCompletion<TqRespQueryCombinedMessage> page2;
    // Both pages are asked for before either answer is awaited, each with a completion of its own.
    // Pages count from 1: with 20 messages and 15 a page, page 2 holds 20 - 15 = 5.
    messages(*zhang)->QueryCombinedMessage(9001, 1, 15, kAlpha, page1.callback());
    messages(*zhang)->QueryCombinedMessage(9001, 2, 15, kAlpha, page2.callback());
    EXPECT_EQ(page1.get()->userMessages.size(), 15u);
    EXPECT_EQ(page2.get()->userMessages.size(), 5u);
    ASSERT_TRUE(page1.get()->userInfos.count("u20002@alpha.tuqora.test"));
    EXPECT_EQ(page1.get()->userInfos.at("u20002@alpha.tuqora.test"), "李娜|");
    // Its title, where the record bubble reads it.
    ASSERT_TRUE(page1.get()->userInfos.count("title"));
    EXPECT_EQ(page1.get()->userInfos.at("title"), "研发部");
    // Someone outside that dialog may not read it.
    auto wang = client(kWang);
    TqE2eCompletion<TqRespQueryCombinedMessage> refused;
    messages(*wang)->QueryCombinedMessage(9001, 1, 15, kAlpha, refused.callback());
    // The refusal is an answer with a state code, the same 110 that revoking someone else's
    // message gets.
    EXPECT_EQ(refused.get()->stateCode, 110);
}

TEST_F(UserMessageServiceTest, ReceiptsReadPositionsAndRevokesReachTheOtherClients) {
    auto zhang = client(kZhang);
    auto li = client(kLi);
    // A second login of the same user, with a connection of its own. Below, the two are told apart
    // by their totals: the phone's goes 1, 2 and the tablet's 1, 2, 3.
    auto liOnTablet = client(kLi);
    TqReceived zhangGot;
    TqReceived liGot;
    TqReceived tabletGot;
    zhangGot.listen<TqPtclNotifyMessageUnreadCount>(*zhang);
    // Both devices get the same handlers, so a difference in what they collect comes from what the
    // server pushed to them.
    for (const auto& [got, device] :
         {std::pair{&liGot, li.get()}, std::pair{&tabletGot, liOnTablet.get()}}) {
        got->listen<TqPtclNotifyInstantMessage>(*device);
        got->listen<TqPtclNotifyDialogBeenRead>(*device);
        got->listen<TqPtclNotifyRevokeMessage>(*device);
    }
    const auto sent = send(*zhang, "u20002@alpha.tuqora.test", "收到请回复");
    ASSERT_EQ(sent->stateCode, 0);
    const auto id = sent->userMessageId;
    // Both deliveries are awaited before anything is marked as read. Otherwise the totals further
    // down could be reached by a late message instead of the notification they stand for.
    ASSERT_TRUE(waitFor(
        [&] { return li->notificationsDone() == 1 && liOnTablet->notificationsDone() == 1; }));

    // 李娜 reads it on her phone: the receipt reaches 张伟, the read
    // position her tablet.
    TqE2eCompletion<TqRespDataBase> receipt;
    // The receipt and the read position are two separate requests: the first concerns single
    // messages and informs their author, the second moves the reader's own position in the dialog.
    messages(*li)->modifyMessageBeenReadIdList({id}, "u20001@alpha.tuqora.test", kAlpha, kAlpha,
                                               receipt.callback());
    EXPECT_EQ(receipt.get()->stateCode, 0);
    TqE2eCompletion<TqRespDataBase> read;
    messages(*li)->markDialogBeenRead("u20001@alpha.tuqora.test", id, kAlpha, read.callback());
    EXPECT_EQ(read.get()->stateCode, 0);
    ASSERT_TRUE(waitFor(
        [&] { return zhang->notificationsDone() == 1 && liOnTablet->notificationsDone() == 2; }));
    const auto counts = zhangGot.of<TqPtclNotifyMessageUnreadCount>();
    ASSERT_EQ(counts.size(), 1u);
    ASSERT_EQ(counts[0]->messageReadItemList.size(), 1u);
    const auto& item = counts[0]->messageReadItemList[0];
    // Each side sees the dialog under the other user's id: the author's notification names the
    // reader, the tablet's names the author.
    EXPECT_EQ(item.dialogId, "u20002@alpha.tuqora.test");
    EXPECT_EQ(item.serverId, static_cast<std::int64_t>(id));
    EXPECT_EQ(item.allCount, 1);
    EXPECT_EQ(item.readedCount, 1);
    const auto positions = tabletGot.of<TqPtclNotifyDialogBeenRead>();
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0]->dialogId, "u20001@alpha.tuqora.test");
    EXPECT_EQ(positions[0]->lastReadMessageId, static_cast<std::int64_t>(id));
    EXPECT_TRUE(liGot.of<TqPtclNotifyDialogBeenRead>().empty()) << "not back to the phone";
    TqE2eCompletion<TqRespQueryMessageUnreadCount> query;
    // Asking for the counts has to give the same result as the pushed notification, for a client
    // that was not online to receive it.
    messages(*zhang)->queryMessageUnreadCount({id}, "u20002@alpha.tuqora.test", kAlpha, kAlpha,
                                              query.callback());
    ASSERT_EQ(query.get()->dataItemList.size(), 1u);
    EXPECT_EQ(query.get()->dataItemList[0].readedCount, 1);

    // 张伟 revokes it: both of 李娜's devices hear of it.
    TqE2eCompletion<TqRespDataBase> revoke;
    messages(*zhang)->revokeMessageWithServerId(id, kAlpha, kAlpha, revoke.callback());
    EXPECT_EQ(revoke.get()->stateCode, 0);
    // The phone has now had the message and the revoke, 2 in all; the tablet also had the read
    // position, which makes 3.
    ASSERT_TRUE(waitFor(
        [&] { return li->notificationsDone() == 2 && liOnTablet->notificationsDone() == 3; }));
    for (const auto* got : {&liGot, &tabletGot}) {
        const auto revoked = got->of<TqPtclNotifyRevokeMessage>();
        ASSERT_EQ(revoked.size(), 1u);
        EXPECT_EQ(revoked[0]->messageId, id);
        EXPECT_EQ(revoked[0]->recordDomain, kAlpha);
    }
    // Only the author revokes.
    const auto reply = send(*li, "u20001@alpha.tuqora.test", "这条我来撤回");
    TqE2eCompletion<TqRespDataBase> notMine;
    messages(*zhang)->revokeMessageWithServerId(reply->userMessageId, kAlpha, kAlpha,
                                                notMine.callback());
    EXPECT_EQ(notMine.get()->stateCode, 110);
}

// The control API revokes as a member: the message is stored removed and
// the other member's client hears the revoke; another author's message, an
// unknown one or a user outside the organisation is refused and changes
// nothing.
TEST_F(UserMessageServiceTest, TheControlApiRevokesAsAMember) {
    auto zhang = client(kZhang);
    TqReceived got;
    // Only revokes are collected. The instant messages posted below have no handler here, yet they
    // still count in notificationsDone().
    got.listen<TqPtclNotifyRevokeMessage>(*zhang);
    // Posts a message as the given user and returns its id. The text goes in as base64, the form
    // messages are stored in, and the clientRecordId includes the sender so that the two posts are
    // not taken for one repeated message.
    const auto post = [&](int from, const std::string& dialogId, const std::string& text) {
        const auto reply =
            server_.control("POST", "/messages",
                            {{"domain", kAlpha},
                             {"from", from},
                             {"userMessage",
                              {{"dialogId", dialogId},
                               {"messageType", 1},
                               {"contentType", 0},
                               {"message", tq::base64EncodeText(text)},
                               {"clientRecordId", "control-revoke-" + std::to_string(from)}}}});
        EXPECT_EQ(reply.status, 200) << reply.body.dump();
        return reply.body["userMessageId"].get<std::int64_t>();
    };
    const auto fromLi = post(20002, "u20001@alpha.tuqora.test", "这条会撤回");
    const auto fromZhang = post(20001, "u20002@alpha.tuqora.test", "这条不是她的");
    // Both reach 张伟's client: a control API sender has no connection of its own.
    ASSERT_TRUE(waitFor([&] { return zhang->notificationsDone() == 2; }));

    const auto revoke = [&](const json& body) {
        return server_.control("POST", "/messages/revoke", body);
    };
    struct Refused {
        json body;
        // The request field that the error reply is expected to name.
        const char* field;
        int state;  // the 5121 answer's state code; 0: refused before asking
    };
    // Only the first case gets as far as a revoke request, which is answered with 110. The others
    // fail on their input: an id no message has, an unknown user, an unknown domain, an id given
    // as a string and no id at all.
    const Refused refusals[] = {
        {{{"domain", kAlpha}, {"from", 20002}, {"messageId", fromZhang}}, "messageId", 110},
        {{{"domain", kAlpha}, {"from", 20002}, {"messageId", fromZhang + 1000}}, "messageId", 0},
        {{{"domain", kAlpha}, {"from", 99999}, {"messageId", fromLi}}, "from", 0},
        {{{"domain", "nowhere.test"}, {"from", 20002}, {"messageId", fromLi}}, "domain", 0},
        {{{"domain", kAlpha}, {"from", 20002}, {"messageId", "1"}}, "messageId", 0},
        {{{"domain", kAlpha}, {"from", 20002}}, "messageId", 0},
    };
    for (const auto& refused : refusals) {
        const auto reply = revoke(refused.body);
        EXPECT_EQ(reply.status, 400) << refused.body.dump();
        EXPECT_EQ(reply.body.value("field", ""), refused.field) << reply.body.dump();
        // A reply carries the inner answer only when the revoke was really requested, so there is
        // nothing to compare for state 0.
        if (refused.state != 0) {
            EXPECT_EQ(reply.body["answer"]["stateCode"], refused.state) << reply.body.dump();
        }
    }
    // The path exists but takes POST only, hence 405.
    EXPECT_EQ(server_.control("GET", "/messages/revoke").status, 405);

    // Comes after the refusals on purpose: it succeeds only if none of them has touched this
    // message.
    const auto done = revoke({{"domain", kAlpha}, {"from", 20002}, {"messageId", fromLi}});
    ASSERT_EQ(done.status, 200) << done.body.dump();
    EXPECT_EQ(done.body["stateCode"], 0);
    // 2 messages + 1 revoke = 3. Together with the single revoke collected below, this shows that
    // the refused calls pushed nothing.
    ASSERT_TRUE(waitFor([&] { return zhang->notificationsDone() == 3; }));
    const auto revoked = got.of<TqPtclNotifyRevokeMessage>();
    ASSERT_EQ(revoked.size(), 1u);
    EXPECT_EQ(revoked[0]->messageId, static_cast<std::uint64_t>(fromLi));
    EXPECT_EQ(revoked[0]->recordDomain, kAlpha);

    const auto stored =
        server_.control("GET", "/messages?domain=alpha.tuqora.test&dialog=20001:20002")
            .body["messages"];
    std::map<std::int64_t, bool> removed;
    for (const auto& message : stored) {
        // A revoked message stays in the list with its flag set. The at() calls below would throw
        // if either message had vanished from it.
        removed[message["serverId"].get<std::int64_t>()] = message["removed"].get<bool>();
    }
    EXPECT_TRUE(removed.at(fromLi));
    EXPECT_FALSE(removed.at(fromZhang));
    // Revoked once, it is gone: a second revoke is refused.
    EXPECT_EQ(revoke({{"domain", kAlpha}, {"from", 20002}, {"messageId", fromLi}}).status, 400);
}

TEST_F(UserMessageServiceTest, BatchedPushesAreAcknowledgedAsOneListAndUnacknowledgedOnesResent) {
    auto zhang = client(kZhang);
    auto li = client(kLi);
    TqReceived liGot;
    liGot.listen<TqPtclNotifyInstantMessages>(*li);
    // From here on the server holds messages back until it has three and pushes them together as
    // one 5202.
    ASSERT_EQ(server_.control("PUT", "/message-pushes", {{"batch", 3}}).status, 200);
    std::vector<std::uint64_t> ids;
    for (const char* text : {"一", "二", "三"}) {
        // Each send waits for its answer before the next begins, so the ids are in sending order.
        // The acknowledged list is compared with them in that order.
        ids.push_back(send(*zhang, "u20002@alpha.tuqora.test", text)->userMessageId);
    }
    // Three messages, but one push and so one notification.
    ASSERT_TRUE(waitFor([&] { return li->notificationsDone() == 1; }));
    const auto batches = liGot.of<TqPtclNotifyInstantMessages>();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0]->userMessages.size(), 3u);
    EXPECT_EQ(batches[0]->userMessages[2].message, "三");
    roundTrip(*li);
    const auto pushed = pushesOf(5202);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_TRUE(pushed[0]["acknowledged"].get<bool>());
    // One acknowledgement covers the batch by listing all of its ids.
    EXPECT_EQ(pushed[0]["acknowledgement"]["userMessageIdList"], json(ids));

    // A client with no handler for 5201 leaves its push unacknowledged; once
    // it has one, the push sent again is acknowledged, once: the server
    // counts it against the first push of that message still waiting.
    ASSERT_EQ(server_.control("PUT", "/message-pushes", {{"batch", 0}}).status, 200);
    const auto single = send(*zhang, "u20002@alpha.tuqora.test", "四");
    // A push without a handler is counted as done too: the batch and this one make 2.
    ASSERT_TRUE(waitFor([&] { return li->notificationsDone() == 2; }));
    // Gives an acknowledgement time to arrive if one had been sent. Without this, the check for
    // "not acknowledged" could pass merely by being early.
    roundTrip(*li);
    auto waiting = pushesOf(5201);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_FALSE(waiting[0]["acknowledged"].get<bool>());
    TqReceived later;
    later.listen<TqPtclNotifyInstantMessage>(*li);
    // Resending goes by the id the push has in the server's log, not by the message's id.
    const auto resent = server_.control(
        "POST", "/pushes/" + std::to_string(waiting[0]["id"].get<std::uint64_t>()) + "/resend");
    ASSERT_EQ(resent.status, 200) << resent.body.dump();
    ASSERT_TRUE(waitFor([&] { return li->notificationsDone() == 3; }));
    roundTrip(*li);
    waiting = pushesOf(5201);
    // The resent push is logged as a second entry with the same message. The one acknowledgement
    // is credited to entry 0, so entry 1 stays open although the client handled it.
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_TRUE(waiting[0]["acknowledged"].get<bool>());
    EXPECT_EQ(waiting[0]["acknowledgements"], 1);
    EXPECT_EQ(waiting[0]["acknowledgement"]["userMessageId"], single->userMessageId);
    EXPECT_FALSE(waiting[1]["acknowledged"].get<bool>());
    ASSERT_EQ(later.of<TqPtclNotifyInstantMessage>().size(), 1u);
}

TEST_F(UserMessageServiceTest, DialogsPinsAndGroupDeletions) {
    auto zhang = client(kZhang);
    auto service = messages(*zhang);
    TqE2eCompletion<TqRespAddTopDialog> pin;
    service->addTopDialog("Qun-5001@alpha.tuqora.test", kAlpha, pin.callback());
    ASSERT_EQ(pin.get()->stateCode, 0);
    ASSERT_TRUE(pin.get()->userDialog);
    EXPECT_EQ(pin.get()->userDialog->topFlag, 1);
    EXPECT_EQ(pin.get()->userDialog->name, "研发部");

    TqE2eCompletion<TqRespSyncTopDialog> pinned;
    // Time 0 asks for the pins from the beginning; the answer's serverSynchTime is the point a
    // later query continues from.
    service->querySyncTopDialog(0, kAlpha, pinned.callback());
    ASSERT_EQ(pinned.get()->synchTopDialogCmds.size(), 1u);
    EXPECT_EQ(pinned.get()->synchTopDialogCmds[0].userDialog->dialogId,
              "Qun-5001@alpha.tuqora.test");
    TqE2eCompletion<TqRespDeleteTopDialog> unpin;
    service->deleteTopDialog("Qun-5001@alpha.tuqora.test", kAlpha, unpin.callback());
    EXPECT_EQ(unpin.get()->stateCode, 0);
    TqE2eCompletion<TqRespSyncTopDialog> unpinned;
    // One less than the time of the previous answer, so a removal stamped with that same time is
    // still included.
    service->querySyncTopDialog(pinned.get()->serverSynchTime - 1, kAlpha, unpinned.callback());
    ASSERT_EQ(unpinned.get()->synchTopDialogCmds.size(), 1u);
    // An unpinned dialog is reported as a change with topFlag 0. A client that merely missed it in
    // the list could not tell it from a pin that had not changed.
    EXPECT_EQ(unpinned.get()->synchTopDialogCmds[0].userDialog->topFlag, 0);

    TqE2eCompletion<TqRespQueryUserDialog> dialogs;
    service->queryUserDialog(
        {"u20002@alpha.tuqora.test", "Qun-5001@alpha.tuqora.test", "u99999@alpha.tuqora.test"},
        kAlpha, dialogs.callback());
    const auto records = dialogs.get()->userDialogList;
    // The checks below go by position: the records come in the order asked for, and the unknown
    // dialog leaves no gap.
    ASSERT_EQ(records.size(), 2u) << "an unknown dialog has no record";
    EXPECT_EQ(records[0].name, "李娜");
    EXPECT_EQ(records[0].dialogType, 2);
    // An ordinary group (mode 3): kind 0; 1 is a broadcast group's.
    EXPECT_EQ(records[1].dialogType, 0);
    TqE2eCompletion<TqRespQueryPermanentDialogIds> permanent;
    service->queryPermanentDialogIdsOrg(kAlpha, permanent.callback());
    EXPECT_EQ(
        permanent.get()->dialogIdList,
        (std::vector<std::string>{"Qun-5001@alpha.tuqora.test", "Qun-5002@alpha.tuqora.test"}));
    TqE2eCompletion<TqRespQueryDialogBeenRead> positions;
    service->queryDialogBeenReadOrg(kAlpha, positions.callback());
    EXPECT_EQ(positions.get()->dialogBeenReadList.size(), 3u) << "every demo dialog of 张伟";

    // The author deletes a group message; someone else's stays.
    const auto mine = send(*zhang, "Qun-5001@alpha.tuqora.test", "发错群了");
    ASSERT_EQ(mine->stateCode, 0);
    TqE2eCompletion<TqRespDataBase> removed;
    service->deleteQunMessages({mine->userMessageId}, "Qun-5001@alpha.tuqora.test", kAlpha, kAlpha,
                               removed.callback());
    EXPECT_EQ(removed.get()->stateCode, 0);
    const auto stored =
        server_
            .control("GET", "/messages?domain=alpha.tuqora.test&dialog=Qun-5001@alpha.tuqora.test")
            .body["messages"];
    // The message just sent is the last of the dialog. Deleting it sets its flag and keeps its
    // record.
    EXPECT_TRUE(stored.back()["removed"].get<bool>());
    // Each match overwrites the one before, so this ends as the id of the last listed message by
    // another author.
    std::uint64_t others = 0;
    for (const auto& message : stored) {
        if (message["sender"] != "u20001@alpha.tuqora.test") {
            others = message["serverId"];
        }
    }
    TqE2eCompletion<TqRespDataBase> refused;
    service->deleteQunMessages({others}, "Qun-5001@alpha.tuqora.test", kAlpha, kAlpha,
                               refused.callback());
    // The whole request is refused, since its only message belongs to someone else.
    EXPECT_EQ(refused.get()->stateCode, 110);
}

TEST_F(UserMessageServiceTest, SendAnsweredByASilentServerTimesOutAt45Seconds) {
    auto zhang = client(kZhang);
    for (const auto& connection : connections()) {
        // Connections without a logged-in user count as user 0 and are passed over. The fault is
        // set after the login and holds back answers to 5101 only, so the round trips below are
        // still answered.
        if (connection.value("userId", 0) == 20001) {
            ASSERT_EQ(
                server_
                    .control("POST",
                             "/connections/" +
                                 std::to_string(connection["id"].get<std::uint64_t>()) + "/faults",
                             {{"unanswered", {5101}}})
                    .status,
                200);
        }
    }
    auto message = TqModelUserMessage::createUserMessageDialogId("u20002@alpha.tuqora.test", 2);
    message.message = "没人回";
    TqE2eCompletion<TqRespSendInstantMessage> answer;
    // Calls the service directly, because the send() helper would wait for an answer that comes
    // only once the clock has moved.
    messages(*zhang)->sendMessage(message, -1, kAlpha, answer.callback());
    // 44.5 s are 89 steps of half a second and end just short of the limit; the two further steps
    // below reach 45.5 s and pass it.
    advanceWithRoundTrips(44500ms, [&] { roundTrip(*zhang); });
    EXPECT_FALSE(answer.ready());
    advanceWithRoundTrips(1000ms, [&] { roundTrip(*zhang); });
    const auto response = answer.get();
    // The caller gets an ordinary response with a local error code and no message id, so it needs
    // no separate path for a timeout.
    EXPECT_EQ(response->stateCode, -12);
    EXPECT_EQ(response->stateDesc, "网络超时");
    EXPECT_EQ(response->userMessageId, 0u);
    // The time limit must not lead to a second call of the callback.
    EXPECT_EQ(answer.calls(), 1);
}

TEST_F(UserMessageServiceTest, SynchronisationFetchesTheStoredMessagesIn500sAndStopsByTheRule) {
    auto zhang = client(kZhang);
    server_.control("PUT", "/sync-flags", json::object());
    // Clears the log so that batchesIn() finds the batches of the coming run only.
    server_.control("DELETE", "/frames");

    std::mutex mutex;
    // Shared by both runs, so a message fetched again by the second run would fail the insert as
    // well.
    std::set<std::uint64_t> seen;
    std::uint64_t lastTime = 0;
    // Runs one synchronisation from the given times and returns its delegate once the end has been
    // reported. `sync` stays in scope during the wait, so the service lives as long as the run.
    auto run = [&](const LocalSyncTime& times) {
        auto delegate = std::make_shared<TqRecordingSyncDelegate>();
        // Stands in for the client's storage: it takes in a batch and returns the highest message
        // id in it, or 0 for an empty one.
        delegate->userMsgMaxId = [&](const std::shared_ptr<TqRespSyncUserMessageBase>& base) {
            auto batch = std::dynamic_pointer_cast<TqRespSyncUserMessage>(base);
            std::uint64_t maxId = 0;
            std::lock_guard lock(mutex);
            for (const auto& command : batch->synchUserMessageCmds) {
                EXPECT_TRUE(seen.insert(command.serverRecId).second) << "each message once";
                EXPECT_EQ(command.userMsg.serverId, command.serverRecId);
                maxId = std::max(maxId, command.serverRecId);
            }
            // Overwritten with each batch, so after a run it holds the time from the last one,
            // where the next run starts.
            lastTime = batch->serverSynchTime;
            return maxId;
        };
        auto sync = zhang->manager().createSyncService();
        sync->setUserMsgBatchSize(500);
        sync->setGroupBatchSize(50);
        sync->setDelegate(delegate);
        EXPECT_TRUE(sync->startSync(times, kAlpha));
        EXPECT_TRUE(waitFor([&] { return delegate->end().has_value(); }));
        return delegate;
    };
    auto batchesIn = [&] {
        std::vector<json> out;
        // Takes the log in both directions, because the batches are frames the server sent;
        // frames() leaves those out by default.
        for (const auto& frame : frames(false)) {
            if (frame.value("command", 0u) == 4102 && frame["direction"] == "out") {
                out.push_back(frame["body"]);
            }
        }
        return out;
    };

    // The demo's 1,522 messages of 张伟 in this organisation (its voice
    // message and the group's 21 pictures and files of days before among
    // them): three full batches and one of 22, the last of which says
    // nothing lies beyond it.
    const auto first = run(LocalSyncTime{});
    EXPECT_EQ(first->end(), "0");
    auto answers = batchesIn();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0]["synchUserMessageCmds"].size(), 500u);
    // A time other than 0 says that more messages follow, and the client asks again; the 0 in the
    // fourth answer ends the run. 3 x 500 + 22 = 1,522.
    EXPECT_NE(answers[0]["lastSynchTimeServer"], 0);
    EXPECT_EQ(answers[2]["synchUserMessageCmds"].size(), 500u);
    EXPECT_EQ(answers[3]["synchUserMessageCmds"].size(), 22u);
    EXPECT_EQ(answers[3]["lastSynchTimeServer"], 0);
    EXPECT_TRUE(first->has("messages:22:last:0"));
    EXPECT_EQ(seen.size(), 1522u);

    // Two new messages: the next run from the stored time gets just those,
    // and a batch smaller than 500 ends it.
    auto li = client(kLi);
    send(*li, "u20001@alpha.tuqora.test", "在吗？");
    send(*li, "Qun-5001@alpha.tuqora.test", "大家好");
    // Done after the second client's login and the sends, just before the run whose batches are
    // counted.
    server_.control("DELETE", "/frames");
    LocalSyncTime later;
    later.message = lastTime;
    const auto second = run(later);
    EXPECT_EQ(second->end(), "0");
    answers = batchesIn();
    // One answer only: 2 is below the batch size of 500, so the client does not ask for another
    // batch.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["synchUserMessageCmds"].size(), 2u);
    EXPECT_TRUE(second->has("messages:2:last:0"));
    // 1,522 + 2: the second run brought nothing the first had already fetched.
    EXPECT_EQ(seen.size(), 1524u);
}

}  // namespace

TEST_F(UserMessageServiceTest, ASentMergedRecordBecomesARecordItsPeerCanOpen) {
    auto zhang = client(kZhang);
    auto li = client(kLi);
    json packed = json::array();
    for (const auto& [sender, text] : {std::pair{"u20001@alpha.tuqora.test", "第一条"},
                                       std::pair{"u20002@alpha.tuqora.test", "第二条"},
                                       std::pair{"u20001@alpha.tuqora.test", "第三条"}}) {
        auto item = TqModelUserMessage::createUserMessageDialogId("u20002@alpha.tuqora.test", 2);
        item.message = text;
        item.sender = sender;
        json entry = item.packJsonData();
        // The size is read before the entry is added, so the three times end in 0, 1 and 2 and
        // rise in the order of the messages.
        entry["sendTime"] = 1765770000000 + packed.size();
        packed.push_back(std::move(entry));
    }
    const json userInfos = {{"title", "张伟与李娜"}, {"u20001@alpha.tuqora.test", "张伟|"}};
    // Sends a merged record with the given extra content as its only difference, so the refusals
    // further down can be put down to that content.
    const auto sendRecord = [&](const std::string& extraContent) {
        auto record = TqModelUserMessage::createUserMessageDialogId("u20002@alpha.tuqora.test", 2);
        record.contentType = TqModelUserMessage::kContentMerged;
        record.message = "张伟：第一条\n";
        record.recordDomain = kAlpha;
        record.setExtraContent(extraContent);
        TqE2eCompletion<TqRespSendInstantMessage> answer;
        messages(*zhang)->sendMessage(record, -1, kAlpha, answer.callback());
        return answer.get();
    };

    // The packed messages and user infos travel as JSON text inside the message, hence the dump().
    const auto sent = sendRecord(json{{"userMessages", packed}, {"userInfos", userInfos}}.dump());
    ASSERT_EQ(sent->stateCode, 0);
    ASSERT_TRUE(sent->userMessage.has_value());
    // The server returns the id of the record it made in the extra properties. If these are
    // absent, "{}" lets the check below fail plainly instead of the parse throwing.
    const json prop = json::parse(sent->userMessage->extraProp.value_or("{}"));
    ASSERT_TRUE(prop.contains("combinedMessageId"));
    const auto combinedId = prop["combinedMessageId"].get<std::uint64_t>();

    TqE2eCompletion<TqRespQueryCombinedMessage> page;
    // Opened by the peer, not the sender: the record has to be readable from the id alone by the
    // other member of the dialog.
    messages(*li)->QueryCombinedMessage(combinedId, 1, 15, kAlpha, page.callback());
    const auto opened = page.get();
    ASSERT_EQ(opened->stateCode, 0);
    ASSERT_EQ(opened->userMessages.size(), 3u);
    EXPECT_EQ(opened->userMessages[0].message, "第一条");
    EXPECT_EQ(opened->userMessages[1].sender, "u20002@alpha.tuqora.test");
    EXPECT_EQ(opened->userMessages[2].message, "第三条");
    ASSERT_TRUE(opened->userInfos.count("title"));
    EXPECT_EQ(opened->userInfos.at("title"), "张伟与李娜") << "the title the sender gave it";

    // A record whose messages do not come with it is refused, not stored empty.
    for (const std::string bad : {"", "[]", R"({"userMessages":"x"})", R"({"userMessages":[1]})"}) {
        EXPECT_NE(sendRecord(bad)->stateCode, 0) << bad;
    }

    // The seeded record 9002 (李娜 and 王芳) holds three messages and record 9001.
    TqE2eCompletion<TqRespQueryCombinedMessage> outer;
    messages(*li)->QueryCombinedMessage(9002, 1, 15, kAlpha, outer.callback());
    // 3 messages + 1 nested record = 4. The nested record is a message that refers to 9001 by id;
    // its own messages are not unpacked into this page.
    ASSERT_EQ(outer.get()->userMessages.size(), 4u);
    const auto& nested = outer.get()->userMessages.back();
    EXPECT_EQ(nested.contentType, TqModelUserMessage::kContentMerged);
    EXPECT_EQ(json::parse(nested.extraProp.value_or("{}"))["combinedMessageId"], 9001);
    // The record message itself carries its title as a client's record does,
    // in the user infos of its extra content.
    std::string seededTitle;
    const auto stored =
        server_.control("GET", "/messages?domain=alpha.tuqora.test&dialog=20002:20003");
    for (const auto& m : stored.body["messages"]) {
        if (m["contentType"] == TqModelUserMessage::kContentMerged) {
            // The extra content is JSON text within the stored JSON body, so it needs a parse of
            // its own before the title can be read.
            const json content = json::parse(m["body"].value("extraContent", "{}"));
            seededTitle = content["userInfos"].value("title", "");
        }
    }
    EXPECT_EQ(seededTitle, "研发部群聊");
}
