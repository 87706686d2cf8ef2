/*
 * Checks the plain functions behind the new-contacts, add-contact and my-groups screens, with no
 * window, fake service or event loop. Small builders make invitations and group conversations, the
 * functions turn them into row contents, ordered lists, titles and messages, and the tests compare
 * the results. Most cases sit at an edge, such as an unknown status, a missing creator, a tie in
 * time or a text one unit too long.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Contacts/TqMyGroupsRules.h"
#include "UI/Contacts/TqNewContactRules.h"

namespace {

// The two sides differ in name and picture, so mixing them up shows at once. The messages are the
// same for both sides, so 你好 or 再见 in a row tells whether the first or the last one was taken.
TqModelContactInvitation ruleInvitation(std::int32_t direction, std::int32_t status,
                                        std::vector<std::string> messages = {"你好", "再见"}) {
    TqModelContactInvitation invitation;
    invitation.direction = direction;
    invitation.status = status;
    invitation.inviterName = "王芳";
    invitation.inviterPhotoResId = "photo-inviter";
    invitation.inviteeName = "李娜";
    invitation.inviteePhotoResId = "photo-invitee";
    invitation.conversationForInviter = messages;
    invitation.conversationForInvitee = messages;
    return invitation;
}

TEST(TqInvitationRowTest, DirectionAndStatusDecideWhatTheRowShows) {
    struct Case {
        std::int32_t direction, status;
        const char* name;
        const char* info;
        bool accept, status_shown;
        const char* statusText;
    };
    // Only direction 1 counts as sent; 0 is treated like 2, as received. Status 7 stands for a
    // value the rules do not know and gives neither a button nor a status text.
    const Case cases[] = {
        {1, 0, "李娜", "再见", false, true, "等待验证"},
        {1, 2, "李娜", "再见", false, true, "已添加"},
        {1, 7, "李娜", "再见", false, false, ""},
        {2, 0, "王芳", "你好", true, false, ""},
        {0, 0, "王芳", "你好", true, false, ""},
        {2, 2, "王芳", "你好", false, true, "已添加"},
        {2, 7, "王芳", "你好", false, false, ""},
    };
    for (const Case& c : cases) {
        // Adds the pair, such as "2/7", to a failure message, since the cases share the same
        // assertions.
        SCOPED_TRACE(testing::Message() << c.direction << "/" << c.status);
        const auto row = tq::contacts::invitationRowContent(ruleInvitation(c.direction, c.status));
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.photoResId, c.direction == 1 ? "photo-invitee" : "photo-inviter");
        EXPECT_EQ(row.info, c.info);
        EXPECT_EQ(row.acceptShown, c.accept);
        EXPECT_EQ(row.statusShown, c.status_shown);
        EXPECT_EQ(row.statusText, QString::fromUtf8(c.statusText));
    }
    // No messages, or none at all: an empty line.
    EXPECT_EQ(tq::contacts::invitationRowContent(ruleInvitation(1, 0, {})).info, "");
    // Nothing is filled in here at all, and the row must still come out with empty texts.
    TqModelContactInvitation bare;
    EXPECT_EQ(tq::contacts::invitationRowContent(bare).info, "");
    EXPECT_EQ(tq::contacts::invitationRowContent(bare).name, "");
}

TEST(TqInvitationRowTest, ANotifiedListIsShownAsTheStoreGivesIt) {
    std::vector<TqModelContactInvitation> list;
    // Each triple is id, status, time. Ids 3 and 4 share the time 30 to test a tie.
    for (const auto& [id, status, time] : std::vector<std::tuple<int, int, int>>{
             {1, 0, 10}, {2, 1, 50}, {3, 2, 30}, {4, 0, 30}, {5, 9, 40}}) {
        TqModelContactInvitation invitation;
        invitation.invitationId = static_cast<std::uint64_t>(id);
        invitation.status = status;
        invitation.modifyTime = static_cast<std::uint64_t>(time);
        list.push_back(invitation);
    }
    std::vector<std::uint64_t> ids;
    for (const auto& invitation : tq::contacts::invitationsInStoreOrder(list)) {
        ids.push_back(invitation.invitationId);
    }
    // Id 2 is dropped for its status 1 in spite of the newest time. Then 5 leads with 40, 3 and 4
    // keep their given order at 30, and 1 comes last with 10. The unknown status 9 does not remove
    // an entry.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{5, 3, 4, 1}));
}

TEST(TqInvitationRowTest, AFailedAcceptSaysWhy) {
    // Code 1102 has a fixed text and ignores the description. For other codes the description is
    // added as the reason, but only when it is not empty.
    EXPECT_EQ(tq::contacts::acceptFailureText(1102, "随便"),
              QStringLiteral("联系人已经被所在组织删除"));
    EXPECT_EQ(tq::contacts::acceptFailureText(-13, ""), QStringLiteral("操作失败，请稍后重试"));
    EXPECT_EQ(tq::contacts::acceptFailureText(113, "无此联系人"),
              QStringLiteral("操作失败，请稍后重试。原因:无此联系人"));
}

TEST(TqAddContactRulesTest, FieldsAreCutAndSendNeedsElevenDigitsAndAName) {
    // Twelve digits go in and the last one is dropped to leave eleven.
    EXPECT_EQ(tq::contacts::cutText(QStringLiteral("139000000091"), 11),
              QStringLiteral("13900000009"));
    EXPECT_EQ(tq::contacts::cutText(QString(51, QChar(u'名')), 50).size(), 50);
    EXPECT_EQ(tq::contacts::cutText(QStringLiteral("短"), 50), QStringLiteral("短"));
    // A character outside the basic plane is never cut in half.
    const QString faces = QString(49, QChar(u'a')) + QStringLiteral("😀");
    EXPECT_EQ(tq::contacts::cutText(faces, 50), QString(49, QChar(u'a')));

    const QString eleven = QStringLiteral("13900000009");
    // Both conditions must hold: dropping the name or a single digit is enough to forbid sending.
    EXPECT_TRUE(tq::contacts::canSendInvitation(eleven, QStringLiteral("李娜")));
    EXPECT_FALSE(tq::contacts::canSendInvitation(eleven, QString()));
    EXPECT_FALSE(tq::contacts::canSendInvitation(eleven.left(10), QStringLiteral("李娜")));
}

TEST(TqAddContactRulesTest, TheAnswerDecidesTheToastAndTheClose) {
    // Success has a fixed text whatever the description says. A failure shows the description, or
    // a general text when that is empty.
    EXPECT_EQ(tq::contacts::invitationToastText(0, "ignored"),
              QStringLiteral("联系人邀请已经发送，等待对方验证中，可在新联系人中查看"));
    EXPECT_EQ(tq::contacts::invitationToastText(1101, "已经是联系人"),
              QStringLiteral("已经是联系人"));
    EXPECT_EQ(tq::contacts::invitationToastText(-12, ""), QStringLiteral("联系人邀请发送失败"));
    // The closing codes are not a range: 1102 lies between two of them and still keeps the window
    // open.
    for (const int code : {0, 1101, 1103, 1104}) {
        EXPECT_TRUE(tq::contacts::invitationAnswerCloses(code)) << code;
    }
    for (const int code : {-13, 110, 1102, 1105}) {
        EXPECT_FALSE(tq::contacts::invitationAnswerCloses(code)) << code;
    }
}

// An empty creator leaves creatorUniId unset instead of storing an empty string, which makes the
// group without a creator used below.
TqModelConversation ruleGroupConversation(const std::string& id, const std::string& creator,
                                          const std::string& name = "群") {
    TqModelConversation conversation;
    conversation.dialogId = "Qun-" + id + "@a";
    conversation.dialogType = 0;
    conversation.name = name;
    auto group = std::make_shared<TqModelGroup>();
    group->dialogId = conversation.dialogId;
    group->name = name;
    if (!creator.empty()) {
        group->creatorUniId = creator;
    }
    conversation.group = group;
    return conversation;
}

std::vector<std::string> ruleDialogIds(const std::vector<TqModelGroup>& groups) {
    std::vector<std::string> ids;
    for (const auto& group : groups) {
        ids.push_back(group.dialogId.value_or(""));
    }
    return ids;
}

TEST(TqMyGroupsRulesTest, FiltersCountAndKeepTheConversationListsOrder) {
    std::vector<TqModelConversation> list{
        ruleGroupConversation("1", "me"), ruleGroupConversation("2", "other"),
        ruleGroupConversation("3", ""), ruleGroupConversation("4", "me")};
    TqModelConversation single;
    single.dialogId = "u2@a";
    single.dialogType = 2;
    // Placed between groups 1 and 2, so that skipping it must not disturb the order of the groups
    // around it.
    list.insert(list.begin() + 1, single);
    // Names "me" as creator before losing its group object, so counting it by mistake would raise
    // the created total to 3.
    TqModelConversation orphan = ruleGroupConversation("5", "me", "无群");
    orphan.group.reset();
    list.push_back(orphan);

    const auto mine = tq::contacts::myGroupsOf(list, "me");
    EXPECT_EQ(ruleDialogIds(mine.groups),
              (std::vector<std::string>{"Qun-1@a", "Qun-2@a", "Qun-3@a", "Qun-4@a"}));
    EXPECT_EQ(mine.created, 2u);
    ASSERT_EQ(mine.withoutGroup.size(), 1u);
    // A group conversation without its group object is reported by dialog id and name instead of
    // vanishing silently.
    EXPECT_EQ(mine.withoutGroup.front(),
              std::make_pair(std::string("Qun-5@a"), std::string("无群")));
    EXPECT_EQ(ruleDialogIds(tq::contacts::groupsOfFilter(
                  mine.groups, tq::contacts::GroupFilter::kCreated, "me")),
              (std::vector<std::string>{"Qun-1@a", "Qun-4@a"}));
    EXPECT_EQ(ruleDialogIds(tq::contacts::groupsOfFilter(mine.groups,
                                                         tq::contacts::GroupFilter::kJoined, "me")),
              (std::vector<std::string>{"Qun-2@a", "Qun-3@a"}))
        << "a group without a creator counts as joined";
    EXPECT_EQ(tq::contacts::groupFilterTitle(tq::contacts::GroupFilter::kAll, mine),
              QStringLiteral("全部群组（4）"));
    EXPECT_EQ(tq::contacts::groupFilterTitle(tq::contacts::GroupFilter::kCreated, mine),
              QStringLiteral("我创建的（2）"));
    // Joined is what remains after the user's own groups: 4 - 2 = 2.
    EXPECT_EQ(tq::contacts::groupFilterTitle(tq::contacts::GroupFilter::kJoined, mine),
              QStringLiteral("我加入的（2）"));

    // With no conversations at all, the joined count must come out as 0.
    const auto none = tq::contacts::myGroupsOf({}, "me");
    EXPECT_EQ(tq::contacts::groupFilterTitle(tq::contacts::GroupFilter::kJoined, none),
              QStringLiteral("我加入的（0）"));
}

TEST(TqMyGroupsRulesTest, ARowNamesTheGroupOrDotsAndItsOwner) {
    TqModelGroup group;
    group.creatorName = "张伟";
    EXPECT_EQ(tq::contacts::groupRowName(group), QStringLiteral("..."));
    group.name = "研发部";
    EXPECT_EQ(tq::contacts::groupRowName(group), QStringLiteral("研发部"));
    // The count is the argument, not a field of the group, so 12 appears although the group's own
    // memberCount was never set.
    EXPECT_EQ(tq::contacts::groupRowOwnerLine(12, group), QStringLiteral("(12)  群主：张伟"));
    // A name that looks like a format specifier must be printed as it is, so it may not end up in
    // a format string.
    group.creatorName = "%d";
    EXPECT_EQ(tq::contacts::groupRowOwnerLine(3, group), QStringLiteral("(3)  群主：%d"));
}

}  // namespace
