#include "UI/Chat/Table/TqMessageListView.h"

TqMessageListView::TqMessageListView(QWidget* parent) : TqTableView(parent) {
    setReusesCells(false);
    // A pane that shows its newest message keeps it in view when the
    // window is resized or a row grows.
    setKeepsBottom(true);
    setDataSource(this);
}

TqMessageListView::~TqMessageListView() {
    // The table must not ask this object (half gone) for anything more.
    setDataSource(nullptr);
}

void TqMessageListView::setRowSource(TqMessageRowSource* source) {
    rowSource_ = source;
    // Empties the list: the previous source's widgets go.
    setDataSource(this);
}

void TqMessageListView::scrollToEnd() { scrollRowToBottom(TqTableView::numberOfRows() - 1); }

int TqMessageListView::numberOfRows(TqTableView& /*table*/) {
    return rowSource_ != nullptr ? rowSource_->numberOfRows() : 0;
}

int TqMessageListView::heightOfRow(TqTableView& /*table*/, int row) {
    return rowSource_ != nullptr ? rowSource_->heightOfRow(row) : 0;
}

TqTableCellView* TqMessageListView::viewForRow(TqTableView& /*table*/, int row) {
    return rowSource_ != nullptr ? rowSource_->makeViewForRow(row) : nullptr;
}

TqTableRowView* TqMessageListView::rowViewForRow(TqTableView& table, int /*row*/) {
    auto* rowView = table.makeRowView<TqTableRowView>(QStringLiteral("MessageRow"));
    rowView->setSelectedBackgroundColor(QColor(Qt::transparent));
    return rowView;
}

#include "moc_TqMessageListView.cpp"
