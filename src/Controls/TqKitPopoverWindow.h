#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class TqKitPopover;

// The frameless, see-through window of an anchored popover (and of its
// faint shadow copy). It stands above its parent window, moves with no
// title bar, and takes the keyboard focus only when canBeKey is set; a
// window that cannot take it never steals it from the parent when shown.
// Where the desktop does not blend see-through windows (asked when the
// window is made) it is opaque: isSeeThrough() tells its popover.
class TqKitPopoverWindow : public QWidget {
    Q_OBJECT

public:
    // `parent`: the window it belongs to and stands above (may be none).
    explicit TqKitPopoverWindow(QWidget* parent, bool canBeKey);

    bool canBeKey() const { return canBeKey_; }
    bool isSeeThrough() const { return seeThrough_; }
    void setCanBeKey(bool canBeKey);
    TqKitPopover* popover() const { return popover_; }
    void setPopover(TqKitPopover* popover) { popover_ = popover; }

    // Where the focus goes back to when a window that may not take it was
    // given it anyway; its parent window unless set.
    void setFocusHandBack(QWidget* window) { focusHandBack_ = window; }

    // The view that fills the window (the popover's background).
    QWidget* contentView() const { return contentView_; }
    void setContentView(QWidget* view);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool canBeKey_;
    bool seeThrough_;
    QPointer<TqKitPopover> popover_;
    QPointer<QWidget> contentView_;
    QPointer<QWidget> focusHandBack_;
};
