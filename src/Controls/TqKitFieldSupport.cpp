/*
 * Paints text in up to two passes, the offset shadow first so that the text covers it, and leaves
 * the painter's state as it was; a fully transparent shadow is skipped.
 */
#include "Controls/TqKitFieldSupport.h"

#include <QtGui/QPainter>

namespace tq {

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
