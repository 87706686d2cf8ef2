/*
 * Builds a centred label and a repeating timer in setUp(), and lets the show, hide and
 * parent-change events switch that timer on and off. A tick runs timerRefresh(), which shows the
 * text for step_ and moves step_ on; prepareForReuse() puts both back to 0. The handlers check
 * label and timer for null, so they can run before setUp() has made them.
 */
#include "UI/Contacts/TqFTSFootCellView.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>

#include "Controls/TqKit.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/Contacts/TqContactsTabRules.h"

TqFTSFootCellView::TqFTSFootCellView(QWidget* parent) : TqTableCellView(parent) {}

TqFTSFootCellView::~TqFTSFootCellView() = default;

void TqFTSFootCellView::setUp() {
    loadingTextField_ = new QLabel(this);
    loadingTextField_->setObjectName(QStringLiteral("loadingTextField"));
    loadingTextField_->setTextFormat(Qt::PlainText);
    loadingTextField_->setAlignment(Qt::AlignCenter);
    loadingTextField_->setFont(tq::kitFont(13));
    QPalette palette = loadingTextField_->palette();
    palette.setColor(QPalette::WindowText, QColor(136, 136, 136));
    loadingTextField_->setPalette(palette);
    loadingTextField_->setText(tq::contacts::ftsFootText(0));
    loadingTextField_->setGeometry(rect());
    // The timer's callback holds a QPointer rather than `this`, so a tick that arrives after the
    // cell is destroyed finds null and does nothing.
    const QPointer<TqFTSFootCellView> self(this);
    timer_ = std::make_unique<TqTimer>(
        tq::contacts::kFtsFootInterval, true,
        [self] {
            if (self) {
                self->timerRefresh();
            }
        },
        TqMainThread::executor());
}

bool TqFTSFootCellView::isAnimating() const { return timer_ && timer_->isScheduled(); }

void TqFTSFootCellView::prepareForReuse() {
    stopAnimation();
    step_ = 0;
    if (loadingTextField_ != nullptr) {
        loadingTextField_->setText(tq::contacts::ftsFootText(0));
    }
    // A pooled cell is hidden and starts when shown; one the table kept on
    // screen for its new row starts over at once.
    if (isVisible()) {
        startAnimation();
    }
}

void TqFTSFootCellView::timerRefresh() {
    if (loadingTextField_ == nullptr) {
        return;
    }
    // Shows step_ before moving it on, so the first tick after a reset sets text 0 again and the
    // second sets its successor.
    loadingTextField_->setText(tq::contacts::ftsFootText(step_));
    step_ = tq::contacts::nextFtsFootStep(step_);
}

void TqFTSFootCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    if (loadingTextField_ != nullptr) {
        loadingTextField_->setGeometry(rect());
    }
}

void TqFTSFootCellView::showEvent(QShowEvent* event) {
    TqTableCellView::showEvent(event);
    startAnimation();
}

void TqFTSFootCellView::hideEvent(QHideEvent* event) {
    TqTableCellView::hideEvent(event);
    stopAnimation();
}

bool TqFTSFootCellView::event(QEvent* event) {
    // Qt sends ParentChange once the new parent is in place, so null here means taken out; a move
    // to another parent leaves the timer alone.
    if (event->type() == QEvent::ParentChange && parentWidget() == nullptr) {
        stopAnimation();
    }
    return TqTableCellView::event(event);
}

void TqFTSFootCellView::startAnimation() {
    // Both showEvent() and prepareForReuse() come here; a schedule already running is left as it
    // is.
    if (timer_ && !timer_->isScheduled()) {
        timer_->start();
    }
}

void TqFTSFootCellView::stopAnimation() {
    if (timer_) {
        // The timer object is kept, as startAnimation() starts this same one again.
        timer_->invalidate();
    }
}

#include "moc_TqFTSFootCellView.cpp"
