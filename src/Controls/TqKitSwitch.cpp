/*
 * Draws a two-state switch and turns a user's click into a flip, a stepped slide and a change
 * event. The value on_ changes at once while steps_ follows it tick by tick, and painting takes
 * the knob's place and the track's colour from steps_, so the picture trails the value during a
 * slide. A mouse release passes through the base control first and then reaches userToggle();
 * setOn() skips both the slide and the event.
 */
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
    steps_ = on ? kSlideSteps : 0;
    update();
}

qreal TqKitSwitch::knobPosition() const { return static_cast<qreal>(steps_) / kSlideSteps; }

void TqKitSwitch::userToggle() {
    if (!shouldHandleEvents()) {
        return;
    }
    on_ = !on_;
    // Dropping the pending tick before slideStep() schedules another keeps a single chain running.
    // A flip in mid-slide turns the knob back from where it stands.
    slide_.cancel();
    slideStep();
    (void)deliver(kTqKitEventValueChanged);
}

// The first step is taken at once and the rest come 20 ms apart, so a full slide from 0 to 6 is
// one direct call and five ticks, about 100 ms.
void TqKitSwitch::slideStep() {
    const int target = on_ ? kSlideSteps : 0;
    steps_ += on_ ? 1 : -1;
    steps_ = std::clamp(steps_, 0, kSlideSteps);
    update();
    if (steps_ != target) {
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
    // Receivers of the base control's events may delete the switch, so it is checked again before
    // the flip.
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
    const qreal at = knobPosition();
    const auto mix = [at](int off, int on) { return static_cast<int>(off + (on - off) * at); };
    const QColor colour(mix(kSwitchTrackOff.red(), kSwitchTrackOn.red()),
                        mix(kSwitchTrackOff.green(), kSwitchTrackOn.green()),
                        mix(kSwitchTrackOff.blue(), kSwitchTrackOn.blue()));
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    painter.fillPath(path, colour);
    const qreal diameter = height() - 2 * kSwitchKnobInset;
    // At 36 by 20 the knob is 16 across with 16 to travel: its left edge goes from 2 (off) to 18
    // (on), and step 3 puts it at 10.
    const qreal travel = width() - 2 * kSwitchKnobInset - diameter;
    const QRectF knob(kSwitchKnobInset + travel * at, kSwitchKnobInset, diameter, diameter);
    painter.setPen(QPen(kSwitchKnobEdge, 0.5));
    painter.setBrush(kSwitchKnob);
    painter.drawEllipse(knob);
    painter.restore();
}

#include "moc_TqKitSwitch.cpp"
