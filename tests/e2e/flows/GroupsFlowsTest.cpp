// A group's members and notices from the group pane, over the real
// business layer of a logged-in demo user against the dev server.

#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableWidget>

#include <string>
#include <vector>

#include "UI/Contacts/TqGroupMemberViewController.h"
#include "UI/Contacts/TqGroupNoticeWindowController.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqChatInputTextView.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqGroupChatViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTableView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kGroupsFlowAlpha = "alpha.tuqora.test";
constexpr const char* kGroupsFlowTeam = "Qun-5001@alpha.tuqora.test";
constexpr const char* kGroupsFlowEveryone = "Qun-5002@alpha.tuqora.test";

// The titles of a menu's items.
std::vector<QString> groupsFlowTitles(const QMenu* menu) {
    // Kept in menu order, so comparing the whole vector checks the order and the number of items
    // as well as their texts; a separator would appear as an empty title.
    std::vector<QString> titles;
    for (const QAction* action : menu->actions()) {
        titles.push_back(action->text());
    }
    return titles;
}

// Null means no such item. The test relies on it both ways: to stop when an item it needs is
// missing, and to prove that a plain member is not offered the removal.
QAction* groupsFlowAction(const QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

// Sets what the client shows against what the server stored: the pane and the member list are
// polled until they settle, and a removal is confirmed through serverMember().
class GroupsFlowTest : public TqFlowTest {
protected:
    // 13800000001 into alpha alone; answers once the list holds both groups.
    bool loginAlpha() { return loginAlphaListing({kGroupsFlowTeam, kGroupsFlowEveryone}); }

    // Clicks the group's row and answers its pane once shown.
    TqGroupChatViewController* open(const std::string& dialogId) {
        if (!clickConversation(kGroupsFlowAlpha, dialogId)) {
            return nullptr;
        }
        TqGroupChatViewController* pane = nullptr;
        // Until the switch is done, the current pane may still be the previous group's, so its
        // dialog id must match as well as its type and visibility.
        waitFor([&] {
            pane = currentPane();
            return pane != nullptr && pane->cvsUIModel() &&
                   pane->cvsUIModel()->conversationModel.dialogId == dialogId &&
                   pane->view()->isVisible();
        });
        return pane;
    }

    // Null while the chat tab is missing or shows something other than a group, which keeps open()
    // polling.
    static TqGroupChatViewController* currentPane() {
        auto* chat = dynamic_cast<TqConversionViewController*>(
            mainWindow()->moduleOf(kGroupsFlowAlpha, MainTabController::kChatTab));
        return chat != nullptr ? dynamic_cast<TqGroupChatViewController*>(chat->currChatWidget())
                               : nullptr;
    }

    // Opens the member list from the members button; answers it once it
    // lists `rows` rows, the add entry counted, and has slid in to rest at
    // the pane's right edge.
    TqGroupMemberViewController* members(TqGroupChatViewController* pane, std::size_t rows) {
        // The button toggles the list, so this needs it closed beforehand; a second press is how
        // the test takes the list away before it changes groups.
        click(pane->membersBtn());
        TqGroupMemberViewController* list = nullptr;
        const bool shown = waitFor([&] {
            list = dynamic_cast<TqGroupMemberViewController*>(pane->memberPanel());
            // The count must match exactly, so a half-loaded list keeps the wait going. Three
            // members and the add entry make 4; 2000 members without an add entry make 2000.
            if (list == nullptr || list->groupMemberList().size() != rows ||
                list->tableMember() == nullptr || !list->tableMember()->isVisible()) {
                return false;
            }
            const QWidget* panel = list->view();
            // QRect::right() is x + width - 1: a panel 300 wide resting in a pane 1000 wide sits
            // at x = 700 and ends at 999, the parent's width less one. While the panel still
            // slides, the value differs and its rows are moving targets for a click.
            return panel->parentWidget() != nullptr &&
                   panel->geometry().right() == panel->parentWidget()->width() - 1;
        });
        // `list` may be set although the wait ran out, so the result of the wait decides.
        return shown ? list : nullptr;
    }

    // The answer is a table row, the add entry included: the logged-in user is at row 1 in the
    // owner's list and at row 0 in a list without that entry. It is -1 for someone not listed.
    static int rowOfMember(const TqGroupMemberViewController& list, const std::string& userUniId) {
        const auto& rows = list.groupMemberList();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].userUniId == userUniId) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // The row's menu as a right click opens it; null when the row has none.
    QMenu* menuOf(TqGroupMemberViewController& list, int row) {
        TqTableView* table = list.tableMember();
        // A row such as 1500 lies far outside the view, so it is scrolled in and the events are
        // drained before rectOfRow() is asked for a point inside the viewport.
        table->scrollRowToVisible(row);
        tqUiDrain();
        const QPoint at = table->rectOfRow(row).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        // sendEvent() returns after the handler has run, so the wait below is reached only if the
        // menu opens without blocking.
        QApplication::sendEvent(table->viewport(), &event);
        QMenu* menu = nullptr;
        // Three seconds bound the case of the user's own row, where no menu is expected and the
        // wait runs out in full.
        waitFor(
            [&] {
                menu = shownAs<QMenu>("GroupMemberMenu");
                return menu != nullptr;
            },
            std::chrono::seconds(3));
        return menu;
    }

    // Looks in group 5001 only, so it answers for 研发部 and not for 阿尔法全员.
    nlohmann::ordered_json serverMember(const std::string& userUniId) {
        const auto qun = api("GET", "/groups?domain=alpha.tuqora.test&qunId=5001")["qun"];
        for (const auto& member : qun["members"]) {
            if (member["userUniId"] == userUniId) {
                return member;
            }
        }
        // Becomes a JSON null. Indexing that with "status" gives another null, which is not equal
        // to 1, so a waiting caller simply asks again.
        return nullptr;
    }
};

// 研发部's owner lists its members, removes 王芳 (the server's group and
// the pane's count follow), mentions 李娜 from her menu and reads the
// group's notices with one added meanwhile; in 阿尔法全员, where only
// managers change the group, the same user has no add entry and no
// removal.
TEST_F(GroupsFlowTest, TheOwnerRemovesAndMentionsAPlainMemberCannot) {
    startServer("group-members");
    // 阿尔法全员 gets a message, so that it is in the conversation list.
    api("POST", "/messages",
        {{"domain", kGroupsFlowAlpha},
         {"from", 20002},
         {"userMessage",
          {{"dialogId", kGroupsFlowEveryone},
           {"messageType", 2},
           {"contentType", 0},
           {"message", QByteArray("全员大会下周一召开").toBase64().toStdString()},
           {"clientRecordId", "flow-groups-1"}}}});
    launch();
    ASSERT_TRUE(loginAlpha()) << "the groups never listed";

    TqGroupChatViewController* pane = open(kGroupsFlowTeam);
    ASSERT_NE(pane, nullptr) << "研发部's pane never showed";
    ASSERT_TRUE(waitFor([&] { return pane->name()->text() == QStringLiteral("研发部（3）"); }))
        << pane->name()->text().toStdString();
    TqGroupMemberViewController* list = members(pane, 4);
    ASSERT_NE(list, nullptr) << "the member list never showed the add entry and three members";
    EXPECT_TRUE(list->showsAddEntry());
    EXPECT_EQ(list->groupMemberList()[1].userUniId, "u20001@alpha.tuqora.test") << "the user first";
    tqUiDrain();
    shoot(mainWindow()->window(), QStringLiteral("members-as-owner"));

    // The owner removes 王芳 from her menu.
    const int wang = rowOfMember(*list, "u20003@alpha.tuqora.test");
    ASSERT_GE(wang, 0);
    QMenu* menu = menuOf(*list, wang);
    ASSERT_NE(menu, nullptr) << "王芳's row has no menu";
    EXPECT_EQ(groupsFlowTitles(menu),
              (std::vector<QString>{QStringLiteral("@此人"), QStringLiteral("发私信"),
                                    QStringLiteral("从群移除"), QStringLiteral("用户资料")}));
    shoot(menu, QStringLiteral("member-menu-as-owner"));
    QAction* remove = groupsFlowAction(menu, QStringLiteral("从群移除"));
    ASSERT_NE(remove, nullptr);
    // trigger() runs the action without touching the popup, so the menu is closed by hand; left
    // open, it could be the one that the next menuOf() finds.
    remove->trigger();
    menu->close();
    EXPECT_TRUE(waitFor([&] { return serverMember("u20003@alpha.tuqora.test")["status"] == 1; }))
        << "the server still lists 王芳";
    // Of 4 rows 3 remain: the add entry and two members. Her id is checked too, as the count alone
    // does not tell who went.
    EXPECT_TRUE(waitFor([&] {
        return list->groupMemberList().size() == 3 &&
               rowOfMember(*list, "u20003@alpha.tuqora.test") < 0;
    })) << "her row stayed";
    EXPECT_TRUE(waitFor([&] { return pane->name()->text() == QStringLiteral("研发部（2）"); }))
        << pane->name()->text().toStdString();
    tqUiDrain();
    shoot(mainWindow()->window(), QStringLiteral("member-removed"));

    // "@此人" on 李娜's row puts the mention into the input.
    const int li = rowOfMember(*list, "u20002@alpha.tuqora.test");
    ASSERT_GE(li, 0);
    menu = menuOf(*list, li);
    ASSERT_NE(menu, nullptr) << "李娜's row has no menu";
    EXPECT_EQ(groupsFlowTitles(menu).size(), 4u) << "the owner removes an assistant too";
    QAction* mention = groupsFlowAction(menu, QStringLiteral("@此人"));
    ASSERT_NE(mention, nullptr);
    mention->trigger();
    menu->close();
    TqChatInputTextView* input = pane->detailViewController()->inputEditor();
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(waitFor([&] { return input->toPlainText().endsWith(QStringLiteral("@李娜 ")); }))
        << input->toPlainText().toStdString();
    tqUiDrain();
    shoot(mainWindow()->window(), QStringLiteral("mention-in-input"));
    // This press closes the list; `list` is set anew for the next group.
    click(pane->membersBtn());
    EXPECT_TRUE(waitFor([&] { return pane->memberPanel() == nullptr; }));

    // The notice button lists the group's activities, one added just now
    // among them.
    const auto added = api("POST", "/activities",
                           {{"domain", kGroupsFlowAlpha},
                            {"qunId", 5001},
                            {"from", 20002},
                            {"category", 3},
                            {"title", "年会节目投票"},
                            {"content", "年会节目投票"},
                            {"activityOptions", {{{"id", 1}, {"content", "合唱"}}}}});
    ASSERT_FALSE(added.is_null());
    click(pane->noticeBtn());
    QWidget* notices = waitShown("GroupNoticeWindow");
    ASSERT_NE(notices, nullptr) << "the notice window never opened";
    auto& window = TqGroupNoticeWindowController::instance();
    QTableWidget* table = window.groupTableView();
    // Name and creator must be in the same row, and item() is null for a cell not yet filled, so
    // the wait goes on until the row is complete. The vote was posted from 20002, which is the 李娜
    // expected here.
    ASSERT_TRUE(waitFor([&] {
        for (int row = 0; row < table->rowCount(); ++row) {
            const auto* name = table->item(row, TqGroupNoticeWindowController::kName);
            const auto* creator = table->item(row, TqGroupNoticeWindowController::kCreator);
            if (name != nullptr && name->text() == QStringLiteral("年会节目投票") &&
                creator != nullptr && creator->text() == QStringLiteral("李娜")) {
                return true;
            }
        }
        return false;
    })) << "the added vote never listed with its creator";
    EXPECT_EQ(window.activities().size(), 7u) << "the six demo kinds and the vote added";
    tqUiDrain();
    shoot(notices, QStringLiteral("notices"));
    notices->close();

    // 阿尔法全员: a plain member's list has no add entry, and no row offers
    // the removal.
    pane = open(kGroupsFlowEveryone);
    ASSERT_NE(pane, nullptr) << "阿尔法全员's pane never showed";
    list = members(pane, 2000);
    ASSERT_NE(list, nullptr) << "the member list never showed the 2,000 members";
    EXPECT_FALSE(list->showsAddEntry());
    EXPECT_EQ(list->groupMemberList()[0].userUniId, "u20001@alpha.tuqora.test");
    EXPECT_EQ(list->groupMemberList()[1].userUniId, "u20002@alpha.tuqora.test") << "the owner";
    // Row 1 is the owner, row 2 another member near the top, and row 1500 can be reached only by
    // scrolling.
    for (const int row : {1, 2, 1500}) {
        menu = menuOf(*list, row);
        ASSERT_NE(menu, nullptr) << row;
        EXPECT_EQ(groupsFlowAction(menu, QStringLiteral("从群移除")), nullptr) << row;
        // The mention item shows that the menu is a filled one, so the missing removal is not just
        // the sign of an empty menu.
        EXPECT_NE(groupsFlowAction(menu, QStringLiteral("@此人")), nullptr) << row;
        if (row == 2) {
            shoot(menu, QStringLiteral("member-menu-as-member"));
        }
        menu->close();
        tqUiDrain();
    }
    EXPECT_EQ(menuOf(*list, 0), nullptr) << "the user's own row has no menu";
    list->tableMember()->scrollRowToVisible(0);
    tqUiDrain();
    shoot(mainWindow()->window(), QStringLiteral("members-as-member"));
}
