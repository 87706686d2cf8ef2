/*
 * Paints a progress value as two ring segments with a text disc inside, and moves that value over
 * time when asked. setProgress stores the value at once or starts a repeating timer whose ticks
 * change progress_ until it reaches animationTo_; an existing timer_ is what marks an animation as
 * running. paintEvent works out the geometry afresh from the stored values and fills in defaults
 * for unset looks. The hint is made from progress_ at that moment, so it counts along during an
 * animation.
 */
#include "UI/NSUIControl/TqCircleProgressBar.h"

#include <QtCore/QPointer>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/TqTimer.h"

namespace {

constexpr double kDefaultBarWidth = 33;
constexpr double kDefaultHintSpacing = 20;

QColor defaultProgressColor() { return QColor::fromRgbF(0.71f, 0.099f, 0.099f, 0.7f); }
QColor defaultTrackColor() { return QColor::fromRgbF(1, 1, 1, 0.7f); }
QColor defaultHintBackground() { return QColor::fromRgbF(0, 0, 0, 0.7f); }

// The ring between `outer` and `inner` radius from `from` degrees over
// `sweep` degrees (negative: clockwise on screen), as one closed shape.
QPainterPath ringSegment(QPointF centre, qreal outer, qreal inner, qreal from, qreal sweep) {
    const auto box = [&](qreal radius) {
        return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    };
    QPainterPath path;
    path.arcMoveTo(box(outer), from);
    path.arcTo(box(outer), from, sweep);
    // Runs back along the inner edge: arcTo first joins the end of the outer arc to this one with
    // a straight line, and closing the path draws the other straight edge.
    path.arcTo(box(inner), from + sweep, -sweep);
    path.closeSubpath();
    return path;
}

}  // namespace

TqCircleProgressBar::TqCircleProgressBar(QWidget* parent) : QWidget(parent) {}

// Defined here because the header only declares TqTimer, and destroying the unique_ptr needs the
// complete type.
TqCircleProgressBar::~TqCircleProgressBar() = default;

void TqCircleProgressBar::setProgress(double progress, bool animated, double duration) {
    const double value = std::clamp(progress, 0.0, 1.0);
    // The value shown, or the one a running animation is heading for.
    if (value == progress_ || (timer_ && value == animationTo_)) {
        return;
    }
    // Leaves progress_ at the value reached so far, so a new animation starts from there without a
    // jump.
    stopTimer();
    if (animated) {
        animate(progress_, value, duration);
    } else {
        progress_ = value;
        update();
    }
}

void TqCircleProgressBar::animate(double from, double to, double duration) {
    animationFrom_ = from;
    animationCurrent_ = from;
    animationTo_ = to;
    // The change per tick: from 0 to 0.5 over 0.2 s gives 0.5 * 0.01 / 0.2 = 0.025, about 20
    // ticks. The caller has ruled out equal ends, so the step has a direction.
    animationStep_ =
        (to - from) * static_cast<double>(static_cast<float>(kAnimationStep)) / duration;
    // The guarded pointer becomes null with the widget, so a tick that runs after its destruction
    // does nothing.
    const QPointer<TqCircleProgressBar> self(this);
    timer_ = std::make_unique<TqTimer>(
        static_cast<double>(static_cast<float>(kAnimationStep)), true,
        [self] {
            if (self) {
                self->animationTick();
            }
        },
        TqMainThread::executor());
    timer_->start();
}

void TqCircleProgressBar::animationTick() {
    // A tick that arrives after the animation was stopped must not move the value any more.
    if (!timer_) {
        return;
    }
    animationCurrent_ += animationStep_;
    progress_ = animationCurrent_;
    // The end test depends on the direction, since progress may also fall. Rounded steps can pass
    // the target slightly, so the exact end value is stored below.
    if ((animationStep_ > 0 && animationCurrent_ >= animationTo_) ||
        (animationStep_ < 0 && animationCurrent_ <= animationTo_)) {
        stopTimer();
        progress_ = animationTo_;
    }
    update();
}

void TqCircleProgressBar::stopAnimation() {
    if (!timer_) {
        return;
    }
    stopTimer();
    progress_ = animationTo_;
    update();
}

// Drops the timer without touching progress_; stopAnimation and the last tick set the end value
// themselves.
void TqCircleProgressBar::stopTimer() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

void TqCircleProgressBar::setProgressBarWidth(double width) {
    progressBarWidth_ = width;
    update();
}

void TqCircleProgressBar::setProgressBarProgressColor(std::optional<QColor> color) {
    progressColor_ = std::move(color);
    update();
}

void TqCircleProgressBar::setProgressBarTrackColor(std::optional<QColor> color) {
    trackColor_ = std::move(color);
    update();
}

void TqCircleProgressBar::setStartAngle(double degrees) {
    startAngle_ = degrees;
    update();
}

void TqCircleProgressBar::setHintHidden(bool hidden) {
    hintHidden_ = hidden;
    update();
}

void TqCircleProgressBar::setHintViewSpacing(double spacing) {
    hintViewSpacing_ = spacing;
    update();
}

void TqCircleProgressBar::setHintViewBackgroundColor(std::optional<QColor> color) {
    hintBackgroundColor_ = std::move(color);
    update();
}

void TqCircleProgressBar::setHintTextFont(std::optional<QFont> font) {
    hintTextFont_ = std::move(font);
    update();
}

void TqCircleProgressBar::setHintTextColor(std::optional<QColor> color) {
    hintTextColor_ = std::move(color);
    update();
}

// An empty function brings the percentage text back.
void TqCircleProgressBar::setHintTextGenerationBlock(std::function<QString(double)> block) {
    hintTextBlock_ = std::move(block);
    update();
}

void TqCircleProgressBar::setHintAttributedGenerationBlock(
    std::function<TqAttributedString(double)> block) {
    hintAttributedBlock_ = std::move(block);
    update();
}

// A width of zero or less counts as unset.
double TqCircleProgressBar::effectiveBarWidth() const {
    return progressBarWidth_ > 0 ? progressBarWidth_ : kDefaultBarWidth;
}

double TqCircleProgressBar::effectiveTrackWidth() const {
    return progressBarTrackWidth_ > 0 ? progressBarTrackWidth_ : kDefaultBarWidth;
}

// Unlike the widths, only exactly 0 counts as unset here; a negative spacing is used as given and
// lets the disc reach under the bar.
double TqCircleProgressBar::effectiveHintSpacing() const {
    return hintViewSpacing_ == 0 ? kDefaultHintSpacing : hintViewSpacing_;
}

// With the defaults the radius must be at least 20 + 33 = 53, so the shorter side must be at least
// 106.
bool TqCircleProgressBar::hasRoomForHint() const {
    const double radius = std::min(width() / 2.0, height() / 2.0);
    return radius >= effectiveHintSpacing() + effectiveBarWidth();
}

QString TqCircleProgressBar::hintText() const {
    // The block receives the fraction from 0 to 1, not the percentage.
    if (hintTextBlock_) {
        return hintTextBlock_(progress_);
    }
    return QString::asprintf("%.0f%%", progress_ * 100);
}

void TqCircleProgressBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const qreal radius = std::min(width() / 2.0, height() / 2.0);
    // Where the filled part ends and the track begins. With a start angle of 90 and progress 0.25
    // this is 0: the bar sweeps -90 from the top to three o'clock, and the track the remaining
    // -270.
    const qreal progressAngle = progress_ * -360 + startAngle_;

    // What lies under the ring (the parent's drawing) stays: the surface
    // is shared with it, so clearing would punch a hole into the parent.
    if (backgroundColor_) {
        painter.fillRect(rect(), *backgroundColor_);
    }
    const qreal barWidth = effectiveBarWidth();
    // The inner radius is held at 0 when the widget is smaller than the bar is wide. Bar and track
    // share the outer edge, so different widths show only on the inside.
    painter.fillPath(ringSegment(centre, radius, radius - std::min(radius, barWidth), startAngle_,
                                 progressAngle - startAngle_),
                     progressColor_.value_or(defaultProgressColor()));
    painter.fillPath(ringSegment(centre, radius, radius - std::min(radius, effectiveTrackWidth()),
                                 progressAngle, -360 * (1 - progress_)),
                     trackColor_.value_or(defaultTrackColor()));

    if (hintHidden_ || !hasRoomForHint()) {
        return;
    }
    // Not negative, because hasRoomForHint checked the same three values: a radius of 100 with the
    // defaults leaves 47.
    const qreal discRadius = radius - barWidth - effectiveHintSpacing();
    painter.setPen(Qt::NoPen);
    painter.setBrush(hintBackgroundColor_.value_or(defaultHintBackground()));
    painter.drawEllipse(centre, discRadius, discRadius);
    if (hintAttributedBlock_) {
        const TqAttributedString text = hintAttributedBlock_(progress_);
        // Measured without a limit and centred on the ring, so a long text may extend beyond the
        // disc.
        const QSizeF size = tq::sizeWithFont(text, QFont(), tq::unlimitedSize());
        tq::drawAttributedString(painter, text,
                                 QRectF(centre - QPointF(size.width(), size.height()) / 2, size));
        return;
    }
    const QString text = hintText();
    const QFont font = hintTextFont_.value_or(tq::kitFont(30, QFont::Black));
    const QSizeF size = tq::sizeWithFont(text, font);
    tq::drawInRect(painter, text, QRectF(centre - QPointF(size.width(), size.height()) / 2, size),
                   font, hintTextColor_.value_or(Qt::white), TqLineBreakMode::Clipping,
                   TqTextAlignment::Left);
}

#include "moc_TqCircleProgressBar.cpp"
