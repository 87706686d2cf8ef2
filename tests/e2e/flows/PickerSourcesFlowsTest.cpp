// The member picker's organisation outline and search list, each in a
// window of its own, over the real business layer of a logged-in demo user
// of the generated organisation against the dev server.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "UI/Contacts/TqGroupCreateOrgStructCellView.h"
#include "UI/Contacts/TqGroupCreateOrgViewController.h"
#include "UI/Contacts/TqGroupCreateSearchViewController.h"
#include "UI/NSUIControl/TqTableView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kPickerSourcesGamma = "gamma.tuqora.test";

// A picker window that takes every choice and holds none.
class PickerSourcesWindow final : public TqGroupCreateOrgDelegate,
                                  public TqGroupCreateSearchDelegate {
public:
    void orgMemberSelected(const TqModelOrgStruct&) override {}
    // Answering true lets the outline go on with the choice, which then shows as selectType 1. The
    // name is noted first, so the test can tell which department was asked about and how often.
    bool orgStructSelected(const TqModelOrgStruct& department) override {
        asked.push_back(department.name.value_or(""));
        return true;
    }
    void orgMemberOrStructUnselected(const TqModelOrgStruct&,
                                     const TqGroupCreateOrgItem*) override {}
    bool isMemberAllwaysSelected(const std::string&) override { return false; }
    bool isStructAllwaysNoneSelected(const TqModelOrgStruct&) override { return false; }
    // 0 is the unchosen state, the same value the test later expects in selectType of the parent
    // department.
    std::int32_t codeMemberSelectedType(const std::string&) override { return 0; }
    bool isStructSelected(const TqModelOrgStruct&) override { return false; }
    void contactSearchSelected(const TqModelContact&, std::int32_t) override {}
    void contactSearchUnselected(const std::string&) override {}
    void orgMemberSearchSelected(const TqModelOrgStruct& member) override {
        // A node without a member record is noted as an empty string, so the number of entries
        // still equals the number of choices.
        chosen.push_back(member.orgMember ? member.orgMember->name.value_or("") : "");
    }
    void orgMemberSearchUnselected(const TqModelOrgStruct&) override {}

    std::vector<std::string> asked;
    std::vector<std::string> chosen;
};

// A source's view in a top-level window of its own.
struct PickerSourcesPane {
    QWidget window;
    PickerSourcesPane(QWidget* view, const char* name) {
        window.setObjectName(QString::fromLatin1(name));
        window.resize(360, 600);
        view->setParent(&window);
        view->setGeometry(window.rect());
        window.show();
    }
};

}  // namespace

class PickerSourcesFlowTest : public TqFlowTest {
protected:
    // A failed ASSERT here ends only this helper, not the test that called it.
    void loginGamma() {
        ASSERT_NE(waitShown("LoginWindow"), nullptr);
        // This number gives a single entry, so there is no organisation to choose before the
        // password.
        ASSERT_EQ(typeNumber(QStringLiteral("13800000005")).size(), 1);
        login(QStringLiteral("demo1234"));
        ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown));
        waitServerQuiet();
    }
    static std::shared_ptr<LocalOrganization> gamma() {
        return TqBuzManager::share().organizationMgr().getLocalOrganizaton(kPickerSourcesGamma);
    }
    // The loaded item of that node, found again each time: a second answer
    // of the directory replaces the items of a department.
    static TqGroupCreateOrgItem* itemOf(TqGroupCreateOrgViewController& outline,
                                        std::int64_t structId) {
        // A bare node with only its id filled in serves as the search key, and the search starts
        // at the root. The result may be null, and the pointer should not be kept across anything
        // that runs events.
        TqModelOrgStruct node;
        node.structId = structId;
        return outline.findOrgStruct(node, outline.rootItem());
    }
    // The first department below `parentId` (0: the top level), clicked
    // open; waits for its rows and answers its id (-1: none).
    std::int64_t openFirstDepartment(TqGroupCreateOrgViewController& outline,
                                     std::int64_t parentId) {
        TqGroupCreateOrgItem* owner =
            parentId == 0 ? outline.rootItem() : itemOf(outline, parentId);
        std::int64_t id = -1;
        // ASSERT macros work only in functions returning void, so the failure is recorded by hand
        // and -1 tells the caller to stop. Rows that are not loaded yet count as a failure too,
        // not as an empty department.
        if (owner == nullptr || !owner->isLoaded()) {
            ADD_FAILURE() << "no rows below " << parentId;
            return -1;
        }
        // Members are skipped: for children member, department A, department B the id of A is
        // taken. The id is kept instead of the child, since the item may be replaced later.
        for (const auto& child : owner->children()) {
            if (child.isDepartment()) {
                id = child.orgStruct().structId;
                break;
            }
        }
        EXPECT_NE(id, -1) << "no department below " << parentId;
        if (id == -1) {
            return -1;
        }
        TqOutlineView* view = outline.orgOutlineView();
        // The row is scrolled in and the events drained before its rectangle is read, because
        // scrolling moves it. The item is looked up again after the drain, which may have let a
        // new answer in.
        view->scrollTo(outline.model().indexOf(itemOf(outline, id)));
        tqUiDrain();
        const QRect rect = view->visualRect(outline.model().indexOf(itemOf(outline, id)));
        // The point lies 40 pixels right of the row's left edge at mid height: a row at x 20, y
        // 100 and 40 high is clicked at (60, 119).
        click(view->viewport(), QPoint(rect.left() + 40, rect.center().y()));
        // Being expanded is not enough, as the next call looks for a department among the
        // children. The item is looked up on each try and may be null for a while.
        EXPECT_TRUE(waitFor([&] {
            TqGroupCreateOrgItem* item = itemOf(outline, id);
            return item != nullptr && view->isExpanded(outline.model().indexOf(item)) &&
                   item->childCount() > 0;
        })) << id;
        // A refreshed answer of the same department comes meanwhile or not.
        waitServerQuiet();
        return id;
    }
};

TEST_F(PickerSourcesFlowTest, TheOutlineOpensTheGeneratedTreeAndTheSearchListPagesASurname) {
    startServer("picker-sources");
    launch();
    loginGamma();
    ASSERT_NE(gamma(), nullptr);
    PickerSourcesWindow picker;

    // The outline: the root's rows, then two levels opened and the second
    // chosen whole.
    auto outline = std::make_unique<TqGroupCreateOrgViewController>();
    outline->setSvrOrg(gamma());
    outline->setDelegate(&picker);
    PickerSourcesPane outlineShown(outline->view(), "pickerOutlineWindow");
    // The root item and its rows have to be there first: openFirstDepartment does not wait for its
    // parent's rows but fails at once.
    ASSERT_TRUE(waitFor([&] {
        return outline->rootItem() != nullptr && outline->rootItem()->childCount() > 0;
    })) << "the root's rows never came";
    waitServerQuiet();
    EXPECT_EQ(outline->lblCompany()->text(), QStringLiteral("伽马集团"));
    shoot(&outlineShown.window, QStringLiteral("outline-root"));
    const std::int64_t first = openFirstDepartment(*outline, 0);
    ASSERT_NE(first, -1);
    // The second level can be searched only after the first call has returned, since that call
    // waits for the rows below `first`.
    const std::int64_t second = openFirstDepartment(*outline, first);
    ASSERT_NE(second, -1);
    shoot(&outlineShown.window, QStringLiteral("outline-opened"));
    auto* cell =
        dynamic_cast<TqGroupCreateOrgStructCellView*>(outline->cellOf(itemOf(*outline, second)));
    ASSERT_NE(cell, nullptr);
    // The click goes to the check image, not the row: a click on the row opens the department, as
    // in openFirstDepartment, while the check chooses it.
    click(cell->imgCheck());
    ASSERT_TRUE(waitFor([&] { return itemOf(*outline, second)->selectType == 1; }));
    TqGroupCreateOrgItem* chosen = itemOf(*outline, second);
    // Comparing with a vector of one name checks both that the right department was asked about
    // and that it was asked about just once.
    EXPECT_EQ(picker.asked, std::vector<std::string>{chosen->orgStruct().name.value_or("")});
    // The choice of a department has to reach its loaded rows, although only the department itself
    // was put to the delegate.
    for (const auto& row : chosen->children()) {
        EXPECT_EQ(row.selectType, 1) << row.orgStruct().name.value_or("");
    }
    EXPECT_EQ(itemOf(*outline, first)->selectType, 0) << "a choice never climbs";
    shoot(&outlineShown.window, QStringLiteral("outline-chosen"));
    outline.reset();

    // The search list: a common surname, paged on with the arrow keys.
    auto search = std::make_unique<TqGroupCreateSearchViewController>();
    search->setSvrOrg(gamma());
    search->setDelegate(&picker);
    PickerSourcesPane searchShown(search->view(), "pickerSearchWindow");
    TqTableView* table = search->contactTableView();
    search->searchText(QStringLiteral("王"));
    // The count is taken only once no fetch is running, so firstPage is not read in the middle of
    // a load.
    ASSERT_TRUE(waitFor([&] {
        return search->contactArray().size() >= 30 && !search->isHistoryMsgFetching();
    })) << search->contactArray().size()
        << " rows";
    const std::size_t firstPage = search->contactArray().size();
    EXPECT_EQ(table->selectedRow(), 0);
    EXPECT_FALSE(search->hideMore()) << "a common surname has more than a page";
    table->setFocus();
    // The loop stops on the last loaded row without stepping past it. With 30 rows it starts at 0,
    // presses Down 29 times and ends at row 29, where 29 + 1 < 30 fails.
    while (table->selectedRow() + 1 < static_cast<int>(firstPage)) {
        QTest::keyClick(table, Qt::Key_Down);
    }
    shoot(&searchShown.window, QStringLiteral("search-first-page"));
    // This Down has no loaded row to move to, so it asks for the next page instead.
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] {
        return search->contactArray().size() > firstPage && !search->isHistoryMsgFetching();
    })) << "Down on the last row fetched no further page";
    // New rows arrive below the highlight without moving it. With a first page of 30 it stays at
    // row 29, and the next Down goes to row 30, the first row of the new page.
    EXPECT_EQ(table->selectedRow(), static_cast<int>(firstPage) - 1) << "the highlight kept";
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->selectedRow(), static_cast<int>(firstPage));
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(picker.chosen.size(), 1u) << "Return toggles the highlighted row";
    shoot(&searchShown.window, QStringLiteral("search-second-page"));
    search.reset();
}
