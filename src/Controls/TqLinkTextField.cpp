/*
 * Shows rich or plain text and reports clicks on its links to a delegate. One QTextDocument,
 * wrapped to the widget's width, serves painting, link geometry and hit testing, so these agree
 * only while its text width follows the widget. A left release is turned into a character position
 * by characterNearest() and matched against the runs from hyperlinkInfos(), whereas the hand
 * cursor depends on the runs' rectangles. Size queries work on copies of the document and leave
 * the shown layout alone.
 */
#include "Controls/TqLinkTextField.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

TqLinkTextFieldDelegate::~TqLinkTextFieldDelegate() = default;

TqLinkTextField::TqLinkTextField(QWidget* parent) : QWidget(parent) {
    // Without a margin, document coordinates equal widget coordinates, so mouse positions and link
    // rectangles need no conversion.
    document_.setDocumentMargin(0);
    document_.setDefaultFont(font());
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts call heightForWidth() only when the size policy announces it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TqLinkTextField::~TqLinkTextField() = default;

void TqLinkTextField::setHtml(const QString& html) {
    document_.setHtml(html);
    document_.setTextWidth(width());
    updateGeometry();
    update();
}

void TqLinkTextField::setPlainText(const QString& text) {
    document_.setPlainText(text);
    document_.setTextWidth(width());
    updateGeometry();
    update();
}

TqLinkTextFieldDelegate* TqLinkTextField::hyperlinkDelegate() const {
    // A delegate that is a QObject is tracked through delegateObject_, so null is returned once it
    // has been destroyed. Any other delegate is not tracked: it must outlive the field or be
    // cleared with setHyperlinkDelegate(nullptr).
    if (delegateIsObject_ && !delegateObject_) {
        return nullptr;
    }
    return delegate_;
}

void TqLinkTextField::setHyperlinkDelegate(TqLinkTextFieldDelegate* delegate) {
    delegate_ = delegate;
    auto* object = dynamic_cast<QObject*>(delegate);
    delegateIsObject_ = object != nullptr;
    delegateObject_ = object;
}

// Returns one record per link and line. Each record carries the whole run's start and length in
// document positions; only the rectangle is limited to its line.
std::vector<TqLinkRecord> TqLinkTextField::hyperlinkInfos() const {
    std::vector<TqLinkRecord> records;
    const auto* layout = document_.documentLayout();
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const QTextLayout* lines = block.layout();
        // The block's link runs: neighbouring fragments with one value
        // form one run.
        std::vector<TqLinkRecord> runs;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            const QTextCharFormat format = piece.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty()) {
                continue;
            }
            // A link with a bold word in it arrives as several fragments, which are joined here.
            // Two touching links with the same address become one run as well.
            if (!runs.empty() && runs.back().url == format.anchorHref() &&
                runs.back().start + runs.back().length == piece.position()) {
                runs.back().length += piece.length();
            } else {
                runs.push_back({piece.position(), piece.length(), format.anchorHref(), {}});
            }
        }
        for (const TqLinkRecord& run : runs) {
            // Line positions count from the block's start, fragment positions from the document's.
            // In a block at 10, a run at 14 of length 6 covers 4 to 10; if the lines break at 7,
            // it gives pieces 4 to 7 and 7 to 10.
            const int from = run.start - block.position();
            const int to = from + run.length;
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const int lineFrom = std::max(from, line.textStart());
                const int lineTo = std::min(to, line.textStart() + line.textLength());
                if (lineFrom >= lineTo) {
                    continue;
                }
                const qreal left = line.cursorToX(lineFrom);
                const qreal right = line.cursorToX(lineTo);
                TqLinkRecord record = run;
                // In right-to-left text the later cursor position lies further left, hence the
                // minimum and the absolute width.
                record.rect = QRectF(origin.x() + std::min(left, right), origin.y() + line.y(),
                                     std::abs(right - left), line.height());
                records.push_back(std::move(record));
            }
        }
    }
    return records;
}

// Picks the line by vertical distance alone, then the character on that line by x. A point beside
// or below the text therefore still finds a character; -1 comes back only when no line holds text.
int TqLinkTextField::characterNearest(const QPointF& point) const {
    const auto* layout = document_.documentLayout();
    int best = -1;
    qreal bestDistance = 0;
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const QTextLayout* lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // An empty line has no character to return, and its clamp range below would be upside
            // down.
            if (line.textLength() == 0) {
                continue;
            }
            const qreal top = origin.y() + line.y();
            const qreal distance = point.y() < top ? top - point.y()
                                   : point.y() > top + line.height()
                                       ? point.y() - top - line.height()
                                       : 0;
            // On equal distance the earlier line stays, so a point on the border of two lines
            // belongs to the upper one.
            if (best >= 0 && distance >= bestDistance) {
                continue;
            }
            int cursor = line.xToCursor(point.x() - origin.x(), QTextLine::CursorOnCharacter);
            // The position after the last character belongs to the next line or to none: a line
            // starting at 7 with 8 characters allows 7 to 14.
            cursor = std::clamp(cursor, line.textStart(), line.textStart() + line.textLength() - 1);
            best = block.position() + cursor;
            bestDistance = distance;
        }
    }
    return best;
}

QSize TqLinkTextField::sizeHint() const {
    // One line per paragraph: the text's own width.
    std::unique_ptr<QTextDocument> measure(document_.clone());
    measure->setTextWidth(-1);
    return measure->size().toSize();
}

int TqLinkTextField::heightForWidth(int width) const {
    std::unique_ptr<QTextDocument> measure(document_.clone());
    measure->setTextWidth(width);
    // Rounded up, so that a text 30.2 high gets 31 pixels and its last line is not cut.
    return static_cast<int>(std::ceil(measure->size().height()));
}

void TqLinkTextField::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The document draws its text in the Text role; taking WindowText instead gives it the colour
    // of a label on the window.
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    context.clip = QRectF(rect());
    document_.documentLayout()->draw(&painter, context);
}

void TqLinkTextField::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release comes here; nothing else happens.
    event->accept();
}

void TqLinkTextField::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    TqLinkTextFieldDelegate* delegate = hyperlinkDelegate();
    if (delegate == nullptr) {
        return;
    }
    const int index = characterNearest(event->position());
    if (index < 0) {
        return;
    }
    // A wrapped link has a record per line; the click reports it once. The
    // delegate may delete this field (or itself) while it handles a link.
    const QPointer<TqLinkTextField> self(this);
    std::set<int> reported;
    // The records are a copy held for the whole loop, so record.url stays valid even if the
    // delegate sets a new text or deletes the field.
    for (const TqLinkRecord& record : hyperlinkInfos()) {
        // The pieces of a wrapped link share one start, so the insertion succeeds for the first of
        // them and fails for the rest.
        if (index >= record.start && index < record.start + record.length &&
            reported.insert(record.start).second) {
            delegate->onUrlClick(record.url);
            if (!self) {
                return;
            }
            // Fetched again because the handler may have replaced or destroyed the delegate.
            delegate = hyperlinkDelegate();
            if (delegate == nullptr) {
                return;
            }
        }
    }
}

// Mouse tracking, switched on in the constructor, brings these moves without a button held. The
// rectangles are worked out afresh each time, so they follow changes of text and width.
void TqLinkTextField::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    const auto records = hyperlinkInfos();
    const bool overLink =
        std::any_of(records.begin(), records.end(),
                    [&](const TqLinkRecord& record) { return record.rect.contains(point); });
    if (overLink) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void TqLinkTextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rewrapping here keeps painting, hit testing and link rectangles on the new width.
    document_.setTextWidth(width());
}

void TqLinkTextField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The document keeps a font of its own and does not follow the widget's, so it is handed
        // over again before the new size is announced.
        document_.setDefaultFont(font());
        updateGeometry();
        update();
    }
}

#include "moc_TqLinkTextField.cpp"
