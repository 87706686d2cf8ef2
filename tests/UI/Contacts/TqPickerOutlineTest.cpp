/*
 * Drives the organisation outline of a picker through real clicks and checks what becomes of the
 * choice. A fake directory holds the outline's requests until a test answers them: first the root,
 * then the children of an expanded department. Results are read from an item's selectType (0 not
 * chosen, 1 chosen, 3 fixed), from the image in its cell and from the journal of a fake picker
 * window. The helpers depend on order: makeOutline() comes before answerRoot(), and loadTopLevel()
 * before openResearch().
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Contacts/TqGroupCreateOrgStructCellView.h"
#include "UI/Contacts/TqGroupCreateOrgViewController.h"
#include "UI/Contacts/TqPickerSourcesFakes.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using contacts_test::department;
using contacts_test::memberEntry;

// The outline in a window of its own over the fake directory and the
// recording picker window.
class TqPickerOutlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        services_ = std::make_shared<TqFakeContactsServices>();
        window_.resize(kWidth, 420);
        window_.setAutoFillBackground(true);
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window_.setPalette(palette);
    }
    // Members are destroyed in reverse order, so window_ would go first and delete the outline's
    // view as its child. Resetting here lets the controller go while the window, the delegate and
    // the services still exist.
    void TearDown() override { outline_.reset(); }

    // A failed ASSERT in a helper leaves only that helper; the calling test runs on.
    void makeOutline() {
        outline_ = std::make_unique<TqGroupCreateOrgViewController>(services_);
        outline_->setSvrOrg(contacts_test::organisation());
        outline_->setDelegate(&picker_);
        picker_.outline = outline_.get();
        outline_->view()->setParent(&window_);
        outline_->view()->setGeometry(0, 0, kWidth, window_.height());
        ASSERT_TRUE(tqUiShowWindow(window_));
    }
    // The root answered, then its children: members 1 and 2, departments
    // 研发部 (10) and 市场部 (20).
    void answerRoot(std::optional<TqModelOrgStruct> root = department(1, "阿尔法科技", "", "1")) {
        ASSERT_EQ(services_->roots.size(), 1u);
        // The callback leaves the queue before it runs, because answering the root makes the
        // outline ask for children at once, and later checks count only the requests still
        // waiting.
        auto cb = std::move(services_->roots.front());
        services_->roots.pop_front();
        cb(std::move(root));
        tqUiDrain();
    }
    // The trailing 0 and nullopt are the answer without an error; the failing form used further
    // down is -13 with a text.
    void answerChildren(std::vector<TqModelOrgStruct> members,
                        std::vector<TqModelOrgStruct> departments) {
        ASSERT_FALSE(services_->children.empty());
        auto ask = services_->takeChildren();
        ask.cb(std::move(members), std::move(departments), 0, std::nullopt);
        tqUiDrain();
    }
    void loadTopLevel() {
        makeOutline();
        answerRoot();
        answerChildren({memberEntry(101, "总经理")},
                       {department(10, "研发部", "阿尔法科技-研发部", "1-10"),
                        department(20, "市场部", "阿尔法科技-市场部", "1-20")});
    }
    // The node carries nothing but its id, which is enough for the search from the root item.
    // Tests call this again for each check instead of keeping the reference, since a new answer
    // may replace the rows.
    TqGroupCreateOrgItem& item(std::int64_t structId) {
        TqModelOrgStruct node;
        node.structId = structId;
        TqGroupCreateOrgItem* found = outline_->findOrgStruct(node, outline_->rootItem());
        EXPECT_NE(found, nullptr) << structId;
        return *found;
    }
    QModelIndex indexOf(std::int64_t structId) {
        return outline_->model().indexOf(&item(structId));
    }
    // The row must be showing: under a collapsed parent visualRect() is empty and the click would
    // miss. The rectangle is in viewport coordinates, so the click goes to the viewport, not to
    // the view itself.
    void clickRow(std::int64_t structId) {
        TqUiPointer mouse(&window_);
        mouse.pause();
        const QRect rect = outline_->orgOutlineView()->visualRect(indexOf(structId));
        mouse.click(outline_->orgOutlineView()->viewport(),
                    QPoint(rect.left() + 60, rect.center().y()));
        tqUiDrain();
    }
    // Null means either that the row has no cell now or that its cell is of the other kind, so
    // callers assert before using it.
    TqGroupCreateOrgStructCellView* departmentCell(std::int64_t structId) {
        return dynamic_cast<TqGroupCreateOrgStructCellView*>(outline_->cellOf(&item(structId)));
    }
    TqGroupCreateContactCellView* memberCell(std::int64_t structId) {
        return dynamic_cast<TqGroupCreateContactCellView*>(outline_->cellOf(&item(structId)));
    }
    // Presses the check image inside a department's cell. Members have no such helper here, as a
    // click anywhere on their row, through clickRow(), changes their choice.
    void clickCheck(std::int64_t structId) {
        TqGroupCreateOrgStructCellView* cell = departmentCell(structId);
        ASSERT_NE(cell, nullptr);
        TqUiPointer mouse(&window_);
        mouse.pause();
        mouse.click(cell->imgCheck(), cell->imgCheck()->rect().center());
        tqUiDrain();
    }
    // Expands 研发部 by a click and answers its children: 张三 (fixed when the
    // window says so), 李四, and the sub-department 前端组 (30).
    void openResearch() {
        // Good only for the first expansion: a department already loaded is not asked for again,
        // and the count of one waiting request below would fail.
        clickRow(10);
        ASSERT_TRUE(outline_->orgOutlineView()->isExpanded(indexOf(10)));
        ASSERT_EQ(services_->children.size(), 1u);
        EXPECT_EQ(services_->children.front().parent.structId, 10);
        answerChildren({memberEntry(201, "张三"), memberEntry(202, "李四")},
                       {department(30, "前端组", "阿尔法科技-研发部-前端组", "1-10-30")});
    }
    // Equal cache keys mean that two images share the same data. The comparisons therefore rely on
    // loadNamed() giving the same loaded image each time; a fresh decode would have another key.
    static qint64 imageKey(const char* name) { return tq::images::loadNamed(name).cacheKey(); }
    // The id a member made from this structId carries: 201 gives "u201@" followed by the test
    // domain. The fake window's lists of people are filled with such ids.
    static std::string idOf(std::int64_t structId) {
        return "u" + std::to_string(structId) + "@" + contacts_test::kDomain;
    }

    static constexpr int kWidth = 340;
    std::shared_ptr<TqFakeContactsServices> services_;
    // Plays the window's side: fixed, chosen and chosenDepartments say which states rows load
    // with, refuse and noDepartments how choices are received, and journal records what the
    // outline reported.
    TqRecordingSourcesWindow picker_;
    std::unique_ptr<TqGroupCreateOrgViewController> outline_;
    QWidget window_;
};

TEST_F(TqPickerOutlineTest, ADepartmentChosenMarksItsLoadedRowsAndAFixedMemberStays) {
    picker_.fixed = {idOf(201)};
    loadTopLevel();
    EXPECT_EQ(outline_->lblCompany()->text(), QStringLiteral("阿尔法科技"));
    // The request for the root's children is answered, and departments 10 and 20 wait to be
    // expanded before they cause one of their own.
    ASSERT_EQ(services_->children.size(), 0u);
    EXPECT_EQ(outline_->orgOutlineView()->visualRect(indexOf(101)).height(), 54);
    EXPECT_EQ(outline_->orgOutlineView()->visualRect(indexOf(10)).height(), 38);
    openResearch();
    ASSERT_NE(memberCell(201), nullptr) << "the expanded rows have cells";
    EXPECT_EQ(item(201).selectType, 3);
    EXPECT_EQ(memberCell(201)->shownName(), QStringLiteral("张三"));

    clickCheck(10);
    // One entry for the whole choice: the rows below 10 turn with it but are not asked about one
    // by one.
    EXPECT_EQ(picker_.journal, std::vector<std::string>{"ask 研发部"});
    EXPECT_EQ(item(10).selectType, 1);
    EXPECT_EQ(item(202).selectType, 1);
    EXPECT_EQ(item(30).selectType, 1);
    // The fixed member keeps 3 although its department went to 1, and department 20, a sibling, is
    // not touched.
    EXPECT_EQ(item(201).selectType, 3);
    EXPECT_EQ(item(20).selectType, 0);
    EXPECT_EQ(memberCell(202)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_selected"));
    EXPECT_EQ(memberCell(201)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_allways"));
    EXPECT_EQ(departmentCell(30)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_selected"));
    window_.grab().save(tqUiScreenshotPath(QStringLiteral("picker"), QStringLiteral("outline")));

    // A member unchosen: its department turns with it and is reported.
    clickRow(202);
    // 李四 going back to 0 means the department is no longer chosen as a whole, so 10 falls from 1
    // to 0 too.
    EXPECT_EQ(item(10).selectType, 0);
    EXPECT_EQ(departmentCell(10)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_normal"));
    EXPECT_EQ(picker_.journal.back(), "unselect 李四 parent 研发部");
    // A department unchosen inside a chosen one reports its ancestor.
    clickCheck(10);
    // The click before this chose 10 again and 30 with it, so this one takes 30 from 1 to 0 and
    // names 10 as the ancestor it was chosen under.
    clickCheck(30);
    EXPECT_EQ(picker_.journal.back(), "unselect 前端组 parent 研发部");
    // Chosen, then unchosen. Row 20 is at the top level with no chosen department above it, hence
    // "parent none".
    clickCheck(20);
    clickCheck(20);
    EXPECT_EQ(picker_.journal.back(), "unselect 市场部 parent none");
}

TEST_F(TqPickerOutlineTest, TheWindowsRefusalAndItsUpdatesWhichNeverClimbOrReachUnloadedRows) {
    loadTopLevel();
    openResearch();
    // Set only after the rows are loaded, and left on to the end of the test. The updates further
    // down still go through, so refusal concerns the user's clicks and not what the window itself
    // sends.
    picker_.refuse = true;
    clickCheck(10);
    EXPECT_EQ(item(10).selectType, 0) << "refused: nothing changed";
    EXPECT_EQ(item(201).selectType, 0);
    EXPECT_EQ(departmentCell(10)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_normal"));
    clickRow(201);
    EXPECT_EQ(item(201).selectType, 0) << "turned back by the window";
    EXPECT_EQ(memberCell(201)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_normal"));

    // Chosen elsewhere: the department and its rows, never the parents.
    outline_->updateOrgMember(item(30).orgStruct(), 1);
    EXPECT_EQ(item(30).selectType, 1);
    // Had the update climbed, 10 would now be 1, as 30 is one of its rows.
    EXPECT_EQ(item(10).selectType, 0);
    EXPECT_EQ(departmentCell(30)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_selected"));
    // A node never loaded changes nothing.
    TqModelOrgStruct unloaded = memberEntry(999, "未加载");
    outline_->updateOrgMember(unloaded, 1);
    EXPECT_EQ(item(101).selectType, 0);
    EXPECT_EQ(item(202).selectType, 0);
}

TEST_F(TqPickerOutlineTest, ADepartmentAnsweredTwiceShowsTheSecondRowsInTheStatesTheWindowHolds) {
    loadTopLevel();
    clickRow(10);
    ASSERT_EQ(services_->children.size(), 1u);
    // The request is kept after its first answer so that its callback can be called again below.
    auto ask = services_->takeChildren();
    ask.cb({memberEntry(201, "张三"), memberEntry(202, "李四")},
           {department(30, "前端组", "阿尔法科技-研发部-前端组", "1-10-30")}, 0, std::nullopt);
    tqUiDrain();
    clickRow(202);  // chosen by the user: the window holds it
    // The fake does not learn of the click by itself, so the test enters the choice by hand.
    // Department 30 is not clicked at all; its state 1 after the second answer can only come from
    // this list.
    picker_.chosen = {idOf(202)};
    picker_.chosenDepartments = {30};
    clickRow(10);
    clickRow(10);  // collapsed and expanded again: loaded, not asked again
    EXPECT_TRUE(services_->children.empty());

    // The directory's second answer to the same request.
    ask.cb({memberEntry(201, "张三"), memberEntry(202, "李四"), memberEntry(203, "王五")},
           {department(30, "前端组", "阿尔法科技-研发部-前端组", "1-10-30")}, 0, std::nullopt);
    tqUiDrain();
    // Three members and one department: the second answer replaces the first three rows. Appending
    // would have given seven.
    ASSERT_EQ(item(10).childCount(), 4u);
    EXPECT_EQ(item(202).selectType, 1) << "the choice made since the first answer";
    EXPECT_EQ(item(203).selectType, 0);
    EXPECT_EQ(item(30).selectType, 1) << "a department the window holds";
    ASSERT_NE(memberCell(203), nullptr);
    EXPECT_EQ(memberCell(203)->shownName(), QStringLiteral("王五"));
    EXPECT_EQ(memberCell(202)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_selected"));
    // Two empty lists change nothing.
    ask.cb({}, {}, -13, std::string("网络错误"));
    tqUiDrain();
    EXPECT_EQ(item(10).childCount(), 4u);
}

TEST_F(TqPickerOutlineTest, ARootWithoutADepartmentStillAsksForItsChildren) {
    makeOutline();
    answerRoot(std::nullopt);
    ASSERT_EQ(services_->children.size(), 1u);
    // With no root department the request goes out under id 0, and the company label stays empty.
    EXPECT_EQ(services_->children.front().parent.structId, 0);
    EXPECT_TRUE(outline_->lblCompany()->text().isEmpty());
    answerChildren({}, {department(10, "研发部", "研发部", "10")});
    EXPECT_EQ(outline_->model().rowCount(), 1);
}

TEST_F(TqPickerOutlineTest, WithoutDepartmentChoiceNoCheckShowsAndAClickOnlyExpands) {
    // Set before loading, so that the department cells are filled without a check image from the
    // start.
    picker_.noDepartments = true;
    loadTopLevel();
    ASSERT_NE(departmentCell(10), nullptr);
    EXPECT_TRUE(departmentCell(10)->imgCheck()->image().isNull());
    clickCheck(10);
    EXPECT_FALSE(outline_->orgOutlineView()->isExpanded(indexOf(10)));
    EXPECT_EQ(item(10).selectType, 0);
    EXPECT_TRUE(picker_.journal.empty());
    // This click has to produce exactly one waiting request, which also shows that the click on
    // the empty check place above asked for nothing.
    openResearch();
    clickRow(10);
    EXPECT_FALSE(outline_->orgOutlineView()->isExpanded(indexOf(10)));
    clickRow(10);
    window_.grab().save(
        tqUiScreenshotPath(QStringLiteral("picker"), QStringLiteral("outline-no-departments")));
    EXPECT_TRUE(picker_.journal.empty());
}

}  // namespace

namespace {

TEST_F(TqPickerOutlineTest, AnswersAfterTheViewOrTheControllerWentChangeNothing) {
    loadTopLevel();
    clickRow(10);
    // Kept so that the same request can be answered twice: once with the view gone, once with the
    // controller gone.
    auto late = services_->takeChildren();
    delete outline_->view();  // the window closed first
    late.cb({memberEntry(201, "张三")}, {}, 0, std::nullopt);
    tqUiDrain();
    EXPECT_EQ(item(10).childCount(), 1u) << "kept, shown nowhere";
    // The items live on without the view, so an update still finds 201 and sets its state.
    outline_->updateOrgMember(item(201).orgStruct(), 1);
    EXPECT_EQ(item(201).selectType, 1);

    outline_.reset();
    late.cb({memberEntry(202, "李四")}, {}, 0, std::nullopt);
    tqUiDrain();
    // Nothing is left to inspect once the controller is gone. The check is that the late callback
    // returns without touching it; TearDown() then resets an already empty pointer.
    SUCCEED() << "nothing reached the gone outline";
}

}  // namespace
