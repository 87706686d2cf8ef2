#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtGui/QTextFormat>
#include <QtWidgets/QTextEdit>

#include <optional>
#include <string>
#include <vector>

class QMimeData;
class QTextDocument;
class TqChatInputTextView;

// The chat pane body, which the input asks first.
class TqChatInputTextViewDelegate {
public:
    virtual ~TqChatInputTextViewDelegate() = default;
    // Instead of the text view's own paste (the paste command, the
    // selection's middle click).
    virtual void textViewPerformPaste(TqChatInputTextView& view, const QMimeData& data) = 0;
    // Before the text view handles a key; true: consumed.
    virtual bool textViewPerformKeyDown(TqChatInputTextView& view, QKeyEvent& event) = 0;
    // The user changed the text (typing, deleting, pasting, a line break).
    virtual void textViewUserDidChange(TqChatInputTextView& view) = 0;
    // A double click on the picture kept at `path`.
    virtual void textViewDoubleClickedPicture(TqChatInputTextView& /*view*/,
                                              const QString& /*path*/) {}
};

namespace tq::chatinput {

// Pictures stand in the text as inline images (one character each) whose
// format carries the picture file's path under this property.
inline constexpr int kPicturePathProperty = QTextFormat::UserProperty + 62;
// Pictures are drawn at most this high, scaled keeping their proportions.
inline constexpr qreal kMaxPictureHeight = 100;
// The frame of a picture selected alone.
inline constexpr QRgb kPictureFrameRgb = 0xff067ceb;

// The picture's size in the input.
QSizeF pictureDisplaySize(QSizeF pictureSize);
// The text without its pictures, trimmed of blanks and line ends at both
// ends; nothing when the document is empty. Paragraphs and line
// separators become "\n".
std::optional<QString> plainString(const QTextDocument& document);
// The pictures' file paths in text order (a picture twice: twice).
QStringList imagePaths(const QTextDocument& document);

}  // namespace tq::chatinput

// The chat input: a multi-line text view that holds text, face codes and
// pictures. Pastes and key presses go to its delegate first; it takes no
// drops (they land on the pane around it). A press on a picture selects
// that picture, which a picture selected alone shows with a thin blue
// frame. GUI thread.
class TqChatInputTextView : public QTextEdit {
    Q_OBJECT

public:
    explicit TqChatInputTextView(QWidget* parent = nullptr);

    // Room left and right of the text.
    void setTextInset(int inset) { setViewportMargins(inset, 0, inset, 0); }

    // Not owned; the pane clears it before it goes.
    void setDelegate(TqChatInputTextViewDelegate* delegate) { delegate_ = delegate; }
    TqChatInputTextViewDelegate* delegate() const { return delegate_; }

    // See tq::chatinput::plainString and imagePaths.
    std::optional<std::string> getPlainString() const;
    std::vector<std::string> getImgaeArray() const;
    // Every character, a picture counting one, in UTF-16 units.
    int textLength() const;
    bool isTextEmpty() const;
    // The input method has text open (the preedit text).
    bool hasMarkedText() const;

    // Replaces the selection with `text` (faces, mentions, a paste).
    void insertText(const QString& text);
    // Replaces the whole content.
    void setContent(const QString& text);
    // Puts a picture at the selection; `image` null: loaded from `path`.
    // False (nothing inserted) when the picture does not load.
    bool insertPicture(const QString& path, QImage image = {});
    // A line break at the selection, as the user typed it.
    void insertLineBreak();
    // The plain text of the clipboard or a drop at the selection.
    void pasteAsPlainText(const QMimeData& data);

    // The rectangle a picture at `position` is drawn in (viewport
    // coordinates); empty when no picture stands there.
    QRectF pictureRect(int position) const;
    // The position of the picture drawn under `point` (viewport), or -1.
    int pictureAt(QPointF point) const;
    // The position of the picture selected alone, or -1.
    int selectedPicture() const;
    // The file path of the picture at `position` (empty when none).
    QString picturePath(int position) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    // A copy or drag of pictures carries them as files and the first as a
    // picture, beside the text.
    QMimeData* createMimeDataFromSelection() const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isPicture(int position) const;
    // Runs `change`; tells the delegate when it changed the text.
    template <class Change>
    void asUser(Change&& change);

    TqChatInputTextViewDelegate* delegate_ = nullptr;
    int pictureSerial_ = 0;
};
