#pragma once

#include <QtWidgets/QPlainTextEdit>

class QPainter;
class TqBorderOverlay;

// A text annotation: plain text in red 14-point type on no background,
// inset 10 left and right and 4 above and below, with a thin blue frame
// only while it is being edited. It is made centred on the click and grows
// as the user types: as wide as its longest line, one line taller for each
// new line, its top edge fixed. Ctrl+Z (Ctrl+Shift+Z) and Escape go on to
// the capture window (undo, redo, cancel); Return starts a new line. It
// keeps no undo of its own. GUI thread.
class TqCaptureTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr qreal kFontSize = 14;
    static constexpr int kInsetX = 10;
    static constexpr int kInsetY = 4;

    explicit TqCaptureTextView(QWidget* parent = nullptr);

    // Places the new box centred on `point` (its parent's coordinates).
    void placeCentredOn(QPointF point);
    // The frame shows while the box is edited.
    bool showsFrame() const;

    // Draws the text without frame where the box shows it, in `painter`'s
    // coordinates of the box's parent.
    void drawText(QPainter& painter) const;

    // The box's size for `text`.
    QSize sizeForText(const QString& text) const;

    static const QColor& textColor();
    static const QColor& frameColor();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Allowances {
        qreal width = 0;
        qreal height = 0;
    };
    // Measured once per process, with the first box.
    const Allowances& allowances() const;
    QSizeF measure(const QString& text) const;
    void fitToText();

    TqBorderOverlay* frame_ = nullptr;
};
