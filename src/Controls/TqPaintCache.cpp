#include "Controls/TqPaintCache.h"

#include <QtCore/QHash>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <cmath>
#include <cstring>

namespace {

bool g_keeping = true;

// The surface the painter draws into, when the kept pixels can stand for
// the drawing there: a 32-bit raster image drawn on at a whole-pixel offset,
// one device pixel per point.
struct PaintCacheSurface {
    const QImage* image = nullptr;
    QPoint offset;
};

PaintCacheSurface paintCacheSurface(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) {
        return {};
    }
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return {};
    }
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::round(transform.dx()) ||
        transform.dy() != std::round(transform.dy())) {
        return {};
    }
    const auto& image = static_cast<const QImage&>(*device);
    if (image.devicePixelRatio() != 1.0 || image.depth() != 32) {
        return {};
    }
    return {&image, QPoint(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()))};
}

// Whether the painter draws every pixel of `area` (device coordinates):
// nothing clips part of it away.
bool paintCacheDrawsWhole(QPainter& painter, const QRect& area) {
    if (painter.hasClipping()) {
        return false;
    }
    const QRegion system = painter.paintEngine()->systemClip();
    return system.isEmpty() || system.contains(area);
}

// Whether the surface holds `pixels` at `area`.
bool paintCacheHolds(const QImage& surface, const QRect& area, const QImage& pixels) {
    const auto rowBytes = static_cast<std::size_t>(area.width()) * 4;
    const uchar* onSurface = surface.constBits() + area.y() * surface.bytesPerLine() + area.x() * 4;
    const uchar* kept = pixels.constBits();
    for (int y = 0; y < area.height(); ++y) {
        if (std::memcmp(onSurface + y * surface.bytesPerLine(), kept + y * pixels.bytesPerLine(),
                        rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// Copies `pixels` to `area` of the surface, within `clip` (device
// coordinates; empty: everywhere).
void paintCacheCopy(QImage& surface, const QRect& area, const QImage& pixels, const QRegion& clip) {
    uchar* bits = const_cast<uchar*>(surface.constBits());
    const qsizetype stride = surface.bytesPerLine();
    const uchar* source = pixels.constBits();
    const qsizetype sourceStride = pixels.bytesPerLine();
    const auto copy = [&](const QRect& part) {
        if (part.isEmpty()) {
            return;
        }
        const auto rowBytes = static_cast<std::size_t>(part.width()) * 4;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            std::memcpy(bits + y * stride + part.left() * 4,
                        source + (y - area.top()) * sourceStride + (part.left() - area.left()) * 4,
                        rowBytes);
        }
    };
    // Rectangle by rectangle: a region made for the intersection would cost
    // a list's frame an allocation per view.
    if (clip.isEmpty()) {
        copy(area);
        return;
    }
    for (const QRect& part : clip) {
        copy(part & area);
    }
}

}  // namespace

TqKeptSurface TqKeptSurface::of(QPaintDevice* device) {
    if (!g_keeping || device == nullptr || device->devType() != QInternal::Image) {
        return {};
    }
    auto& image = static_cast<QImage&>(*device);
    // Written in place: only a surface of its own, never a shared copy.
    if (image.depth() != 32 || image.devicePixelRatio() != 1.0 || !image.isDetached() ||
        image.paintEngine() == nullptr) {
        return {};
    }
    return {&image, image.paintEngine()->systemClip()};
}

bool TqPaintCache::copyKept(QPaintDevice* device, QPoint origin, QSize size, bool opaque) {
    if (pixels_.size() != size || size.isEmpty()) {
        return false;
    }
    return copyKept(TqKeptSurface::of(device), origin, size, opaque);
}

bool TqPaintCache::copyKept(const TqKeptSurface& surface, QPoint origin, QSize size, bool opaque) {
    if (surface.image == nullptr || pixels_.size() != size || size.isEmpty() ||
        surface.image->format() != pixels_.format()) {
        return false;
    }
    const QRect area(origin, size);
    if (!surface.image->rect().contains(area)) {
        return false;
    }
    const QRegion& clip = surface.clip;
    if (!opaque && (!(clip.isEmpty() || clip.contains(area)) ||
                    !paintCacheHolds(*surface.image, area, beneath_))) {
        return false;
    }
    paintCacheCopy(*surface.image, area, pixels_, clip);
    return true;
}

void TqPaintCache::paint(QPainter& painter, QSize size, bool opaque,
                         const std::function<void(QPainter&)>& draw) {
    const PaintCacheSurface surface = g_keeping ? paintCacheSurface(painter) : PaintCacheSurface{};
    if (surface.image == nullptr || size.isEmpty()) {
        draw(painter);
        return;
    }
    const QImage::Format format = surface.image->format();
    if (opaque) {
        if (pixels_.size() != size || pixels_.format() != format) {
            pixels_ = QImage(size, format);
            QPainter onPixels(&pixels_);
            draw(onPixels);
        }
        // Every pixel is opaque: a copy, whatever lies below.
        const QPainter::CompositionMode mode = painter.compositionMode();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), pixels_);
        painter.setCompositionMode(mode);
        return;
    }
    const QRect area(surface.offset, size);
    if (!surface.image->rect().contains(area) || !paintCacheDrawsWhole(painter, area)) {
        draw(painter);
        return;
    }
    if (pixels_.size() == size && pixels_.format() == format &&
        paintCacheHolds(*surface.image, area, beneath_)) {
        const QPainter::CompositionMode mode = painter.compositionMode();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), pixels_);
        painter.setCompositionMode(mode);
        return;
    }
    beneath_ = surface.image->copy(area);
    draw(painter);
    pixels_ = surface.image->copy(area);
}

void TqPaintCache::setKeepingPixels(bool keeping) { g_keeping = keeping; }

namespace {

// The kept-pixels views by their widgets (main thread; never destroyed,
// as views may outlive the end of static storage).
QHash<const QWidget*, TqKeptPixelsView*>& keptPixelsViews() {
    static auto* const views = new QHash<const QWidget*, TqKeptPixelsView*>;
    return *views;
}

}  // namespace

TqKeptPixelsView::TqKeptPixelsView(const QWidget* self) : self_(self) {
    keptPixelsViews().insert(self, this);
}

TqKeptPixelsView::~TqKeptPixelsView() { keptPixelsViews().remove(self_); }

TqKeptPixelsView* TqKeptPixelsView::of(const QWidget* view) {
    return keptPixelsViews().value(view, nullptr);
}

bool tq::isDrawnByParent(const QWidget& view) {
    const QWidget* parent = view.parentWidget();
    return view.testAttribute(Qt::WA_UpdatesDisabled) &&
           !view.testAttribute(Qt::WA_ForceUpdatesDisabled) && parent != nullptr &&
           parent->updatesEnabled();
}

void tq::updateView(QWidget& view) {
    if (!isDrawnByParent(view)) {
        view.update();
    } else if (!view.isHidden()) {
        view.parentWidget()->update(view.geometry());
    }
}
