#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QScrollArea;

// The small views both card windows build their texts and lines from.
namespace tq::cards {

// The card's colours: labels 0.6 grey, values 17/255 grey, the mail link,
// the separators.
QColor labelColor();
QColor valueColor();
QColor linkColor();
QColor separatorColor();

// The card font (13 points) and its line height.
QFont cardFont(int size = 13);
qreal cardLineHeight(int size = 13);
// The height of a text wrapped at `width` in the font, and its width on one line.
qreal measureHeight(const QFont& font, const QString& text, qreal width);
qreal measureWidth(const QFont& font, const QString& text);

// The text cut so that it fits `lines` lines of `width`, its last visible
// line ending in "…" when something was cut.
QString elidedToLines(const QString& text, const QFont& font, qreal width, int lines);

// A plain text field without background or border, not editable, left and
// top aligned; wrapping unless `singleLine`.
QLabel* makeTextField(QWidget* parent, const QString& text, const QFont& font, const QColor& color,
                      bool singleLine = false);

// A line of the separator colour.
QWidget* makeSeparator(QWidget* parent);

// A scroll view for a document view of its own width: no frame, no
// background, no horizontal scroller.
QScrollArea* makeDocumentScroll(QWidget* parent);

// The label's text becomes selectable once the pointer comes over it (a
// selectable label costs a text document of its own, not wanted for every
// label of a card that may never be pointed at).
void selectableOnHover(QLabel* target);

// Calls `clicked` on a left release over `target` that selected no text;
// owned by the target.
void onPlainClick(QLabel* target, std::function<void()> clicked);

}  // namespace tq::cards
