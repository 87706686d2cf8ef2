/*
 * Shows a controller's view in a floating window next to an anchor rectangle, and takes it down on
 * outside clicks, lost activation, Esc or a hover check. showRelativeToRect works out a placement,
 * then either moves the windows that are up or drops the old ones, installs the event monitors and
 * builds new windows. close removes the monitors and starts the fade-out; takeDown then hides the
 * windows, which stay for the next showing or the destructor to drop. closing_ marks the fade-out,
 * during which isShown is still true. Windows, views and the running fade are held by QPointer,
 * because Qt parents and deferred deletion can end them.
 */
#include "Controls/TqKitPopover.h"

#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtGui/QWindow>

#include <chrono>

#include "Controls/TqKitControl.h"
#include "Controls/TqKitEventMonitor.h"
#include "Controls/TqKitPopoverBackgroundView.h"
#include "Controls/TqKitPopoverWindow.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/NSUIControl/TqViewController.h"

namespace {

// Final opacity of the shadow window. It is the end value of the fade-in and the value set at once
// when animates_ is off, so both ways of showing end alike.
constexpr qreal kShadowOpacity = 0.3;

}  // namespace

// A content size of 0 x 0 means that none was chosen. The background class starts non-null and has
// to stay so, as it is dereferenced without a test.
TqKitPopover::TqKitPopover(TqViewController* contentViewController, QObject* parent)
    : QObject(parent),
      contentViewController_(contentViewController),
      backgroundViewClass_(std::make_shared<TqKitPopoverBackgroundClass>()),
      contentSize_(0, 0) {}

// Monitors and pending checks go first, so that no handler meets a half dismantled popover.
// dropWindows then takes the content out of the background before the windows are scheduled for
// deletion; as their child it would be deleted with them.
TqKitPopover::~TqKitPopover() {
    removeEventMonitors();
    eventMonitor_.reset();
    hoverChecks_.clear();
    dropWindows();
}

TqViewController* TqKitPopover::contentViewController() const { return contentViewController_; }

TqKitControl* TqKitPopover::hoverView() const { return hoverView_; }

TqKitPopoverBackgroundView* TqKitPopover::backgroundView() const { return backgroundView_; }

void TqKitPopover::setContentViewController(TqViewController* controller) {
    contentViewController_ = controller;
}

void TqKitPopover::setBackgroundViewClass(
    std::shared_ptr<const TqKitPopoverBackgroundClass> backgroundClass) {
    // Null is ignored, which keeps the member non-null. A background view that is already built
    // stays as it is; the next rebuild uses the new class.
    if (backgroundClass) {
        backgroundViewClass_ = std::move(backgroundClass);
    }
}

// Null once the controller is gone, since the QPointer clears itself. showRelativeToRect refuses
// to show in that case.
QWidget* TqKitPopover::contentView() const {
    return contentViewController_ ? contentViewController_->view() : nullptr;
}

bool TqKitPopover::isShown() const { return popoverWindow_ && popoverWindow_->isVisible(); }

void TqKitPopover::showRelativeToRect(const QRectF& rect, QWidget* view,
                                      std::uint32_t preferredEdge) {
    QWidget* content = contentView();
    if (view == nullptr || content == nullptr) {
        TQLOG_WARN("popover shown without %s", view == nullptr ? "a view" : "content");
        return;
    }
    if (closing_) {
        // A showing during the fade-out: the closing ends now.
        if (fadeAnimation_) {
            // Stopping a fade before its end emits no finished signal, so the callback that would
            // have called takeDown does not come.
            fadeAnimation_->stop();
        }
        // Besides hiding the windows and running didCloseBlock_, this gives the content its former
        // size back before it is measured below as originalViewSize_.
        takeDown();
    }
    const QRectF anchorRect = rect == QRectF() ? QRectF(view->rect()) : rect;
    positioningView_ = view;
    // A view that is not on screen has no place: nothing fits, and the
    // frame ends at the origin.
    QWidget* parentWindow = view->window();
    QRectF anchor;
    QRectF visible;
    if (parentWindow->isVisible() && parentWindow->screen() != nullptr) {
        anchor = QRectF(view->mapToGlobal(anchorRect.topLeft()), anchorRect.size());
        visible = parentWindow->screen()->availableGeometry();
    }

    originalViewSize_ = content->size();
    // A size of 0 x 0, or one with a negative side, falls back to the content view's current size.
    const QSizeF size =
        contentSize_.isValid() && !contentSize_.isNull() ? contentSize_ : QSizeF(content->size());
    const auto backgroundClass = backgroundViewClass_;
    // The size depends on the edge: with the default class the arrow adds to the width on the left
    // and right and to the height above and below. So the placement asks for the window size per
    // edge instead of getting one size.
    const tq::popover::Placement placement =
        tq::popover::place(anchor, size, preferredEdge, visible, [&](QSizeF s, std::uint32_t e) {
            return backgroundClass->sizeForBackgroundViewWithContentSize(s, e);
        });

    if (isShown() && backgroundView_) {
        // The arrow's side is built into the content's frame and the clipping path, so moving is
        // enough only while the side stays. This way returns before the blocks and the monitors:
        // neither show block runs again.
        if (placement.edge == backgroundView_->popoverEdge()) {
            moveWindows(placement.frame);
            return;
        }
    }
    // Also drops windows that an earlier closing left hidden. willShowBlock_ therefore runs with
    // popoverWindow_ null.
    dropWindows();

    if (willShowBlock_) {
        willShowBlock_(this);
    }
    if (behavior_ != kNever) {
        // A rebuild on another side arrives here without a close, so the monitors of the previous
        // showing may still be installed. Left in place, they would handle every click a second
        // time.
        removeEventMonitors();
        const QPointer<TqKitPopover> self(this);
        auto handler = [self](QWindow* window, QEvent* event) {
            if (self) {
                self->clickEvent(window, event);
            }
            return false;
        };
        const QEvent::Type type =
            behavior_ == kTransient ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease;
        transientEventMonitors_.push_back(
            std::make_unique<TqKitEventMonitor>(std::vector<QEvent::Type>{type}, handler));
        auto* application = qGuiApp;
        if (behavior_ == kTransient) {
            observations_.push_back(connect(application, &QGuiApplication::applicationStateChanged,
                                            this, [this](Qt::ApplicationState state) {
                                                if (state != Qt::ApplicationActive) {
                                                    appResignedActive();
                                                }
                                            }));
        } else {
            // Any window giving up the focus counts, as the popover's own
            // parent is not known here yet; the focus passing between the
            // parent and the popover's own windows does not.
            observations_.push_back(connect(
                application, &QGuiApplication::focusWindowChanged, this,
                [this,
                 last = QPointer<QWindow>(QGuiApplication::focusWindow())](QWindow* now) mutable {
                    // Focus going from window A to window B, or to no window at all (now is null),
                    // counts. Focus going from A to the popover and back to A does not, since one
                    // end of each step is the popover's own. last has to follow every change for
                    // this to hold.
                    if (last && last != now && !isOwnWindow(last) && !isOwnWindow(now)) {
                        parentWindowDidResignKey();
                    }
                    last = now;
                }));
        }
    }
    buildWindows(placement.edge, placement.frame, anchor, size);
}

// Builds from the inside out: background, content, popover window, then clipping and shadow. The
// outline maps the global anchor into the background's coordinates, so the window must already
// have its frame and hold the background when the path is made. frame is in global coordinates,
// contentFrame is relative to the background.
void TqKitPopover::buildWindows(std::uint32_t edge, const QRectF& frame, const QRectF& anchor,
                                QSizeF contentSize) {
    QWidget* content = contentView();
    QWidget* parentWindow = positioningView_->window();

    auto* background =
        backgroundViewClass_->backgroundViewForContentSize(contentSize, edge, anchor);
    backgroundView_ = background;
    const QRectF contentFrame =
        backgroundViewClass_->contentViewFrameForBackgroundFrame(QRectF(background->rect()), edge);
    // QWidget::setParent hides the widget, hence the show() below. From here on the background
    // owns the content, until dropWindows takes it back.
    content->setParent(background);
    content->setGeometry(contentFrame.toRect());
    content->show();

    auto* window = new TqKitPopoverWindow(parentWindow, canBecomeKey_);
    popoverWindow_ = window;
    window->setPopover(this);
    window->setGeometry(frame.toRect());
    window->setContentView(background);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &TqKitPopover::performClose);

    // The outline needs the background where it shows, to find the anchor.
    auto* clipping = new TqKitPopoverClippingView(background);
    clippingView_ = clipping;
    clipping->setGeometry(background->rect());
    // The clipping view erases what lies under it, so it must be painted after the content, its
    // sibling.
    clipping->raise();
    if (window->isSeeThrough()) {
        const QPainterPath path = background->newPopoverPathForEdge(edge, QRectF(clipping->rect()));
        clipping->setClippingPath(path);

        // A faint grey copy of the outline behind the popover stands in for
        // a window shadow.
        auto* shadow = new TqKitPopoverWindow(parentWindow, false);
        shadowWindow_ = shadow;
        if (canBecomeKey_) {
            shadow->setFocusHandBack(window);
        }
        shadow->setGeometry(frame.toRect());
        auto* plain = new QWidget;
        plain->setAutoFillBackground(true);
        shadow->setContentView(plain);
        auto* shadowClipping = new TqKitPopoverClippingView(plain);
        shadowClippingView_ = shadowClipping;
        shadowClipping->setGeometry(plain->rect());
        // Both windows get the same frame, so the path worked out for the popover fits the shadow
        // without being computed again.
        shadowClipping->setClippingPath(path);
        shadow->setWindowOpacity(animates_ ? 0.0 : kShadowOpacity);
        shadow->show();
    } else {
        // Cleared pixels of an opaque window show black: the whole window
        // is the frame, square, without arrow or shadow.
        background->setSquareFrame(true);
    }

    // fade() sets only end values, and an animation without a start value begins at the current
    // opacity. The window must therefore be at 0 before it is shown, or it would flash up in full
    // first.
    window->setWindowOpacity(animates_ ? 0.0 : 1.0);
    window->show();
    if (canBecomeKey_) {
        window->activateWindow();
    }
    // Without animation didShowBlock_ runs before showRelativeToRect returns; with it, the block
    // runs when the fade-in finishes.
    if (!animates_) {
        if (didShowBlock_) {
            didShowBlock_(this);
        }
        return;
    }
    const QPointer<TqKitPopover> self(this);
    fade(1.0, kShadowOpacity, [self] {
        if (self && self->didShowBlock_) {
            self->didShowBlock_(self);
        }
    });
}

void TqKitPopover::moveWindows(const QRectF& frame) {
    // Must be read before setGeometry, as the content is resized by the difference between the old
    // and the new size.
    const QSize oldSize = popoverWindow_->size();
    popoverWindow_->setGeometry(frame.toRect());
    popoverWindow_->update();
    if (shadowWindow_) {
        shadowWindow_->setGeometry(frame.toRect());
    }
    // The content grows and shrinks with the background, keeping its
    // distances to the background's sides.
    const QSize delta = frame.toRect().size() - oldSize;
    // A window going from 220 x 130 to 240 x 130 makes the content 20 wider. This works because
    // the side has not changed: border and arrow take as much room as before. Content that has
    // meanwhile moved to another parent is left alone.
    if (QWidget* content = contentView();
        content != nullptr && content->parentWidget() == backgroundView_) {
        content->resize(content->size() + delta);
    }
}

void TqKitPopover::fade(qreal popoverTo, qreal shadowTo, std::function<void()> done) {
    auto* group = new QParallelAnimationGroup(this);
    // Seconds to milliseconds: the default of 0.1 gives 100.
    const int duration = static_cast<int>(fadeDuration_ * 1000);
    for (auto [window, to] :
         {std::pair{popoverWindow_.data(), popoverTo}, std::pair{shadowWindow_.data(), shadowTo}}) {
        // There is no shadow window when the popover window is not see-through.
        if (window == nullptr) {
            continue;
        }
        auto* animation = new QPropertyAnimation(window, "windowOpacity", group);
        animation->setDuration(duration);
        animation->setEndValue(to);
    }
    connect(group, &QAbstractAnimation::finished, this, std::move(done));
    fadeAnimation_ = group;
    // The group deletes itself after stopping, which sets the QPointer fadeAnimation_ back to null
    // without further work.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void TqKitPopover::close() {
    // isShown stays true during the fade-out, so it is closing_ that keeps a second click or Esc
    // from starting another fade and calling willCloseBlock_ twice.
    if (!isShown() || closing_) {
        return;
    }
    removeEventMonitors();
    if (willCloseBlock_) {
        willCloseBlock_(this);
    }
    closing_ = true;
    if (animates_) {
        const QPointer<TqKitPopover> self(this);
        fade(0.0, 0.0, [self] {
            if (self) {
                self->takeDown();
            }
        });
    } else {
        takeDown();
    }
    setIsCloseWhenEsc(false);
}

// Ends a closing, either directly or from the fade-out's callback. closing_ is cleared and the
// windows are hidden before didCloseBlock_ runs, so the block sees isShown() false. The content
// remains a child of the hidden background until dropWindows.
void TqKitPopover::takeDown() {
    closing_ = false;
    if (shadowWindow_) {
        shadowWindow_->hide();
    }
    if (popoverWindow_) {
        popoverWindow_->hide();
    }
    if (didCloseBlock_) {
        didCloseBlock_(this);
    }
    if (QWidget* content = contentView()) {
        content->resize(originalViewSize_.toSize());
    }
}

void TqKitPopover::dropWindows() {
    if (fadeAnimation_) {
        fadeAnimation_->stop();
    }
    closing_ = false;
    QWidget* content = contentView();
    // Content that was put under another parent since the showing is not touched.
    if (content != nullptr && backgroundView_ && content->parentWidget() == backgroundView_) {
        // The content belongs to its controller, not to the windows.
        content->hide();
        content->setParent(nullptr);
    }
    for (TqKitPopoverWindow* window : {popoverWindow_.data(), shadowWindow_.data()}) {
        if (window != nullptr) {
            window->hide();
            // The objects live on until control is back in the event loop, so a caller further up
            // the stack can still be using them.
            window->deleteLater();
        }
    }
    // The QPointers would stay set until the deferred deletion happens. Clearing them now lets
    // isShown, isOwnWindow and the click handling treat the windows as gone at once.
    popoverWindow_ = nullptr;
    shadowWindow_ = nullptr;
}

bool TqKitPopover::isOwnWindow(QWindow* window) const {
    if (window == nullptr) {
        return false;
    }
    for (const QWidget* own : {static_cast<QWidget*>(popoverWindow_.data()),
                               static_cast<QWidget*>(shadowWindow_.data())}) {
        // windowHandle() is null until the native window exists. The early return above keeps a
        // null focus window from matching such a widget.
        if (own != nullptr && own->windowHandle() == window) {
            return true;
        }
    }
    return false;
}

void TqKitPopover::clickEvent(QWindow* /*window*/, QEvent* event) {
    if (!popoverWindow_) {
        return;
    }
    // The cast holds because the monitors are created for one mouse event type only, press or
    // release.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) {
        return;
    }
    const QPoint global = mouse->globalPosition().toPoint();
    // The test uses the window's whole rectangle, including the strip beside the arrow that the
    // clipping view cuts away.
    const bool inside = popoverWindow_->geometry().contains(global);
    QWidget* parent = popoverWindow_->parentWidget();
    bool shouldClose = false;
    if (behavior_ == kTransient) {
        shouldClose = !inside;
    } else {
        const bool parentIsKey = parent != nullptr && parent->isActiveWindow();
        // If the parent window had lost the focus, the click that brings it back must not close
        // the popover. The first release with the parent active finds parentWindowResignedKey_
        // true, keeps the popover open and clears the flag; the next release outside the popover
        // can close it.
        shouldClose = parentIsKey && !inside && parent->frameGeometry().contains(global) &&
                      !parentWindowResignedKey_;
        if (parentIsKey) {
            parentWindowResignedKey_ = false;
        }
    }
    if (!shouldClose) {
        return;
    }
    // What the press hit in the parent window, wherever the press was.
    QWidget* hit = nullptr;
    if (parent != nullptr) {
        const QPoint local = parent->mapFromGlobal(global);
        hit = parent->childAt(local);
        // childAt returns null on the parent's bare area, so the parent itself counts as hit
        // there. For a press outside the parent hit stays null.
        if (hit == nullptr && parent->rect().contains(local)) {
            hit = parent;
        }
    }
    if (clickPositioningViewClose_ || hit != positioningView_) {
        close();
    }
}

void TqKitPopover::appResignedActive() {
    // setBehavior only stores its value, so a connection made under an earlier behavior can still
    // call this. The same holds for the test in parentWindowDidResignKey.
    if (behavior_ == kTransient) {
        close();
    }
}

void TqKitPopover::parentWindowDidResignKey() {
    if (behavior_ == kSemitransient) {
        parentWindowResignedKey_ = true;
    }
}

void TqKitPopover::removeEventMonitors() {
    transientEventMonitors_.clear();
    // Destroying a QMetaObject::Connection does not disconnect it, so clearing the list alone
    // would leave the slots connected.
    for (const auto& observation : observations_) {
        disconnect(observation);
    }
    observations_.clear();
}

void TqKitPopover::setIsCloseWhenEsc(bool close) {
    isCloseWhenEsc_ = close;
    if (!close) {
        eventMonitor_.reset();
        return;
    }
    if (eventMonitor_) {
        return;
    }
    const QPointer<TqKitPopover> self(this);
    // The filter looks up the popover window at each key press, so one monitor keeps working when
    // the windows are rebuilt.
    eventMonitor_ = TqKitEventMonitor::escapeKey(
        [self](QWindow* window) {
            return self && self->popoverWindow_ && window == self->popoverWindow_->windowHandle();
        },
        [self] { self->close(); });
}

void TqKitPopover::setHoverView(TqKitControl* control) {
    // The former control must stop reporting exits, or it would go on starting checks for a
    // popover that now follows another control.
    if (hoverView_) {
        hoverView_->removeActionsForControlEvents(kTqKitEventExited);
    }
    hoverView_ = control;
    if (control != nullptr) {
        control->addTarget(this, &TqKitPopover::hoverViewExit, kTqKitEventExited);
    }
}

void TqKitPopover::hoverViewExit(TqKitControl* sender) {
    const QPointer<TqKitPopover> self(this);
    const QPointer<TqKitControl> control(sender);
    // The list entry is made before the timer, so that the callback can carry its iterator.
    // Iterators of a std::list stay valid while other entries come and go, so several checks may
    // be pending at once.
    auto check = hoverChecks_.emplace(hoverChecks_.end());
    *check = TqClock::shared().scheduleAfter(std::chrono::duration_cast<TqClock::Duration>(
                                                 std::chrono::duration<double>(kHoverCloseDelay)),
                                             TqMainThread::executor(), [self, control, check] {
                                                 if (!self) {
                                                     return;
                                                 }
                                                 // The iterator belongs to the popover's list, so it
                                                 // may be used only after self was found alive. The
                                                 // entry goes first, as checkHover may add a new one.
                                                 self->hoverChecks_.erase(check);
                                                 self->checkHover(control);
                                             });
}

void TqKitPopover::checkHover(QPointer<TqKitControl> sender) {
    // No new check is planned while the pointer is on the control; its next exit event starts one.
    if (hoverView_ && hoverView_->isHover()) {
        return;
    }
    if (!isShown()) {
        return;
    }
    if (isMouseInPopover() || lockHoverClose_) {
        // Repeats the check instead of closing. If the pointer leaves the control at 0 s, is in
        // the popover at 0.4 s and 0.8 s and leaves it at 0.9 s, the check at 1.2 s closes it.
        hoverViewExit(sender);
        return;
    }
    close();
}

bool TqKitPopover::isMouseInPopover() const {
    if (!popoverWindow_ || popoverWindow_->contentView() == nullptr) {
        return false;
    }
    QWidget* view = popoverWindow_->contentView();
    return view->rect().contains(view->mapFromGlobal(QCursor::pos()));
}

#include "moc_TqKitPopover.cpp"
