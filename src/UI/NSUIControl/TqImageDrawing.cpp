/*
 * Works out where a picture fits inside a rectangle and paints it there.
 */
#include "UI/NSUIControl/TqImageDrawing.h"

#include <QtGui/QPainter>

namespace tq {

QRectF centredImageRect(const QRectF& bounds, const QImage& image) {
    QSizeF size = image.deviceIndependentSize();
    if (size.width() > bounds.width() || size.height() > bounds.height()) {
        // A 200 x 100 picture in 100 x 100 bounds becomes 100 x 50 and then sits 25 below the top;
        // smaller pictures are not enlarged.
        size.scale(bounds.size(), Qt::KeepAspectRatio);
    }
    return {QPointF(bounds.x() + (bounds.width() - size.width()) / 2,
                    bounds.y() + (bounds.height() - size.height()) / 2),
            size};
}

void drawImageCentred(QPainter& painter, const QRectF& bounds, const QImage& image) {
    if (image.isNull()) {
        return;
    }
    // Keeps the smoothing hint from leaking into the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(centredImageRect(bounds, image), image);
    painter.restore();
}

}  // namespace tq
