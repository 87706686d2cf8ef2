/*
 * Paints a ring of fading bars from two animations that meet in the widget's members. turn_ loops
 * without end and feeds elapsed_, from which paintEvent() gets each bar's brightness through
 * barOpacity(); fadeOut_ lowers viewOpacity_, which scales all the bars, and its end stops turn_.
 * ring_ places and times the bars while shape_ says how one bar looks, so the thickness and length
 * setters write to both. Starting has to halt a running fade before it restores the opacity.
 */
#include "Controls/TqKitActivityIndicator.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

#include <cmath>
#include <utility>

namespace {

QColor colorOfStyle(int style) {
    return style == TqKitActivityIndicator::kGreyStyle ? QColor(Qt::gray) : QColor(Qt::white);
}

}  // namespace

// A 30 by 40 frame has side 30, so thickness is ceil(2.5) = 3, and length and spread are ceil(7.5)
// = 8. count and period keep their defaults.
TqKitActivityGeometry TqKitActivityGeometry::fromFrame(QSizeF frame) {
    const float side = static_cast<float>(std::min(frame.width(), frame.height()));
    TqKitActivityGeometry ring;
    ring.thickness = std::ceil(side / 12.0f);
    ring.length = std::ceil(side * 0.25f);
    ring.spread = ring.length;
    return ring;
}

double TqKitActivityGeometry::barOpacity(int index, double elapsed) const {
    // Either one at zero would put a zero divisor into delay() or the fade below.
    if (count <= 0 || period <= 0) {
        return 0;
    }
    const double since = elapsed - index * delay();
    if (since < 0) {
        return 0;  // its fade has not started yet
    }
    // With 12 bars and a period of 1, bar 3 at 0.5 seconds has since = 0.5 - 0.25, so its opacity
    // is 0.75.
    return 1.0 - std::fmod(since, period) / period;
}

TqKitActivityIndicator::TqKitActivityIndicator(const QRect& frame, int style, QWidget* parent)
    : QWidget(parent),
      style_(style),
      color_(colorOfStyle(style)),
      ring_(TqKitActivityGeometry::fromFrame(frame.size())),
      shape_{QSizeF(ring_.thickness, ring_.length), color_, ring_.thickness * 0.5, QImage()},
      turn_(new QVariantAnimation(this)),
      fadeOut_(new QVariantAnimation(this)) {
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleDescription(QStringLiteral("progress indicator"));
    turn_->setLoopCount(-1);
    turn_->setStartValue(0.0);
    turn_->setEndValue(1.0);
    // The animated value is ignored and serves only as a tick. elapsed_ includes the finished
    // loops: if it fell back to 0 each turn, the later bars would count as not yet started and go
    // dark again.
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant&) {
        elapsed_ = turn_->currentTime() / 1000.0 + turn_->currentLoop() * ring_.period;
        update();
    });
    fadeOut_->setStartValue(1.0);
    fadeOut_->setEndValue(0.0);
    fadeOut_->setDuration(kFadeOutMilliseconds);
    connect(fadeOut_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        viewOpacity_ = value.toDouble();
        update();
    });
    // This comes when the fade reaches its end, not when startAnimating() stops it midway, so a
    // restarted ring is not halted here.
    connect(fadeOut_, &QVariantAnimation::finished, this, [this] {
        viewOpacity_ = 0;
        turn_->stop();
        update();
    });
    restartTurn();
    turn_->stop();
}

TqKitActivityIndicator::TqKitActivityIndicator(int style, QWidget* parent)
    : TqKitActivityIndicator(QRect(0, 0, 24, 24), style, parent) {}

TqKitActivityIndicator::~TqKitActivityIndicator() = default;

void TqKitActivityIndicator::startAnimating() {
    // Stopped first, because a later tick of the fade would overwrite the opacity set below.
    fadeOut_->stop();
    viewOpacity_ = 1;
    elapsed_ = 0;
    // start() does nothing to a running animation, so the turn has to be stopped before it can
    // begin again at bar 0.
    restartTurn();
    turn_->start();
    animating_ = true;
    update();
}

void TqKitActivityIndicator::stopAnimating() {
    animating_ = false;
    if (viewOpacity_ <= 0) {
        turn_->stop();  // already out of sight: nothing to fade
        return;
    }
    // turn_ runs on through the fade until the finished handler stops it. A repeated stop leaves
    // the current fade as it is.
    if (fadeOut_->state() != QAbstractAnimation::Running) {
        fadeOut_->start();
    }
}

bool TqKitActivityIndicator::isTurning() const {
    return turn_->state() == QAbstractAnimation::Running;
}

void TqKitActivityIndicator::setActivityIndicatorStyle(int style) {
    style_ = style;
    setProgressShapeColor(colorOfStyle(style));
}

void TqKitActivityIndicator::setProgressShapeColor(const QColor& color) {
    color_ = color;
    shape_.backgroundColor = color;
    update();
}

void TqKitActivityIndicator::setProgressShapeCount(int count) {
    ring_.count = std::max(0, count);
    update();
}

void TqKitActivityIndicator::setProgressShapeThickness(qreal thickness) {
    ring_.thickness = thickness;
    shape_.bounds.setWidth(thickness);
    update();
}

void TqKitActivityIndicator::setProgressShapeLength(qreal length) {
    ring_.length = length;
    shape_.bounds.setHeight(length);
    update();
}

void TqKitActivityIndicator::setProgressShapeLayer(TqKitActivityShapeLayer layer) {
    // The fade belongs to the ring, not to the bar: a turning ring goes on
    // turning with the new bar.
    shape_ = std::move(layer);
    update();
}

void TqKitActivityIndicator::setProgressShapeSpread(qreal spread) {
    ring_.spread = spread;
    update();
}

void TqKitActivityIndicator::setProgressAnimationDuration(double seconds) {
    ring_.period = seconds;
    // An idle indicator only stores the period, which startAnimating() applies later. A running
    // one begins its turn again from the first bar.
    if (isTurning()) {
        restartTurn();
        turn_->start();
    }
}

void TqKitActivityIndicator::restartTurn() {
    turn_->stop();
    // A period of 0.25 becomes 250 ms. The floor of 1 keeps the duration valid for a period of
    // zero or less, for which barOpacity() gives 0.
    turn_->setDuration(std::max(1, static_cast<int>(std::lround(ring_.period * 1000))));
}

void TqKitActivityIndicator::paintEvent(QPaintEvent* /*event*/) {
    if (viewOpacity_ <= 0 || ring_.count <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(width() / 2.0, height() / 2.0);
    // Centred `spread` above the middle, turned one step further clockwise
    // for each copy.
    const QSizeF size = shape_.bounds;
    // Widget y grows downwards, so the negative offset is up: spread 6 and a 2 by 6 bar span y
    // from -9 to -3.
    const QRectF bar(-size.width() / 2, -ring_.spread - size.height() / 2, size.width(),
                     size.height());
    for (int i = 0; i < ring_.count; ++i) {
        // Saved and restored so that rotations do not add up. Of 12 bars, i = 3 is turned by 90
        // degrees and points right.
        painter.save();
        painter.rotate(360.0 * i / ring_.count);
        painter.setOpacity(viewOpacity_ * ring_.barOpacity(i, elapsed_));
        painter.setBrush(shape_.backgroundColor);
        painter.drawRoundedRect(bar, shape_.cornerRadius, shape_.cornerRadius);
        if (!shape_.contents.isNull()) {
            painter.drawImage(bar, shape_.contents);
        }
        painter.restore();
    }
}

#include "moc_TqKitActivityIndicator.cpp"
