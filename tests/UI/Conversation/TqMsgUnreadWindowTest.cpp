/*
 * Checks the window that shows who has and has not read a message, as two tabs over one table. A
 * test builds two member lists, hands them to the controller, lets the event loop settle and then
 * reads titles, rows, colours and geometry from the live widgets. Tabs are switched by a simulated
 * click or by calling the button's handler directly. Requests for a person's card end up in the
 * fake services, where the test reads them back.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Conversation/TqMsgUnreadWindowController.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using Members = TqMsgUnreadWindowController::Members;

// Ids are the prefix and the index, so members(3, "u") gives u0, u1 and u2. The prefix "r" also
// picks the name for read members, any other the one for unread members. A count of 0 gives an
// empty list.
Members members(int count, const char* prefix) {
    Members list;
    for (int i = 0; i < count; ++i) {
        TqModelGroupMember member;
        member.userUniId = std::string(prefix) + std::to_string(i);
        member.name = (std::string(prefix) == "r" ? "已读成员" : "未读成员") + std::to_string(i);
        member.photoResId = "photo-" + std::to_string(i);
        member.company = "阿尔法科技";
        member.branchPath = "阿尔法科技/研发部/客户端组";
        list.push_back(member);
    }
    return list;
}

// The controller is declared last because it is built from the services and the image source; it
// is therefore also destroyed first, while both still exist.
struct UnreadWindowFixture {
    std::shared_ptr<TqFakeChatPaneServices> services = std::make_shared<TqFakeChatPaneServices>();
    TqSilentImageSource images;
    TqMsgUnreadWindowController controller{services, &images};

    QWidget* window() const { return controller.window(); }
    int barX() const { return controller.tabHilightView()->geometry().x(); }
    QColor titleColour(QPushButton* button) const {
        return button->palette().color(QPalette::ButtonText);
    }
    // Returns the text only if the blank view exists and is really on screen, so an empty result
    // covers both a view that was never made and one that is hidden.
    QString blankText() const {
        auto* blank = controller.viewNoResult();
        return blank != nullptr && blank->view()->isVisible() ? blank->lblWelcomeTip()->text()
                                                              : QString();
    }
    void settle() { tqUiDrain(); }
    void click(QWidget* widget) {
        TqUiPointer pointer(window());
        pointer.pause();
        pointer.click(widget, widget->rect().center());
    }
};

// Title colours of the selected tab and of the one not selected.
const QColor kCurrent(35, 117, 236);
const QColor kOther(17, 17, 17);

TEST(TqMsgUnreadWindow, TitlesCountBothListsAndTheUnreadTabComesFirst) {
    UnreadWindowFixture f;
    f.controller.viewUnReadList(members(3, "u"), members(2, "r"));
    f.settle();
    EXPECT_TRUE(f.window()->isVisible());
    EXPECT_EQ(f.controller.btnUnread()->text(), QStringLiteral("未读 (3)"));
    EXPECT_EQ(f.controller.btnReaded()->text(), QStringLiteral("已读 (2)"));
    EXPECT_EQ(f.controller.tableView()->numberOfRows(), 3);
    // Comparing addresses shows that the table's data is the unread list itself and not a copy
    // with equal contents.
    EXPECT_EQ(&f.controller.dataArray(), &f.controller.unreadList());
    EXPECT_EQ(f.controller.tableView()->contentHeight(), 3 * 54);
    // Content y-up 405: the line 1 high across, the bar 2 high under the tab.
    EXPECT_EQ(f.controller.tabHorzLine()->geometry(), QRect(0, 480 - 406, 360, 1));
    EXPECT_EQ(f.controller.tabHilightView()->geometry(), QRect(25, 480 - 407, 130, 2));
    EXPECT_EQ(f.controller.tabHorzLine()->backgroundColor(), QColor(243, 244, 248));
    EXPECT_EQ(f.controller.tabHilightView()->backgroundColor(), QColor(104, 162, 246));
    EXPECT_EQ(f.blankText(), QString());
}

TEST(TqMsgUnreadWindow, SwitchingTabsMovesTheBarAndSwapsTheTitleColours) {
    UnreadWindowFixture f;
    f.controller.viewUnReadList(members(3, "u"), members(2, "r"));
    f.settle();
    EXPECT_EQ(f.barX(), 25);
    EXPECT_EQ(f.titleColour(f.controller.btnUnread()), kCurrent);
    EXPECT_EQ(f.titleColour(f.controller.btnReaded()), kOther);

    f.click(f.controller.btnReaded());
    f.settle();
    // The bar moves by 180, half the width of 360, so it keeps the same offset of 25 within its
    // own half.
    EXPECT_EQ(f.barX(), 205);
    EXPECT_EQ(f.titleColour(f.controller.btnReaded()), kCurrent);
    EXPECT_EQ(f.titleColour(f.controller.btnUnread()), kOther);
    EXPECT_EQ(f.controller.tableView()->numberOfRows(), 2);
    auto* cell = dynamic_cast<TqGroupCreateContactCellView*>(f.controller.tableView()->viewAt(1));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->lblName()->text(), QStringLiteral("已读成员1"));
    // The picker's person row: the member's department path, no check box.
    EXPECT_EQ(cell->lblPosition()->text(), QStringLiteral("阿尔法科技/研发部/客户端组"));
    // Asked relative to the cell, so the result tells whether the box itself is hidden, whatever
    // the state of the window.
    EXPECT_FALSE(cell->imgCheck()->isVisibleTo(cell));

    f.click(f.controller.btnUnread());
    f.settle();
    EXPECT_EQ(f.barX(), 25);
    EXPECT_EQ(f.titleColour(f.controller.btnUnread()), kCurrent);
    EXPECT_EQ(f.controller.tableView()->numberOfRows(), 3);
}

TEST(TqMsgUnreadWindow, EmptyTabsShowTheBlankViewWithTheirOwnText) {
    struct Case {
        const char* what;
        int unread;
        int read;
        QString unreadTab;
        QString readTab;
    };
    const Case cases[] = {
        {"nobody read it", 4, 0, QString(), QStringLiteral("无已读成员")},
        {"everybody read it", 0, 4, QStringLiteral("无未读成员"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnreadWindowFixture f;
        f.controller.viewUnReadList(members(c.unread, "u"), members(c.read, "r"));
        f.settle();
        EXPECT_EQ(f.blankText(), c.unreadTab);
        // Calls the handler the button leads to; the click path is covered by the tab switching
        // test.
        f.controller.onButtonReadedClicked();
        f.settle();
        EXPECT_EQ(f.blankText(), c.readTab);
        // When everybody has read it, the read tab has rows and no blank text, so the title with a
        // zero and the blank view's geometry are checked just for the empty read tab.
        if (!c.readTab.isEmpty()) {
            EXPECT_EQ(f.controller.btnReaded()->text(), QStringLiteral("已读 (0)"));
            EXPECT_EQ(f.controller.viewNoResult()->view()->geometry(),
                      f.controller.tableView()->geometry());
        }
    }
}

TEST(TqMsgUnreadWindow, AnAvatarClickAsksForTheCardBesideTheAvatar) {
    UnreadWindowFixture f;
    f.controller.viewUnReadList(members(3, "u"), members(2, "r"));
    f.settle();
    auto* cell = dynamic_cast<TqGroupCreateContactCellView*>(f.controller.tableView()->viewAt(2));
    ASSERT_NE(cell, nullptr);
    TqButtonResImage* avatar = cell->btnHeader();
    // The button asks for a thumbnail by adding a suffix to the photo id, while the card request
    // below carries the plain id.
    EXPECT_EQ(avatar->resourceId(), "photo-2_96");  // the avatar thumbnail
    f.click(avatar);
    f.settle();
    ASSERT_EQ(f.services->cards.size(), 1u);
    const auto& card = f.services->cards[0];
    EXPECT_EQ(card.userUniId, "u2");
    EXPECT_EQ(card.name, "未读成员2");
    EXPECT_EQ(card.photoResId, "photo-2");
    // The rectangle is in the window's coordinates, so the avatar's corner is mapped up from its
    // cell before comparing.
    EXPECT_EQ(card.rect, QRect(avatar->mapTo(f.window(), QPoint(0, 0)), avatar->size()));
    // Third row of 54 under the list's top at y 75.
    EXPECT_EQ(card.rect.top(), 75 + 2 * 54 + (54 - 36) / 2);
    // A click on the row elsewhere shows nothing.
    f.click(cell->lblName());
    f.settle();
    EXPECT_EQ(f.services->cards.size(), 1u);
}

// Captures a filled unread tab and then an empty read tab, which shows the blank view.
TEST(TqMsgUnreadWindow, Screenshots) {
    UnreadWindowFixture f;
    f.controller.viewUnReadList(members(3, "u"), members(0, "r"));
    f.settle();
    f.window()->grab().save(tqUiScreenshotPath("conversation", "unread-members"));
    f.controller.onButtonReadedClicked();
    f.settle();
    f.window()->grab().save(tqUiScreenshotPath("conversation", "unread-members-read-empty"));
}

}  // namespace
