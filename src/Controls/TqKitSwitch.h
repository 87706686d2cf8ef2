#pragma once

#include "Controls/TqKitControl.h"
#include "Platform/TqClock.h"

// An on/off switch: a rounded track with a round knob that sits on the
// right while on. Setting the value by program delivers nothing; a left
// click of the user flips it and then delivers kTqKitEventValueChanged
// (after the control's own click events). The knob slides to its place in
// a few steps on the clock seam; the value is the new one from the start.
// Disabled, it is drawn paler and takes no clicks.
class TqKitSwitch : public TqKitControl {
    Q_OBJECT

public:
    static constexpr int kWidth = 36;
    static constexpr int kHeight = 20;
    static constexpr int kSlideSteps = 6;
    static constexpr auto kSlideStep = std::chrono::milliseconds(20);

    explicit TqKitSwitch(QWidget* parent = nullptr);
    ~TqKitSwitch() override;

    bool isOn() const { return on_; }
    // Moves the knob at once; delivers nothing.
    void setOn(bool on);
    // What a user's click does: flips, slides and delivers the change.
    // Nothing while the switch does not handle events.
    void userToggle();

    // Where the knob is drawn, 0 (off) to 1 (on); follows the slide.
    qreal knobPosition() const;
    bool isSliding() const { return slide_.isScheduled(); }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintContents(QPainter& painter) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void handleStateChange() override;

private:
    void slideStep();

    bool on_ = false;
    // The knob's place in slide steps, 0 (off) to kSlideSteps (on).
    int steps_ = 0;
    TqTimerHandle slide_;
};
