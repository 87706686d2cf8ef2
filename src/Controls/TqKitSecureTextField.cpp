/*
 * Paints a password field's background in layers below the text: a grey rounded interior, then
 * whatever the base class draws there, both clipped to the rounded corners when a radius is set.
 */
#include "Controls/TqKitSecureTextField.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "TqProtocol/Util/QrLog.h"

namespace {

constexpr int kTextInset = 5;

}  // namespace

TqKitSecureTextField::TqKitSecureTextField(QWidget* parent) : TqKitLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setTextMargins(kTextInset, 0, kTextInset, 0);
}

TqKitSecureTextField::~TqKitSecureTextField() = default;

void TqKitSecureTextField::setBackgroundImage(const QImage& image, std::uint32_t state) {
    // An empty picture never reaches the base class, so what it holds for this state stays as it
    // was.
    if (image.isNull()) {
        TQLOG_WARN("TqKitSecureTextField: no picture for state %u; ignored", state);
        return;
    }
    TqKitLineEdit::setBackgroundImage(image, state);
}

void TqKitSecureTextField::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void TqKitSecureTextField::drawDefaultBackground(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(241, 241, 241));
    // The insets keep the fill off the borders: a 100 by 30 field is filled from (1, 2) to (99,
    // 29).
    painter.drawRoundedRect(QRectF(rect).adjusted(1, 2, -1, -1), 2, 2);
    painter.restore();
}

void TqKitSecureTextField::drawUnderText(QPainter& painter) {
    if (!drawsBackground()) {
        return;
    }
    painter.save();
    // A radius of zero or below leaves the painter without this clip.
    if (cornerRadius_ > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.setClipPath(rounded);
        painter.setRenderHint(QPainter::Antialiasing);
    }
    // The grey interior under whatever the state shows, pictures included.
    drawDefaultBackground(painter, rect());
    TqKitLineEdit::drawUnderText(painter);
    painter.restore();
}

#include "moc_TqKitSecureTextField.cpp"
