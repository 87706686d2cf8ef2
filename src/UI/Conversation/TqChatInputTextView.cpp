/*
 * A text edit whose document mixes plain text with inline pictures. A picture is one object
 * replacement character whose image format carries the file path in kPicturePathProperty, and
 * reading, copying, hit testing and painting all find pictures through that pair. Key presses go
 * to the delegate before the base class, and pastes go to the delegate alone. Edits made through
 * asUser are reported back to it, while insertText, setContent and insertPicture change the
 * document without a report.
 */
#include "UI/Conversation/TqChatInputTextView.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QScrollBar>

#include "UI/NSUIControl/TqImageCatalogue.h"

namespace tq::chatinput {

namespace {

// Both parts are needed: an image format without the path property is not a picture of this input.
bool isPictureFormat(const QTextCharFormat& format) {
    return format.isImageFormat() && format.hasProperty(kPicturePathProperty);
}

}  // namespace

// Only the height is limited, and the width follows in proportion: a picture twice
// kMaxPictureHeight tall is shown at half its width. Smaller pictures are not enlarged.
QSizeF pictureDisplaySize(QSizeF pictureSize) {
    if (pictureSize.height() > kMaxPictureHeight) {
        const qreal scale = kMaxPictureHeight / pictureSize.height();
        return {pictureSize.width() * scale, kMaxPictureHeight};
    }
    return pictureSize;
}

// Nothing is returned only for a document without any content. One that holds just pictures or
// blanks gives an empty string. A line "a" with a picture behind it, then a line "b", gives
// "a\nb".
std::optional<QString> plainString(const QTextDocument& document) {
    if (document.isEmpty()) {
        return std::nullopt;
    }
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) {
            text += QLatin1Char('\n');
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QString piece = fragment.text();
            if (isPictureFormat(fragment.charFormat())) {
                // Only the placeholder goes, not the whole fragment, so text that shares the
                // picture's format is kept.
                piece.remove(QChar::ObjectReplacementCharacter);
            }
            text += piece;
        }
    }
    // A line break inside a paragraph is stored as U+2028 and must leave as an ordinary "\n", like
    // the breaks between blocks.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text.trimmed();
}

// Paths come in document order, and a path shown twice is listed twice.
QStringList imagePaths(const QTextDocument& document) {
    QStringList paths;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!isPictureFormat(fragment.charFormat())) {
                continue;
            }
            const QString path = fragment.charFormat().property(kPicturePathProperty).toString();
            if (path.isEmpty()) {
                continue;
            }
            // Equal neighbours share one fragment: one path per picture.
            for (const QChar c : fragment.text()) {
                if (c == QChar::ObjectReplacementCharacter) {
                    paths.push_back(path);
                }
            }
        }
    }
    return paths;
}

}  // namespace tq::chatinput

TqChatInputTextView::TqChatInputTextView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    // The viewport receives the drag events of a scroll area, so it is switched off as well. Qt
    // then offers a drag to a parent widget that accepts drops, instead of the text edit inserting
    // it by itself.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

std::optional<std::string> TqChatInputTextView::getPlainString() const {
    const auto text = tq::chatinput::plainString(*document());
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

std::vector<std::string> TqChatInputTextView::getImgaeArray() const {
    std::vector<std::string> paths;
    for (const QString& path : tq::chatinput::imagePaths(*document())) {
        paths.push_back(path.toStdString());
    }
    return paths;
}

// characterCount includes the paragraph separator that ends even an empty document, hence the
// minus 1. A picture and a paragraph break count one each: "ab" and a picture make 3.
int TqChatInputTextView::textLength() const { return document()->characterCount() - 1; }

// A picture or a single blank makes this false, although getPlainString then gives an empty
// string.
bool TqChatInputTextView::isTextEmpty() const { return document()->isEmpty(); }

// Text still being composed lives in the layout of the caret's block and not in the document, so
// textLength and getPlainString do not see it.
bool TqChatInputTextView::hasMarkedText() const {
    const QTextBlock block = textCursor().block();
    return block.isValid() && block.layout() && !block.layout()->preeditAreaText().isEmpty();
}

namespace {

// The text view breaks a paragraph at "\r" and at "\n" alike: a Windows
// line end would become an empty line.
QString withUnixLineEnds(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

void TqChatInputTextView::insertText(const QString& text) {
    textCursor().insertText(withUnixLineEnds(text));
}

// Replaces the whole content, pictures included, and resets the undo history.
void TqChatInputTextView::setContent(const QString& text) { setPlainText(withUnixLineEnds(text)); }

// A null image means it is loaded from the path. When that fails too, the document is untouched
// and the result is false. Otherwise the picture replaces the selection or goes in at the caret.
bool TqChatInputTextView::insertPicture(const QString& path, QImage image) {
    if (image.isNull()) {
        image = tq::images::loadFile(path);
    }
    if (image.isNull()) {
        return false;
    }
    // The serial gives each inserted picture its own resource name. With the path as the name,
    // inserting the same path again would replace the image of the earlier picture.
    const QUrl name(QStringLiteral("tq-input-picture:%1").arg(++pictureSerial_));
    document()->addResource(QTextDocument::ImageResource, name, image);
    // The size is in device independent units: 800 by 600 pixels at a ratio of 2 count as 400 by
    // 300. The resource keeps its full pixels; only the shown size is scaled.
    const QSizeF size = tq::chatinput::pictureDisplaySize(image.deviceIndependentSize());
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(size.width());
    format.setHeight(size.height());
    // This property makes the character a picture for the rest of the class and is the only place
    // the document keeps its path.
    format.setProperty(tq::chatinput::kPicturePathProperty, path);
    textCursor().insertImage(format);
    return true;
}

void TqChatInputTextView::insertLineBreak() {
    asUser([this] { textCursor().insertBlock(); });
    ensureCursorVisible();
}

void TqChatInputTextView::pasteAsPlainText(const QMimeData& data) {
    if (data.hasText()) {
        asUser([&] { textCursor().insertText(withUnixLineEnds(data.text())); });
        ensureCursorVisible();
    }
}

// The document's revision shows whether the change edited anything, so a key that only moves the
// caret is not reported.
template <class Change>
void TqChatInputTextView::asUser(Change&& change) {
    const int revision = document()->revision();
    change();
    if (delegate_ && document()->revision() != revision) {
        delegate_->textViewUserDidChange(*this);
    }
}

void TqChatInputTextView::keyPressEvent(QKeyEvent* event) {
    // When the delegate returns true the key is used up, and the base class must not see it or it
    // would also type it.
    if (delegate_ && delegate_->textViewPerformKeyDown(*this, *event)) {
        event->accept();
        return;
    }
    asUser([&] { QTextEdit::keyPressEvent(event); });
}

void TqChatInputTextView::inputMethodEvent(QInputMethodEvent* event) {
    // Text committed by an input method arrives here and not as a key press, so it needs its own
    // report to the delegate.
    asUser([&] { QTextEdit::inputMethodEvent(event); });
}

// The paste command ends here: the delegate decides (files, pictures,
// plain text); without one nothing is pasted.
void TqChatInputTextView::insertFromMimeData(const QMimeData* source) {
    if (delegate_ && source) {
        delegate_->textViewPerformPaste(*this, *source);
    }
}

// With rich text off the base class would accept only text, and paste would be unavailable for
// files and pictures. The kind of data is therefore left for the delegate to judge.
bool TqChatInputTextView::canInsertFromMimeData(const QMimeData* source) const {
    return delegate_ && source;
}

// Adds to the base class's data the file URLs of the selected pictures and the image of the first
// one. The image comes from the document's own resource, so the file is not read again.
QMimeData* TqChatInputTextView::createMimeDataFromSelection() const {
    QMimeData* data = QTextEdit::createMimeDataFromSelection();
    const QTextCursor selection = textCursor();
    QList<QUrl> files;
    QImage first;
    for (int position = selection.selectionStart(); position < selection.selectionEnd();
         ++position) {
        const QString path = picturePath(position);
        if (path.isEmpty()) {
            continue;
        }
        files.push_back(QUrl::fromLocalFile(path));
        if (first.isNull()) {
            QTextCursor cursor(document());
            cursor.setPosition(position + 1);
            first = document()
                        ->resource(QTextDocument::ImageResource,
                                   QUrl(cursor.charFormat().toImageFormat().name()))
                        .value<QImage>();
        }
    }
    if (!files.isEmpty()) {
        data->setUrls(files);
        if (!first.isNull()) {
            data->setImageData(first);
        }
    }
    return data;
}

void TqChatInputTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Away from a picture, pictureAt gives -1, picturePath turns that into an empty path, and the
    // base class selects a word as usual.
    const QString path = picturePath(pictureAt(event->position()));
    if (!path.isEmpty() && delegate_) {
        event->accept();
        delegate_->textViewDoubleClickedPicture(*this, path);
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

QString TqChatInputTextView::picturePath(int position) const {
    if (!isPicture(position)) {
        return {};
    }
    QTextCursor cursor(document());
    // A cursor reports the format of the character before it, so the one at `position` is read
    // from `position + 1`. The other picture lookups do the same.
    cursor.setPosition(position + 1);
    return cursor.charFormat().property(tq::chatinput::kPicturePathProperty).toString();
}

bool TqChatInputTextView::isPicture(int position) const {
    // Position textLength() is the closing paragraph separator, so the last one allowed is one
    // less. Callers rely on this test when they pass -1.
    if (position < 0 || position >= textLength()) {
        return false;
    }
    if (document()->characterAt(position) != QChar::ObjectReplacementCharacter) {
        return false;
    }
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    return cursor.charFormat().isImageFormat() &&
           cursor.charFormat().hasProperty(tq::chatinput::kPicturePathProperty);
}

// The result is in viewport coordinates, as mouse events and painting use them, and is empty when
// there is no picture or no laid-out line.
QRectF TqChatInputTextView::pictureRect(int position) const {
    if (!isPicture(position)) {
        return {};
    }
    const QTextBlock block = document()->findBlock(position);
    // Asking for the block's rectangle lays it out first; the layout then
    // stands at the block's place in the document.
    document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout) {
        return {};
    }
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid()) {
        return {};
    }
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    const QTextImageFormat format = cursor.charFormat().toImageFormat();
    const QPointF origin = layout->position();
    const qreal x = line.cursorToX(inBlock);
    // Pictures stand on the line's baseline.
    const QRectF inDocument(origin.x() + x, origin.y() + line.y() + line.ascent() - format.height(),
                            format.width(), format.height());
    return inDocument.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

int TqChatInputTextView::pictureAt(QPointF point) const {
    // The nearest caret place lies before the picture for a click on its left half and behind it
    // for the right half. For a picture at 3 that is 3 or 4, so both `near` and `near - 1` are
    // tried. The rectangle test is still needed, since a click in blank space also has a nearest
    // place.
    const int near = cursorForPosition(point.toPoint()).position();
    for (const int position : {near, near - 1}) {
        if (pictureRect(position).contains(point)) {
            return position;
        }
    }
    return -1;
}

int TqChatInputTextView::selectedPicture() const {
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    // Just one selected character that is a picture counts; a selection with text or a second
    // picture gives -1 and no frame.
    return cursor.selectionEnd() - start == 1 && isPicture(start) ? start : -1;
}

void TqChatInputTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int position = pictureAt(event->position());
        if (position >= 0) {
            QTextCursor cursor(document());
            // The anchor goes before the picture and the caret behind it, which is the selection
            // that selectedPicture recognises. Returning without the base class keeps it from
            // placing the caret and clearing that selection.
            cursor.setPosition(position);
            cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
            setTextCursor(cursor);
            // The frame is drawn by paintEvent on top of the text, so the whole viewport is
            // repainted to show the new one and clear an earlier one.
            viewport()->update();
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void TqChatInputTextView::paintEvent(QPaintEvent* event) {
    // The base class paints first, or the text and picture would cover the frame.
    QTextEdit::paintEvent(event);
    const int picture = selectedPicture();
    if (picture < 0) {
        return;
    }
    QPainter painter(viewport());
    painter.setPen(QPen(QColor::fromRgb(tq::chatinput::kPictureFrameRgb), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on the outline, so moving each side in by half keeps the frame
    // within the picture: for 100 by 50 the outline is 99 by 49.
    painter.drawRect(pictureRect(picture).adjusted(0.5, 0.5, -0.5, -0.5));
}

#include "moc_TqChatInputTextView.cpp"
