/*
 * Shows one line of text in a band and decides what follows when that text ends. The show methods
 * share text_, savedStable_ and stableShow_: a stable text being covered moves to savedStable_,
 * and restoreSavedOrHide() brings it back or hides the bar. A single timer, restarted for each
 * transient text, ends it through hideToastText().
 */
#include "UI/NSUIControl/TqToastView.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include "Controls/TqKit.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/TqTimer.h"

TqToastView::TqToastView(QWidget* parent) : QWidget(parent), textLabel_(new QLabel(this)) {
    // Markup in a message is shown as typed, not interpreted.
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setAlignment(Qt::AlignCenter);
    textLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textLabel_->setFont(tq::kitFont(14));
    QPalette palette = textLabel_->palette();
    palette.setColor(QPalette::WindowText, QColor(71, 98, 148));
    textLabel_->setPalette(palette);
    textLabel_->setGeometry(rect());
    timer_ = std::make_unique<TqTimer>(
        kTransientSeconds, false,
        [self = QPointer<TqToastView>(this)] {
            if (self) {
                self->hideToastText();
            }
        },
        TqMainThread::executor());
    // Nothing to show until a text comes.
    hide();
}

TqToastView::~TqToastView() = default;

void TqToastView::showToastText(const QString& text) {
    if (text.isEmpty()) {
        hideToastText();
        return;
    }
    // Only a stable text is saved. With stable A and then transients T1 and T2, T1 saves A; T2
    // finds stableShow_ false and leaves A waiting.
    if (stableShow_ && !text_.isEmpty()) {
        savedStable_ = text_;
    }
    setText(text);
    show();
    stableShow_ = false;
    // Stopped before it starts again, so a new text does not inherit the time left from the
    // previous one.
    timer_->invalidate();
    timer_->start();
}

void TqToastView::hideToastText() {
    timer_->invalidate();
    restoreSavedOrHide();
}

void TqToastView::showStableText(const QString& text) {
    if (text.isEmpty()) {
        hideStableText();
        return;
    }
    // The store is one deep: showing A, B and C in turn leaves B waiting and A forgotten.
    if (stableShow_ && !text_.isEmpty()) {
        savedStable_ = text_;
    } else {
        // A restored text also comes through here; without the clearing it would wait under itself
        // and return after being hidden.
        savedStable_.clear();
    }
    setText(text);
    show();
    stableShow_ = true;
    // A stable text stays until it is hidden: the timer of the transient
    // text it replaces must not end it.
    timer_->invalidate();
}

void TqToastView::hideStableText() {
    // Must come before the restore, or showStableText() would save the text now ending and bring
    // it back later.
    stableShow_ = false;
    restoreSavedOrHide();
}

void TqToastView::restoreSavedOrHide() {
    if (savedStable_.isEmpty()) {
        hide();
    } else {
        showStableText(QString(savedStable_));  // a copy: the call clears the member
    }
}

void TqToastView::setText(const QString& text) {
    text_ = text;
    // One line, cut at the tail to the bar's width.
    const QFontMetrics metrics(textLabel_->font());
    textLabel_->setText(metrics.elidedText(text_, Qt::ElideRight, std::max(0, width())));
}

void TqToastView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(215, 231, 255));
}

void TqToastView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    textLabel_->setGeometry(rect());
    // Cuts again from the whole text, so a wider bar regains what a narrow one dropped.
    setText(text_);
}

#include "moc_TqToastView.cpp"
