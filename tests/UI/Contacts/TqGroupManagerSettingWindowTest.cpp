/*
 * Runs the member picker's window against a fake service that keeps each request with its
 * callback. A test opens the window for a dialog and category, answers the member request by hand,
 * clicks rows and the confirm button, and then answers the change with a code and a reason. Code 0
 * closes the window; another code raises an alert and keeps the window and its ticks. The delegate
 * recorder shows what the owner of the window is told after a transfer.
 */
#include "UI/Contacts/TqGroupManagerSettingWindowController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKitButton.h"
#include "TqFakeGroupWindowServices.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// The domain defaults to empty to match the fixture's organisation. A member without a name gets
// no branch path either, which makes it a row with nothing to display.
TqModelGroupMember adminMember(const std::string& id, const std::string& name, const char* role,
                               const std::string& domain = "", int gagged = 0) {
    TqModelGroupMember member;
    member.userUniId = id;
    member.name = name;
    member.roleCode = role;
    member.userDomain = domain;
    member.gagged = gagged;
    member.branchPath = name.empty() ? "" : "阿尔法/研发部";
    return member;
}

struct OwnerRecorder final : TqGroupManagerSettingWindowControllerDelegate {
    void transferQunOwnerSucess(const std::string& id) override { owners.push_back(id); }
    std::vector<std::string> owners;
};

class TqGroupManagerSettingWindowTest : public testing::Test {
protected:
    // The body runs once all members exist, so the recorder can be handed over although it is
    // declared after the controller.
    TqGroupManagerSettingWindowTest() { controller.setDelegate(&recorder); }
    // Closes the window while the recorder is still alive, since members are destroyed after this
    // body.
    ~TqGroupManagerSettingWindowTest() override { controller.window()->close(); }

    // The organisation's domain is empty here: members of ours carry none.
    std::vector<TqModelGroupMember> members() const {
        return {adminMember("boss", "老板", TqModelGroupMember::kRoleCreator),
                adminMember("aide", "助理", TqModelGroupMember::kRoleManager),
                adminMember("far", "外部助理", TqModelGroupMember::kRoleManager, "beta.example"),
                adminMember("pal", "", TqModelGroupMember::kRoleMember, "", 1),
                adminMember("quiet", "安静", TqModelGroupMember::kRoleMember)};
    }
    // Answers the newest member request at once. The dialog id must not be empty, because then no
    // request is made and there is nothing to answer.
    void openWith(std::int32_t category, std::vector<TqModelGroupMember> list) {
        controller.viewManagerSetting("Qun-7@alpha", category);
        services->membersAsks.back().cb(std::move(list));
    }
    // Calls the controller's row handler directly, without pointer events.
    void click(int row) { controller.clickRow(*controller.tableViewMembers(), row); }
    // A failed wait returns from this helper alone; the calling test goes on.
    void shot(const char* name) {
        ASSERT_TRUE(tqUiRunUntil([&] { return controller.window()->isVisible(); }));
        tqUiDrain();
        controller.window()->grab().save(tqUiScreenshotPath("groups", name));
    }

    // Declared before the controller, whose initializer uses it.
    std::shared_ptr<TqFakeGroupWindowServices> services =
        std::make_shared<TqFakeGroupWindowServices>();
    TqGroupManagerSettingWindowController controller{services};
    OwnerRecorder recorder;
};

}  // namespace

TEST_F(TqGroupManagerSettingWindowTest, EmptyDialogIdShowsNothing) {
    controller.viewManagerSetting("", 1);
    // An empty id stops the opening before anything is asked or shown.
    EXPECT_TRUE(services->membersAsks.empty());
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(TqGroupManagerSettingWindowTest, MuteTickAllFollowsTicksAndEmptySetSent) {
    openWith(1, members());
    EXPECT_EQ(controller.lblTitle()->text(), QStringLiteral("勾选要被禁言群成员"));
    // Asks whether the button would show once the window does, so the answer does not depend on
    // the window being on screen.
    EXPECT_TRUE(controller.btnCheckAll()->isVisibleTo(controller.window()));
    EXPECT_EQ(controller.tableViewMembers()->numberOfRows(), 5);
    shot("admin-mute");
    // Row 3 is the member with an empty name and gagged 1, so it checks both the placeholder name
    // and the initial tick.
    auto* cell =
        dynamic_cast<TqGroupManagerSettingCellView*>(controller.tableViewMembers()->viewAt(3));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->lblName()->text(), QStringLiteral("..."));
    EXPECT_TRUE(cell->ticked());
    EXPECT_EQ(controller.window()->height(), 540);
    // The close button sits in the top bar, 14 from the left.
    EXPECT_EQ(controller.resizableWindow()->closeButton()->x(), 14);

    // Row 3 is ticked from the start, so these four clicks complete the set and the tick-all
    // button follows.
    for (int row : {0, 1, 2, 4}) {
        click(row);
    }
    EXPECT_TRUE(controller.btnCheckAll()->isChecked());
    click(4);
    EXPECT_FALSE(controller.btnCheckAll()->isChecked());
    controller.btnCheckAll()->click();
    EXPECT_TRUE(controller.btnCheckAll()->isChecked());
    controller.btnCheckAll()->click();
    // The cell fetched earlier is read again, so this relies on the row views being updated in
    // place.
    EXPECT_FALSE(cell->ticked());
    controller.btnSure()->click();
    ASSERT_EQ(services->changes.size(), 1u);
    EXPECT_EQ(services->changes[0].kind, "gag");
    // Removing every tick is a real change: an empty set is sent rather than nothing.
    EXPECT_TRUE(services->changes[0].ids.empty());
    services->changes[0].cb(0, "");
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(TqGroupManagerSettingWindowTest, AssistantsKeepTheUnlistedAndRefusalKeepsTicks) {
    openWith(2, members());
    EXPECT_FALSE(controller.btnCheckAll()->isVisibleTo(controller.window()));
    EXPECT_EQ(controller.tableViewMembers()->numberOfRows(), 3);
    shot("admin-assistants");
    click(2);
    controller.btnSure()->click();
    ASSERT_EQ(services->changes.size(), 1u);
    EXPECT_EQ(services->changes[0].kind, "managers");
    // The two listed ticks come in row order, followed by the assistant from the other domain, who
    // has no row.
    EXPECT_EQ(services->changes[0].ids, (std::vector<std::string>{"aide", "quiet", "far"}));
    services->changes[0].cb(110, "无权操作");
    ASSERT_EQ(services->alerts.size(), 1u);
    EXPECT_EQ(services->alerts[0].title, QStringLiteral("设置群助理"));
    EXPECT_EQ(services->alerts[0].text, QStringLiteral("设置失败，请稍后重试。原因:无权操作"));
    EXPECT_TRUE(controller.window()->isVisible());
    // Two, not three: the unlisted assistant is sent but not counted as a tick.
    EXPECT_EQ(controller.model().tickedCount(), 2u);
    // The window stays usable after a refusal, so the same choice can be sent again without
    // reopening.
    controller.btnSure()->click();
    ASSERT_EQ(services->changes.size(), 2u);
    services->changes[1].cb(-1, "");
    // Without a reason from the service the alert ends after the plain sentence.
    EXPECT_EQ(services->alerts.back().text, QStringLiteral("设置失败，请稍后重试"));
}

TEST_F(TqGroupManagerSettingWindowTest, TransferOneTickAndDelegateTold) {
    openWith(3, members());
    // A transfer needs a target, so confirming is disabled until a row is ticked.
    EXPECT_FALSE(controller.btnSure()->isEnabled());
    click(1);
    click(2);
    EXPECT_TRUE(controller.btnSure()->isEnabled());
    auto* first =
        dynamic_cast<TqGroupManagerSettingCellView*>(controller.tableViewMembers()->viewAt(1));
    ASSERT_TRUE(first);
    // Ticking row 2 must also redraw row 1, whose tick was taken away.
    EXPECT_FALSE(first->ticked());
    shot("admin-transfer");
    controller.btnSure()->click();
    ASSERT_EQ(services->changes.size(), 1u);
    EXPECT_EQ(services->changes[0].ids, std::vector<std::string>{"quiet"});
    services->changes[0].cb(0, "");
    // The delegate receives the new owner's id once the service has reported success.
    EXPECT_EQ(recorder.owners, std::vector<std::string>{"quiet"});
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(TqGroupManagerSettingWindowTest, EmptyListTextAndLateAnswerDropped) {
    controller.viewManagerSetting("Qun-7@alpha", 2);
    controller.viewManagerSetting("Qun-8@alpha", 3);
    // The newer request is answered first, with the owner alone. The owner cannot be a transfer
    // target, so no rows remain.
    services->membersAsks[1].cb({adminMember("boss", "老板", TqModelGroupMember::kRoleCreator)});
    // This answer belongs to the first opening. Were it accepted, rows would appear in a window
    // that now serves another dialog.
    services->membersAsks[0].cb(members());
    EXPECT_EQ(controller.tableViewMembers()->numberOfRows(), 0);
    EXPECT_TRUE(controller.lblFail()->isVisibleTo(controller.window()));
    EXPECT_EQ(controller.lblFail()->text(), QStringLiteral("暂无可转让群成员"));
    shot("admin-transfer-empty");
    controller.btnSure()->click();
    // Confirming with nobody to choose must not send a transfer.
    EXPECT_TRUE(services->changes.empty());
}
