/*
 * Puts a text bubble into a view in place of any already there, and removes it when a timer fires.
 * The constructor clears older toasts, sizes the new one from its measured text and only then
 * joins the view; showToast() adds the showing and the timer. Measuring and painting use the same
 * font, wrap mode and insets, so these must change together.
 */
#include "UI/NSUIControl/TqToastGeneralView.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>

#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqPinnedPlacement.h"

namespace {

constexpr int kCapInset = 5;

const QImage& bubblePicture(int type) {
    return type == TqToastGeneralView::kCritical ? tq::images::imgToastCritical()
                                                 : tq::images::imgToastNormal();
}

QSize textSize(const QString& text) {
    const QSizeF size =
        tq::sizeWithFont(text, tq::kitFont(TqToastGeneralView::kTextFontSize),
                         TqToastGeneralView::kWrapWidth, TqLineBreakMode::WordWrapping);
    // Rounds up so that no fraction of a pixel is lost: 100.2 becomes 101. Narrowing to float
    // first drops tiny excesses, so 100.00000001 stays 100.
    return {static_cast<int>(std::ceil(static_cast<float>(size.width()))),
            static_cast<int>(std::ceil(static_cast<float>(size.height())))};
}

}  // namespace

// The pointer returned is good only until the timer fires, as the toast then deletes itself.
TqToastGeneralView* TqToastGeneralView::showToast(int type, const QString& text, QWidget* superView,
                                                  int topOffset) {
    if (superView == nullptr) {
        return nullptr;
    }
    auto* toast = new TqToastGeneralView(type, text, superView, topOffset);
    toast->show();
    toast->startHideTimer();
    return toast;
}

// The base gets no parent yet, so the search below cannot find this toast and delete it with the
// older ones.
TqToastGeneralView::TqToastGeneralView(int type, QString text, QWidget* superView, int topOffset)
    : TqBubbleBackgroudImageView(nullptr), text_(std::move(text)), type_(type) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (superView != nullptr) {
        // The newest toast wins: the ones before it go at once.
        for (auto* older :
             superView->findChildren<TqToastGeneralView*>(Qt::FindDirectChildrenOnly)) {
            older->hide();
            older->setParent(nullptr);
            older->deleteLater();
        }
    }
    setBubbleImage(bubblePicture(type), QMargins(kCapInset, kCapInset, kCapInset, kCapInset));
    resize(contentSize(text_));
    if (superView != nullptr) {
        // Qt hides a widget when its parent is set, so the toast stays invisible until the caller
        // shows it.
        setParent(superView);
        tq::pinToParent(this, TqPin{TqPin::Vertical::top, topOffset});
        raise();
    }
}

TqToastGeneralView::~TqToastGeneralView() = default;

QSize TqToastGeneralView::contentSize(const QString& text) {
    const QSize size = textSize(text);
    // A text of 100 by 16 gives 172 by 39: 35 + 100 + 37 across, 9 + 16 + 14 down.
    return {size.width() + kTextInsets.left() + kTextInsets.right(),
            size.height() + kTextInsets.top() + kTextInsets.bottom()};
}

void TqToastGeneralView::startHideTimer() {
    if (!timer_) {
        timer_ = std::make_unique<TqTimer>(
            kHideSeconds, false,
            [self = QPointer<TqToastGeneralView>(this)] {
                if (!self) {
                    return;
                }
                self->timer_->invalidate();
                self->hide();
                self->setParent(nullptr);
                // Deferred because the toast owns the timer whose callback is running here.
                self->deleteLater();
            },
            TqMainThread::executor());
    }
    timer_->start();
}

void TqToastGeneralView::paintEvent(QPaintEvent* event) {
    TqBubbleBackgroudImageView::paintEvent(event);
    QPainter painter(this);
    // Laid out as it was measured, so the text fills the size it asked for.
    tq::drawInRect(painter, text_, QRectF(rect().marginsRemoved(kTextInsets)),
                   tq::kitFont(kTextFontSize), Qt::white, TqLineBreakMode::WordWrapping,
                   TqTextAlignment::Left);
}

#include "moc_TqToastGeneralView.cpp"
