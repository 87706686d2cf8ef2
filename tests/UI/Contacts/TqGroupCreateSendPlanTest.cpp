/*
 * Checks how the picker's chosen entries become requests. One path goes from collect, which splits
 * entries into people and invited departments, to createParam, which adds the chat partner and the
 * user to a group creation. The other goes through sends, which pairs content with conversations
 * and also says whether sending runs one at a time and when multi-select mode is left. The helpers
 * at the top build one entry of each kind with predictable fields, so expected values can be
 * written out directly.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Org/TqModelOrgMember.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Contacts/TqGroupCreateChosenList.h"
#include "UI/Contacts/TqGroupCreateSendPlan.h"

namespace {

using SendPlan = TqGroupCreateSendPlan;
using PlanEntry = TqGroupCreateRightUiModel;

PlanEntry planDepartment(std::int64_t id, const std::string& name) {
    TqModelOrgStruct node;
    node.structId = id;
    node.name = name;
    node.type = TqModelOrgStruct::kDepartment;
    return PlanEntry::department(node);
}

// The members share structId 900, so tests that tell them apart, or see duplicates dropped, rely
// on userUniId alone. Name and photo are derived from the id: "a@x" gets "photo-a@x", which the
// card test expects back.
PlanEntry planMember(const std::string& id, const std::string& path = "研发部",
                     const std::string& position = "工程师") {
    TqModelOrgStruct node;
    node.structId = 900;
    node.type = TqModelOrgStruct::kMemberEntry;
    TqModelOrgMember person;
    person.userUniId = id;
    person.name = "名" + id;
    person.photoResId = "photo-" + id;
    person.path = path;
    person.position = position;
    person.registered = 1;
    node.orgMember = person;
    return PlanEntry::orgMember(node);
}

PlanEntry planContact(const std::string& id) {
    TqModelContact contact;
    contact.contactUniId = id;
    contact.name = "联系人" + id;
    return PlanEntry::contact(contact);
}

PlanEntry planConversation(const std::string& dialogId) {
    TqModelConversation conversation;
    conversation.dialogId = dialogId;
    conversation.dialogType = TqModelConversation::kSinglePerson;
    return PlanEntry::conversation(conversation);
}

// Leaves dialogId unset, so a dialogId found on a planned message was put there by the plan.
TqModelUserMessage planText(const std::string& text,
                            std::int32_t type = TqModelUserMessage::kContentText) {
    TqModelUserMessage message;
    message.contentType = type;
    message.message = text;
    return message;
}

// "dialog:text" per send, in order.
std::vector<std::string> planOrder(const SendPlan& plan) {
    std::vector<std::string> order;
    for (const auto& send : plan.messages()) {
        order.push_back(send.conversation.dialogId.value_or("") + ":" +
                        send.message.message.value_or(""));
    }
    return order;
}

TEST(TqGroupCreateSendPlanTest, ACreationFromASingleChatListsChosenThenPartnerThenOwnOnce) {
    // The second a@x is dropped and the conversation adds no person, which leaves a@x and b@x in
    // the order they were first met.
    const auto members = SendPlan::collect(
        {planMember("a@x"), planContact("b@x"), planMember("a@x"), planConversation("c@x")}, 7);
    EXPECT_EQ(members.userUniIds, (std::vector<std::string>{"a@x", "b@x"}));
    TqModelPayAccount pay;
    pay.type = 4;
    pay.payAccount = "P-1";
    // The partner list and then the user's own id go after the chosen people, and ids already
    // present are skipped: b@x is not repeated, so the result is a@x, b@x, partner@x, me@x.
    const auto param = SendPlan::createParam(members, {"partner@x", "b@x"}, "me@x", pay);
    EXPECT_EQ(param.userUniIdList, (std::vector<std::string>{"a@x", "b@x", "partner@x", "me@x"}));
    EXPECT_EQ(param.mode, 3);
    EXPECT_EQ(param.accountType, 4);
    EXPECT_EQ(param.payAccount, std::optional<std::string>("P-1"));
    EXPECT_FALSE(param.name);

    // Without a pay account the type falls back to 0 and the account stays unset instead of
    // becoming an empty string.
    const auto unpaid = SendPlan::createParam(members, {}, "me@x", std::nullopt);
    EXPECT_EQ(unpaid.accountType, 0);
    EXPECT_FALSE(unpaid.payAccount);
}

// Departments and people are mixed in the input but come out in two lists, each keeping its own
// input order. The second argument of collect, 77, becomes the orgId of each invited group.
TEST(TqGroupCreateSendPlanTest, DepartmentsAreInvitedWithTheirFieldsBesideThePeople) {
    const auto members =
        SendPlan::collect({planDepartment(10, "研发部"), planMember("a@x"), planContact("b@x"),
                           planDepartment(20, "市场部"), planMember("c@x")},
                          77);
    EXPECT_EQ(members.userUniIds, (std::vector<std::string>{"a@x", "b@x", "c@x"}));
    // Fatal on a mismatch, because the loop below indexes invitedGroups by the expected size.
    ASSERT_EQ(members.invitedGroups.size(), 2u);
    const std::vector<std::pair<std::int64_t, std::string>> expected{{10, "研发部"},
                                                                     {20, "市场部"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& group = members.invitedGroups[i];
        EXPECT_EQ(group.groupId, expected[i].first);
        EXPECT_EQ(group.name.value_or(""), expected[i].second);
        EXPECT_EQ(group.orgId, 77);
        EXPECT_EQ(group.orgType, 0);
        EXPECT_EQ(group.type, 2);
    }
}

// The conversation is the outer loop and the message the inner one: three conversations and two
// messages give six sends, with c1 receiving both messages before c2 gets its first.
TEST(TqGroupCreateSendPlanTest, OneByOneSendsEveryMessageToEachConversationInTurn) {
    const auto plan = SendPlan::sends(
        tq::pickerMode::kMultiForward,
        std::vector<TqModelUserMessage>{planText("m1"), planText("m2")},
        {planConversation("c1"), planConversation("c2"), planConversation("c3")}, {}, {});
    EXPECT_EQ(planOrder(plan),
              (std::vector<std::string>{"c1:m1", "c1:m2", "c2:m1", "c2:m2", "c3:m1", "c3:m2"}));
    EXPECT_TRUE(plan.oneAtATime());
    EXPECT_EQ(plan.hideMultiSelect(), SendPlan::HideMultiSelect::kAfterFirstStarted);
    // Each send holds its own message addressed to its target, so the same source text carries a
    // different dialogId in each conversation.
    for (const auto& send : plan.messages()) {
        EXPECT_EQ(send.message.dialogId, send.conversation.dialogId);
    }
}

// In plain forward mode the content type decides: a merged record leaves multi-select once all
// sends have started, while text and files leave it alone. Sending is not one at a time in these
// cases, unlike in multi-forward mode.
TEST(TqGroupCreateSendPlanTest, OnlyAForwardedMergedRecordLeavesTheMultiSelectMode) {
    struct Case {
        std::int32_t contentType;
        SendPlan::HideMultiSelect hide;
    };
    for (const Case& c :
         {Case{TqModelUserMessage::kContentMerged, SendPlan::HideMultiSelect::kAfterAllStarted},
          Case{TqModelUserMessage::kContentText, SendPlan::HideMultiSelect::kNever},
          Case{TqModelUserMessage::kContentFile, SendPlan::HideMultiSelect::kNever}}) {
        const auto plan = SendPlan::sends(tq::pickerMode::kForward, planText("r", c.contentType),
                                          {planConversation("c1"), planConversation("c2")}, {}, {});
        EXPECT_EQ(plan.hideMultiSelect(), c.hide) << c.contentType;
        EXPECT_FALSE(plan.oneAtATime());
        EXPECT_EQ(planOrder(plan), (std::vector<std::string>{"c1:r", "c2:r"}));
        EXPECT_EQ(plan.messages().front().message.contentType, c.contentType);
    }
}

TEST(TqGroupCreateSendPlanTest, APictureFilesAttachmentNameFollowsItsResourceIdNameAndPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real file on disk, so that its full path can serve as a fileName; the 5000 bytes written
    // match what sizeOf answers.
    const QString local = dir.filePath(QStringLiteral("local.png"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    // Answers 5000 for whatever path it is asked about, so the 79872 expected for the bare name
    // "a.png" shows that this size was not used there.
    const auto sizeOf = [](const std::string&) -> std::optional<std::uint64_t> { return 5000; };
    const auto newId = [] { return std::string("NEW-ID"); };
    struct Case {
        std::optional<std::string> fileName;
        std::optional<std::string> resourceId;
        std::optional<std::string> mimeType;
        std::string name;
        std::string resourceAfter;
    };
    const std::string localName = local.toStdString();
    const std::vector<Case> cases{
        {"a.png", "R1", "image/png", CoreUtils::appendFileName("a.png", 79872), "R1"},
        {localName, "R2", "image/png", CoreUtils::appendFileName("local.png", 5000), "R2"},
        {"a,1 KB,3", "R3", "image/png", "a,1 KB", "R3"},
        {std::nullopt, "R4", "image/jpeg", "R4.jpeg, 78KB", "R4"},
        {std::nullopt, "R5", std::nullopt, "R5.png, 78KB", "R5"},
        {localName, std::nullopt, "image/png", CoreUtils::appendFileName("local.png", 5000),
         "NEW-ID"},
    };
    for (const Case& c : cases) {
        TqModelAttachmentFile picture;
        picture.fileName = c.fileName;
        picture.resourceId = c.resourceId;
        picture.mimeType = c.mimeType;
        // Has to run before the next check, since the call itself may fill in picture.resourceId.
        EXPECT_EQ(SendPlan::attachmentName(picture, sizeOf, newId), c.name)
            << c.resourceId.value_or("-");
        EXPECT_EQ(picture.resourceId.value_or(""), c.resourceAfter);
    }
}

// The picture's details end up in two places of each message, the attachment fields and the
// one-entry attachment file list, and both have to name the same resource R1.
TEST(TqGroupCreateSendPlanTest, APictureIsSentAsAFileMessageToEachConversation) {
    TqModelAttachmentFile picture;
    picture.fileName = "a.png";
    picture.resourceId = "R1";
    picture.mimeType = "image/png";
    const auto plan = SendPlan::sends(tq::pickerMode::kForward, picture,
                                      {planConversation("c1"), planConversation("c2")}, {}, {});
    ASSERT_EQ(plan.messages().size(), 2u);
    for (const auto& send : plan.messages()) {
        EXPECT_EQ(send.message.contentType, TqModelUserMessage::kContentFile);
        EXPECT_EQ(send.message.attachmentResId.value_or(""), "R1");
        EXPECT_EQ(send.message.attachmentName.value_or(""),
                  CoreUtils::appendFileName("a.png", 79872));
        const auto list = send.message.attachmentFileList();
        // Stops the test here if the list is unset or not of size one, since front() is called on
        // it next.
        ASSERT_TRUE(list && list->size() == 1u);
        EXPECT_EQ(list->front().resourceId.value_or(""), "R1");
    }
    EXPECT_EQ(plan.hideMultiSelect(), SendPlan::HideMultiSelect::kNever);
}

// Card mode turns the roles round: the conversation passed as content is the target, and the
// chosen person becomes the content. orgName is the path up to its first "-", so a path of three
// parts yields only the first, and a path without "-" is used whole.
TEST(TqGroupCreateSendPlanTest, ACardCarriesThePersonAndTheFirstPartOfTheDepartmentPath) {
    TqModelConversation chat;
    chat.dialogId = "Qun-7001@x";
    chat.dialogType = TqModelConversation::kGroup;
    struct Case {
        std::string path;
        std::string orgName;
    };
    for (const Case& c :
         {Case{"阿尔法科技-研发部-前端组", "阿尔法科技"}, Case{"研发部", "研发部"}}) {
        const auto plan =
            SendPlan::sends(tq::pickerMode::kCard, chat, {planMember("a@x", c.path)}, {}, {});
        ASSERT_EQ(plan.messages().size(), 1u);
        const auto& send = plan.messages().front();
        EXPECT_EQ(send.conversation.dialogId, chat.dialogId);
        EXPECT_EQ(send.message.dialogId, chat.dialogId);
        EXPECT_EQ(send.message.contentType, TqModelUserMessage::kContentBizcard);
        // The "?" tells an unset message from an empty one: the text has to be present and empty.
        EXPECT_EQ(send.message.message.value_or("?"), "");
        // With "{}" as fallback, unset extra content parses to an empty object, so the field
        // checks below fail one by one instead of the parse throwing.
        const auto json = nlohmann::json::parse(send.message.extraContent().value_or("{}"));
        EXPECT_EQ(json["userUniId"], "a@x");
        EXPECT_EQ(json["name"], "名a@x");
        EXPECT_EQ(json["photoResId"], "photo-a@x");
        EXPECT_EQ(json["registered"], 1);
        EXPECT_EQ(json["branchPath"], c.path);
        EXPECT_EQ(json["orgName"], c.orgName);
        EXPECT_EQ(json["position"], "工程师");
    }
}

}  // namespace
