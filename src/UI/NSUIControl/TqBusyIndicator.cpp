/*
 * A looping animation steps a phase through a ring of strokes, and the paint fades each stroke by
 * its distance behind that phase. The slot class makes, pins and raises an indicator on the first
 * start, reuses it on later ones and deletes it on stop.
 */
#include "UI/NSUIControl/TqBusyIndicator.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

namespace {

constexpr int kStrokes = 12;

}  // namespace

TqBusyIndicator::TqBusyIndicator(QWidget* parent)
    : QWidget(parent), turn_(new QVariantAnimation(this)) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    turn_->setStartValue(0);
    // The end value wraps to phase 0, so each stroke leads for about 83 ms and the loop joins
    // without a jump.
    turn_->setEndValue(kStrokes);
    turn_->setDuration(1000);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const int phase = value.toInt() % kStrokes;
        // The animation ticks more often than the phase changes; only a new phase repaints.
        if (phase != phase_) {
            phase_ = phase;
            update();
        }
    });
    hide();
}

TqBusyIndicator::~TqBusyIndicator() = default;

void TqBusyIndicator::startAnimation() {
    show();
    if (turn_->state() != QAbstractAnimation::Running) {
        turn_->start();
    }
}

void TqBusyIndicator::stopAnimation() {
    turn_->stop();
    hide();
}

bool TqBusyIndicator::isAnimating() const { return turn_->state() == QAbstractAnimation::Running; }

void TqBusyIndicator::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor ink = palette().color(QPalette::WindowText);
    for (int i = 0; i < kStrokes; ++i) {
        // The newest stroke is solid; the ones behind it fade.
        const int age = (phase_ - i + kStrokes) % kStrokes;
        QColor color = ink;
        // Alpha runs from 1 at age 0 to 0.25 at age 11. At phase 3, stroke 2 has age 1 and stroke
        // 4 has age 11.
        color.setAlphaF(1.0 - 0.75 * age / (kStrokes - 1));
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * i / kStrokes);
        painter.drawLine(QPointF(0, -kSize / 2.0 + 2), QPointF(0, -kSize / 4.0));
        painter.restore();
    }
}

void TqBusyIndicatorSlot::start(QWidget* view, TqPin pin) {
    if (!indicator_) {
        if (view == nullptr) {
            return;
        }
        indicator_ = new TqBusyIndicator(view);
        tq::pinToParent(indicator_, pin);
        indicator_->raise();
    }
    indicator_->startAnimation();
}

void TqBusyIndicatorSlot::stop() {
    if (!indicator_) {
        return;
    }
    indicator_->stopAnimation();
    indicator_->setParent(nullptr);
    // The QPointer clears itself, so the next start() makes a new indicator.
    delete indicator_;
}

#include "moc_TqBusyIndicator.cpp"
