#pragma once

#include <QtCore/QUrl>
#include <QtGui/QPixmap>
#include <QtGui/QTextLayout>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TqHyperString;

// Shows a laid-out message text: every piece of its last layout is drawn
// at the place the layout gave it (text and links as one-line text
// layouts, faces as 16-point pictures), so what was predicted is what is
// seen. The text can be selected with the mouse and copied as plain text
// (faces as their codes); a click on a link hands its URL to the link
// handler. Nothing of the text is read as markup and nothing is loaded.
class TqHyperTextView : public QWidget {
    Q_OBJECT

public:
    static QColor textColor() { return {17, 17, 17}; }
    static QColor linkColor() { return {6, 124, 235}; }

    explicit TqHyperTextView(QWidget* parent = nullptr);
    ~TqHyperTextView() override;

    // Shows the text's last layout (a copy of its pieces) and takes its
    // size; after a layout at a new width, set it again.
    void setHyperString(std::shared_ptr<const TqHyperString> text);
    const std::shared_ptr<const TqHyperString>& hyperString() const { return text_; }

    void setLinkHandler(std::function<void(const QUrl&)> handler) {
        linkHandler_ = std::move(handler);
    }

    // Ranges of the laid-out text (UTF-16 start and length) drawn on a
    // background colour: found words, the user's own mention. Ranges past
    // the text are cut at its end.
    void setHighlights(std::vector<std::pair<qsizetype, qsizetype>> ranges, QColor background);
    const std::vector<std::pair<qsizetype, qsizetype>>& highlights() const { return highlights_; }
    // Whether the mouse selects text and follows links; when not, presses
    // go on to the parent (the row).
    void setSelectable(bool selectable);
    bool isSelectable() const { return selectable_; }

    // The selection as UTF-16 positions in the laid-out text.
    void setSelection(qsizetype anchor, qsizetype position);
    QString selectedText() const;
    // Puts the selected text on the clipboard.
    void copy() const;

    // The position under a point of the view (nearest on its line).
    qsizetype positionAt(QPointF point) const;
    // The link under a point; empty off the links.
    QUrl linkAt(QPointF point) const;

    // What was drawn, for checking it against the layout: the tops of the
    // distinct lines, and each text piece's drawn box (from where its line
    // is drawn, its natural width and its line's height) and line count.
    struct Drawn {
        std::vector<qreal> lineTops;
        std::vector<QRectF> textBoxes;
        std::vector<int> textLineCounts;
    };
    Drawn drawn() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Piece;

    const Piece* pieceAt(QPointF point) const;
    // Where a text piece's line is drawn: on the line's common baseline.
    static QPointF drawOrigin(const Piece& piece);
    // A face's picture scaled to `pixels` for a device pixel ratio, made once.
    static QPixmap scaledFace(const QImage& image, QSize pixels, qreal ratio);

    std::shared_ptr<const TqHyperString> text_;
    std::vector<std::unique_ptr<Piece>> pieces_;
    QString plain_;
    qsizetype anchor_ = 0;
    qsizetype position_ = 0;
    QUrl pressedLink_;
    bool selecting_ = false;
    std::function<void(const QUrl&)> linkHandler_;
    std::vector<std::pair<qsizetype, qsizetype>> highlights_;
    QColor highlightColor_;
    bool selectable_ = true;
};
