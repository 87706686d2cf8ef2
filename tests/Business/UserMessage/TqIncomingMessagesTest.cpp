/*
 * Runs TqIncomingMessages::store directly on the three tables of an opened store and checks both
 * halves of its work: the Outcome it returns and the rows it leaves behind. The first fixture
 * opens the store and enters the test's own user as a group member, because mentions are found by
 * that member's name. The second fixture adds the group's row, stores a batch, then lets
 * TqReadState take marks away through the same table objects. Marks travel as a flat list of
 * pairs, server id then kind, so {1, 1} is message 1 with kind 1. A batch has to be stored before
 * positions or removals have anything to work on.
 */
#include "Business/UserMessage/TqIncomingMessages.h"
#include "Business/UserMessage/TqReadState.h"

#include <gtest/gtest.h>

#include "Business/TqBusinessFixture.h"
#include "TqDB/Base/TqDBConnection.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "support/TqEventLog.h"

namespace {

constexpr const char* kIncomingDomain = "a.example";
constexpr const char* kIncomingMe = "u20001";
constexpr const char* kIncomingGroup = "Qun-7@a.example";
constexpr const char* kIncomingPeer = "u30001";

// The incoming batch over an opened store of one organisation, without a
// bus: what it answers, what it stored, and that it posts nothing.
class TqIncomingMessagesTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        makeManager();
        // The three table pointers below are plain pointers obtained from this platform, so the
        // fixture holds the shared pointer for as long as they are used.
        platform_ = openStore(onlineAccount(kIncomingDomain));
        ASSERT_TRUE(platform_);
        messages_ = platform_->dbWithClass<TqDBUserMessage>();
        groups_ = platform_->dbWithClass<TqDBGroup>();
        conversations_ = platform_->dbWithClass<TqDBConversation>();
        ASSERT_TRUE(messages_ && groups_ && conversations_);
        // Mentions are searched as "@" plus the name this user has in the group. Without this row
        // "@张三" in a text would match nothing and the checks on marks would fail.
        TqModelGroupMember me;
        me.dialogId = kIncomingGroup;
        me.userUniId = kIncomingMe;
        me.name = "张三";
        ASSERT_TRUE(groups_->addGroupMember(me));
    }

    // The tables are passed by reference, so the pointers must not be null, which SetUp asserts.
    // An empty optional means the batch was refused as a whole; fromSync decides whether new
    // messages are counted in fresh.
    std::optional<TqIncomingMessages::Outcome> store(std::vector<TqModelUserMessage> batch,
                                                     std::int32_t mute, bool fromSync) {
        return TqIncomingMessages::store({*messages_, *groups_, *conversations_}, std::move(batch),
                                         kIncomingMe, mute, fromSync);
    }

    static TqModelUserMessage received(const std::string& dialogId, std::uint64_t serverId,
                                       std::string text, std::int32_t messageType) {
        TqModelUserMessage message;
        message.dialogId = dialogId;
        message.messageType = messageType;
        message.serverId = serverId;
        message.recordDomain = kIncomingDomain;
        message.clientRecordId = "crid-" + std::to_string(serverId);
        message.sender = kIncomingPeer;
        message.direction = 2;
        message.message = std::move(text);
        // Time rises with the id, so the newest message of a batch is also the one with the
        // highest id: id 2 gets 1700000000002.
        message.sendTime = 1700000000000 + serverId;
        return message;
    }

    std::shared_ptr<TqPlatform> platform_;
    TqDBUserMessage* messages_ = nullptr;
    TqDBGroup* groups_ = nullptr;
    TqDBConversation* conversations_ = nullptr;
};

TEST_F(TqIncomingMessagesTest, ABatchAnswersWhatItStoredAndPostsNothing) {
    // Listening starts before the batch is stored, or an early post would go unseen. settle()
    // below then lets queued work run before the log is judged empty.
    TqEventLog posted;
    // A group message typed single and a single message typed group: both
    // take their dialog's type.
    auto outcome =
        store({received(kIncomingGroup, 1, "@张三 look", 1),
               received(kIncomingGroup, 2, "later", 2), received(kIncomingPeer, 3, "hi", 2)},
              0, true);
    ASSERT_TRUE(outcome);
    settle();
    EXPECT_TRUE(posted.empty());

    ASSERT_EQ(outcome->messages.size(), 2u);
    EXPECT_EQ(outcome->messages.at(kIncomingGroup).size(), 2u);
    EXPECT_EQ(outcome->messages.at(kIncomingGroup)[0].messageType, 2);
    EXPECT_EQ(outcome->messages.at(kIncomingPeer)[0].messageType, 1);
    EXPECT_EQ(messages_->getHistoryMsgs(kIncomingGroup, 0, 10).size(), 2u);

    // The mention is marked in the group's list and on its conversation.
    EXPECT_EQ(outcome->atReplys.at(kIncomingGroup), (std::vector<std::int64_t>{1, 1}));
    const auto& group = outcome->conversations.at(kIncomingGroup);
    ASSERT_TRUE(group.group && group.group->atReplyMeArray);
    EXPECT_EQ(*group.group->atReplyMeArray, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(group.lastMsg->serverId, 2u);
    EXPECT_EQ(group.unReadCount, 2);
    EXPECT_EQ(outcome->conversations.at(kIncomingPeer).unReadCount, 1);
    EXPECT_FALSE(outcome->atReplys.contains(kIncomingPeer));

    // Neither conversation has a name yet; both messages are new.
    EXPECT_EQ(outcome->nameless, (std::vector<std::string>{kIncomingGroup, kIncomingPeer}));
    EXPECT_EQ(outcome->fresh.at(kIncomingGroup).unlessMuted, 2);
    EXPECT_EQ(outcome->fresh.at(kIncomingPeer).unlessMuted, 1);

    // The same messages again are not new; a live batch counts nothing.
    auto again = store({received(kIncomingPeer, 3, "hi", 1)}, 0, true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->fresh.empty());
    auto live = store({received(kIncomingPeer, 4, "hey", 1)}, 0, false);
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->fresh.empty());
    EXPECT_EQ(live->conversations.at(kIncomingPeer).unReadCount, 2);
}

TEST_F(TqIncomingMessagesTest, ABatchWithAMessageThatCannotBeStoredStoresNothing) {
    // The trigger aborts the insert of one particular text into the full-text content table, so
    // message 1 can be written before message 2 fails. Message 1 has to be undone with it: no
    // outcome, no history and no conversation may be left.
    ASSERT_TRUE(messages_->inTransactionCatchException([](TqDBConnection& db) {
        ASSERT_TRUE(db.executeUpdate(
            "create trigger refuse before insert on FTS_userMessage_content when new.c0message "
            "= 'refused' begin select raise(abort, 'refused'); end"));
    }));
    EXPECT_FALSE(
        store({received(kIncomingPeer, 1, "fine", 1), received(kIncomingPeer, 2, "refused", 1)}, 0,
              false));
    EXPECT_TRUE(messages_->getHistoryMsgs(kIncomingPeer, 0, 10).empty());
    EXPECT_TRUE(conversations_->getAllConversationList().empty());
}

// The read state over the same store: what the incoming batch marked, read
// positions and removals take away again.
class TqReadStateTest : public TqIncomingMessagesTest {
protected:
    void SetUp() override {
        TqIncomingMessagesTest::SetUp();
        // Marks are kept on the group's row.
        TqModelGroup group;
        group.dialogId = kIncomingGroup;
        ASSERT_TRUE(groups_->addGroup(group));
    }
};

TEST_F(TqReadStateTest, AReadPositionTakesTheMarksUpToItAndAnswersWhatIsLeft) {
    // Messages 1 and 3 are mentions, so the group's marks start as {1, 1, 3, 1}. Reading up to 2
    // takes the pair of message 1 and leaves 3 and 4 unread, hence a count of 2 and {3, 1}.
    ASSERT_TRUE(
        store({received(kIncomingGroup, 1, "@张三 one", 2), received(kIncomingGroup, 2, "two", 2),
               received(kIncomingGroup, 3, "@张三 three", 2),
               received(kIncomingGroup, 4, "four", 2), received(kIncomingPeer, 5, "hi", 1)},
              0, true));
    TqReadState state(*messages_, *groups_);

    auto group = state.readUpTo(kIncomingGroup, 2);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->dialogId, kIncomingGroup);
    EXPECT_EQ(group->unReadCount, 2);
    ASSERT_TRUE(group->group && group->group->atReplyMeArray);
    EXPECT_EQ(*group->group->atReplyMeArray, (std::vector<std::int64_t>{3, 1}));

    // A single dialog has no marks; reading all of it answers its newest id.
    EXPECT_EQ(state.readAll(kIncomingPeer), 5u);
    EXPECT_EQ(messages_->getUnreadMessageCountByDialogId(kIncomingPeer), 0);
    // A dialog without messages has no newest id and answers 0. The group's count stays at 2,
    // which shows that readAll touches only the dialog it is given.
    EXPECT_EQ(state.readAll("u-nobody"), 0u);
    EXPECT_EQ(messages_->getUnreadMessageCountByDialogId(kIncomingGroup), 2);
}

TEST_F(TqReadStateTest, ARemovedMessageTakesOnlyItsOwnMarkAndRecountsWhenAsked) {
    ASSERT_TRUE(store(
        {received(kIncomingGroup, 1, "@张三 one", 2), received(kIncomingGroup, 2, "@张三 two", 2)},
        0, true));
    TqReadState state(*messages_, *groups_);
    // The row is deleted first, then removed() deals with the mark. Only message 2 loses its row
    // here; message 1 stays stored and unread.
    ASSERT_TRUE(messages_->inTransactionCatchException([&](TqDBConnection& db) {
        ASSERT_TRUE(messages_->removeMessageDB(db, 2, kIncomingDomain));
    }));

    // Without a recount the mark goes all the same.
    EXPECT_FALSE(state.removed(kIncomingGroup, 2, false));
    // Message 1 loses its mark but still has its row, so the recount finds 1 unread. A
    // conversation comes back only when a recount is asked for; the call above answered nothing
    // although it took the mark of message 2.
    auto group = state.removed(kIncomingGroup, 1, true);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->unReadCount, 1);
    // Both marks are gone: nothing is left to take.
    EXPECT_EQ(groups_->removeAtReplyMeWithDialogId(kIncomingGroup, 9, true), std::nullopt);
}

}  // namespace
