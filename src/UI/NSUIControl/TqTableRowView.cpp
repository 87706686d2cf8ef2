#include "UI/NSUIControl/TqTableRowView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

TqTableRowView::TqTableRowView(QWidget* parent) : QWidget(parent) {
    setIdentifier(QString::fromLatin1(kIdentifier));
}

TqTableRowView::~TqTableRowView() = default;

void TqTableRowView::setSelected(bool selected) {
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    update();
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
