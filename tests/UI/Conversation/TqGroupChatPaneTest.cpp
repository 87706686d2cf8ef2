/*
 * Drives a group chat pane with clicks, a key press and posted notifications, and checks its
 * header, its mute switch and its two sliding panels. The fixture builds a pane in a 700 by 560
 * window over fakes that hold count and mute calls until the test answers them, so the pane can be
 * examined before an answer, after a refusal and after consent. Panels move in and out over time,
 * so their geometry is read only after `settled()` has seen the slides end.
 */
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>

#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Conversation/TqGroupChatFakes.h"
#include "UI/Conversation/TqGroupChatViewController.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kDomain = "a.example";
constexpr const char* kGroup = "Qun-3@a.example";

// The member carries kGroup whatever group the event names, so a case about another group differs
// only in the event's own id.
TqModelGroupMember withMute(const std::string& userUniId, std::int32_t forbidSmsDown) {
    TqModelGroupMember member;
    member.userUniId = userUniId;
    member.dialogId = kGroup;
    member.forbidSmsDown = forbidSmsDown;
    return member;
}

// A group pane in a window the size of the chat tab's right side, over
// fake group services; the own user is "me".
class GroupChatPaneTest : public ::testing::Test {
protected:
    void SetUp() override { make(tqGroup(0)); }

    // May be called again within a test. The services stay, so what the earlier pane asked remains
    // recorded in them.
    void make(std::shared_ptr<const TqModelGroup> group) {
        pane.reset();
        auto model = tqConversation(kGroup, 0, 100, 0, 0);
        model.name = "项目组";
        model.group = std::move(group);
        entry = std::make_shared<TqConversationItemUIModel>(model);
        pane = std::make_unique<TqGroupChatViewController>(entry, paneServices, services);
        pane->setSvrOrg(tqMakeAccount(kDomain, "me"));
        window.resize(700, 560);
        QWidget* view = pane->view();
        view->setParent(&window);
        view->setGeometry(window.rect());
        view->show();
        // A failed ASSERT leaves only this function. After SetUp gtest then skips the test body,
        // but a test that calls make() itself runs on.
        ASSERT_TRUE(tqUiShowWindow(window));
        window.activateWindow();
        tqUiDrain();
    }
    void click(QWidget* widget, QPoint at) { TqUiPointer(&window).click(widget, at); }
    void clickCentre(QWidget* widget) { click(widget, widget->rect().center()); }
    // Waits for the panels' slides to end: the open ones at their places,
    // the closed ones gone from the pane.
    bool settled() {
        return tqUiRunUntil([&] {
            QWidget* view = pane->view();
            int open = 0;
            for (TqPopover* popover : {pane->memberPopover(), pane->settingPopover()}) {
                if (popover) {
                    ++open;
                    const QWidget* panel = panelView(popover);
                    // QRect::right() is left + width - 1: the 279 wide settings panel at x 421
                    // ends at 699, which equals 700 - 1. Any other value means it is still sliding
                    // in.
                    if (panel->geometry().right() != view->width() - 1) {
                        return false;
                    }
                }
            }
            const auto children = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            // A panel on its way out no longer has a popover but is still visible, so the sum is
            // too high until it is gone. With one panel open and one leaving, 4 widgets show
            // against the 3 expected.
            const auto shown = std::count_if(children.begin(), children.end(),
                                             [](QWidget* child) { return child->isVisible(); });
            // The header and the body besides the panels.
            return shown == 2 + open;
        });
    }
    QWidget* panelView(TqPopover* popover) {
        return popover ? popover->contentViewController()->view() : nullptr;
    }
    const QImage& switchImage() { return pane->btnGroupSlient()->imgNormal(); }

    std::shared_ptr<TqFakeChatPaneServices> paneServices =
        std::make_shared<TqFakeChatPaneServices>();
    std::shared_ptr<TqFakeGroupChatServices> services = std::make_shared<TqFakeGroupChatServices>();
    TqConversationItem entry;
    QWidget window;
    // Declared last so that it is destroyed first, while the entry, the services and the window
    // still exist. A window destroyed earlier would delete the view as its child.
    std::unique_ptr<TqGroupChatViewController> pane;
};

TEST_F(GroupChatPaneTest, TheNameCarriesTheMemberCountOnceACountOtherThanZeroCame) {
    ASSERT_EQ(services->counts.size(), 1u);
    EXPECT_EQ(services->counts[0].dialogId, kGroup);
    EXPECT_EQ(pane->name()->text(), "项目组");
    services->answerCount(0);
    EXPECT_EQ(pane->name()->text(), "项目组");
    // The zero used up the only open query; this makes the pane ask again, so that answerCount has
    // one to take.
    pane->updateHeaderAndName();
    services->answerCount(12);
    EXPECT_EQ(pane->name()->text(), "项目组（12）");
    // The name is plain text.
    EXPECT_EQ(pane->name()->textFormat(), Qt::PlainText);
    // A long name gives way to the count.
    entry->conversationModel.name = std::string(300, 'W');
    pane->updateHeaderAndName();
    services->answerCount(12);
    // The cut has to fall in the name: the whole count still ends the text, and the label stops
    // short of the members button.
    EXPECT_TRUE(pane->name()->text().endsWith(QStringLiteral("…（12）")));
    EXPECT_LT(pane->name()->geometry().right(), pane->membersBtn()->x());
}

TEST_F(GroupChatPaneTest, NotificationsChangeOnlyWhatTheyAreAbout) {
    clickCentre(pane->settingsBtn());
    ASSERT_EQ(services->managerPanels.size(), 1u);
    // Valid only while the settings panel stays open, so no case may close it.
    TqFakeManagerPanel& panel = *services->managerPanels[0];
    services->counts.clear();

    // The mute flag is not set here, yet the mute expected after both renames stays 1: the
    // arriving group must not undo the user's own setting.
    TqModelGroup renamed;
    renamed.name = "新名字";
    renamed.memberCount = 4;
    // `mute` and `name` are the state after the case and carry over to the next, so the order of
    // the table matters; `countQueries` and `panelUpdates` belong to that case alone.
    struct Case {
        const char* what;
        std::function<void()> post;
        std::size_t countQueries;
        std::int32_t mute;
        std::string name;
        std::size_t panelUpdates;
    };
    const std::vector<Case> cases = {
        {"members of another group",
         [] {
             TqNotification::post(
                 kDomain, TqModifyGroupMembersEvent{"Qun-9@a.example", {withMute("me", 1)}});
         },
         0, 0, "项目组", 0},
        {"another organisation",
         [] {
             // Group and user both match here; only the domain keeps this event out.
             TqNotification::post("b.example",
                                  TqModifyGroupMembersEvent{kGroup, {withMute("me", 1)}});
         },
         0, 0, "项目组", 0},
        {"members without the own user: the count only",
         [] {
             TqNotification::post(kDomain, TqModifyGroupMembersEvent{kGroup, {withMute("u2", 1)}});
         },
         1, 0, "项目组", 0},
        {"removed members (none listed): the count only",
         [] {
             TqNotification::post(kDomain, TqModifyGroupMembersEvent{kGroup, {}});
         },
         1, 0, "项目组", 0},
        {"the own member muted: switch and open panel",
         [] {
             TqNotification::post(kDomain, TqModifyGroupMembersEvent{kGroup, {withMute("me", 1)}});
         },
         1, 1, "项目组", 1},
        {"a group change of the user's settings: renamed, panel left",
         [&] {
             // The type decides about the open panel: with kGroupSettingType it must not be
             // refilled, with an empty type, as in the next case, it must.
             TqNotification::post(kDomain, TqUpdateGroupEvent{kGroup, renamed, kGroupSettingType});
         },
         1, 1, "新名字", 0},
        {"a group change from elsewhere: renamed and panel refilled",
         [&] {
             TqNotification::post(kDomain, TqUpdateGroupEvent{kGroup, renamed, ""});
         },
         1, 1, "新名字", 1},
        {"a change of another group",
         [&] {
             TqNotification::post(kDomain, TqUpdateGroupEvent{"Qun-9@a.example", renamed, ""});
         },
         0, 1, "新名字", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t updates = panel.updates.size();
        c.post();
        tqUiDrain();
        EXPECT_EQ(services->counts.size(), c.countQueries);
        // Dropping the queries unanswered also keeps a count out of the name, which is compared
        // below without brackets.
        services->counts.clear();
        EXPECT_EQ(entry->conversationModel.group->isForbidSMS, c.mute);
        EXPECT_EQ(switchImage(), c.mute ? tq::images::imgGroupSlientOnNormal()
                                        : tq::images::imgGroupSlientOffNormal());
        EXPECT_EQ(pane->name()->text().toStdString(), c.name);
        EXPECT_EQ(panel.updates.size() - updates, c.panelUpdates);
    }
    // Two cases of the table reach the panel: the own member's mute and the change from elsewhere.
    // The entries are copies, so the first still shows the state of its time.
    ASSERT_EQ(panel.updates.size(), 2u);
    EXPECT_EQ(panel.updates[0].isForbidSMS, 1);
    EXPECT_EQ(panel.updates[1].name, "新名字");
}

TEST_F(GroupChatPaneTest, TheSwitchChangesOnlyWhenTheServerAgreed) {
    QWidget* place = pane->detailViewController()->intupToolbarPlaceHold();
    EXPECT_EQ(pane->btnGroupSlient()->parentWidget(), place);
    EXPECT_EQ(pane->btnGroupSlient()->geometry(), QRect(253, 10, 22, 24));
    EXPECT_EQ(pane->btnGroupSlient()->toolTip(), "消息免打扰");
    EXPECT_EQ(switchImage(), tq::images::imgGroupSlientOffNormal());
    EXPECT_EQ(pane->btnGroupSlient()->imgHighlighted(), tq::images::imgGroupSlientOffHover());

    clickCentre(pane->btnGroupSlient());
    ASSERT_EQ(services->mutes.size(), 1u);
    EXPECT_EQ(services->mutes[0].value, 1);
    EXPECT_EQ(services->mutes[0].dialogId, kGroup);
    // A non-zero result is a refusal: the group keeps 0 and the off picture stays, so the next
    // click asks for 1 again.
    services->mutes[0].cb(7);
    EXPECT_EQ(entry->conversationModel.group->isForbidSMS, 0);
    EXPECT_EQ(switchImage(), tq::images::imgGroupSlientOffNormal());

    clickCentre(pane->btnGroupSlient());
    ASSERT_EQ(services->mutes.size(), 2u);
    EXPECT_EQ(services->mutes[1].value, 1);
    // 0 is consent, and only now do the flag and the picture turn. Recorded calls are not removed,
    // so each click is found at the next index.
    services->mutes[1].cb(0);
    EXPECT_EQ(entry->conversationModel.group->isForbidSMS, 1);
    EXPECT_EQ(switchImage(), tq::images::imgGroupSlientOnNormal());
    EXPECT_EQ(pane->btnGroupSlient()->imgHighlighted(), tq::images::imgGroupSlientOnHover());

    clickCentre(pane->btnGroupSlient());
    ASSERT_EQ(services->mutes.size(), 3u);
    EXPECT_EQ(services->mutes[2].value, 0);
}

TEST_F(GroupChatPaneTest, ThePanelsFollowTheirButtonsTheHeaderEscAndTheirOwnRequest) {
    // Members: in at the right under the header, filled with the conversation.
    clickCentre(pane->membersBtn());
    ASSERT_TRUE(pane->memberPopover());
    ASSERT_EQ(services->memberPanels.size(), 1u);
    EXPECT_EQ(services->memberPanels[0]->filled, std::vector<TqConversationItem>{entry});
    ASSERT_TRUE(settled());
    // The header takes 50 of the 560 height, which leaves 510 for the panel; 700 - 170 puts its
    // left edge at 530.
    EXPECT_EQ(panelView(pane->memberPopover())->geometry(), QRect(700 - 170, 50, 170, 510));
    // Its button again closes it; once more opens a new one.
    clickCentre(pane->membersBtn());
    EXPECT_FALSE(pane->memberPopover());
    clickCentre(pane->membersBtn());
    ASSERT_TRUE(pane->memberPopover());
    EXPECT_EQ(services->memberPanels.size(), 2u);
    // Its own request closes it; "@此人" writes the mention into the input.
    services->memberDelegate->atGroupMemberFromMemberView(tqMember("u2", "李娜"));
    services->memberDelegate->atGroupMemberFromMemberView(tqMember("u3", ""));
    EXPECT_EQ(pane->detailViewController()->inputEditor()->toPlainText(), QStringLiteral("@李娜 "));
    services->memberDelegate->hideGroupMemberView();
    EXPECT_FALSE(pane->memberPopover());

    // Settings: 279 wide; the name opens it, the header beside the name
    // closes it and the member panel.
    ASSERT_TRUE(settled());
    clickCentre(pane->settingsBtn());
    ASSERT_TRUE(pane->settingPopover());
    ASSERT_TRUE(settled());
    EXPECT_EQ(panelView(pane->settingPopover())->geometry(), QRect(700 - 279, 50, 279, 510));
    clickCentre(pane->membersBtn());
    ASSERT_TRUE(pane->memberPopover());
    // Both panels are open at this point, and one click has to close them. At 30 to the right of
    // the name and y 25, half the header's height, the click hits the header but misses the name.
    const QRect name = pane->nameTextRect();
    click(pane->regMoveView(), QPoint(name.right() + 30, 25));
    EXPECT_FALSE(pane->memberPopover());
    EXPECT_FALSE(pane->settingPopover());
    click(pane->regMoveView(), name.center());
    ASSERT_TRUE(pane->settingPopover());
    click(pane->regMoveView(), name.center());
    EXPECT_FALSE(pane->settingPopover());

    // Esc and a click in the body close an open panel.
    ASSERT_TRUE(settled());
    clickCentre(pane->membersBtn());
    ASSERT_TRUE(settled());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the native window rather than to a widget, so that Qt picks the receiver as it does
    // for a real key press.
    QCoreApplication::sendEvent(window.windowHandle(), &escape);
    EXPECT_TRUE(tqUiRunUntil([&] { return !pane->memberPopover(); }));
    clickCentre(pane->settingsBtn());
    ASSERT_TRUE(settled());
    // x 100 is well left of the settings panel, which begins at 421, so the click lands on the
    // body.
    click(pane->detailViewController()->view(), QPoint(100, 200));
    EXPECT_TRUE(tqUiRunUntil([&] { return !pane->settingPopover(); }));

    // Notice and documents open their windows.
    clickCentre(pane->noticeBtn());
    clickCentre(pane->documentBtn());
    EXPECT_EQ(services->notices, std::vector<std::string>{kGroup});
    EXPECT_EQ(services->documents, std::vector<TqConversationItem>{entry});
}

TEST_F(GroupChatPaneTest, TheSettingsButtonDoesNothingWithoutAGroup) {
    make(nullptr);
    clickCentre(pane->settingsBtn());
    click(pane->regMoveView(), pane->nameTextRect().center());
    EXPECT_FALSE(pane->settingPopover());
    EXPECT_TRUE(services->managerPanels.empty());
}

TEST_F(GroupChatPaneTest, ScreenshotWithBothPanels) {
    services->answerCount(8);
    QImage shot = window.grab().toImage();
    shot.save(tqUiScreenshotPath("conversation", "group-header"));
    // Row 49 is the header's last, just above the panels that start at 50. Positions are image
    // pixels, which match widget units at a device pixel ratio of 1.
    EXPECT_EQ(shot.pixelColor(300, 49), QColor(234, 234, 239));
    for (TqStateButton* tool : {pane->membersBtn(), pane->noticeBtn(), pane->documentBtn(),
                                pane->settingsBtn(), pane->btnGroupSlient()}) {
        EXPECT_FALSE(tool->shownImage().isNull());
    }
    clickCentre(pane->membersBtn());
    ASSERT_TRUE(settled());
    window.grab().save(tqUiScreenshotPath("conversation", "group-members-panel"));
    clickCentre(pane->settingsBtn());
    ASSERT_TRUE(settled());
    shot = window.grab().toImage();
    shot.save(tqUiScreenshotPath("conversation", "group-both-panels"));
    // The settings panel lies over the member panel's place.
    EXPECT_EQ(shot.pixelColor(700 - 100, 300), QColor(250, 246, 240));
    // x 450 is right of 421 but left of 530, so only the settings panel covers it. x 600 lies
    // within both panels, so its colour shows which one is on top.
    EXPECT_EQ(shot.pixelColor(700 - 250, 300), QColor(250, 246, 240));
}

}  // namespace
