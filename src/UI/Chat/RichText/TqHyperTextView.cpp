/*
 * Turns the pieces of a laid-out message text into drawing, and points of the mouse into text
 * positions. setHyperString rebuilds what the other methods read: the pieces, in the layout's
 * order, and plain_, the piece texts joined, whose UTF-16 positions are the common coordinates of
 * selection and highlights. Mouse events go through positionAt and linkAt to a selection or a
 * link, and paintEvent maps the same positions back into each piece's own layout. Scaled face
 * pictures come from a cache shared by the views.
 */
#include "UI/Chat/RichText/TqHyperTextView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "UI/Chat/RichText/TqHyperString.h"
#include "UI/Chat/RichText/TqHyperTextMeasurer.h"

// Held by pointer in pieces_ because a QTextLayout can be neither copied nor moved. A piece's
// offset plus its text length is where the next piece starts, so the pieces cover plain_ without
// gaps.
struct TqHyperTextView::Piece {
    KwHypertextFormatItem item;
    // Where the piece's text starts in the laid-out text.
    qsizetype offset = 0;
    // The line-break characters it starts with (not drawn).
    qsizetype skipped = 0;
    QTextLayout layout;
    QPixmap face;

    // Counts the skipped line breaks too: they are part of plain_ though the layout does not hold
    // them.
    qsizetype end() const { return offset + item.text.size(); }
    bool isFace() const { return item.type == KwHypertextItem::kFace; }
};

namespace {

// Faces as the views draw them, by picture and size: a face is scaled once,
// not at every build of a row that shows it. The face tables are a few
// hundred pictures, drawn at one or two sizes. A child of the application
// object, so that no picture outlives it.
struct TqHyperFaceKey {
    // From QImage::cacheKey, which changes when the image is altered, so a changed picture does
    // not find its old entry.
    qint64 picture = 0;
    int width = 0;
    int height = 0;
    // Part of the key because the pixmap carries its ratio: 32 pixels draw as 16 points at ratio
    // 2, but as 32 at ratio 1.
    qreal ratio = 1;

    bool operator<(const TqHyperFaceKey& other) const {
        return std::tie(picture, width, height, ratio) <
               std::tie(other.picture, other.width, other.height, other.ratio);
    }
};
constexpr std::size_t kHyperFacesKept = 1024;

class TqHyperFaceCache final : public QObject {
public:
    using QObject::QObject;

    static TqHyperFaceCache& shared() {
        static QPointer<TqHyperFaceCache> made;
        // The QPointer turns null when the application object deletes the cache, so a later call
        // makes a new one instead of following a dead pointer.
        if (made == nullptr) {
            made = new TqHyperFaceCache(QCoreApplication::instance());
        }
        return *made;
    }

    std::map<TqHyperFaceKey, QPixmap> faces;
};

}  // namespace

QPixmap TqHyperTextView::scaledFace(const QImage& image, QSize pixels, qreal ratio) {
    auto& faces = TqHyperFaceCache::shared().faces;
    const TqHyperFaceKey key{image.cacheKey(), pixels.width(), pixels.height(), ratio};
    if (auto found = faces.find(key); found != faces.end()) {
        return found->second;
    }
    // `pixels` counts device pixels: a 16-point face at ratio 2 is scaled to fit 32 by 32. Keeping
    // the aspect ratio may leave one side shorter.
    QPixmap face =
        QPixmap::fromImage(image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    face.setDevicePixelRatio(ratio);
    // Pieces already built keep their pictures when the map is emptied, since copies of a QPixmap
    // share its data; a later build scales the face again.
    if (faces.size() >= kHyperFacesKept) {
        // Not only the face tables' pictures: start again.
        faces.clear();
    }
    faces.emplace(key, face);
    return face;
}

TqHyperTextView::TqHyperTextView(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves would arrive just while a button is down, and the cursor could not
    // change over a link on hover.
    setMouseTracking(true);
    // Focus on click is what lets keyPressEvent receive the copy shortcut after a selection.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Defined here, where Piece is complete, because the unique_ptrs in pieces_ must be able to delete
// it.
TqHyperTextView::~TqHyperTextView() = default;

void TqHyperTextView::setHyperString(std::shared_ptr<const TqHyperString> text) {
    text_ = std::move(text);
    pieces_.clear();
    plain_.clear();
    // The old positions mean nothing in the new text, so the selection starts empty.
    anchor_ = position_ = 0;
    const QFont font = tq::messageFont();
    const qreal ratio = devicePixelRatioF();
    if (text_) {
        for (const KwHypertextFormatItem& item : text_->itemWrapArray()) {
            auto piece = std::make_unique<Piece>();
            piece->item = item;
            piece->offset = plain_.size();
            plain_ += item.text;
            if (piece->isFace()) {
                piece->face =
                    scaledFace(item.image, (item.rectItem.size() * ratio).toSize(), ratio);
            } else {
                // The line breaks stay in plain_, so copied text keeps them, but the layout gets
                // the rest: for "\nabc" at offset 10, skipped is 1 and the layout's position 0 is
                // text position 11.
                piece->skipped = tq::leadingNewlines(item.text);
                piece->layout.setText(item.text.mid(piece->skipped));
                piece->layout.setFont(font);
                tq::layoutOneLine(piece->layout);
            }
            pieces_.push_back(std::move(piece));
        }
    }
    const QSizeF size = text_ ? text_->curSize() : QSizeF();
    // Rounded up so that a fraction is not cut off: a width of 100.2 gives 101.
    resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    updateGeometry();
    update();
}

QSize TqHyperTextView::sizeHint() const {
    const QSizeF size = text_ ? text_->curSize() : QSizeF();
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void TqHyperTextView::setHighlights(std::vector<std::pair<qsizetype, qsizetype>> ranges,
                                    QColor background) {
    highlights_ = std::move(ranges);
    highlightColor_ = background;
    update();
}

void TqHyperTextView::setSelectable(bool selectable) {
    selectable_ = selectable;
    if (!selectable) {
        selecting_ = false;
        anchor_ = position_ = 0;
    }
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    update();
}

void TqHyperTextView::setSelection(qsizetype anchor, qsizetype position) {
    // Clamped but not ordered: a backward drag leaves the anchor after the position, so readers
    // take the minimum and maximum. In a text of ten units, (-3, 25) becomes (0, 10).
    anchor_ = std::clamp<qsizetype>(anchor, 0, plain_.size());
    position_ = std::clamp<qsizetype>(position, 0, plain_.size());
    update();
}

QString TqHyperTextView::selectedText() const {
    const qsizetype from = std::min(anchor_, position_);
    return plain_.mid(from, std::max(anchor_, position_) - from);
}

void TqHyperTextView::copy() const {
    const QString text = selectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

const TqHyperTextView::Piece* TqHyperTextView::pieceAt(QPointF point) const {
    for (const auto& piece : pieces_) {
        if (piece->item.rectItem.contains(point)) {
            return piece.get();
        }
    }
    return nullptr;
}

qsizetype TqHyperTextView::positionAt(QPointF point) const {
    if (pieces_.empty()) {
        return 0;
    }
    // The line under the point: the last one whose top is not below it.
    qreal lineTop = pieces_.front()->item.rectItem.top();
    // With line tops 0, 20 and 40, y = 25 picks 20. A point above the first line stays with that
    // line, and one below the last gets the last.
    for (const auto& piece : pieces_) {
        if (piece->item.rectItem.top() <= point.y()) {
            lineTop = piece->item.rectItem.top();
        }
    }
    const Piece* last = nullptr;
    for (const auto& piece : pieces_) {
        const QRectF& rect = piece->item.rectItem;
        // Exact comparison of floating values works because lineTop was copied from one of these
        // rects; it needs the pieces of a line to share the very same top.
        if (rect.top() != lineTop) {
            continue;
        }
        // The first piece whose right edge lies beyond the point takes it, so a point left of the
        // line falls to the line's first piece.
        if (point.x() < rect.right()) {
            if (piece->isFace()) {
                // A face is one step: with a five-unit code at offset 5, its left half gives 5 and
                // its right half 10, not a place inside the code.
                return point.x() < rect.center().x() ? piece->offset : piece->end();
            }
            const QTextLine line = piece->layout.lineAt(0);
            const int column = line.isValid() ? line.xToCursor(point.x() - rect.left(),
                                                               QTextLine::CursorBetweenCharacters)
                                              : 0;
            return piece->offset + piece->skipped + std::max(0, column);
        }
        last = piece.get();
    }
    // The point is right of the whole line, so the end of its last piece is nearest.
    return last ? last->end() : 0;
}

QUrl TqHyperTextView::linkAt(QPointF point) const {
    const Piece* piece = pieceAt(point);
    return piece && piece->item.type == KwHypertextItem::kLink ? piece->item.url : QUrl();
}

// Taking off the line's own ascent puts its baseline unitAscent below the rect's top. With a unit
// ascent of 15 and a taller font's ascent of 18, the line starts 3 above the rect and its baseline
// is still at 15.
QPointF TqHyperTextView::drawOrigin(const Piece& piece) {
    const QTextLine line = piece.layout.lineAt(0);
    const qreal ascent = line.isValid() ? line.ascent() : 0;
    return piece.item.rectItem.topLeft() +
           QPointF(0, TqMessageFontMeasurer::shared().unitAscent() - ascent);
}

TqHyperTextView::Drawn TqHyperTextView::drawn() const {
    Drawn result;
    for (const auto& piece : pieces_) {
        const QRectF& rect = piece->item.rectItem;
        if (std::find(result.lineTops.begin(), result.lineTops.end(), rect.top()) ==
            result.lineTops.end()) {
            result.lineTops.push_back(rect.top());
        }
        if (piece->isFace()) {
            continue;
        }
        // A text piece adds one count and one box, an empty box when it has no line, so the two
        // lists stay parallel.
        result.textLineCounts.push_back(piece->layout.lineCount());
        const QTextLine line = piece->layout.lineAt(0);
        result.textBoxes.push_back(
            line.isValid()
                ? QRectF(drawOrigin(*piece), QSizeF(line.naturalTextWidth(), line.height()))
                : QRectF(rect.topLeft(), QSizeF(0, 0)));
    }
    return result;
}

void TqHyperTextView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qsizetype from = std::min(anchor_, position_);
    const qsizetype to = std::max(anchor_, position_);
    const QPalette& colours = palette();
    // The part of [begin, end) (positions in the laid-out text) that falls
    // in the piece, in its layout's own positions.
    const auto rangeIn = [](const auto& piece, qsizetype begin, qsizetype end) {
        // For a piece at offset 10 with one skipped break and six units of text, textStart is 11.
        // The range 8 to 14 then gives start 0 and length 3.
        const qsizetype textStart = piece.offset + piece.skipped;
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(std::max<qsizetype>(begin - textStart, 0));
        range.length =
            static_cast<int>(std::min<qsizetype>(end, piece.end()) - textStart) - range.start;
        return range;
    };
    for (const auto& piece : pieces_) {
        const QRectF& rect = piece->item.rectItem;
        // Both ranges are half-open, so a piece that ends exactly where the selection starts is
        // not selected.
        const bool selected = from < to && piece->offset < to && piece->end() > from;
        QList<QTextLayout::FormatRange> selections;
        for (const auto& [start, length] : highlights_) {
            const qsizetype end = start + length;
            if (length <= 0 || start >= piece->end() || end <= piece->offset) {
                continue;
            }
            if (piece->isFace()) {
                // Filled before the picture is drawn, so the colour lies behind the face; the
                // selection's translucent shade goes over it.
                painter.fillRect(rect, highlightColor_);
                continue;
            }
            QTextLayout::FormatRange range = rangeIn(*piece, start, end);
            range.format.setBackground(highlightColor_);
            // A range that covers just the skipped line breaks has no length left in the layout
            // and is dropped.
            if (range.length > 0) {
                selections.push_back(range);
            }
        }
        if (piece->isFace()) {
            painter.drawPixmap(rect.topLeft(), piece->face);
            if (selected) {
                QColor shade = colours.color(QPalette::Highlight);
                shade.setAlpha(110);
                painter.fillRect(rect, shade);
            }
            continue;
        }
        painter.setPen(piece->item.type == KwHypertextItem::kLink ? linkColor() : textColor());
        if (selected) {
            QTextLayout::FormatRange range = rangeIn(*piece, from, to);
            range.format.setBackground(colours.brush(QPalette::Highlight));
            range.format.setForeground(colours.brush(QPalette::HighlightedText));
            // Added after the highlights, so the selection wins where both cover the same
            // characters.
            selections.push_back(range);
        }
        piece->layout.draw(&painter, drawOrigin(*piece), selections);
    }
}

void TqHyperTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (!selectable_) {
        // Not selectable (multi-select mode): the press belongs to the row.
        pressedLink_.clear();
        // QWidget's own handler ignores the event, and that is what passes it on to the parent.
        QWidget::mousePressEvent(event);
        return;
    }
    pressedLink_ = linkAt(event->position());
    selecting_ = true;
    // The press sets an empty selection; a drag moves the position while the anchor stays here.
    const qsizetype at = positionAt(event->position());
    setSelection(at, at);
}

void TqHyperTextView::mouseMoveEvent(QMouseEvent* event) {
    const Qt::CursorShape textCursor = selectable_ ? Qt::IBeamCursor : Qt::ArrowCursor;
    setCursor(linkAt(event->position()).isEmpty() ? textCursor : Qt::PointingHandCursor);
    if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        setSelection(anchor_, positionAt(event->position()));
    }
}

void TqHyperTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    selecting_ = false;
    const QUrl link = linkAt(event->position());
    // A link opens when press and release hit the same URL and nothing is selected, so a drag that
    // starts on a link selects its text instead.
    if (!pressedLink_.isEmpty() && link == pressedLink_ && anchor_ == position_ && linkHandler_) {
        linkHandler_(link);
    }
    pressedLink_.clear();
}

void TqHyperTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    QWidget::keyPressEvent(event);
}

#include "moc_TqHyperTextView.cpp"
