/*
 * Gives the kit's line edit its own frame, a text shadow, placeholder fallbacks and a cap on user
 * input. The text colour lives in the widget's palette, with a flag that tells whether
 * setTextColor() was ever called; the placeholder getters consult that flag and the shadow. Edits
 * by the user reach capEdit() through a signal, after Qt has already applied them, so the text is
 * trimmed rather than refused.
 */
#include "Controls/TqKitTextField.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

TqKitTextField::TqKitTextField(QWidget* parent) : TqKitLineEdit(parent) {
    // textEdited comes for the user's edits only (typing, pasting,
    // deleting, undo), never for setText.
    connect(this, &QLineEdit::textEdited, this, [this] { capEdit(); });
}

TqKitTextField::~TqKitTextField() = default;

QColor TqKitTextField::textColor() const { return palette().color(QPalette::Text); }

void TqKitTextField::setTextColor(const QColor& color) {
    QPalette changed = palette();
    changed.setColor(QPalette::Text, color);
    setPalette(changed);
    // Only this setter raises the flag; until then the placeholder keeps the base class's colour,
    // even if the palette was changed by other means.
    textColorSet_ = true;
    update();
}

void TqKitTextField::setTextShadow(std::optional<TqKitShadow> shadow) {
    if (shadow == textShadow_) {
        return;
    }
    textShadow_ = std::move(shadow);
    update();
}

void TqKitTextField::setActiveFieldColor(const QColor& color) {
    activeFieldColor_ = color;
    update();
}

void TqKitTextField::setInactiveFieldColor(const QColor& color) {
    inactiveFieldColor_ = color;
    update();
}

void TqKitTextField::setFieldXInset(float inset) {
    fieldXInset_ = inset;
    // Qt's text margins are whole pixels: an inset of 2.5 gives margins of 3, while fieldXInset()
    // still reports 2.5.
    const int margin = static_cast<int>(std::lround(inset));
    setTextMargins(margin, 0, margin, 0);
}

QColor TqKitTextField::effectivePlaceholderColor() const {
    if (placeholderTextColor() || !textColorSet_) {
        return TqKitLineEdit::effectivePlaceholderColor();
    }
    return textColor();
}

std::optional<TqKitShadow> TqKitTextField::effectivePlaceholderShadow() const {
    return placeholderShadow() ? placeholderShadow() : textShadow_;
}

void TqKitTextField::capEdit() {
    if (maxInputLength_ <= 0) {
        return;
    }
    const QString value = text();
    const auto cap = static_cast<qsizetype>(maxInputLength_);
    if (value.size() <= cap) {
        return;
    }
    // The first `cap` UTF-16 units; a character whose second unit falls
    // beyond the cap goes whole rather than leaving half of it.
    qsizetype keep = cap;
    // With a cap of 5, four letters and an emoji make 6 units; unit 4 is the emoji's first half,
    // so 4 units are kept.
    if (value.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    // setText() moves the cursor to the end, so its place is saved first and then limited to the
    // shortened text.
    const int cursor = cursorPosition();
    setText(value.left(keep));
    setCursorPosition(std::min(cursor, static_cast<int>(keep)));
    update();
}

void TqKitTextField::drawDefaultBackground(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box(rect);
    if (!hasFocus()) {
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.6f));
        painter.drawRoundedRect(box, 6, 6);
    }
    // The interior painted next covers all but a one-pixel rim of this shape, and that rim is the
    // visible frame.
    painter.setBrush(hasFocus() ? activeFieldColor_ : inactiveFieldColor_);
    painter.drawRoundedRect(box.adjusted(0, 1, 0, 0), 6, 6);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box.adjusted(1, 2, -1, -1), 5, 5);
    painter.restore();
}

void TqKitTextField::drawUnderText(QPainter& painter) {
    TqKitLineEdit::drawUnderText(painter);
    if (!textShadow_ || text().isEmpty()) {
        return;
    }
    // Qt lays the text out itself; its shadow is drawn where the text
    // stands when the text fits (a longer text scrolls, without shadow).
    const QRect box = textBox();
    // The displayed text is measured and drawn, not text(), so the shadow matches what the echo
    // mode shows.
    const QString shown = displayText();
    if (QFontMetrics(font()).horizontalAdvance(shown) > box.width()) {
        return;
    }
    painter.save();
    painter.setFont(font());
    painter.setPen(textShadow_->color);
    painter.drawText(QRectF(box).translated(textShadow_->offset),
                     static_cast<int>(alignment() | Qt::AlignVCenter), shown);
    painter.restore();
}

#include "moc_TqKitTextField.cpp"
