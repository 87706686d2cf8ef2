#pragma once

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <functional>

class QPainter;

// A view's own drawing kept as pixels, for views drawn many times a frame
// (the labels and badges of long lists): text layout, shaping and glyph
// blending run once, and a paint is one copy. The pixels are made on the
// painter's own kind of surface (a raster image of the same format, one
// device pixel per point at a whole-pixel offset), so that they are the
// very pixels the drawing would have made there; any other painter (a
// scaled one, a pixmap, a printer) gets the drawing itself. The owner calls
// invalidate() whenever anything it draws changes; a new size or surface
// format draws again by itself.
class TqPaintCache {
public:
    // `draw` paints the view's whole rectangle of `size` from (0, 0).
    // `opaque`: it covers every pixel with an opaque colour (the cached
    // pixels are then copied; otherwise they are blended over what lies
    // below, starting from a transparent image).
    void paint(QPainter& painter, QSize size, bool opaque,
               const std::function<void(QPainter&)>& draw);
    void invalidate() { pixels_ = QImage(); }
    bool holdsPixels() const { return !pixels_.isNull(); }

    // Off: every paint draws, in every view of the process (the reference
    // the kept pixels are compared with). Main thread.
    static void setKeepingPixels(bool keeping);

private:
    QImage pixels_;
};
