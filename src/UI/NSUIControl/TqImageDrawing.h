#pragma once

#include <QtCore/QRectF>
#include <QtGui/QImage>

class QPainter;

namespace tq {

// Where a picture shows in `bounds`: centred at its own (device-independent)
// size, scaled down keeping its shape when it is larger.
QRectF centredImageRect(const QRectF& bounds, const QImage& image);

// Draws the picture there, smoothly; nothing for an empty picture.
void drawImageCentred(QPainter& painter, const QRectF& bounds, const QImage& image);

}  // namespace tq
