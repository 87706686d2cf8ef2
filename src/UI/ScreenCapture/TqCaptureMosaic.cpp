#include "UI/ScreenCapture/TqCaptureMosaic.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tq::capture {

QImage transToMosaicImage(const QImage& image, int block) {
    if (image.isNull() || block < 1) {
        return {};
    }
    // Any 32-bit picture is pixelated as it is (a pixel is copied whole,
    // whatever its channel order); others become premultiplied 32-bit first.
    const QImage source =
        image.depth() == 32 ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = source.width();
    const int height = source.height();
    QImage result(width, height, source.format());
    if (result.isNull()) {
        return {};
    }
    result.setDevicePixelRatio(source.devicePixelRatio());
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    for (int i = 0; i < height; ++i) {
        auto* row = reinterpret_cast<std::uint32_t*>(result.scanLine(i));
        if (i % block != 0) {
            // Every row of a block repeats the block's first row.
            std::memcpy(row, result.constScanLine(i - 1), rowBytes);
            continue;
        }
        const auto* from = reinterpret_cast<const std::uint32_t*>(source.constScanLine(i));
        for (int j = 0; j < width; j += block) {
            std::fill(row + j, row + std::min(j + block, width), from[j]);
        }
    }
    return result;
}

bool mosaicTakesLongerThanAFrame(qint64 pixels) {
    // About 8 ms of the GUI thread on a loaded machine (the pixelation
    // benchmark), half a frame, leaving the other half for the paint.
    constexpr qint64 kFramePixels = 1024 * 1024;
    return pixels > kFramePixels;
}

}  // namespace tq::capture
