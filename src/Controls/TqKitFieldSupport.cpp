#include "Controls/TqKitFieldSupport.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace tq {

namespace {

// Where the pointer is, for fields whose tracking is on. Pointer positions
// of presses, moves and releases tell it as well as entries and exits do,
// and go on telling it while the button is held and the pointer is outside.
void syncInside(TqKitFieldTracker& tracker, const QWidget& widget, const QMouseEvent& event) {
    tracker.pointerInside(widget.rect().contains(event.position().toPoint()));
}

}  // namespace

void fieldMousePress(TqKitFieldTracker& tracker, const QWidget& widget, const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton && event.button() != Qt::RightButton) {
        return;
    }
    syncInside(tracker, widget, event);
    tracker.press(1);
}

void fieldMouseDoubleClick(TqKitFieldTracker& tracker, const QWidget& widget,
                           const QMouseEvent& event) {
    // Qt sends the second press of a double click as a press and then as
    // this event: the press already went out, only its count grows.
    if (event.button() != Qt::LeftButton && event.button() != Qt::RightButton) {
        return;
    }
    syncInside(tracker, widget, event);
    tracker.setClickCount(2);
}

void fieldMouseMove(TqKitFieldTracker& tracker, const QWidget& widget, const QMouseEvent& event) {
    syncInside(tracker, widget, event);
}

void fieldMouseRelease(TqKitFieldTracker& tracker, const QWidget& widget,
                       const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton && event.button() != Qt::RightButton) {
        return;
    }
    syncInside(tracker, widget, event);
    tracker.release(event.button() == Qt::LeftButton);
}

void drawShadowedText(QPainter& painter, const QRectF& box, int flags, const QString& text,
                      const QColor& color, const std::optional<TqKitShadow>& shadow) {
    painter.save();
    if (shadow && shadow->color.alpha() > 0) {
        painter.setPen(shadow->color);
        painter.drawText(box.translated(shadow->offset), flags, text);
    }
    painter.setPen(color);
    painter.drawText(box, flags, text);
    painter.restore();
}

}  // namespace tq
