/*
 * Draws and drives the small parts a bubble is put together from: the new-messages divider, the
 * sender's name, the invisible click area and the plain text field, along with helpers for text
 * colour, background clicks and cutting text to a number of lines. The name field does the most
 * work: setName, the hover events and setHoverMention all go through showName, which skips work
 * when nothing changed and takes text widths from a cache shared by the name fields. The divider
 * computes its geometry in a static function, apart from painting.
 */
#include "UI/Chat/Bubble/TqBubbleSmallViews.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QEnterEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"

namespace {

constexpr qreal kDividerBaseline = 15;
constexpr qreal kLineLength = 36;
constexpr qreal kLineGap = 14;

}  // namespace

TqBelowNewMsgView::TqBelowNewMsgView(QWidget* parent) : QWidget(parent) {}

// For a 400 by 46 view and a 72 by 17 text, the text rectangle is (0, 14, 400, 17) and the lines
// lie at y 22.5, from 114 to 150 and from 250 to 286. The text rectangle spans the whole width
// because paintEvent centres the text in it.
TqBelowNewMsgView::Geometry TqBelowNewMsgView::geometryFor(QSizeF viewSize, QSizeF textSize) {
    // Measured from the bottom edge upwards: the text 15 up, the lines at
    // the text's middle.
    const qreal width = viewSize.width();
    const qreal textHeight = std::ceil(textSize.height());
    const qreal lineY = viewSize.height() - (textSize.height() / 2 + kDividerBaseline);
    const qreal textLeft = (width - textSize.width()) / 2;
    Geometry geometry;
    geometry.text = QRectF(0, viewSize.height() - kDividerBaseline - textHeight, width, textHeight);
    geometry.leftLine = QRectF(textLeft - kLineGap - kLineLength, lineY, kLineLength, 1);
    geometry.rightLine = QRectF(textLeft + textSize.width() + kLineGap, lineY, kLineLength, 1);
    return geometry;
}

void TqBelowNewMsgView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QFont font = tq::kitFont(12);
    const QString text = tq::uiText("以下为新消息");
    const Geometry geometry = geometryFor(size(), tq::sizeWithFont(text, font));
    painter.setFont(font);
    painter.setPen(QColor(170, 170, 170));
    painter.setClipRect(geometry.text);
    painter.drawText(geometry.text, Qt::AlignCenter, text);
    painter.setClipping(false);
    painter.fillRect(geometry.leftLine, QColor(216, 216, 216));
    painter.fillRect(geometry.rightLine, QColor(216, 216, 216));
}

TqBubbleNameTextField::TqBubbleNameTextField(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setFont(tq::kitFont(12));
    setTextInteractionFlags(Qt::NoTextInteraction);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Always gets past the early return in showName: shownWidth_ starts at -1 and the compared
    // width is at least 1. The field therefore has its colour from the start.
    showName(name_, nameColor());
}

// Shows the plain name even while the pointer is over the field; the "@" form comes back with the
// next enter event.
void TqBubbleNameTextField::setName(const QString& name) {
    name_ = name;
    showName(name_, nameColor());
}

void TqBubbleNameTextField::setHoverMention(bool on) {
    // Turning it on changes nothing visible until the pointer enters. Turning it off restores the
    // name and cursor at once, because leaveEvent no longer does so once the flag is off.
    hoverMention_ = on;
    if (!on) {
        showName(name_, nameColor());
        unsetCursor();
    }
}

namespace {

// What the name fields measure of a name, by the font's key and the text: a
// conversation's rows repeat a few senders' names, and every row's field is
// a new one.
struct TqNameMeasures {
    qreal advance = 0;
    qreal width = 0;
};
constexpr qsizetype kNameMeasuresKept = 4096;

QHash<QString, TqNameMeasures>& nameMeasureCache() {
    static QHash<QString, TqNameMeasures> measures;
    return measures;
}

// The reference points into the hash and holds only until the next call, which may insert or
// clear. Both callers read one number from it straight away.
const TqNameMeasures& nameMeasures(const QString& text, const QFont& font) {
    auto& measures = nameMeasureCache();
    // The line feed keeps the font's key and the name apart, so two different pairs do not run
    // together into one key.
    const QString key = font.key() + QLatin1Char('\n') + text;
    if (auto found = measures.constFind(key); found != measures.constEnd()) {
        return *found;
    }
    // At 4096 entries the whole cache is dropped rather than single entries, which bounds its
    // memory at the cost of measuring the names in use again.
    if (measures.size() >= kNameMeasuresKept) {
        measures.clear();
    }
    return *measures.insert(
        key, {QFontMetricsF(font).horizontalAdvance(text), tq::sizeWithFont(text, font).width()});
}

}  // namespace

void TqBubbleNameTextField::showName(const QString& text, const QColor& color) {
    const int shownWidth = std::max(width(), 1);
    // Width is part of the test because the cut depends on it. A resize alone does not cut the
    // text again; that waits for the next call through setName, setHoverMention or a hover event.
    if (shownWidth == shownWidth_ && color == shownColor_ && text == shownText_) {
        return;
    }
    shownText_ = text;
    shownColor_ = color;
    shownWidth_ = shownWidth;
    tq::setTextColor(*this, color);
    // Tail truncation within the field's width (a text that fits is what
    // the cut answers for it).
    setText(nameMeasures(text, font()).advance <= shownWidth
                ? text
                : fontMetrics().elidedText(text, Qt::ElideRight, shownWidth));
    setToolTip({});
}

qreal TqBubbleNameTextField::nameWidth(bool withMention) {
    // Measures the whole name and not the cut text shown, so the field can be placed before
    // setName has run. It uses the measured text size, while showName compares the advance.
    return nameMeasures(withMention ? QStringLiteral("@") + name_ : name_, font()).width;
}

void TqBubbleNameTextField::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (hoverMention_) {
        showName(QStringLiteral("@") + name_, hoverColor());
        setCursor(Qt::PointingHandCursor);
    }
}

void TqBubbleNameTextField::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (hoverMention_) {
        // The name itself, not the shown text less its first character.
        showName(name_, nameColor());
        unsetCursor();
    }
}

void TqBubbleNameTextField::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the field does not count, so a press can be called off by dragging away.
    // With no handler set, the event goes to QLabel as usual.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        clickHandler_) {
        clickHandler_();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

TqBubbleClickArea::TqBubbleClickArea(QWidget* parent) : QAbstractButton(parent) {
    // A click on a bubble must not take the keyboard focus from where the user is typing.
    setFocusPolicy(Qt::NoFocus);
}

// QAbstractButton leaves painting pure virtual, so an empty body is needed; pressing and clicking
// still work as in any button.
void TqBubbleClickArea::paintEvent(QPaintEvent* /*event*/) {}

TqTextFieldMessage::TqTextFieldMessage(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setSelectable(true);
}

void TqTextFieldMessage::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    // Presses on a field that cannot be selected reach the row.
    setAttribute(Qt::WA_TransparentForMouseEvents, !selectable);
}

bool TqTextFieldMessage::isSelectable() const {
    // Read back from the label's own flags, so there is no second record to keep in step with
    // setSelectable.
    return textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
}

void tq::setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    // Labels paint with WindowText and text edits with Text; setting both lets one helper serve
    // either. The other palette roles keep their values.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

bool tq::filterBackgroundClick(QObject* watched, QWidget* background, QEvent* event, bool clickable,
                               const std::function<void()>& action) {
    // Null for events that are not mouse events, which are then left to the caller along with
    // other buttons and other objects.
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!clickable || background == nullptr || watched != background || mouse == nullptr ||
        mouse->button() != Qt::LeftButton) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        event->accept();
        return true;
    }
    // A release outside the background is not taken and does not run the action, so dragging away
    // cancels the click. `action` is called unchecked and must not be empty.
    if (event->type() == QEvent::MouseButtonRelease &&
        background->rect().contains(mouse->position().toPoint())) {
        action();
        return true;
    }
    return false;
}

QString tq::elidedLines(const QString& text, const QFont& font, qreal width, int lines,
                        QTextOption::WrapMode wrap) {
    // With no lines allowed, the test against `lines - 1` below could never match and the text
    // would come out whole.
    if (text.isEmpty() || lines <= 0) {
        return {};
    }
    QStringList shown;
    // Each paragraph of the text wraps on its own, as a label would.
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        QTextLayout layout(paragraphs[p], font);
        QTextOption option;
        option.setWrapMode(wrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // createLine answers an invalid line once the paragraph is used up. An empty paragraph
        // still yields one empty line, so blank lines count towards `lines`.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before textLength is read, since setting it is what breaks the
            // line.
            line.setLineWidth(width);
            if (static_cast<int>(shown.size()) == lines - 1) {
                // The last line shown takes the rest and is cut.
                QString rest = paragraphs[p].mid(line.textStart());
                // Following paragraphs are joined with spaces, as the last line cannot hold
                // breaks. With two lines, "a", "b", "c" on separate lines become "a" and then "b
                // c…".
                for (qsizetype q = p + 1; q < paragraphs.size(); ++q) {
                    rest += QLatin1Char(' ') + paragraphs[q];
                }
                const bool more = line.textStart() + line.textLength() < paragraphs[p].size() ||
                                  p + 1 < paragraphs.size();
                // The added ellipsis shows that text was left out even where the rest would fit;
                // if it does not fit, elidedText cuts it and places its own.
                shown << (more ? QFontMetricsF(font).elidedText(rest + QChar(0x2026),
                                                                Qt::ElideRight, width)
                               : rest);
                layout.endLayout();
                return shown.join(QLatin1Char('\n'));
            }
            shown << paragraphs[p].mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return shown.join(QLatin1Char('\n'));
}

#include "moc_TqBubbleSmallViews.cpp"
