/*
 * Runs the contacts tab, a table of entries on the left and the chosen entry's page on the right,
 * against fakes for the pages and the search panel and an unread counter of its own. Choosing a
 * row makes its page at first use and shows the same one later; the tests follow this through
 * identity, visibility and page count. The counter pushes numbers by domain and tab index to a
 * badge in one cell, and choosing that entry clears both. The last test ends the tab before its
 * window and checks what is left.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Business/Conversation/TqUnReadCalculator.h"
#include "Platform/TqClock.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqContactsTabServices.h"
#include "UI/Contacts/TqContactsViewController.h"
#include "UI/Contacts/TqOrgBrowser.h"
#include "UI/Contacts/TqSearchPanelFakes.h"
#include "UI/Contacts/TqSubContactViewController.h"
#include "UI/Contacts/TqSubMyGroupsViewController.h"
#include "UI/Contacts/TqSubNewContactViewController.h"
#include "UI/Contacts/TqSubOrgViewController.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// The tab's services over the contacts fake, the panel's fake and a
// counter of the test's own; the marks noted ("mark <domain>").
class TqFakeContactsTabServices final : public TqContactsTabServices {
public:
    // The same object is handed out at each call, so a second tab built on these services shares
    // its requests with the first.
    std::shared_ptr<TqContactsServices> pageServices() override { return pages; }
    std::shared_ptr<TqSearchViewServices> searchServices() override { return search; }
    // A reference to a member, good as long as this services object lives.
    TqUnReadCalculator& unreadCalculator() override { return counter; }
    void markAllInvitationsBeenRead(const Org& org) override {
        // Without an organisation the note is "mark -", so such a call shows up in the list and
        // does not dereference null.
        marks.push_back("mark " + (org ? org->domain() : std::string("-")));
    }

    std::shared_ptr<TqFakeContactsServices> pages = std::make_shared<TqFakeContactsServices>();
    std::shared_ptr<TqFakeSearchViewServices> search = std::make_shared<TqFakeSearchViewServices>();
    TqUnReadCalculator counter;
    std::vector<std::string> marks;
};

// These strings serve twice: as the identifiers by which pages are looked up and as the texts of
// the entries.
const QString kOrgTitle = QStringLiteral("组织架构");
const QString kContactsTitle = QStringLiteral("联系人");
const QString kNewContactsTitle = QStringLiteral("新联系人");
const QString kMyGroupsTitle = QStringLiteral("我的群组");

class TqContactsTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        // By the end of this set-up the first entry is chosen and its page has sent its first
        // request, so the organisation is given before the view is asked for.
        tab_ = std::make_unique<TqContactsViewController>(services_);
        tab_->setSvrOrg(contacts_test::organisation());
        window_.resize(900, 600);
        QWidget* view = tab_->view();
        view->setParent(&window_);
        view->setGeometry(window_.rect());
        ASSERT_TRUE(tqUiShowWindow(window_));
    }
    // Ends the tab while window_, the parent of its view, still exists. After the test that ends
    // the tab itself, the pointer is already empty and this does nothing.
    void TearDown() override { tab_.reset(); }

    void choose(int row) {
        // Rows follow the titles above: 0 organisation, 1 contacts, 2 new contacts, 3 my groups.
        // The selection is made on the table directly, without a pointer.
        tab_->contactTable()->selectRowIndex(row);
        tqUiDrain();
    }
    // The user's department with two members and a sub-department.
    void openOwnDepartment() {
        // Loading takes two requests in turn: the answer about the department makes the page ask
        // for its children. The drain and the second assertion therefore stand between the two
        // answers; the children's request may not exist earlier.
        auto& pages = *services_->pages;
        ASSERT_FALSE(pages.structs.empty());
        pages.takeStruct().cb(contacts_test::department(5, "研发部", "阿尔法科技-研发部", "1-5"));
        tqUiDrain();
        ASSERT_FALSE(pages.children.empty());
        pages.takeChildren().cb(
            {contacts_test::memberEntry(51, "张伟"), contacts_test::memberEntry(52, "李娜")},
            {contacts_test::department(6, "前端组", "阿尔法科技-研发部-前端组", "1-5-6")}, 0,
            std::nullopt);
        tqUiDrain();
    }
    void shoot(const QString& name) {
        // Virtual time moves only when told to, so a second is added to carry running animations
        // forward before the picture is taken.
        clock_->advance(1s);
        tqUiDrain();
        window_.grab().save(tqUiScreenshotPath(QStringLiteral("contacts"), name));
    }

    // Before the tab: the pages' loading bars run on it.
    TqScopedVirtualClock clock_;
    // Declared ahead of tab_ and so destroyed after it; the counter inside outlives the tab that
    // registered with it.
    std::shared_ptr<TqFakeContactsTabServices> services_ =
        std::make_shared<TqFakeContactsTabServices>();
    std::unique_ptr<TqContactsViewController> tab_;
    QWidget window_;
};

TEST_F(TqContactsTabTest, AfterLoadTheFirstEntryIsChosenAndOnlyTheOrganisationPageExists) {
    TqTableView* table = tab_->contactTable();
    ASSERT_EQ(table->numberOfRows(), 4);
    EXPECT_EQ(table->selectedRow(), 0);
    // Four entries but one page: the other three are made when they are first chosen.
    EXPECT_EQ(tab_->pageCount(), 1u);
    auto* org = dynamic_cast<TqSubOrgViewController*>(tab_->pageWithIdentifier(kOrgTitle));
    ASSERT_NE(org, nullptr);
    EXPECT_EQ(tab_->shownPage(), org);
    EXPECT_EQ(org->svrOrg(), tab_->svrOrg());
    EXPECT_EQ(org->view()->parentWidget(), tab_->rightView());
    // A child's geometry is in its parent's coordinates, so equality with the pane's rect() means
    // that the page fills it.
    EXPECT_EQ(org->view()->geometry(), tab_->rightView()->rect());
    ASSERT_EQ(services_->pages->structs.size(), 1u) << "the organisation page loads at once";

    // The geometry: the panel on top of the left pane, the entries below.
    EXPECT_EQ(tab_->leftView()->width(), TqContactsViewController::kLeftWidth);
    EXPECT_EQ(tab_->searchView()->geometry(), QRect(0, 0, 250, 48));
    // The entries and the search result have the same rectangle below the 48-pixel panel, 250 by
    // 552, so one can take the other's place without anything moving.
    EXPECT_EQ(tab_->contactTable()->geometry(), QRect(0, 48, 250, 600 - 48));
    EXPECT_EQ(tab_->searchView()->searchResultView()->geometry(), QRect(0, 48, 250, 600 - 48));
    EXPECT_EQ(table->rectOfRow(1).height(), 40);
    const char* titles[] = {"组织架构", "联系人", "新联系人", "我的群组"};
    for (int row = 0; row < 4; ++row) {
        auto* cell = dynamic_cast<TqContactsEntryCellView*>(table->viewAt(row));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->textField()->text(), QString::fromUtf8(titles[row]));
        EXPECT_FALSE(cell->imageView()->pixmap().isNull()) << titles[row];
    }
    openOwnDepartment();
    shoot(QStringLiteral("tab-org"));
}

TEST_F(TqContactsTabTest, PagesAreMadeOnceAndKeepWhatTheyShow) {
    // Brings the organisation page into a state that a newly made one would not have. Finding
    // department 5 still current after the return shows that the page was kept and not built
    // again.
    openOwnDepartment();
    auto* org = dynamic_cast<TqSubOrgViewController*>(tab_->pageWithIdentifier(kOrgTitle));
    ASSERT_NE(org, nullptr);
    ASSERT_EQ(org->browser().currentStructId(), 5);

    choose(1);
    auto* contacts = tab_->pageWithIdentifier(kContactsTitle);
    ASSERT_NE(dynamic_cast<TqSubContactViewController*>(contacts), nullptr);
    EXPECT_EQ(tab_->shownPage(), contacts);
    // isHidden reads the page's own flag, whereas isVisible would also depend on the parents and
    // the window.
    EXPECT_TRUE(org->view()->isHidden());
    EXPECT_FALSE(contacts->view()->isHidden());
    shoot(QStringLiteral("tab-contacts"));

    choose(0);
    EXPECT_EQ(tab_->pageWithIdentifier(kOrgTitle), org) << "the same page again";
    EXPECT_EQ(org->browser().currentStructId(), 5) << "still on its department";
    EXPECT_FALSE(org->view()->isHidden());
    EXPECT_TRUE(contacts->view()->isHidden());

    choose(3);
    EXPECT_NE(dynamic_cast<TqSubMyGroupsViewController*>(tab_->pageWithIdentifier(kMyGroupsTitle)),
              nullptr);
    shoot(QStringLiteral("tab-mygroups"));
    choose(1);
    EXPECT_EQ(tab_->pageWithIdentifier(kContactsTitle), contacts);
    // Rows 0, 1 and 3 were chosen, row 1 twice; row 2 was not, so it has no page.
    EXPECT_EQ(tab_->pageCount(), 3u);
}

TEST_F(TqContactsTabTest, NewContactsMarksInvitationsReadAndHidesTheBadgeAtEverySelection) {
    auto& counter = services_->counter;
    // Count, domain and tab index, where 2 is this tab. The badge is read right after the call
    // with no drain between, so the counter has to tell it before returning.
    counter.updateUnReadNum(3, contacts_test::kDomain, 2);
    TqBadgeView* badge = tab_->contactUnReadCountBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->badgeText(), QStringLiteral("3"));
    EXPECT_EQ(badge->parentWidget(), tab_->contactTable()->viewAt(2)) << "in the 新联系人 cell";
    const QRect cell = tab_->contactTable()->viewAt(2)->rect();
    // QRect::center() rounds down for an even size: a badge 16 wide at x has its centre at x + 7,
    // and + 1 gives the true middle, x + 8. The middle lies 20 pixels from the cell's right edge
    // and at half its height.
    EXPECT_EQ(badge->geometry().center().x() + 1, cell.width() - 20);
    EXPECT_EQ(badge->geometry().center().y() + 1, cell.height() / 2);
    shoot(QStringLiteral("tab-badge"));

    choose(2);
    EXPECT_NE(
        dynamic_cast<TqSubNewContactViewController*>(tab_->pageWithIdentifier(kNewContactsTitle)),
        nullptr);
    EXPECT_EQ(services_->marks, (std::vector<std::string>{"mark contacts.example"}));
    // The fake services note the mark and answer nothing, so the fall to 0 is made on this side
    // without waiting for a reply.
    EXPECT_EQ(counter.calcCountTab(2, contacts_test::kDomain), 0u);
    EXPECT_FALSE(badge->isVisible()) << "at once, whatever the bus answers or not";
    shoot(QStringLiteral("tab-newcontacts"));

    // Again after another page: marked again, the page reused.
    counter.updateUnReadNum(1, contacts_test::kDomain, 2);
    EXPECT_TRUE(badge->isVisible());
    // Choosing another entry leaves the count and the badge alone; it takes row 2 to clear them.
    choose(0);
    EXPECT_TRUE(badge->isVisible());
    choose(2);
    EXPECT_EQ(services_->marks.size(), 2u);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_EQ(tab_->pageCount(), 2u);
}

TEST_F(TqContactsTabTest, TheBadgeShowsTheCountOfItsOwnOrganisationOnly) {
    auto& counter = services_->counter;
    TqBadgeView* badge = tab_->contactUnReadCountBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible()) << "told 0 at its registration";
    struct Case {
        std::uint64_t count;
        bool shown;
        const char* text;
    };
    // Each count replaces the one before it and is not added to it. 120 is drawn as an ellipsis,
    // and 0 comes last so that a badge already visible is seen to hide and lose its text.
    const Case cases[] = {{5, true, "5"}, {120, true, "…"}, {0, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        counter.updateUnReadNum(c.count, contacts_test::kDomain, 2);
        EXPECT_EQ(badge->isVisible(), c.shown);
        EXPECT_EQ(badge->badgeText(), QString::fromUtf8(c.text));
    }

    // Another organisation's tab beside it keeps its own badge.
    QWidget otherWindow;
    otherWindow.resize(900, 600);
    // Both tabs use one counter, so only the domain separates their badges. This tab is declared
    // after its window and destroyed before it, in the same order as in the fixture.
    TqContactsViewController other(services_);
    other.setSvrOrg(contacts_test::organisation("beta.example"));
    other.view()->setParent(&otherWindow);
    other.view()->setGeometry(otherWindow.rect());
    ASSERT_TRUE(tqUiShowWindow(otherWindow));
    // The first badge was left at 0 by the last case, so its staying hidden shows that the 7 did
    // not reach it. The 2 that follows tries the other direction.
    counter.updateUnReadNum(7, "beta.example", 2);
    EXPECT_TRUE(other.contactUnReadCountBadge()->isVisible());
    EXPECT_FALSE(badge->isVisible());
    counter.updateUnReadNum(2, contacts_test::kDomain, 2);
    EXPECT_EQ(other.contactUnReadCountBadge()->badgeText(), QStringLiteral("7"));
    EXPECT_EQ(badge->badgeText(), QStringLiteral("2"));
    // A count of the chats' tab is none of the badge's business.
    counter.updateUnReadNum(9, contacts_test::kDomain, 1);
    EXPECT_EQ(badge->badgeText(), QStringLiteral("2"));
}

TEST_F(TqContactsTabTest, TheSearchHidesTheEntriesAndClearingShowsThemWithTheSameRow) {
    // Row 1 and not the row chosen at the start, so a selection found after the search was kept
    // and not merely set again.
    choose(1);
    TqSearchTextField* field = tab_->searchView()->searchField();
    // Focus comes first, as it would with a click. The keys go to the inner field, which is the
    // one that takes the text.
    field->textField()->setFocus(Qt::MouseFocusReason);
    tqUiDrain();
    QTest::keyClicks(field->textField(), QStringLiteral("zhang"));
    tqUiDrain();
    EXPECT_TRUE(tab_->contactTable()->isHidden());
    EXPECT_FALSE(tab_->searchView()->searchResultView()->isHidden());
    EXPECT_EQ(tab_->shownPage(), tab_->pageWithIdentifier(kContactsTitle)) << "the page stays";
    shoot(QStringLiteral("tab-search"));

    tab_->searchView()->cancelSearch();
    tqUiDrain();
    EXPECT_FALSE(tab_->contactTable()->isHidden());
    EXPECT_TRUE(tab_->searchView()->searchResultView()->isHidden());
    // Hiding the table must not cost it its selection: the page on the right has stayed, and the
    // selected row has to go on matching it.
    EXPECT_EQ(tab_->contactTable()->selectedRow(), 1);
    EXPECT_EQ(tab_->shownPage(), tab_->pageWithIdentifier(kContactsTitle));
}

TEST_F(TqContactsTabTest, ATabEndedFirstEndsItsRegistrationAndItsPages) {
    // Makes a second page, so that both a hidden page and the shown one are seen to end with the
    // tab.
    choose(1);
    // A QPointer turns null when its widget is destroyed, so the views can be asked about
    // afterwards without touching freed memory.
    QPointer<QWidget> orgView = tab_->pageWithIdentifier(kOrgTitle)->view();
    QPointer<QWidget> contactsView = tab_->pageWithIdentifier(kContactsTitle)->view();
    QPointer<QWidget> tabView = tab_->view();
    tab_.reset();
    EXPECT_TRUE(orgView.isNull());
    EXPECT_TRUE(contactsView.isNull());
    ASSERT_FALSE(tabView.isNull()) << "the window holds the tab's own view";
    // The counter still runs and finds nobody to tell.
    services_->counter.updateUnReadNum(4, contacts_test::kDomain, 2);
    tqUiDrain();
    // Deletes the view after its controller, so the view's own destruction may not rely on the tab
    // either.
    delete tabView.data();
}

}  // namespace
