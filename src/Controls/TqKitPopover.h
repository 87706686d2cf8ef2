#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "Controls/TqKitPopoverGeometry.h"
#include "Platform/TqClock.h"
#include "Platform/TqExport.h"

class QAbstractAnimation;
class QWindow;
class TqKitControl;
class TqKitEventMonitor;
class TqKitPopoverBackgroundClass;
class TqKitPopoverBackgroundView;
class TqKitPopoverClippingView;
class TqKitPopoverWindow;
class TqViewController;

// A floating window beside a rectangle of a view (the positioning view),
// with an arrow pointing at it, that shows the view of a view controller:
// the face picker, the members to mention, the font-size slider.
//
// Showing picks the side of the rectangle (the preferred edge, else the
// fall-backs of tq::popover::place, else the preferred one pushed onto the
// screen), builds the popover window with its background and a faint
// shadow window behind it, and fades both in. Showing again while shown
// moves both windows when the side stays, and rebuilds them when it
// changes. It closes by itself as `behavior` says:
//
//   kNever          only close(), Esc and the hover control close it
//   kTransient      any press outside it, and the application going inactive
//   kSemitransient  a release outside it inside its parent window while that
//                   window is active (and was not left since)
//
// A press on the positioning view itself leaves the popover to the view's
// own action unless clickPositioningViewClose is set. Esc closes it while
// isCloseWhenEsc is set and the popover window has the keyboard focus, so
// only with canBecomeKey; every closing clears isCloseWhenEsc again. The
// hover control keeps it open while the pointer is on the control or in
// the popover: it closes at the first check, 0.4 s after the pointer left
// the control and every 0.4 s after, that finds the pointer on neither.
//
//   auto* popover = new TqKitPopover(faces, this);
//   popover->setBehavior(TqKitPopover::kTransient);
//   popover->showRelativeToRect({}, faceButton, kTqKitPopoverEdgeAbove);
//
// The caller keeps the content controller alive while the popover lives.
// GUI thread only.
class TQ_PROGRAM_EXPORT TqKitPopover : public QObject {
    Q_OBJECT

public:
    enum Behavior : std::uint32_t { kNever = 0, kTransient = 1, kSemitransient = 2 };
    using Block = std::function<void(TqKitPopover*)>;
    static constexpr double kHoverCloseDelay = 0.4;

    explicit TqKitPopover(TqViewController* contentViewController, QObject* parent = nullptr);
    // Closes the windows at once (no blocks, no fading).
    ~TqKitPopover() override;

    // `rect` in the coordinates of `view` (the null rectangle: the view's
    // bounds); `preferredEdge` a TqKitPopoverEdge.
    void showRelativeToRect(const QRectF& rect, QWidget* view, std::uint32_t preferredEdge);
    // Closes a shown popover (fading when animates); nothing otherwise.
    void close();
    void performClose() { close(); }
    // The popover window is visible (also while it fades out).
    bool isShown() const;

    TqViewController* contentViewController() const;
    void setContentViewController(TqViewController* controller);
    const std::shared_ptr<const TqKitPopoverBackgroundClass>& backgroundViewClass() const {
        return backgroundViewClass_;
    }
    void setBackgroundViewClass(std::shared_ptr<const TqKitPopoverBackgroundClass> backgroundClass);
    TqKitPopoverBackgroundView* backgroundView() const;
    // The content area's size; the empty size takes the content view's.
    QSizeF contentSize() const { return contentSize_; }
    void setContentSize(QSizeF size) { contentSize_ = size; }
    std::uint32_t behavior() const { return behavior_; }
    void setBehavior(std::uint32_t behavior) { behavior_ = behavior; }
    bool animates() const { return animates_; }
    void setAnimates(bool animates) { animates_ = animates; }
    double fadeDuration() const { return fadeDuration_; }
    void setFadeDuration(double seconds) { fadeDuration_ = seconds; }
    bool canBecomeKey() const { return canBecomeKey_; }
    void setCanBecomeKey(bool canBecomeKey) { canBecomeKey_ = canBecomeKey; }
    QWidget* positioningView() const { return positioningView_; }
    TqKitPopoverWindow* popoverWindow() const { return popoverWindow_; }
    TqKitPopoverWindow* shadowWindow() const { return shadowWindow_; }
    QSizeF originalViewSize() const { return originalViewSize_; }
    bool parentWindowResignedKey() const { return parentWindowResignedKey_; }
    bool hasEventMonitors() const { return !transientEventMonitors_.empty(); }
    bool hasEscMonitor() const { return eventMonitor_ != nullptr; }

    bool isCloseWhenEsc() const { return isCloseWhenEsc_; }
    void setIsCloseWhenEsc(bool close);
    TqKitControl* hoverView() const;
    void setHoverView(TqKitControl* control);
    bool lockHoverClose() const { return lockHoverClose_; }
    void setLockHoverClose(bool lock) { lockHoverClose_ = lock; }
    bool clickPositioningViewClose() const { return clickPositioningViewClose_; }
    void setClickPositioningViewClose(bool close) { clickPositioningViewClose_ = close; }

    void setWillShowBlock(Block block) { willShowBlock_ = std::move(block); }
    void setDidShowBlock(Block block) { didShowBlock_ = std::move(block); }
    void setWillCloseBlock(Block block) { willCloseBlock_ = std::move(block); }
    void setDidCloseBlock(Block block) { didCloseBlock_ = std::move(block); }

    // The pointer left the hover control: checks again in 0.4 s.
    void hoverViewExit(TqKitControl* sender);
    // The pointer lies in the popover window's background (arrow included).
    bool isMouseInPopover() const;
    void removeEventMonitors();
    void appResignedActive();
    void parentWindowDidResignKey();

private:
    void clickEvent(QWindow* window, QEvent* event);
    bool isOwnWindow(QWindow* window) const;
    void checkHover(QPointer<TqKitControl> sender);
    void buildWindows(std::uint32_t edge, const QRectF& frame, const QRectF& anchor,
                      QSizeF contentSize);
    void moveWindows(const QRectF& frame);
    void fade(qreal popoverTo, qreal shadowTo, std::function<void()> done);
    void takeDown();
    // Hides the windows of the last showing and gives the content back.
    void dropWindows();
    QWidget* contentView() const;

    QPointer<TqViewController> contentViewController_;
    std::shared_ptr<const TqKitPopoverBackgroundClass> backgroundViewClass_;
    QPointer<TqKitPopoverBackgroundView> backgroundView_;
    QSizeF contentSize_;
    std::uint32_t behavior_ = kTransient;
    bool animates_ = true;
    double fadeDuration_ = 0.1;
    bool canBecomeKey_ = false;
    QPointer<QWidget> positioningView_;
    QPointer<TqKitPopoverWindow> popoverWindow_;
    QPointer<TqKitPopoverWindow> shadowWindow_;
    QPointer<TqKitPopoverClippingView> clippingView_;
    QPointer<TqKitPopoverClippingView> shadowClippingView_;
    std::list<std::unique_ptr<TqKitEventMonitor>> transientEventMonitors_;
    std::list<QMetaObject::Connection> observations_;
    std::unique_ptr<TqKitEventMonitor> eventMonitor_;
    QSizeF originalViewSize_;
    bool parentWindowResignedKey_ = false;
    bool isCloseWhenEsc_ = false;
    QPointer<TqKitControl> hoverView_;
    bool lockHoverClose_ = false;
    bool clickPositioningViewClose_ = false;
    Block willShowBlock_;
    Block didShowBlock_;
    Block willCloseBlock_;
    Block didCloseBlock_;
    QPointer<QAbstractAnimation> fadeAnimation_;
    bool closing_ = false;
    std::list<TqTimerHandle> hoverChecks_;
};
