/*
 * Paints one text on a rounded box, shrunk or grown about the widget's centre. The setters store
 * their value and ask for a repaint; paintEvent reads both. The widget keeps its size whatever the
 * scale, so only the painting changes.
 */
#include "UI/ImageViewer/TqImageViewerPercentView.h"

#include <QtGui/QPainter>

#include "Controls/TqKit.h"
#include "UI/ImageViewer/TqImageViewerStyle.h"

namespace {

constexpr qreal kPercentFontSize = 22;

}  // namespace

TqImageViewerPercentView::TqImageViewerPercentView(QWidget* parent)
    : QWidget(parent), text_(QStringLiteral("100%")) {
    setObjectName(QStringLiteral("centerPercentView"));
    resize(kWidth, kHeight);
    // The pointer passes through to the picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TqImageViewerPercentView::setText(const QString& text) {
    text_ = text;
    update();
}

void TqImageViewerPercentView::setScale(qreal scale) {
    scale_ = scale;
    update();
}

void TqImageViewerPercentView::paintEvent(QPaintEvent*) {
    // At zero or below the overlay is invisible although the widget may still be shown.
    if (scale_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF middle = QRectF(rect()).center();
    // Moving the centre to the origin and back keeps it fixed: at scale 0.5 the corner (0, 0)
    // lands at (35, 16).
    painter.translate(middle);
    painter.scale(scale_, scale_);
    painter.translate(-middle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tq::imageviewer::kDarkMaterial);
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setPen(Qt::white);
    painter.setFont(tq::kitFont(kPercentFontSize));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

#include "moc_TqImageViewerPercentView.cpp"
