#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Business/Conversation/TqConversationBus.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/TqNotification.h"
#include "support/TqRefusedWrites.h"

namespace {

using json = nlohmann::ordered_json;

constexpr std::uint32_t kQueryUserDialog = 5117;
constexpr std::uint32_t kConversationQueryQunList = 9123;
constexpr const char* kConversationDomain = "a.example";

class TqConversationBusTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        tqRegisterServices(*serviceManager_);
        makeManager();
        org_ = onlineAccount(kConversationDomain);
        auto platform = openStore(org_);
        ASSERT_TRUE(platform);
        conversations_ = platform->dbWithClass<TqDBConversation>();
        messages_ = platform->dbWithClass<TqDBUserMessage>();
        ASSERT_TRUE(conversations_ && messages_);
        updates_ = TqNotification::observe<TqUpdateConversationEvent>(
            [this](const TqUpdateConversationEvent& event, const std::string& domain) {
                std::string line = domain + ":" + std::to_string(static_cast<int>(event.update));
                for (const auto& conversation : event.conversations) {
                    line += ":" + conversation.dialogId.value_or("") + "=" +
                            conversation.name.value_or("");
                }
                posted_.push_back(line);
            });
    }

    TqConversationBus& bus() { return manager_->conversationBuz(); }

    void addRow(const std::string& dialogId, std::int32_t type, const std::string& name,
                std::int32_t topFlag = 0) {
        TqModelUserDialog dialog;
        dialog.dialogId = dialogId;
        dialog.dialogType = type;
        dialog.name = name;
        dialog.topFlag = topFlag;
        ASSERT_TRUE(conversations_->inTransactionCatchException(
            [&](TqDBConnection& db) { conversations_->addConversationUserDialog(db, dialog); }));
    }

    void addMessage(const std::string& dialogId, std::uint64_t sendTime, std::int32_t sendingState,
                    bool unread) {
        TqModelUserMessage message;
        message.dialogId = dialogId;
        message.messageType = 1;
        message.clientRecordId = "crid-" + std::to_string(++messageCount_);
        message.serverId = static_cast<std::uint64_t>(messageCount_);
        message.recordDomain = kConversationDomain;
        message.message = "text";
        message.sendTime = sendTime;
        message.sendingState = sendingState;
        message.direction = unread ? 2 : 1;
        message.beenRead = unread ? 0 : 1;
        ASSERT_EQ(messages_->insertMessage(message), TqDBUserMessage::StoreResult::kInserted);
    }

    std::vector<TqModelConversation> list() {
        std::vector<TqModelConversation> result;
        int calls = 0;
        bool onMain = false;
        bus().getConversationList(org_, [&](std::vector<TqModelConversation> conversations) {
            ++calls;
            onMain = TqTestMainLoop::shared().isCurrent();
            result = std::move(conversations);
        });
        settle();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMain);
        return result;
    }

    std::vector<std::size_t> fetches() const {
        std::vector<std::size_t> found;
        const auto all = transport_->sent();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].package->getPtclModelType() == kQueryUserDialog) {
                found.push_back(i);
            }
        }
        return found;
    }
    // The group ids asked for by each group fetch (9123), in order.
    std::vector<json> groupFetches() const {
        std::vector<json> found;
        for (const auto& sent : transport_->sent()) {
            if (sent.package->getPtclModelType() == kConversationQueryQunList) {
                found.push_back(sent.body["qunIdList"]);
            }
        }
        return found;
    }
    json fetchedIds(std::size_t index) const {
        return transport_->sent()[index].body["userDiaglogIdList"];
    }

    std::shared_ptr<LocalOrganization> org_;
    TqDBConversation* conversations_ = nullptr;
    TqDBUserMessage* messages_ = nullptr;
    int messageCount_ = 0;
    std::vector<std::string> posted_;
    TqSubscription updates_;
};

TEST_F(TqConversationBusTest, TheListIsSortedWithItsMessagesAndFetchesMissingNames) {
    addRow("u1@a.example", 2, "Older");
    addRow("u2@a.example", 2, "Pinned", 1);
    addRow("u3@a.example", 2, "Draft newer");
    addRow("u4@a.example", 2, "");        // equal to the next: no messages, no pin
    addRow("u5@a.example", 2, "Second");  // kept after the one before
    addRow("not-a-group", 0, "Lost group");
    addRow("Qun-5@a.example", 0, "Group");
    addMessage("u1@a.example", 1000, 0, true);
    addMessage("u1@a.example", 2000, 0, true);
    addMessage("u1@a.example", 1500, 0, false);
    addMessage("u2@a.example", 500, 0, true);
    addMessage("u3@a.example", 3000, 0, false);
    addMessage("u3@a.example", 4000, -1, false);  // the draft
    addMessage("Qun-5@a.example", 2500, 0, false);

    const auto conversations = list();

    std::vector<std::string> order;
    for (const auto& conversation : conversations) {
        order.push_back(conversation.dialogId.value_or("?") + "/" +
                        std::to_string(conversation.dialogType) + "/" +
                        std::to_string(conversation.unReadCount) + "/" +
                        std::to_string(conversation.updateTime()));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"u2@a.example/2/1/500", "u3@a.example/2/0/4000",
                                               "Qun-5@a.example/0/0/2500", "u1@a.example/2/2/2000",
                                               "u4@a.example/2/0/0", "u5@a.example/2/0/0",
                                               "not-a-group/-2/0/0"}));
    EXPECT_EQ(conversations[1].lastMsg->sendTime, 3000u);
    EXPECT_EQ(conversations[1].draftMsg->sendTime, 4000u);
    // The nameless dialog is asked for, without a completion.
    const auto asked = fetches();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(fetchedIds(asked[0]), json::array({"u4@a.example"}));
    // So is the group of the group conversation that has none stored.
    EXPECT_EQ(groupFetches(), std::vector<json>{json::array({5})});
}

TEST_F(TqConversationBusTest, GroupConversationsCarryTheirGroupMutedAsTheUsersRowSays) {
    auto* groups = platMgr_->platformWithDomain(kConversationDomain)->dbWithClass<TqDBGroup>();
    ASSERT_TRUE(groups);
    for (const char* dialogId : {"Qun-5@a.example", "Qun-6@a.example"}) {
        TqModelGroup group;
        group.dialogId = dialogId;
        group.name = std::string("group ") + dialogId;
        ASSERT_TRUE(groups->addGroup(group));
        addRow(dialogId, 0, "Group");
    }
    // The user's own row mutes Qun-5; someone else's row on Qun-6 does not.
    for (const auto& [dialogId, userUniId] :
         {std::pair{"Qun-5@a.example", org_->userUniId().value_or("")},
          std::pair{"Qun-6@a.example", std::string("someone-else")}}) {
        TqModelGroupMember member;
        member.dialogId = dialogId;
        member.userUniId = userUniId;
        member.forbidSmsDown = 1;
        ASSERT_TRUE(groups->addGroupMember(member));
    }
    addRow("Qun-7@a.example", 0, "Not stored");
    addRow("not-a-group", 0, "Lost group");

    std::map<std::string, std::string> seen;
    for (const auto& conversation : list()) {
        seen[conversation.dialogId.value_or("")] =
            std::to_string(conversation.dialogType) + "/" +
            (conversation.group ? conversation.group->name.value_or("") + "/" +
                                      std::to_string(conversation.group->isForbidSMS)
                                : std::string("none"));
    }
    EXPECT_EQ(seen,
              (std::map<std::string, std::string>{{"Qun-5@a.example", "0/group Qun-5@a.example/1"},
                                                  {"Qun-6@a.example", "0/group Qun-6@a.example/0"},
                                                  {"Qun-7@a.example", "0/none"},
                                                  {"not-a-group", "-2/none"}}));
    EXPECT_TRUE(fetches().empty());
    // Only the group dialog whose group is not stored is fetched; a dialog
    // id that names no group is not.
    EXPECT_EQ(groupFetches(), std::vector<json>{json::array({7})});
}

TEST_F(TqConversationBusTest, AListWithEveryNameStartsNoFetchAndNoStoreGivesAnEmptyList) {
    addRow("u1@a.example", 2, "One");
    EXPECT_EQ(list().size(), 1u);
    EXPECT_TRUE(fetches().empty());
    EXPECT_TRUE(groupFetches().empty());

    org_ = onlineAccount("closed.example");
    EXPECT_TRUE(list().empty());
    EXPECT_TRUE(fetches().empty());
}

// While the first synchronisation holds the list, asking for it reads
// nothing yet: the store is read at the release, with what came meanwhile.
TEST_F(TqConversationBusTest, AHeldListIsReadOnceItIsReleased) {
    addRow("u1@a.example", 2, "One");
    org_->holdConversationList();
    std::optional<std::size_t> answered;
    bus().getConversationList(org_, [&](std::vector<TqModelConversation> conversations) {
        answered = conversations.size();
    });
    settle();
    EXPECT_FALSE(answered);

    addRow("u2@a.example", 2, "Two");
    org_->releaseConversationList();
    settle();
    EXPECT_EQ(answered, 2u);
}

TEST_F(TqConversationBusTest, FetchedDialogRecordsAreStoredByTheirKind) {
    addRow("Qun-5@a.example", 0, "");
    struct Heard {
        int calls = 0;
        std::int32_t code = 99;
    } heard;
    bus().queryUserDialog({"u9@a.example", "Qun-5@a.example", "Qun-6@a.example", "u8@a.example"},
                          org_, [&](std::shared_ptr<TqRespQueryUserDialog> answer) {
                              ++heard.calls;
                              heard.code = answer->stateCode;
                          });
    settle();
    ASSERT_EQ(fetches().size(), 1u);

    ASSERT_TRUE(transport_->answer(
        fetches()[0], {{"stateCode", 0},
                       {"userDialogList",
                        {{{"dialogId", "u9@a.example"}, {"dialogType", 2}, {"name", "New person"}},
                         {{"dialogId", "Qun-5@a.example"}, {"dialogType", 0}, {"name", "Team"}},
                         {{"dialogId", "Qun-6@a.example"}, {"dialogType", 0}, {"name", "Unknown"}},
                         {{"dialogId", "u8@a.example"}, {"dialogType", 2}, {"name", ""}}}}}));
    settle();

    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.code, 0);
    // One-to-one added, a known group updated, an unknown group and a
    // nameless record skipped.
    EXPECT_EQ(posted_,
              std::vector<std::string>{"a.example:4:u9@a.example=New person:Qun-5@a.example=Team"});
    std::vector<std::string> stored;
    for (const auto& conversation : conversations_->getAllConversationList()) {
        stored.push_back(conversation.dialogId.value_or("") + "=" + conversation.name.value_or(""));
    }
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored,
              (std::vector<std::string>{"Qun-5@a.example=Team", "u9@a.example=New person"}));
}

TEST_F(TqConversationBusTest, RecordsWithoutNamesStoreAndPostNothingButAnswer) {
    int calls = 0;
    bus().queryUserDialog({"u8@a.example"}, org_,
                          [&](std::shared_ptr<TqRespQueryUserDialog>) { ++calls; });
    settle();
    ASSERT_TRUE(transport_->answer(
        fetches()[0], {{"stateCode", 0},
                       {"userDialogList", {{{"dialogId", "u8@a.example"}, {"dialogType", 2}}}}}));
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(posted_.empty());
    EXPECT_TRUE(conversations_->getAllConversationList().empty());
}

TEST_F(TqConversationBusTest, RecordsThatWereNotStoredAreNotAnnounced) {
    addRow("Qun-5@a.example", 0, "");
    TqRefusedWrites refused(conversations_->dbQueue(), "conversation", {"INSERT", "UPDATE"});
    int calls = 0;
    bus().queryUserDialog({"u9@a.example", "Qun-5@a.example"}, org_,
                          [&](std::shared_ptr<TqRespQueryUserDialog>) { ++calls; });
    settle();
    ASSERT_TRUE(transport_->answer(
        fetches()[0],
        {{"stateCode", 0},
         {"userDialogList",
          {{{"dialogId", "u9@a.example"}, {"dialogType", 2}, {"name", "New person"}},
           {{"dialogId", "Qun-5@a.example"}, {"dialogType", 0}, {"name", "Team"}}}}}));
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(posted_.empty());
    const auto stored = conversations_->getAllConversationList();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name.value_or(""), "");
}

TEST_F(TqConversationBusTest, ARefusedFetchAnswersOnceAndIsRetriedAfterItsOwnAccountsLogin) {
    auto other = onlineAccount("b.example");
    struct Case {
        std::int32_t code;
        bool held;
    };
    std::vector<int> calls;
    for (const auto& c : {Case{5, true}, Case{-12, false}}) {
        calls.push_back(0);
        auto& count = calls.back();
        bus().queryUserDialog({"u" + std::to_string(c.code) + "@a.example"}, org_,
                              [&count](std::shared_ptr<TqRespQueryUserDialog>) { ++count; });
        settle();
        ASSERT_TRUE(transport_->answer(fetches().back(), {{"stateCode", c.code}}));
        settle();
    }
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));
    ASSERT_EQ(fetches().size(), 2u);

    // Another organisation, and another account object of the same domain,
    // do not send it.
    bus().busLoginSuccessOrg(other);
    bus().busLoginSuccessOrg(std::make_shared<LocalOrganization>(org_->organization()));
    settle();
    EXPECT_EQ(fetches().size(), 2u);

    // Its own account's login does, once; nobody hears the retry.
    bus().busLoginSuccessOrg(org_);
    settle();
    ASSERT_EQ(fetches().size(), 3u);
    EXPECT_EQ(fetchedIds(fetches()[2]), json::array({"u5@a.example"}));
    ASSERT_TRUE(transport_->answer(fetches()[2], {{"stateCode", 0}}));
    settle();
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));
    bus().busLoginSuccessOrg(org_);
    settle();
    EXPECT_EQ(fetches().size(), 3u);
}

TEST_F(TqConversationBusTest, TheManagersLoginStartRetriesThroughTheBus) {
    bus().queryUserDialog({"u1@a.example"}, org_);
    settle();
    ASSERT_TRUE(transport_->answer(fetches().back(), {{"stateCode", 3}}));
    settle();

    manager_->dealLoginSuccessOrg(org_);
    settle();

    EXPECT_EQ(fetches().size(), 2u);
}

TEST_F(TqConversationBusTest, RemovingAConversationTakesEverythingStoredForItOffTheMainThread) {
    auto* groups = platMgr_->platformWithDomain(kConversationDomain)->dbWithClass<TqDBGroup>();
    TqModelGroup group;
    group.dialogId = "Qun-5@a.example";
    group.groupId = 5;
    ASSERT_TRUE(groups->addGroup(group));
    TqModelGroupMember member;
    member.dialogId = "Qun-5@a.example";
    member.userUniId = "u3";
    ASSERT_TRUE(groups->addGroupMember(member));
    for (const char* dialogId : {"u1@a.example", "Qun-5@a.example", "u2@a.example"}) {
        addRow(dialogId, std::string_view(dialogId).rfind("Qun-", 0) == 0 ? 0 : 2, "Name");
        addMessage(dialogId, 1000, 0, true);
    }
    std::vector<std::string> removed;
    auto observer = TqNotification::observe<TqRemoveConversationEvent>(
        [&](const TqRemoveConversationEvent& event, const std::string& domain) {
            removed.push_back(domain + ":" + event.conversations.at(0));
        });

    bus().removeConversationWithDialogId("u1@a.example", org_);
    bus().removeConversationWithDialogId("Qun-5@a.example", org_);
    EXPECT_TRUE(removed.empty()) << "nothing on the caller's thread";
    settle();

    EXPECT_EQ(removed,
              (std::vector<std::string>{"a.example:u1@a.example", "a.example:Qun-5@a.example"}));
    std::vector<std::string> left;
    for (const auto& conversation : conversations_->getAllConversationList()) {
        left.push_back(conversation.dialogId.value_or(""));
    }
    EXPECT_EQ(left, std::vector<std::string>{"u2@a.example"});
    EXPECT_TRUE(messages_->getHistoryMsgs("u1@a.example", 0, 10).empty());
    EXPECT_TRUE(messages_->getHistoryMsgs("Qun-5@a.example", 0, 10).empty());
    EXPECT_EQ(messages_->getHistoryMsgs("u2@a.example", 0, 10).size(), 1u);
    EXPECT_FALSE(groups->getGroupByDialogId("Qun-5@a.example"));
    EXPECT_TRUE(groups->getGroupMembersByDialogIdIncludeDeleted("Qun-5@a.example").empty());

    // Without an organisation or a dialog: nothing.
    bus().removeConversationWithDialogId("u2@a.example", nullptr);
    bus().removeConversationWithDialogId("", org_);
    settle();
    EXPECT_EQ(removed.size(), 2u);
}

}  // namespace
