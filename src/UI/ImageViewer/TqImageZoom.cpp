/*
 * Turns zoom requests into new factors without applying them: the caller hands the answer to
 * setZoomFactor. The steps and fits work out a target area (the factor squared, 1 being 100 %),
 * hold it between min_ and max_ and return its square root. A setter that refuses a value leaves
 * the old one in place, so the step used as a divisor is not zero.
 */
#include "UI/ImageViewer/TqImageZoom.h"

#include <algorithm>
#include <cmath>

bool TqImageZoom::setStepZoomInPercent(std::int32_t step) {
    if (step <= 0) {
        return false;
    }
    stepZoomIn_ = step;
    return true;
}

bool TqImageZoom::setStepZoomOutPercent(std::int32_t step) {
    if (step >= 0) {
        return false;
    }
    stepZoomOut_ = step;
    return true;
}

bool TqImageZoom::setMaxZoomPercent(std::int32_t percent) {
    if (percent < 1 || percent <= min_) {
        return false;
    }
    max_ = percent;
    return true;
}

bool TqImageZoom::setMinZoomPercent(std::int32_t percent) {
    if (percent < 1 || percent >= max_) {
        return false;
    }
    min_ = percent;
    return true;
}

std::int32_t TqImageZoom::percentOf(double factor) {
    return static_cast<std::int32_t>(std::floor(factor * factor * 100 + 0.5));
}

double TqImageZoom::clampedFactor(double area) const {
    if (100 * area < min_) {
        return std::sqrt(min_ / 100.0);
    }
    if (100 * area > max_) {
        return std::sqrt(max_ / 100.0);
    }
    return std::sqrt(area);
}

double TqImageZoom::stepZoomInFactor() const {
    const std::int32_t percent = currentZoomPercent();
    const std::int32_t step = stepZoomIn_;
    double target = 0;
    // With step 25, 60 % gives 60 + 25 - 10 = 75, and 75 % gives 100.
    if (percent > minStep_) {
        // The next multiple of the step above (a whole step from a multiple).
        target = static_cast<float>(percent + step - percent % step) / 100.0F;
    } else {
        target = 2 * factor_ * factor_;
    }
    if (100 * target >= max_) {
        return std::sqrt(max_ / 100.0);
    }
    return std::sqrt(target);
}

double TqImageZoom::stepZoomOutFactor() const {
    const std::int32_t percent = currentZoomPercent();
    const std::int32_t step = stepZoomOut_;
    double target = 0;
    if (percent > minStep_) {
        // The next multiple of the step below.
        const std::int32_t over = percent % -step;
        // With step -25, 60 % leaves over = 10 and goes to 50; 75 % leaves 0 and goes a whole step
        // down, also to 50.
        target = static_cast<float>(over != 0 ? percent - over : percent + step) / 100.0F;
    } else {
        target = 0.5 * factor_ * factor_;
    }
    if (min_ >= 100 * target) {
        return std::sqrt(min_ / 100.0);
    }
    return std::sqrt(target);
}

double TqImageZoom::zoomFactorBySpecific(double x) const {
    return clampedFactor((x + 1) * factor_ * factor_);
}

double TqImageZoom::fitFactor(QSizeF size, bool both) const {
    const double width = static_cast<float>(size.width());
    const double height = static_cast<float>(size.height());
    const double shownWidth = imageSize_.width() * factor_;
    const double shownHeight = imageSize_.height() * factor_;
    // An empty picture or a zero factor would divide by zero below; the current factor comes back
    // instead, within the limits.
    if (shownWidth <= 0 || shownHeight <= 0) {
        return zoomFactorBySpecific(0);
    }
    const double across = width / shownWidth;
    const double down = height / shownHeight;
    const double least = std::min(across, down);
    double x = 0;
    if (both || across <= 1 || down <= 1) {
        // For 2000 × 1000 at factor 1 in 1000 × 1000, least is 0.5 and x is -0.75, so the area
        // becomes 0.25 and the factor 0.5.
        x = least * least - 1;
    }
    return zoomFactorBySpecific(x);
}
