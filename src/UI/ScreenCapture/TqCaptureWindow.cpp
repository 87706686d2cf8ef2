/*
 * Turns Qt pointer and key events on a capture panel into calls on its mouse delegate, which
 * decides what they mean. Positions go out twice, in desktop and in panel coordinates, and a left
 * press carries a click count of 1 or 2. With no delegate set, pointer events do nothing and keys
 * go to QWidget, so the panel can exist before its delegate is set and after it is cleared.
 */
#include "UI/ScreenCapture/TqCaptureWindow.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

#include <optional>

TqCaptureWindow::TqCaptureWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("captureWindow"));
    // Without tracking, Qt reports moves only while a button is held, and mouseMoved() would not
    // be called for plain hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

std::optional<TqCaptureKey> TqCaptureWindow::captureKeyOf(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Escape:
            return TqCaptureKey::Escape;
        case Qt::Key_Return:
            return TqCaptureKey::Return;
        case Qt::Key_Enter:
            return TqCaptureKey::KeypadEnter;
        case Qt::Key_Z: {
            // Ctrl alone among Ctrl, Alt and Meta; Shift makes it a redo.
            const Qt::KeyboardModifiers others =
                event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            // Ctrl+Alt+Z leaves two bits in `others` and is no undo; Ctrl+Shift+Z leaves just
            // Ctrl, as Shift is not in the mask.
            if (others != Qt::ControlModifier) {
                return std::nullopt;
            }
            return (event.modifiers() & Qt::ShiftModifier) ? TqCaptureKey::Redo
                                                           : TqCaptureKey::Undo;
        }
        default:
            return std::nullopt;
    }
}

void TqCaptureWindow::mousePressEvent(QMouseEvent* event) {
    if (mouseDelegate_ == nullptr) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        // Hidden before the delegate is told, because its handler may end the capture; nothing of
        // the panel is used after that call.
        hide();
        mouseDelegate_->rightMouseDown();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        mouseDelegate_->mouseDown(event->globalPosition(), event->position(), 1);
    }
}

void TqCaptureWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (mouseDelegate_ != nullptr && event->button() == Qt::LeftButton) {
        mouseDelegate_->mouseDown(event->globalPosition(), event->position(), 2);
    } else {
        // Qt sends the second press of a double click here instead of to mousePressEvent, so a
        // quick second right press has to be passed on by hand.
        mousePressEvent(event);
    }
}

void TqCaptureWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (mouseDelegate_ != nullptr && event->button() == Qt::LeftButton) {
        mouseDelegate_->mouseUp(event->globalPosition(), event->position());
    }
}

void TqCaptureWindow::mouseMoveEvent(QMouseEvent* event) {
    if (mouseDelegate_ == nullptr) {
        return;
    }
    // In a move event button() is NoButton; the held buttons are found in buttons().
    if (event->buttons() & Qt::LeftButton) {
        mouseDelegate_->mouseDragged(event->globalPosition(), event->position());
    } else {
        mouseDelegate_->mouseMoved();
    }
}

void TqCaptureWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The pointer went to another screen's panel: this one goes dark.
    if (mouseDelegate_ != nullptr) {
        mouseDelegate_->mouseMoved();
    }
}

void TqCaptureWindow::keyPressEvent(QKeyEvent* event) {
    const auto key = captureKeyOf(*event);
    if (!key || mouseDelegate_ == nullptr) {
        QWidget::keyPressEvent(event);
        return;
    }
    mouseDelegate_->keyDown(*key);
}

#include "moc_TqCaptureWindow.cpp"
