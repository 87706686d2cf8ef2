/*
 * Sends messages between two logged-in users and checks the outcome on both sides: in the sender's
 * own store and in what the receiving client is told. Each user gets a Device from device(), and
 * calls on its bus go out through that device's client and are recorded in that device's store.
 * Answers come back through a completion or a callback, while pushes to the peer are gathered by a
 * TqReceived that has to be listening before the first send. A dialog is named after the other
 * party, so one conversation is u20002 in 张伟's store and u20001 in 李娜's.
 */
#include <cstdlib>
#include <filesystem>

#include "Business/Organization/LocalOrganization.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"
#include "support/TqStandaloneMessageBus.h"

namespace {

// One user's device as the message bus sees it: a logged-in client, its
// account, its own store and the bus over them.
struct Device {
    // Members are destroyed from the last to the first, so the bus stack goes before the store
    // manager and the client it was built over. The three raw pointers point into the stack and
    // the platform and own nothing.
    std::unique_ptr<TqE2eServiceClient> client;
    std::shared_ptr<LocalOrganization> org;
    std::unique_ptr<TqPlatMgr> platMgr;
    std::unique_ptr<TqStandaloneMessageBus> stack;
    TqUserMessageBus* bus = nullptr;
    TqDBUserMessage* messages = nullptr;
    TqDBConversation* conversations = nullptr;
};

// The message bus over real connections to the dev server's demo
// organisation, two users each on a device of their own.
class BusinessMessageSendTest : public TqServiceE2eTest {
protected:
    void TearDown() override {
        // The devices go first, while what the base fixture lent their clients, such as dnsCache_,
        // is still there.
        devices_.clear();
        TqServiceE2eTest::TearDown();
    }

    // Builds a device from the bottom up: login, organisation, store, then the bus that needs both
    // the client and the store. The returned reference stays good when a second device is added,
    // because the vector holds pointers and growing it moves those, not the devices.
    Device& device(const char* mobile) {
        auto made = std::make_unique<Device>();
        made->client = std::make_unique<TqE2eServiceClient>(dnsCache_);
        auto alpha = profile(kAlpha, true);
        alpha->updateInfo([](TqOrgServerInfo& info) { info.serverIdentity = "alpha-01"; });
        // An ASSERT cannot be used in a function that returns a value, so a failed login is
        // recorded here and the setup goes on.
        EXPECT_EQ(made->client->login(mobile, alpha), 0) << mobile;
        made->org = std::make_shared<LocalOrganization>(alpha);
        // A folder for each mobile number keeps the two users' stores apart within one process.
        // XDG_DATA_HOME must be set, as a path cannot be made from a null pointer.
        const auto home = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / mobile;
        made->platMgr = std::make_unique<TqPlatMgr>(TqUserDefaults::standard(), home.string());
        made->platMgr->setLoginMobile(mobile);
        auto platform = made->platMgr->createPlatformWithOrg(alpha);
        EXPECT_TRUE(platform);
        platform->afterPlatformLogin();
        made->messages = platform->dbWithClass<TqDBUserMessage>();
        made->conversations = platform->dbWithClass<TqDBConversation>();
        made->stack =
            std::make_unique<TqStandaloneMessageBus>(made->client->manager(), *made->platMgr, home);
        made->bus = &made->stack->bus();
        devices_.push_back(std::move(made));
        return *devices_.back();
    }

    // Turns the bus's asynchronous send into a plain call: the completion stands in for the
    // callback and hands back the server's answer.
    static std::shared_ptr<TqRespSendInstantMessage> send(Device& from,
                                                          TqModelUserMessage& message) {
        TqE2eCompletion<TqRespSendInstantMessage> answer;
        from.bus->sendMessage(message, std::nullopt, from.org, answer.callback());
        return answer.get();
    }

    std::vector<std::unique_ptr<Device>> devices_;
};

TEST_F(BusinessMessageSendTest, ATextSentByOneArrivesAtTheOtherAndIsStoredAsSent) {
    auto& zhang = device(kZhang);
    auto& li = device(kLi);
    TqReceived got;
    got.listen<TqPtclNotifyInstantMessage>(*li.client);

    auto message = TqModelUserMessage::createUserMessageDialogId("u20002@alpha.tuqora.test", 2);
    message.message = "明天的会改到十点";
    const auto answer = send(zhang, message);
    ASSERT_EQ(answer->stateCode, 0) << answer->stateDesc.value_or("");
    // The sender's answer and the receiver's push travel on different connections, so having the
    // answer does not mean that 李娜 has been notified yet.
    ASSERT_TRUE(waitFor([&] { return li.client->notificationsDone() == 1; }));
    const auto arrived = got.of<TqPtclNotifyInstantMessage>();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0]->userMessage->message, "明天的会改到十点");
    EXPECT_EQ(arrived[0]->userMessage->serverId, answer->userMessageId);

    const auto stored = zhang.messages->getLastMessageByDialogId("u20002@alpha.tuqora.test");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->serverId, answer->userMessageId);
    EXPECT_EQ(stored->sendingState, 0);
    // The id made on the client survives the send, which ties the stored row to this message and
    // not just to the dialog.
    EXPECT_EQ(stored->clientRecordId, message.clientRecordId);
}

TEST_F(BusinessMessageSendTest, HistoryFromTheOldestStoredPinsAndARevokeReachTheOtherClient) {
    auto& zhang = device(kZhang);
    auto& li = device(kLi);
    TqReceived got;
    got.listen<TqPtclNotifyInstantMessage>(*li.client);
    got.listen<TqPtclNotifyRevokeMessage>(*li.client);

    // Server ids in the order of sending: ids[0] is 一, ids[1] is 二, ids[2] is 三. The later checks
    // rely on them rising.
    std::vector<std::uint64_t> ids;
    for (const char* text : {"一", "二", "三"}) {
        auto message = TqModelUserMessage::createUserMessageDialogId("u20002@alpha.tuqora.test", 2);
        message.message = text;
        const auto answer = send(zhang, message);
        ASSERT_EQ(answer->stateCode, 0);
        ids.push_back(answer->userMessageId);
    }
    ASSERT_TRUE(waitFor([&] { return li.client->notificationsDone() == 3; }));

    // 李娜's store is empty: her history page comes from the server, from
    // the newest, and is stored as read.
    struct Page {
        // The start values are the opposite of what the first call should give, so fromStore
        // turning false proves that the callback set it. The callback raises calls last, after the
        // page is filled in.
        std::shared_ptr<TqRespQueryHistoryMsgs> page;
        bool fromStore = true;
        int calls = 0;
    };
    // Shared with the callback by value, so an answer that comes after a failed wait still has
    // somewhere to write.
    auto page = std::make_shared<Page>();
    li.bus->getHistoryMsgs("u20001@alpha.tuqora.test", 0, UINT64_MAX, 2, li.org,
                           [page](auto answer, bool fromStore) {
                               page->page = std::move(answer);
                               page->fromStore = fromStore;
                               ++page->calls;
                           });
    ASSERT_TRUE(waitFor([&] { return page->calls == 1; }));
    EXPECT_FALSE(page->fromStore);
    ASSERT_EQ(page->page->stateCode, 0);
    EXPECT_EQ(page->page->userMessages.size(), 2u);
    EXPECT_EQ(li.messages->getUnreadMessageCountByDialogId("u20001@alpha.tuqora.test"), 0);
    // The next page goes on from the oldest one stored.
    TqE2eCompletion<TqRespQueryHistoryMsgs> older;
    // The first page stored 三 and 二, so the oldest stored id is ids[1]. Although UINT64_MAX is
    // passed, the answer has to lie strictly below that id and contain ids[0].
    li.bus->queryHistoryMsgs("u20001@alpha.tuqora.test", UINT64_MAX, 10, li.org, older.callback());
    const auto rest = older.get();
    ASSERT_EQ(rest->stateCode, 0);
    ASSERT_FALSE(rest->userMessages.empty());
    bool hasFirst = false;
    for (const auto& message : rest->userMessages) {
        EXPECT_LT(message.serverId, ids[1]);
        hasFirst = hasFirst || message.serverId == ids[0];
    }
    EXPECT_TRUE(hasFirst);
    // Now all stored: the store answers.
    page->calls = 0;
    li.bus->getHistoryMsgs("u20001@alpha.tuqora.test", 0, UINT64_MAX, 10, li.org,
                           [page](auto answer, bool fromStore) {
                               page->page = std::move(answer);
                               page->fromStore = fromStore;
                               ++page->calls;
                           });
    ASSERT_TRUE(waitFor([&] { return page->calls == 1; }));
    EXPECT_TRUE(page->fromStore);
    EXPECT_GE(page->page->userMessages.size(), 3u);

    // Pin and unpin.
    TqModelUserDialog dialog;
    dialog.dialogId = "u20002@alpha.tuqora.test";
    dialog.dialogType = 2;
    dialog.name = "李娜";
    // The conversation row is put in by hand so that the pin has a row to set its flag on.
    ASSERT_TRUE(zhang.conversations->inTransactionCatchException(
        [&](TqDBConnection& db) { zhang.conversations->addConversationUserDialog(db, dialog); }));
    auto topFlag = [&] {
        for (const auto& conversation : zhang.conversations->getAllConversationList()) {
            if (conversation.dialogId == "u20002@alpha.tuqora.test") {
                return conversation.topFlag;
            }
        }
        // A missing row gives -1, which fails the check for pinned (1) as well as the one for
        // unpinned (0).
        return -1;
    };
    TqE2eCompletion<TqRespAddTopDialog> pin;
    zhang.bus->addTopDialog("u20002@alpha.tuqora.test", zhang.org, pin.callback());
    ASSERT_EQ(pin.get()->stateCode, 0);
    // Read straight after the answer without waiting, so the bus has to update the stored flag
    // before it calls back.
    EXPECT_EQ(topFlag(), 1);
    TqE2eCompletion<TqRespDeleteTopDialog> unpin;
    zhang.bus->deleteTopDialog("u20002@alpha.tuqora.test", zhang.org, unpin.callback());
    ASSERT_EQ(unpin.get()->stateCode, 0);
    EXPECT_EQ(topFlag(), 0);

    // 张伟 revokes the last one: gone from his store, 李娜 hears of it.
    auto last = zhang.messages->getLastMessageByDialogId("u20002@alpha.tuqora.test");
    ASSERT_TRUE(last);
    ASSERT_EQ(last->serverId, ids[2]);
    TqE2eCompletion<TqRespDataBase> revoke;
    zhang.bus->revokeMessage(*last, zhang.org, revoke.callback());
    ASSERT_EQ(revoke.get()->stateCode, 0);
    // The counter covers both kinds of notification: three messages and one revoke make four.
    ASSERT_TRUE(waitFor([&] { return li.client->notificationsDone() == 4; }));
    const auto revoked = got.of<TqPtclNotifyRevokeMessage>();
    ASSERT_EQ(revoked.size(), 1u);
    EXPECT_EQ(revoked[0]->messageId, ids[2]);
    // The row may go a little after the answer, so the store is polled until 二 is the newest
    // message left.
    ASSERT_TRUE(waitFor([&] {
        const auto now = zhang.messages->getLastMessageByDialogId("u20002@alpha.tuqora.test");
        return now && now->serverId == ids[1];
    }));
}

}  // namespace
