#include "Business/UserMessage/TqIncomingMessages.h"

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

constexpr const char* kDomain = "a.example";
constexpr const char* kMe = "u20001";
constexpr const char* kGroup = "Qun-7@a.example";
constexpr const char* kPeer = "u30001";

// The incoming batch over an opened store of one organisation, without a
// bus: what it answers, what it stored, and that it posts nothing.
class TqIncomingMessagesTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        makeManager();
        platform_ = openStore(onlineAccount(kDomain));
        ASSERT_TRUE(platform_);
        messages_ = platform_->dbWithClass<TqDBUserMessage>();
        groups_ = platform_->dbWithClass<TqDBGroup>();
        conversations_ = platform_->dbWithClass<TqDBConversation>();
        ASSERT_TRUE(messages_ && groups_ && conversations_);
        TqModelGroupMember me;
        me.dialogId = kGroup;
        me.userUniId = kMe;
        me.name = "张三";
        ASSERT_TRUE(groups_->addGroupMember(me));
    }

    std::optional<TqIncomingMessages::Outcome> store(std::vector<TqModelUserMessage> batch,
                                                     std::int32_t mute, bool fromSync) {
        return TqIncomingMessages::store({*messages_, *groups_, *conversations_}, std::move(batch),
                                         kMe, mute, fromSync);
    }

    static TqModelUserMessage received(const std::string& dialogId, std::uint64_t serverId,
                                       std::string text, std::int32_t messageType) {
        TqModelUserMessage message;
        message.dialogId = dialogId;
        message.messageType = messageType;
        message.serverId = serverId;
        message.recordDomain = kDomain;
        message.clientRecordId = "crid-" + std::to_string(serverId);
        message.sender = kPeer;
        message.direction = 2;
        message.message = std::move(text);
        message.sendTime = 1700000000000 + serverId;
        return message;
    }

    std::shared_ptr<TqPlatform> platform_;
    TqDBUserMessage* messages_ = nullptr;
    TqDBGroup* groups_ = nullptr;
    TqDBConversation* conversations_ = nullptr;
};

TEST_F(TqIncomingMessagesTest, ABatchAnswersWhatItStoredAndPostsNothing) {
    TqEventLog posted;
    // A group message typed single and a single message typed group: both
    // take their dialog's type.
    auto outcome = store({received(kGroup, 1, "@张三 look", 1), received(kGroup, 2, "later", 2),
                          received(kPeer, 3, "hi", 2)},
                         0, true);
    ASSERT_TRUE(outcome);
    settle();
    EXPECT_TRUE(posted.empty());

    ASSERT_EQ(outcome->messages.size(), 2u);
    EXPECT_EQ(outcome->messages.at(kGroup).size(), 2u);
    EXPECT_EQ(outcome->messages.at(kGroup)[0].messageType, 2);
    EXPECT_EQ(outcome->messages.at(kPeer)[0].messageType, 1);
    EXPECT_EQ(messages_->getHistoryMsgs(kGroup, 0, 10).size(), 2u);

    // The mention is marked in the group's list and on its conversation.
    EXPECT_EQ(outcome->atReplys.at(kGroup), (std::vector<std::int64_t>{1, 1}));
    const auto& group = outcome->conversations.at(kGroup);
    ASSERT_TRUE(group.group && group.group->atReplyMeArray);
    EXPECT_EQ(*group.group->atReplyMeArray, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(group.lastMsg->serverId, 2u);
    EXPECT_EQ(group.unReadCount, 2);
    EXPECT_EQ(outcome->conversations.at(kPeer).unReadCount, 1);
    EXPECT_FALSE(outcome->atReplys.contains(kPeer));

    // Neither conversation has a name yet; both messages are new.
    EXPECT_EQ(outcome->nameless, (std::vector<std::string>{kGroup, kPeer}));
    EXPECT_EQ(outcome->fresh.at(kGroup).unlessMuted, 2);
    EXPECT_EQ(outcome->fresh.at(kPeer).unlessMuted, 1);

    // The same messages again are not new; a live batch counts nothing.
    auto again = store({received(kPeer, 3, "hi", 1)}, 0, true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->fresh.empty());
    auto live = store({received(kPeer, 4, "hey", 1)}, 0, false);
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->fresh.empty());
    EXPECT_EQ(live->conversations.at(kPeer).unReadCount, 2);
}

TEST_F(TqIncomingMessagesTest, ABatchWithAMessageThatCannotBeStoredStoresNothing) {
    ASSERT_TRUE(messages_->inTransactionCatchException([](TqDBConnection& db) {
        ASSERT_TRUE(db.executeUpdate(
            "create trigger refuse before insert on FTS_userMessage_content when new.c0message "
            "= 'refused' begin select raise(abort, 'refused'); end"));
    }));
    EXPECT_FALSE(
        store({received(kPeer, 1, "fine", 1), received(kPeer, 2, "refused", 1)}, 0, false));
    EXPECT_TRUE(messages_->getHistoryMsgs(kPeer, 0, 10).empty());
    EXPECT_TRUE(conversations_->getAllConversationList().empty());
}

}  // namespace
