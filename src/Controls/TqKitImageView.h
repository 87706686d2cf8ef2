#pragma once

#include <QtGui/QImage>
#include <QtGui/QTransform>

#include <cstdint>

#include "Controls/TqKitImage.h"
#include "Controls/TqKitView.h"
#include "Platform/TqClock.h"

// How an image view places its picture in its bounds.
enum TqKitContentMode : int {
    kTqKitContentScaleToFill = 0,      // fill, ignoring the aspect ratio
    kTqKitContentScaleAspectFit = 1,   // fit, keeping the aspect ratio
    kTqKitContentScaleAspectFill = 2,  // fill, keeping the aspect ratio (cut at the edges)
    kTqKitContentCenter = 3,           // centred, unscaled
    kTqKitContentTop = 4,              // unscaled, at an edge or corner, centred along it
    kTqKitContentBottom = 5,
    kTqKitContentLeft = 6,
    kTqKitContentRight = 7,
    kTqKitContentTopLeft = 8,
    kTqKitContentTopRight = 9,
    kTqKitContentBottomLeft = 10,
    kTqKitContentBottomRight = 11,
};

namespace tq {

// Where a picture of `contentSize` is drawn in `bounds` for a content mode
// (Qt's y-down coordinates). A mode outside the table fills the bounds.
QRectF kitContentRect(int contentMode, QSizeF contentSize, const QRectF& bounds);

// The stretchable centre of a picture with cap insets, in unit coordinates
// of the picture (y down): the part between the insets, as fractions of the
// picture's size. Along an axis that the insets use up, the raw inset and
// the non-positive remainder are left undivided.
QRectF kitContentsCenter(QSizeF size, const TqKitEdgeInsets& insets);

// Draws `image` into `target` in nine parts: the parts outside `center`
// (unit coordinates) keep their size, the edges stretch along themselves
// and the centre both ways. An axis whose centre is not a proper part of the
// picture stretches whole.
void drawNinePart(QPainter& painter, const QImage& image, const QRectF& target,
                  const QRectF& center);

}  // namespace tq

// The kit's image view: one picture placed by a content mode, stretched in
// nine parts when it carries cap insets, clipped to the view (and to its
// corner radius). An animated kit image plays in a loop while the view is
// visible: its first drawing starts playback, each frame shows for its own
// duration on the clock seam, and a hidden or scrolled-away view checks
// again every 0.1 s and resumes at the frame where it stopped.
class TqKitImageView : public TqKitView {
    Q_OBJECT

public:
    explicit TqKitImageView(QWidget* parent = nullptr);
    // Sized to the picture.
    explicit TqKitImageView(const TqKitImage& image, QWidget* parent = nullptr);
    ~TqKitImageView() override;

    int contentMode() const { return contentMode_; }
    void setContentMode(int mode);

    const TqKitImage& image() const { return image_; }
    // Stops playback, clears what is shown, then shows the new picture.
    void setImage(const TqKitImage& image);

    // What the view draws now (the picture, a frame of it, or nothing) and
    // the stretchable centre it draws it with.
    const QImage& displayedContents() const { return contents_; }
    const QRectF& contentsCenter() const { return contentsCenter_; }

    bool isAnimationRunning() const { return isAnimationRunning_; }
    std::uint64_t currentFrame() const { return currentFrame_; }
    void startGifAnimation();
    void stopGifAnimation();

    // Of the picture, not of the view's background.
    qreal cornerRadius() const override { return imageCornerRadius_; }
    void setCornerRadius(qreal radius) override;
    // Applied to the picture around the view's centre.
    const QTransform& transform() const { return transform_; }
    void setTransform(const QTransform& transform);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintContents(QPainter& painter) override;

private:
    void imageAnimationTimerFired(bool byTimer);
    void setContents(const QImage& contents);
    // Visible, not hidden, inside a window, and not scrolled away.
    bool isShowing() const;

    int contentMode_ = kTqKitContentScaleToFill;
    TqKitImage image_;
    QImage contents_;
    QRectF contentsCenter_{0, 0, 1, 1};
    bool isAnimationRunning_ = false;
    bool painting_ = false;
    std::uint64_t currentFrame_ = 0;
    TqTimerHandle animatedTimer_;
    qreal imageCornerRadius_ = 0;
    QTransform transform_;
};
