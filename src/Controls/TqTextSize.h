#pragma once

// Measuring and drawing texts the one way every view does (tab items,
// badges, notices, rich text). Sizes are returned exactly as measured, in
// Qt pixels, never rounded; an empty text measures (0, 0) and draws nothing.
// A "box" is the room a text may take: lines wrap (or are cut) at its width
// and lines are kept while they fit its height (the first line always).
// Main thread (fonts are GUI objects).

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include "Controls/TqAttributedString.h"

class QPainter;

namespace tq {

// The font of attributed text that names none.
QFont defaultTextFont();

// A box without limits, for measuring a text's full size.
QSizeF unlimitedSize();

// The size of the text on one line: line breaks do not start new lines.
QSizeF sizeWithFont(const QString& text, const QFont& font);

// The size of the text laid out in a box of `size`, wrapping at words.
QSizeF sizeWithFont(const QString& text, const QFont& font, QSizeF size);

// The same with the given line-break mode.
QSizeF sizeWithFont(const QString& text, const QFont& font, QSizeF size, TqLineBreakMode mode);

// The same in a box `width` wide and of unlimited height.
QSizeF sizeWithFont(const QString& text, const QFont& font, qreal width, TqLineBreakMode mode);

// Draws the text into `rect` (from its top, clipped to it) in the font and
// colour, wrapping or truncating by `mode` and aligning each line by
// `alignment`; answers the text's one-line size, not what the rectangle shows.
QSizeF drawInRect(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font,
                  const QColor& color, TqLineBreakMode mode, TqTextAlignment alignment);

// The size of a styled text laid out in a box of `size` with its own
// attributes (its first run's paragraph style); `font` is not used.
QSizeF sizeWithFont(const TqAttributedString& text, const QFont& font, QSizeF size);

// Draws a styled text into `rect` from its top, clipped to it, with its own
// attributes (its first run's paragraph style and shadow).
void drawAttributedString(QPainter& painter, const TqAttributedString& text, const QRectF& rect);

}  // namespace tq
