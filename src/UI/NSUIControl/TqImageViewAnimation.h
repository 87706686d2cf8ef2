#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "Platform/TqExport.h"

class TqTimer;

// A picture view that plays a list of pictures as a frame animation on
// the clock seam (TqTimer on the main queue): `animationDuration` seconds
// for one pass (0: 1/30 s a frame), `animationRepeatCount` passes (0: for
// ever), stopping on the last picture. Pictures are drawn centred, scaled
// down to fit when larger than the view. GUI thread only.
class TQ_PROGRAM_EXPORT TqImageViewAnimation : public QWidget {
    Q_OBJECT

public:
    explicit TqImageViewAnimation(QWidget* parent = nullptr);
    ~TqImageViewAnimation() override;

    const std::vector<QImage>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<QImage> images) { animationImages_ = std::move(images); }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count) { animationRepeatCount_ = count; }

    int curImageIndex() const { return curImageIndex_; }
    int curRepeatCount() const { return curRepeatCount_; }
    bool isAnimating() const { return timer_ != nullptr; }

    // The picture on show.
    const QImage& image() const { return image_; }
    void setImage(QImage image);

    // From the first picture; nothing without pictures. The timer is made
    // at a start after none ran, with the interval of that moment.
    void startAnimating();
    // Stops and drops the timer; the picture on show stays.
    void stopAnimating();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    std::vector<QImage> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    int curImageIndex_ = 0;
    int curRepeatCount_ = 0;
    QImage image_;
    std::unique_ptr<TqTimer> timer_;
};
