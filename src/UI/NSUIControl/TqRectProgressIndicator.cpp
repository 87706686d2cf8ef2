/*
 * Shows a bar that covers a share of the widget's width and is moved on by a repeating timer until
 * it is nearly full. Starts and stops are counted: the first start resets and shows the bar, the
 * last stop fills it and schedules the hiding, which a new start cancels. Both delayed callbacks
 * are given the main thread's executor, as they touch widgets.
 */
#include "UI/NSUIControl/TqRectProgressIndicator.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>

#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"

TqRectProgressIndicator::TqRectProgressIndicator(QWidget* parent)
    : QWidget(parent), progressBar_(new TqBackgroundColorView(this)) {
    progressBar_->setBackgroundColor(QColor(120, 154, 226));
    progressBar_->setGeometry(0, 0, width(), kBarHeight);
    // The callback holds a QPointer, so a tick that comes after the widget is gone does nothing.
    const QPointer<TqRectProgressIndicator> self(this);
    timer_ = std::make_unique<TqTimer>(
        kCreepInterval, true,
        [self] {
            if (self) {
                self->timeRefresh();
            }
        },
        TqMainThread::executor());
    hide();
}

TqRectProgressIndicator::~TqRectProgressIndicator() = default;

bool TqRectProgressIndicator::isCreeping() const { return timer_->isScheduled(); }

void TqRectProgressIndicator::setProgress(float progress) {
    progress_ = std::min(progress, 1.0f);
    progressBar_->resize(static_cast<int>(progress * static_cast<float>(width())), kBarHeight);
}

void TqRectProgressIndicator::startLoading() {
    // A start while the finished bar waits to hide keeps it on screen.
    pendingHide_.cancel();
    if (count_ < 1) {
        show();
        count_ = 0;
        setProgress(0);
        timer_->start();
        if (delegate_ != nullptr) {
            delegate_->progressIndicatorDidBeginLoading(this);
        }
    }
    ++count_;
}

void TqRectProgressIndicator::timeRefresh() {
    // Steps give 0.1, 0.19, 0.271 and so on, never reaching 1; the 29th is the first past 0.95,
    // about 14.5 s after the start.
    setProgress(progress_ + (1 - progress_) * 0.1f);
    if (progress_ > 0.95f) {
        timer_->invalidate();
    }
}

void TqRectProgressIndicator::stopLoading() {
    --count_;
    if (count_ >= 1) {
        return;
    }
    // A stop without a start brings the count to -1 and is handled like a last stop; the reset
    // keeps count() from staying negative.
    count_ = 0;
    setProgress(1);
    timer_->invalidate();
    if (delegate_ != nullptr) {
        delegate_->progressIndicatorDidFinishLoading(this);
    }
    const QPointer<TqRectProgressIndicator> self(this);
    pendingHide_ = TqClock::shared().scheduleAfter(
        std::chrono::duration_cast<TqClock::Duration>(std::chrono::duration<double>(kHideDelay)),
        TqMainThread::executor(), [self] {
            if (self) {
                self->hideSelf();
            }
        });
}

void TqRectProgressIndicator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bar keeps its share of the width along the top edge.
    progressBar_->setGeometry(0, 0, static_cast<int>(progress_ * static_cast<float>(width())),
                              kBarHeight);
}

#include "moc_TqRectProgressIndicator.cpp"
