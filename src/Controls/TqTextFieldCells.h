#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>

class QPainter;

// Centres a one-line text vertically in a field taller than its font, for
// showing and for editing alike.
class TqVertCenterTextFieldCell {
public:
    explicit TqVertCenterTextFieldCell(std::optional<QFont> font = std::nullopt)
        : font_(std::move(font)) {}

    const std::optional<QFont>& font() const { return font_; }
    void setFont(std::optional<QFont> font) { font_ = std::move(font); }

    // The inset at top and bottom: half of what the field has beyond the
    // font's height, rounded down, less two points; negative (a larger
    // frame) in a field lower than its font plus four points.
    static int verticalInset(qreal frameHeight, qreal fontHeight);

    // The frame the text is shown and edited in.
    QRectF adjustedFrameToVerticallyCenterText(const QRectF& frame) const;

private:
    std::optional<QFont> font_;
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
// background; its rectangles are the field's.
class TqSearchInnerTextFieldCell {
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

    // Draws the placeholder when it is due (the text itself is the line
    // edit's).
    void drawWithFrame(QPainter& painter, const QString& text) const;
    // The rounded background in `rect`.
    static void drawBackgroundInRect(QPainter& painter, const QRectF& rect);

private:
    const TqSearchInnerTextFieldGeometry* field_ = nullptr;
};
