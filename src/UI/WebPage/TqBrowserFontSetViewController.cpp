/*
 * A slider for choosing the font size in whole steps. TqSliderCell keeps the step multiplied by
 * kScale, so the integer QSlider can hold fractions while the mouse drags, and settles on a whole
 * step at release. Each change of value reaches sliderChange, which tells the delegate only when
 * the whole step differs from the one last sent.
 */
#include "UI/WebPage/TqBrowserFontSetViewController.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "UI/Browser/TqWebViewRules.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

const QColor kFontSliderGrey(195, 195, 195);
constexpr int kFontSliderTick = 3;
constexpr int kFontSliderHeight = 30;
constexpr int kFontSliderX = 10;

}  // namespace

TqSliderCell::TqSliderCell(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("slider"));
    setStepRange(0, 4);
}

void TqSliderCell::setStepRange(int minimum, int maximum) {
    setRange(minimum * kScale, maximum * kScale);
}

void TqSliderCell::setStepValue(double step) {
    setValue(static_cast<int>(std::lround(step * kScale)));
}

double TqSliderCell::getCenterPointX(double step) const {
    return tq::webview::sliderMarkX(width(), step, stepMinimum(), stepMaximum());
}

double TqSliderCell::stepAtX(double x) const {
    const double span = width() - 16;
    // A widget no wider than its two margins has no bar, and dividing by the span would fail.
    if (span <= 0) {
        return stepMinimum();
    }
    // The 8 is the margin left of the bar drawn in paintEvent. With a width of 216 and steps 0 to
    // 4, x = 108 gives 100 / 200 * 4 = 2.
    const double step = (x - 8) / span * (stepMaximum() - stepMinimum());
    return std::clamp(step, stepMinimum(), stepMaximum());
}

void TqSliderCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int barY = height() / 2;
    painter.fillRect(QRect(8, barY, w - 16, 1), kFontSliderGrey);
    for (int v = static_cast<int>(stepMinimum()); v <= static_cast<int>(stepMaximum()); ++v) {
        const int x = static_cast<int>(std::lround(getCenterPointX(v)));
        painter.fillRect(QRect(x, barY - kFontSliderTick, 1, 2 * kFontSliderTick + 1),
                         kFontSliderGrey);
    }
    const QImage& knob = tq::images::imgBrowserFontPoint();
    const QSizeF size = knob.deviceIndependentSize();
    // Drawn at the whole step, not at the fraction held, so the knob jumps from mark to mark
    // during a drag.
    const double centre = getCenterPointX(tq::webview::sliderStep(stepValue()));
    painter.drawImage(QRectF(centre - size.width() / 2, (height() - size.height()) / 2,
                             size.width(), size.height()),
                      knob);
}

void TqSliderCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Marks the drag as begun; the move and release handlers ignore the mouse without it.
    setSliderDown(true);
    setStepValue(stepAtX(event->position().x()));
    triggerAction(SliderMove);
    event->accept();
}

void TqSliderCell::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown()) {
        return;
    }
    setStepValue(stepAtX(event->position().x()));
    event->accept();
}

void TqSliderCell::mouseReleaseEvent(QMouseEvent* event) {
    if (!isSliderDown()) {
        return;
    }
    // The whole step is set before the slider is let go, so whoever listens for the release reads
    // the settled value.
    setStepValue(tq::webview::sliderStep(stepAtX(event->position().x())));
    setSliderDown(false);
    event->accept();
}

TqBrowserFontSetViewController::TqBrowserFontSetViewController(QObject* parent)
    : TqViewController(parent) {}

void TqBrowserFontSetViewController::viewDidLoad() {
    QWidget* root = view();
    root->setObjectName(QStringLiteral("browserFontSet"));
    root->setFixedSize(kWidth, kHeight);
    slider_ = new TqSliderCell(root);
    slider_->setGeometry(kFontSliderX, (kHeight - kFontSliderHeight) / 2, kWidth - 2 * kFontSliderX,
                         kFontSliderHeight);
    // Placed before the signal is connected, and noted in sent_, so the initial size is not
    // reported as a change.
    slider_->setStepValue(fontSize);
    sent_ = fontSize;
    connect(slider_, &QSlider::valueChanged, this, [this] { sliderChange(); });
}

void TqBrowserFontSetViewController::sliderChange() {
    if (delegete == nullptr || slider_ == nullptr) {
        return;
    }
    const std::int32_t step = tq::webview::sliderStep(slider_->stepValue());
    // The exchange stores the new step and compares with the old one, so a drag within one step
    // makes no call.
    if (step != std::exchange(sent_, step)) {
        delegete->fontSizeChange(step);
    }
}

#include "moc_TqBrowserFontSetViewController.cpp"
