/*
 * Draws the picture last chosen into shown_, centred in the button. Pointer entry and exit, a
 * change of the enabled state, and a show, move or resize each choose again, mostly through
 * setHover. Painting reads shown_ alone, so a picture handed to a setter appears only after the
 * next such choice.
 */
#include "UI/NSUIControl/TqStateButton.h"

#include <QtGui/QCursor>
#include <QtGui/QPainter>

#include "UI/NSUIControl/TqImageDrawing.h"

TqStateButton::TqStateButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TqStateButton::setHover(bool hover) {
    hover_ = hover;
    shown_ = hover ? imgHighlighted_ : imgNormal_;
    update();
}

QSize TqStateButton::sizeHint() const {
    return imgNormal_.isNull() ? QSize(20, 20) : imgNormal_.deviceIndependentSize().toSize();
}

void TqStateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    tq::drawImageCentred(painter, rect(), shown_);
}

void TqStateButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (isEnabled()) {
        setHover(true);
    }
}

void TqStateButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (isEnabled()) {
        setHover(false);
    }
}

void TqStateButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        shown_ = isEnabled() ? imgNormal_ : imgDisabled_;
        update();
    }
}

bool TqStateButton::event(QEvent* event) {
    const bool handled = QAbstractButton::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            followPointer();
            break;
        default:
            break;
    }
    return handled;
}

void TqStateButton::followPointer() {
    // A disabled button must keep the picture changeEvent chose, so the pointer is ignored then.
    // Otherwise the global cursor position is mapped into the button, which works without an enter
    // or leave event.
    if (!isEnabled() || !isVisible()) {
        return;
    }
    setHover(rect().contains(mapFromGlobal(QCursor::pos())));
}

#include "moc_TqStateButton.cpp"
