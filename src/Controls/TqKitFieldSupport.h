#pragma once

#include <QtCore/QPointF>
#include <QtGui/QColor>

#include <optional>

#include "Controls/TqKitFieldTracker.h"

class QEnterEvent;
class QFont;
class QMouseEvent;
class QPainter;
class QRectF;
class QString;
class QWidget;

// A text shadow: the text drawn again in `color`, `offset` away (y down),
// under the text.
struct TqKitShadow {
    QColor color;
    QPointF offset;

    friend bool operator==(const TqKitShadow&, const TqKitShadow&) = default;
};

namespace tq {

// The Qt side of TqKitFieldTracker, the same for every kit field and label:
// call each from the widget's handler of that event, after the base class.
void fieldMousePress(TqKitFieldTracker& tracker, const QWidget& widget, const QMouseEvent& event);
void fieldMouseDoubleClick(TqKitFieldTracker& tracker, const QWidget& widget,
                           const QMouseEvent& event);
void fieldMouseMove(TqKitFieldTracker& tracker, const QWidget& widget, const QMouseEvent& event);
void fieldMouseRelease(TqKitFieldTracker& tracker, const QWidget& widget, const QMouseEvent& event);

// Draws `text` into `box` with `flags`, its shadow first when there is one.
void drawShadowedText(QPainter& painter, const QRectF& box, int flags, const QString& text,
                      const QColor& color, const std::optional<TqKitShadow>& shadow);

}  // namespace tq
