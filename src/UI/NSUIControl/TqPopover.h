#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRectF>

#include <cstdint>
#include <memory>
#include <vector>

class QPropertyAnimation;
class QWindow;
class TqKitEventMonitor;
class TqPopover;
class TqViewController;

// Told when a sliding panel has slid out and is gone.
class TqPopoverDelegate {
public:
    virtual ~TqPopoverDelegate() = default;
    virtual void popoverDidClose(TqPopover* popover) = 0;
};

// A panel that slides in from the right edge of a host view and out again
// (not a window). The owner places the controller's view, hidden, inside
// the host at its resting place (pinned to the host's right edge) and
// calls showRelativeToRect() with the rectangles, in the host's
// coordinates, where a click must not close the panel (the button that
// toggles it, typically). A press or release elsewhere in the host, outside
// the panel, while the host window is active closes it; clicks inside the
// panel or outside the host, and the release that ends a move of the
// window, do not. When the slide-out ends the panel view leaves the host
// and the delegate is told, once per completed close.
//
//   popover_ = std::make_unique<TqPopover>(members);
//   popover_->setDelegate(this);
//   popover_->setIsCloseWhenEsc(true);
//   popover_->showRelativeToRect({QRectF(toggle->geometry())}, chatPane, 0);
//
// The owner keeps the controller alive while the popover lives and clears
// the delegate before it goes. GUI thread only.
class TqPopover : public QObject {
    Q_OBJECT

public:
    explicit TqPopover(TqViewController* contentViewController, QObject* parent = nullptr);
    ~TqPopover() override;

    // `excluded`: rectangles of `view` where clicks keep the panel open;
    // the edge has no effect.
    void showRelativeToRect(const std::vector<QRectF>& excluded, QWidget* view,
                            std::uint32_t preferredEdge);
    // Slides the panel out (again from where it is, when already sliding).
    void closePopover();
    // The panel view is not hidden (also while it slides out).
    bool isShown() const;

    TqViewController* contentViewController() const;
    TqPopoverDelegate* delegate() const { return delegate_; }
    void setDelegate(TqPopoverDelegate* delegate) { delegate_ = delegate; }
    QWidget* positioningView() const { return positioningView_; }
    double fadeDuration() const { return fadeDuration_; }
    void setFadeDuration(double seconds) { fadeDuration_ = seconds; }
    bool isCloseWhenEsc() const { return isCloseWhenEsc_; }
    void setIsCloseWhenEsc(bool close);
    bool windowMoved() const { return windowMoved_; }
    bool hasEventMonitors() const { return !transientEventMonitors_.empty(); }
    bool hasEscMonitor() const { return eventMonitor_ != nullptr; }

    void removeEventMonitors();
    void parentWindowDidMoveNotification() { windowMoved_ = true; }

private:
    QWidget* panel() const;
    void clickEvent(QWindow* window, QEvent* event);
    void stopAnimations();
    QPropertyAnimation* slide(QWidget* panel, qreal fromX, qreal toX);
    void slideOutDidStop();

    QPointer<TqViewController> contentViewController_;
    TqPopoverDelegate* delegate_ = nullptr;
    QPointer<QWidget> positioningView_;
    std::vector<QRectF> excluded_;
    double fadeDuration_ = 0.25;
    bool isCloseWhenEsc_ = false;
    std::unique_ptr<TqKitEventMonitor> eventMonitor_;
    std::vector<std::unique_ptr<TqKitEventMonitor>> transientEventMonitors_;
    bool windowMoved_ = false;
    // Where the owner laid the panel out.
    QPoint restingPos_;
    QPointer<QPropertyAnimation> showAnimation_;
    QPointer<QPropertyAnimation> hideAnimation_;
};
