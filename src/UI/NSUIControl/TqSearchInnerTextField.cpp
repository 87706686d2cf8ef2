#include "UI/NSUIControl/TqSearchInnerTextField.h"

#include <QtCore/QPointer>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>

#include <algorithm>
#include <cmath>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqSearchTextFieldDelegate.h"

namespace {

// The clear button: "search_clear", "search_clearActive" while pressed,
// centred in its rectangle. It never takes the focus, so a click on it
// leaves the field being edited until the clear action ends that.
class SearchClearButton final : public QAbstractButton {
public:
    explicit SearchClearButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setObjectName(QStringLiteral("searchClearButton"));
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        const QImage& image =
            isDown() ? tq::images::imgSearchClearActive() : tq::images::imgSearchClear();
        if (image.isNull()) {
            return;
        }
        const QSizeF size = image.deviceIndependentSize();
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF((width() - size.width()) / 2, (height() - size.height()) / 2,
                                 size.width(), size.height()),
                          image);
    }
};

// Whether a focus change belongs to the window or a menu rather than to
// the editing: the field keeps its editing through both.
bool keepsEditing(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

TqSearchInnerTextField::TqSearchInnerTextField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("searchInnerTextField"));
    setFrame(false);
    setFont(tq::kitFont(13));
    setPlaceholderText(QString());
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, QColor(17, 17, 17));
    setPalette(colours);
    cell_.setParentField(this);
    cell_.setFont(font());
    cell_.setTextColor(QColor(17, 17, 17));
    // The clear button lies over the field as its sibling: a click on a
    // child of the field would hand the field the focus first.
    auto* clear = new SearchClearButton(parent != nullptr ? parent : this);
    clear->hide();
    cancelButton_ = clear;
    connect(this, &QLineEdit::textEdited, this, &TqSearchInnerTextField::edited);
    // Read from the field: a change cleaned while it was reported comes out
    // of the line edit after the cleaned one.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (cancelButton_) {
            cancelButton_->setVisible(!text().isEmpty());
        }
        lastText_ = text();
    });
    layoutParts();
}

TqSearchInnerTextField::~TqSearchInnerTextField() = default;

void TqSearchInnerTextField::setIsHiddenCancel(bool hidden) {
    isHiddenCancel_ = hidden;
    layoutParts();
    update();
}

void TqSearchInnerTextField::setStringValue(const QString& text) {
    const QString cleaned = tq::searchText::clean(text, nMaxLength_);
    if (cleaned != this->text()) {
        setText(cleaned);
    }
}

tq::searchText::FieldMetrics TqSearchInnerTextField::metrics() const {
    const QFontMetricsF fontMetrics(font());
    tq::searchText::FieldMetrics field;
    field.width = width();
    field.height = height();
    field.lineHeight = fontMetrics.height();
    field.glyphWidth = fontMetrics.horizontalAdvance(QStringLiteral("搜"));
    field.focused = hasFocus();
    field.hasText = !text().isEmpty();
    field.hiddenIcon = isHiddenCancel_;
    return field;
}

QRectF TqSearchInnerTextField::placeholderRect() const {
    return tq::searchText::placeholderRect(metrics());
}

QRectF TqSearchInnerTextField::searchTextRect() const {
    return tq::searchText::searchTextRect(metrics());
}

QRectF TqSearchInnerTextField::searchButtonRect() const {
    return tq::searchText::searchButtonRect(metrics());
}

QRectF TqSearchInnerTextField::cancelButtonRect() const {
    return tq::searchText::cancelButtonRect(metrics());
}

void TqSearchInnerTextField::layoutParts() {
    const QRectF text = searchTextRect();
    const auto margin = [](qreal value) {
        return std::max(0, static_cast<int>(std::lround(value)));
    };
    setTextMargins(margin(text.left()), margin(text.top()), margin(width() - text.right()),
                   margin(height() - text.bottom()));
    if (!cancelButton_) {
        return;
    }
    QRect clear = cancelButtonRect().toAlignedRect();
    if (cancelButton_->parentWidget() != this) {
        clear.translate(pos());
        cancelButton_->raise();
    }
    cancelButton_->setGeometry(clear);
}

void TqSearchInnerTextField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        TqSearchInnerTextFieldCell::drawBackgroundInRect(painter, rect());
        if (text().isEmpty()) {
            // The placeholder alone: the line edit draws the text itself.
            cell_.drawWithFrame(painter, rect(), QString());
        }
        const QImage& icon = tq::images::imgSearchIcon();
        if (!isHiddenCancel_ && !icon.isNull()) {
            const QRectF box = searchButtonRect();
            const QSizeF size = icon.deviceIndependentSize();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(
                QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                       size.width(), size.height()),
                icon);
        }
    }
    QLineEdit::paintEvent(event);
}

void TqSearchInnerTextField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    layoutParts();
}

void TqSearchInnerTextField::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    layoutParts();
}

void TqSearchInnerTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    update();  // the placeholder and the magnifier move to the left
    if (keepsEditing(event->reason())) {
        return;
    }
    // The caret at the end, nothing selected (a click places it after this).
    deselect();
    end(false);
    if (searchDelegate_ != nullptr) {
        searchDelegate_->searchFieldFocus();
    }
}

void TqSearchInnerTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    update();
    const Qt::FocusReason reason = event->reason();
    if (keepsEditing(reason)) {
        return;
    }
    isEdit_ = false;
    setStringValue(text());
    if (searchDelegate_ == nullptr) {
        return;
    }
    const QPointer<TqSearchInnerTextField> self(this);
    searchDelegate_->searchFieldDidResign();
    if (!self || searchDelegate_ == nullptr) {
        return;
    }
    // Tab moves on through the window's fields: no blur.
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) {
        searchDelegate_->searchFieldBlur();
    }
}

void TqSearchInnerTextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Reaches the field only when the window's watch did not take it:
        // the text goes without a report.
        setText(QString());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TqSearchInnerTextField::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat() && searchDelegate_ != nullptr) {
        searchDelegate_->searchFieldDidEnter();
    }
}

void TqSearchInnerTextField::inputMethodEvent(QInputMethodEvent* event) {
    // A character being composed into an empty field hides the placeholder
    // before the field holds any text.
    const bool composing = !event->preeditString().isEmpty() || !event->commitString().isEmpty();
    isEdit_ = hasFocus() && text().isEmpty() && composing;
    QLineEdit::inputMethodEvent(event);
    update();
}

void TqSearchInnerTextField::edited(const QString& text) {
    const bool wasEmpty = lastText_.isEmpty();
    const tq::searchText::Cleaned cleaned =
        tq::searchText::clean(text, nMaxLength_, cursorPosition());
    if (cleaned.text != text) {
        setText(cleaned.text);
        setCursorPosition(cleaned.cursor);
    }
    isEdit_ = hasFocus() && wasEmpty && !this->text().isEmpty();
    lastText_ = this->text();
    if (searchDelegate_ != nullptr) {
        searchDelegate_->searchFieldTextChange(this->text());
    }
}

#include "moc_TqSearchInnerTextField.cpp"
