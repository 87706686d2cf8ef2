#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Business/TqBuzNotificationNames.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"
#include "TqProtocol/Util/TqNotification.h"
#include "e2e/TqBusinessE2eFixture.h"

namespace {

constexpr const char* kLi = "13800000002";  // u20002

// The message bus of 张伟's business layer over a real connection, while 李娜
// and 张伟's other device use the message service of clients of their own.
class BusinessMessageTest : public TqBusinessE2eTest {
protected:
    void SetUp() override {
        TqBusinessE2eTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (const char* name : {kNFCUpdateConversation, kNFCAddMessages, kNFCRemoveMessages}) {
            observers_.push_back(TqNotification::addObserver(
                [this](const TqNotification& n) {
                    const auto* update = n.info<std::int32_t>("update");
                    posted_.push_back(n.name + (update ? ":" + std::to_string(*update) : ""));
                    if (const auto* conversations =
                            n.info<std::vector<TqModelConversation>>("conversations")) {
                        for (const auto& conversation : *conversations) {
                            unread_[conversation.dialogId.value_or("")] = conversation.unReadCount;
                        }
                    }
                },
                name));
        }
    }

    static std::shared_ptr<TqReqUserMessage> messages(TqE2eServiceClient& client) {
        return client.manager().findService<TqReqUserMessage>();
    }
    std::uint64_t send(TqE2eServiceClient& from, const std::string& dialogId,
                       const std::string& text) {
        auto message = TqModelUserMessage::createUserMessageDialogId(dialogId, 2);
        message.message = text;
        message.recordDomain = kAlpha;
        TqE2eCompletion<TqRespSendInstantMessage> answer;
        messages(from)->sendMessage(message, -1, kAlpha, answer.callback());
        EXPECT_EQ(answer.get()->stateCode, 0);
        return answer.get()->userMessageId;
    }
    std::size_t rows(const std::string& dialogId) {
        return platMgr_->platformWithDomain(kAlpha)
            ->dbWithClass<TqDBUserMessage>()
            ->getHistoryMsgs(dialogId, 0, 50)
            .size();
    }
    std::size_t count(const std::string& post) const {
        return static_cast<std::size_t>(std::count(posted_.begin(), posted_.end(), post));
    }

    std::vector<TqSubscription> observers_;
    std::vector<std::string> posted_;
    std::map<std::string, std::int32_t> unread_;
};

TEST_F(BusinessMessageTest, AnotherClientsMessagesAreStoredOnceRemovedAndRead) {
    const auto orgs = accounts();
    ASSERT_EQ(logIn(orgs[0], true), 0);
    auto li = client(kLi);

    const auto first = send(*li, "u20001", "你好，张伟");
    ASSERT_TRUE(waitFor([&] { return count("NFCAddMessages") == 1; }));
    EXPECT_EQ(posted_, (std::vector<std::string>{"NFCUpdateConversation:1", "NFCAddMessages"}));
    EXPECT_EQ(rows("u20002"), 1u);
    EXPECT_EQ(unread_["u20002"], 1);

    // The same message pushed again: stored once, announced again.
    // The acknowledgement follows the handler: wait for it to arrive.
    std::optional<std::uint64_t> connection;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& push : pushesOf(TqPtclNotifyInstantMessage::kNotifyType)) {
            if (push["acknowledged"].get<bool>()) {
                connection = push["connection"].get<std::uint64_t>();
            }
        }
        return connection.has_value();
    }));
    ASSERT_TRUE(connection);
    const auto stored =
        platMgr_->platformWithDomain(kAlpha)->dbWithClass<TqDBUserMessage>()->getHistoryMsgs(
            "u20002", 0, 1);
    ASSERT_EQ(stored.size(), 1u);
    const nlohmann::ordered_json again = {
        {"command", TqPtclNotifyInstantMessage::kNotifyType},
        {"body", {{"userMessage", stored[0].packJsonData()}, {"mute", 0}}},
        {"connection", *connection}};
    ASSERT_EQ(server_.control("POST", "/push", again).status, 200);
    ASSERT_TRUE(waitFor([&] { return count("NFCAddMessages") == 2; }));
    EXPECT_EQ(rows("u20002"), 1u);

    // Read up to a second message on 张伟's other device.
    const auto second = send(*li, "u20001", "在吗？");
    ASSERT_TRUE(waitFor([&] { return count("NFCAddMessages") == 3; }));
    EXPECT_EQ(unread_["u20002"], 2);
    auto otherDevice = client(kMobile);
    TqE2eCompletion<TqRespDataBase> read;
    messages(*otherDevice)->markDialogBeenRead("u20002", second, kAlpha, read.callback());
    ASSERT_EQ(read.get()->stateCode, 0);
    ASSERT_TRUE(waitFor([&] { return count("NFCUpdateConversation:0") == 1; }));
    EXPECT_EQ(unread_["u20002"], 0);
    EXPECT_TRUE(notifier_->shown().empty());

    // 李娜 revokes the first: removed, then the unread counts.
    posted_.clear();
    TqE2eCompletion<TqRespDataBase> revoke;
    messages(*li)->revokeMessageWithServerId(first, kAlpha, kAlpha, revoke.callback());
    ASSERT_EQ(revoke.get()->stateCode, 0);
    ASSERT_TRUE(waitFor([&] { return count("NFCUpdateConversation:0") == 1; }));
    EXPECT_EQ(posted_, (std::vector<std::string>{"NFCRemoveMessages", "NFCUpdateConversation:0"}));
    EXPECT_EQ(rows("u20002"), 1u);
}

}  // namespace
