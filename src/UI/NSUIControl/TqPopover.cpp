/*
 * Slides a view in over its host and out again by animating its position, and judges from mouse
 * and window events whether a click closes it. Showing installs the event monitors and starts the
 * slide-in; closing removes them and starts a slide-out, whose end hides and detaches the view and
 * then tells the delegate. Both directions rely on one noted resting position, which is read from
 * the view only while no slide is running.
 */
#include "UI/NSUIControl/TqPopover.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "Controls/TqKitEventMonitor.h"
#include "UI/NSUIControl/TqViewController.h"

TqPopover::TqPopover(TqViewController* contentViewController, QObject* parent)
    : QObject(parent), contentViewController_(contentViewController) {}

TqPopover::~TqPopover() {
    removeEventMonitors();
    eventMonitor_.reset();
    // Stopping a slide reports no end, so the delegate hears nothing of a popover destroyed in
    // mid-slide.
    stopAnimations();
}

TqViewController* TqPopover::contentViewController() const { return contentViewController_; }

QWidget* TqPopover::panel() const {
    return contentViewController_ ? contentViewController_->view() : nullptr;
}

bool TqPopover::isShown() const {
    QWidget* view = panel();
    return view != nullptr && !view->isHidden();
}

void TqPopover::showRelativeToRect(const std::vector<QRectF>& excluded, QWidget* view,
                                   std::uint32_t /*preferredEdge*/) {
    QWidget* panelView = panel();
    if (view == nullptr || panelView == nullptr) {
        return;
    }
    positioningView_ = view;
    excluded_ = excluded;
    // Drops the monitors of an earlier showing, so that a repeated call does not handle each click
    // twice.
    removeEventMonitors();
    const QPointer<TqPopover> self(this);
    transientEventMonitors_.push_back(std::make_unique<TqKitEventMonitor>(
        std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::Move},
        [self](QWindow* window, QEvent* event) {
            if (self) {
                self->clickEvent(window, event);
            }
            return false;
        }));

    // Only a panel at rest stands where its owner laid it out; shown again
    // while it slides, it keeps the place noted when it was last at rest.
    const bool sliding = showAnimation_ || hideAnimation_;
    // Has to come after the sliding test: it clears hideAnimation_, and a panel caught midway
    // would then pass for one at rest.
    stopAnimations();
    const qreal hostWidth = view->width();
    if (!sliding) {
        restingPos_ = panelView->pos();
    }
    // In a host 800 wide, a panel 240 wide starts at x = 800, just past the right edge, and ends
    // at 560.
    QPropertyAnimation* animation = slide(panelView, hostWidth, hostWidth - panelView->width());
    showAnimation_ = animation;
    // Afterwards the panel rests where its owner laid it out.
    connect(animation, &QAbstractAnimation::finished, panelView,
            [panelView, resting = restingPos_] { panelView->move(resting); });
    panelView->show();
    // The animation deletes itself at the end, which clears the QPointer showAnimation_; that is
    // how a later call sees the panel is at rest.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TqPopover::closePopover() {
    if (!isShown()) {
        return;
    }
    removeEventMonitors();
    QWidget* panelView = panel();
    if (!showAnimation_ && !hideAnimation_) {
        restingPos_ = panelView->pos();
    }
    // From where the panel is now to one panel width right of its resting
    // place, so a second close during the slide-out goes on smoothly.
    stopAnimations();
    // A panel 240 wide that rests at 560 ends at 800, wherever the slide-out starts.
    QPropertyAnimation* animation =
        slide(panelView, panelView->x(), restingPos_.x() + panelView->width());
    hideAnimation_ = animation;
    const QPointer<QPropertyAnimation> self(animation);
    connect(animation, &QAbstractAnimation::finished, this, [this, self] {
        // Only the slide-out still on record may complete the close; stopAnimations() clears the
        // record before it stops one.
        if (self && self == hideAnimation_) {
            slideOutDidStop();
        }
    });
    animation->start();
}

QPropertyAnimation* TqPopover::slide(QWidget* panelView, qreal fromX, qreal toX) {
    // Owned by the panel, so an animation cannot outlive the view it moves.
    auto* animation = new QPropertyAnimation(panelView, "pos", panelView);
    const int y = panelView->y();
    animation->setStartValue(QPoint(static_cast<int>(fromX), y));
    animation->setEndValue(QPoint(static_cast<int>(toX), y));
    // Seconds become milliseconds: 0.25 gives 250.
    animation->setDuration(static_cast<int>(fadeDuration_ * 1000));
    return animation;
}

void TqPopover::stopAnimations() {
    // Stopped animations report no end: an interrupted slide-out closes
    // nothing.
    if (showAnimation_) {
        showAnimation_->stop();
    }
    if (hideAnimation_) {
        auto* animation = hideAnimation_.data();
        hideAnimation_ = nullptr;
        animation->stop();
        // The slide-out is started without DeleteWhenStopped, so it has to be deleted by hand,
        // unlike the slide-in.
        animation->deleteLater();
    }
}

void TqPopover::slideOutDidStop() {
    QWidget* panelView = panel();
    if (hideAnimation_) {
        hideAnimation_->deleteLater();
        hideAnimation_ = nullptr;
    }
    if (panelView != nullptr) {
        // Back at its place, for an owner that shows the same panel again.
        panelView->hide();
        panelView->move(restingPos_);
        // The view now has no parent, so an owner that wants to show it again must first put it
        // back into a host.
        panelView->setParent(nullptr);
    }
    if (delegate_ != nullptr) {
        // Told last, when the view is hidden and detached; no member is used after this call.
        delegate_->popoverDidClose(this);
    }
}

void TqPopover::clickEvent(QWindow* window, QEvent* event) {
    QWidget* host = positioningView_;
    QWidget* panelView = panel();
    if (host == nullptr || panelView == nullptr) {
        return;
    }
    QWidget* hostWindow = host->window();
    if (event->type() == QEvent::Move) {
        if (window == hostWindow->windowHandle()) {
            // Sets a flag that swallows the next press or release, whichever button it belongs to.
            parentWindowDidMoveNotification();
        }
        return;
    }
    if (windowMoved_) {
        // The release that ends a move of the window by its title bar.
        windowMoved_ = false;
        return;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) {
        return;
    }
    // Everything in the host window's coordinates; a press in another
    // window lies outside the host.
    const QPointF location = hostWindow->mapFromGlobal(mouse->globalPosition());
    const QRectF hostRect(host->mapTo(hostWindow, QPointF(0, 0)), host->size());
    const QRectF panelRect(panelView->mapTo(hostWindow, QPointF(0, 0)), panelView->size());
    // The excluded rectangles are mapped at each click, so they follow a host that has moved
    // inside its window.
    const bool onExcluded = std::any_of(excluded_.begin(), excluded_.end(), [&](const QRectF& r) {
        return QRectF(host->mapTo(hostWindow, r.topLeft()), r.size()).contains(location);
    });
    // The window test is needed besides the position: another window lying over the host can take
    // a click whose point falls inside hostRect.
    const bool shouldClose = window == hostWindow->windowHandle() && hostRect.contains(location) &&
                             !onExcluded && !panelRect.contains(location) &&
                             hostWindow->isActiveWindow();
    windowMoved_ = false;
    if (shouldClose) {
        closePopover();
    }
}

void TqPopover::removeEventMonitors() { transientEventMonitors_.clear(); }

void TqPopover::setIsCloseWhenEsc(bool close) {
    isCloseWhenEsc_ = close;
    if (!close) {
        eventMonitor_.reset();
        return;
    }
    // A repeated true keeps the monitor that is already there.
    if (eventMonitor_) {
        return;
    }
    const QPointer<TqPopover> self(this);
    eventMonitor_ = TqKitEventMonitor::escapeKey(
        [self](QWindow* window) {
            // The window is looked up at each call, since the panel may have been placed in
            // another window since the monitor was made.
            QWidget* panelView = self ? self->panel() : nullptr;
            return panelView != nullptr && panelView->window()->windowHandle() == window;
        },
        [self] { self->closePopover(); });
}

#include "moc_TqPopover.cpp"
