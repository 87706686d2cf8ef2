/*
 * Builds the plain labels, lines and scroll areas of the card windows, measures and cuts their
 * texts, and adds hover and click behaviour to labels. The behaviour comes from event filters that
 * are children of their label, so they live no longer than it does. Selecting and clicking share
 * the label's text interaction flags: the click filter reads them to decide whether a press
 * belongs to the label.
 */
#include "UI/Cards/TqBizcardViews.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace tq::cards {

namespace {

// Turns a left press and release into a click. The callback is queued with this filter as its
// context, so it is dropped if the label is destroyed first. It runs from a copy, so the callback
// may itself delete the label.
class BizcardClickFilter final : public QObject {
public:
    BizcardClickFilter(QLabel* target, std::function<void()> clicked)
        : QObject(target), target_(target), clicked_(std::move(clicked)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A label that selects nothing lets its presses go to the view under
        // it: taken here, so that the release comes back.
        if (watched == target_ && event->type() == QEvent::MouseButtonPress &&
            !(target_->textInteractionFlags() & Qt::TextSelectableByMouse)) {
            // Only the left press is held back; other buttons still reach the label.
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        }
        if (watched == target_ && event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A release outside the label cancels the click, and one that leaves text selected
            // counts as the end of a selection.
            if (mouse->button() == Qt::LeftButton &&
                target_->rect().contains(mouse->position().toPoint()) &&
                !target_->hasSelectedText()) {
                // Run after the label finished its own release.
                QMetaObject::invokeMethod(
                    this, [fn = clicked_] { fn(); }, Qt::QueuedConnection);
            }
        }
        // The release is passed on even after a click, because the label needs it to finish its
        // own mouse handling.
        return false;
    }

private:
    QLabel* target_;
    std::function<void()> clicked_;
};

// Works once: the first Enter makes the text selectable, then the filter removes itself.
class BizcardSelectOnHover final : public QObject {
public:
    explicit BizcardSelectOnHover(QLabel* target) : QObject(target), target_(target) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_ && event->type() == QEvent::Enter) {
            target_->setTextInteractionFlags(Qt::TextSelectableByMouse);
            target_->removeEventFilter(this);
            // Deletion has to wait, since this object's own eventFilter is still running. The
            // filter was taken off first so that no further event reaches it meanwhile.
            deleteLater();
        }
        return false;
    }

private:
    QLabel* target_;
};

}  // namespace

QColor labelColor() { return QColor::fromRgbF(0.6f, 0.6f, 0.6f); }
QColor valueColor() { return QColor(17, 17, 17); }
QColor linkColor() { return QColor(6, 124, 235); }
// The alpha is 6 percent, rounded: 0.06 * 255 + 0.5 is 15.8, which the cast makes 15.
QColor separatorColor() { return QColor(20, 34, 69, static_cast<int>(0.06 * 255 + 0.5)); }

QFont cardFont(int size) { return tq::kitFont(size); }

qreal cardLineHeight(int size) {
    // The card's texts are mostly Chinese, whose fall-back face may make a
    // line taller than the font's own: a line is as high as one of both.
    const QFont font = cardFont(size);
    // The sample mixes a Chinese character with Latin ones, and the width of 1000 keeps it on one
    // line. If the font reports 16 and the sample measures 18, the result is 18.
    return std::max(TqUIUtils::fontHeightWithFont(font),
                    measureHeight(font, QStringLiteral("中Ag"), 1000));
}

qreal measureHeight(const QFont& font, const QString& text, qreal width) {
    return TqUIUtils::textSizeWithFont(font, text, width).height();
}

qreal measureWidth(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

QString elidedToLines(const QString& text, const QFont& font, qreal width, int lines) {
    if (lines < 1) {
        return {};
    }
    QString plain = text;
    // QTextLayout breaks at the line separator character, not at "\n". The swap is one for one, so
    // positions stay the same, but the returned text holds separators too.
    plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(plain, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString shown;
    int count = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        ++count;
        const QString part = plain.mid(line.textStart(), line.textLength());
        if (count == lines) {
            // Text remains after the last allowed line. With 40 characters, a second line starting
            // at 20 and 15 long ends at 35, so it is cut.
            const bool cut = line.textStart() + line.textLength() < plain.size();
            QString last = part;
            last.remove(QChar::LineSeparator);
            if (cut) {
                // More follows: the line ends in "…", cut further when it
                // does not fit with it.
                const QFontMetricsF metrics(font);
                const QString marked = last.trimmed() + QChar(0x2026);
                // When the mark does not fit, elidedText drops characters until the line and its
                // "…" stay within `width`.
                last = metrics.horizontalAdvance(marked) <= width
                           ? marked
                           : metrics.elidedText(last + QChar(0x2026), Qt::ElideRight, width);
            }
            shown += last;
            break;
        }
        shown += part;
        // Earlier lines get an explicit break so that they end where they were measured to end. A
        // line already ending in a separator or a space gets none, which avoids an empty line
        // after a hard break.
        if (!shown.endsWith(QChar::LineSeparator) && !shown.endsWith(QLatin1Char(' '))) {
            shown += QChar::LineSeparator;
        }
    }
    layout.endLayout();
    return shown;
}

QLabel* makeTextField(QWidget* parent, const QString& text, const QFont& font, const QColor& color,
                      bool singleLine) {
    auto* label = new QLabel(parent);
    // Server texts are shown literally; QLabel's default would detect markup and render it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(!singleLine);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(0, 0, 0, 0);
    label->setMargin(0);
    label->setIndent(0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    label->setText(text);
    return label;
}

QWidget* makeSeparator(QWidget* parent) {
    auto* line = new QWidget(parent);
    TqUIUtils::fillBackground(line, separatorColor());
    return line;
}

QScrollArea* makeDocumentScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The document keeps the size its caller gives it, so one taller than the viewport scrolls
    // instead of being squeezed.
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No style sheet: it would polish every label of every document anew.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void selectableOnHover(QLabel* target) {
    target->installEventFilter(new BizcardSelectOnHover(target));
}

// Each call adds another filter, so calling it twice on one label makes both callbacks run on a
// click.
void onPlainClick(QLabel* target, std::function<void()> clicked) {
    target->installEventFilter(new BizcardClickFilter(target, std::move(clicked)));
    target->setCursor(Qt::PointingHandCursor);
}

}  // namespace tq::cards
