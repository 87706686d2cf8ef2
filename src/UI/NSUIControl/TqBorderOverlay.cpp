/*
 * Strokes a rounded line just inside a widget's edge from a child laid over it. The constructor
 * covers the owner, which must not be null, and installs an event filter on it; the filter then
 * keeps the overlay's size and its place on top in step with the owner.
 */
#include "UI/NSUIControl/TqBorderOverlay.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

TqBorderOverlay::TqBorderOverlay(QWidget* owner, const QColor& color, qreal width,
                                 qreal cornerRadius)
    : QWidget(owner), color_(color), width_(width), radius_(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(owner->rect());
    owner->installEventFilter(this);
    raise();
}

bool TqBorderOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded) {
            // Stays above children added later.
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TqBorderOverlay::paintEvent(QPaintEvent*) {
    if (width_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, width_));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path: a width of 2 moves the path in by 1, so the line covers the
    // outermost 2 points unclipped.
    const qreal inset = width_ / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_,
                            radius_);
}

namespace tq {

TqBorderOverlay* addBorder(QWidget* owner, const QColor& color, qreal width, qreal cornerRadius) {
    return new TqBorderOverlay(owner, color, width, cornerRadius);
}

}  // namespace tq

#include "moc_TqBorderOverlay.cpp"
