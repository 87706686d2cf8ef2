#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "Controls/TqAttributedString.h"

class TqTimer;

// A ring that fills clockwise with a progress from 0 to 1 (file downloads
// of the document lists): the filled part in the progress colour, the rest
// of the ring in the track colour, and inside it a dark disc with the
// percentage, when the ring is large enough. A change can be animated: the
// value then moves in steps every 0.01 s on the clock seam and ends exactly
// at the new value.
//
// Every look has a default that applies while it is unset: bar and track
// 33 wide, a translucent red bar on a translucent white track, the hint disc
// 20 inside the bar, black at 0.7, white bold text of 30, "42%".
class TqCircleProgressBar : public QWidget {
    Q_OBJECT

public:
    static constexpr double kAnimationStep = 0.01;

    explicit TqCircleProgressBar(QWidget* parent = nullptr);
    ~TqCircleProgressBar() override;

    double progress() const { return progress_; }
    bool isAnimating() const { return timer_ != nullptr; }
    // Clamped to 0…1; the value shown already changes nothing (a running
    // animation goes on). Otherwise a running animation stops where it is
    // and the value is set, or animated to over `duration` seconds.
    void setProgress(double progress, bool animated, double duration = 0.2f);
    // Ends a running animation at its end value.
    void stopAnimation();

    double progressBarWidth() const { return progressBarWidth_; }
    void setProgressBarWidth(double width);
    const std::optional<QColor>& progressBarProgressColor() const { return progressColor_; }
    void setProgressBarProgressColor(std::optional<QColor> color);
    // Takes effect at the next redraw.
    double progressBarTrackWidth() const { return progressBarTrackWidth_; }
    void setProgressBarTrackWidth(double width) { progressBarTrackWidth_ = width; }
    const std::optional<QColor>& progressBarTrackColor() const { return trackColor_; }
    void setProgressBarTrackColor(std::optional<QColor> color);
    // Degrees, counter-clockwise from three o'clock.
    double startAngle() const { return startAngle_; }
    void setStartAngle(double degrees);
    bool hintHidden() const { return hintHidden_; }
    void setHintHidden(bool hidden);
    double hintViewSpacing() const { return hintViewSpacing_; }
    void setHintViewSpacing(double spacing);
    const std::optional<QColor>& hintViewBackgroundColor() const { return hintBackgroundColor_; }
    void setHintViewBackgroundColor(std::optional<QColor> color);
    const std::optional<QFont>& hintTextFont() const { return hintTextFont_; }
    void setHintTextFont(std::optional<QFont> font);
    const std::optional<QColor>& hintTextColor() const { return hintTextColor_; }
    void setHintTextColor(std::optional<QColor> color);
    // Takes effect at the next redraw.
    const std::optional<QColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<QColor> color) { backgroundColor_ = std::move(color); }
    void setHintTextGenerationBlock(std::function<QString(double)> block);
    // When set, its text replaces the plain hint.
    void setHintAttributedGenerationBlock(std::function<TqAttributedString(double)> block);

    // What a redraw uses (the defaults where unset).
    double effectiveBarWidth() const;
    double effectiveTrackWidth() const;
    double effectiveHintSpacing() const;
    // Whether a ring of this size has room for the hint disc.
    bool hasRoomForHint() const;
    QString hintText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animate(double from, double to, double duration);
    void animationTick();
    void stopTimer();

    double progress_ = 0;
    double progressBarWidth_ = 0;
    std::optional<QColor> progressColor_;
    double progressBarTrackWidth_ = 0;
    std::optional<QColor> trackColor_;
    double startAngle_ = 0;
    bool hintHidden_ = false;
    double hintViewSpacing_ = 0;
    std::optional<QColor> hintBackgroundColor_;
    std::optional<QFont> hintTextFont_;
    std::optional<QColor> hintTextColor_;
    std::optional<QColor> backgroundColor_;
    std::function<QString(double)> hintTextBlock_;
    std::function<TqAttributedString(double)> hintAttributedBlock_;

    double animationFrom_ = 0;
    double animationCurrent_ = 0;
    double animationTo_ = 0;
    double animationStep_ = 0;
    std::unique_ptr<TqTimer> timer_;
};
