#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>

namespace tq {

// The opacity of a face picture drawn into a rectangle: the rectangle's
// height over the picture's width, at most fully opaque.
qreal faceImageOpacity(const QSizeF& rect, const QSizeF& image);

}  // namespace tq

// The button of one face in the face picker: borderless, its picture drawn
// into a rectangle of its own (whatever the button's size), a pale grey
// background while the pointer is over it, white otherwise. The hover
// state is set from where the pointer is whenever the button is shown,
// moved or resized, so that it is right without a mouse movement.
class TqFaceButton : public QAbstractButton {
    Q_OBJECT

public:
    static QColor hoverColor() { return {240, 241, 242}; }

    // The picture's rectangle starts as `frame` itself (callers set their
    // own afterwards).
    explicit TqFaceButton(const QRect& frame, QWidget* parent = nullptr);

    QRectF rectDraw() const { return rectDraw_; }
    void setRectDraw(const QRectF& rect);
    QImage image() const { return image_; }
    void setImage(const QImage& image);
    QColor backgroundColor() const { return background_; }

    // Sets the hover state from the pointer's current position.
    void updateTrackingAreas();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void setHovered(bool hovered);

    QRectF rectDraw_;
    QImage image_;
    QColor background_ = Qt::white;
};
