#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <string>

#include "UI/NSUIControl/TqThumbnailCache.h"

// The image viewer's rules that need no window: where the window goes for a
// picture, its title, the pointer's bands, and the sizes pictures are
// decoded at.
namespace tq::imageviewer {

// The window's smallest size.
inline constexpr QSize kMinWindowSize(600, 500);
// The title band's height, and the bands where the pointer keeps the bars.
inline constexpr int kTitleBarHeight = 34;
inline constexpr int kTopBand = 50;
inline constexpr int kBottomBand = 60;

// The frame of the window for a picture of `picture` pixels on a screen of
// frame `screen`: within 90 % of the screen's sides, at least 600 × 500 (a
// picture too large both ways fits the limits at its own ratio), centred on
// that screen.
QRect suitableWindowFrame(QSize picture, const QRect& screen);

// "title width*height", or the title alone without a size.
QString titleText(const std::string& title, QSize size);

// Whether a point of a content `size` high lies in the top band (50) or the
// bottom band (60), where the bars stay.
bool inBarBands(QPoint point, QSize size);
// Whether a point lies in the top 50 points, where no menu opens.
bool inTopBand(QPoint point);

// The largest picture the viewer decodes (pixels): every picture view's
// bound, with its allocation limit (four bytes a pixel). A larger picture
// is decoded at a fraction of its size within it; pictures whose header
// names more than kMaxHeaderPixels are refused without a decode.
inline constexpr qint64 kMaxDecodedPixels = TqThumbnailCache::kMaxPixels;
inline constexpr int kAllocationLimitMiB = TqThumbnailCache::kAllocationLimitMiB;
inline constexpr qint64 kMaxHeaderPixels = 64 * kMaxDecodedPixels;

// The size a picture is decoded at to be drawn `factor` times its size at a
// device pixel ratio: never above the picture, never above the pixel bound.
QSize decodeSize(QSize picture, double factor, qreal scale);
// The full decode's size: the picture's own, or its largest eighths within
// the pixel bound (empty past kMaxHeaderPixels).
QSize fullDecodeSize(QSize picture);

}  // namespace tq::imageviewer
