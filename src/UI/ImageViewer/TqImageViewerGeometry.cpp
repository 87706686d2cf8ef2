/*
 * Plain arithmetic on the sizes and points handed in, with no state kept between calls. The window
 * frame is worked out in doubles and rounded once at the end. The two decode sizes build on each
 * other: decodeSize scales for the zoom, then gives way to fullDecodeSize when its own result has
 * more pixels.
 */
#include "UI/ImageViewer/TqImageViewerGeometry.h"

#include <algorithm>
#include <cmath>

namespace tq::imageviewer {

QRect suitableWindowFrame(QSize picture, const QRect& screen) {
    const double w = picture.width();
    const double h = picture.height();
    const double ratio = h > 0 ? static_cast<float>(w / h) : 1.0;
    const double maxW = 0.9 * screen.width();
    const double maxH = 0.9 * screen.height();
    double width = w;
    double height = h;
    // One side too large: it takes its limit and the other follows the ratio. On a 1000 × 1000
    // screen an 800 × 1800 picture becomes 400 × 900, which the minimum below widens to 600 × 900.
    if (w <= maxW && h > maxH) {
        width = ratio * maxH;
        height = maxH;
    } else if (h <= maxH && w > maxW) {
        width = maxW;
        height = maxW / ratio;
    }
    width = std::max<double>(width, kMinWindowSize.width());
    height = std::max<double>(height, kMinWindowSize.height());
    // This comes after the minimum and replaces its result, so a side can end below it: 9000 ×
    // 1000 on a 1000 × 1000 screen gives 900 × 100.
    if (w > maxW && h > maxH && screen.width() > 0 && screen.height() > 0) {
        // Too large both ways: the side that passes its limit by more takes it.
        if (width / screen.width() > height / screen.height()) {
            width = maxW;
            height = maxW / ratio;
        } else {
            width = ratio * maxH;
            height = maxH;
        }
    }
    const QSize size(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    // Centred on the window's own screen, wherever that screen lies.
    const QPoint origin(screen.x() + (screen.width() - size.width()) / 2,
                        screen.y() + (screen.height() - size.height()) / 2);
    return {origin, size};
}

QString titleText(const std::string& title, QSize size) {
    const QString name = QString::fromStdString(title);
    if (size.width() > 0 || size.height() > 0) {
        return QStringLiteral("%1 %2*%3").arg(name).arg(size.width()).arg(size.height());
    }
    return name;
}

bool inBarBands(QPoint point, QSize size) {
    return point.y() < kTopBand || point.y() >= size.height() - kBottomBand;
}

bool inTopBand(QPoint point) { return point.y() < kTopBand; }

QSize decodeSize(QSize picture, double factor, qreal scale) {
    if (picture.isEmpty()) {
        return {};
    }
    // Capped at 1, so nothing is decoded larger than it is stored: factor 0.25 at scale 2 asks for
    // half of each side.
    const double along = std::min(1.0, factor * scale);
    QSize size(std::max(1, static_cast<int>(std::lround(picture.width() * along))),
               std::max(1, static_cast<int>(std::lround(picture.height() * along))));
    size = size.boundedTo(picture);
    const QSize full = fullDecodeSize(picture);
    return static_cast<qint64>(size.width()) * size.height() >
                   static_cast<qint64>(full.width()) * full.height()
               ? full
               : size;
}

QSize fullDecodeSize(QSize picture) {
    const qint64 pixels = static_cast<qint64>(picture.width()) * picture.height();
    if (picture.isEmpty() || pixels <= kMaxDecodedPixels) {
        return picture;
    }
    // A fraction of eighths: what a JPEG decodes to directly, so that no
    // larger frame is made on the way (the allocation limit holds for it).
    for (int eighths = 7; eighths >= 1; --eighths) {
        // Rounded up, so that no side becomes 0: four eighths of 1001 is 501.
        const QSize size((picture.width() * eighths + 7) / 8, (picture.height() * eighths + 7) / 8);
        if (static_cast<qint64>(size.width()) * size.height() <= kMaxDecodedPixels) {
            return size;
        }
    }
    // One eighth of each side is 1/64 of the pixels, which is where the 64 in kMaxHeaderPixels
    // fits; decodePicture reports an empty size as kTooLarge.
    return {};
}

}  // namespace tq::imageviewer
