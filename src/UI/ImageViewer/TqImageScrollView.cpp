/*
 * Turns horizontal wheel runs over the zoom view into requests for the neighbouring picture. The
 * zoom view scrolls first and then calls scrollWheel, which lets flick_ judge the event and asks
 * the delegate if the bar stands at an edge.
 */
#include "UI/ImageViewer/TqImageScrollView.h"

#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <cstdlib>

#include "UI/ImageViewer/TqIKImageView.h"

int TqHorizontalFlick::take(QPoint angleDelta, Qt::ScrollPhase phase, std::uint64_t timestampMs) {
    // Checked before last_ is renewed, since the pause is measured from the previous event.
    if (phase == Qt::ScrollBegin || (inRun_ && timestampMs > last_ + kRunGapMs)) {
        endRun();
    }
    last_ = timestampMs;
    const bool horizontal =
        angleDelta.x() != 0 && std::abs(angleDelta.x()) > std::abs(angleDelta.y());
    if (!horizontal) {
        if (angleDelta.y() != 0 || phase == Qt::ScrollEnd) {
            endRun();
        }
        return 0;
    }
    inRun_ = true;
    int direction = 0;
    // Deltas of 50, 40 and 40 sum to 130 and flick on the third; the rest of the run returns 0.
    if (!flicked_) {
        sum_ += angleDelta.x();
        if (std::abs(sum_) >= kNotch) {
            flicked_ = true;
            direction = sum_ > 0 ? 1 : -1;
        }
    }
    if (phase == Qt::ScrollEnd) {
        endRun();
    }
    return direction;
}

void TqHorizontalFlick::endRun() {
    inRun_ = false;
    flicked_ = false;
    sum_ = 0;
}

TqImageScrollView::TqImageScrollView(QWidget* parent)
    : QWidget(parent), imageView_(new TqIKImageView(this)) {
    imageView_->setWheelListener([this](const QWheelEvent& event) { scrollWheel(event); });
}

// The listener captures this, and the child zoom view is destroyed later, by the QWidget base.
TqImageScrollView::~TqImageScrollView() { imageView_->setWheelListener({}); }

void TqImageScrollView::scrollWheel(const QWheelEvent& event) {
    const int direction = flick_.take(event.angleDelta(), event.phase(), event.timestamp());
    if (direction == 0 || delegate_ == nullptr) {
        return;
    }
    const QScrollBar* bar = imageView_->horizontalScrollBar();
    const bool atLeft = bar->value() <= bar->minimum();
    const bool atRight = bar->value() >= bar->maximum();
    if (direction > 0 && atLeft) {
        delegate_->scrollToLeft();
    } else if (direction < 0 && (atRight || atLeft)) {
        delegate_->scrollToRight();
    }
}

void TqImageScrollView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    imageView_->setGeometry(rect());
}

#include "moc_TqImageScrollView.cpp"
