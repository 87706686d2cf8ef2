#include "Controls/TqPaintCache.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QThread>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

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

// Whether the surface holds the pixels at `kept` (rows `keptStride` bytes
// apart) at `area`.
bool paintCacheHolds(const QImage& surface, const QRect& area, const uchar* kept,
                     qsizetype keptStride) {
    const auto rowBytes = static_cast<std::size_t>(area.width()) * 4;
    const qsizetype stride = surface.bytesPerLine();
    const uchar* onSurface = surface.constBits() + area.y() * stride + area.x() * 4;
    for (int y = 0; y < area.height(); ++y) {
        if (std::memcmp(onSurface + y * stride, kept + y * keptStride, rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// Copies the kept pixels (at `source`, rows `sourceStride` bytes apart) to
// `area` of the surface, within `clip` (device coordinates; empty:
// everywhere). Outside `ink` (in the kept pixels' coordinates) every kept
// pixel is `plain`: written, not read.
void paintCacheCopy(QImage& surface, const QRect& area, const uchar* source, qsizetype sourceStride,
                    const QRect& ink, quint32 plain, const QRegion& clip) {
    uchar* bits = const_cast<uchar*>(surface.constBits());
    const qsizetype stride = surface.bytesPerLine();
    const QRect inkOnSurface = ink.translated(area.topLeft());
    const auto fill = [&](int y, int left, int right) {
        if (left < right) {
            auto* row = reinterpret_cast<quint32*>(bits + y * stride) + left;
            std::fill_n(row, right - left, plain);
        }
    };
    const auto copy = [&](const QRect& part) {
        if (part.isEmpty()) {
            return;
        }
        const int end = part.right() + 1;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            if (y < inkOnSurface.top() || y > inkOnSurface.bottom()) {
                fill(y, part.left(), end);
                continue;
            }
            const int left = std::clamp(inkOnSurface.left(), part.left(), end);
            const int right = std::clamp(inkOnSurface.right() + 1, left, end);
            fill(y, part.left(), left);
            if (left < right) {
                std::memcpy(bits + y * stride + left * 4,
                            source + (y - area.top()) * sourceStride + (left - area.left()) * 4,
                            static_cast<std::size_t>(right - left) * 4);
            }
            fill(y, right, end);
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

// The smallest rectangle of `image` (32 bits a pixel) outside which every
// pixel is the top left one.
QRect paintCacheInk(const QImage& image) {
    const auto pixelAt = [&image](int x, int y) {
        return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
    };
    const quint32 plain = pixelAt(0, 0);
    int top = image.height();
    int bottom = -1;
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (pixelAt(x, y) != plain) {
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Identical kept images (the same tag on every row of a list, one count on
// many badges, what lies beneath them) share one copy: a frame then reads
// each one's pixels once, and they stay in the processor's caches where a
// copy per view would be fetched from memory view after view. Main thread
// (the views'); an image made elsewhere is kept as it is.
QImage paintCacheShared(QImage image) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (image.isNull() || application == nullptr ||
        QThread::currentThread() != application->thread()) {
        return image;
    }
    struct Pool {
        std::unordered_multimap<std::size_t, QImage> images;
        std::size_t pruneAt = 256;
    };
    // Never destroyed: views may outlive the end of static storage.
    static auto* const pool = new Pool;
    const auto bytes = static_cast<std::size_t>(image.sizeInBytes());
    const std::size_t hash = qHashBits(
        image.constBits(), bytes,
        static_cast<std::size_t>(image.width()) * 64 + static_cast<std::size_t>(image.format()));
    const auto [first, last] = pool->images.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const QImage& kept = it->second;
        if (kept.size() == image.size() && kept.format() == image.format() &&
            kept.bytesPerLine() == image.bytesPerLine() &&
            kept.devicePixelRatio() == image.devicePixelRatio() &&
            std::memcmp(kept.constBits(), image.constBits(), bytes) == 0) {
            return kept;
        }
    }
    if (pool->images.size() >= pool->pruneAt) {
        // What only the pool still holds goes.
        std::erase_if(pool->images, [](const auto& entry) { return entry.second.isDetached(); });
        pool->pruneAt = std::max<std::size_t>(256, pool->images.size() * 2);
    }
    pool->images.emplace(hash, image);
    return image;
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

void TqPaintCache::noteKept() {
    keptSize_ = pixels_.size();
    keptFormat_ = pixels_.format();
    keptBits_ = pixels_.isNull() ? nullptr : pixels_.constBits();
    keptStride_ = pixels_.bytesPerLine();
    // A label's text leaves rows and columns of its background around it:
    // those are written from one colour, and the copy reads the rest only.
    if (pixels_.isNull() || pixels_.depth() != 32) {
        keptInk_ = QRect(QPoint(), keptSize_);
        keptPlain_ = 0;
    } else {
        keptInk_ = paintCacheInk(pixels_);
        keptPlain_ = reinterpret_cast<const quint32*>(pixels_.constScanLine(0))[0];
    }
    beneathBits_ = beneath_.isNull() ? nullptr : beneath_.constBits();
    beneathStride_ = beneath_.bytesPerLine();
}

bool TqPaintCache::copyKept(QPaintDevice* device, QPoint origin, QSize size, bool opaque) {
    if (keptSize_ != size || size.isEmpty()) {
        return false;
    }
    return copyKept(TqKeptSurface::of(device), origin, size, opaque);
}

bool TqPaintCache::copyKept(const TqKeptSurface& surface, QPoint origin, QSize size, bool opaque) {
    if (surface.image == nullptr || keptSize_ != size || size.isEmpty() ||
        surface.image->format() != keptFormat_) {
        return false;
    }
    const QRect area(origin, size);
    if (!surface.image->rect().contains(area)) {
        return false;
    }
    const QRegion& clip = surface.clip;
    if (!opaque && (beneathBits_ == nullptr || !(clip.isEmpty() || clip.contains(area)) ||
                    !paintCacheHolds(*surface.image, area, beneathBits_, beneathStride_))) {
        return false;
    }
    paintCacheCopy(*surface.image, area, keptBits_, keptStride_, keptInk_, keptPlain_, clip);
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
            onPixels.end();
            pixels_ = paintCacheShared(std::move(pixels_));
            noteKept();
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
    if (pixels_.size() == size && pixels_.format() == format && !beneath_.isNull() &&
        paintCacheHolds(*surface.image, area, beneath_.constBits(), beneath_.bytesPerLine())) {
        const QPainter::CompositionMode mode = painter.compositionMode();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), pixels_);
        painter.setCompositionMode(mode);
        return;
    }
    beneath_ = paintCacheShared(surface.image->copy(area));
    draw(painter);
    pixels_ = paintCacheShared(surface.image->copy(area));
    noteKept();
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
