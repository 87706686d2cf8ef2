#pragma once

#include <QtCore/QPoint>
#include <QtWidgets/QWidget>

#include <cstdint>

class QWheelEvent;
class TqIKImageView;

// What a flick asks of the scroll view's owner.
class TqImageScrollViewDelegate {
public:
    virtual ~TqImageScrollViewDelegate() = default;
    // A flick to the right at the left edge: the previous picture.
    virtual void scrollToLeft() = 0;
    // A flick to the left at the right edge: the next picture.
    virtual void scrollToRight() = 0;
};

// Finds flicks in a stream of wheel events. A flick is the start of a run
// of horizontal wheel events: the run's sum of horizontal deltas passing
// one wheel notch (a touchpad swipe), or one notch of a horizontal wheel.
// A run ends with a pause of more than kRunGapMs, a vertical or
// phase-ending event, or a new scroll phase; each run flicks at most once.
class TqHorizontalFlick {
public:
    // One notch of a wheel, in Qt's eighths of a degree.
    static constexpr int kNotch = 120;
    static constexpr std::uint64_t kRunGapMs = 300;

    // +1 for a flick to the right (the content follows the fingers
    // rightwards: positive deltas), -1 to the left, 0 for none.
    int take(QPoint angleDelta, Qt::ScrollPhase phase, std::uint64_t timestampMs);

private:
    void endRun();

    bool inRun_ = false;
    bool flicked_ = false;
    int sum_ = 0;
    std::uint64_t last_ = 0;
};

// The scroll view around the viewer's zoom view: the zoom view fills it and
// scrolls as wheel events arrive; then a flick at an edge asks its delegate
// for the picture on that side (a picture narrower than the view is at both
// edges). Every other wheel event only scrolls.
class TqImageScrollView : public QWidget {
    Q_OBJECT

public:
    explicit TqImageScrollView(QWidget* parent = nullptr);
    ~TqImageScrollView() override;

    TqIKImageView* imageView() const { return imageView_; }
    TqImageScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TqImageScrollViewDelegate* delegate) { delegate_ = delegate; }

    // A wheel event the zoom view has scrolled by.
    void scrollWheel(const QWheelEvent& event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TqIKImageView* imageView_;
    TqImageScrollViewDelegate* delegate_ = nullptr;
    TqHorizontalFlick flick_;
};
