// The contacts module of the main window and the search panels above its
// entries and above the conversation list, as a new user of `make run`
// goes through them against the dev server.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>

#include <memory>
#include <string>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKitButton.h"
#include "UI/Contacts/TqContactsViewController.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Contacts/TqPathBarView.h"
#include "UI/Contacts/TqSearchView.h"
#include "UI/Contacts/TqSubContactViewController.h"
#include "UI/Contacts/TqSubMyGroupsViewController.h"
#include "UI/Contacts/TqSubNewContactViewController.h"
#include "UI/Contacts/TqSubOrgViewController.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqRectProgressIndicator.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTabView.h"
#include "e2e/flows/TqFlowFixture.h"

namespace {

constexpr const char* kContactsTabAlpha = "alpha.tuqora.test";

// Asks the business layer at each call instead of keeping the pointer, so the answer reflects the
// organisations known at that moment. showAlpha() relies on this after the login.
std::shared_ptr<LocalOrganization> contactsTabOrg() {
    return TqBuzManager::share().organizationMgr().getLocalOrganizaton(kContactsTabAlpha);
}

// Takes the button texts in index order, so one result serves three uses: comparison with a whole
// expected path, a joined failure message, and a look at a single level. For 阿尔法科技 / 研发部 /
// 客户端组（15） the department is at index 1.
QStringList contactsTabPath(TqSubOrgViewController& page) {
    QStringList texts;
    for (int i = 0; i < page.pathBar()->elementCount(); ++i) {
        texts << page.pathBar()->elementButton(i)->text();
    }
    return texts;
}

}  // namespace

// Both helpers use fatal assertions, which need a void function and return from the helper alone,
// so the test body goes on after a failure in them. The test therefore has to look at shownPage()
// itself after chooseEntry().
class ContactsTabFlowTest : public TqFlowTest {
protected:
    // Makes alpha the shown organisation.
    void showAlpha() {
        // An unset key compares unequal to the domain and so goes on to the click.
        if (mainWindow()->currentOrgKey() == std::string(kContactsTabAlpha)) {
            return;
        }
        auto* tabs = shownAs<TqPlatformTabView>("platformTabView");
        ASSERT_NE(tabs, nullptr);
        // The tab is found by its organisation, so its place in the row does not matter. The check
        // for a negative index must come before the cast below, where -1 would turn into a huge
        // subscript.
        const int index = tabs->indexOfTabWithOrg(contactsTabOrg());
        ASSERT_GE(index, 0);
        click(tabs->tabsArray()[static_cast<std::size_t>(index)]);
        ASSERT_TRUE(waitFor(
            [] { return mainWindow()->currentOrgKey() == std::string(kContactsTabAlpha); }));
    }
    // Clicks entry `row` of the tab and waits for its page on the right.
    static void chooseEntry(TqContactsViewController& tab, int row, const QString& title) {
        TqTableView* table = tab.contactTable();
        // A Qt scroll area gets its mouse events through the viewport, so the row's centre is
        // clicked there and not on the table itself.
        click(table->viewport(), table->rectOfRow(row).center());
        // A page is made when its entry is first chosen, so null belongs to the waiting. The page
        // must also be the shown one and visible, since a page made earlier stays available under
        // its title while another is in front.
        ASSERT_TRUE(waitFor([&] {
            TqViewController* page = tab.pageWithIdentifier(title);
            return page != nullptr && tab.shownPage() == page && page->view()->isVisible();
        })) << title.toStdString();
    }
};

// The stages build on each other and cannot be reordered freely. The invitation is sent while 联系人
// is open, so that the badge has something to show and entry 2 something to clear. The page
// pointer taken at the start is compared on the way back, and the return to row 0 sets the
// selection that the search must preserve.
TEST_F(ContactsTabFlowTest, TheContactsModuleBrowsesItsFourPagesWithTheBadgeAndTheSearch) {
    startServer("contacts-tab");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();
    showAlpha();

    // The module opens on the user's own department.
    QWidget* contactsButton = moduleButton(MainTabController::kContactTab);
    ASSERT_NE(contactsButton, nullptr);
    click(contactsButton);
    TqContactsViewController* tab = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The cast gives null both for a module that does not exist yet and for one of another
        // type, so either keeps the wait going until it runs out.
        tab = dynamic_cast<TqContactsViewController*>(
            mainWindow()->moduleOf(kContactsTabAlpha, MainTabController::kContactTab));
        return tab != nullptr && tab->view()->isVisible();
    }));
    auto* org =
        dynamic_cast<TqSubOrgViewController*>(tab->pageWithIdentifier(QStringLiteral("组织架构")));
    ASSERT_NE(org, nullptr);
    // The path and the end of the progress are awaited together, so neither a half-built path nor
    // a page still loading passes. The （15） is part of the compared text, so the dev server's data
    // must keep yielding it.
    ASSERT_TRUE(waitFor([&] {
        return contactsTabPath(*org) == QStringList{QStringLiteral("阿尔法科技"),
                                                    QStringLiteral("研发部"),
                                                    QStringLiteral("客户端组（15）")} &&
               !org->progressIndicator()->isVisible();
    })) << contactsTabPath(*org).join('/').toStdString();
    // The other three pages do not exist before their entries are clicked.
    EXPECT_EQ(tab->pageCount(), 1u);
    shoot(mainWindow()->window(), QStringLiteral("org"));

    // The personal contacts.
    chooseEntry(*tab, 1, QStringLiteral("联系人"));
    auto* contacts = dynamic_cast<TqSubContactViewController*>(tab->shownPage());
    ASSERT_NE(contacts, nullptr);
    // An empty list counts as loaded once the page says that there is nothing to show; waiting for
    // contacts alone would hang on a user who has none.
    ASSERT_TRUE(
        waitFor([&] { return !contacts->contactList().empty() || contacts->isNoResultShown(); }));
    shoot(mainWindow()->window(), QStringLiteral("contacts"));

    // 王芳 invites the user (seeded through the control API): the badge of
    // 新联系人 rises.
    api("POST", "/contacts/invitations",
        {{"domain", kContactsTabAlpha}, {"from", 20003}, {"to", 20001}, {"message", "张伟你好"}});
    // The badge is fetched anew at each try because it may still be null. The exact text "1"
    // requires that no other unread invitation is counted.
    ASSERT_TRUE(waitFor([&] {
        TqBadgeView* badge = tab->contactUnReadCountBadge();
        return badge != nullptr && badge->isVisible() && badge->badgeText() == QStringLiteral("1");
    })) << "the invitation never raised the badge";
    shoot(mainWindow()->window(), QStringLiteral("badge"));

    // Choosing 新联系人 takes the badge away and lists the invitation.
    chooseEntry(*tab, 2, QStringLiteral("新联系人"));
    // Checked without a wait: the badge has to be gone by the time the page is visible. It is
    // checked again below, once the list has come, in case that load raises it anew.
    EXPECT_FALSE(tab->contactUnReadCountBadge()->isVisible());
    auto* invitations = dynamic_cast<TqSubNewContactViewController*>(tab->shownPage());
    ASSERT_NE(invitations, nullptr);
    ASSERT_TRUE(waitFor([&] {
        // Other invitations may be listed too; one from 王芳 with status 0 is enough. A missing
        // inviter name reads as empty and does not match.
        for (const auto& invitation : invitations->invitationList()) {
            if (invitation.inviterName.value_or("") == "王芳" && invitation.status == 0) {
                return true;
            }
        }
        return false;
    }));
    shoot(mainWindow()->window(), QStringLiteral("new-contacts"));
    EXPECT_FALSE(tab->contactUnReadCountBadge()->isVisible()) << "marked read on the server too";

    // My groups.
    chooseEntry(*tab, 3, QStringLiteral("我的群组"));
    auto* groups = dynamic_cast<TqSubMyGroupsViewController*>(tab->shownPage());
    ASSERT_NE(groups, nullptr);
    // Unlike the contacts, an empty list does not pass here: the user must belong to at least one
    // group.
    ASSERT_TRUE(waitFor([&] { return !groups->currentGroupList().empty(); }));
    shoot(mainWindow()->window(), QStringLiteral("my-groups"));

    // Back to the organisation page: the same page, on its department.
    chooseEntry(*tab, 0, QStringLiteral("组织架构"));
    // Comparing pointers shows that the first page was kept and brought back, not built again.
    EXPECT_EQ(tab->shownPage(), org);
    // value(1) gives an empty string for a path that is too short, so a missing level fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(contactsTabPath(*org).value(1), QStringLiteral("研发部"));

    // Typing into the panel hides the entries; Escape brings them back with
    // the organisation still chosen.
    TqSearchInnerTextField* field = tab->searchView()->searchField()->textField();
    type(field, QStringLiteral("wang"));
    // isHidden() tells that the table itself was hidden, whereas a false isVisible() could also
    // come from a hidden parent.
    ASSERT_TRUE(waitFor([&] { return tab->contactTable()->isHidden(); }));
    EXPECT_TRUE(tab->searchView()->searchResultView()->isVisible());
    shoot(mainWindow()->window(), QStringLiteral("search"));
    // Awaited separately, because the hidden table alone does not tell that the field is ready to
    // receive Escape.
    ASSERT_TRUE(waitFor([&] { return tab->searchView()->searchField()->isWatchingKeys(); }));
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return tab->contactTable()->isVisible(); }));
    EXPECT_EQ(tab->contactTable()->selectedRow(), 0);

    // The same in the conversation list.
    click(moduleButton(MainTabController::kChatTab));
    ASSERT_TRUE(waitFor([] { return conversationTable() != nullptr; }));
    auto* chat = dynamic_cast<TqConversionViewController*>(
        mainWindow()->moduleOf(kContactsTabAlpha, MainTabController::kChatTab));
    ASSERT_NE(chat, nullptr);
    QListView* list = chat->conversationTable();
    // Remembered before the typing, so the check after Escape compares with the real selection and
    // not with a fixed row.
    const int row = list->currentIndex().row();
    TqSearchInnerTextField* chatField = chat->searchPanel()->searchField()->textField();
    type(chatField, QStringLiteral("li"));
    ASSERT_TRUE(waitFor([&] { return list->isHidden(); }));
    shoot(mainWindow()->window(), QStringLiteral("chat-search"));
    ASSERT_TRUE(waitFor([&] { return chat->searchPanel()->searchField()->isWatchingKeys(); }));
    QTest::keyClick(chatField, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
    EXPECT_EQ(list->currentIndex().row(), row);
    shoot(mainWindow()->window(), QStringLiteral("chat-search-cleared"));

    // The add-group button opens the member picker over the main window.
    click(chat->searchPanel()->addGroupButton());
    TqGroupCreateDialog* picker = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Goes through all widgets and not just the top-level ones, so the dialog is found
        // whichever window holds it. Hidden dialogs are passed over.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* dialog = qobject_cast<TqGroupCreateDialog*>(widget);
                dialog != nullptr && dialog->isVisible()) {
                picker = dialog;
            }
        }
        return picker != nullptr;
    })) << "no member picker";
    EXPECT_EQ(picker->window()->parentWidget()->window(), mainWindow()->window());
    shoot(picker, QStringLiteral("picker"));
    // Leaves the picker without choosing members, so no group is created on the server.
    picker->reject();
    EXPECT_TRUE(waitFor([&] { return !picker->isVisible(); }));
}
