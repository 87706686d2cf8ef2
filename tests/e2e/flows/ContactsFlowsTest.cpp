// The contacts pages, each in a window of its own, over the real business
// layer of a logged-in demo user against the dev server.

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Contacts/TqContactContactTableCellView.h"
#include "UI/Contacts/TqOrgMemberItemViewController.h"
#include "UI/Contacts/TqOrgMemberTableCellView.h"
#include "UI/Contacts/TqOrgMemberTileLayout.h"
#include "UI/Contacts/TqPathBarView.h"
#include "UI/Contacts/TqSubContactViewController.h"
#include "UI/Contacts/TqSubOrgViewController.h"
#include "UI/Conversation/TqBaseChatViewController.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqRectProgressIndicator.h"
#include "UI/Platform/TqAppShell.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kContactsAlpha = "alpha.tuqora.test";
constexpr const char* kContactsBeta = "beta.tuqora.test";

std::shared_ptr<LocalOrganization> contactsFlowOrg(const char* domain) {
    return TqBuzManager::share().organizationMgr().getLocalOrganizaton(domain);
}

// A page's view in a top-level window of its own.
struct PageWindow {
    QWidget window;
    explicit PageWindow(QWidget* view, const char* name) {
        window.setObjectName(QString::fromLatin1(name));
        window.resize(700, 560);
        view->setParent(&window);
        view->setGeometry(window.rect());
        window.show();
    }
};

}  // namespace

class ContactsFlowTest : public TqFlowTest {
protected:
    // The path bar's texts.
    static QStringList pathOf(TqSubOrgViewController& page) {
        QStringList texts;
        for (int i = 0; i < page.pathBar()->elementCount(); ++i) {
            texts << page.pathBar()->elementButton(i)->text();
        }
        return texts;
    }
    static TqOrgMemberGridView* gridOf(TqSubOrgViewController& page) {
        auto* cell = dynamic_cast<TqOrgMemberTableCellView*>(page.orgTable()->viewAt(0));
        return cell != nullptr ? cell->memberCollection() : nullptr;
    }
    // The department rows' names as the browser holds them.
    static QStringList departmentsOf(TqSubOrgViewController& page) {
        QStringList names;
        for (const auto& node : page.browser().orgStructs()) {
            names << QString::fromStdString(node.name.value_or(""));
        }
        return names;
    }
    // Waits for a department with this path, these departments and
    // `members` tiles, its loading over.
    static bool showsDepartment(TqSubOrgViewController& page, const QStringList& path,
                                const QStringList& departments, int members) {
        return waitFor([&] {
            TqOrgMemberGridView* grid = gridOf(page);
            return pathOf(page) == path && departmentsOf(page) == departments &&
                   !page.progressIndicator()->isVisible() &&
                   (members == 0 ? grid == nullptr : grid != nullptr && grid->count() == members);
        });
    }
    // Clicks the department row of that name.
    static void openRow(TqSubOrgViewController& page, const QString& name) {
        const int index = static_cast<int>(departmentsOf(page).indexOf(name));
        ASSERT_GE(index, 0) << name.toStdString();
        const int row = index + (gridOf(page) != nullptr ? 1 : 0);
        TqTableView* table = page.orgTable();
        table->scrollRowToVisible(row);
        tqUiDrain();
        click(table->viewport(), table->rectOfRow(row).center());
    }
};

TEST_F(ContactsFlowTest, TheOrganisationPageWalksTheTreeAndOpensAChat) {
    startServer("contacts-org");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();
    std::vector<TqOpenConversationEvent> opened;
    const auto openings = TqNotification::observe<TqOpenConversationEvent>(
        [&](const TqOpenConversationEvent& event) { opened.push_back(event); }, kContactsAlpha);

    auto page = std::make_unique<TqSubOrgViewController>();
    page->setSvrOrg(contactsFlowOrg(kContactsAlpha));
    PageWindow shown(page->view(), "orgWindow");
    // The user's own department, its path from the root and the visible
    // members of it and its branches counted.
    ASSERT_TRUE(showsDepartment(
        *page,
        {QStringLiteral("阿尔法科技"), QStringLiteral("研发部"), QStringLiteral("客户端组（15）")},
        {QStringLiteral("桌面小组"), QStringLiteral("移动小组")}, 1))
        << pathOf(*page).join('/').toStdString() << " | "
        << departmentsOf(*page).join('/').toStdString();
    shoot(&shown.window, QStringLiteral("own-department"));

    // A sub-department: eleven tiles (flags 5 and 999 hidden, 1000 shown).
    openRow(*page, QStringLiteral("桌面小组"));
    ASSERT_TRUE(showsDepartment(*page,
                                {QStringLiteral("阿尔法科技"), QStringLiteral("研发部"),
                                 QStringLiteral("客户端组"), QStringLiteral("桌面小组（14）")},
                                {QStringLiteral("渲染-性能组")}, 11))
        << pathOf(*page).join('/').toStdString();
    QStringList names;
    for (int i = 0; i < gridOf(*page)->count(); ++i) {
        names << gridOf(*page)->itemAt(i)->nameText();
    }
    EXPECT_TRUE(names.contains(QStringLiteral("郑爽"))) << "flag 1000";
    EXPECT_FALSE(names.contains(QStringLiteral("杨隐"))) << "flag 5";
    EXPECT_FALSE(names.contains(QStringLiteral("朱藏"))) << "flag 999";
    shoot(&shown.window, QStringLiteral("sub-department"));

    // A name holding "-": the path pairs it with its id, and opens the
    // division from its second element.
    openRow(*page, QStringLiteral("渲染-性能组"));
    ASSERT_TRUE(showsDepartment(
        *page,
        {QStringLiteral("阿尔法科技"), QStringLiteral("研发部"), QStringLiteral("客户端组"),
         QStringLiteral("桌面小组"), QStringLiteral("渲染-性能组（3）")},
        {QStringLiteral("着色器小队")}, 2))
        << pathOf(*page).join('/').toStdString();
    shoot(&shown.window, QStringLiteral("dashed-department"));
    TqPathBarView* bar = page->pathBar();
    while (bar->btnPathLeft()->isVisible()) {
        bar->onBtnPathLeftClicked();
    }
    click(bar->elementButton(1));
    ASSERT_TRUE(showsDepartment(*page,
                                {QStringLiteral("阿尔法科技"), QStringLiteral("研发部（16）")},
                                {QStringLiteral("客户端组")}, 1))
        << pathOf(*page).join('/').toStdString();
    shoot(&shown.window, QStringLiteral("walked-back"));

    // A double click on 李娜 opens her chat in the main window.
    TqOrgMemberGridView* grid = gridOf(*page);
    ASSERT_EQ(grid->itemAt(0)->nameText(), QStringLiteral("李娜"));
    const QPoint picture = TqOrgMemberTileLayout::pictureFrame().center();
    shown.window.activateWindow();
    TqUiPointer pointer(&shown.window);
    pointer.moveTo(grid, picture);
    pointer.click(grid, picture);
    pointer.click(grid, picture);
    tqUiDrain();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().dialogId, "u20002@alpha.tuqora.test");
    EXPECT_EQ(opened.front().name, "李娜");
    EXPECT_EQ(opened.front().dialogType, 2);
    auto* chat = dynamic_cast<TqConversionViewController*>(
        mainWindow()->moduleOf(kContactsAlpha, MainTabController::kChatTab));
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return chat->currChatWidget() != nullptr &&
               chat->currChatWidget()->cvsUIModel()->conversationModel.dialogId ==
                   "u20002@alpha.tuqora.test";
    })) << "the main window never showed 李娜's chat";
    shoot(mainWindow()->window(), QStringLiteral("chat-opened"));

    // The empty branch.
    shown.window.raise();
    openRow(*page, QStringLiteral("客户端组"));
    ASSERT_TRUE(showsDepartment(
        *page,
        {QStringLiteral("阿尔法科技"), QStringLiteral("研发部"), QStringLiteral("客户端组（15）")},
        {QStringLiteral("桌面小组"), QStringLiteral("移动小组")}, 1));
    openRow(*page, QStringLiteral("移动小组"));
    ASSERT_TRUE(waitFor([&] { return page->isNoResultShown(); }));
    shoot(&shown.window, QStringLiteral("empty-department"));
    page.reset();
}

TEST_F(ContactsFlowTest, BetaHidesCountsAndListsItsContactsInNameOrder) {
    startServer("contacts-list");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();

    auto org = std::make_unique<TqSubOrgViewController>();
    org->setSvrOrg(contactsFlowOrg(kContactsBeta));
    PageWindow orgShown(org->view(), "betaOrgWindow");
    ASSERT_TRUE(
        showsDepartment(*org, {QStringLiteral("贝塔贸易"), QStringLiteral("销售部")}, {}, 2))
        << pathOf(*org).join('/').toStdString();
    shoot(&orgShown.window, QStringLiteral("beta-department"));
    org.reset();

    auto page = std::make_unique<TqSubContactViewController>();
    page->setSvrOrg(contactsFlowOrg(kContactsBeta));
    PageWindow shown(page->view(), "contactsWindow");
    ASSERT_TRUE(waitFor([&] { return page->contactList().size() == 6; }))
        << page->contactList().size() << " contacts";
    QStringList names;
    for (const auto& contact : page->contactList()) {
        names << QString::fromStdString(contact.name.value_or(""));
    }
    EXPECT_LT(names.indexOf(QStringLiteral("alice")), names.indexOf(QStringLiteral("Bob")));
    EXPECT_LT(names.indexOf(QStringLiteral("Bob")), names.indexOf(QStringLiteral("张三2")));
    EXPECT_LT(names.indexOf(QStringLiteral("张三2")), names.indexOf(QStringLiteral("张三10")));
    EXPECT_EQ(page->lblContactTitle()->text(), QStringLiteral("联系人（6）"));
    // 李娜 belongs to alpha: her row carries the mark.
    const int li = static_cast<int>(names.indexOf(QStringLiteral("李娜")));
    ASSERT_GE(li, 0);
    auto* cell = dynamic_cast<TqContactContactTableCellView*>(page->tableViewContact()->viewAt(li));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->imgOuter()->isVisible());
    shoot(&shown.window, QStringLiteral("contacts"));
    page.reset();
}
