/*
 * Drives the member picker's model through its three categories: 1 silences members, 2 sets
 * assistants and 3 transfers ownership. A test calls open, which returns a token, and passes that
 * token with the member list to applyMembers. Clicks then change the ticks, and confirmIds yields
 * the ids to send. The category decides who is listed, who starts ticked and whether an empty
 * choice may be confirmed.
 */
#include "UI/Contacts/TqGroupManagerSettingModel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The domain defaults to the one the tests pass to open, so a member counts as one of the own
// organisation unless a test says otherwise.
TqModelGroupMember settingMember(const std::string& id, const char* role,
                                 const std::string& domain = "alpha.example", int gagged = 0) {
    TqModelGroupMember member;
    member.userUniId = id;
    member.name = id;
    member.roleCode = role;
    member.userDomain = domain;
    member.gagged = gagged;
    return member;
}

// The owner, an assistant of ours, one of another organisation, two plain
// members (one silenced).
std::vector<TqModelGroupMember> settingMembers() {
    // The order is part of the fixture, because tests click rows by index.
    return {settingMember("boss", TqModelGroupMember::kRoleCreator),
            settingMember("aide", TqModelGroupMember::kRoleManager),
            settingMember("far-aide", TqModelGroupMember::kRoleManager, "beta.example"),
            settingMember("pal", TqModelGroupMember::kRoleMember, "alpha.example", 1),
            settingMember("quiet", TqModelGroupMember::kRoleMember)};
}

// Reads the rows the model lists, which may be fewer than the members it was given.
std::vector<std::string> settingIds(const TqGroupManagerSettingModel& model) {
    std::vector<std::string> ids;
    for (const auto& member : model.members()) {
        ids.push_back(member.userUniId.value_or(""));
    }
    return ids;
}

using SettingIds = std::vector<std::string>;

}  // namespace

TEST(TqGroupManagerSettingModelTest, MuteTicksFollowTickAll) {
    TqGroupManagerSettingModel model;
    ASSERT_TRUE(
        model.applyMembers(model.open("Qun-1@alpha", 1, "alpha.example"), settingMembers()));
    EXPECT_EQ(settingIds(model), (SettingIds{"boss", "aide", "far-aide", "pal", "quiet"}));
    // The member already silenced starts out ticked.
    EXPECT_EQ(model.confirmIds(), SettingIds{"pal"});
    EXPECT_FALSE(model.tickAllOn());
    // Row 3 is left out because it is ticked already; clicking it would untick it and tick-all
    // would stay off.
    for (std::size_t row : std::initializer_list<std::size_t>{0, 1, 2, 4}) {
        model.clickRow(row);
    }
    EXPECT_TRUE(model.tickAllOn());
    // The tick of this category lives in the member's gagged field, so a click changes the listed
    // copy itself.
    EXPECT_EQ(model.members()[4].gagged, 1);
    model.clickRow(4);
    EXPECT_FALSE(model.tickAllOn());
    EXPECT_EQ(model.members()[4].gagged, 0);
    model.toggleTickAll();
    EXPECT_TRUE(model.tickAllOn());
    model.toggleTickAll();
    EXPECT_EQ(model.tickedCount(), 0u);
    EXPECT_TRUE(model.confirmIds().empty());
    // Confirming with no ticks is valid here: it leaves nobody silenced.
    EXPECT_TRUE(model.confirmEnabled());
}

TEST(TqGroupManagerSettingModelTest, AssistantsListOwnOrganisationAndKeepTheUnlisted) {
    TqGroupManagerSettingModel model;
    ASSERT_TRUE(
        model.applyMembers(model.open("Qun-1@alpha", 2, "alpha.example"), settingMembers()));
    EXPECT_EQ(settingIds(model), (SettingIds{"aide", "pal", "quiet"}));
    EXPECT_FALSE(model.tickAllShown());
    // The assistant of the other organisation has no row but is still sent; otherwise saving would
    // take that role away unseen.
    EXPECT_EQ(model.confirmIds(), (SettingIds{"aide", "far-aide"}));
    model.clickRow(0);
    model.clickRow(2);
    EXPECT_EQ(model.members()[0].roleCode.value_or(""), TqModelGroupMember::kRoleMember);
    EXPECT_EQ(model.members()[2].roleCode.value_or(""), TqModelGroupMember::kRoleManager);
    // Listed ticks come first, then the unlisted assistant.
    EXPECT_EQ(model.confirmIds(), (SettingIds{"quiet", "far-aide"}));
    model.toggleTickAll();  // not offered here
    // Just the listed ticks count: one here, although two ids are sent.
    EXPECT_EQ(model.tickedCount(), 1u);
}

TEST(TqGroupManagerSettingModelTest, TransferHoldsOneTickAtMost) {
    TqGroupManagerSettingModel model;
    ASSERT_TRUE(
        model.applyMembers(model.open("Qun-1@alpha", 3, "alpha.example"), settingMembers()));
    EXPECT_EQ(settingIds(model), (SettingIds{"aide", "pal", "quiet"}));
    // Holding the assistant role is no tick in this category, so the choice starts empty.
    EXPECT_EQ(model.tickedCount(), 0u);
    EXPECT_FALSE(model.confirmEnabled());
    model.clickRow(1);
    model.clickRow(2);
    // The second click moved the tick from row 1 to row 2 instead of adding one.
    EXPECT_EQ(model.confirmIds(), SettingIds{"quiet"});
    EXPECT_TRUE(model.confirmEnabled());
    model.clickRow(2);
    EXPECT_FALSE(model.confirmEnabled());
    model.clickRow(7);  // outside the list
    EXPECT_EQ(model.tickedCount(), 0u);
}

TEST(TqGroupManagerSettingModelTest, EarlierOpeningsAnswerDropped) {
    TqGroupManagerSettingModel model;
    const auto first = model.open("Qun-1@alpha", 1, "alpha.example");
    const auto second = model.open("Qun-2@alpha", 3, "alpha.example");
    // The second open made the first token stale, so its answer is refused and the list stays
    // empty.
    EXPECT_FALSE(model.applyMembers(first, settingMembers()));
    EXPECT_EQ(model.count(), 0u);
    // An empty list with the current token is still accepted; the return value tells about the
    // token, not the content.
    EXPECT_TRUE(model.applyMembers(second, {}));
    EXPECT_STREQ(TqGroupManagerSettingModel::emptyTextKey(model.category()), "暂无可转让群成员");
    EXPECT_STREQ(TqGroupManagerSettingModel::titleKey(2), "设置群助理");
}
