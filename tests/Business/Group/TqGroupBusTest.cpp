#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Business/Group/TqGroupBus.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Group/TqGroupNotifications.h"
#include "TqProtocol/Group/TqGroupPackets.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/Util/TqNotification.h"
#include "support/TqEventLog.h"
#include "support/TqRefusedWrites.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kGroupDomain = "a.example";
constexpr const char* kOwn = "u20001";
constexpr std::uint32_t kGroupQueryQunList = 9123;
constexpr std::uint32_t kQueryQunMembers = 9112;

json groupMember(const std::string& userUniId, const std::string& name, std::int32_t sequence = 0,
                 const std::string& role = "QUN-MEMBER", std::int32_t forbidSmsDown = 0) {
    return {{"userUniId", userUniId},
            {"name", name},
            {"sequence", sequence},
            {"roleCode", role},
            {"forbidSmsDown", forbidSmsDown}};
}

json group(std::int64_t id, const std::string& name, json members = json::array(),
           const std::string& domain = kGroupDomain) {
    const std::string dialogId = "Qun-" + std::to_string(id) + "@" + domain;
    for (auto& m : members) {
        m["dialogId"] = dialogId;
    }
    return {{"id", id},  {"dialogId", dialogId}, {"recordDomain", domain}, {"name", name},
            {"mode", 3}, {"members", members}};
}

// As an answer or a push carries it.
TqModelGroup model(const json& body) {
    TqModelGroup g;
    g.parseJsonData(body);
    return g;
}

std::string dialogOf(std::int64_t id, const std::string& domain = kGroupDomain) {
    return "Qun-" + std::to_string(id) + "@" + domain;
}

// The group bus over the manager on fakes, with the store of one
// organisation open; every notification posted for it is noted in order.
class TqGroupBusTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        tqRegisterServices(*serviceManager_);
        makeManager();
        org_ = onlineAccount(kGroupDomain);
        platform_ = openStore(org_);
        ASSERT_TRUE(platform_);
        groups_ = platform_->dbWithClass<TqDBGroup>();
        messages_ = platform_->dbWithClass<TqDBUserMessage>();
        ASSERT_TRUE(groups_ && messages_);
        posted_.clear();
    }

    TqGroupBus& bus() { return manager_->groupBuz(); }

    void push(std::uint32_t command, json body) {
        auto frame = TqFakeServiceTransport::frame(std::move(body));
        frame->packageHeader.msgAction = 1;
        frame->packageHeader.ptclModelType = command;
        const std::size_t before = posted_.size();
        dispatch_->dispatchPtclNotify(frame, kGroupDomain);
        // Every push of these tests posts once it is stored.
        EXPECT_TRUE(TqTestMainLoop::shared().runUntil([&] { return posted_.size() > before; }))
            << command;
        settle();
    }

    // "name" for each post, with its details: the conversations' groups and
    // their mute value, the member count, the removed ids, the type.
    std::vector<std::string> posts() {
        std::vector<std::string> lines;
        for (const auto& entry : posted_.entries()) {
            std::string line = entry.name;
            if (const auto* removed = entry.as<TqRemoveConversationEvent>()) {
                for (const auto& id : removed->conversations) {
                    line += " " + id;
                }
            }
            if (const auto* members = entry.as<TqModifyGroupMembersEvent>()) {
                line += " " + members->dialogId + ":" + std::to_string(members->members.size());
            }
            if (const auto* changed = entry.as<TqUpdateGroupEvent>();
                changed && !changed->type.empty()) {
                line += " type=" + changed->type;
            }
            lines.push_back(line);
        }
        posted_.clear();
        return lines;
    }

    void addMessage(const std::string& dialogId) {
        TqModelUserMessage message;
        message.dialogId = dialogId;
        message.messageType = 1;
        message.clientRecordId = "crid-" + std::to_string(++messageCount_);
        message.serverId = static_cast<std::uint64_t>(messageCount_);
        message.recordDomain = kGroupDomain;
        message.message = "text";
        message.sendTime = 1000;
        (void)messages_->insertMessage(message);
    }

    std::vector<std::string> conversationNames() {
        std::vector<std::string> names;
        for (const auto& c : platform_->dbWithClass<TqDBConversation>()->getAllConversationList()) {
            names.push_back(c.name.value_or(""));
        }
        return names;
    }

    std::int32_t memberStatus(const std::string& userUniId, std::int64_t id) {
        auto m = groups_->getGroupMemberByUserUniId(userUniId, dialogOf(id));
        return m ? m->status : -1;
    }

    std::shared_ptr<LocalOrganization> org_;
    std::shared_ptr<TqPlatform> platform_;
    TqDBGroup* groups_ = nullptr;
    TqDBUserMessage* messages_ = nullptr;
    int messageCount_ = 0;
    TqEventLog posted_{std::string(kGroupDomain)};
};

TEST_F(TqGroupBusTest, EachGroupPushWritesItsRowsAndPostsInOrder) {
    push(TqPtclNotifyCreateQun::kNotifyType,
         {{"qun", group(5, "研发部",
                        {groupMember(kOwn, "张伟", 0, "QUN-CREATOR", 1), groupMember("u2", "b"),
                         groupMember("u3", "c")})}});
    ASSERT_TRUE(groups_->getGroupInfoByDialogId(dialogOf(5)));
    EXPECT_EQ(groups_->getGroupMemberCount(dialogOf(5)), 3);
    EXPECT_EQ(conversationNames(), std::vector<std::string>{"研发部"});
    ASSERT_EQ(posted_.size(), 1u);
    ASSERT_TRUE(posted_.entries()[0].as<TqUpdateConversationEvent>());
    EXPECT_EQ(posted_.entries()[0].as<TqUpdateConversationEvent>()->update,
              TqConversationUpdate::groupData);
    posts();

    push(9202, {{"qunId", 5},
                {"recordDomain", kGroupDomain},
                {"inviterUserUniId", "u2"},
                {"qunMembers", {groupMember("u4", "d")}}});
    EXPECT_EQ(memberStatus("u4", 5), 0);
    push(9203, {{"qunId", 5}, {"recordDomain", kGroupDomain}, {"userUniIds", {"u2"}}});
    push(9204, {{"qunId", 5}, {"recordDomain", kGroupDomain}, {"removedUserUniIds", {"u3"}}});
    // Members who went keep their rows, marked; the counts leave them out.
    EXPECT_EQ(memberStatus("u2", 5), 1);
    EXPECT_EQ(memberStatus("u3", 5), 1);
    EXPECT_EQ(groups_->getGroupMemberCount(dialogOf(5)), 2);
    json renamed = group(5, "研发一部");
    renamed.erase("members");
    push(9205, {{"qun", renamed}});
    EXPECT_EQ(groups_->getGroupInfoByDialogId(dialogOf(5))->name, "研发一部");
    EXPECT_EQ(conversationNames(), std::vector<std::string>{"研发一部"});
    push(9207,
         {{"qunId", 5}, {"recordDomain", kGroupDomain}, {"qunMember", groupMember("u2", "b2")}});
    push(9208, {{"qunId", 5},
                {"recordDomain", kGroupDomain},
                {"qunMembers", {groupMember("u3", "c2"), groupMember("u4", "d2")}}});
    // A changed member's row is replaced: the removed mark goes.
    EXPECT_EQ(memberStatus("u2", 5), 0);
    EXPECT_EQ(groups_->getGroupMemberByUserUniId("u4", dialogOf(5))->name, "d2");
    EXPECT_EQ(posts(), (std::vector<std::string>{
                           "NFCModifyGroupMembers Qun-5@a.example:1",
                           "NFCModifyGroupMembers Qun-5@a.example:0",
                           "NFCModifyGroupMembers Qun-5@a.example:0",
                           "NFCUpdateConversation",
                           "NFCUpdateGroup",
                           "NFCModifyGroupMembers Qun-5@a.example:1",
                           "NFCModifyGroupMembers Qun-5@a.example:2",
                       }));

    addMessage(dialogOf(5));
    push(9206, {{"qunId", 5}, {"recordDomain", kGroupDomain}});
    EXPECT_FALSE(groups_->getGroupInfoByDialogId(dialogOf(5)));
    EXPECT_EQ(groups_->getGroupMembersByDialogIdIncludeDeleted(dialogOf(5)).size(), 0u);
    EXPECT_FALSE(messages_->getLastMessageByDialogId(dialogOf(5)));
    EXPECT_TRUE(conversationNames().empty());
    EXPECT_EQ(posts(), std::vector<std::string>{"NFCRemoveConversation Qun-5@a.example"});

    // A group not stored: dismissed, it is still announced.
    push(9206, {{"qunId", 77}, {"recordDomain", kGroupDomain}});
    EXPECT_EQ(posts(), std::vector<std::string>{"NFCRemoveConversation Qun-77@a.example"});
}

TEST_F(TqGroupBusTest, APushWhoseStoreRolledBackPostsNothingAndIsNotAcknowledged) {
    bus().store().dealAddGroups(
        {model(group(5, "研发部", {groupMember(kOwn, "张伟"), groupMember("u2", "b")}))},
        kGroupDomain);
    settle();
    posts();
    json renamed = group(5, "研发一部");
    renamed.erase("members");
    const std::pair<std::uint32_t, json> pushes[] = {
        {9201, {{"qun", group(8, "新群", json::array({groupMember(kOwn, "张伟")}))}}},
        {9202,
         {{"qunId", 5}, {"recordDomain", kGroupDomain}, {"qunMembers", {groupMember("u4", "d")}}}},
        {9203, {{"qunId", 5}, {"recordDomain", kGroupDomain}, {"userUniIds", {"u2"}}}},
        {9204, {{"qunId", 5}, {"recordDomain", kGroupDomain}, {"removedUserUniIds", {"u2"}}}},
        {9205, {{"qun", renamed}}},
        {9207,
         {{"qunId", 5}, {"recordDomain", kGroupDomain}, {"qunMember", groupMember("u2", "b2")}}},
        {9208,
         {{"qunId", 5}, {"recordDomain", kGroupDomain}, {"qunMembers", {groupMember("u2", "b3")}}}},
        {9206, {{"qunId", 5}, {"recordDomain", kGroupDomain}}},
    };
    const auto acknowledged = [&](std::uint32_t command) {
        int count = 0;
        for (const auto& sent : transport_->sent()) {
            count += sent.package->getPtclModelType() == command ? 1 : 0;
        }
        return count;
    };
    for (const auto& [command, body] : pushes) {
        SCOPED_TRACE(command);
        {
            TqRefusedWrites groups(platform_->dbQueue(), "qunGroup",
                                   {"INSERT", "UPDATE", "DELETE"});
            TqRefusedWrites members(platform_->dbQueue(), "groupMember",
                                    {"INSERT", "UPDATE", "DELETE"});
            auto frame = TqFakeServiceTransport::frame(body);
            frame->packageHeader.msgAction = 1;
            frame->packageHeader.ptclModelType = command;
            dispatch_->dispatchPtclNotify(frame, kGroupDomain);
            settle();
            EXPECT_TRUE(posts().empty()) << "nothing was stored";
            EXPECT_EQ(acknowledged(command), 0) << "the server sends it again";
        }
        // Sent again once the store takes it: stored, posted, acknowledged.
        push(command, body);
        EXPECT_FALSE(posts().empty());
        EXPECT_EQ(acknowledged(command), 1);
    }
    EXPECT_FALSE(groups_->getGroupInfoByDialogId(dialogOf(5)));
    EXPECT_TRUE(groups_->getGroupInfoByDialogId(dialogOf(8)));
}

TEST_F(TqGroupBusTest, TheOwnUsersLeavingRemovesTheWholeGroup) {
    bus().store().dealAddGroups(
        {model(group(6, "g", {groupMember(kOwn, "a"), groupMember("u2", "b")}))}, kGroupDomain);
    addMessage(dialogOf(6));
    settle();
    posts();

    push(9204, {{"qunId", 6}, {"recordDomain", kGroupDomain}, {"removedUserUniIds", {"u2", kOwn}}});

    EXPECT_FALSE(groups_->getGroupInfoByDialogId(dialogOf(6)));
    EXPECT_FALSE(groups_->getGroupMemberByUserUniId("u2", dialogOf(6)));
    EXPECT_FALSE(messages_->getLastMessageByDialogId(dialogOf(6)));
    EXPECT_EQ(posts(), std::vector<std::string>{"NFCRemoveConversation Qun-6@a.example"});
}

TEST_F(TqGroupBusTest, TheConversationEntryCarriesTheOwnMuteValue) {
    struct Case {
        json members;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {json::array({groupMember("u2", "b", 0, "QUN-MEMBER", 1)}), -1},
        {json::array({groupMember(kOwn, "a", 0, "QUN-MEMBER", 1)}), 1},
        {json::array({groupMember(kOwn, "a", 0, "QUN-MEMBER", 0)}), 0},
    };
    std::int64_t id = 10;
    for (const auto& c : cases) {
        push(9201, {{"qun", group(++id, "g", c.members)}});
        ASSERT_EQ(posted_.size(), 1u);
        const auto* update = posted_.entries()[0].as<TqUpdateConversationEvent>();
        ASSERT_TRUE(update);
        const auto* entries = &update->conversations;
        ASSERT_EQ(entries->size(), 1u);
        EXPECT_EQ(entries->front().dialogId, dialogOf(id));
        ASSERT_TRUE(entries->front().group);
        EXPECT_EQ(entries->front().group->isForbidSMS, c.expected) << id;
        posts();
    }
}

TEST_F(TqGroupBusTest, EmptyListsStoreAndPostNothing) {
    bus().store().dealAddGroups({}, kGroupDomain);
    bus().store().dealRemoveGroups({}, kGroupDomain);
    bus().store().dealRemoveQunMembers({}, dialogOf(5), kGroupDomain);
    bus().store().dealModifyQunMembers({}, dialogOf(5), kGroupDomain);
    // A store that is not open takes nothing and announces nothing.
    bus().store().dealAddGroups({model(group(5, "g"))}, "closed.example");
    settle();
    EXPECT_TRUE(posts().empty());
    EXPECT_TRUE(groups_->allGroupArray().empty());
}

TEST_F(TqGroupBusTest, AChangeForAGroupNotStoredWritesNoRowButPostsBoth) {
    bus().store().dealUpdateGroup(model(group(8, "g")), kGroupDomain, kGroupSettingType);
    settle();
    EXPECT_FALSE(groups_->getGroupInfoByDialogId(dialogOf(8)));
    EXPECT_EQ(conversationNames(), std::vector<std::string>{"g"});
    EXPECT_EQ(posts(), (std::vector<std::string>{"NFCUpdateConversation",
                                                 "NFCUpdateGroup type=groupSetting"}));
}

// The worked list: the own member, the creator, sequences, Latin names,
// names with numbers and a removed member.
TEST_F(TqGroupBusTest, MembersComeInDisplayOrder) {
    struct Case {
        const char* title;
        json members;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"sequences first, then names",
         {groupMember("s3", "x", 3), groupMember("s1", "y", 1), groupMember("b", "b"),
          groupMember("a", "a")},
         {"s1", "s3", "a", "b"}},
        {"own member first, creator second, whatever their sequences",
         {groupMember("s3", "x", 3), groupMember("s1", "y", 1), groupMember("b", "b"),
          groupMember("c", "c", 0, "QUN-CREATOR"), groupMember(kOwn, "z", 9)},
         {kOwn, "c", "s1", "s3", "b"}},
        {"own member is the creator: nobody else moves",
         {groupMember("s1", "y", 1), groupMember(kOwn, "z", 0, "QUN-CREATOR"),
          groupMember("a", "a")},
         {kOwn, "s1", "a"}},
        {"equal sequences by name; numbers by value; case does not decide",
         {groupMember("f10", "file10", 2), groupMember("f2", "file2", 2), groupMember("B", "Bob"),
          groupMember("al", "alice"), groupMember("F1", "File1")},
         {"f2", "f10", "al", "B", "F1"}},
    };
    for (const auto& c : cases) {
        const std::string dialogId = dialogOf(20);
        bus().store().dealRemoveGroups({dialogId}, kGroupDomain);
        json withGone = c.members;
        json gone = groupMember("gone", "0gone");
        withGone.push_back(gone);
        bus().store().dealAddGroups({model(group(20, "g", withGone))}, kGroupDomain);
        bus().store().dealRemoveQunMembers({"gone"}, dialogId, kGroupDomain);

        std::vector<std::string> order;
        int calls = 0;
        bus().groupMembersByDialogId(dialogId, org_, [&](std::vector<TqModelGroupMember> members) {
            ++calls;
            EXPECT_TRUE(TqTestMainLoop::shared().isCurrent());
            for (const auto& m : members) {
                order.push_back(m.userUniId.value_or(""));
            }
        });
        settle();
        EXPECT_EQ(calls, 1) << c.title;
        EXPECT_EQ(order, c.order) << c.title;
    }
}

TEST_F(TqGroupBusTest, AFormerMemberIsFoundWithoutTheServerAndAnEmptyIdAnswersNothingOnce) {
    bus().store().dealAddGroups(
        {model(group(5, "g", {groupMember(kOwn, "a"), groupMember("u2", "b")}))}, kGroupDomain);
    bus().store().dealRemoveQunMembers({"u2"}, dialogOf(5), kGroupDomain);

    std::vector<std::optional<TqModelGroupMember>> former;
    std::vector<std::optional<TqModelGroupMember>> nobody;
    bus().groupMemberByUserUniId("u2", dialogOf(5), org_,
                                 [&](std::optional<TqModelGroupMember> m) { former.push_back(m); });
    bus().groupMemberByUserUniId("", dialogOf(5), org_,
                                 [&](std::optional<TqModelGroupMember> m) { nobody.push_back(m); });
    settle();
    ASSERT_EQ(former.size(), 1u);
    ASSERT_TRUE(former[0]);
    EXPECT_EQ(former[0]->status, 1);
    ASSERT_EQ(nobody.size(), 1u);
    EXPECT_FALSE(nobody[0]);
    EXPECT_EQ(transportCount("send:" + std::to_string(kQueryQunMembers)), 0);

    // Not stored: asked from the server, and what comes back is stored.
    transport_->responder = [](const TqRequestPackage&) -> std::optional<json> {
        return json{{"stateCode", 0}, {"qunMembers", {groupMember("u9", "new")}}};
    };
    std::optional<TqModelGroupMember> fetched;
    bus().groupMemberByUserUniId("u9", dialogOf(5), org_,
                                 [&](std::optional<TqModelGroupMember> m) { fetched = m; });
    settle();
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->dialogId, dialogOf(5));
    EXPECT_TRUE(groups_->getGroupMemberByUserUniId("u9", dialogOf(5)));
}

// The mention list hands the typed keyword straight to this search: it
// must match it literally, by name for a Chinese keyword, else by pinyin.
TEST_F(TqGroupBusTest, MemberSearchTakesTheKeywordLiterally) {
    bus().store().dealAddGroups(
        {model(group(
            5, "g",
            {groupMember("u1", "100%满意"), groupMember("u2", "a_b"), groupMember("u3", "axb"),
             groupMember("u4", "张伟"), groupMember("u5", "李娜")}))},
        kGroupDomain);
    struct Case {
        const char* keyword;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"%", {"u1"}},    {"_", {"u2"}},       {"a_b", {"u2"}},
        {"满意", {"u1"}}, {"%满", {"u1"}},     {"zhang", {"u4"}},
        {"\\", {}},       {"' or 1=1 --", {}}, {"", {"u1", "u2", "u3", "u5", "u4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        std::vector<std::string> found;
        int calls = 0;
        bus().searchGroupMembers(dialogOf(5), c.keyword, org_,
                                 [&](std::vector<TqModelGroupMember> members) {
                                     ++calls;
                                     for (const auto& m : members) {
                                         found.push_back(m.userUniId.value_or(""));
                                     }
                                 });
        settle();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(TqGroupBusTest, CountsComeFromTheServerForBroadcastGroupsElseFromTheStore) {
    bus().store().dealAddGroups(
        {model(group(5, "g", {groupMember(kOwn, "a"), groupMember("u2", "b")}))}, kGroupDomain);
    for (const std::int32_t mode : {0, 2}) {
        auto g = std::make_shared<TqModelGroup>();
        g->mode = mode;
        g->memberCount = 500;
        std::int64_t count = -1;
        bus().countGroupMembersByGroup(g, dialogOf(5), org_, [&](std::int64_t n) { count = n; });
        settle();
        EXPECT_EQ(count, mode == 2 ? 500 : 2) << mode;
        EXPECT_EQ(g->memberCount, mode == 2 ? 500 : 2) << mode;
    }
}

TEST_F(TqGroupBusTest, SeveralGroupsAreCountedInOneAnswer) {
    bus().store().dealAddGroups(
        {model(group(5, "g", {groupMember(kOwn, "a"), groupMember("u2", "b")})),
         model(group(6, "h",
                     {groupMember(kOwn, "a"), groupMember("u2", "b"), groupMember("u3", "c")}))},
        kGroupDomain);
    std::vector<TqModelGroup> asked(4);
    asked[0].dialogId = dialogOf(5);
    asked[1].dialogId = dialogOf(6);
    asked[2].dialogId = dialogOf(7);  // no members stored
    asked[3].dialogId = dialogOf(8);  // a broadcast group
    asked[3].mode = 1;
    asked[3].memberCount = 900;
    std::map<std::string, std::int64_t> counts;
    int answers = 0;
    bus().countGroupMembersByGroups(asked, org_, [&](std::map<std::string, std::int64_t> got) {
        ++answers;
        counts = std::move(got);
    });
    settle();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(counts,
              (std::map<std::string, std::int64_t>{
                  {dialogOf(5), 2}, {dialogOf(6), 3}, {dialogOf(7), 0}, {dialogOf(8), 900}}));
    EXPECT_EQ(asked[0].memberCount, 0) << "nothing of the groups is written";
}

TEST_F(TqGroupBusTest, ServerOperationsStoreOnlyWhatASuccessfulAnswerChanges) {
    bus().store().dealAddGroups(
        {model(group(5, "g",
                     {groupMember(kOwn, "a"), groupMember("m1", "b", 0, "QUN-MANAGER"),
                      groupMember("u3", "c")}))},
        kGroupDomain);
    std::int32_t state = 0;
    transport_->responder = [&](const TqRequestPackage&) -> std::optional<json> {
        return json{{"stateCode", state}};
    };
    int answers = 0;
    auto count = [&](auto) { ++answers; };
    settle();
    posts();

    state = 1001;
    bus().setQunManager(dialogOf(5), {}, org_, count);
    bus().modifyGroupMute(1, dialogOf(5), org_, count);
    settle();
    EXPECT_TRUE(groups_->getGroupMemberByUserUniId("m1", dialogOf(5))->isAssistant());
    EXPECT_EQ(groups_->getGroupMemberByUserUniId(kOwn, dialogOf(5))->forbidSmsDown, 0);
    EXPECT_TRUE(posts().empty());

    state = 0;
    // The complete list of managers: an empty one leaves none.
    bus().setQunManager(dialogOf(5), {}, org_, count);
    bus().modifyGroupMute(1, dialogOf(5), org_, count);
    bus().removeGroupMembers({"u3"}, dialogOf(5), org_, count);
    settle();
    EXPECT_FALSE(groups_->getGroupMemberByUserUniId("m1", dialogOf(5))->isAssistant());
    EXPECT_EQ(groups_->getGroupMemberByUserUniId(kOwn, dialogOf(5))->forbidSmsDown, 1);
    EXPECT_EQ(memberStatus("u3", 5), 1);
    EXPECT_EQ(posts(), std::vector<std::string>{"NFCModifyGroupMembers Qun-5@a.example:1"});

    bus().modifyGroupInfo(model(group(5, "new name")), org_, count);
    settle();
    EXPECT_EQ(posts(), (std::vector<std::string>{"NFCUpdateConversation",
                                                 "NFCUpdateGroup type=groupSetting"}));
    bus().exitGroup(dialogOf(5), org_, count);
    settle();
    EXPECT_FALSE(groups_->getGroupInfoByDialogId(dialogOf(5)));
    EXPECT_EQ(answers, 7);
}

TEST_F(TqGroupBusTest, AGroupListPrunesOnlyGroupsAWellFormedAnswerLeavesOut) {
    struct Case {
        const char* title;
        json answer;
        std::vector<std::int64_t> remaining;
    };
    const std::vector<Case> cases = {
        {"group 6 left out of a good answer",
         {{"stateCode", 0}, {"qunList", {group(5, "five")}}},
         {5}},
        {"time-out", {{"stateCode", -12}}, {5, 6}},
        {"a server refusal", {{"stateCode", 1001}}, {5, 6}},
        {"a group not asked", {{"stateCode", 0}, {"qunList", {group(9, "nine")}}}, {5, 6, 9}},
        {"groups of another domain",
         {{"stateCode", 0}, {"qunList", {group(5, "five", json::array(), "b.example")}}},
         {5, 6}},
    };
    for (const auto& c : cases) {
        bus().store().dealRemoveGroups({dialogOf(5), dialogOf(6), dialogOf(9)}, kGroupDomain);
        bus().store().dealAddGroups({model(group(5, "g")), model(group(6, "g"))}, kGroupDomain);
        transport_->responder = [&](const TqRequestPackage&) -> std::optional<json> {
            return c.answer;
        };
        int calls = 0;
        bus().queryQunListWithDialogIds({dialogOf(5), "u77@a.example", dialogOf(6)}, org_,
                                        [&](auto) { ++calls; });
        settle();
        EXPECT_EQ(calls, 1) << c.title;
        std::vector<std::int64_t> remaining;
        for (const auto& g : groups_->allGroupArray()) {
            remaining.push_back(g.groupId);
        }
        std::sort(remaining.begin(), remaining.end());
        EXPECT_EQ(remaining, c.remaining) << c.title;
    }
    const auto sent = transport_->sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().body["qunIdList"], json({5, 6}));
}

TEST_F(TqGroupBusTest, AGroupListAsksEachDomainOnceAndAnswersOnceWithAllGroups) {
    transport_->responder = [](const TqRequestPackage& package) -> std::optional<json> {
        const auto* query = dynamic_cast<const TqPtclQueryQunListRequest*>(&package);
        if (!query) {
            return std::nullopt;
        }
        json list = json::array();
        for (const auto id : query->qunIdList.value_or(std::vector<std::int64_t>{})) {
            list.push_back(group(id, "g", json::array(), query->recordDomain.value_or("")));
        }
        return json{{"stateCode", 0}, {"qunList", list}};
    };
    std::vector<std::size_t> answers;
    bus().queryQunListWithDialogIds({dialogOf(5), dialogOf(7, "b.example"), dialogOf(6)}, org_,
                                    [&](std::shared_ptr<TqRespQueryQunListRequest> r) {
                                        answers.push_back(r->qunList->size());
                                    });
    // Nothing to ask: answered all the same, once.
    bus().queryQunListWithDialogIds({"u1@a.example"}, org_,
                                    [&](std::shared_ptr<TqRespQueryQunListRequest> r) {
                                        answers.push_back(100 + r->qunList->size());
                                    });
    settle();
    EXPECT_EQ(transportCount("send:" + std::to_string(kGroupQueryQunList)), 2);
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::size_t>{3, 100}));
}

}  // namespace
