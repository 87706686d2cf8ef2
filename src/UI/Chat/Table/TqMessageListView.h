#pragma once

#include "UI/NSUIControl/TqTableView.h"

// The rows a message list shows: how many, each row's height (from the
// row's own cache: it is asked for every row at a reload), and a new widget
// for a row that comes into view.
class TqMessageRowSource {
public:
    virtual ~TqMessageRowSource() = default;

    virtual int numberOfRows() = 0;
    virtual int heightOfRow(int row) = 0;
    // A new widget for the row (a bubble); the list owns it from here and
    // deletes it once the row leaves the view. Null shows nothing there.
    virtual TqTableCellView* makeViewForRow(int row) = 0;
};

// The view of a message table: the kit's table (rows as real widgets, made
// only for the rows in view and a margin, positions from prefix sums of the
// heights, rows inserted above the first visible row keeping it in place)
// over a row source whose widgets are never reused for another row: every
// row that comes into view gets a new widget from the source, since a
// bubble is built for its one message. Widgets of rows that leave the view
// are deleted. A list that shows its last row keeps showing it through
// resizes and height changes (setKeepsBottom).
//
// The kit table's signals serve the message table model: widthChanged (the
// rows are measured again: those with views at once, keeping their
// widgets, the others as they come near the view), wheelScrolledToTop and wheelScrolledToBottom
// (load older or newer pages) and wheelScrolledVertically (every step, up
// or down), rowClicked, rowRightClicked and dragStarted. Its row
// operations (insertRows, removeRows, moveRow, noteHeightOfRowsChanged,
// scrollRowToTop, scrollRowToBottom, rowsInView, rowAt, viewAt) work on the
// row source's indexes.
class TqMessageListView : public TqTableView, private TqTableViewDataSource {
    Q_OBJECT

public:
    explicit TqMessageListView(QWidget* parent = nullptr);
    ~TqMessageListView() override;

    using TqTableView::numberOfRows;

    TqMessageRowSource* rowSource() const { return rowSource_; }
    // Not owned; the list asks nothing of it until reloadData().
    void setRowSource(TqMessageRowSource* source);

    // Scrolls the closing row's bottom to the view's bottom.
    void scrollToEnd();

private:
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    // Message rows show no selection: a press on a row only starts a click,
    // a drag or the selection rectangle.
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;

    TqMessageRowSource* rowSource_ = nullptr;
};
