/*
 * Checks a table view that places cells only for rows near its viewport and reuses them while
 * scrolling. Rows plays both data source and delegate: the table pulls row count, heights and
 * cells from it and reports clicks and selections back, which are logged as strings. Most tests
 * use TableViewFixture, with rows 30 high in a 300 pixel view, so expected offsets can be worked
 * out by hand. When rows change, a test first edits the texts or heights and then tells the table,
 * which reads the source again. Signals does for Qt signals what the event log does for delegate
 * calls.
 */
#include <gtest/gtest.h>

#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqTableView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

class TextCell : public TqTableCellView {
public:
    // Shared by the whole program, so a test that reads it sets it to 0 first.
    static inline int setUps = 0;
    QLabel* label = nullptr;

protected:
    void setUp() override {
        ++setUps;
        label = new QLabel(this);
        // The label covers x 8 to 287 and leaves a blank strip on the right of a 300 wide row,
        // which rowPixel samples.
        label->setGeometry(8, 0, 280, 24);
        QPalette palette = label->palette();
        // 0x33 is 51 per channel, the dark grey that the text colour test later looks for.
        palette.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
        label->setPalette(palette);
    }
};

const QString kCell = QStringLiteral("TextCell");

// Rows of text with heights of their own; records what the table reports.
class Rows : public TqTableViewDataSource, public TqTableViewDelegate {
public:
    std::vector<QString> texts;
    std::vector<int> heights;  // empty: 30 each
    std::vector<std::string> events;
    // -2 means that no menu was asked for. It differs from -1, which the table uses for no row.
    int menuRow = -2;

    explicit Rows(int count = 0) {
        for (int i = 0; i < count; ++i) {
            texts.push_back(QStringLiteral("row %1").arg(i));
        }
    }

    int numberOfRows(TqTableView&) override { return static_cast<int>(texts.size()); }
    int heightOfRow(TqTableView&, int row) override {
        // If heights isn't empty it needs an entry for each row, as there is no bounds check.
        return heights.empty() ? 30 : heights[static_cast<std::size_t>(row)];
    }
    TqTableCellView* viewForRow(TqTableView& table, int row) override {
        auto* cell = table.makeView<TextCell>(kCell);
        // The cell may come back from another row, so its text is set on each call.
        cell->label->setText(texts[static_cast<std::size_t>(row)]);
        return cell;
    }
    void clickRow(TqTableView&, int row) override {
        events.push_back("click " + std::to_string(row));
    }
    void clickBlank(TqTableView&, int row) override {
        events.push_back("blank " + std::to_string(row));
    }
    QMenu* menuForRow(TqTableView&, int row) override {
        menuRow = row;
        return new QMenu;
    }
    void selectionDidChange(TqTableView& table) override {
        // The row is read from the table, not passed in, so the table must have stored the new
        // selection before it calls this.
        events.push_back("selected " + std::to_string(table.selectedRow()));
    }
};

struct TableViewFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TqTableView* table = new TqTableView(window.get());
    Rows rows;

    explicit TableViewFixture(int count, QSize size = {300, 300}) : rows(count) {
        window->resize(size);
        table->setGeometry(0, 0, size.width(), size.height());
        // reloadData pulls the rows from the source, so the source has to be set before it.
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        table->reloadData();
        window->show();
        tqUiDrain();
    }

    QString shown(int row) const {
        auto* cell = dynamic_cast<TextCell*>(table->viewAt(row));
        return cell != nullptr ? cell->label->text() : QString();
    }

    // A left press where the user sees it: on whatever widget is there.
    void click(QPoint viewportPoint) const {
        // childAt returns the deepest widget at the point, such as a cell's label, or null over
        // blank space, where the viewport itself takes the press. The event starts there, and the
        // table hears of it only if the widgets in between let it through.
        QWidget* viewport = table->viewport();
        QWidget* target = viewport->childAt(viewportPoint);
        if (target == nullptr) {
            target = viewport;
        }
        const QPoint local = target->mapFrom(viewport, viewportPoint);
        QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        // Qt gives the buttons still held after the event, so the release carries NoButton where
        // the press carried the left one.
        QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    void key(int key) const {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent straight to the table, so the test doesn't depend on keyboard focus.
        QApplication::sendEvent(table, &press);
    }
};

TEST(TqTableViewTest, TenThousandRowsScrollWithCellsOnlyForTheRowsInView) {
    // Counts from zero, so the bound at the end covers the cells of this one table. Without reuse,
    // scrolling through 10000 rows would go far beyond it.
    TextCell::setUps = 0;
    TableViewFixture fixture(10000);
    auto* bar = fixture.table->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 10000 * 30 - 300);
    // 1237 isn't a multiple of 30, so most stops cut through a row. At offset 1237 the first row
    // is 1237 / 30 = 41 and the last is 1536 / 30 = 51, since the lowest visible pixel is offset +
    // 299.
    for (int offset = 0; offset <= bar->maximum(); offset += 1237) {
        bar->setValue(offset);
        const auto [first, last] = fixture.table->rowsInView();
        ASSERT_EQ(first, offset / 30);
        ASSERT_EQ(last, (offset + 299) / 30);
        // Cells for the rows in view and those within the margin, no others.
        const QRect kept(0, -TqTableView::kMargin, 300, 300 + 2 * TqTableView::kMargin);
        // Looks at up to 8 rows beyond each end of the view, clamped to the valid rows 0 to 9999.
        for (int row = std::max(0, first - 8); row <= std::min(9999, last + 8); ++row) {
            auto* cell = fixture.table->viewAt(row);
            // Checked both ways: a row touching the kept area must have a cell, and a row outside
            // it must not.
            ASSERT_EQ(cell != nullptr, fixture.table->rectOfRow(row).intersects(kept)) << row;
            if (cell != nullptr) {
                ASSERT_EQ(fixture.shown(row), QStringLiteral("row %1").arg(row));
                ASSERT_EQ(cell->geometry(), fixture.table->rectOfRow(row));
            }
        }
    }
    // Rows in view and in the margins at once: only they ever got cells.
    EXPECT_LE(TextCell::setUps, (300 + 2 * TqTableView::kMargin) / 30 + 2);
}

// What the viewport shows: the cells of the placed rows and, under its
// cell, the row view of the selected row; no cell a row left behind.
TEST(TqTableViewTest, OnlyThePlacedCellsAndTheSelectedRowViewAreShown) {
    TableViewFixture fixture(200);
    fixture.table->selectRowIndex(3);
    auto* bar = fixture.table->verticalScrollBar();
    // Mixes small steps, long jumps and returns. The maximum is 200 * 30 - 300 = 5700, so that
    // offset is set twice in a row and the second time moves nothing.
    const std::vector<int> offsets = {0, 20, 45, 900, 2400, 2410, 0, 5700, bar->maximum(), 60};
    for (int offset : offsets) {
        bar->setValue(offset);
        std::vector<QWidget*> placed;
        // viewAt returns null for rows without a cell, so this walk over the rows collects exactly
        // the placed cells.
        for (int row = 0; row < fixture.table->numberOfRows(); ++row) {
            if (auto* cell = fixture.table->viewAt(row)) {
                placed.push_back(cell);
                ASSERT_EQ(fixture.shown(row), QStringLiteral("row %1").arg(row));
                TqTableRowView* rowView = fixture.table->rowViewAt(row);
                ASSERT_EQ(rowView->isVisible(), row == 3) << "offset " << offset << " row " << row;
                const QObjectList& stack = fixture.table->viewport()->children();
                // Sibling widgets are painted in the order of the children list, so the row view
                // has to come before its cell or its fill would cover the text.
                ASSERT_LT(stack.indexOf(rowView), stack.indexOf(cell));
            }
        }
        for (QObject* child : fixture.table->viewport()->children()) {
            auto* cell = qobject_cast<TqTableCellView*>(child);
            if (cell != nullptr) {
                // Recycled cells remain children of the viewport and must be hidden. A count of
                // exactly 1 also catches one cell placed for two rows.
                ASSERT_EQ(cell->isVisible(), std::count(placed.begin(), placed.end(), cell) == 1)
                    << "offset " << offset;
            }
        }
    }
    // Selected, or shown, only while the row view draws a selection.
    bar->setValue(0);
    TqTableRowView* selected = fixture.table->rowViewAt(3);
    selected->setSelectedBackgroundColor(QColor(Qt::transparent));
    // Row 3 is still selected here, but a transparent selection colour leaves nothing to draw, so
    // its row view is hidden.
    EXPECT_FALSE(selected->isVisible());
    selected->setSelectedBackgroundColor(QColor(200, 220, 240));
    EXPECT_TRUE(selected->isVisible());
    fixture.table->selectRowIndex(4);
    EXPECT_FALSE(selected->isVisible());
    EXPECT_TRUE(fixture.table->rowViewAt(4)->isVisible());
}

TEST(TqTableViewTest, VariableHeightsPlaceRowsAndFindThemByPoint) {
    TableViewFixture fixture(0);
    // The new rows are assigned into the same object, so the pointers the table holds remain
    // valid.
    fixture.rows = Rows(5);
    fixture.rows.heights = {10, 50, 20, 100, 40};
    fixture.table->reloadData();
    EXPECT_EQ(fixture.table->contentHeight(), 220);
    EXPECT_EQ(fixture.table->rectOfRow(3), QRect(0, 80, 300, 100));
    // The row tops are 0, 10, 60, 80 and 180, and the content ends at 220. The points lie on both
    // sides of these edges: y 9 is the last pixel of row 0 and y 10 the first of row 1, while 220
    // and -1 belong to no row.
    const std::vector<std::pair<int, int>> cases = {{0, 0},   {9, 0},   {10, 1},   {59, 1}, {60, 2},
                                                    {179, 3}, {219, 4}, {220, -1}, {-1, -1}};
    for (const auto& [y, row] : cases) {
        EXPECT_EQ(fixture.table->rowAt({5, y}), row) << "y " << y;
    }
    // Row 1 grows: the rows below it move at once, without asking the others.
    fixture.rows.heights[1] = 80;
    // Row 1 goes from 50 to 80, so row 3 moves from 80 to 110. Its cell must have moved by the
    // time the call returns.
    fixture.table->noteHeightOfRowsChanged({1});
    EXPECT_EQ(fixture.table->rectOfRow(3), QRect(0, 110, 300, 100));
    EXPECT_EQ(fixture.table->viewAt(3)->geometry(), QRect(0, 110, 300, 100));
}

TEST(TqTableViewTest, AClickBelowTheLastRowReportsMinusOneAndKeepsTheSelection) {
    TableViewFixture fixture(3);
    fixture.click({20, 45});
    EXPECT_EQ(fixture.table->selectedRow(), 1);
    fixture.click({20, 200});
    EXPECT_EQ(fixture.table->selectedRow(), 1);
    // y 45 lies in row 1 and y 200 lies below the 90 pixels of rows. The selection is reported
    // before the click, and the blank click adds no selection event.
    EXPECT_EQ(fixture.rows.events, (std::vector<std::string>{"selected 1", "click 1", "blank -1"}));
}

TEST(TqTableViewTest, ArrowsMoveTheSelectionAndStopAtBothEnds) {
    struct Case {
        int rows;
        int selected;
        int key;
        int expected;
    };
    // With nothing selected, either arrow picks row 0. At the first and last row the selection
    // stays instead of wrapping round, and an empty table keeps -1.
    const std::vector<Case> cases = {
        {5, -1, Qt::Key_Down, 0},  {5, -1, Qt::Key_Up, 0},  {5, 2, Qt::Key_Down, 3},
        {5, 2, Qt::Key_Up, 1},     {5, 0, Qt::Key_Up, 0},   {5, 4, Qt::Key_Down, 4},
        {0, -1, Qt::Key_Down, -1}, {0, -1, Qt::Key_Up, -1},
    };
    for (const Case& c : cases) {
        TableViewFixture fixture(c.rows);
        fixture.table->selectRowIndex(c.selected);
        fixture.key(c.key);
        EXPECT_EQ(fixture.table->selectedRow(), c.expected)
            << c.rows << " rows, selected " << c.selected << ", key " << c.key;
    }
}

TEST(TqTableViewTest, ReturnAndEnterReportTheSelectedRowAndNothingWithoutOne) {
    TableViewFixture fixture(5);
    // Qt has separate codes for the main Return key and the keypad's Enter, so both are tried.
    fixture.key(Qt::Key_Return);
    fixture.key(Qt::Key_Enter);
    EXPECT_TRUE(fixture.rows.events.empty());
    fixture.table->selectRowIndex(2);
    fixture.key(Qt::Key_Return);
    fixture.key(Qt::Key_Enter);
    EXPECT_EQ(fixture.rows.events, (std::vector<std::string>{"selected 2", "click 2", "click 2"}));
}

TEST(TqTableViewTest, TheArrowsKeepTheSelectedRowInView) {
    TableViewFixture fixture(100);
    // Row 9 is the last one fully in view at offset 0, so each step down has to scroll.
    fixture.table->selectRowIndex(9);
    for (int i = 0; i < 5; ++i) {
        fixture.key(Qt::Key_Down);
    }
    EXPECT_EQ(fixture.table->selectedRow(), 14);
    EXPECT_EQ(fixture.table->rowsInView().second, 14);
    // The view scrolls just far enough: row 14 ends at 450, the offset becomes 150, and the row's
    // last pixel is the view's last, 299.
    EXPECT_EQ(fixture.table->rectOfRow(14).bottom(), 299);
}

TEST(TqTableViewTest, InsertedRowsKeepTheirOrderAndWhatTheUserReads) {
    struct Case {
        int offset;  // before the insertion
        int insertAt;
        int expectedOffset;
        int expectedFirstRow;
    };
    // Three rows of 30 add 90. A block inserted at or above the first visible row moves the offset
    // by that much, so 315 becomes 405 and row 10 becomes row 13. A block inserted further down
    // leaves the offset alone.
    const std::vector<Case> cases = {
        {0, 0, 90, 3},       // at the top too: older rows loaded above stay above
        {300, 0, 390, 13},   // scrolled: the rows in view stay where they are
        {300, 10, 390, 13},  // inserted right at the first visible row
        {315, 5, 405, 13},   // a row half out of view keeps its half
        {300, 12, 300, 10},  // inserted below the first visible row: it stays
        {0, 50, 0, 0},       // appended below
    };
    for (const Case& c : cases) {
        TableViewFixture fixture(50);
        fixture.table->selectRowIndex(20);
        fixture.table->verticalScrollBar()->setValue(c.offset);
        // Remembers the text and the place on screen of the first visible row, so that the same
        // row can be found at its new index after the insertion.
        const QString firstBefore = fixture.shown(c.offset / 30);
        const int topBefore = fixture.table->rectOfRow(c.offset / 30).top();
        auto& texts = fixture.rows.texts;
        texts.insert(texts.begin() + c.insertAt, {"new a", "new b", "new c"});
        // The texts are already in the source, because the table asks it for the new rows from
        // here on.
        fixture.table->insertRows(c.insertAt, 3);
        EXPECT_EQ(fixture.table->verticalScrollBar()->value(), c.expectedOffset) << c.insertAt;
        EXPECT_EQ(fixture.table->rowsInView().first, c.expectedFirstRow);
        // The selection follows its row: a block inserted at or before row 20 pushes it to 23.
        EXPECT_EQ(fixture.table->selectedRow(), c.insertAt <= 20 ? 23 : 20);
        EXPECT_EQ(fixture.shown(c.expectedFirstRow), firstBefore);
        EXPECT_EQ(fixture.table->rectOfRow(c.expectedFirstRow).top(), topBefore);
        for (int i = 0; i < 3; ++i) {
            // The new rows can lie out of view, so a cell is made for each before its text is
            // read.
            fixture.table->viewAt(c.insertAt + i, true);
            EXPECT_EQ(fixture.shown(c.insertAt + i),
                      texts[static_cast<std::size_t>(c.insertAt + i)]);
        }
        for (int row = 0; row < fixture.table->numberOfRows(); ++row) {
            if (auto* rowView = fixture.table->rowViewAt(row)) {
                // The row views are reused and moved along with the rows, so both their index and
                // their selected flag must be brought up to date.
                EXPECT_EQ(rowView->rowIndex(), row);
                EXPECT_EQ(rowView->isSelected(), row == fixture.table->selectedRow());
            }
        }
    }
}

TEST(TqTableViewTest, ARowAboveTheViewThatChangesHeightMovesNothingInView) {
    TableViewFixture fixture(100);
    fixture.table->verticalScrollBar()->setValue(315);  // row 10, 15 pixels out of view
    // Row 3 grows and row 9 shrinks above the view, row 10 is the partly hidden first row, and row
    // 20 lies at the lower edge. In each case the top of row 10 has to stay at -15.
    const std::vector<std::pair<int, int>> changes = {{3, 70}, {9, 5}, {10, 60}, {20, 90}};
    for (const auto& [row, height] : changes) {
        // Goes back to equal heights and the same offset, so that no change builds on the one
        // before it.
        fixture.rows.heights.assign(100, 30);
        fixture.table->reloadData();
        fixture.table->verticalScrollBar()->setValue(315);
        fixture.rows.heights[static_cast<std::size_t>(row)] = height;
        fixture.table->noteHeightOfRowsChanged({row});
        EXPECT_EQ(fixture.table->rectOfRow(10).top(), -15) << "row " << row;
        EXPECT_EQ(fixture.table->rowsInView().first, 10);
        EXPECT_EQ(fixture.table->viewAt(10)->geometry(), fixture.table->rectOfRow(10));
        // Row 11 starts where row 10 ends: at -15 + 30 = 15, or at -15 + 60 = 45 when row 10
        // itself grew.
        EXPECT_EQ(fixture.table->viewAt(11)->geometry().top(), -15 + (row == 10 ? 60 : 30));
    }
}

TEST(TqTableViewTest, RowsRemovedAboveTakeTheViewUpWithThem) {
    struct Case {
        int first;
        int count;
        QString expectedFirst;  // the row at the top of the view afterwards
        int expectedTop;        // where that row starts on screen
    };
    // Scrolled to 315: row 10 is first in view, 15 pixels of it above.
    const std::vector<Case> cases = {
        {2, 3, "row 10", -15},   // wholly above: row 10 stays where it is
        {9, 3, "row 12", 0},     // the block holding the first row: the next row at the top
        {12, 5, "row 10", -15},  // below the first row in view: nothing moves
    };
    // Removing rows 2 to 4 takes 90 off the offset, 315 to 225, and the old row 10 is now row 7
    // with its top at 210 - 225 = -15. When rows 9 to 11 go, the old row 12 becomes row 9 and the
    // offset settles on its top, 270.
    for (const Case& c : cases) {
        TableViewFixture fixture(50);
        fixture.table->verticalScrollBar()->setValue(315);
        auto& texts = fixture.rows.texts;
        texts.erase(texts.begin() + c.first, texts.begin() + c.first + c.count);
        fixture.table->removeRows(c.first, c.count);
        const int first = fixture.table->rowsInView().first;
        // The index has changed, so the row is recognised by its text.
        EXPECT_EQ(fixture.shown(first), c.expectedFirst) << c.first;
        EXPECT_EQ(fixture.table->rectOfRow(first).top(), c.expectedTop) << c.first;
    }
}

TEST(TqTableViewTest, ARowScrollsToTheTopOrTheBottomAsFarAsTheRowsReach) {
    struct Case {
        int row;
        bool toTop;
        int expectedOffset;
    };
    // 50 rows of 30 in a view of 300: the offset runs from 0 to 1200.
    const std::vector<Case> cases = {
        {20, true, 600},  {20, false, 330}, {0, false, 0},
        {49, true, 1200}, {45, true, 1200}, {49, false, 1200},
    };
    // Row 20 goes to the top at 20 * 30 = 600 and to the bottom at 21 * 30 - 300 = 330. Row 0 to
    // the bottom would need -270 and row 45 to the top 1350, so these are clamped to 0 and 1200.
    for (const Case& c : cases) {
        TableViewFixture fixture(50);
        // Starts from an offset that no case expects, so a call that does nothing would fail.
        fixture.table->verticalScrollBar()->setValue(500);
        if (c.toTop) {
            fixture.table->scrollRowToTop(c.row);
        } else {
            fixture.table->scrollRowToBottom(c.row);
        }
        EXPECT_EQ(fixture.table->verticalScrollBar()->value(), c.expectedOffset)
            << c.row << (c.toTop ? " to top" : " to bottom");
        // The target row must have its cell as soon as the scroll call returns.
        EXPECT_NE(fixture.table->viewAt(c.row), nullptr);
    }
}

// What the table signals, in order.
struct Signals {
    std::vector<std::string> seen;
    explicit Signals(TqTableView* table) {
        // The connected lambdas keep this object's address, so it must not be copied or moved once
        // it is connected.
        auto note = [this](std::string what) { seen.push_back(std::move(what)); };
        QObject::connect(table, &TqTableView::widthChanged,
                         [note](int width) { note("width " + std::to_string(width)); });
        QObject::connect(table, &TqTableView::verticalScrollChanged,
                         [note](int offset) { note("offset " + std::to_string(offset)); });
        QObject::connect(table, &TqTableView::wheelScrolledToTop, [note] { note("top"); });
        QObject::connect(table, &TqTableView::wheelScrolledToBottom, [note] { note("bottom"); });
        QObject::connect(table, &TqTableView::rowClicked,
                         [note](int row) { note("click " + std::to_string(row)); });
        QObject::connect(table, &TqTableView::rowRightClicked,
                         [note](int row, const QPoint&) { note("right " + std::to_string(row)); });
        QObject::connect(table, &TqTableView::dragStarted, [note](int row, const QPoint& at) {
            note("drag " + std::to_string(row) + " at " + std::to_string(at.y()));
        });
    }
    // Hands over the log and empties it, so each expectation covers just what came since the one
    // before.
    std::vector<std::string> take() { return std::exchange(seen, {}); }
};

void wheelTable(TqTableView* table, int notches) {
    const QPointF at(50, 50);
    // Qt counts 120 units of angle for one wheel notch, positive when the content moves towards
    // its top.
    QWheelEvent event(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &event);
}

TEST(TqTableViewTest, WheelStepsSignalTheOffsetAndBothEnds) {
    TableViewFixture fixture(20);  // 600 high in 300: the offset runs from 0 to 300
    Signals heard(fixture.table);
    wheelTable(fixture.table, 1);  // already at the top: still the top, to load more above
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"top"}));
    wheelTable(fixture.table, -2);
    // Two notches scroll 120 pixels, which is 60 for each.
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"offset 120"}));
    wheelTable(fixture.table, -3);
    // 120 + 3 * 60 = 300 reaches the end exactly. The new offset is signalled before the end is.
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"offset 300", "bottom"}));
    wheelTable(fixture.table, -1);
    // Another notch at the bottom changes no offset but still reports the bottom.
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"bottom"}));
    wheelTable(fixture.table, 1);
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"offset 240"}));
    // Rows that come in above move the offset too.
    auto& texts = fixture.rows.texts;
    texts.insert(texts.begin(), QStringLiteral("new"));
    fixture.table->insertRows(0, 1);
    // The row added above is 30 high, so the offset moves from 240 to 270 to keep the view still.
    // No end is reported, as no wheel was involved.
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"offset 270"}));
}

TEST(TqTableViewTest, ResizesClicksRightClicksAndDragsAreSignalled) {
    TableViewFixture fixture(5);
    Signals heard(fixture.table);
    fixture.table->resize(280, 300);
    fixture.table->resize(280, 250);  // the width stays: nothing
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"width 280"}));

    TqUiPointer pointer(fixture.window.get());
    QWidget* viewport = fixture.table->viewport();
    // Presses land on the cells (real widgets) and reach the table.
    pointer.click(fixture.table->viewAt(1), {10, 10});
    // The five rows end at 150, so this press hits blank space and is signalled as row -1.
    pointer.click(viewport, {10, 200});
    pointer.click(fixture.table->viewAt(2), {10, 10}, Qt::RightButton);
    // The right click can leave a menu open, and an open popup would take the mouse events that
    // follow.
    if (auto* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"click 1", "click -1", "right 2"}));

    // A drag starts once the pointer went the drag distance, once a press.
    const int distance = QApplication::startDragDistance();
    pointer.press(fixture.table->viewAt(3), {10, 5});
    // One pixel short of the drag distance starts no drag. The click was already signalled by the
    // press, without waiting for the release.
    pointer.moveTo(fixture.table->viewAt(3), {10, 5 + distance - 1});
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"click 3"}));
    pointer.moveTo(fixture.table->viewAt(3), {10, 5 + distance});
    pointer.moveTo(fixture.table->viewAt(3), {10, 5 + 3 * distance});
    pointer.release(fixture.table->viewAt(3), {10, 5 + 3 * distance});
    // A move after the release starts nothing.
    pointer.moveTo(fixture.table->viewAt(3), {10, 20});
    // The position is where the button went down, not where the pointer got to: row 3 starts at 90
    // and the press was 5 below that. The second, longer move adds no further drag.
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"drag 3 at 95"}));
    tqUiDrain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TqTableViewTest, RemovingTheSelectedRowClearsTheSelectionAndRowsCloseUp) {
    TableViewFixture fixture(10);
    fixture.table->selectRowIndex(4);
    fixture.rows.events.clear();
    auto& texts = fixture.rows.texts;
    texts.erase(texts.begin() + 1);
    fixture.table->removeRows(1, 1);
    // The same row is still selected and only its number went from 4 to 3, so no selection change
    // is reported.
    EXPECT_EQ(fixture.table->selectedRow(), 3);
    EXPECT_TRUE(fixture.rows.events.empty());
    texts.erase(texts.begin() + 2, texts.begin() + 4);
    // The rows are given in descending order, as they were numbered before the call. Both are
    // removed by their old numbers, and row 3 is the selected one.
    fixture.table->removeRows(std::vector<int>{3, 2});
    EXPECT_EQ(fixture.table->selectedRow(), -1);
    EXPECT_EQ(fixture.rows.events, (std::vector<std::string>{"selected -1"}));
    EXPECT_EQ(fixture.table->numberOfRows(), 7);
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(fixture.shown(row), texts[static_cast<std::size_t>(row)]);
        // The remaining 7 * 30 = 210 pixels fit in the view, so each row has a cell, placed
        // without gaps.
        EXPECT_EQ(fixture.table->viewAt(row)->geometry(), QRect(0, row * 30, 300, 30));
    }
}

TEST(TqTableViewTest, ARowOutOfViewHasACellOnlyWhenOneIsAskedToBeMade) {
    TableViewFixture fixture(100);
    EXPECT_EQ(fixture.table->viewAt(50), nullptr);
    auto* made = fixture.table->viewAt(50, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(fixture.shown(50), "row 50");
    EXPECT_EQ(fixture.table->viewAt(50), made);
    // The last row is 99. For a row that doesn't exist nothing is made, even on request.
    EXPECT_EQ(fixture.table->viewAt(100, true), nullptr);
    // The next layout finds it out of view and takes it back.
    fixture.table->verticalScrollBar()->setValue(30);
    EXPECT_EQ(fixture.table->viewAt(50), nullptr);
}

TEST(TqTableViewTest, TheContextMenuBelongsToTheRowUnderThePointer) {
    TableViewFixture fixture(3);
    QContextMenuEvent overRow(QContextMenuEvent::Mouse, {10, 75},
                              fixture.table->mapToGlobal(QPoint(10, 75)));
    QApplication::sendEvent(fixture.table->viewport(), &overRow);
    // y 75 falls in row 2, which covers 60 to 89.
    EXPECT_EQ(fixture.rows.menuRow, 2);
    fixture.rows.menuRow = -2;
    QContextMenuEvent overBlank(QContextMenuEvent::Mouse, {10, 200},
                                fixture.table->mapToGlobal(QPoint(10, 200)));
    QApplication::sendEvent(fixture.table->viewport(), &overBlank);
    // Still the value put back above, so over blank space the delegate isn't asked for a menu at
    // all.
    EXPECT_EQ(fixture.rows.menuRow, -2);
    if (auto* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    tqUiDrain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TqTableViewTest, SetUpRunsOncePerCellHoweverTheCellWasMade) {
    TextCell::setUps = 0;
    std::unique_ptr<TextCell> created(TqTableCellView::create<TextCell>());
    // create runs setUp itself, with no table involved.
    EXPECT_EQ(TextCell::setUps, 1);

    // A bare cell handed to a table is set up when the table places it.
    class BareRows : public Rows {
    public:
        using Rows::Rows;
        TqTableCellView* viewForRow(TqTableView& table, int) override {
            // Asked by identifier alone, the table can only hand back a used cell or null; it has
            // no type to create one from.
            auto* cell = dynamic_cast<TextCell*>(table.makeView(kCell));
            if (cell == nullptr) {
                cell = new TextCell;
                // The identifier is what lets the table find this cell again on the next reload.
                // The label isn't touched here because a bare cell has none until the table sets
                // it up.
                cell->setIdentifier(kCell);
            }
            return cell;
        }
    };
    TableViewFixture fixture(0);
    BareRows bare(3);
    fixture.table->setDataSource(&bare);
    fixture.table->reloadData();
    // One from create above and one for each of the three rows.
    EXPECT_EQ(TextCell::setUps, 4);
    // Recycled cells are not set up again.
    fixture.table->reloadData();
    fixture.table->reloadData();
    EXPECT_EQ(TextCell::setUps, 4);
    // The source is declared after the fixture and so is destroyed first; the table must not keep
    // a pointer to it.
    fixture.table->setDataSource(nullptr);
}

// What a row looks like: the table over a white window, one pixel of the
// row's blank part.
QColor rowPixel(TableViewFixture& fixture, int row) {
    const QImage image = fixture.window->grab().toImage();
    // x 290 lies to the right of the label, so text can't affect the colour. The table fills the
    // window from its top left corner, so its row rectangles fit the grabbed image as they are.
    return image.pixelColor(290, fixture.table->rectOfRow(row).center().y());
}

TEST(TqTableViewTest, TheSelectedRowIsFilledByItsRowViewAndOthersAreNot) {
    TableViewFixture fixture(4);
    QPalette white = fixture.window->palette();
    white.setColor(QPalette::Window, Qt::white);
    fixture.window->setPalette(white);
    fixture.window->setAutoFillBackground(true);
    fixture.table->selectRowIndex(1);
    // The expected fill is read from the row view's own palette, so the test doesn't depend on the
    // platform's theme.
    const QColor system =
        fixture.table->rowViewAt(1)->palette().color(QPalette::Inactive, QPalette::Highlight);
    EXPECT_EQ(rowPixel(fixture, 1), system);
    EXPECT_EQ(rowPixel(fixture, 2), QColor(Qt::white));

    fixture.table->rowViewAt(1)->setSelectedBackgroundColor(QColor(Qt::transparent));
    fixture.table->rowViewAt(1)->update();
    // The row is still selected, but with a transparent fill the white window shows through the
    // table.
    EXPECT_EQ(rowPixel(fixture, 1), QColor(Qt::white));

    fixture.table->rowViewAt(1)->setSelectedBackgroundColor(QColor(200, 220, 240));
    fixture.table->rowViewAt(1)->update();
    EXPECT_EQ(rowPixel(fixture, 1), QColor(200, 220, 240));
    EXPECT_EQ(fixture.table->rowViewAt(1)->interiorBackgroundStyle(), 1);
    EXPECT_EQ(fixture.table->rowViewAt(2)->interiorBackgroundStyle(), 0);
    tqSaveScreenshot(*fixture.window, "uikit", "table-selected-row");
}

TEST(TqTableViewTest, ACellKeepsItsColoursInTheSelectedRow) {
    TableViewFixture fixture(3);
    fixture.table->selectRowIndex(0);
    auto* cell = dynamic_cast<TextCell*>(fixture.table->viewAt(0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->backgroundStyle(), TqTableCellView::kBackgroundLight);
    // Over the selection fill, the label's text is still its own dark grey.
    const QRect label = cell->label->geometry().translated(cell->pos());
    const QImage row = fixture.window->grab(label).toImage();
    // For each pixel the brightest channel is taken, and the smallest of these is kept. A strongly
    // coloured fill with one high channel therefore doesn't pass for dark text.
    int darkest = 255;
    for (int y = 0; y < row.height(); ++y) {
        for (int x = 0; x < row.width(); ++x) {
            const QColor pixel = row.pixelColor(x, y);
            darkest = std::min(darkest, std::max({pixel.red(), pixel.green(), pixel.blue()}));
        }
    }
    // The text's own 51 is within the limit of 64, which leaves a little room for blending at the
    // edges of the letters.
    EXPECT_LE(darkest, 0x40);
}

}  // namespace

// Heights that change all at once (a new width), counting what is asked.
class RelaidRows final : public Rows {
public:
    using Rows::Rows;
    int heightOfRow(TqTableView& table, int row) override {
        // Logs each request for a height, so the test can see how many rows the table asks again.
        asked.push_back(row);
        return Rows::heightOfRow(table, row) * scale;
    }
    // Changing this alters each row's height at once, but the table learns of it only when it is
    // told.
    int scale = 1;
    std::vector<int> asked;
};

TEST(TqTableViewTest, AllHeightsChangedAsksOnlyTheRowsNearTheViewAndKeepsTheFirstRowInView) {
    auto window = std::make_unique<QWidget>();
    auto* table = new TqTableView(window.get());
    RelaidRows rows(1000);
    window->resize(300, 300);
    table->setGeometry(0, 0, 300, 300);
    table->setDataSource(&rows);
    table->reloadData();
    window->show();
    tqUiDrain();
    table->scrollRowToTop(500);
    // Moves 10 pixels into row 500, so the test also covers a first row that is partly hidden.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->value() + 10);
    tqUiDrain();
    TqTableCellView* cell = table->viewAt(501);
    ASSERT_NE(cell, nullptr);
    // Drops the requests made while the table was first laid out.
    rows.asked.clear();

    rows.scale = 2;
    table->noteHeightOfAllRowsChanged();
    EXPECT_EQ(table->rowsInView().first, 500);
    // The heights above have doubled in the source, yet row 500 keeps its place on screen instead
    // of the offset keeping its value.
    EXPECT_EQ(table->rectOfRow(500).top(), -10);
    EXPECT_EQ(table->rectOfRow(501).height(), 60);
    EXPECT_EQ(table->viewAt(501), cell) << "the views stay";
    EXPECT_LT(rows.asked.size(), 30u);
    // The rows not asked again are counted as stale. Of the 1000 rows, more than 900 are left for
    // later.
    EXPECT_GT(table->staleRowCount(), 900);

    // A row far away is asked when it is scrolled to.
    table->scrollRowToTop(0);
    EXPECT_EQ(table->rectOfRow(0).top(), 0);
    // Now that row 0 is in view it has its new height of 2 * 30 = 60, and row 1 starts right below
    // it.
    EXPECT_EQ(table->rectOfRow(0).height(), 60);
    EXPECT_EQ(table->rectOfRow(1).top(), 60);
}

TEST(TqTableViewTest, AListThatKeepsItsBottomShowsItThroughResizesAndTallerRows) {
    TableViewFixture fixture(50);  // 1,500 high in 300
    fixture.table->setKeepsBottom(true);
    fixture.table->scrollRowToBottom(49);
    const auto bottomShown = [&fixture] {
        // The last pixel of row 49 has to be the last pixel of the viewport, whatever height the
        // viewport has by then.
        return fixture.table->rectOfRow(49).bottom() == fixture.table->viewport()->height() - 1;
    };
    ASSERT_TRUE(bottomShown());
    fixture.table->resize(300, 200);
    tqUiDrain();
    EXPECT_TRUE(bottomShown());
    fixture.rows.heights.assign(50, 45);
    // The rows announced here lie far above the view and are 15 taller each, so the offset has to
    // grow for the last row to stay at the bottom.
    fixture.table->noteHeightOfRowsChanged({10, 20, 30});
    EXPECT_TRUE(bottomShown());

    // Without it, the first row in view stays.
    TableViewFixture plain(50);
    plain.table->scrollRowToBottom(49);
    const int first = plain.table->rowsInView().first;
    const int top = plain.table->rectOfRow(first).top();
    plain.table->resize(300, 200);
    tqUiDrain();
    // At offset 1200 the first row in view is row 40. It keeps its top when the view shrinks to
    // 200, so the rows at the lower end drop out of sight.
    EXPECT_EQ(plain.table->rectOfRow(first).top(), top);
}
