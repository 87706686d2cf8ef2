#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QAbstractScrollArea>

#include <cstdint>
#include <functional>
#include <optional>

#include "UI/ImageViewer/TqImageZoom.h"

class QWheelEvent;

// What the zoom view tells its owner; both optional.
class TqIKImageViewDelegate {
public:
    virtual ~TqIKImageViewDelegate() = default;
    // P after every zoom operation (TqImageZoom).
    virtual void onZoomChanged(std::int32_t percent) { (void)percent; }
    // After every quarter turn: the turns made since the picture was set,
    // times 90.
    virtual void onRotateAngleChanged(std::int32_t angle) { (void)angle; }
};

// The picture view of the image viewer: a scroll area that paints one
// picture through a transform (zoom and quarter turns), centred while it is
// smaller than the view and scrolled (by dragging, or the wheel) while it
// is larger. A press that has nothing to pan goes on to the window (which
// moves by its background).
//
// The picture is known by its pixel size; what is painted is the sharpest
// decode held for the size drawn: the decode made for the window, or the
// full one that follows for zooming in. Neither is ever decoded here.
// Setting a picture resets the zoom to 100 % and the turns to none.
// GUI thread.
class TqIKImageView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TqIKImageView(QWidget* parent = nullptr);
    ~TqIKImageView() override;

    // A picture of `pictureSize` pixels, shown from `shown` (a decode of it
    // at any size).
    void setImage(const QImage& shown, QSize pictureSize);
    // A sharper decode of the same picture (ignored without a picture).
    void setFullImage(const QImage& full);
    void clearImage();
    bool hasImage() const { return !shown_.isNull(); }
    // The picture's pixel size, before any turn; empty without a picture.
    QSize imageSize() const { return pictureSize_; }
    const QImage& shownImage() const { return shown_; }
    const QImage& fullImage() const { return full_; }
    // The full decode when it is held, else the shown one.
    const QImage& sharpestImage() const { return full_.isNull() ? shown_ : full_; }
    // The bytes of decoded pixels this view holds.
    std::size_t bytesHeld() const;

    // The arithmetic, with the steps and limits (its setters keep their
    // invariants).
    TqImageZoom& zoom() { return zoom_; }
    const TqImageZoom& zoom() const { return zoom_; }
    std::int32_t getCurrentZoomPercent() const { return zoom_.currentZoomPercent(); }
    double zoomFactor() const { return zoom_.zoomFactor(); }

    // Each reports the new P to the delegate.
    void stepZoomIn();
    void stepZoomOut();
    void zoomWithPercent(double x);
    void zoomToFitSize(QSizeF size, bool both);
    void zoomToActualSize();
    // A quarter turn clockwise; reports the angle.
    void stepRotateClockWise();
    // Quarter turns made, 0 to 3.
    int quarterTurns() const { return turns_; }

    TqIKImageViewDelegate* tqIKDelegate() const { return delegate_; }
    void setTqIKDelegate(TqIKImageViewDelegate* delegate) { delegate_ = delegate; }
    // Told of every wheel event after it scrolled the view.
    void setWheelListener(std::function<void(const QWheelEvent&)> listener) {
        wheelListener_ = std::move(listener);
    }

    // Where the picture is drawn, in the viewport's coordinates.
    QRectF pictureRect() const;
    // Whether dragging has something to pan.
    bool canPan() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The shown picture's size at the current zoom, turned.
    QSizeF shownSize() const;
    // Sets the factor keeping the view's middle on the same point of the
    // picture, then reports P.
    void applyFactor(double factor);
    void updateRanges();
    void updateCursor();

    TqImageZoom zoom_;
    QImage shown_;
    QImage full_;
    QSize pictureSize_;
    int turns_ = 0;
    TqIKImageViewDelegate* delegate_ = nullptr;
    std::function<void(const QWheelEvent&)> wheelListener_;
    std::optional<QPoint> dragFrom_;
    QPoint dragValues_;
};
