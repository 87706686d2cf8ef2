#include "Controls/TqTextFieldCells.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

#include "Controls/TqKit.h"

int TqVertCenterTextFieldCell::verticalInset(qreal frameHeight, qreal fontHeight) {
    const qreal height = std::ceil(static_cast<float>(fontHeight));
    return static_cast<int>(std::floor((frameHeight - height) * 0.5) - 2);
}

QRectF TqVertCenterTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& frame) const {
    const qreal fontHeight = font_ ? QFontMetricsF(*font_).height() : 0.0;
    const int inset = verticalInset(frame.height(), fontHeight);
    return frame.adjusted(0, inset, 0, -inset);
}

TqSearchInnerTextFieldCell::Placeholder TqSearchInnerTextFieldCell::placeholderFor(bool focused,
                                                                                   bool textEmpty,
                                                                                   bool editing) {
    if (!textEmpty) {
        return Placeholder::None;
    }
    if (!focused) {
        return Placeholder::Centred;
    }
    return editing ? Placeholder::None : Placeholder::LeftAligned;
}

TqSearchInnerTextFieldCell::Placeholder TqSearchInnerTextFieldCell::placeholder(
    const QString& text) const {
    const bool focused = field_ != nullptr && field_->focus();
    const bool editing = field_ != nullptr && field_->isEdit();
    return placeholderFor(focused, text.isEmpty(), editing);
}

QRectF TqSearchInnerTextFieldCell::searchTextRectForBounds(const QRectF& /*bounds*/) const {
    return field_ != nullptr ? field_->searchTextRect() : QRectF();
}

QRectF TqSearchInnerTextFieldCell::searchButtonRectForBounds(const QRectF& /*bounds*/) const {
    return field_ != nullptr ? field_->searchButtonRect() : QRectF();
}

QRectF TqSearchInnerTextFieldCell::cancelButtonRectForBounds(const QRectF& /*bounds*/) const {
    return field_ != nullptr ? field_->cancelButtonRect() : QRectF();
}

void TqSearchInnerTextFieldCell::drawWithFrame(QPainter& painter, const QString& text) const {
    const Placeholder due = placeholder(text);
    if (due == Placeholder::None || field_ == nullptr) {
        return;
    }
    painter.save();
    painter.setPen(placeholderColor());
    painter.setFont(tq::kitFont(13));
    const Qt::Alignment alignment =
        (due == Placeholder::Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
    painter.drawText(field_->placeholderRect(), int(alignment), tq::uiText("搜索"));
    painter.restore();
}

void TqSearchInnerTextFieldCell::drawBackgroundInRect(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, rect.width() - 2, rect.height() - 2), 3, 3);
    painter.fillPath(path, backgroundColor());
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(path);
    painter.restore();
}
