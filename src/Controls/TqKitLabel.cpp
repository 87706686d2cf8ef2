/*
 * Sets up a QLabel as inert plain text and takes over its painting only while a text shadow is
 * set. The colour is kept in the palette, so both ways of painting use the same one.
 */
#include "Controls/TqKitLabel.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

TqKitLabel::TqKitLabel(QWidget* parent) : TqKitLabel(QString(), parent) {}

TqKitLabel::TqKitLabel(const QString& text, QWidget* parent) : TqKitFieldWidget<QLabel>(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
}

TqKitLabel::~TqKitLabel() = default;

QColor TqKitLabel::textColor() const { return palette().color(QPalette::WindowText); }

void TqKitLabel::setTextColor(const QColor& color) {
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, color);
    setPalette(changed);
}

void TqKitLabel::setTextShadow(std::optional<TqKitShadow> shadow) {
    if (shadow == textShadow_) {
        return;
    }
    textShadow_ = std::move(shadow);
    update();
}

void TqKitLabel::paintEvent(QPaintEvent* event) {
    // Rich text stays with QLabel even with a shadow, since the drawing below passes text() on as
    // a bare string.
    if (!textShadow_ || textFormat() == Qt::RichText || text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    int flags = static_cast<int>(alignment());
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    // This path bypasses QLabel's own layout, so the label's margin has to be taken off by hand.
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    tq::drawShadowedText(painter, QRectF(box), flags, text(), textColor(), textShadow_);
}

#include "moc_TqKitLabel.cpp"
