#pragma once

#include <QtCore/QEasingCurve>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QTimer>
#include <QtWidgets/QScrollArea>

#include <functional>
#include <optional>

class QParallelAnimationGroup;

namespace tq {

// The default share of the remaining distance that is left after each
// frame of an animated scroll.
inline constexpr double kDefaultDecelerationRate = 0.87;

// One frame of an animated scroll from `origin` towards `destination`: each
// axis covers (1 - rate) of what remains, rounded away from the origin (up
// when moving to larger coordinates, down when moving to smaller ones) so
// that every frame moves at least a point, and lands on the destination
// once it is within one point of it.
QPointF smoothScrollStep(QPointF origin, QPointF destination, double rate);

// The rate clamped to 0..1.
double clampedDecelerationRate(double rate);

// The origin a view whose visible part is `visible` must scroll to so that
// `rect` shows (the smallest move; `rect` wider than the view shows its
// start), both in document coordinates.
QPointF originShowing(const QRectF& rect, const QRectF& visible);

// The easing of an animation curve: 0 ease in and out, 1 ease in, 2 ease
// out, 3 linear; any other value has none (the animations keep their own).
std::optional<QEasingCurve> kitEasingCurve(int curve);

// Runs `changes`, which add the animations of one change to the group, then
// starts the group; `duration` (milliseconds, when > 0) and the curve's
// easing apply to every animation added. `completion` runs once the group
// has finished. The group deletes itself when done.
QParallelAnimationGroup* kitAnimate(const std::function<void(QParallelAnimationGroup&)>& changes,
                                    const std::function<void()>& completion = {}, int duration = 0,
                                    int curve = -1);

// The origin moved into the area's scroll range.
QPointF clampedOrigin(const QAbstractScrollArea& area, QPointF origin);

// Scrolls `rect` (in the coordinates of the scroll area's widget) of the
// scroll area around `view` into view, by the smallest move: through the
// kit's clip view when the area has one, else by the area's scroll bars.
// Animated when asked: the clip view by its frames, a plain area by an
// animation of its scroll bars over a quarter of a second (a new scroll
// replaces a running one).
void kitScrollRectToVisible(QWidget* view, const QRectF& rect, bool animated);

}  // namespace tq

class TqKitScrollView;

// The viewport of a TqKitScrollView, which scrolls to a point either at
// once or over frames, covering a share of the remaining distance per
// frame. The frames come from a frame timer while a scroll runs
// (frameTick() is one frame; tests call it themselves).
class TqKitClipView : public QWidget {
    Q_OBJECT

public:
    using Completion = std::function<void(bool finished)>;

    explicit TqKitClipView(QWidget* parent = nullptr);
    ~TqKitClipView() override;

    double decelerationRate() const { return rate_; }
    void setDecelerationRate(double rate) { rate_ = tq::clampedDecelerationRate(rate); }

    // The scroll area this viewport belongs to, or none.
    QAbstractScrollArea* containingScrollView() const;

    // The document coordinates shown at the viewport's top-left corner.
    QPointF origin() const;

    // Scrolls so that `rect` (document coordinates) shows; answers whether
    // anything had to move. When it does not move, the next scrollToPoint
    // is still animated when `animated` was asked.
    bool scrollRectToVisible(const QRectF& rect, bool animated);
    // The same; `completion` gets true once the animation arrives, or at
    // once the result when nothing is animated.
    bool scrollRectToVisible(const QRectF& rect, bool animated, Completion completion);

    // Moves the origin: animated when the next move was asked to be,
    // otherwise at once (ending any running animation).
    void scrollToPoint(QPointF point);

    bool isScrolling() const { return frames_.isActive(); }
    QPointF destinationOrigin() const { return destination_; }

    // One frame of the running animation.
    void frameTick();

private:
    void beginScrolling();
    void endScrolling();
    void moveOrigin(QPointF point);
    void completeIfNeeded(bool finished);

    double rate_ = tq::kDefaultDecelerationRate;
    bool animateNextMove_ = false;
    QPointF destination_;
    Completion completion_;
    QTimer frames_;
};

// A scroll area whose viewport is a TqKitClipView.
class TqKitScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit TqKitScrollView(QWidget* parent = nullptr);

    TqKitClipView* clipView() const;
};
