/*
 * Drives the message bus through its entry points and through pushed frames, and checks what it
 * stores, posts, shows and acknowledges. The fixture swaps in a bus with a recording notifier and
 * scripted dialog and member queries, while the tests reach into the same store through the table
 * objects. Work continues on queues after a call returns, so a test settles before it looks at
 * posts, notifications or sent packages. takePosted does this and moves the log into last_, from
 * which lastPost and postedConversations read. The later tests make chosen writes fail, to show
 * that posts, acknowledgements and the removal of notifications depend on a successful store.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/UserMessage/TqMessageContentModels.h"
#include "TqProtocol/UserMessage/TqMessageSyncModels.h"
#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"
#include "TqProtocol/UserMessage/TqUserMessagePackets.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "support/TqEventLog.h"
#include "support/TqFakeUserNotifier.h"
#include "support/TqRefusedWrites.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kMessageBusDomain = "a.example";
constexpr const char* kMessageBusMe = "u20001";
constexpr const char* kMessageBusGroup = "Qun-7@a.example";
constexpr const char* kMessageBusPeer = "u30001";

// The message bus over an opened store of one online organisation, with a
// recording notifier and scripted neighbours; every post of the bus's
// notifications noted in order.
class TqUserMessageBusTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        tqRegisterServices(*serviceManager_);
        makeManager();
        org_ = onlineAccount(kMessageBusDomain);
        auto platform = openStore(org_);
        ASSERT_TRUE(platform);
        messages_ = platform->dbWithClass<TqDBUserMessage>();
        groups_ = platform->dbWithClass<TqDBGroup>();
        conversations_ = platform->dbWithClass<TqDBConversation>();
        ASSERT_TRUE(messages_ && groups_ && conversations_);

        TqUserMessageBus::Peers peers;
        // Answers each asked id with the name "Named " plus the id, and notes the ids so that a
        // test can count the queries. The answer is queued on the main queue and not given inside
        // the call, so the bus has to cope with a name that comes later.
        peers.queryUserDialog = [this](std::vector<std::string> ids,
                                       std::shared_ptr<LocalOrganization>,
                                       TqUserMessageBus::DialogsCallback cb) {
            dialogQueries_.push_back(ids);
            auto response = std::make_shared<TqRespQueryUserDialog>();
            for (const auto& id : ids) {
                TqModelUserDialog dialog;
                dialog.dialogId = id;
                dialog.dialogType = 2;
                dialog.name = "Named " + id;
                response->userDialogList.push_back(dialog);
            }
            TqQueue::dispatchOnMainQueue([cb, response] { cb(response); });
        };
        // With memberOnQuery_ set, the member is written to the store before it is returned, so a
        // later message of the same sender finds it without a query. With memberOnQuery_ empty the
        // callback gets no member, as for a sender nobody knows.
        peers.queryQunMember = [this](std::string userUniId, std::string dialogId,
                                      std::shared_ptr<LocalOrganization>,
                                      TqUserMessageBus::MemberCallback cb) {
            memberQueries_.push_back(userUniId);
            std::optional<TqModelGroupMember> found;
            if (!memberOnQuery_.empty()) {
                addMember(dialogId, userUniId, memberOnQuery_);
                found = groups_->getGroupMemberByUserUniId(userUniId, dialogId);
            }
            TqQueue::dispatchOnMainQueue([cb, found] { cb(found, 0, ""); });
        };
        // Replaces the manager's bus as the handler of the pushes.
        bus_ = std::make_unique<TqUserMessageBus>(*serviceManager_, *platMgr_,
                                                  manager_->organizationMgr(),
                                                  manager_->globalSettingsBuz(), notifier_, peers);
        // Posts made while the manager and the store were opened are dropped, so a test's first
        // takePosted holds only what the test caused.
        posted_.clear();
    }
    // Queued work is drained while the bus, the notifier and the lists the scripted queries write
    // to still exist. The bus then goes before the base fixture takes down what the bus refers to.
    void TearDown() override {
        settle();
        bus_.reset();
        TqBusinessTest::TearDown();
    }

    // forbidSmsDown is set on the user's own member row to silence the group for that user; the
    // other callers leave it at 0.
    void addMember(const std::string& dialogId, const std::string& userUniId,
                   const std::string& name, std::int32_t forbidSmsDown = 0) {
        TqModelGroupMember member;
        member.dialogId = dialogId;
        member.userUniId = userUniId;
        member.name = name;
        member.forbidSmsDown = forbidSmsDown;
        ASSERT_TRUE(groups_->addGroupMember(member));
    }
    // Writes both the group's row and its conversation. The first holds the at-reply marks, the
    // second gives the dialog a name, so that messages in it need no name query.
    void addGroup(const std::string& dialogId, const std::string& name) {
        TqModelGroup group;
        group.dialogId = dialogId;
        group.name = name;
        ASSERT_TRUE(groups_->addGroup(group));
        ASSERT_TRUE(conversations_->inTransactionCatchException(
            [&](TqDBConnection& db) { conversations_->addConversationGroup(db, group); }));
    }
    // Gives a single dialog its name, and optionally its mute flag, ahead of the messages. A
    // dialog left out here is nameless and makes the bus query for it.
    void nameDialog(const std::string& dialogId, const std::string& name, std::int32_t mute = 0) {
        TqModelUserDialog dialog;
        dialog.dialogId = dialogId;
        dialog.dialogType = 2;
        dialog.name = name;
        dialog.muteFlag = mute;
        ASSERT_TRUE(conversations_->inTransactionCatchException(
            [&](TqDBConnection& db) { conversations_->addConversationUserDialog(db, dialog); }));
    }
    void serverVersion(std::int64_t version) {
        org_->organization()->updateInfo(
            [&](TqOrgServerInfo& info) { info.serverAttr.tuqoraServerVersion = version; });
    }

    // Builds a message as another person would send it, with type and sender fitting the dialog. A
    // sendTime of 0 stands for "derive it from the id", so id 7 gets 1700000000007; pass a time
    // only where equal or reversed times matter.
    static TqModelUserMessage received(const std::string& dialogId, std::uint64_t serverId,
                                       std::string text, std::uint64_t sendTime = 0) {
        TqModelUserMessage message;
        message.dialogId = dialogId;
        message.messageType = tqIsGroup(dialogId) ? 2 : 1;
        message.serverId = serverId;
        message.recordDomain = kMessageBusDomain;
        message.clientRecordId = "crid-" + std::to_string(serverId);
        message.sender = tqIsGroup(dialogId) ? kMessageBusPeer : dialogId;
        message.direction = 2;
        message.message = std::move(text);
        message.sendTime = sendTime != 0 ? sendTime : 1700000000000 + serverId;
        return message;
    }
    static bool tqIsGroup(const std::string& dialogId) { return dialogId.rfind("Qun-", 0) == 0; }

    // The posts so far, "name" or "name:update", and forgets them.
    std::vector<std::string> takePosted() {
        settle();
        std::vector<std::string> names;
        for (const auto& entry : posted_.entries()) {
            // Only conversation updates carry a number, which tells their sort apart:
            // "NFCUpdateConversation:1" follows stored messages, "NFCUpdateConversation:0" a
            // changed read state or a removal.
            const auto* update = entry.as<TqUpdateConversationEvent>();
            names.push_back(entry.name +
                            (update ? ":" + std::to_string(static_cast<int>(update->update)) : ""));
        }
        last_ = posted_.entries();
        posted_.clear();
        return names;
    }
    // Searches from the newest entry backwards and gives null when the last takePosted held no
    // such event. The pointer leads into last_, so it must not be used after the next takePosted.
    template <class Event>
    const Event* lastPost() const {
        for (auto it = last_.rbegin(); it != last_.rend(); ++it) {
            if (const auto* event = it->as<Event>()) {
                return event;
            }
        }
        return nullptr;
    }
    // Returns a copy, which stays usable after another takePosted, and an empty list when no
    // conversation update was posted.
    std::vector<TqModelConversation> postedConversations() const {
        const auto* post = lastPost<TqUpdateConversationEvent>();
        return post ? post->conversations : std::vector<TqModelConversation>{};
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const auto& shown : notifier_->shown()) {
            result.push_back(shown.title + "|" + shown.informativeText);
        }
        return result;
    }

    std::shared_ptr<LocalOrganization> org_;
    TqDBUserMessage* messages_ = nullptr;
    TqDBGroup* groups_ = nullptr;
    TqDBConversation* conversations_ = nullptr;
    std::shared_ptr<TqFakeUserNotifier> notifier_ = std::make_shared<TqFakeUserNotifier>();
    std::unique_ptr<TqUserMessageBus> bus_;
    std::vector<std::vector<std::string>> dialogQueries_;
    std::vector<std::string> memberQueries_;
    std::string memberOnQuery_;
    // Only these five event types are recorded. A post of another type would not show in
    // takePosted and has to be added here first.
    TqEventLog posted_{
        TqEventList<TqUpdateConversationEvent, TqAddMessagesEvent, TqUpdateMessagesEvent,
                    TqRemoveMessagesEvent, TqUpdateMessageUnreadEvent>{}};
    std::vector<TqEventLog::Entry> last_;
};

TEST_F(TqUserMessageBusTest, MentionsOfAGroupMessageTakeTheKindOfTheFirstTestThatFindsIt) {
    addGroup(kMessageBusGroup, "Team");
    addMember(kMessageBusGroup, kMessageBusMe, "张三");
    struct Case {
        std::string text;
        std::int32_t kind;  // 0: no mention recorded
    };
    const std::vector<Case> cases = {
        {"@张三", 1},
        {"@张三, the report", 1},
        {"@张三丰 please", 0},
        {"@张三丰 and @张三 again", 0},
        {"@全体成员 meeting at 3", 3},
        {"@全体成员meeting", 0},
        {"@张三 @全体成员 look", 1},
        {"@全体成员 and @张三 too", 1},
        {"【引文】\n张三: what was that", 2},
        {"", 0},
    };
    // Each case gets an id of its own, starting with 101. A repeated id would rewrite a stored
    // message instead of adding one.
    std::uint64_t serverId = 100;
    for (const auto& c : cases) {
        ASSERT_TRUE(bus_->dealInnerAddMessages({received(kMessageBusGroup, ++serverId, c.text)},
                                               kMessageBusDomain, 0, false));
        takePosted();
        const auto* added = lastPost<TqAddMessagesEvent>();
        ASSERT_TRUE(added) << c.text;
        const auto& atReplys = added->atReplys;
        // The messages are posted in any case, but the group appears in atReplys only if this
        // batch marked something, even when earlier cases left marks behind.
        if (c.kind == 0) {
            EXPECT_FALSE(atReplys.contains(kMessageBusGroup)) << c.text;
            continue;
        }
        ASSERT_TRUE(atReplys.contains(kMessageBusGroup)) << c.text;
        // The list may also hold the marks of earlier cases, so only its last pair is compared.
        // For the fifth case that pair is {105, 3}.
        const auto& list = atReplys.at(kMessageBusGroup);
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list[list.size() - 2], static_cast<std::int64_t>(serverId)) << c.text;
        EXPECT_EQ(list.back(), c.kind) << c.text;
    }
    // A message already read is not searched.
    auto read = received(kMessageBusGroup, 200, "@张三");
    read.beenRead = 1;
    ASSERT_TRUE(bus_->dealInnerAddMessages({read}, kMessageBusDomain, 0, false));
    takePosted();
    EXPECT_FALSE(lastPost<TqAddMessagesEvent>()->atReplys.contains(kMessageBusGroup));
}

TEST_F(TqUserMessageBusTest, MentionNamesAreThoseOfEachGroup) {
    const std::string other = "Qun-8@a.example";
    addGroup(kMessageBusGroup, "Team");
    addGroup(other, "Other");
    addMember(kMessageBusGroup, kMessageBusMe, "张三");
    addMember(other, kMessageBusMe, "Zhang");
    // Both messages have the same text in one batch. It names the user only in the second group,
    // so a name looked up once and used for the whole batch would mark the wrong group or none.
    ASSERT_TRUE(bus_->dealInnerAddMessages(
        {received(kMessageBusGroup, 1, "@Zhang hi"), received(other, 2, "@Zhang hi")},
        kMessageBusDomain, 0, false));
    takePosted();
    const auto& atReplys = lastPost<TqAddMessagesEvent>()->atReplys;
    EXPECT_FALSE(atReplys.contains(kMessageBusGroup));
    ASSERT_TRUE(atReplys.contains(other));
    EXPECT_EQ(atReplys.at(other), (std::vector<std::int64_t>{2, 1}));
}

TEST_F(TqUserMessageBusTest, ABatchIsStoredOnceAndPostedInOrderWithTypesCorrected) {
    addGroup(kMessageBusGroup, "Team");
    addMember(kMessageBusGroup, kMessageBusMe, "张三");
    nameDialog(kMessageBusPeer, "Li Si");
    auto wrongInGroup = received(kMessageBusGroup, 1, "@张三 hi");
    wrongInGroup.messageType = 1;
    auto wrongInSingle = received(kMessageBusPeer, 2, "hello");
    wrongInSingle.messageType = 2;
    const std::vector<TqModelUserMessage> batch = {wrongInGroup, wrongInSingle};

    ASSERT_TRUE(bus_->dealInnerAddMessages(batch, kMessageBusDomain, 0, false));
    // The conversation update comes before the messages, so a receiver of the messages already
    // knows the conversation they belong to.
    EXPECT_EQ(takePosted(),
              (std::vector<std::string>{"NFCUpdateConversation:1", "NFCAddMessages"}));
    const auto& messages = lastPost<TqAddMessagesEvent>()->messages;
    EXPECT_EQ(messages.at(kMessageBusGroup).front().messageType, 2);
    EXPECT_EQ(messages.at(kMessageBusPeer).front().messageType, 1);
    EXPECT_EQ(lastPost<TqAddMessagesEvent>()->mute, 0);
    const auto conversations = postedConversations();
    ASSERT_EQ(conversations.size(), 2u);
    EXPECT_EQ(conversations[0].dialogId, kMessageBusGroup);
    EXPECT_EQ(conversations[0].unReadCount, 1);
    ASSERT_TRUE(conversations[0].group);
    EXPECT_EQ(*conversations[0].group->atReplyMeArray, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(conversations[1].lastMsg->serverId, 2u);

    // Pushed again: the rows are rewritten, not doubled, and both posts come again.
    ASSERT_TRUE(bus_->dealInnerAddMessages(batch, kMessageBusDomain, 0, false));
    EXPECT_EQ(takePosted(),
              (std::vector<std::string>{"NFCUpdateConversation:1", "NFCAddMessages"}));
    EXPECT_EQ(messages_->getHistoryMsgs(kMessageBusGroup, 0, 10).size(), 1u);
    EXPECT_EQ(messages_->getHistoryMsgs(kMessageBusPeer, 0, 10).size(), 1u);
    // The unread count is still 1: a message that arrives twice with the same id must not be
    // counted twice.
    EXPECT_EQ(postedConversations()[1].unReadCount, 1);

    // An empty batch posts nothing.
    ASSERT_TRUE(bus_->dealInnerAddMessages({}, kMessageBusDomain, 0, false));
    EXPECT_TRUE(takePosted().empty());
}

TEST_F(TqUserMessageBusTest, ALiveBatchNotifiesEachDialogsNewestPushableMessageOnce) {
    nameDialog(kMessageBusPeer, "Li Si");
    const std::string other = "u30002";
    nameDialog(other, "Wang Wu");
    // Equal send times: the first of the batch wins.
    ASSERT_TRUE(bus_->dealInnerAddMessages(
        {received(kMessageBusPeer, 1, "  first  ", 5000),
         received(kMessageBusPeer, 2, "second", 5000), received(other, 3, "earlier", 4000)},
        kMessageBusDomain, 0, false));
    settle();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Wang Wu|earlier", "Li Si|first"}));
    const auto shown = notifier_->shown();
    EXPECT_EQ(shown[1].domain, kMessageBusDomain);
    EXPECT_EQ(shown[1].dialogId, kMessageBusPeer);
    EXPECT_EQ(shown[1].serverId, 1u);
    EXPECT_TRUE(shown[1].hasReplyButton && shown[1].hasActionButton);
    EXPECT_EQ(shown[1].responsePlaceholder, "快速回复");
    // Two notifications but one sound: the sound belongs to the batch, not to each dialog.
    EXPECT_EQ(sounds_->created.size(), 1u);

    // A later message of the dialog takes the place of the earlier one;
    // with the sound off it still shows.
    manager_->globalSettingsBuz().setMsgIncommingSound(false);
    // The derived time is far above 5000, so this message is the newer one. The sound count below
    // must stay at 1 because the setting was turned off just before.
    ASSERT_TRUE(bus_->dealInnerAddMessages({received(kMessageBusPeer, 4, "later")},
                                           kMessageBusDomain, 0, false));
    settle();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Wang Wu|earlier", "Li Si|later"}));
    EXPECT_EQ(sounds_->created.size(), 1u);

    // A read position takes the dialog's notifications away, no other's.
    TqModelDialogBeedReadInfo position;
    position.dialogId = kMessageBusPeer;
    position.lastReadMessageId = 4;
    ASSERT_TRUE(bus_->dealSyncDialogBeenReads({position}, kMessageBusDomain));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Wang Wu|earlier"}));
    // The posts of both batches above were not taken yet, so only the last entry belongs to the
    // read position.
    EXPECT_EQ(takePosted().back(), "NFCUpdateConversation:0");
    EXPECT_EQ(postedConversations().at(0).unReadCount, 0);
}

// The notification's work reaches the settings of the bus's owner: the
// owner, ending the bus and then its settings, waits for it.
TEST_F(TqUserMessageBusTest, TheBusEndsOnlyAfterANotificationUnderWay) {
    nameDialog(kMessageBusPeer, "Li Si");
    // Two promises steer the threads: playing tells the test that the sound hook was entered,
    // release lets the hook return. The shared future can be copied into the hook, which a plain
    // future could not.
    std::promise<void> playing;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    sounds_->onPlay = [&playing, released] {
        playing.set_value();
        released.wait();
    };
    ASSERT_TRUE(bus_->dealInnerAddMessages({received(kMessageBusPeer, 1, "hello")},
                                           kMessageBusDomain, 0, false));
    // Without this wait the bus could be ended before its notification had begun, and the check
    // below would prove nothing.
    playing.get_future().wait();
    auto ended = std::async(std::launch::async, [this] { bus_.reset(); });
    // Running into the timeout is the expected result: the bus's destructor has to be blocked for
    // the whole 200 ms. EXPECT lets a failing run go on to the release below, which an ASSERT
    // would skip.
    EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the bus ended while its notification was under way";
    // The hook has to be let go before the wait for the destructor, otherwise each would wait for
    // the other for good.
    release.set_value();
    ended.wait();
    settle();
    // The hook refers to the local promise playing, so it must not outlive this test.
    sounds_->onPlay = nullptr;
}

TEST_F(TqUserMessageBusTest, MuteRulesFollowTheMessageTheCallAndTheServersVersion) {
    nameDialog(kMessageBusPeer, "Muted", 2);
    struct Case {
        std::int64_t version;
        std::int32_t mute;
        bool ignoreMute;
        bool beenRead;
        bool notified;
    };
    // The dialog carries mute flag 2 throughout. 397999 and 398000 lie on either side of the
    // version from which that flag counts; ignoreMute overrides both the flag and the call's mute,
    // and beenRead overrides ignoreMute.
    const Case cases[] = {
        {397999, 0, false, false, true},  // the old server's conversation flag is not honoured
        {398000, 0, false, false, false}, {398000, 0, true, false, true},
        {398000, 1, false, false, false}, {398000, 1, true, false, true},
        {397999, 0, true, true, false},  // read: never
    };
    std::uint64_t serverId = 10;
    for (const auto& c : cases) {
        serverVersion(c.version);
        auto message = received(kMessageBusPeer, ++serverId, "text");
        message.ignoreMute = c.ignoreMute ? 1 : 0;
        message.beenRead = c.beenRead ? 1 : 0;
        const auto before = notifier_->events().size();
        ASSERT_TRUE(bus_->dealInnerAddMessages({message}, kMessageBusDomain, c.mute, false));
        settle();
        // The notifier's events are counted and not what it shows, because a new notification
        // replaces the dialog's earlier one and would leave the shown number unchanged.
        EXPECT_EQ(notifier_->events().size() > before, c.notified)
            << c.version << " mute " << c.mute << " ignore " << c.ignoreMute;
    }
}

TEST_F(TqUserMessageBusTest, AGroupNotificationNamesTheSenderAfterFetchingTheMember) {
    addGroup(kMessageBusGroup, "Team");
    addMember(kMessageBusGroup, kMessageBusMe, "张三");
    memberOnQuery_ = "李四";
    // The sender is not yet a member in the store, so the notification has to wait for the query.
    // Its parts are the group's name as title, the prefix for a mention of the user, the sender's
    // name and the text.
    ASSERT_TRUE(bus_->dealInnerAddMessages({received(kMessageBusGroup, 1, "@张三 look")},
                                           kMessageBusDomain, 0, false));
    settle();
    EXPECT_EQ(memberQueries_, (std::vector<std::string>{kMessageBusPeer}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Team|[有人@我]李四: @张三 look"}));

    // Member known: no query.
    ASSERT_TRUE(bus_->dealInnerAddMessages({received(kMessageBusGroup, 2, "plain")},
                                           kMessageBusDomain, 0, false));
    settle();
    EXPECT_EQ(memberQueries_.size(), 1u);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Team|李四: plain"}));

    // A sender the server does not know either: one query, no notification.
    memberOnQuery_.clear();
    auto stranger = received(kMessageBusGroup, 3, "who");
    stranger.sender = "u99999";
    ASSERT_TRUE(bus_->dealInnerAddMessages({stranger}, kMessageBusDomain, 0, false));
    settle();
    EXPECT_EQ(memberQueries_.size(), 2u);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Team|李四: plain"}));
}

TEST_F(TqUserMessageBusTest, ANamelessDialogIsNotifiedOnceItsNameCame) {
    // No name was stored for this peer, so the bus asks once and holds the notification until the
    // answer. The title "Named u30001" can only come from the scripted query.
    ASSERT_TRUE(bus_->dealInnerAddMessages({received(kMessageBusPeer, 1, "hi")}, kMessageBusDomain,
                                           0, false));
    settle();
    EXPECT_EQ(dialogQueries_, (std::vector<std::vector<std::string>>{{kMessageBusPeer}}));
    EXPECT_EQ(texts(), (std::vector<std::string>{std::string("Named ") + kMessageBusPeer + "|hi"}));
}

TEST_F(TqUserMessageBusTest, ASynchronisedBatchRaisesOneSummaryLeavingOutSilencedGroups) {
    nameDialog(kMessageBusPeer, "Li Si");
    addGroup(kMessageBusGroup, "Team");
    addMember(kMessageBusGroup, kMessageBusMe, "张三", 1);
    // The group is silenced through forbidSmsDown on the user's member row, so its message is
    // stored but not counted. Only the peer's messages 1 and 2 remain, which gives the 2 in the
    // summary.
    ASSERT_TRUE(
        bus_->dealAddMessages({received(kMessageBusPeer, 1, "a"), received(kMessageBusPeer, 2, "b"),
                               received(kMessageBusGroup, 3, "c")},
                              kMessageBusDomain));
    settle();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Tuqora|2个新通知"}));
    EXPECT_EQ(messages_->getHistoryMsgs(kMessageBusGroup, 0, 10).size(), 1u);
    // Known messages again: nothing new, no summary.
    ASSERT_TRUE(bus_->dealAddMessages({received(kMessageBusPeer, 1, "a")}, kMessageBusDomain));
    settle();
    EXPECT_EQ(notifier_->shown().size(), 1u);
}

TEST_F(TqUserMessageBusTest, RemovalsPostTheRemovedThenTheUnreadCountsAndMarks) {
    addGroup(kMessageBusGroup, "Team");
    addMember(kMessageBusGroup, kMessageBusMe, "张三");
    ASSERT_TRUE(bus_->dealInnerAddMessages({received(kMessageBusGroup, 1, "@张三 one"),
                                            received(kMessageBusGroup, 2, "@全体成员 two")},
                                           kMessageBusDomain, 0, false));
    takePosted();

    // A message that is not stored is no error: the call succeeds and nothing is posted, since
    // nothing was removed.
    TqModelUserMessage unknown;
    unknown.serverId = 999;
    unknown.recordDomain = kMessageBusDomain;
    ASSERT_TRUE(bus_->dealInnerRemoveMessages({unknown}, kMessageBusDomain, false));
    EXPECT_TRUE(takePosted().empty());

    // Only server id and record domain are given; the dialog is found from the stored row, as the
    // posted map under the group's id shows. The marks were {1, 1, 2, 3}, so taking message 1
    // leaves {2, 3} and one unread.
    TqModelUserMessage revoked;
    revoked.serverId = 1;
    revoked.recordDomain = kMessageBusDomain;
    ASSERT_TRUE(bus_->dealRemoveMessages({revoked}, kMessageBusDomain));
    EXPECT_EQ(takePosted(),
              (std::vector<std::string>{"NFCRemoveMessages", "NFCUpdateConversation:0"}));
    EXPECT_EQ(lastPost<TqRemoveMessagesEvent>()->messages.at(kMessageBusGroup).at(0).serverId, 1u);
    const auto conversations = postedConversations();
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_EQ(conversations[0].unReadCount, 1);
    EXPECT_EQ(*conversations[0].group->atReplyMeArray, (std::vector<std::int64_t>{2, 3}));

    // Named by row id, without the unread counts.
    auto stored = messages_->getHistoryMsgs(kMessageBusGroup, 0, 10);
    ASSERT_EQ(stored.size(), 1u);
    // The row id, with the dialog, is enough where no server id is known. The last argument is
    // false, so only the removal is posted and no conversation update follows, although the
    // removed message was unread and marked.
    TqModelUserMessage byRow;
    byRow.msgId = stored[0].msgId;
    byRow.dialogId = kMessageBusGroup;
    ASSERT_TRUE(bus_->dealInnerRemoveMessages({byRow}, kMessageBusDomain, false));
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"NFCRemoveMessages"}));
    EXPECT_TRUE(messages_->getHistoryMsgs(kMessageBusGroup, 0, 10).empty());
}

TEST_F(TqUserMessageBusTest, AGroupReadPositionClearsTheMarksUpToIt) {
    addGroup(kMessageBusGroup, "Team");
    addMember(kMessageBusGroup, kMessageBusMe, "张三");
    ASSERT_TRUE(bus_->dealInnerAddMessages(
        {received(kMessageBusGroup, 1, "@张三 one"), received(kMessageBusGroup, 2, "@张三 two"),
         received(kMessageBusGroup, 3, "@张三 three")},
        kMessageBusDomain, 0, false));
    takePosted();
    // Both notifications are placed by hand, so the check does not depend on what the batch
    // raised. The one of u40000 has id 1, below the position, and must stay because it belongs to
    // another dialog.
    notifier_->show(kMessageBusGroup, 2);
    notifier_->show("u40000", 1);
    TqModelDialogBeedReadInfo position;
    position.dialogId = kMessageBusGroup;
    position.lastReadMessageId = 2;
    // Of messages 1 to 3 the position covers two, so one is left unread and the marks shrink from
    // three pairs to {3, 1}.
    ASSERT_TRUE(bus_->dealSyncDialogBeenReads({position}, kMessageBusDomain));
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"NFCUpdateConversation:0"}));
    const auto conversations = postedConversations();
    EXPECT_EQ(conversations.at(0).unReadCount, 1);
    EXPECT_EQ(*conversations.at(0).group->atReplyMeArray, (std::vector<std::int64_t>{3, 1}));
    for (const auto& shown : notifier_->shown()) {
        EXPECT_TRUE(shown.dialogId != kMessageBusGroup || shown.serverId > 2u);
    }
    EXPECT_EQ(notifier_->shown().back().dialogId, "u40000");
}

TEST_F(TqUserMessageBusTest, ReadCountsAreStoredAndPostedWithTheRowIds) {
    // The count is reported for a message the user sent, hence direction 1 in place of the 2 that
    // received() sets.
    auto mine = received(kMessageBusPeer, 5, "mine");
    mine.direction = 1;
    ASSERT_TRUE(bus_->dealInnerAddMessages({mine}, kMessageBusDomain, 0, false));
    takePosted();
    TqModelMessageReadNotifyItem known;
    known.dialogId = kMessageBusPeer;
    known.serverId = 5;
    known.allCount = 1;
    known.readedCount = 1;
    // A copy with an id that is not stored, to show that one unknown message does not spoil the
    // batch. It is still posted, with row id 0 to tell that no row belongs to it.
    auto missing = known;
    missing.serverId = 6;
    ASSERT_TRUE(bus_->dealMessageUnreadCount({known, missing}, kMessageBusDomain));
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"NFCUpdateMessageUnread"}));
    const auto& posted = lastPost<TqUpdateMessageUnreadEvent>()->messages.at(kMessageBusPeer);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_NE(posted[0].msgId, 0u);
    EXPECT_EQ(posted[1].msgId, 0u);
    EXPECT_EQ(messages_->getMessageById(static_cast<std::int64_t>(posted[0].msgId))->readedCount,
              1);
}

TEST_F(TqUserMessageBusTest, PendingReceiptsAreSentPerDialogAndOnlyAcknowledgedOnesLeave) {
    // The rows are put straight into the store as already read, without a bus call, so that the
    // login below is what sends their receipts.
    for (const auto& [dialogId, serverId] : std::vector<std::pair<std::string, std::uint64_t>>{
             {kMessageBusPeer, 1}, {kMessageBusPeer, 2}, {kMessageBusGroup, 3}}) {
        auto message = received(dialogId, serverId, "receipt");
        message.beenRead = 1;
        ASSERT_EQ(messages_->insertMessage(message), TqDBUserMessage::StoreResult::kInserted);
        ASSERT_TRUE(messages_->updateMsgId(static_cast<std::int64_t>(message.msgId), 1, 0));
    }
    // Refuses the receipts of the group and accepts the other packages, so a single login shows
    // both outcomes.
    transport_->responder = [](const TqRequestPackage& package) -> std::optional<json> {
        const auto* receipts = dynamic_cast<const TqPtclModifyMessageBeenRead*>(&package);
        if (receipts && receipts->dialogId == kMessageBusGroup) {
            return json{{"stateCode", -3}};
        }
        return json{{"stateCode", 0}};
    };
    bus_->busLoginSuccessOrg(org_);
    settle();
    std::vector<std::string> sent;
    // The login may send other packages too, so only those of this type are looked at.
    for (const auto& package : transport_->sent()) {
        if (package.package->getPtclModelType() == 5127) {
            sent.push_back(package.body.value("dialogId", "") + "@" +
                           package.body.value("recordDomain", ""));
        }
    }
    // Three pending messages make two packages: messages 1 and 2 share the peer's. The comparison
    // also fixes their order, with the group first.
    EXPECT_EQ(sent, (std::vector<std::string>{std::string(kMessageBusGroup) + "@a.example",
                                              std::string(kMessageBusPeer) + "@a.example"}));
    // The peer's two receipts were accepted and are no longer pending. The refused one of the
    // group stays, so that it can be sent again.
    const auto pending = messages_->getNeedModifyBeenRead();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].dialogId, kMessageBusGroup);
}

TEST_F(TqUserMessageBusTest, APushThatWasNotStoredIsNotAcknowledged) {
    // Sends the same message as a pushed frame, which takes the way through the dispatcher and not
    // a direct call, because the acknowledgement depends on how the push was handled.
    auto push = [&](const std::string& domain) {
        auto frame = TqFakeServiceTransport::frame(
            {{"userMessage", received(kMessageBusPeer, 1, "hi").packJsonData()}, {"mute", 0}});
        frame->packageHeader.msgAction = 1;
        frame->packageHeader.ptclModelType = TqPtclNotifyInstantMessage::kNotifyType;
        dispatch_->dispatchPtclNotify(frame, domain);
    };
    profile("b.example");  // a route, but no store
    push("b.example");
    push(kMessageBusDomain);
    settle();
    // An acknowledgement is recognised as a sent package with the same type as the push. Its
    // domain tells which of the two pushes it answers.
    std::vector<std::string> acknowledged;
    for (const auto& package : transport_->sent()) {
        if (package.package->getPtclModelType() == TqPtclNotifyInstantMessage::kNotifyType) {
            acknowledged.push_back(package.domain);
        }
    }
    EXPECT_EQ(acknowledged, (std::vector<std::string>{kMessageBusDomain}));
    EXPECT_EQ(messages_->getHistoryMsgs(kMessageBusPeer, 0, 10).size(), 1u);
}

TEST_F(TqUserMessageBusTest,
       RevokeReadAndCountPushesWhoseStoreFailedPostNothingAndStayUnacknowledged) {
    auto mine = received(kMessageBusPeer, 3, "mine");
    mine.direction = 1;
    ASSERT_TRUE(bus_->dealInnerAddMessages(
        {received(kMessageBusPeer, 1, "one"), received(kMessageBusPeer, 2, "two"), mine},
        kMessageBusDomain, 0, false));
    takePosted();
    notifier_->show(kMessageBusPeer, 1);
    // One push for each way of changing stored messages: revoking message 2, reading up to message
    // 1 and reporting counts for message 3. They use different messages so that none undoes what
    // another needs.
    const std::pair<std::uint32_t, json> pushes[] = {
        {TqPtclNotifyRevokeMessage::kNotifyType,
         {{"messageId", 2}, {"recordDomain", kMessageBusDomain}}},
        {TqPtclNotifyDialogBeenRead::kNotifyType,
         {{"dialogId", kMessageBusPeer}, {"lastReadMessageId", 1}}},
        {TqPtclNotifyMessageUnreadCount::kNotifyType,
         {{"messageReadItemList",
           json::array({json{{"dialogId", kMessageBusPeer}, {"messageUniId", 3}}})}}},
    };
    // Counts over all that was sent so far, so 0 after the refused attempt and 1 after the
    // repeated one belong to the same running total.
    const auto acknowledged = [&](std::uint32_t command) {
        int count = 0;
        for (const auto& sent : transport_->sent()) {
            count += sent.package->getPtclModelType() == command ? 1 : 0;
        }
        return count;
    };
    const auto push = [&](std::uint32_t command, const json& body) {
        auto frame = TqFakeServiceTransport::frame(body);
        frame->packageHeader.msgAction = 1;
        frame->packageHeader.ptclModelType = command;
        dispatch_->dispatchPtclNotify(frame, kMessageBusDomain);
        settle();
    };
    for (const auto& [command, body] : pushes) {
        SCOPED_TRACE(command);
        // Taken anew for each push, since a successful one before may have changed what is shown.
        const auto shown = notifier_->shown().size();
        {
            // The refusal lasts until the end of this block. Updates and deletes on the message
            // table fail inside it, and the identical push after it must succeed, which proves
            // that the failed attempt left nothing half done.
            TqRefusedWrites refused(messages_->dbQueue(), "userMessage", {"UPDATE", "DELETE"});
            push(command, body);
            EXPECT_TRUE(takePosted().empty());
            EXPECT_EQ(acknowledged(command), 0) << "the server sends it again";
            EXPECT_EQ(notifier_->shown().size(), shown) << "it stays until read for good";
        }
        push(command, body);
        EXPECT_FALSE(takePosted().empty());
        EXPECT_EQ(acknowledged(command), 1);
    }
    // Three messages were stored and message 2 was revoked. The read position and the count report
    // change rows but remove none.
    EXPECT_EQ(messages_->getHistoryMsgs(kMessageBusPeer, 0, 10).size(), 2u)
        << "the revoked one went";
    for (const auto& left : notifier_->shown()) {
        EXPECT_TRUE(left.dialogId != kMessageBusPeer || left.serverId > 1u);
    }
}

// Both positions go in one call and must succeed or fail together. If notifications were taken
// away while the positions are being written, the peer's would be lost although its message
// becomes unread again.
TEST_F(TqUserMessageBusTest, ReadPositionsTakeNotificationsAwayOnlyOnceCommitted) {
    ASSERT_TRUE(bus_->dealInnerAddMessages(
        {received(kMessageBusPeer, 1, "one"), received("u40000", 2, "two")}, kMessageBusDomain, 0,
        false));
    takePosted();
    notifier_->show(kMessageBusPeer, 1);
    notifier_->show("u40000", 2);
    const auto shown = notifier_->shown().size();
    // The second position's write fails after the first was made.
    messages_->dbQueue()->updateDatabase([](TqDBConnection& db) {
        // The trigger refuses updates on rows of u40000 only, so the peer's position, first in the
        // list, is written before the failure.
        ASSERT_TRUE(
            db.executeUpdate("CREATE TRIGGER refuse_u40000 BEFORE UPDATE ON userMessage WHEN "
                             "OLD.dialogId = 'u40000' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    std::vector<TqModelDialogBeedReadInfo> positions(2);
    positions[0].dialogId = kMessageBusPeer;
    positions[0].lastReadMessageId = 1;
    positions[1].dialogId = "u40000";
    positions[1].lastReadMessageId = 2;

    EXPECT_FALSE(bus_->dealSyncDialogBeenReads(positions, kMessageBusDomain));
    EXPECT_TRUE(takePosted().empty());
    EXPECT_EQ(notifier_->shown().size(), shown) << "nothing was read for good";
    // The peer's update had succeeded by itself; a count of 1 shows that it was rolled back with
    // the other.
    EXPECT_EQ(messages_->getUnreadMessageCountByDialogId(kMessageBusPeer), 1);

    messages_->dbQueue()->updateDatabase(
        [](TqDBConnection& db) { ASSERT_TRUE(db.executeUpdate("DROP TRIGGER refuse_u40000")); });
    // The same positions are given again once the writes are allowed. Both dialogs are now read,
    // so no notification of either may remain.
    EXPECT_TRUE(bus_->dealSyncDialogBeenReads(positions, kMessageBusDomain));
    EXPECT_TRUE(notifier_->shown().empty());
}

}  // namespace
