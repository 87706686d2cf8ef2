/*
 * Shows the organisation page in a real window over fake services and checks what a user would
 * meet: tile and row geometry, path bar scrolling, notices, clicks and their timing. After SetUp()
 * one department request is already waiting; open() answers it and then the children request that
 * follows, after which the table holds one row of member tiles and one row per department. Tests
 * about delays or screenshots install a virtual clock and advance it by hand, so no real waiting
 * is involved. Clicks go through a pointer on the window, and their effect is read from the
 * requests, cards and chats that the fake records.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqOrgMemberItemViewController.h"
#include "UI/Contacts/TqOrgMemberTableCellView.h"
#include "UI/Contacts/TqOrgMemberTileLayout.h"
#include "UI/Contacts/TqOrgStructTableCellView.h"
#include "UI/Contacts/TqPathBarView.h"
#include "UI/Contacts/TqSubOrgViewController.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqRectProgressIndicator.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using namespace std::chrono_literals;
using contacts_test::department;
using contacts_test::memberEntry;
using OrgPageTiles = TqOrgMemberTileLayout;

// A long chain: the bar is wider than its view.
const TqModelOrgStruct kDeep = department(9, "客户端与桌面应用开发第三小组",
                                          "阿尔法科技集团有限公司-研究与开发中心-客户端产品事业部-"
                                          "桌面应用开发部-客户端与桌面应用开发第三小组",
                                          "1-2-4-5-9");

// The organisation page in a window of its own over the recording fake.
class TqOrgPageTest : public ::testing::Test {
protected:
    // The view becomes a child of window_ without a layout, so its geometry is set by hand here
    // and again after every resize in the tests.
    void SetUp() override {
        services_ = std::make_shared<TqFakeContactsServices>();
        page_ = std::make_unique<TqSubOrgViewController>(services_);
        page_->setSvrOrg(contacts_test::organisation());
        window_.resize(640, 560);
        QWidget* view = page_->view();
        view->setParent(&window_);
        view->setGeometry(window_.rect());
        ASSERT_TRUE(tqUiShowWindow(window_));
    }
    // Members are destroyed in reverse order, so window_ would go first and, as a Qt parent,
    // delete the view while the page still exists. Resetting the page here keeps the order page,
    // then window.
    void TearDown() override { page_.reset(); }

    // Answers the oldest department request, then its children.
    void open(const TqModelOrgStruct& node, std::vector<TqModelOrgStruct> memberEntries,
              std::vector<TqModelOrgStruct> departments) {
        // The children are asked for once the department's answer has been handled, so the two
        // answers can't be swapped or merged. A request must already be waiting when this is
        // called.
        services_->takeStruct().cb(node);
        tqUiDrain();
        services_->takeChildren().cb(std::move(memberEntries), std::move(departments), 0,
                                     std::nullopt);
        tqUiDrain();
    }
    // Eleven members, every third not registered, and three departments.
    void openDeep() {
        std::vector<TqModelOrgStruct> people;
        const char* names[] = {"张伟", "李娜", "王芳", "刘洋",       "陈静", "杨磊",
                               "赵敏", "孙悦", "周杰", "吴晓明明明", "郑"};
        // Ids run from 100 to 110, so tile 6 is u106, as the card and chat tests expect. The last
        // argument is 0 for 0, 3, 6 and 9, and those tiles carry the registered mark's notice.
        for (int i = 0; i < 11; ++i) {
            people.push_back(memberEntry(100 + i, names[i], i % 2 ? "高级工程师" : "工程师",
                                         i % 3 == 0 ? 0 : 1));
        }
        // Overrides the last name from the list above with an empty one, so that tile 10 has to
        // fall back to its placeholder.
        people[10].orgMember->name = std::string();
        open(kDeep, std::move(people),
             {department(91, "前端组", "", ""), department(92, "测试-质量组", "", ""),
              department(93, "", "", "")});
    }
    // Null when row 0 has no tile cell. The tests that use the result without a check have opened
    // a department with members first.
    TqOrgMemberGridView* grid() const {
        auto* cell = dynamic_cast<TqOrgMemberTableCellView*>(page_->orgTable()->viewAt(0));
        return cell != nullptr ? cell->memberCollection() : nullptr;
    }
    // A point of tile `index`'s content (its picture by default).
    QPoint inTile(int index, QPoint inside = {37, 27}) const {
        // The default point is the picture's centre: the picture starts 10 in from the tile's left
        // and is 54 square, so 10 + 27 = 37 across and 27 down. The number of tiles in a row is
        // read from the grid, so the point follows the window's width.
        return OrgPageTiles::tileFrame(index, grid()->tilesPerRow()).topLeft() + inside;
    }
    // The page as a user sees it once the loading bar's finishing moment
    // is over.
    void shoot(TqScopedVirtualClock& clock, const QString& name) {
        clock->advance(300ms);
        tqUiDrain();
        EXPECT_FALSE(page_->progressIndicator()->isVisible()) << "the bar ran on";
        window_.grab().save(tqUiScreenshotPath(QStringLiteral("contacts"), name));
    }

    // Shared with the page and held here as well, so a test can still answer requests and read the
    // records whatever becomes of the page's view.
    std::shared_ptr<TqFakeContactsServices> services_;
    std::unique_ptr<TqSubOrgViewController> page_;
    QWidget window_;
};

TEST_F(TqOrgPageTest, ADepartmentShowsItsTilesItsRowsAndItsPathScrolledToItsEnd) {
    TqScopedVirtualClock clock;
    services_->cachedCount = 11;
    ASSERT_EQ(services_->structs.size(), 1u);
    EXPECT_EQ(services_->structs.front().structId, 0) << "the user's own department first";
    EXPECT_TRUE(page_->progressIndicator()->isVisible());
    EXPECT_EQ(page_->progressIndicator()->geometry(), QRect(0, 50, 640, 3));
    openDeep();

    TqTableView* table = page_->orgTable();
    // One row for the tiles of all eleven members and three for the departments, so department n
    // sits at table row n, counted from 1.
    ASSERT_EQ(table->numberOfRows(), 4);
    const int width = table->viewport()->width();
    // The height depends on the table's actual viewport width, so it is worked out from that
    // rather than written as a number.
    EXPECT_EQ(table->rectOfRow(0).height(), OrgPageTiles::tileRowHeight(width, 11));
    EXPECT_EQ(table->rectOfRow(1).height(), 60);
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(grid()->geometry().topLeft(), QPoint(10, 20));
    EXPECT_EQ(grid()->count(), 11);
    auto* row = dynamic_cast<TqOrgStructTableCellView*>(table->viewAt(3));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->lblName()->text(), QStringLiteral("...")) << "a department without a name";
    // Names come from the organisation's data. As plain text a name that looks like markup is
    // shown letter by letter; a QLabel left to itself would guess the format.
    EXPECT_EQ(row->lblName()->textFormat(), Qt::PlainText);
    EXPECT_EQ(grid()->itemAt(10)->nameText(), QStringLiteral("...")) << "a member without one";
    EXPECT_TRUE(grid()->itemAt(0)->isRegisteredMarkShown());
    EXPECT_FALSE(grid()->itemAt(1)->isRegisteredMarkShown());

    TqPathBarView* bar = page_->pathBar();
    // Five elements for the five ids in "1-2-4-5-9". The last one is the current department, so it
    // carries the count and the text colour instead of the link colour.
    ASSERT_EQ(bar->elementCount(), 5);
    EXPECT_EQ(bar->elementButton(4)->text(), QStringLiteral("客户端与桌面应用开发第三小组（11）"));
    EXPECT_EQ(bar->elementButton(4)->colour(), QColor(17, 17, 17));
    EXPECT_EQ(bar->elementButton(0)->colour(), QColor(30, 136, 236));
    // A precondition for what follows: with a strip that fits its view the offset would be 0, no
    // arrow would show and the scrolling checks would prove nothing.
    ASSERT_GT(bar->stripWidth(), bar->visibleWidth());
    EXPECT_EQ(bar->offset(), bar->stripWidth() - bar->visibleWidth()) << "scrolled to its end";
    EXPECT_TRUE(bar->btnPathLeft()->isVisible());
    EXPECT_FALSE(bar->btnPathRight()->isVisible());
    shoot(clock, QStringLiteral("org-page"));

    // The arrows: half a view back, then forward again to the end.
    const int end = bar->offset();
    bar->onBtnPathLeftClicked();
    // Half the visible width back, but not below the start. The way forward is limited by the end
    // in the same manner, which is why the next click lands on the same offset.
    EXPECT_EQ(bar->offset(), std::max(0, end - bar->visibleWidth() / 2));
    EXPECT_TRUE(bar->btnPathRight()->isVisible());
    bar->onBtnPathRightClicked();
    EXPECT_EQ(bar->offset(), end);
    EXPECT_FALSE(bar->btnPathRight()->isVisible());
}

TEST_F(TqOrgPageTest, TheTileRowFollowsTheTablesWidth) {
    openDeep();
    TqTableView* table = page_->orgTable();
    window_.resize(300, 560);
    page_->view()->setGeometry(window_.rect());
    tqUiDrain();
    // At 300 points 10 are kept aside and 290 / 84 gives three tiles. Eleven members then need
    // four grid rows: 4 * 118 + 20 = 492.
    EXPECT_EQ(OrgPageTiles::tilesPerRow(table->viewport()->width()), 3);
    EXPECT_EQ(table->rectOfRow(0).height(), 4 * 118 + 20);
    window_.resize(90, 560);
    page_->view()->setGeometry(window_.rect());
    tqUiDrain();
    // 90 points hold no whole tile, yet a row takes at least one; dividing by a count of zero is
    // thereby ruled out too. Eleven grid rows make 1318 points.
    EXPECT_EQ(table->rectOfRow(0).height(), 11 * 118 + 20) << "one tile a row";
}

TEST_F(TqOrgPageTest, ADepartmentRowOpensItsDepartmentAndIsDeselected) {
    openDeep();
    TqUiPointer pointer(&window_);
    TqTableView* table = page_->orgTable();
    pointer.click(table->viewport(), table->rectOfRow(2).center());
    ASSERT_EQ(services_->structs.size(), 1u);
    // Table row 2 is the second department, since row 0 belongs to the tiles.
    EXPECT_EQ(services_->structs.front().structId, 92);
    EXPECT_EQ(table->selectedRow(), -1);
    // The tile row does nothing when its empty part is clicked.
    services_->structs.clear();
    // Two points from the right edge and 5 down: inside row 0 but in the 20 points above the
    // tiles, so no tile takes the click.
    pointer.click(table->viewport(), QPoint(table->viewport()->width() - 2, 5));
    EXPECT_TRUE(services_->structs.empty());
}

TEST_F(TqOrgPageTest, APathElementOpensItsDepartment) {
    openDeep();
    TqUiPointer pointer(&window_);
    TqPathBarView* bar = page_->pathBar();
    bar->onBtnPathLeftClicked();
    bar->onBtnPathLeftClicked();
    bar->onBtnPathLeftClicked();
    // The bar starts scrolled to its end, where element 1 may lie outside the view. The pointer
    // needs it in sight, so the test stops here if three half views were not enough.
    ASSERT_EQ(bar->offset(), 0);
    pointer.click(bar->elementButton(1), QPoint(4, 10));
    ASSERT_EQ(services_->structs.size(), 1u);
    // Element 1 takes the second id of "1-2-4-5-9".
    EXPECT_EQ(services_->structs.front().structId, 2);
}

TEST_F(TqOrgPageTest, TheRetryLinkAfterAFailedLookupAsksForTheUsersOwnDepartment) {
    TqScopedVirtualClock clock;
    services_->takeStruct().cb(std::nullopt);
    tqUiDrain();
    EXPECT_TRUE(page_->lblLoadFail()->isVisible());
    EXPECT_TRUE(page_->lblRetry()->isVisible());
    EXPECT_TRUE(page_->lblRetry()->font().underline());
    const QRect notice = page_->lblLoadFail()->geometry();
    const QRect retry = page_->lblRetry()->geometry();
    // QRect::right() is the last column inside the rectangle, so 1 leads to the edge and 3 more is
    // the gap.
    EXPECT_EQ(retry.left(), notice.right() + 1 + 3);
    EXPECT_EQ(retry.top(), notice.top());
    EXPECT_EQ(retry.height(), 19);
    // One point of tolerance, since halving widths in whole points can round either way.
    EXPECT_NEAR(notice.center().x(), page_->orgTable()->geometry().center().x(), 1);
    shoot(clock, QStringLiteral("org-failed"));
    TqUiPointer pointer(&window_);
    pointer.click(page_->lblRetry(), QPoint(5, 9));
    ASSERT_EQ(services_->structs.size(), 1u);
    EXPECT_EQ(services_->structs.front().structId, 0);
    // The notice goes with the click itself; the new request has not been answered yet.
    EXPECT_FALSE(page_->lblLoadFail()->isVisible());
}

TEST_F(TqOrgPageTest, AnEmptyBranchShowsTheEmptyStateOverTheTable) {
    TqScopedVirtualClock clock;
    // The empty state's controller doesn't exist until a branch is empty. After that the same
    // object is hidden and kept, as the last check of this test shows.
    EXPECT_EQ(page_->viewNoResult(), nullptr) << "made on first need";
    open(department(6, "移动小组", "阿尔法科技-研发部-移动小组", "1-2-6"), {}, {});
    ASSERT_TRUE(page_->isNoResultShown());
    auto* empty = page_->viewNoResult();
    EXPECT_EQ(empty->lblWelcomeTip()->text(), QStringLiteral("该分支下暂无成员"));
    EXPECT_EQ(empty->view()->geometry(), page_->orgTable()->geometry());
    shoot(clock, QStringLiteral("org-empty"));
    page_->genOrgStructWithStructId(2);
    EXPECT_FALSE(page_->isNoResultShown());
    EXPECT_EQ(page_->viewNoResult(), empty) << "made once";
}

TEST_F(TqOrgPageTest, ASingleClickShowsTheCardAfterADelayBesideThePicture) {
    TqScopedVirtualClock clock;
    openDeep();
    TqUiPointer pointer(&window_);
    pointer.click(grid(), inTile(6));
    EXPECT_TRUE(services_->cards.empty());
    // The card waits 200 ms to leave room for a second click: nothing at 199, the card with the
    // one millisecond more.
    clock->advance(199ms);
    tqUiDrain();
    EXPECT_TRUE(services_->cards.empty());
    clock->advance(1ms);
    tqUiDrain();
    ASSERT_EQ(services_->cards.size(), 1u);
    const auto& card = services_->cards.front();
    EXPECT_EQ(card.userUniId, "u106@contacts.example");
    EXPECT_EQ(card.name, "赵敏");
    EXPECT_EQ(card.photoResId, "photo-106");
    EXPECT_EQ(card.parentWindow, &window_);
    // The card is placed by the picture's rectangle in window coordinates, not by the tile or the
    // click: 10 in from tile 6's corner and 54 square.
    const QPoint picture = grid()->mapTo(&window_, inTile(6, {10, 0}));
    EXPECT_EQ(card.rect, QRect(picture, QSize(54, 54)));
    // The name shows it at once.
    pointer.pause();
    // 70 down lies in the name's line, which runs from 62 to 78. The clock is not advanced before
    // the card is expected.
    pointer.click(grid(), inTile(2, {37, 70}));
    ASSERT_EQ(services_->cards.size(), 2u);
    EXPECT_EQ(services_->cards.back().userUniId, "u102@contacts.example");
    EXPECT_TRUE(services_->chatsOpened.empty());
}

TEST_F(TqOrgPageTest, ADoubleClickOpensTheChatAndHidesOrSkipsTheCard) {
    TqScopedVirtualClock clock;
    openDeep();
    TqUiPointer pointer(&window_);
    // Within the delay: the chat only.
    pointer.click(grid(), inTile(1));
    pointer.click(grid(), inTile(1));
    clock->advance(300ms);
    tqUiDrain();
    // The clock has moved 300 ms, past the card's delay, and the journal still holds no card: the
    // second click cancelled the waiting one. Hiding is asked for even though nothing was on show.
    EXPECT_EQ(services_->journal,
              (std::vector<std::string>{"hide card", "chat u101@contacts.example"}));
    ASSERT_EQ(services_->chatsOpened.size(), 1u);
    const auto& chat = services_->chatsOpened.front();
    EXPECT_EQ(chat.dialogId, "u101@contacts.example");
    EXPECT_EQ(chat.name, "李娜");
    EXPECT_EQ(chat.photoResId, "photo-101");
    EXPECT_EQ(chat.dialogType, 2);
    EXPECT_TRUE(chat.isNeedScrollToVisible);

    // A slower one: the card first, hidden as the chat opens.
    services_->journal.clear();
    // Separates the next click from the double click before it, so that it counts as a first click
    // again.
    pointer.pause();
    pointer.click(grid(), inTile(4));
    // Longer than the card's 200 ms, yet the next click still completes a double click. The
    // journal's order matters: the card has to be hidden before the chat opens.
    clock->advance(250ms);
    tqUiDrain();
    pointer.click(grid(), inTile(4));
    EXPECT_EQ(services_->journal,
              (std::vector<std::string>{"card u104@contacts.example", "hide card",
                                        "chat u104@contacts.example"}));
}

TEST_F(TqOrgPageTest, AnswersAfterTheViewWentChangeNothing) {
    // The view goes while the page object stays, as happens when a parent widget is destroyed
    // first.
    delete page_->view();
    services_->takeStruct().cb(kDeep);
    tqUiDrain();
    ASSERT_EQ(services_->children.size(), 1u);
    // Empty lists with a success code would normally bring up the empty state, which has no view
    // left to lie over.
    services_->takeChildren().cb({}, {}, 0, std::nullopt);
    EXPECT_FALSE(page_->isNoResultShown());
}

TEST_F(TqOrgPageTest, OnlyTheTilesInViewAreMade) {
    auto people = contacts_test::members(5000);
    open(department(8, "全员", "阿尔法科技-全员", "1-8"), std::move(people), {});
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(grid()->count(), 5000);
    // Tiles are made as they are painted, so a repaint is forced before counting; count() gives
    // the members, madeItemCount() the tiles that exist.
    grid()->repaint();
    EXPECT_GT(grid()->madeItemCount(), 0);
    EXPECT_LT(grid()->madeItemCount(), 100);
    // Pictures were asked for the painted tiles only, each once.
    const auto asked = services_->images.asked.size();
    EXPECT_LT(asked, 100u);
    grid()->repaint();
    // The same region painted again finds its tiles and pictures already there. A request per
    // paint would make this number grow.
    EXPECT_EQ(services_->images.asked.size(), asked);
}

}  // namespace
