/*
 * Paints a single-line field in layers: a background picture or the default look, then Qt's own
 * text and cursor, then a styled placeholder while the text is empty. The setters store a value
 * and ask for a repaint; paintEvent reads the values back, the placeholder's style through virtual
 * methods that a subclass can override. Focus events tell tracker_ when editing starts and ends.
 */
#include "Controls/TqKitLineEdit.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionFrame>

namespace {

// QLineEdit keeps this much room between its contents rectangle and the text.
constexpr int kLineEditMargin = 2;

}  // namespace

TqKitLineEdit::TqKitLineEdit(QWidget* parent) : TqKitFieldWidget<QLineEdit>(parent) {
    setFrame(false);
    // The field paints its own background; Qt's panel stays clear.
    QPalette clear = palette();
    // QLineEdit paints after drawUnderText, so an opaque Base colour would cover the background
    // drawn there.
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAttribute(Qt::WA_Hover);
}

TqKitLineEdit::~TqKitLineEdit() = default;

void TqKitLineEdit::setBackgroundImage(const QImage& image, std::uint32_t state) {
    if (image.isNull()) {
        // A null picture removes the entry, so drawUnderText falls back to the normal state's
        // picture or the default look.
        backgroundImages_.erase(state);
    } else {
        backgroundImages_[state] = image;
    }
    update();
}

QImage TqKitLineEdit::backgroundImageForControlState(std::uint32_t state) const {
    const auto found = backgroundImages_.find(state);
    return found != backgroundImages_.end() ? found->second : QImage();
}

void TqKitLineEdit::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    update();
}

void TqKitLineEdit::setPlaceholderTitle(const QString& title) {
    if (title == placeholderTitle_) {
        return;
    }
    placeholderTitle_ = title;
    update();
}

void TqKitLineEdit::setPlaceholderTextColor(std::optional<QColor> color) {
    if (color == placeholderColor_) {
        return;
    }
    placeholderColor_ = std::move(color);
    update();
}

void TqKitLineEdit::setPlaceholderFont(std::optional<QFont> font) {
    if (font == placeholderFont_) {
        return;
    }
    placeholderFont_ = std::move(font);
    update();
}

void TqKitLineEdit::setPlaceholderShadow(std::optional<TqKitShadow> shadow) {
    if (shadow == placeholderShadow_) {
        return;
    }
    placeholderShadow_ = std::move(shadow);
    update();
}

void TqKitLineEdit::setPlaceholderAligment(Qt::Alignment alignment) {
    if (alignment == placeholderAlignment_) {
        return;
    }
    placeholderAlignment_ = alignment;
    update();
}

QColor TqKitLineEdit::effectivePlaceholderColor() const {
    // Looked up at each paint, so while no colour is set a palette change shows without another
    // setter call.
    return placeholderColor_.value_or(palette().color(QPalette::PlaceholderText));
}

QFont TqKitLineEdit::effectivePlaceholderFont() const { return placeholderFont_.value_or(font()); }

std::optional<TqKitShadow> TqKitLineEdit::effectivePlaceholderShadow() const {
    return placeholderShadow_;
}

QRect TqKitLineEdit::textBox() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect box = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    box = box.marginsRemoved(textMargins());
    // Mirrors QLineEdit's own layout so the placeholder starts where typed text would: contents
    // 100 wide without text margins leave a box 96 wide, starting 2 further right.
    return box.adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
}

void TqKitLineEdit::drawUnderText(QPainter& painter) {
    if (!drawsBackground_) {
        return;
    }
    QImage image = backgroundImageForControlState(state());
    if (image.isNull()) {
        image = backgroundImageForControlState(kTqKitStateNormal);
    }
    if (image.isNull()) {
        drawDefaultBackground(painter, rect());
    } else {
        painter.drawImage(QRectF(rect()), image);
    }
}

void TqKitLineEdit::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QLineEdit::paintEvent opens its own; a widget
        // takes only one active painter at a time.
        QPainter painter(this);
        drawUnderText(painter);
    }
    QLineEdit::paintEvent(event);
    // Tests the kit's own title, not QLineEdit's placeholderText, and ignores focus: an empty
    // field keeps its placeholder while focused.
    if (!text().isEmpty() || placeholderTitle_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setFont(effectivePlaceholderFont());
    tq::drawShadowedText(
        painter, QRectF(textBox()), static_cast<int>(placeholderAlignment_ | Qt::AlignVCenter),
        placeholderTitle_, effectivePlaceholderColor(), effectivePlaceholderShadow());
}

void TqKitLineEdit::focusInEvent(QFocusEvent* event) {
    tracker_.setEditing(true);
    QLineEdit::focusInEvent(event);
}

void TqKitLineEdit::focusOutEvent(QFocusEvent* event) {
    // The base runs first because it can emit editingFinished; slots on that signal run before the
    // tracker is told that editing ended.
    QLineEdit::focusOutEvent(event);
    tracker_.setEditing(false);
}

#include "moc_TqKitLineEdit.cpp"
