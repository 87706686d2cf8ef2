#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <cstdint>

// The search box's rules that need no widget: what becomes of a text typed
// or pasted into it, and where the inner field draws its parts.
namespace tq::searchText {

// A cleaned text and where a caret that stood at some place of the text
// before cleaning stands in it.
struct Cleaned {
    QString text;
    int cursor = 0;
    bool operator==(const Cleaned&) const = default;
};

// One line without leading or doubled spaces: every line feed removed,
// every leading U+0020 removed, every run of spaces folded into one, then,
// with a `maxLength` other than 0, cut to at most that many UTF-16 units
// (a character beyond the Basic Multilingual Plane that the cut would
// halve is left out whole). `cursor` is a caret position in `text`; the
// answer's is the same place in the cleaned text (the characters before
// it that were kept).
Cleaned clean(const QString& text, std::int32_t maxLength, int cursor);
inline QString clean(const QString& text, std::int32_t maxLength) {
    return clean(text, maxLength, 0).text;
}

// The measures of the inner field the rectangles are made from.
struct FieldMetrics {
    qreal width = 0;
    qreal height = 0;
    // The height of a line of the field's font.
    qreal lineHeight = 0;
    // The width of "搜" in the field's font.
    qreal glyphWidth = 0;
    // The field is being edited.
    bool focused = false;
    bool hasText = false;
    // The layout without the magnifier (setHiddenCancelButton).
    bool hiddenIcon = false;
};

// In the inner field's own coordinates (y down).
QRectF searchTextRect(const FieldMetrics& field);
QRectF placeholderRect(const FieldMetrics& field);
QRectF searchButtonRect(const FieldMetrics& field);
QRectF cancelButtonRect(const FieldMetrics& field);

// The inner field's top in a box `boxHeight` high, centred.
int innerFieldTop(qreal boxHeight, qreal fieldHeight);

}  // namespace tq::searchText
