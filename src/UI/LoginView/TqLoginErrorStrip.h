#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <string>

#include "Platform/TqClock.h"

class QPropertyAnimation;
class QWidget;
class TqKitLabel;

// The red strip of the login panes that tells an error: it slides down
// from above the pane's top in 0.3 s, stays 3 s, and slides back up in
// 0.3 s. A new message while it shows restarts the slide-in with the new
// text. The phases run on TqClock, so tests step through them on the
// virtual clock; the slide itself is a Qt animation. GUI thread only.
class TqLoginErrorStrip final : public QObject {
    Q_OBJECT

public:
    static constexpr int kHeight = 46;
    static constexpr int kSlideMilliseconds = 300;
    static constexpr int kHoldMilliseconds = 3000;

    enum class Phase { Hidden, SlidingIn, Holding, SlidingOut };

    // The strip is made hidden as a child of `pane`, at the pane's top.
    explicit TqLoginErrorStrip(QWidget* pane);
    ~TqLoginErrorStrip() override;

    void showError(const std::string& message);
    // Gone at once, wherever it was in its cycle.
    void hide();
    // Keeps the strip as wide as the pane (call when the pane was resized).
    void layout();

    Phase phase() const { return phase_; }
    QWidget* strip() const { return strip_; }
    TqKitLabel* label() const { return label_; }

private:
    void setPhase(Phase phase);
    void placeLabel();

    QWidget* pane_;
    QWidget* strip_ = nullptr;
    TqKitLabel* label_ = nullptr;
    Phase phase_ = Phase::Hidden;
    TqTimerHandle timer_;
    QPointer<QPropertyAnimation> slide_;
};
