#pragma once

#include <QtWidgets/QSlider>

#include <cstdint>

#include "UI/NSUIControl/TqViewController.h"

// The browser's side of the font popover.
class TqBrowserFontSetViewControllerDelegate {
public:
    virtual ~TqBrowserFontSetViewControllerDelegate() = default;
    // A new zoom step, 0 to 4.
    virtual void fontSizeChange(std::int32_t step) = 0;
};

// The font popover's five-step slider, painted: a grey bar 1 high from x 8
// to W - 8 with a 6-point tick at every step, and the knob picture centred
// on the step nearest the value. It moves continuously under the pointer;
// its value is in hundredths of a step.
class TqSliderCell : public QSlider {
    Q_OBJECT

public:
    static constexpr int kScale = 100;

    explicit TqSliderCell(QWidget* parent = nullptr);

    // The range in steps.
    void setStepRange(int minimum, int maximum);
    double stepMinimum() const { return minimum() / double(kScale); }
    double stepMaximum() const { return maximum() / double(kScale); }
    double stepValue() const { return value() / double(kScale); }
    void setStepValue(double step);
    // The x of the mark of `step` in the slider's coordinates.
    double getCenterPointX(double step) const;
    // The step the pointer's x stands for.
    double stepAtX(double x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The content of the browser's font popover: 216 × 80, the slider from 0
// to 4 at `fontSize`; each move sends the nearest step to the delegate.
class TqBrowserFontSetViewController : public TqViewController {
    Q_OBJECT

public:
    static constexpr int kWidth = 216;
    static constexpr int kHeight = 80;

    explicit TqBrowserFontSetViewController(QObject* parent = nullptr);

    TqBrowserFontSetViewControllerDelegate* delegete = nullptr;
    std::int32_t fontSize = 2;

    TqSliderCell* slider() const { return slider_; }
    // The slider's action.
    void sliderChange();

protected:
    void viewDidLoad() override;

private:
    TqSliderCell* slider_ = nullptr;
    // The step sent last: moves within one step send nothing more.
    std::int32_t sent_ = -1;
};
