#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <map>
#include <set>
#include <vector>

#include "UI/Chat/Table/TqMessageListView.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// A row widget that knows the message it was made for.
class RowCell : public TqTableCellView {
public:
    explicit RowCell(int id) : id(id) {}
    const int id;
};

// 10,000 messages of mixed heights; every widget request makes a new cell.
class Rows : public TqMessageRowSource {
public:
    std::vector<int> ids;
    std::vector<int> heights;
    int made = 0;
    int nextId = 0;

    explicit Rows(int count) {
        for (int i = 0; i < count; ++i) {
            append(heightFor(i));
        }
    }
    static int heightFor(int i) { return 40 + (i * 37) % 121; }
    void append(int height) {
        ids.push_back(nextId++);
        heights.push_back(height);
    }

    int numberOfRows() override { return static_cast<int>(ids.size()); }
    int heightOfRow(int row) override { return heights[static_cast<std::size_t>(row)]; }
    TqTableCellView* makeViewForRow(int row) override {
        ++made;
        return new RowCell(ids[static_cast<std::size_t>(row)]);
    }

    // The rows whose span meets [from, to), worked out from the heights.
    std::set<int> idsBetween(int from, int to) const {
        std::set<int> found;
        int top = 0;
        for (std::size_t i = 0; i < heights.size(); ++i) {
            if (top < to && top + heights[i] > from) {
                found.insert(ids[i]);
            }
            top += heights[i];
        }
        return found;
    }
    int topOf(int row) const {
        int top = 0;
        for (int i = 0; i < row; ++i) {
            top += heights[static_cast<std::size_t>(i)];
        }
        return top;
    }
};

struct Fixture {
    Rows rows{10000};
    TqMessageListView list;

    Fixture() {
        list.resize(400, 600);
        list.setRowSource(&rows);
        list.show();
        list.reloadData();
        settle();
    }
    // Deleted widgets go only once the loop runs.
    static void settle() {
        tqUiDrain();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::map<int, RowCell*> cells() const {
        std::map<int, RowCell*> found;
        for (auto* cell : list.viewport()->findChildren<RowCell*>()) {
            found.emplace(cell->id, cell);
        }
        return found;
    }
    std::set<int> idsWithWidgets() const {
        std::set<int> found;
        for (const auto& [id, cell] : cells()) {
            found.insert(id);
        }
        return found;
    }
    int offset() const { return list.verticalScrollBar()->value(); }
};

TEST(TqMessageListView, OnlyTheRowsInViewAndTheMarginHaveWidgets) {
    Fixture f;
    const int margin = TqTableView::kMargin;
    const int height = f.list.viewport()->height();
    EXPECT_EQ(f.idsWithWidgets(), f.rows.idsBetween(0, height + margin));
    for (const int row : {5000, 9990, 17}) {
        SCOPED_TRACE(row);
        f.list.scrollRowToTop(row);
        Fixture::settle();
        const int top = f.offset();
        EXPECT_EQ(f.idsWithWidgets(), f.rows.idsBetween(top - margin, top + height + margin));
        EXPECT_LT(f.cells().size(), 30u);
    }
    // The content is as tall as the rows.
    EXPECT_EQ(f.list.contentHeight(), f.rows.topOf(10000));
}

TEST(TqMessageListView, ARowScrolledOutAndBackGetsANewWidget) {
    Fixture f;
    QPointer<RowCell> first = f.cells().at(0);
    f.list.scrollRowToTop(3000);
    Fixture::settle();
    EXPECT_TRUE(first.isNull());
    const int made = f.rows.made;
    f.list.scrollRowToTop(0);
    Fixture::settle();
    ASSERT_TRUE(f.cells().count(0));
    EXPECT_GT(f.rows.made, made);
    // What the list holds is what it shows: a row's widget is asked for
    // without making one.
    EXPECT_EQ(f.list.viewAt(0), f.cells().at(0));
    EXPECT_EQ(f.list.viewAt(5000), nullptr);
}

TEST(TqMessageListView, APageInsertedAboveKeepsTheFirstVisibleRowInPlace) {
    for (const int start : {0, 5000}) {
        SCOPED_TRACE(start);
        Fixture f;
        f.list.scrollRowToTop(start);
        f.list.verticalScrollBar()->setValue(f.offset() + 7);  // part of the row above the top
        Fixture::settle();
        const int firstVisible = f.list.rowsInView().first;
        const QRect before = f.list.rectOfRow(firstVisible);
        const auto widgetsBefore = f.cells();
        const int made = f.rows.made;

        // A page of older messages loads above.
        std::vector<int> ids;
        std::vector<int> heights;
        for (int i = 0; i < 20; ++i) {
            ids.push_back(f.rows.nextId++);
            heights.push_back(90 + i);
        }
        f.rows.ids.insert(f.rows.ids.begin(), ids.begin(), ids.end());
        f.rows.heights.insert(f.rows.heights.begin(), heights.begin(), heights.end());
        f.list.insertRows(0, 20);
        Fixture::settle();

        EXPECT_EQ(f.list.rectOfRow(firstVisible + 20), before);
        EXPECT_EQ(f.list.rowsInView().first, firstVisible + 20);
        // Nothing on screen was rebuilt; new widgets went only to inserted
        // rows that came within the margin above.
        const auto after = f.cells();
        for (const auto& [id, cell] : widgetsBefore) {
            EXPECT_EQ(after.at(id), cell) << id;
        }
        for (const auto& [id, cell] : after) {
            EXPECT_TRUE(widgetsBefore.count(id) || id >= 10000) << id;
        }
        EXPECT_EQ(f.rows.made - made, static_cast<int>(after.size() - widgetsBefore.size()));
    }
}

TEST(TqMessageListView, AHeightChangeAboveTheViewMovesNothingVisible) {
    Fixture f;
    f.list.scrollRowToTop(400);
    Fixture::settle();
    const auto [first, last] = f.list.rowsInView();
    std::vector<QRect> before;
    for (int row = first; row <= last; ++row) {
        before.push_back(f.list.rectOfRow(row));
    }
    const auto widgetsBefore = f.cells();
    f.rows.heights[10] += 300;  // a picture above loaded
    f.list.noteHeightOfRowsChanged({10});
    Fixture::settle();
    for (int row = first; row <= last; ++row) {
        EXPECT_EQ(f.list.rectOfRow(row), before[static_cast<std::size_t>(row - first)]);
    }
    EXPECT_EQ(f.cells(), widgetsBefore);
    EXPECT_EQ(f.list.contentHeight(), f.rows.topOf(10000));
    // A row in view that grows pushes the rows below it, nothing above.
    f.rows.heights[static_cast<std::size_t>(first + 1)] += 50;
    f.list.noteHeightOfRowsChanged({first + 1});
    EXPECT_EQ(f.list.rectOfRow(first), before[0]);
    EXPECT_EQ(f.list.rectOfRow(first + 2).top(), before[2].top() + 50);
}

TEST(TqMessageListView, ScrollsARowToTheTopAndToTheBottomTheClosingRowIncluded) {
    Fixture f;
    const int height = f.list.viewport()->height();
    f.list.scrollRowToTop(1234);
    EXPECT_EQ(f.list.rectOfRow(1234).top(), 0);
    EXPECT_EQ(f.offset(), f.rows.topOf(1234));
    f.list.scrollRowToBottom(1234);
    EXPECT_EQ(f.list.rectOfRow(1234).bottom() + 1, height);

    // The closing row: the list's end is the last row's bottom.
    f.list.scrollToEnd();
    Fixture::settle();
    EXPECT_EQ(f.list.rectOfRow(9999).bottom() + 1, height);
    EXPECT_EQ(f.list.rowsInView().second, 9999);
    EXPECT_EQ(f.list.rowAt(QPoint(5, height - 1)), 9999);
    EXPECT_TRUE(f.idsWithWidgets().count(9999));
    // Rows can only go as far up as the content reaches.
    f.list.scrollRowToTop(9999);
    EXPECT_EQ(f.list.rectOfRow(9999).bottom() + 1, height);
}

TEST(TqMessageListView, RemovedAndMovedRowsLeaveTheOtherWidgetsAlone) {
    Fixture f;
    const auto before = f.cells();
    const int made = f.rows.made;
    // Row 2 goes (a revoked message).
    const int gone = f.rows.ids[2];
    f.rows.ids.erase(f.rows.ids.begin() + 2);
    f.rows.heights.erase(f.rows.heights.begin() + 2);
    f.list.removeRows(2, 1);
    Fixture::settle();
    auto after = f.cells();
    EXPECT_FALSE(after.count(gone));
    EXPECT_EQ(after.at(f.rows.ids[1]), before.at(f.rows.ids[1]));
    EXPECT_EQ(after.at(f.rows.ids[2]), before.at(f.rows.ids[2]));
    EXPECT_EQ(f.list.rectOfRow(2).top(), f.rows.topOf(2));

    // Row 1 moves to 4 (a resent message): its widget goes with it.
    RowCell* moving = after.at(f.rows.ids[1]);
    const int id = f.rows.ids[1];
    const int height = f.rows.heights[1];
    f.rows.ids.erase(f.rows.ids.begin() + 1);
    f.rows.heights.erase(f.rows.heights.begin() + 1);
    f.rows.ids.insert(f.rows.ids.begin() + 4, id);
    f.rows.heights.insert(f.rows.heights.begin() + 4, height);
    f.list.moveRow(1, 4);
    Fixture::settle();
    EXPECT_EQ(f.list.viewAt(4), moving);
    EXPECT_EQ(moving->geometry(), f.list.rectOfRow(4));
    EXPECT_EQ(f.list.rectOfRow(4).top(), f.rows.topOf(4));
    // No row that kept its widget through both changes was rebuilt: new
    // widgets went only to rows that came into view at the bottom.
    for (const auto& [rowId, cell] : f.cells()) {
        if (before.count(rowId)) {
            EXPECT_EQ(cell, before.at(rowId)) << rowId;
        }
    }
    EXPECT_LE(f.rows.made - made, 3);
}

TEST(TqMessageListView, ReportsEveryWheelStepAndTheEnds) {
    Fixture f;
    std::vector<std::string> seen;
    QObject::connect(&f.list, &TqTableView::wheelScrolledVertically,
                     [&seen](bool up) { seen.push_back(up ? "up" : "down"); });
    QObject::connect(&f.list, &TqTableView::wheelScrolledToTop, [&seen] { seen.push_back("top"); });
    QObject::connect(&f.list, &TqTableView::wheelScrolledToBottom,
                     [&seen] { seen.push_back("bottom"); });
    auto wheel = [&f](int dy) {
        const QPointF at(50, 50);
        QWheelEvent event(at, f.list.viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.list.viewport(), &event);
    };
    wheel(120);  // already at the top
    wheel(-120);
    f.list.scrollToEnd();
    wheel(-120);
    EXPECT_EQ(seen, (std::vector<std::string>{"up", "top", "down", "down", "bottom"}));
}

}  // namespace
