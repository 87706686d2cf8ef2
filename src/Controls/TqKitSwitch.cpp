#include "Controls/TqKitSwitch.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

#include "Platform/TqExecutor.h"

namespace {

const QColor kSwitchTrackOn(61, 133, 242);
const QColor kSwitchTrackOff(214, 216, 221);
const QColor kSwitchKnob(255, 255, 255);
const QColor kSwitchKnobEdge(0, 0, 0, 40);
constexpr qreal kSwitchKnobInset = 2;
constexpr qreal kSwitchDisabledOpacity = 0.45;

}  // namespace

TqKitSwitch::TqKitSwitch(QWidget* parent) : TqKitControl(parent) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

TqKitSwitch::~TqKitSwitch() = default;

void TqKitSwitch::setOn(bool on) {
    slide_.cancel();
    on_ = on;
    knob_ = on ? 1.0 : 0.0;
    update();
}

void TqKitSwitch::userToggle() {
    if (!shouldHandleEvents()) {
        return;
    }
    on_ = !on_;
    slide_.cancel();
    slideStep();
    (void)deliver(kTqKitEventValueChanged);
}

void TqKitSwitch::slideStep() {
    const qreal target = on_ ? 1.0 : 0.0;
    const qreal step = 1.0 / kSlideSteps;
    knob_ = on_ ? std::min(target, knob_ + step) : std::max(target, knob_ - step);
    update();
    if (knob_ != target) {
        slide_ = TqClock::shared().scheduleAfter(kSlideStep, TqMainThread::executor(),
                                                 [self = QPointer<TqKitSwitch>(this)] {
                                                     if (self != nullptr) {
                                                         self->slideStep();
                                                     }
                                                 });
    }
}

void TqKitSwitch::mouseReleaseEvent(QMouseEvent* event) {
    // A flip is a left click that the control itself counts as one.
    const bool flips = event->button() == Qt::LeftButton && mouseDown() &&
                       rect().contains(event->position().toPoint()) && shouldHandleEvents();
    const QPointer<TqKitSwitch> self(this);
    TqKitControl::mouseReleaseEvent(event);
    if (self != nullptr && flips) {
        userToggle();
    }
}

void TqKitSwitch::handleStateChange() {
    TqKitControl::handleStateChange();
    update();
}

void TqKitSwitch::paintContents(QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(kSwitchDisabledOpacity);
    }
    const QRectF track(0.5, 0.5, width() - 1.0, height() - 1.0);
    const qreal radius = track.height() / 2;
    // The track's colour follows the knob across the slide.
    const auto mix = [this](int off, int on) { return static_cast<int>(off + (on - off) * knob_); };
    const QColor colour(mix(kSwitchTrackOff.red(), kSwitchTrackOn.red()),
                        mix(kSwitchTrackOff.green(), kSwitchTrackOn.green()),
                        mix(kSwitchTrackOff.blue(), kSwitchTrackOn.blue()));
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    painter.fillPath(path, colour);
    const qreal diameter = height() - 2 * kSwitchKnobInset;
    const qreal travel = width() - 2 * kSwitchKnobInset - diameter;
    const QRectF knob(kSwitchKnobInset + travel * knob_, kSwitchKnobInset, diameter, diameter);
    painter.setPen(QPen(kSwitchKnobEdge, 0.5));
    painter.setBrush(kSwitchKnob);
    painter.drawEllipse(knob);
    painter.restore();
}
