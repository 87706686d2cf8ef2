/*
 * Shows one picture and, while a timer exists, replaces it with the next of a list at each tick.
 * startAnimating resets the counters and shows the first picture, tick advances and counts passes,
 * and stopAnimating drops the timer.
 */
#include "UI/NSUIControl/TqImageViewAnimation.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>

#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/NSUIControl/TqImageDrawing.h"

TqImageViewAnimation::TqImageViewAnimation(QWidget* parent) : QWidget(parent) {}

TqImageViewAnimation::~TqImageViewAnimation() = default;

void TqImageViewAnimation::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

void TqImageViewAnimation::startAnimating() {
    if (animationImages_.empty()) {
        return;
    }
    curImageIndex_ = 0;
    curRepeatCount_ = 0;
    setImage(animationImages_.front());
    // A restart while running keeps the present timer and so its old interval; stop first for a
    // new duration to apply.
    if (!timer_) {
        const double interval = animationDuration_ != 0
                                    ? animationDuration_ / double(animationImages_.size())
                                    : 1.0 / 30.0;
        timer_ = std::make_unique<TqTimer>(
            interval, true,
            [view = QPointer<TqImageViewAnimation>(this)] {
                if (view) {
                    view->tick();
                }
            },
            TqMainThread::executor());
    }
    timer_->start();
}

void TqImageViewAnimation::stopAnimating() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

void TqImageViewAnimation::tick() {
    // The list can be replaced by an empty one while the timer runs.
    if (animationImages_.empty()) {
        stopAnimating();
        return;
    }
    ++curImageIndex_;
    if (curImageIndex_ >= int(animationImages_.size())) {
        ++curRepeatCount_;
        // With 3 pictures and 2 passes the sixth tick ends here. The last picture is already on
        // show, so only the index is put back to 2.
        if (animationRepeatCount_ != 0 && curRepeatCount_ >= animationRepeatCount_) {
            curImageIndex_ = int(animationImages_.size()) - 1;
            stopAnimating();
            return;
        }
        curImageIndex_ = 0;
    }
    setImage(animationImages_[std::size_t(curImageIndex_)]);
}

void TqImageViewAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    tq::drawImageCentred(painter, rect(), image_);
}

#include "moc_TqImageViewAnimation.cpp"
