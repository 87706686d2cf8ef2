/*
 * Paints a short text on a rounded grey box that fills the widget, repainting when the text
 * changes.
 */
#include "UI/ScreenCapture/TqCaptureSizeTip.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "Controls/TqKit.h"

namespace {
constexpr qreal kCaptureSizeTipRadius = 2;
constexpr int kCaptureSizeTipGrey = 52;
constexpr qreal kCaptureSizeTipFont = 12;
}  // namespace

TqCaptureSizeTip::TqCaptureSizeTip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("captureSizeTip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TqCaptureSizeTip::setText(const QString& text) {
    // The same text again costs no repaint, which matters when it is set repeatedly during a drag.
    if (text_ == text) {
        return;
    }
    text_ = text;
    update();
}

void TqCaptureSizeTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kCaptureSizeTipRadius, kCaptureSizeTipRadius);
    painter.fillPath(rounded,
                     QColor(kCaptureSizeTipGrey, kCaptureSizeTipGrey, kCaptureSizeTipGrey));
    // An empty text still leaves the grey box painted.
    if (text_.isEmpty()) {
        return;
    }
    painter.setFont(tq::kitFont(kCaptureSizeTipFont));
    painter.setPen(Qt::white);
    // The text is cut with an ellipsis at the full widget width, as the box does not grow to fit
    // it.
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

#include "moc_TqCaptureSizeTip.cpp"
