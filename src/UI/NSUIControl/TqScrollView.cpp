/*
 * Passes the wheel event to the scroll area first and then tells the delegate about it, so the
 * position tested here is the one after the step.
 */
#include "UI/NSUIControl/TqScrollView.h"

#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

TqScrollView::TqScrollView(QWidget* parent) : QScrollArea(parent) {}

void TqScrollView::wheelEvent(QWheelEvent* event) {
    QScrollArea::wheelEvent(event);
    if (!tqdelegate_) {
        return;
    }
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    const QScrollBar* bar = verticalScrollBar();
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && delta.y() != 0) {
        // Where the scroller stands, 0 at the top and 1 at the bottom; 0
        // for content that does not scroll.
        const int range = bar->maximum() - bar->minimum();
        const double position = range > 0 ? double(bar->value() - bar->minimum()) / range : 0.0;
        // With a range of 400 and a value of 100 the position is 0.25 and neither end is reported.
        // Content that does not scroll has position 0.0, so it reports the top on a step up and
        // the bottom on a step down.
        if (delta.y() > 0 && position == 0.0) {
            tqdelegate_->scrollToTop();
        } else if (delta.y() < 0 && (position >= 1.0 || position == 0.0)) {
            tqdelegate_->scrollToBottom();
        }
        tqdelegate_->vertScrollChange(delta.y() > 0);
    }
    if (delta.x() != 0) {
        tqdelegate_->horzScrollChange(delta.x() > 0);
    }
}

#include "moc_TqScrollView.cpp"
