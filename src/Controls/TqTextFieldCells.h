#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>

class QLineEdit;
class QPainter;

// The part of a text field that shows its one line of text and hands it to
// the field editor: the text is drawn, edited and selected in the frame the
// field gives (each kind of cell may take another frame from it, see
// textFrame). The field editor is a line edit the field owns and lends for
// the editing; the cell places it on that frame, without a frame or margins
// of its own, so that the text stays where it was drawn.
class TqTextFieldCell {
public:
    explicit TqTextFieldCell(std::optional<QFont> font = std::nullopt) : font_(std::move(font)) {}
    virtual ~TqTextFieldCell() = default;

    // None: the kit's font of 13.
    const std::optional<QFont>& font() const { return font_; }
    void setFont(std::optional<QFont> font) { font_ = std::move(font); }
    const QColor& textColor() const { return textColor_; }
    void setTextColor(const QColor& color) { textColor_ = color; }

    // Where the text of a field of `frame` is drawn and edited.
    virtual QRectF textFrame(const QRectF& frame) const { return frame; }

    // The text in one line, cut at the right, where a line edit on
    // textFrame(frame) shows it.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QString& text) const;
    // Puts `editor` on textFrame(frame) (in the coordinates of its parent,
    // which are the field's), with the cell's font and colour, shows it and
    // gives it the keyboard focus; its text is the caller's.
    void editWithFrame(const QRectF& frame, QLineEdit& editor) const;
    // The same, then selects `length` UTF-16 units from `start` (clamped to
    // the text).
    void selectWithFrame(const QRectF& frame, QLineEdit& editor, int start, int length) const;

protected:
    QFont effectiveFont() const;

private:
    std::optional<QFont> font_;
    QColor textColor_{Qt::black};
};

// Centres a one-line text vertically in a field taller than its font, for
// showing and for editing alike.
class TqVertCenterTextFieldCell : public TqTextFieldCell {
public:
    using TqTextFieldCell::TqTextFieldCell;

    // The inset at top and bottom: half of what the field has beyond the
    // font's height, rounded down, less two points; negative (a larger
    // frame) in a field lower than its font plus four points.
    static int verticalInset(qreal frameHeight, qreal fontHeight);

    // The frame the text is shown and edited in (without a font the
    // font's height counts as 0).
    QRectF adjustedFrameToVerticallyCenterText(const QRectF& frame) const;
    QRectF textFrame(const QRectF& frame) const override {
        return adjustedFrameToVerticallyCenterText(frame);
    }
};

// What the search cell takes from its search field (the field implements
// it): the focus and editing state and, in the field's own coordinates,
// the rectangles of its placeholder, text and buttons.
class TqSearchInnerTextFieldGeometry {
public:
    virtual ~TqSearchInnerTextFieldGeometry() = default;
    virtual bool focus() const = 0;
    virtual bool isEdit() const = 0;
    virtual QRectF placeholderRect() const = 0;
    virtual QRectF searchTextRect() const = 0;
    virtual QRectF searchButtonRect() const = 0;
    virtual QRectF cancelButtonRect() const = 0;
};

// The look of the search field: its own "搜索" placeholder, centred while
// the field has no focus and left-aligned while it has, and a rounded grey
// background; its rectangles are the field's, and its text is drawn, edited
// and selected in the field's search text rectangle.
class TqSearchInnerTextFieldCell : public TqTextFieldCell {
public:
    enum class Placeholder { None, Centred, LeftAligned };

    static QColor backgroundColor() { return {227, 227, 232}; }
    static QColor borderColor() { return {133, 142, 156, 26}; }
    static QColor placeholderColor() { return {170, 170, 170}; }

    // Not owned; none answers zero rectangles.
    void setParentField(const TqSearchInnerTextFieldGeometry* field) { field_ = field; }
    const TqSearchInnerTextFieldGeometry* parentField() const { return field_; }

    static Placeholder placeholderFor(bool focused, bool textEmpty, bool editing);
    Placeholder placeholder(const QString& text) const;

    QRectF searchTextRectForBounds(const QRectF& bounds) const;
    QRectF searchButtonRectForBounds(const QRectF& bounds) const;
    QRectF cancelButtonRectForBounds(const QRectF& bounds) const;
    QRectF textFrame(const QRectF& frame) const override { return searchTextRectForBounds(frame); }

    // Draws the placeholder when it is due, then the text; no bezel.
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QString& text) const;
    // The rounded background in `rect`.
    static void drawBackgroundInRect(QPainter& painter, const QRectF& rect);

private:
    const TqSearchInnerTextFieldGeometry* field_ = nullptr;
};
