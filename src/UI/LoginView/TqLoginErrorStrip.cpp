#include "UI/LoginView/TqLoginErrorStrip.h"

#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QWidget>

#include <chrono>

#include "Controls/TqKit.h"
#include "Controls/TqKitLabel.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

const QColor kErrorStripColor(226, 86, 86);

TqClock::Duration stripMillis(int count) { return std::chrono::milliseconds(count); }

}  // namespace

TqLoginErrorStrip::TqLoginErrorStrip(QWidget* pane) : QObject(pane), pane_(pane) {
    auto* strip = new TqBackgroundColorView(pane);
    strip->setBackgroundColor(kErrorStripColor);
    strip_ = strip;
    strip_->setObjectName(QStringLiteral("errorStrip"));
    label_ = new TqKitLabel(strip_);
    label_->setFont(tq::kitFont(14));
    label_->setTextColor(Qt::white);
    strip_->hide();
    layout();
}

TqLoginErrorStrip::~TqLoginErrorStrip() = default;

void TqLoginErrorStrip::layout() {
    strip_->setGeometry(0, phase_ == Phase::Hidden ? 0 : strip_->y(), pane_->width(), kHeight);
    placeLabel();
    strip_->raise();
}

void TqLoginErrorStrip::placeLabel() {
    label_->move((pane_->width() - label_->width()) / 2, (kHeight - label_->height()) / 2);
}

void TqLoginErrorStrip::showError(const std::string& message) {
    label_->setText(QString::fromStdString(message));
    label_->adjustSize();
    placeLabel();
    timer_.cancel();
    setPhase(Phase::SlidingIn);
}

void TqLoginErrorStrip::hide() {
    timer_.cancel();
    setPhase(Phase::Hidden);
}

void TqLoginErrorStrip::setPhase(Phase phase) {
    phase_ = phase;
    const int width = pane_->width();
    const auto slide = [&](int fromY, int toY) {
        if (slide_) {
            slide_->stop();
            slide_->deleteLater();
        }
        slide_ = new QPropertyAnimation(strip_, "pos", strip_);
        slide_->setDuration(kSlideMilliseconds);
        slide_->setEasingCurve(QEasingCurve::InOutQuad);
        slide_->setStartValue(QPoint(0, fromY));
        slide_->setEndValue(QPoint(0, toY));
        slide_->start();
    };
    const auto next = [&](int delay, Phase then) {
        timer_ =
            TqClock::shared().scheduleAfter(stripMillis(delay), TqMainThread::executor(),
                                            tq::guarded(this, [this, then] { setPhase(then); }));
    };
    switch (phase) {
        case Phase::SlidingIn:
            strip_->setGeometry(0, -kHeight, width, kHeight);
            strip_->raise();
            strip_->show();
            slide(-kHeight, 0);
            next(kSlideMilliseconds, Phase::Holding);
            break;
        case Phase::Holding:
            if (slide_) {
                slide_->stop();
            }
            strip_->move(0, 0);
            next(kHoldMilliseconds, Phase::SlidingOut);
            break;
        case Phase::SlidingOut:
            slide(0, -kHeight);
            next(kSlideMilliseconds, Phase::Hidden);
            break;
        case Phase::Hidden:
            if (slide_) {
                slide_->stop();
            }
            strip_->hide();
            strip_->move(0, 0);
            break;
    }
}

#include "moc_TqLoginErrorStrip.cpp"
