/*
 * Paints a picture over a background colour that doubles as the hover state. Pointer events set
 * that state directly, while show, resize and move events work it out from the cursor's position
 * through updateTrackingAreas.
 */
#include "Controls/TqFaceButton.h"

#include <QtGui/QCursor>
#include <QtGui/QPainter>

#include <algorithm>

namespace tq {

qreal faceImageOpacity(const QSizeF& rect, const QSizeF& image) {
    // Avoids dividing by zero for an empty picture.
    if (image.width() <= 0) {
        return 1.0;
    }
    // A rectangle 24 high with a picture 48 wide gives 0.5; a picture narrower than the
    // rectangle's height gives 1.
    return std::clamp(rect.height() / image.width(), 0.0, 1.0);
}

}  // namespace tq

TqFaceButton::TqFaceButton(const QRect& frame, QWidget* parent)
    : QAbstractButton(parent), rectDraw_(frame) {
    setGeometry(frame);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TqFaceButton::setRectDraw(const QRectF& rect) {
    rectDraw_ = rect;
    update();
}

void TqFaceButton::setImage(const QImage& image) {
    image_ = image;
    update();
}

void TqFaceButton::updateTrackingAreas() {
    if (!isVisible()) {
        return;
    }
    setHovered(rect().contains(mapFromGlobal(QCursor::pos())));
}

void TqFaceButton::setHovered(bool hovered) {
    const QColor wanted = hovered ? hoverColor() : QColor(Qt::white);
    // Repaints only when the colour really changes, since moves and resizes may call this often.
    if (wanted != background_) {
        background_ = wanted;
        update();
    }
}

void TqFaceButton::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void TqFaceButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void TqFaceButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    updateTrackingAreas();
}

void TqFaceButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    updateTrackingAreas();
}

void TqFaceButton::moveEvent(QMoveEvent* event) {
    QAbstractButton::moveEvent(event);
    updateTrackingAreas();
}

void TqFaceButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    if (image_.isNull()) {
        return;
    }
    // Set after the background is filled, so only the picture turns translucent; the size used is
    // independent of the picture's pixel ratio.
    painter.setOpacity(tq::faceImageOpacity(rectDraw_.size(), image_.deviceIndependentSize()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rectDraw_, image_);
}

#include "moc_TqFaceButton.cpp"
