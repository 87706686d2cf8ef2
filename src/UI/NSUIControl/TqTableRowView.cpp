/*
 * Fills the background of a selected row and stays hidden otherwise. Visibility is derived in
 * showIfDrawing() from selection, colour, row index and parent; a change of parent alone does not
 * re-evaluate it, so the parent is set before the others.
 */
#include "UI/NSUIControl/TqTableRowView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

TqTableRowView::TqTableRowView(QWidget* parent) : QWidget(parent) {
    setIdentifier(QString::fromLatin1(kIdentifier));
}

TqTableRowView::~TqTableRowView() = default;

void TqTableRowView::setSelectedBackgroundColor(std::optional<QColor> color) {
    selectedColor_ = std::move(color);
    showIfDrawing();
}

void TqTableRowView::setSelected(bool selected) {
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    showIfDrawing();
    update();
}

void TqTableRowView::setRowIndex(int row) {
    const bool placedBefore = row_ >= 0;
    row_ = row;
    // Only crossing -1 matters: going from -1 to 4 re-evaluates visibility, while 4 to 7 cannot
    // change it.
    if (placedBefore != (row >= 0)) {
        showIfDrawing();
    }
}

bool TqTableRowView::drawsSelection() const {
    // An unset colour counts as drawing, because paintEvent() then falls back to the palette.
    return selected_ && (!selectedColor_ || selectedColor_->alpha() != 0);
}

void TqTableRowView::showIfDrawing() {
    // Never shown outside a parent: it would become a window of its own.
    // Hidden explicitly, so that showing its parent does not show it.
    const bool shown = row_ >= 0 && parentWidget() != nullptr && drawsSelection();
    // A new widget already reports isHidden(), so the comparison alone would skip the first
    // setVisible(false); the attribute test forces that call.
    if (shown == isHidden() || !testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        setVisible(shown);
    }
}

void TqTableRowView::paintEvent(QPaintEvent* event) {
    if (!selected_) {
        return;
    }
    const QColor fill =
        selectedColor_.value_or(palette().color(QPalette::Inactive, QPalette::Highlight));
    if (fill.alpha() == 0) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(event->rect(), fill);
}

#include "moc_TqTableRowView.cpp"
