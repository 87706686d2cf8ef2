#include "Controls/TqPaintCache.h"

#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include <cmath>

namespace {

bool g_keeping = true;

// The format of the surface the painter draws into when the cached pixels
// can stand for the drawing there, else Format_Invalid.
QImage::Format cacheableFormat(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) {
        return QImage::Format_Invalid;
    }
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return QImage::Format_Invalid;
    }
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::round(transform.dx()) ||
        transform.dy() != std::round(transform.dy())) {
        return QImage::Format_Invalid;
    }
    const auto& image = static_cast<const QImage&>(*device);
    if (image.devicePixelRatio() != 1.0 || image.depth() != 32) {
        return QImage::Format_Invalid;
    }
    return image.format();
}

// Blending a transparent image over the surface equals drawing there only
// on premultiplied pixels.
bool blendable(QImage::Format format) { return format == QImage::Format_ARGB32_Premultiplied; }

}  // namespace

void TqPaintCache::paint(QPainter& painter, QSize size, bool opaque,
                         const std::function<void(QPainter&)>& draw) {
    const QImage::Format format = g_keeping ? cacheableFormat(painter) : QImage::Format_Invalid;
    if (format == QImage::Format_Invalid || size.isEmpty() || (!opaque && !blendable(format))) {
        draw(painter);
        return;
    }
    if (pixels_.size() != size || pixels_.format() != format) {
        pixels_ = QImage(size, format);
        if (!opaque) {
            pixels_.fill(Qt::transparent);
        }
        QPainter onPixels(&pixels_);
        draw(onPixels);
    }
    if (opaque) {
        // Every pixel is opaque: a copy, whatever lies below.
        const QPainter::CompositionMode mode = painter.compositionMode();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), pixels_);
        painter.setCompositionMode(mode);
    } else {
        painter.drawImage(QPoint(0, 0), pixels_);
    }
}

void TqPaintCache::setKeepingPixels(bool keeping) { g_keeping = keeping; }
