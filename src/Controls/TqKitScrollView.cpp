/*
 * Scrolls kit views and plain scroll areas, at once or animated. In a TqKitClipView,
 * scrollRectToVisible() works out the smallest move, scrollToPoint() either jumps or stores a
 * destination and starts the timer, and frameTick() steps towards it until the scroll bars stop
 * moving. The scroll bars hold the position and origin() reads it back from them, so a move made
 * by other means is taken up by the next frame. kitScrollRectToVisible() picks this path or, for a
 * plain QScrollArea, a property animation of its bars.
 */
#include "Controls/TqKitScrollView.h"

#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// About one display refresh.
constexpr int kFrameMilliseconds = 16;
// How long an animated scroll of a plain scroll area takes: the desktop's
// usual length of a short animation.
constexpr int kPlainScrollMilliseconds = 250;

// At rate 0.87 a step from 0 towards 50 gives 6.5, rounded up to 7; from 49 it gives 49.13,
// rounded up to 50. Without the rounding, short steps would be lost when moveOrigin() rounds to
// whole scroll bar values, and the scroll would stop early.
double stepAxis(double origin, double destination, double rate) {
    const double moved = (1.0 - rate) * (destination - origin) + origin;
    const double rounded = destination >= origin ? std::ceil(moved) : std::floor(moved);
    // Also catches a rounded step that went past a fractional destination: from 10 towards 10.4
    // the step rounds to 11, and 10.4 is returned.
    if (std::abs(destination - rounded) < 1.0) {
        return destination;
    }
    return rounded;
}

// With 50 visible from 100, a rect from 140 to 160 gives 160 - 50 = 110, one starting at 80 gives
// 80, and one from 110 to 130 leaves 100.
double showAxis(double start, double length, double visibleStart, double visibleLength) {
    if (length > visibleLength || start < visibleStart) {
        return start;
    }
    if (start + length > visibleStart + visibleLength) {
        return start + length - visibleLength;
    }
    return visibleStart;
}

}  // namespace

namespace tq {

QPointF smoothScrollStep(QPointF origin, QPointF destination, double rate) {
    return {stepAxis(origin.x(), destination.x(), rate),
            stepAxis(origin.y(), destination.y(), rate)};
}

double clampedDecelerationRate(double rate) { return std::clamp(rate, 0.0, 1.0); }

QPointF originShowing(const QRectF& rect, const QRectF& visible) {
    return {showAxis(rect.x(), rect.width(), visible.x(), visible.width()),
            showAxis(rect.y(), rect.height(), visible.y(), visible.height())};
}

std::optional<QEasingCurve> kitEasingCurve(int curve) {
    switch (curve) {
        case 0:
            return QEasingCurve(QEasingCurve::InOutCubic);
        case 1:
            return QEasingCurve(QEasingCurve::InCubic);
        case 2:
            return QEasingCurve(QEasingCurve::OutCubic);
        case 3:
            return QEasingCurve(QEasingCurve::Linear);
        default:
            return std::nullopt;
    }
}

QParallelAnimationGroup* kitAnimate(const std::function<void(QParallelAnimationGroup&)>& changes,
                                    const std::function<void()>& completion, int duration,
                                    int curve) {
    auto* group = new QParallelAnimationGroup;
    if (changes) {
        changes(*group);
    }
    const auto easing = kitEasingCurve(curve);
    for (int i = 0; i < group->animationCount(); ++i) {
        // Only value animations directly in the group are changed; a nested group keeps its own
        // timing.
        if (auto* animation = qobject_cast<QVariantAnimation*>(group->animationAt(i))) {
            if (duration > 0) {
                animation->setDuration(duration);
            }
            if (easing) {
                animation->setEasingCurve(*easing);
            }
        }
    }
    if (completion) {
        QObject::connect(group, &QAbstractAnimation::finished, group, completion);
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return group;
}

QPointF clampedOrigin(const QAbstractScrollArea& area, QPointF origin) {
    const QScrollBar* horizontal = area.horizontalScrollBar();
    const QScrollBar* vertical = area.verticalScrollBar();
    return {std::clamp<qreal>(origin.x(), horizontal->minimum(), horizontal->maximum()),
            std::clamp<qreal>(origin.y(), vertical->minimum(), vertical->maximum())};
}

void kitScrollRectToVisible(QWidget* view, const QRectF& rect, bool animated) {
    for (QWidget* up = view; up != nullptr; up = up->parentWidget()) {
        // Tested before QScrollArea, which a TqKitScrollView also is; the other order would bypass
        // the clip view.
        if (auto* kit = qobject_cast<TqKitScrollView*>(up)) {
            kit->clipView()->scrollRectToVisible(rect, animated);
            return;
        }
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            QScrollBar* horizontal = area->horizontalScrollBar();
            QScrollBar* vertical = area->verticalScrollBar();
            const QPointF here(horizontal->value(), vertical->value());
            const QPointF target = clampedOrigin(
                *area, originShowing(rect, QRectF(here, QSizeF(area->viewport()->size()))));
            // A new scroll replaces the one still running, from where it is.
            const QString name = QStringLiteral("tqKitScrollRectAnimation");
            if (auto* running =
                    area->findChild<QParallelAnimationGroup*>(name, Qt::FindDirectChildrenOnly)) {
                // Stopping alone would just schedule the deletion, and the old group could still
                // be found by name; deleting it now frees the name for the new one.
                running->stop();
                delete running;
            }
            // Comes after the stop, so a request for what is already in view still ends a running
            // scroll.
            if (target == here) {
                return;
            }
            if (!animated) {
                horizontal->setValue(qRound(target.x()));
                vertical->setValue(qRound(target.y()));
                return;
            }
            QParallelAnimationGroup* group = kitAnimate(
                [&](QParallelAnimationGroup& changes) {
                    const std::pair<QScrollBar*, qreal> axes[] = {{horizontal, target.x()},
                                                                  {vertical, target.y()}};
                    for (const auto& [bar, value] : axes) {
                        // No start value is set, so the slide begins at the bar's value when the
                        // group starts.
                        auto* slide = new QPropertyAnimation(bar, "value");
                        slide->setEndValue(qRound(value));
                        changes.addAnimation(slide);
                    }
                },
                {}, kPlainScrollMilliseconds, 0);
            // As a direct child with this name the group is found by the next call, and it goes
            // when the area goes.
            group->setParent(area);
            group->setObjectName(name);
            return;
        }
    }
}

}  // namespace tq

TqKitClipView::TqKitClipView(QWidget* parent) : QWidget(parent) {
    frames_.setInterval(kFrameMilliseconds);
    connect(&frames_, &QTimer::timeout, this, &TqKitClipView::frameTick);
}

TqKitClipView::~TqKitClipView() = default;

QAbstractScrollArea* TqKitClipView::containingScrollView() const {
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            return area;
        }
    }
    return nullptr;
}

QPointF TqKitClipView::origin() const {
    const QAbstractScrollArea* area = containingScrollView();
    if (area == nullptr) {
        return {};
    }
    return {static_cast<qreal>(area->horizontalScrollBar()->value()),
            static_cast<qreal>(area->verticalScrollBar()->value())};
}

bool TqKitClipView::scrollRectToVisible(const QRectF& rect, bool animated) {
    animateNextMove_ = animated;
    const QPointF here = origin();
    QPointF target = tq::originShowing(rect, QRectF(here, QSizeF(size())));
    if (const QAbstractScrollArea* area = containingScrollView()) {
        // At the document's edge the clamped target can equal the present origin: with a range
        // ending at 200 and an origin of 200, a target of 230 becomes 200 and nothing moves.
        target = tq::clampedOrigin(*area, target);
    }
    if (target == here) {
        return false;
    }
    scrollToPoint(target);
    return true;
}

bool TqKitClipView::scrollRectToVisible(const QRectF& rect, bool animated, Completion completion) {
    completion_ = std::move(completion);
    const bool scrolled = scrollRectToVisible(rect, animated);
    // An animated move reports later from frameTick(); here an unanimated move reports true, and a
    // rect that needs no move reports false.
    if (!animated || !scrolled) {
        completeIfNeeded(scrolled);
    }
    return scrolled;
}

void TqKitClipView::scrollToPoint(QPointF point) {
    if (animateNextMove_) {
        // The request holds for one move; a later plain scrollToPoint() jumps.
        animateNextMove_ = false;
        // A point beyond the document heads for its edge: the frames could
        // never reach it.
        const QAbstractScrollArea* area = containingScrollView();
        destination_ = area != nullptr ? tq::clampedOrigin(*area, point) : point;
        beginScrolling();
        return;
    }
    endScrolling();
    moveOrigin(point);
}

void TqKitClipView::frameTick() {
    // A view taken out of its window stops without finishing.
    if (!isVisible()) {
        endScrolling();
        return;
    }
    const QPointF from = origin();
    moveOrigin(tq::smoothScrollStep(from, destination_, rate_));
    // What the scroll bars took, not what was asked: a document that shrank
    // meanwhile stops the frames at its edge too.
    const QPointF to = origin();
    // Scroll bar values are whole numbers, so a difference under 0.1 on both axes means that
    // neither bar moved.
    if (std::abs(to.x() - from.x()) < 0.1 && std::abs(to.y() - from.y()) < 0.1) {
        // The timer stops before the completion runs, so a scroll started from the completion is
        // not stopped here.
        endScrolling();
        completeIfNeeded(true);
    }
}

void TqKitClipView::beginScrolling() {
    // Restarting a running timer would begin its interval anew, so frequent new destinations could
    // hold the frames back.
    if (!frames_.isActive()) {
        frames_.start();
    }
}

void TqKitClipView::endScrolling() { frames_.stop(); }

void TqKitClipView::moveOrigin(QPointF point) {
    if (QAbstractScrollArea* area = containingScrollView()) {
        area->horizontalScrollBar()->setValue(qRound(point.x()));
        area->verticalScrollBar()->setValue(qRound(point.y()));
    }
}

void TqKitClipView::completeIfNeeded(bool finished) {
    if (completion_) {
        // Moved out first, so the completion runs once and may itself set a new one.
        auto completion = std::move(completion_);
        completion_ = nullptr;
        completion(finished);
    }
}

TqKitScrollView::TqKitScrollView(QWidget* parent) : QScrollArea(parent) {
    // The scroll area takes ownership of the viewport; clipView() counts on its type.
    setViewport(new TqKitClipView);
    setFrameShape(QFrame::NoFrame);
}

TqKitClipView* TqKitScrollView::clipView() const {
    return qobject_cast<TqKitClipView*>(viewport());
}

#include "moc_TqKitScrollView.cpp"
