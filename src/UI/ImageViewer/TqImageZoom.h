#pragma once

#include <QtCore/QSizeF>

#include <cstdint>

// The zoom arithmetic of the picture view, apart from any widget. A zoom
// factor z scales the picture's sides; the percentage the user reads is
// the area's, P = floor(z × z × 100 + 0.5), so half the sides read 25 %.
// Steps go to the next multiple of the step above or below P; at or below
// `minStepZoomPercent` a step doubles or halves the percentage instead.
// Every answer stays within the limits (1 % to 1000 % by default).
//
//     TqImageZoom zoom;
//     zoom.setImageSize({2000, 1000});
//     zoom.setZoomFactor(zoom.fitFactor({1000, 1000}, false));   // 0.5: 25 %
//     zoom.setZoomFactor(zoom.stepZoomInFactor());               // 50 %
//
// The steps compute their targets in single precision, as the percentages
// the user sees were first worked out.
class TqImageZoom {
public:
    static constexpr std::int32_t kDefaultStepZoomIn = 25;
    static constexpr std::int32_t kDefaultStepZoomOut = -25;
    static constexpr std::int32_t kDefaultMaxZoomPercent = 1000;
    static constexpr std::int32_t kDefaultMinZoomPercent = 1;
    static constexpr std::int32_t kDefaultMinStepZoomPercent = 25;

    // The setters refuse a value that breaks the invariants (the step in
    // positive, the step out negative, 1 <= min < max) and answer whether
    // they took it.
    std::int32_t stepZoomInPercent() const { return stepZoomIn_; }
    bool setStepZoomInPercent(std::int32_t step);
    std::int32_t stepZoomOutPercent() const { return stepZoomOut_; }
    bool setStepZoomOutPercent(std::int32_t step);
    std::int32_t maxZoomPercent() const { return max_; }
    bool setMaxZoomPercent(std::int32_t percent);
    std::int32_t minZoomPercent() const { return min_; }
    bool setMinZoomPercent(std::int32_t percent);
    std::int32_t minStepZoomPercent() const { return minStep_; }
    void setMinStepZoomPercent(std::int32_t percent) { minStep_ = percent; }

    double zoomFactor() const { return factor_; }
    void setZoomFactor(double factor) { factor_ = factor; }
    // The picture as it is shown (its sides swapped after a quarter turn),
    // in pixels.
    QSizeF imageSize() const { return imageSize_; }
    void setImageSize(QSizeF size) { imageSize_ = size; }

    // P of the current factor.
    std::int32_t currentZoomPercent() const { return percentOf(factor_); }
    static std::int32_t percentOf(double factor);

    // The factors the operations move to.
    double stepZoomInFactor() const;
    double stepZoomOutFactor() const;
    // The percentage times (1 + x), within the limits.
    double zoomFactorBySpecific(double x) const;
    // With `both` the picture fills `size` in one dimension and fits in the
    // other, larger or smaller; without, it only shrinks to fit (and keeps
    // its factor, within the limits, when it fits already).
    double fitFactor(QSizeF size, bool both) const;

private:
    double clampedFactor(double area) const;

    std::int32_t stepZoomIn_ = kDefaultStepZoomIn;
    std::int32_t stepZoomOut_ = kDefaultStepZoomOut;
    std::int32_t max_ = kDefaultMaxZoomPercent;
    std::int32_t min_ = kDefaultMinZoomPercent;
    std::int32_t minStep_ = kDefaultMinStepZoomPercent;
    double factor_ = 1.0;
    QSizeF imageSize_;
};
