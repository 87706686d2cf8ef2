#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <functional>

class QPaintDevice;
class QPainter;
class QWidget;

// The surface a paint goes to, looked at once for the copies of many views'
// kept pixels into it: a raster image of its own, one device pixel per
// point, and the paint's clip there.
struct TqKeptSurface {
    // Null when no copy can stand for a drawing there.
    QImage* image = nullptr;
    // Device coordinates; empty: none.
    QRegion clip;

    static TqKeptSurface of(QPaintDevice* device);
};

// A view's own drawing kept as pixels, for views drawn many times a frame
// (the labels and badges of long lists): text layout, shaping and glyph
// blending run once, and a paint is one copy. The pixels are made on the
// painter's own kind of surface (a raster image of the same format, one
// device pixel per point at a whole-pixel offset), so that they are the
// very pixels the drawing would have made there; any other painter (a
// scaled one, a pixmap, a printer) gets the drawing itself. A view that
// leaves pixels uncovered is kept as the pixels its drawing made over what
// lay beneath, with those pixels beneath: where the same pixels lie beneath
// again, the same drawing would make the same pixels (anything else, or a
// paint that covers only part of the view, draws). The owner calls
// invalidate() whenever anything it draws changes; a new size or surface
// format draws again by itself.
class TqPaintCache {
public:
    // `draw` paints the view's whole rectangle of `size` from (0, 0).
    // `opaque`: it covers every pixel with an opaque colour (the cached
    // pixels are then copied whatever lies beneath).
    void paint(QPainter& painter, QSize size, bool opaque,
               const std::function<void(QPainter&)>& draw);
    // For a view's paintEvent: copies the kept pixels straight into the
    // surface the view is being painted into (`device`, the view's origin at
    // `origin` there; QWidget::redirected answers both), within what the
    // paint may touch, without the cost of a painter. False when it cannot
    // (nothing kept yet, another kind of surface, other pixels beneath): the
    // caller then paints with a painter through paint().
    bool copyKept(QPaintDevice* device, QPoint origin, QSize size, bool opaque);
    bool copyKept(const TqKeptSurface& surface, QPoint origin, QSize size, bool opaque);

    void invalidate() {
        pixels_ = QImage();
        beneath_ = QImage();
        noteKept();
    }
    bool holdsPixels() const { return !pixels_.isNull(); }

    // Off: every paint draws, in every view of the process (the reference
    // the kept pixels are compared with). Main thread.
    static void setKeepingPixels(bool keeping);

private:
    // Takes down what a copy reads of the kept images.
    void noteKept();

    QImage pixels_;
    // For a view that is not opaque: what lay beneath `pixels_`.
    QImage beneath_;
    // What a copy reads of the images, held here: a list's frame copies
    // hundreds of views, and each image's own data would be one more
    // memory line to fetch per view.
    QSize keptSize_;
    int keptFormat_ = QImage::Format_Invalid;
    const uchar* keptBits_ = nullptr;
    qsizetype keptStride_ = 0;
    // Outside this rectangle every kept pixel is `keptPlain_`.
    QRect keptInk_;
    quint32 keptPlain_ = 0;
    const uchar* beneathBits_ = nullptr;
    qsizetype beneathStride_ = 0;
};

// A view whose paint, once its pixels are kept, is one copy of them (the
// kit's labels and badges; a picture button, whose kept pixels are its
// picture's). A table cell copies such views of its own in
// its own paint, so that Qt does not paint each as a widget of its own
// (TqTableCellView); `tq::updateView` then reaches them.
class TqKeptPixelsView {
public:
    // The kept-pixels view that `view` is, or null (a look-up: cheaper in
    // a frame of many views than a cast across the classes). Main thread.
    static TqKeptPixelsView* of(const QWidget* view);

    // Does what the view's paint would do, the view's origin at `origin`
    // in `surface`, within the surface's paint clip, when that is a copy of
    // the kept pixels (or nothing); false when the paint would draw.
    virtual bool copyKeptPixels(const TqKeptSurface& surface, QPoint origin) = 0;

    TqKeptPixelsView(const TqKeptPixelsView&) = delete;
    TqKeptPixelsView& operator=(const TqKeptPixelsView&) = delete;

protected:
    // `self`: the view, the object being made.
    explicit TqKeptPixelsView(const QWidget* self);
    ~TqKeptPixelsView();

private:
    const QWidget* self_;
};

namespace tq {

// Whether the view's parent paints it (Qt paints it not): its updates are
// off, neither by its own choice nor by its parent's.
bool isDrawnByParent(const QWidget& view);
// update() that also reaches a view its parent paints.
void updateView(QWidget& view);

}  // namespace tq
