/*
 * Row numbers are not stored: they are found by walking indexBelow from the first index under the
 * root, so a lookup costs time in proportion to the rows it passes. Mouse presses and arrow keys
 * change the selection, then the old and new rows are repainted, which is why the old row number
 * is read before each change. Clicks and Return end in reportClick, which hands the delegate the
 * item and its row.
 */
#include "Controls/TqOutlineView.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

TqOutlineView::TqOutlineView(QWidget* parent) : QTreeView(parent) {
    // The rows draw the selected state themselves; the tree paints none.
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, Qt::transparent);
    colours.setColor(QPalette::HighlightedText, colours.color(QPalette::Text));
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    viewport()->setAutoFillBackground(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // selectedRow asks for rows selected across all columns, so a selection must take whole rows.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
}

int TqOutlineView::numberOfRows() const {
    int rows = 0;
    for (QModelIndex at = itemAtRow(0); at.isValid(); at = indexBelow(at)) {
        ++rows;
    }
    return rows;
}

QModelIndex TqOutlineView::itemAtRow(int row) const {
    if (model() == nullptr || row < 0 || model()->rowCount(rootIndex()) == 0) {
        return {};
    }
    QModelIndex at = model()->index(0, 0, rootIndex());
    for (int i = 0; i < row && at.isValid(); ++i) {
        // Past the last shown row indexBelow is invalid and ends the loop: with 3 rows, row 5
        // gives an invalid index.
        at = indexBelow(at);
    }
    return at;
}

int TqOutlineView::rowForItem(const QModelIndex& item) const {
    if (!item.isValid() || model() == nullptr || model()->rowCount(rootIndex()) == 0) {
        return -1;
    }
    // The walk visits column 0 only, so an item of another column is moved there first. An item
    // under a collapsed parent is not met and gives -1.
    const QModelIndex wanted = item.siblingAtColumn(0);
    int row = 0;
    for (QModelIndex at = model()->index(0, 0, rootIndex()); at.isValid(); at = indexBelow(at)) {
        if (at == wanted) {
            return row;
        }
        ++row;
    }
    return -1;
}

int TqOutlineView::selectedRow() const {
    if (selectionModel() == nullptr) {
        return -1;
    }
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rowForItem(rows.first());
}

void TqOutlineView::selectRowIndex(int row) {
    const int previous = selectedRow();
    const QModelIndex item = itemAtRow(row);
    if (!item.isValid() || selectionModel() == nullptr) {
        return;
    }
    selectionModel()->setCurrentIndex(
        item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    updateRowViewWithOldSelect(previous);
    scrollTo(item);
}

void TqOutlineView::updateRowViewWithOldSelect(int previous) {
    const int selected = selectedRow();
    if (previous == selected) {
        return;
    }
    // A row of -1 (no selection) gives an invalid item and is skipped.
    for (const int row : {previous, selected}) {
        const QModelIndex item = itemAtRow(row);
        if (item.isValid()) {
            const QRect shown = visualRect(item);
            viewport()->update(QRect(0, shown.y(), viewport()->width(), shown.height()));
        }
    }
}

void TqOutlineView::reportClick(int row) {
    if (delegate_ != nullptr && row >= 0) {
        delegate_->outlineViewClickItem(*this, itemAtRow(row), row);
    }
}

void TqOutlineView::mousePressEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();  // a click on no row keeps the selection
        return;
    }
    const int previous = selectedRow();
    QTreeView::mousePressEvent(event);
    updateRowViewWithOldSelect(previous);
    // The row is read again after the base class has handled the press, so the delegate hears of
    // the new selection.
    if (event->button() == Qt::LeftButton) {
        reportClick(selectedRow());
    }
}

void TqOutlineView::keyPressEvent(QKeyEvent* event) {
    const int selected = selectedRow();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            reportClick(selected);
            event->accept();
            return;
        case Qt::Key_Down: {
            // Without a selection the key goes to row 0. On the last of 3 rows `below` is 3, so
            // the selection stays, yet the key counts as handled.
            const int below = selected < 0 ? 0 : selected + 1;
            if (below < numberOfRows()) {
                selectRowIndex(below);
            }
            event->accept();
            return;
        }
        case Qt::Key_Up:
            if (selected != 0) {
                const int above = selected < 0 ? 0 : selected - 1;
                if (above < numberOfRows()) {
                    selectRowIndex(above);
                }
            }
            event->accept();
            return;
        default:
            QTreeView::keyPressEvent(event);
    }
}

#include "moc_TqOutlineView.cpp"
