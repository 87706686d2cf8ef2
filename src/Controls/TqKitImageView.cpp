/*
 * Draws one picture in a widget and steps through its frames while the view can be seen. What is
 * drawn now sits in contents_: setImage() puts the still picture there, and once a paint has
 * started playback each timer shot puts in a frame and sets the next timer. A drawing takes its
 * rectangle from the content mode and then goes through the nine-part drawing, with the centre
 * worked out when the picture was set. The timer shots run through the main thread's executor.
 */
#include "Controls/TqKitImageView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <chrono>

#include "Platform/TqExecutor.h"

namespace {

// How often a view that cannot be seen checks again.
constexpr auto kHiddenRecheck = std::chrono::milliseconds(100);

TqClock::Duration seconds(double value) {
    return std::chrono::duration_cast<TqClock::Duration>(std::chrono::duration<double>(value));
}

// One axis of a nine-part drawing: the source caps and the target caps.
struct Axis {
    qreal sourceStart;  // cap before the centre, in picture points
    qreal sourceEnd;    // cap after it
    qreal targetStart;
    qreal targetEnd;
};

// Splits one axis into a fixed start cap, a stretchable centre and a fixed end cap. An improper
// centre gives four zeros, which drawNinePart() treats as an axis without caps.
Axis axis(qreal imageLength, qreal targetLength, qreal centerStart, qreal centerLength) {
    Axis result{0, 0, 0, 0};
    const bool proper = centerLength > 0 && centerStart >= 0 && centerStart + centerLength <= 1;
    if (!proper || imageLength <= 0) {
        return result;
    }
    result.sourceStart = centerStart * imageLength;
    result.sourceEnd = imageLength - (centerStart + centerLength) * imageLength;
    // Caps larger than the room shrink in proportion.
    const qreal caps = result.sourceStart + result.sourceEnd;
    // A 40 point picture with centre 0.25 and length 0.5 has caps of 10 and 10. In a target of 15
    // the scale is 0.75, so the caps become 7.5 each and no room is left for the centre.
    const qreal scale = caps > targetLength && caps > 0 ? targetLength / caps : 1.0;
    result.targetStart = result.sourceStart * scale;
    result.targetEnd = result.sourceEnd * scale;
    return result;
}

}  // namespace

namespace tq {

QRectF kitContentRect(int contentMode, QSizeF contentSize, const QRectF& bounds) {
    const qreal w = contentSize.width();
    const qreal h = contentSize.height();
    // Guards the divisions below; drawNinePart() then draws nothing into the empty rectangle.
    if (w <= 0 || h <= 0) {
        return {};
    }
    const qreal left = bounds.x();
    const qreal top = bounds.y();
    const qreal centreX = bounds.x() + (bounds.width() - w) / 2;
    const qreal centreY = bounds.y() + (bounds.height() - h) / 2;
    const qreal right = bounds.right() - w;
    const qreal bottom = bounds.bottom() - h;
    switch (contentMode) {
        case kTqKitContentScaleAspectFit:
        case kTqKitContentScaleAspectFill: {
            // A 200 x 100 picture in bounds of 100 x 100 has the factors 0.5 and 1. Fit takes 0.5
            // and gives 100 x 50 at y 25; Fill takes 1 and gives 200 x 100 at x -50, and
            // paintContents() clips what sticks out.
            const qreal sx = bounds.width() / w;
            const qreal sy = bounds.height() / h;
            const qreal s =
                contentMode == kTqKitContentScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            const QSizeF size(w * s, h * s);
            return {bounds.x() + (bounds.width() - size.width()) / 2,
                    bounds.y() + (bounds.height() - size.height()) / 2, size.width(),
                    size.height()};
        }
        case kTqKitContentCenter:
            return {centreX, centreY, w, h};
        case kTqKitContentTop:
            return {centreX, top, w, h};
        case kTqKitContentBottom:
            return {centreX, bottom, w, h};
        case kTqKitContentLeft:
            return {left, centreY, w, h};
        case kTqKitContentRight:
            return {right, centreY, w, h};
        case kTqKitContentTopLeft:
            return {left, top, w, h};
        case kTqKitContentTopRight:
            return {right, top, w, h};
        case kTqKitContentBottomLeft:
            return {left, bottom, w, h};
        case kTqKitContentBottomRight:
            return {right, bottom, w, h};
        default:
            return bounds;
    }
}

QRectF kitContentsCenter(QSizeF size, const TqKitEdgeInsets& insets) {
    const qreal width = size.width();
    const qreal height = size.height();
    // Width 40 with insets of 10 and 10 gives x 0.25 and width 0.5. With insets of 25 and 25 the
    // remainder is -10, so x stays 25 and the width -10, which axis() rejects as improper.
    qreal widthPart = width - (insets.left + insets.right);
    qreal x = insets.left;
    if (widthPart > 0) {
        x = insets.left / width;
        widthPart = widthPart / width;
    }
    qreal heightPart = height - (insets.bottom + insets.top);
    qreal y = insets.top;
    if (heightPart > 0) {
        y = insets.top / height;
        heightPart = heightPart / height;
    }
    return {x, y, widthPart, heightPart};
}

void drawNinePart(QPainter& painter, const QImage& image, const QRectF& target,
                  const QRectF& center) {
    if (image.isNull() || target.isEmpty()) {
        return;
    }
    const QSizeF size = image.deviceIndependentSize();
    const qreal ratio = image.devicePixelRatio();
    const Axis h = axis(size.width(), target.width(), center.x(), center.width());
    const Axis v = axis(size.height(), target.height(), center.y(), center.height());
    // Without caps only the middle part would have any size, so a single call draws the same.
    if (h.sourceStart + h.sourceEnd <= 0 && v.sourceStart + v.sourceEnd <= 0) {
        painter.drawImage(target, image);
        return;
    }
    // Four cut lines on each axis bound the three columns and rows. Neighbouring parts share a
    // line, so they meet without a gap.
    const qreal sourceX[] = {0, h.sourceStart, size.width() - h.sourceEnd, size.width()};
    const qreal sourceY[] = {0, v.sourceStart, size.height() - v.sourceEnd, size.height()};
    const qreal targetX[] = {target.left(), target.left() + h.targetStart,
                             target.right() - h.targetEnd, target.right()};
    const qreal targetY[] = {target.top(), target.top() + v.targetStart,
                             target.bottom() - v.targetEnd, target.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF to(QPointF(targetX[column], targetY[row]),
                            QPointF(targetX[column + 1], targetY[row + 1]));
            // drawImage() takes its source rectangle in pixels, while the caps are in points: at a
            // ratio of 2, a cap of 10 points covers 20 pixels.
            const QRectF from(QPointF(sourceX[column] * ratio, sourceY[row] * ratio),
                              QPointF(sourceX[column + 1] * ratio, sourceY[row + 1] * ratio));
            if (to.width() > 0 && to.height() > 0 && from.width() > 0 && from.height() > 0) {
                painter.drawImage(to, image, from);
            }
        }
    }
}

}  // namespace tq

TqKitImageView::TqKitImageView(QWidget* parent) : TqKitView(parent) {}

TqKitImageView::TqKitImageView(const TqKitImage& image, QWidget* parent) : TqKitView(parent) {
    resize(image.size().toSize());
    setImage(image);
}

TqKitImageView::~TqKitImageView() = default;

void TqKitImageView::setContentMode(int mode) {
    contentMode_ = mode;
    update();
}

void TqKitImageView::setCornerRadius(qreal radius) {
    imageCornerRadius_ = radius;
    update();
}

void TqKitImageView::setTransform(const QTransform& transform) {
    transform_ = transform;
    update();
}

void TqKitImageView::setContents(const QImage& contents) {
    contents_ = contents;
    // Playback can start from inside paintEvent(). The paint in progress can draw the new contents
    // itself, so an update() would only ask for one paint more.
    if (!painting_) {
        update();
    }
}

void TqKitImageView::setImage(const TqKitImage& image) {
    contentsWillChange();
    // Must come before image_ is replaced: the timer is cancelled only if the picture held at that
    // moment is animated, so the old animation has to be still in place.
    stopGifAnimation();
    image_ = image;
    contentsCenter_ = image.isNull() ? QRectF(0, 0, 1, 1)
                                     : tq::kitContentsCenter(image.size(), image.capInsets());
    setContents(image.image());
}

void TqKitImageView::startGifAnimation() {
    // Each paint of a view that is not hidden calls this, so a running animation must be left
    // alone. An animated picture without frames also stops here, because going on would clear the
    // still picture from contents_.
    if (isAnimationRunning_ || !image_.isAnimated() || image_.totalImageFrames() == 0) {
        return;
    }
    stopGifAnimation();
    isAnimationRunning_ = true;
    // False shows the current frame without stepping on, so playback that was stopped continues
    // from its position.
    imageAnimationTimerFired(false);
}

void TqKitImageView::stopGifAnimation() {
    isAnimationRunning_ = false;
    if (image_.isAnimated()) {
        animatedTimer_.cancel();
    }
    setContents(QImage());
}

// A view scrolled out of its parent still counts as visible to Qt, but its visible region is
// empty. A view without a parent does not count as showing.
bool TqKitImageView::isShowing() const {
    return !isHidden() && isVisible() && parentWidget() != nullptr &&
           visibleRegion().boundingRect().width() != 0;
}

void TqKitImageView::imageAnimationTimerFired(bool byTimer) {
    // A shot that arrives after stopGifAnimation() ends here and sets no further timer.
    if (!isAnimationRunning_) {
        return;
    }
    // Cancelling first keeps a single timer pending, whether a shot or a direct call led here.
    animatedTimer_.cancel();
    // The QPointer turns null when the view is destroyed, so a late shot does nothing. The flag
    // tells whether the shot ends a frame's time or is only a new check of a hidden view.
    const auto next = [self = QPointer<TqKitImageView>(this)](bool advance) {
        return [self, advance] {
            if (self != nullptr) {
                self->imageAnimationTimerFired(advance);
            }
        };
    };
    if (!isShowing()) {
        // Paused where it is until the view can be seen again.
        animatedTimer_ =
            TqClock::shared().scheduleAfter(kHiddenRecheck, TqMainThread::executor(), next(false));
        return;
    }
    const auto& frames = image_.cacheFrames();
    // If the view is hidden when the time of frame 2 ends, the code above returns before this
    // step. The later checks pass false, so frame 2 is shown again for its full duration.
    if (byTimer) {
        ++currentFrame_;
    }
    // Wraps after the last frame, and also catches a position beyond the end of a shorter picture
    // set since. The list is not empty here, as startGifAnimation() refuses that, so size() - 1
    // cannot wrap around.
    if (currentFrame_ > frames.size() - 1) {
        currentFrame_ = 0;
    }
    const auto& frame = frames[currentFrame_];
    setContents(frame.image);
    animatedTimer_ = TqClock::shared().scheduleAfter(seconds(frame.duration),
                                                     TqMainThread::executor(), next(true));
}

void TqKitImageView::showEvent(QShowEvent* event) {
    TqKitView::showEvent(event);
    // Playback starts from a paint, so a view that is shown asks for one.
    update();
}

void TqKitImageView::paintEvent(QPaintEvent* event) {
    painting_ = true;
    if (!isHidden()) {
        // Comes before the base class paints, so that this paint already finds the current frame
        // in contents_.
        startGifAnimation();
    }
    TqKitView::paintEvent(event);
    painting_ = false;
}

void TqKitImageView::paintContents(QPainter& painter) {
    if (contents_.isNull()) {
        return;
    }
    const QRectF bounds(rect());
    painter.save();
    // The clip is set before the transform, so it stays on the view's edges while the picture
    // turns inside it. Intersecting keeps the clip that the painter came with.
    if (imageCornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, imageCornerRadius_, imageCornerRadius_);
        painter.setClipPath(clip, Qt::IntersectClip);
    } else {
        painter.setClipRect(bounds, Qt::IntersectClip);
    }
    if (!transform_.isIdentity()) {
        const QPointF centre = bounds.center();
        // Moves the centre to the origin, applies the transform there and moves back, so a
        // rotation or scaling leaves the view's centre in place.
        painter.translate(centre);
        painter.setTransform(transform_, true);
        painter.translate(-centre);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target =
        tq::kitContentRect(contentMode_, contents_.deviceIndependentSize(), bounds);
    tq::drawNinePart(painter, contents_, target, contentsCenter_);
    painter.restore();
}

#include "moc_TqKitImageView.cpp"
