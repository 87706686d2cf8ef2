/*
 * Keeps one content view stretched over a frameless tool window and keeps the focus away from that
 * window unless canBeKey is set. Window flags and attributes ask the desktop not to activate it;
 * event() covers desktops that do so anyway.
 */
#include "Controls/TqKitPopoverWindow.h"

#include <QtCore/QEvent>

#include "Controls/TqKitPopover.h"
#include "Controls/TqKitTranslucency.h"

TqKitPopoverWindow::TqKitPopoverWindow(QWidget* parent, bool canBeKey)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      canBeKey_(canBeKey),
      seeThrough_(tq::desktopBlendsWindows()) {
    setAttribute(Qt::WA_TranslucentBackground, seeThrough_);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCanBeKey(canBeKey);
}

void TqKitPopoverWindow::setCanBeKey(bool canBeKey) {
    canBeKey_ = canBeKey;
    setAttribute(Qt::WA_ShowWithoutActivating, !canBeKey);
    // Qt hides a visible window when its flags change, so after a switch on an open popover it
    // must be shown again.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !canBeKey);
}

void TqKitPopoverWindow::setContentView(QWidget* view) {
    if (contentView_ == view) {
        return;
    }
    if (contentView_) {
        contentView_->hide();
        // The window owns its content: a replaced view is deleted once control returns to the
        // event loop, so callers must not keep using it.
        contentView_->deleteLater();
    }
    contentView_ = view;
    if (view != nullptr) {
        // setParent() hides the view, hence the show() below.
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
}

bool TqKitPopoverWindow::event(QEvent* event) {
    // Window systems that activate every window shown: one that may not
    // take the focus hands it back at once.
    if (event->type() == QEvent::WindowActivate && !canBeKey_) {
        QWidget* target = focusHandBack_
                              ? focusHandBack_.data()
                              : (parentWidget() != nullptr ? parentWidget()->window() : nullptr);
        if (target != nullptr && target->isVisible()) {
            target->activateWindow();
        }
    }
    return QWidget::event(event);
}

void TqKitPopoverWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (contentView_) {
        contentView_->setGeometry(rect());
    }
}

#include "moc_TqKitPopoverWindow.cpp"
