// The member picker window opened as a sheet on a test window, over the
// real business layer of a logged-in demo user of the generated
// organisation against the dev server.

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "UI/Contacts/TqGroupCreateOrgStructCellView.h"
#include "UI/Contacts/TqGroupCreateOrgViewController.h"
#include "UI/Contacts/TqGroupCreateSearchViewController.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqTableView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kPickerWindowGamma = "gamma.tuqora.test";

}  // namespace

class PickerWindowFlowTest : public TqFlowTest {
protected:
    // A test may end with the picker still open, so it is closed here before its host goes: the
    // dialog is a Qt child of the host, which would delete it. The base class tears down last,
    // after both windows.
    void TearDown() override {
        if (picker_) {
            picker_->processCloseWithReturnCode(TqGroupCreateWindowController::kReturnCancel);
        }
        host_.reset();
        TqFlowTest::TearDown();
    }
    void loginGamma() {
        ASSERT_NE(waitShown("LoginWindow"), nullptr);
        ASSERT_EQ(typeNumber(QStringLiteral("13800000005")).size(), 1);
        login(QStringLiteral("demo1234"));
        ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown));
        waitServerQuiet();
    }
    static std::shared_ptr<LocalOrganization> gamma() {
        return TqBuzManager::share().organizationMgr().getLocalOrganizaton(kPickerWindowGamma);
    }
    // The picker in mode 0 as a sheet of the test window.
    void openPicker() {
        // The host is made once and kept, so a test can open the picker on it several times.
        if (!host_) {
            host_ = std::make_unique<QWidget>();
            host_->setObjectName(QStringLiteral("pickerHostWindow"));
            host_->resize(900, 640);
            host_->show();
        }
        // Codes of an earlier opening are dropped, so a later check sees only those of the present
        // one.
        codes_.clear();
        // The callback holds this fixture and writes to codes_, so the picker must be closed while
        // the fixture lives; TearDown sees to that for one left open.
        picker_ = TqGroupCreateWindowController::showGroupCreateWindowWithMode(
            0, std::nullopt, std::nullopt, gamma(), host_.get(),
            [this](int code) { codes_.push_back(code); });
        // A failure here leaves only this helper, and the test goes on with its next line.
        ASSERT_TRUE(waitFor([this] { return picker_ && picker_->dialog()->isVisible(); }));
        EXPECT_EQ(picker_->dialog()->windowModality(), Qt::WindowModal);
        EXPECT_EQ(picker_->dialog()->parentWidget(), host_.get());
    }
    // Use it only after the organisation tab was clicked and orgViewController() was seen to be
    // non-null, since the pointer is dereferenced unchecked.
    TqGroupCreateOrgViewController& outline() { return *picker_->orgViewController(); }
    TqGroupCreateOrgItem* itemOf(std::int64_t structId) {
        return pickerOrgItem(*picker_, structId);
    }
    std::int64_t firstBelow(std::int64_t parentId, bool department) {
        return pickerFirstBelow(*picker_, parentId, department);
    }
    QRect rowRect(std::int64_t structId) { return pickerOrgRow(*picker_, structId); }
    void clickRow(std::int64_t structId) { clickPickerOrgRow(*picker_, structId); }
    bool openDepartment(std::int64_t structId) { return openPickerDepartment(*picker_, structId); }
    std::string label() const { return picker_->lblSelectedCount()->text().toStdString(); }

    std::unique_ptr<QWidget> host_;
    // A QPointer doesn't own the picker and turns null by itself when the controller is destroyed.
    // The test waits for that to know that the picker has gone.
    QPointer<TqGroupCreateWindowController> picker_;
    std::vector<int> codes_;
};

TEST_F(PickerWindowFlowTest, ChoosesFromBothTabsAndTheSearchAndStopsAtTheLoweredLimit) {
    startServer("picker-window");
    launch();
    loginGamma();
    ASSERT_NE(gamma(), nullptr);

    openPicker();
    // The organisation's capacity (500) comes as the limit.
    ASSERT_TRUE(waitFor([this] { return picker_->groupMaxNumber() == 500; }));
    // With no one chosen the label gives only the limit; once people are chosen it starts with
    // their number, as in the check at the limit of 3 below.
    EXPECT_EQ(label(), "最多可选500人");
    ASSERT_NE(picker_->contactViewController(), nullptr);
    shoot(picker_->dialog(), QStringLiteral("contacts-tab"));

    // The organisation tab: two levels open, the second chosen whole.
    click(picker_->btnOrg());
    ASSERT_NE(picker_->orgViewController(), nullptr);
    ASSERT_TRUE(waitFor([this] {
        return outline().rootItem() != nullptr && outline().rootItem()->childCount() > 0;
    })) << "the root's rows never came";
    waitServerQuiet();
    const std::int64_t first = firstBelow(0, true);
    ASSERT_NE(first, -1);
    ASSERT_TRUE(openDepartment(first));
    const std::int64_t second = firstBelow(first, true);
    ASSERT_NE(second, -1);
    ASSERT_TRUE(openDepartment(second));
    const QRect secondRect = rowRect(second);
    // An empty rectangle would mean that the row is not laid out in the view, and the click on its
    // check would miss.
    ASSERT_FALSE(secondRect.isEmpty());
    auto* cell = dynamic_cast<TqGroupCreateOrgStructCellView*>(outline().cellOf(itemOf(second)));
    ASSERT_NE(cell, nullptr);
    click(cell->imgCheck());
    // Without a cached count the directory is asked first; the department
    // is chosen once its count came.
    ASSERT_TRUE(waitFor([&] { return picker_->chosenList().size() == 1; }))
        << "the department was never chosen";
    // The list counts entries while selectedNumber counts people. A department of 12, say, is one
    // entry but twelve people, so the two are awaited separately.
    ASSERT_TRUE(waitFor([&] { return picker_->selectedNumber() > 1; }));
    const std::int64_t whole = picker_->selectedNumber();
    EXPECT_EQ(itemOf(second)->selectType, 1);
    shoot(picker_->dialog(), QStringLiteral("department-chosen"));

    // One member unchosen: the department breaks up into the rest.
    const std::int64_t member = firstBelow(second, false);
    ASSERT_NE(member, -1);
    EXPECT_EQ(itemOf(member)->selectType, 1) << "the department's choice reached its rows";
    clickRow(member);
    // Taking one member out replaces the single department entry by several. With A, B and C in
    // it, unchoosing A leaves entries for B and C, so the list grows although a person was taken
    // away.
    ASSERT_TRUE(waitFor([&] { return picker_->chosenList().size() > 1; }))
        << "member " << itemOf(member)->selectType << " department " << itemOf(second)->selectType
        << " entries " << picker_->chosenList().size();
    EXPECT_EQ(itemOf(member)->selectType, 0);
    EXPECT_EQ(itemOf(second)->selectType, 0);
    EXPECT_EQ(picker_->chosenList().entries().front().rightType(),
              TqGroupCreateRightUiModel::kOrgMember);
    // Only an upper bound is checked: breaking the department up must not raise the number of
    // people.
    EXPECT_LE(picker_->selectedNumber(), whole);
    shoot(picker_->dialog(), QStringLiteral("department-broken-up"));

    // A search hit chosen with Return.
    const std::size_t before = picker_->chosenList().size();
    click(picker_->searchField()->textField());
    // What an input method commits: the whole character at once.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("王"));
    QApplication::sendEvent(picker_->searchField()->textField(), &typed);
    tqUiDrain();
    ASSERT_EQ(picker_->searchField()->stringValue(), QStringLiteral("王"));
    auto* search = picker_->searchViewController();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(waitFor(
        [&] { return !search->contactArray().empty() && !search->isHistoryMsgFetching(); }));
    EXPECT_FALSE(outline().view()->isVisible());
    // The hits can include people who are already chosen, and Return on one of those would take
    // them out again. So the first hit with selectType 0 is picked, or -1 if there is none.
    int pick = -1;
    for (std::size_t i = 0; i < search->contactArray().size(); ++i) {
        if (search->contactArray()[i].selectType == 0) {
            pick = static_cast<int>(i);
            break;
        }
    }
    ASSERT_NE(pick, -1);
    search->contactTableView()->selectRowIndex(pick);
    QTest::keyClick(search->contactTableView(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return picker_->chosenList().size() == before + 1; }));
    shoot(picker_->dialog(), QStringLiteral("search-hit-chosen"));
    picker_->searchField()->cancelButtonClick();
    tqUiDrain();
    ASSERT_TRUE(waitFor([&] { return outline().view()->isVisible(); }))
        << "the organisation tab comes back";
    click(picker_->cancelButton());
    ASSERT_TRUE(waitFor([this] { return !picker_; }));
    // The vector must hold exactly one code, so a second call of the callback for the same closing
    // would fail here.
    EXPECT_EQ(codes_, std::vector<int>{TqGroupCreateWindowController::kReturnCancel});

    // The capacity lowered to 3: the fourth person is refused with the
    // alert.
    api("PUT", "/org-authority", {{"domain", kPickerWindowGamma}, {"qunChatCapacity", 3}});
    openPicker();
    // The second picker has to show the lowered limit before anyone is chosen, or the clicks would
    // be counted against another one.
    ASSERT_TRUE(waitFor([this] { return picker_->groupMaxNumber() == 3; }));
    click(picker_->btnOrg());
    ASSERT_TRUE(waitFor([this] {
        return outline().rootItem() != nullptr && outline().rootItem()->childCount() > 0;
    }));
    waitServerQuiet();
    const std::int64_t top = firstBelow(0, true);
    ASSERT_TRUE(openDepartment(top));
    const std::int64_t inner = firstBelow(top, true);
    ASSERT_TRUE(openDepartment(inner));
    // Ids are collected instead of item pointers, because the clicks that follow run events and
    // the items may be replaced meanwhile.
    std::vector<std::int64_t> people;
    // Four unchosen people are needed: three to fill the limit and a fourth to go over it.
    // Departments are passed over, as each could bring in more than one person.
    for (const auto& child : itemOf(inner)->children()) {
        if (!child.isDepartment() && child.selectType == 0) {
            people.push_back(child.orgStruct().structId);
        }
        if (people.size() == 4) {
            break;
        }
    }
    ASSERT_EQ(people.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        clickRow(people[static_cast<std::size_t>(i)]);
    }
    ASSERT_TRUE(waitFor([&] { return picker_->chosenList().size() == 3; }));
    EXPECT_EQ(label(), "已选3人，最多可选3人");
    // Three are chosen and the limit is 3, so this click would make four and brings up the alert
    // instead.
    clickRow(people[3]);
    ASSERT_TRUE(waitFor([&] { return picker_->exceedAlert() != nullptr; }));
    // Only the start of the text is compared; whatever follows it is left open.
    EXPECT_TRUE(picker_->exceedAlert()->informativeText().startsWith(
        QStringLiteral("添加失败，已超3人上限")));
    EXPECT_EQ(itemOf(people[3])->selectType, 0) << "the refused row is turned back";
    EXPECT_EQ(picker_->chosenList().size(), 3u);
    tqUiDrain();
    shoot(picker_->exceedAlert(), QStringLiteral("over-limit-alert"));
    shoot(picker_->dialog(), QStringLiteral("over-limit"));
    // The alert is dismissed here, while the picker itself stays open and is closed by TearDown.
    picker_->exceedAlert()->accept();
    tqUiDrain();
}
