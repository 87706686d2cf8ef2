/*
 * Checks how an outline view turns mouse clicks and keys into a selected row and into reports to
 * its click delegate. Every test builds a fresh fixture with an expanded two-level tree, so row
 * numbers count parents and children together from the top. Mouse tests need the window shown
 * first, while key tests send events directly to the view. Selection and reports are checked
 * separately, since the arrows change one without causing the other.
 */
#include "Controls/TqOutlineView.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>

#include <vector>

#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

class ClickRecorder final : public TqOutlineViewDelegate {
public:
    void outlineViewClickItem(TqOutlineView& /*view*/, const QModelIndex& item, int row) override {
        rows.push_back(row);
        names.push_back(item.data().toString());
    }
    std::vector<int> rows;
    std::vector<QString> names;
};

// Rows: 0 "研发部", 1 "张三", 2 "李四", 3 "市场部", 4 "王五".
struct OutlineFixture {
    OutlineFixture() {
        auto* first = new QStandardItem(QStringLiteral("研发部"));
        first->appendRow(new QStandardItem(QStringLiteral("张三")));
        first->appendRow(new QStandardItem(QStringLiteral("李四")));
        auto* second = new QStandardItem(QStringLiteral("市场部"));
        second->appendRow(new QStandardItem(QStringLiteral("王五")));
        model.appendRow(first);
        model.appendRow(second);
        window.resize(200, 300);
        view = new TqOutlineView(&window);
        view->setGeometry(window.rect());
        view->setModel(&model);
        // Has to follow setModel(), as it expands the items present at that moment; collapsed, the
        // tree would show two rows instead of five.
        view->expandAll();
        view->setClickDelegate(&clicks);
    }
    void key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent straight to the view, so the window need not be shown or have focus.
        QApplication::sendEvent(view, &press);
    }
    // visualRect() is in viewport coordinates, which is why the clicks are aimed at viewport() and
    // not at the view.
    QPoint centreOfRow(int row) { return view->visualRect(view->itemAtRow(row)).center(); }

    // Declared before window so that it outlives the view, which window deletes as its child.
    QStandardItemModel model;
    QWidget window;
    TqOutlineView* view;
    ClickRecorder clicks;
};

}  // namespace

TEST(TqOutlineViewTest, ClicksOnRowsSelectAndReportClicksOnNoRowAreDropped) {
    OutlineFixture fixture;
    ASSERT_TRUE(tqUiShowWindow(fixture.window));
    ASSERT_EQ(fixture.view->numberOfRows(), 5);
    TqUiPointer pointer(&fixture.window);
    pointer.click(fixture.view->viewport(), fixture.centreOfRow(2));
    EXPECT_EQ(fixture.view->selectedRow(), 2);
    EXPECT_EQ(fixture.clicks.rows, std::vector<int>{2});
    EXPECT_EQ(fixture.clicks.names, std::vector<QString>{QStringLiteral("李四")});

    pointer.pause();
    // Still inside the 300 high view; the five rows have to end above y 280 for this to hit none.
    pointer.click(fixture.view->viewport(), QPoint(50, 280));  // below the last row
    EXPECT_EQ(fixture.view->selectedRow(), 2);
    EXPECT_EQ(fixture.clicks.rows, std::vector<int>{2});

    // Without a delegate clicks still select.
    fixture.view->setClickDelegate(nullptr);
    pointer.pause();
    pointer.click(fixture.view->viewport(), fixture.centreOfRow(4));
    EXPECT_EQ(fixture.view->selectedRow(), 4);
    EXPECT_EQ(fixture.clicks.rows, std::vector<int>{2});
}

TEST(TqOutlineViewTest, ArrowsMoveTheSelectionWithinTheRows) {
    struct Case {
        int selected;  // -1: none
        int key;
        int expected;
    };
    // With nothing selected both arrows go to row 0. At the ends, 0 and 4, the selection stays
    // instead of wrapping round.
    const std::vector<Case> cases = {
        {-1, Qt::Key_Down, 0}, {-1, Qt::Key_Up, 0}, {2, Qt::Key_Down, 3},
        {2, Qt::Key_Up, 1},    {0, Qt::Key_Up, 0},  {4, Qt::Key_Down, 4},
    };
    for (const Case& c : cases) {
        OutlineFixture fixture;
        // The -1 case leaves the fixture as built, and the assertion below confirms that no
        // selection reads as -1.
        if (c.selected >= 0) {
            fixture.view->selectRowIndex(c.selected);
        }
        ASSERT_EQ(fixture.view->selectedRow(), c.selected);
        fixture.key(c.key);
        EXPECT_EQ(fixture.view->selectedRow(), c.expected)
            << "from " << c.selected << " key " << c.key;
        EXPECT_TRUE(fixture.clicks.rows.empty()) << "arrows report no click";
    }
}

TEST(TqOutlineViewTest, ReturnReportsTheSelectedRowOnly) {
    OutlineFixture fixture;
    fixture.key(Qt::Key_Return);
    EXPECT_TRUE(fixture.clicks.rows.empty()) << "nothing selected";
    fixture.view->selectRowIndex(3);
    fixture.key(Qt::Key_Return);
    fixture.key(Qt::Key_Enter);
    // One entry for each of the two keys; a report from selectRowIndex() itself would show up here
    // as a third.
    EXPECT_EQ(fixture.clicks.rows, (std::vector<int>{3, 3}));
    EXPECT_EQ(fixture.clicks.names.front(), QStringLiteral("市场部"));
    fixture.view->setClickDelegate(nullptr);
    fixture.key(Qt::Key_Return);
    EXPECT_EQ(fixture.clicks.rows.size(), 2U);
}
