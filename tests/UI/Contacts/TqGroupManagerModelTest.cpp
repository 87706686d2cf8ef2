/*
 * Checks the rules behind the group settings panel without creating a widget: what a viewer sees,
 * what a flipped switch sends, and the texts, name limit and card payload. The model is called
 * through static functions, so the tests share no state and need no order. Each builds a group
 * and, where needed, the viewer's own member with the two helpers below, varies a few inputs and
 * compares the returned value. An empty optional from the model stands for nothing to send or set.
 */
#include "UI/Contacts/TqGroupManagerModel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

// The flags not taken as parameters are fixed so that both switch states occur: privacyFlag is 1
// and locationShareFlag is 0. The creator is "boss", so a viewer with that id is the owner. The
// member list stays unset.
TqModelGroup modelGroup(std::int32_t maintainType, std::int32_t openFlag,
                        const std::string& introduction) {
    TqModelGroup group;
    group.groupId = 5001;
    group.dialogId = "Qun-5001@alpha.example";
    group.name = "研发部";
    group.recordDomain = "alpha.example";
    group.creatorUniId = "boss";
    group.maintainType = maintainType;
    group.openFlag = openFlag;
    // This stays 1 even when a case passes openFlag 0, which lets the tests tell the stored
    // approval from the one shown.
    group.confirmFlag = 1;
    group.privacyFlag = 1;
    group.locationShareFlag = 0;
    group.introduction = introduction;
    group.isForbidSMS = 0;
    return group;
}

// The mute argument lands in forbidSmsDown, the member's own do-not-disturb value, which is
// separate from the group's isForbidSMS.
TqModelGroupMember modelMember(const std::string& id, const char* role, std::int32_t mute = 0) {
    TqModelGroupMember member;
    member.userUniId = id;
    member.roleCode = role;
    member.forbidSmsDown = mute;
    return member;
}

}  // namespace

TEST(TqGroupManagerModelTest, RowsAndTitlesByRoleMaintainTypeVisibilityAndIntroduction) {
    struct Case {
        const char* who;
        const char* role;
        std::int32_t maintainType, openFlag;
        const char* introduction;
        // The last two are separate expectations: whether the approval switch can be used, and
        // whether it shows as on. With confirmFlag always 1, an owner's group with openFlag 0
        // still expects both to be false.
        bool editName, editInfo, managerRows, ownerRows, approvalEnabled, approvalOn;
        const char* title;
    };
    const Case cases[] = {
        // The owner and an assistant always edit; only the owner has the owner rows.
        {"boss", TqModelGroupMember::kRoleCreator, 1, 1, "", true, true, true, true, true, true,
         "删除并解散"},
        {"boss", TqModelGroupMember::kRoleCreator, 0, 0, "简介", true, true, true, true, false,
         false, "删除并解散"},
        {"aide", TqModelGroupMember::kRoleManager, 1, 1, "", true, true, true, false, true, true,
         "删除并退出"},
        {"aide", TqModelGroupMember::kRoleManager, 0, 0, "简介", true, true, true, false, false,
         false, "删除并退出"},
        // A member edits only in an open group; in a closed one the
        // introduction's button shows only to read a non-empty one.
        {"me", TqModelGroupMember::kRoleMember, 0, 1, "", true, true, false, false, false, false,
         "删除并退出"},
        {"me", TqModelGroupMember::kRoleMember, 1, 1, "", false, false, false, false, false, false,
         "删除并退出"},
        {"me", TqModelGroupMember::kRoleMember, 1, 0, "简介", false, true, false, false, false,
         false, "删除并退出"},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output, since all cases share the same expectations below.
        SCOPED_TRACE(std::string(c.who) + " maintainType " + std::to_string(c.maintainType) +
                     " openFlag " + std::to_string(c.openFlag) + " intro '" + c.introduction + "'");
        const auto rows =
            TqGroupManagerModel::rows(modelGroup(c.maintainType, c.openFlag, c.introduction),
                                      modelMember(c.who, c.role), c.who);
        EXPECT_EQ(rows.editName, c.editName);
        EXPECT_EQ(rows.editInfo, c.editInfo);
        EXPECT_EQ(rows.managerRows, c.managerRows);
        EXPECT_EQ(rows.ownerRows, c.ownerRows);
        EXPECT_EQ(rows.approvalEnabled, c.approvalEnabled);
        EXPECT_EQ(rows.joinAuthorityOn, c.approvalOn);
        EXPECT_EQ(rows.dismissTitle, QString::fromUtf8(c.title));
        // The switch states are checked only where the viewer has the manager rows. From the
        // fixture, privacyFlag 1 gives hide-phone on and locationShareFlag 0 gives position
        // sharing off; the other two follow the case's own flags.
        if (c.managerRows) {
            EXPECT_TRUE(rows.hidePhoneOn);
            EXPECT_FALSE(rows.allowPositionOn);
            EXPECT_EQ(rows.orgVisibleOn, c.openFlag != 0);
            EXPECT_EQ(rows.managerAuthorityOn, c.maintainType != 0);
        }
    }
}

TEST(TqGroupManagerModelTest, DoNotDisturbFollowsTheOwnMemberNotTheGroup) {
    auto group = modelGroup(0, 1, "");
    // The group's value is the opposite of the member's in both halves: group 0 with member 1 must
    // show on, and group 1 with member 0 must show off. A result read from the group would fail
    // both.
    group.isForbidSMS = 0;
    EXPECT_TRUE(
        TqGroupManagerModel::rows(group, modelMember("me", "QUN-MEMBER", 1), "me").msgMuteOn);
    group.isForbidSMS = 1;
    EXPECT_FALSE(
        TqGroupManagerModel::rows(group, modelMember("me", "QUN-MEMBER", 0), "me").msgMuteOn);

    // Compared with what the switch showed: a stale group value is no reason
    // to send nothing.
    EXPECT_EQ(TqGroupManagerModel::muteToSend(true, 0), 1);
    EXPECT_EQ(TqGroupManagerModel::muteToSend(false, 1), 0);
    // When the wanted state equals the current one there is no value to send, which differs from
    // sending 0.
    EXPECT_EQ(TqGroupManagerModel::muteToSend(true, 1), std::nullopt);
    EXPECT_EQ(TqGroupManagerModel::muteToSend(false, 0), std::nullopt);
}

TEST(TqGroupManagerModelTest, AFlipSendsOneChangedFieldOrNothingWhenEqual) {
    using S = TqGroupManagerModel::Switch;
    auto group = modelGroup(0, 1, "简介");
    // A member list is set here so that its absence from the result, checked at the end, proves
    // something.
    group.members = std::vector<TqModelGroupMember>{modelMember("boss", "QUN-CREATOR")};
    struct Case {
        S which;
        bool on;
        bool sends;
        // A pointer to member lets each case name the one flag it expects to change, so a single
        // loop can read and write it.
        std::int32_t TqModelGroup::*field;
    };
    // The fixture starts with privacyFlag, openFlag and confirmFlag at 1 and locationShareFlag and
    // maintainType at 0. Flipping hidePhone to true therefore sends nothing, while flipping it to
    // false sends privacyFlag 0.
    const Case cases[] = {
        {S::hidePhone, true, false, &TqModelGroup::privacyFlag},
        {S::hidePhone, false, true, &TqModelGroup::privacyFlag},
        {S::allowPosition, true, true, &TqModelGroup::locationShareFlag},
        {S::allowPosition, false, false, &TqModelGroup::locationShareFlag},
        {S::orgVisible, false, true, &TqModelGroup::openFlag},
        {S::orgVisible, true, false, &TqModelGroup::openFlag},
        {S::joinAuthority, false, true, &TqModelGroup::confirmFlag},
        {S::managerAuthority, true, true, &TqModelGroup::maintainType},
        {S::managerAuthority, false, false, &TqModelGroup::maintainType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.which) * 10 + (c.on ? 1 : 0));
        const auto sent = TqGroupManagerModel::flip(group, c.which, c.on);
        // Fatal on purpose: the lines below dereference the result, so a wrong empty value must
        // end the test first.
        ASSERT_EQ(sent.has_value(), c.sends);
        if (!sent) {
            continue;
        }
        EXPECT_EQ((*sent).*c.field, c.on ? 1 : 0);
        // Everything else is the group's, without its members.
        TqModelGroup expected;
        // The expected request is built independently: the group's simple copy with the one flag
        // overwritten. Comparing the packed JSON then catches a second field changed by mistake.
        expected.copySimpleGroup(group);
        expected.*c.field = c.on ? 1 : 0;
        EXPECT_EQ(sent->packJsonData(), expected.packJsonData());
        EXPECT_FALSE(sent->members.has_value());
    }
}

TEST(TqGroupManagerModelTest, VisibilityOffSendsOnlyOpenFlagAndDisablesTheApprovalAndCardRows) {
    const auto group = modelGroup(0, 1, "");
    const auto sent =
        TqGroupManagerModel::flip(group, TqGroupManagerModel::Switch::orgVisible, false);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->openFlag, 0);
    // With visibility off the approval shows as off, yet the request still carries the stored 1.
    // That is why approvalShownOn for the same group returns true again once visibility is on.
    EXPECT_EQ(sent->confirmFlag, 1) << "the approval stays as stored";
    EXPECT_FALSE(TqGroupManagerModel::approvalEnabled(false));
    EXPECT_FALSE(TqGroupManagerModel::approvalShownOn(group, false));
    EXPECT_TRUE(TqGroupManagerModel::approvalEnabled(true));
    EXPECT_TRUE(TqGroupManagerModel::approvalShownOn(group, true));
}

TEST(TqGroupManagerModelTest, TheNameRuleCountsUtf16Units) {
    using N = TqGroupManagerModel::NameCheck;
    EXPECT_EQ(TqGroupManagerModel::checkName(QString()), N::empty);
    // The limit is inclusive: 30 units pass and 31 fail. This character takes one UTF-16 unit, so
    // here units and characters agree.
    EXPECT_EQ(TqGroupManagerModel::checkName(QString(30, QChar(0x7814))), N::ok);
    EXPECT_EQ(TqGroupManagerModel::checkName(QString(31, QChar(0x7814))), N::tooLong);
    // Sixteen characters outside the basic plane are 32 units.
    QString wide;
    for (int i = 0; i < 16; ++i) {
        // Each pass appends a surrogate pair, adding 2 to the length for one visible character.
        wide += QString::fromUcs4(U"\U0001F600", 1);
    }
    EXPECT_EQ(TqGroupManagerModel::checkName(wide), N::tooLong);
    EXPECT_EQ(TqGroupManagerModel::nameAlertTitle(), QStringLiteral("保存群名称"));
    EXPECT_EQ(TqGroupManagerModel::nameAlertText(N::empty),
              QStringLiteral("群名称不能为空，请重新编辑"));
    EXPECT_EQ(TqGroupManagerModel::nameAlertText(N::tooLong),
              QStringLiteral("群名称字数超过30字，请重新编辑"));
}

TEST(TqGroupManagerModelTest, EveryAlertWithAndWithoutAReason) {
    struct Case {
        // The three failure texts share one signature, so the table can hold them as plain
        // function pointers.
        QString (*text)(const std::string&);
        const char* plain;
        const char* reasoned;
    };
    const Case cases[] = {
        {TqGroupManagerModel::modifyFailureText, "修改群设置失败，请稍后重试",
         "修改群设置失败，请稍后重试。原因:无权操作"},
        {TqGroupManagerModel::dismissFailureText, "解散群失败，请稍后重试",
         "解散群失败，请稍后重试。原因:无权操作"},
        {TqGroupManagerModel::exitFailureText, "退出群失败，请稍后重试",
         "退出群失败，请稍后重试。原因:无权操作"},
    };
    for (const auto& c : cases) {
        // An empty reason must leave out the whole reason part, not end the sentence with a bare
        // label.
        EXPECT_EQ(c.text(""), QString::fromUtf8(c.plain));
        EXPECT_EQ(c.text("无权操作"), QString::fromUtf8(c.reasoned));
    }
    EXPECT_EQ(TqGroupManagerModel::dismissQuestion(QStringLiteral("删除并解散")),
              QStringLiteral("您确定删除并解散该群？"));
    EXPECT_EQ(TqGroupManagerModel::introductionText(modelGroup(0, 0, "")),
              QStringLiteral("暂无群简介"));
    // Markup comes back untouched, neither stripped nor escaped, so the label that shows it has to
    // treat it as plain text.
    EXPECT_EQ(TqGroupManagerModel::introductionText(modelGroup(0, 0, "<b>简介</b>")),
              QStringLiteral("<b>简介</b>"));
}

TEST(TqGroupManagerModelTest, TheContentHeightIsTakenAboveItsFloor) {
    // The floor itself counts: 639 gives no height, while 640 gives 640 - 44 = 596. In the same
    // way 800 gives 756.
    EXPECT_EQ(TqGroupManagerModel::contentHeight(639), std::nullopt);
    EXPECT_EQ(TqGroupManagerModel::contentHeight(640), 596);
    EXPECT_EQ(TqGroupManagerModel::contentHeight(800), 756);
}

TEST(TqGroupManagerModelTest, TheCardCarriesTheGroupsFourKeys) {
    const auto extra =
        nlohmann::json::parse(TqGroupManagerModel::groupCardExtra(modelGroup(0, 1, "")));
    // The exact size matters as much as the keys: an additional group field in the card would fail
    // here. The id must be a JSON number, not a string.
    EXPECT_EQ(extra.size(), 4u);
    EXPECT_EQ(extra["dialogId"], "Qun-5001@alpha.example");
    EXPECT_TRUE(extra["qunId"].is_number_integer());
    EXPECT_EQ(extra["qunId"], 5001);
    EXPECT_EQ(extra["qunName"], "研发部");
    EXPECT_EQ(extra["recordDomain"], "alpha.example");
}
