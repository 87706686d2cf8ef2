/*
 * Edits a text annotation in a box that sizes itself to its content, and paints the same text
 * without the widget through drawText. Each text change runs fitToText, which asks sizeForText for
 * the measured text plus fixed allowances and resizes the box. Focus shows and hides the frame,
 * and the keys meant for the capture window are left unaccepted so that they travel on to the
 * parents.
 */
#include "UI/ScreenCapture/TqCaptureTextView.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqBorderOverlay.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

// The keys the capture window takes even while a box is edited.
bool isCaptureWindowKey(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Escape) {
        return true;
    }
    // Shift is left out of the mask, so Ctrl+Z and Ctrl+Shift+Z both match, while Ctrl+Alt+Z stays
    // with the box.
    const Qt::KeyboardModifiers others =
        event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return event.key() == Qt::Key_Z && others == Qt::ControlModifier;
}

}  // namespace

TqCaptureTextView::TqCaptureTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("captureTextView"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setUndoRedoEnabled(false);
    // Without wrapping, only a typed newline adds a line, which is what measure counts.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(tq::kitFont(kFontSize));
    // The viewport margins alone make the insets; the document's default margin would add to them
    // and shift the text.
    document()->setDocumentMargin(0);
    setViewportMargins(kInsetX, kInsetY, kInsetX, kInsetY);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Text, textColor());
    setPalette(colours);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    frame_ = tq::addBorder(this, frameColor(), 1);
    frame_->hide();
    connect(this, &QPlainTextEdit::textChanged, this, &TqCaptureTextView::fitToText);
    // Must stay after the font and margins are set: the first box built fixes the line height and
    // allowances for the whole process. No text has changed yet, so fitToText has not run.
    resize(sizeForText(QString()));
}

const QColor& TqCaptureTextView::textColor() {
    static const QColor color(243, 71, 71);
    return color;
}

const QColor& TqCaptureTextView::frameColor() {
    static const QColor color(17, 145, 254);
    return color;
}

// Splitting an empty text gives one empty line, so the height is never below one line; "ab" and a
// newline count as two lines, as wide as "ab".
QSizeF TqCaptureTextView::measure(const QString& text) const {
    // One CJK ideograph's height per line; the widest line's width.
    static const qreal lineHeight =
        std::ceil(TqUIUtils::textSizeWithFont(font(), QStringLiteral("中"), 100).height());
    const QStringList lines = text.split(QLatin1Char('\n'));
    qreal width = 0;
    for (const QString& line : lines) {
        if (!line.isEmpty()) {
            width = std::max(width, std::ceil(TqUIUtils::textSizeWithFont(
                                                  font(), line, std::numeric_limits<float>::max())
                                                  .width()));
        }
    }
    return {width, lineHeight * static_cast<qreal>(lines.size())};
}

const TqCaptureTextView::Allowances& TqCaptureTextView::allowances() const {
    // The height allowance is what one line lacks to the fitted height. With a font height of 20
    // and a measured line of 21, the fitted height is 28 + 2 = 30 and the allowance 9, so one line
    // gives 30 and two give 51.
    static const Allowances measured = [this] {
        // The empty box fitted to its content: one line and the insets.
        const qreal fittedHeight = std::ceil(QFontMetricsF(font()).height() + 2 * kInsetY) + 2;
        Allowances a;
        a.width = std::ceil(document()->idealWidth()) + 2 * kInsetX + 2;
        a.height = fittedHeight - measure(QString()).height();
        return a;
    }();
    return measured;
}

QSize TqCaptureTextView::sizeForText(const QString& text) const {
    const QSizeF textSize = measure(text);
    const Allowances& a = allowances();
    return QSize(static_cast<int>(std::ceil(textSize.width() + a.width)),
                 static_cast<int>(std::ceil(textSize.height() + a.height)));
}

void TqCaptureTextView::placeCentredOn(QPointF point) {
    const QSize size = sizeForText(toPlainText());
    resize(size);
    // Halves round up: a box 41 wide centred on x = 100 starts at 79.5, so at 80.
    move(static_cast<int>(std::ceil(point.x() - size.width() / 2.0)),
         static_cast<int>(std::ceil(point.y() - size.height() / 2.0)));
}

void TqCaptureTextView::fitToText() {
    // The top edge stays; the box grows to the right and downwards.
    const QSize size = sizeForText(toPlainText());
    // Typing that leaves the size alone, such as in a shorter line, causes no resize.
    if (size != this->size()) {
        resize(size);
    }
    // The text never scrolls inside its box.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

// Also false while a parent of the frame is hidden, even if the box has the focus.
bool TqCaptureTextView::showsFrame() const { return frame_->isVisible(); }

void TqCaptureTextView::drawText(QPainter& painter) const {
    painter.save();
    // The viewport's position inside the box carries the insets, so the text lands where the
    // widget shows it.
    painter.translate(pos() + viewport()->pos());
    // The layout draws with the painter's pen; the palette set in the constructor does not reach
    // this painter.
    painter.setPen(textColor());
    painter.setFont(font());
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (QTextLayout* layout = block.layout()) {
            layout->draw(&painter, box.topLeft());
        }
    }
    painter.restore();
}

bool TqCaptureTextView::event(QEvent* event) {
    // The window's keys are not the box's to take as shortcuts either.
    if (event->type() == QEvent::ShortcutOverride &&
        isCaptureWindowKey(*static_cast<QKeyEvent*>(event))) {
        // An accepted override would have Qt send the key to the box as typing instead of trying
        // the shortcuts.
        event->ignore();
        return false;
    }
    return QPlainTextEdit::event(event);
}

void TqCaptureTextView::keyPressEvent(QKeyEvent* event) {
    if (isCaptureWindowKey(*event)) {
        // On to the parents, up to the capture window.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TqCaptureTextView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    frame_->show();
    // Raised on every focus so that nothing else in the box covers the frame.
    frame_->raise();
}

void TqCaptureTextView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    frame_->hide();
}

#include "moc_TqCaptureTextView.cpp"
