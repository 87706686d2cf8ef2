#pragma once

#include <QtGui/QImage>

// The mosaic brush's picture: the selection pixelated once, shown only
// where the brush went.
namespace tq::capture {

// The mosaic block, in pixels.
inline constexpr int kMosaicBlock = 7;

// A pixelated copy of `image` (32-bit, in its own format; other depths
// become premultiplied ARGB first): every `block`
// square counted from the top-left pixel takes the colour of its own
// top-left pixel; the blocks at the right and bottom edges are cut short.
// A null image or a block below 1 gives a null image.
QImage transToMosaicImage(const QImage& image, int block);

// Whether pixelating `pixels` pixels would hold up a frame of the GUI
// thread: larger pictures are made on a worker.
bool mosaicTakesLongerThanAFrame(qint64 pixels);

}  // namespace tq::capture
