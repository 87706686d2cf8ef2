/*
 * Fills just the exposed rectangle of a plain widget with an optional colour, and paints nothing
 * extra while none is set.
 */
#include "UI/NSUIControl/TqBackgroundColorView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

TqBackgroundColorView::TqBackgroundColorView(QWidget* parent) : QWidget(parent) {}

void TqBackgroundColorView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (backgroundColor_) {
        QPainter painter(this);
        painter.fillRect(event->rect(), *backgroundColor_);
    }
}

#include "moc_TqBackgroundColorView.cpp"
