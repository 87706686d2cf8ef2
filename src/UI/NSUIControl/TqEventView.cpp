/*
 * Paints an optional flat colour and sorts mouse presses by button: left ones go to the delegate,
 * right ones end here, others take QWidget's default path.
 */
#include "UI/NSUIControl/TqEventView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

TqEventView::TqEventView(QWidget* parent) : QWidget(parent) {}

void TqEventView::setBackgroundColor(std::optional<QColor> color) {
    backgroundColor_ = std::move(color);
    update();
}

void TqEventView::paintEvent(QPaintEvent* event) {
    if (backgroundColor_) {
        QPainter painter(this);
        painter.fillRect(event->rect(), *backgroundColor_);
    }
}

void TqEventView::mousePressEvent(QMouseEvent* event) {
    switch (event->button()) {
        case Qt::LeftButton:
            // Accepted even without a delegate, so the press does not reach the parent widget.
            event->accept();
            if (delegate_) {
                delegate_->viewMouseDown(event);
            }
            break;
        case Qt::RightButton:
            event->accept();
            break;
        default:
            // QWidget's handler ignores the press, which lets it travel on to the parent.
            QWidget::mousePressEvent(event);
            break;
    }
}

#include "moc_TqEventView.cpp"
