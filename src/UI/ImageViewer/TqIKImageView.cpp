/*
 * Paints one picture in a scroll area and keeps zoom, quarter turns and scroll position in step.
 * zoom_ holds the turned picture size and the factor; updateRanges derives the scroll ranges from
 * them and the viewport, and pictureRect turns size and bar values into the place paintEvent draws
 * at. After a change of size, turn or factor, updateRanges has to run before the bars, canPan or
 * the cursor are used. The two decodes differ in sharpness alone: geometry follows pictureSize_,
 * never the size of a decode.
 */
#include "UI/ImageViewer/TqIKImageView.h"

#include <QtCore/QThreadPool>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Decodes this large are let go on a worker: returning tens of megabytes to
// the system takes the GUI thread milliseconds.
constexpr qsizetype kZoomViewReleaseOffThread = 4 << 20;

// Takes both images by value, so the caller gives up its references here. Below the limit they are
// freed on return, on the calling thread; a 1024 x 1024 picture of 4 bytes a pixel is exactly at
// the limit and goes to the worker.
void releaseZoomViewImages(QImage shown, QImage full) {
    if (shown.sizeInBytes() + full.sizeInBytes() < kZoomViewReleaseOffThread) {
        return;
    }
    QThreadPool::globalInstance()->start(
        [shown = std::move(shown), full = std::move(full)]() mutable {
            // Cleared inside the body, so the references drop on the worker without waiting for
            // the closure itself to be destroyed.
            shown = QImage();
            full = QImage();
        });
}

// The value of a scroll bar that puts `share` of the content (0 to 1) in
// the middle of a view `view` long over content `content` long.
int zoomViewValueFor(double share, double content, double view, int maximum) {
    // With share 0.35, content 4000 and view 800 this gives 1400 - 400 = 1000. Near an edge the
    // result falls outside the range and is clamped, so the chosen point then sits off the middle.
    const double value = share * content - view / 2;
    return std::clamp(static_cast<int>(std::lround(value)), 0, maximum);
}

}  // namespace

TqIKImageView::TqIKImageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The bars are hidden but still hold range and value: panning, pictureRect and canPan all read
    // them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clear: the window's own background shows around the picture.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Without tracking, moves arrive only while a button is down, and a pointer merely passing
    // over the picture would go unnoticed.
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
}

TqIKImageView::~TqIKImageView() = default;

void TqIKImageView::setImage(const QImage& shown, QSize pictureSize) {
    // The members are exchanged first, so the old decodes are already out of the view when they
    // are handed over for release.
    releaseZoomViewImages(std::exchange(shown_, shown), std::exchange(full_, QImage()));
    pictureSize_ = shown.isNull() ? QSize() : pictureSize;
    turns_ = 0;
    // The size goes in before updateRanges, which works from zoom_. No delegate call is made here;
    // an owner that needs the percent gets it from the zoom call that follows.
    zoom_.setImageSize(pictureSize_);
    zoom_.setZoomFactor(1.0);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    updateRanges();
    updateCursor();
    viewport()->update();
}

void TqIKImageView::setFullImage(const QImage& full) {
    if (shown_.isNull()) {
        return;
    }
    // Only the full decode is replaced. Zoom, ranges and scroll position stay, as none of them
    // depends on a decode's own size.
    releaseZoomViewImages(QImage(), std::exchange(full_, full));
    viewport()->update();
}

void TqIKImageView::clearImage() { setImage(QImage(), QSize()); }

std::size_t TqIKImageView::bytesHeld() const {
    return static_cast<std::size_t>(shown_.sizeInBytes()) +
           static_cast<std::size_t>(full_.sizeInBytes());
}

void TqIKImageView::stepZoomIn() { applyFactor(zoom_.stepZoomInFactor()); }

void TqIKImageView::stepZoomOut() { applyFactor(zoom_.stepZoomOutFactor()); }

void TqIKImageView::zoomWithPercent(double x) { applyFactor(zoom_.zoomFactorBySpecific(x)); }

void TqIKImageView::zoomToFitSize(QSizeF size, bool both) {
    applyFactor(zoom_.fitFactor(size, both));
}

void TqIKImageView::zoomToActualSize() { applyFactor(1.0); }

void TqIKImageView::stepRotateClockWise() {
    turns_ = (turns_ + 1) % 4;
    // An odd number of turns swaps the sides: a 300 x 200 picture counts as 200 x 300 after one
    // turn, so ranges and fits work on what is seen.
    zoom_.setImageSize(turns_ % 2 == 0 ? QSizeF(pictureSize_) : QSizeF(pictureSize_.transposed()));
    updateRanges();
    viewport()->update();
    if (delegate_ != nullptr) {
        delegate_->onRotateAngleChanged(turns_ * 90);
    }
}

QSizeF TqIKImageView::shownSize() const { return zoom_.imageSize() * zoom_.zoomFactor(); }

QRectF TqIKImageView::pictureRect() const {
    if (!hasImage()) {
        return {};
    }
    const QSizeF size = shownSize();
    const QSize view = viewport()->size();
    // Each axis is decided alone. A width of 600 in a view of 800 starts at 100; a width of 2000
    // scrolled to 300 starts at -300.
    const double x = size.width() <= view.width() ? (view.width() - size.width()) / 2
                                                  : -horizontalScrollBar()->value();
    const double y = size.height() <= view.height() ? (view.height() - size.height()) / 2
                                                    : -verticalScrollBar()->value();
    return {QPointF(x, y), size};
}

bool TqIKImageView::canPan() const {
    return horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
}

void TqIKImageView::applyFactor(double factor) {
    const QSizeF before = shownSize();
    const QSize view = viewport()->size();
    // The point of the picture in the middle of the view stays there.
    const auto share = [](int value, double view, double content) {
        // An axis that fits entirely counts as centred, 0.5. Otherwise a value of 300 in a view of
        // 800 over content of 2000 gives (300 + 400) / 2000 = 0.35.
        return content <= view ? 0.5 : (value + view / 2) / content;
    };
    const double acrossShare = share(horizontalScrollBar()->value(), view.width(), before.width());
    const double downShare = share(verticalScrollBar()->value(), view.height(), before.height());
    zoom_.setZoomFactor(factor);
    // The shares were read with the old ranges; the new ranges must be set before the new values,
    // or the bars would clamp them to the old maximum.
    updateRanges();
    const QSizeF after = shownSize();
    horizontalScrollBar()->setValue(zoomViewValueFor(acrossShare, after.width(), view.width(),
                                                     horizontalScrollBar()->maximum()));
    verticalScrollBar()->setValue(
        zoomViewValueFor(downShare, after.height(), view.height(), verticalScrollBar()->maximum()));
    updateCursor();
    viewport()->update();
    if (delegate_ != nullptr) {
        delegate_->onZoomChanged(zoom_.currentZoomPercent());
    }
}

void TqIKImageView::updateRanges() {
    const QSizeF size = hasImage() ? shownSize() : QSizeF();
    const QSize view = viewport()->size();
    const auto over = [](double content, int view) {
        // The small allowance absorbs rounding in the factor: a fitted size of 800.0000001 in a
        // view of 800 gives 0 rather than one pixel to pan, while 800.5 gives 1.
        return std::max(0, static_cast<int>(std::ceil(content - view - 1e-6)));
    };
    horizontalScrollBar()->setRange(0, over(size.width(), view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, over(size.height(), view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
}

void TqIKImageView::updateCursor() {
    if (dragFrom_) {
        viewport()->setCursor(Qt::ClosedHandCursor);
    } else if (canPan()) {
        viewport()->setCursor(Qt::OpenHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void TqIKImageView::paintEvent(QPaintEvent*) {
    if (!hasImage()) {
        return;
    }
    QPainter painter(viewport());
    const QRectF target = pictureRect();
    const qreal scale = viewport()->devicePixelRatioF();
    // The picture as drawn, before its turn, in device pixels.
    const QSizeF drawn = QSizeF(pictureSize_) * zoom_.zoomFactor() * scale;
    // Compared before the turn, as the decodes are unturned. For a shown decode 800 wide, drawing
    // at 800 keeps it and drawing at 2000 takes the full one, if held.
    const bool sharper = !full_.isNull() && drawn.width() > shown_.width() + 1;
    const QImage& image = sharper ? full_ : shown_;
    const bool oneToOne = turns_ == 0 && scale == 1.0 &&
                          std::abs(drawn.width() - image.width()) < 1 &&
                          std::abs(drawn.height() - image.height()) < 1;
    if (oneToOne) {
        // The decode made for this size: copied as it is, no resampling.
        painter.drawImage(target.topLeft().toPoint(), image);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF unturned = QSizeF(pictureSize_) * zoom_.zoomFactor();
    // The origin moves to the target's centre before the rotation, so the picture turns about its
    // own middle; the unturned rectangle, drawn around that origin, then covers the target.
    painter.translate(target.center());
    painter.rotate(90.0 * turns_);
    painter.drawImage(QRectF(QPointF(-unturned.width() / 2, -unturned.height() / 2), unturned),
                      image);
}

void TqIKImageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateRanges();
    updateCursor();
}

// The deltas are not needed: pictureRect reads the bar values afresh at the next paint.
void TqIKImageView::scrollContentsBy(int, int) { viewport()->update(); }

void TqIKImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hasImage() || !canPan()) {
        // Nothing to pan: the window moves by its background.
        event->ignore();
        return;
    }
    dragFrom_ = event->position().toPoint();
    dragValues_ = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    updateCursor();
    event->accept();
}

void TqIKImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) {
        event->ignore();
        return;
    }
    // Measured from the press, not the last move, so clamping at an edge adds up no error.
    // Dragging from 300 to 250 raises the value by 50 and the picture follows the pointer
    // leftwards.
    const QPoint moved = event->position().toPoint() - *dragFrom_;
    horizontalScrollBar()->setValue(dragValues_.x() - moved.x());
    verticalScrollBar()->setValue(dragValues_.y() - moved.y());
    event->accept();
}

void TqIKImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragFrom_) {
        event->ignore();
        return;
    }
    dragFrom_.reset();
    updateCursor();
    event->accept();
}

void TqIKImageView::wheelEvent(QWheelEvent* event) {
    // Scrolls first, because TqImageScrollView's listener compares the bar's value with its ends.
    QAbstractScrollArea::wheelEvent(event);
    if (wheelListener_) {
        wheelListener_(*event);
    }
}

#include "moc_TqIKImageView.cpp"
