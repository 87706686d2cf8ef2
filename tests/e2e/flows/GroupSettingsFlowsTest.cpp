// A group's settings panel from the group pane, over the real business
// layer of a logged-in demo user against the dev server: the owner's
// changes reach the server and the lists, a plain member's refused change
// comes back, and leaving takes the conversation away.

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>

#include <string>

#include "UI/Contacts/TqGroupIntroSettingWidowController.h"
#include "UI/Contacts/TqGroupManagerSettingWindowController.h"
#include "UI/Contacts/TqGroupManagerViewController.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqGroupChatViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTableView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kSettingsFlowAlpha = "alpha.tuqora.test";
constexpr const char* kSettingsFlowTeam = "Qun-5001@alpha.tuqora.test";
constexpr const char* kSettingsFlowEveryone = "Qun-5002@alpha.tuqora.test";
// Sent to the server as the fault's text and later expected in the alert, so both ends of that
// check use this one constant.
constexpr const char* kSettingsFlowRefusal = "免打扰暂不可改";

// Presses the first button whose text equals the title and returns at once, so the list is not
// walked on after a click that may close the alert. Without a match it does nothing, and the
// caller notices by the wait that follows.
void settingsFlowPress(TqAlert* alert, const QString& title) {
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == title) {
            button->click();
            return;
        }
    }
}

}  // namespace

// Looks up panes and list entries afresh at each call and reads groups straight from the server,
// so the test can set what the client shows against what was really stored.
class GroupSettingsFlowTest : public TqFlowTest {
protected:
    bool loginAlpha() { return loginAlphaListing({kSettingsFlowTeam, kSettingsFlowEveryone}); }

    // Each cast gives null for a missing module or a chat of another kind, so this can be polled
    // while the window is still switching.
    static TqGroupChatViewController* currentPane() {
        auto* chat = dynamic_cast<TqConversionViewController*>(
            mainWindow()->moduleOf(kSettingsFlowAlpha, MainTabController::kChatTab));
        return chat != nullptr ? dynamic_cast<TqGroupChatViewController*>(chat->currChatWidget())
                               : nullptr;
    }

    TqGroupChatViewController* open(const std::string& dialogId) {
        if (!clickConversation(kSettingsFlowAlpha, dialogId)) {
            return nullptr;
        }
        TqGroupChatViewController* pane = nullptr;
        // The old group's pane can still be current just after the click, so the dialog id is
        // compared too: going from Qun-5001 to Qun-5002, the poll goes on while the pane still
        // names Qun-5001.
        waitFor([&] {
            pane = currentPane();
            return pane != nullptr && pane->cvsUIModel() &&
                   pane->cvsUIModel()->conversationModel.dialogId == dialogId &&
                   pane->view()->isVisible();
        });
        return pane;
    }

    // The pointer leads into the list model's own entry. Rows may move or be replaced as the list
    // updates, so callers use it inside one poll and look it up again in the next.
    static const TqConversationItem* entryOf(const std::string& dialogId) {
        QListView* table = conversationTable();
        const int row = table != nullptr ? rowOf(table, dialogId) : -1;
        if (row < 0) {
            return nullptr;
        }
        return &static_cast<TqConversationListModel*>(table->model())->entryAt(row);
    }

    nlohmann::ordered_json serverGroup(std::int64_t qunId) {
        return api("GET", "/groups?domain=alpha.tuqora.test&qunId=" + std::to_string(qunId))["qun"];
    }
};

// 研发部 as its owner: renamed (the pane's title and the list follow), its
// introduction set, its visibility flipped, pinned (the list pins it), each
// administration task opened and a member muted; then 阿尔法全员 as a plain
// member: no manager rows, a do-not-disturb flip the server refuses comes
// back with its reason, and leaving takes the conversation away.
TEST_F(GroupSettingsFlowTest, TheOwnerChangesTheGroupAPlainMemberIsRefusedAndLeaves) {
    // The server must run before the message and the faults below are set up, and both come before
    // launch(), so that the client meets them from its login on.
    startServer("group-settings");
    // Gives Qun-5002 a conversation to list, since loginAlpha() names both groups. The text
    // travels as Base64 of its UTF-8 bytes.
    api("POST", "/messages",
        {{"domain", kSettingsFlowAlpha},
         {"from", 20002},
         {"userMessage",
          {{"dialogId", kSettingsFlowEveryone},
           {"messageType", 2},
           {"contentType", 0},
           {"message", QByteArray("全员大会下周一召开").toBase64().toStdString()},
           {"clientRecordId", "flow-settings-1"}}}});
    // Every connection answers do-not-disturb (9109) with a refusal.
    for (const std::string listener : {"alpha.tuqora.test.plain", "alpha.tuqora.test.tls"}) {
        // Both listeners get the fault, so the outcome does not depend on which one the client
        // connects through. Naming command 9109 leaves the renaming and pinning below unaffected.
        api("POST", "/faults/next",
            {{"listener", listener},
             {"count", 20},
             {"faults",
              {{"stateCode",
                {{"code", 110}, {"desc", kSettingsFlowRefusal}, {"commands", {9109}}}}}}});
    }
    launch();
    ASSERT_TRUE(loginAlpha()) << "the groups never listed";

    TqGroupChatViewController* pane = open(kSettingsFlowTeam);
    ASSERT_NE(pane, nullptr) << "研发部's pane never showed";
    TqGroupManagerViewController* panel = openGroupSettings(pane);
    ASSERT_NE(panel, nullptr) << "the settings panel never showed its own member";
    EXPECT_TRUE(panel->showsOwnerRows());
    EXPECT_TRUE(panel->showsManagerRows());
    // One button serves both ways out, and its text tells which: an owner would dissolve the
    // group, a plain member leaves it. Further down it is pressed only as a member.
    EXPECT_EQ(panel->btnDismissOrQuit()->text(), QStringLiteral("删除并解散"));
    EXPECT_EQ(panel->view()->width(), TqGroupManagerViewController::kWidth);
    shoot(mainWindow()->window(), QStringLiteral("settings-as-owner"));

    // Renamed: the server, the pane's title and the list's row follow.
    pressInSettings(panel, panel->btnEditName());
    ASSERT_TRUE(waitFor([&] { return panel->textName()->isVisible(); }));
    // Chinese text comes from an input method, not from keys.
    panel->textName()->setText(QStringLiteral("研发中心"));
    QTest::keyClick(panel->textName(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return serverGroup(5001)["name"] == "研发中心"; }));
    // The title carries the member count after the name, as in 研发中心（3）, hence startsWith() and not
    // an equality.
    EXPECT_TRUE(waitFor([&] {
        return pane->name()->text().startsWith(QStringLiteral("研发中心"));
    })) << pane->name()->text().toStdString();
    EXPECT_TRUE(waitFor([&] {
        const auto* entry = entryOf(kSettingsFlowTeam);
        return entry != nullptr && (*entry)->conversationModel.name == "研发中心";
    })) << "the list kept the old name";
    // Read without a wait: once the server, the title and the list have followed, the panel's own
    // label must have too.
    EXPECT_EQ(panel->lblName()->text(), QStringLiteral("研发中心"));

    // The introduction through its window.
    pressInSettings(panel, panel->btnEditInfo());
    QWidget* intro = waitShown("GroupIntroWindow");
    ASSERT_NE(intro, nullptr);
    auto& introWindow = TqGroupIntroSettingWidowController::instance();
    EXPECT_FALSE(introWindow.textInput()->isReadOnly());
    introWindow.textInput()->setPlainText(QStringLiteral("负责桌面客户端的研发"));
    click(introWindow.btnSave());
    EXPECT_TRUE(
        waitFor([&] { return serverGroup(5001)["introduction"] == "负责桌面客户端的研发"; }));
    // Compares the first four characters only, so the label is free to shorten the rest of the
    // text.
    EXPECT_EQ(panel->lblInfo()->text().left(4), QStringLiteral("负责桌面"));

    // Visibility flipped.
    const bool wasVisible = panel->btnSwitchOrgVisible()->isOn();
    pressInSettings(panel, panel->btnSwitchOrgVisible());
    EXPECT_TRUE(waitFor([&] { return serverGroup(5001)["openFlag"] == (wasVisible ? 0 : 1); }));
    EXPECT_EQ(panel->btnDetailTransmitCard()->isEnabled(), !wasVisible);

    // Pinned: the list puts it first.
    ASSERT_FALSE(panel->btnSwitchChatTop()->isOn());
    pressInSettings(panel, panel->btnSwitchChatTop());
    EXPECT_TRUE(waitFor([&] {
        const auto* entry = entryOf(kSettingsFlowTeam);
        return entry != nullptr && (*entry)->conversationModel.topFlag == 1 &&
               rowOf(conversationTable(), kSettingsFlowTeam) == 0;
    })) << "the list never pinned it";
    shoot(mainWindow()->window(), QStringLiteral("renamed-and-pinned"));

    // Each administration task; muting 王芳 reaches the server.
    auto& admin = TqGroupManagerSettingWindowController::instance();
    // The three labels reopen one shared window, so their order counts: the silence task comes
    // last and leaves category 1 in the model for the muting below.
    for (QWidget* opener : std::initializer_list<QWidget*>{
             panel->lblSetAssistant(), panel->lblTransferManager(), panel->lblMemberSilence()}) {
        pressInSettings(panel, opener);
        ASSERT_NE(waitShown("GroupManagerSettingWindow"), nullptr);
        ASSERT_TRUE(waitFor([&] { return admin.model().count() > 0; }));
        shoot(admin.window(),
              QStringLiteral("administration-") + QString::number(admin.model().category()));
    }
    EXPECT_EQ(admin.model().category(), 1);
    const auto& listed = admin.model().members();
    // The index in members() doubles as the table row for clickRow(), so the two must keep the
    // same order.
    int wang = -1;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i].userUniId == "u20003@alpha.tuqora.test") {
            wang = static_cast<int>(i);
        }
    }
    ASSERT_GE(wang, 0) << "王芳 is not listed for muting";
    admin.clickRow(*admin.tableViewMembers(), wang);
    click(admin.btnSure());
    EXPECT_TRUE(waitFor([&] {
        // The copy has to be named: looping directly over the "members" of the returned value
        // would leave a reference into a destroyed temporary.
        const auto qun = serverGroup(5001);
        for (const auto& member : qun["members"]) {
            if (member["userUniId"] == "u20003@alpha.tuqora.test") {
                return member["gagged"] == 1;
            }
        }
        return false;
    })) << "the server never muted 王芳";
    if (admin.window()->isVisible()) {
        admin.window()->close();
    }
    // A press with the panel open takes it away. From here `panel` is not used until it is set
    // again for the other group.
    click(pane->settingsBtn());
    EXPECT_TRUE(waitFor([&] { return pane->managerPanel() == nullptr; }));

    // 阿尔法全员 as a plain member.
    pane = open(kSettingsFlowEveryone);
    ASSERT_NE(pane, nullptr) << "阿尔法全员's pane never showed";
    panel = openGroupSettings(pane);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->showsManagerRows());
    EXPECT_FALSE(panel->showsOwnerRows());
    EXPECT_FALSE(panel->btnSwitchHidePhone()->isVisible());
    EXPECT_EQ(panel->btnDismissOrQuit()->text(), QStringLiteral("删除并退出"));
    shoot(mainWindow()->window(), QStringLiteral("settings-as-member"));

    const bool muted = panel->btnSwitchMsgMute()->isOn();
    pressInSettings(panel, panel->btnSwitchMsgMute());
    TqAlert* alert = nullptr;
    ASSERT_TRUE(waitFor([&] { return (alert = shownAlert()) != nullptr; }))
        << "the refusal was never shown";
    EXPECT_EQ(alert->informativeText(), QStringLiteral("修改群设置失败，请稍后重试。原因:") +
                                            QString::fromUtf8(kSettingsFlowRefusal));
    // Compared with the state read before the press. The check does not wait, so the switch must
    // already be back when the alert is up.
    EXPECT_EQ(panel->btnSwitchMsgMute()->isOn(), muted) << "the switch stayed flipped";
    shoot(alert, QStringLiteral("mute-refused"));
    settingsFlowPress(alert, QStringLiteral("确定"));
    // The refusal has to be gone first; otherwise the next shownAlert() would find it and take it
    // for the leave question.
    ASSERT_TRUE(waitFor([&] { return shownAlert() == nullptr; }));

    // Leaving: asked first, then the conversation goes.
    pressInSettings(panel, panel->btnDismissOrQuit());
    ASSERT_TRUE(waitFor([&] { return (alert = shownAlert()) != nullptr; }));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("您确定删除并退出该群？"));
    shoot(alert, QStringLiteral("leave-question"));
    settingsFlowPress(alert, QStringLiteral("确定"));
    EXPECT_TRUE(waitFor([&] { return rowOf(conversationTable(), kSettingsFlowEveryone) < 0; }))
        << "the conversation stayed in the list";
    // Someone who has left stays in the server's member list with status 1, so the record itself
    // is looked for; a missing one does not count as having left.
    EXPECT_TRUE(waitFor([&] {
        const auto qun = serverGroup(5002);
        for (const auto& member : qun["members"]) {
            if (member["userUniId"] == "u20001@alpha.tuqora.test") {
                return member["status"] == 1;
            }
        }
        return false;
    })) << "the server still counts the user in";
    shoot(mainWindow()->window(), QStringLiteral("left"));
}
