#pragma once

#include <QtGui/QColor>

class QLabel;
class QPainter;
class QSize;
class QWidget;
class TqButtonResImage;
class TqResImageSource;

// The colours the contacts pages share, and the separator their rows
// draw along their foot.
namespace tq::contacts {

// Names and the current place: dark grey; second lines: middle grey.
inline const QColor kDarkGrey{17, 17, 17};
inline const QColor kMiddleGrey{153, 153, 153};
// A selected row: a light grey.
inline const QColor kRowSelection{46, 46, 48, 26};
// The rows' separators.
inline const QColor kSeparator{235, 235, 240};

// One point of separator along the foot of a row `size` large, from
// `inset` points in to its right edge.
void drawSeparator(QPainter& painter, const QSize& size, int inset);

// A label for text from the server: plain text in the kit's font and
// `colour`, letting the pointer through to its row.
QLabel* plainLabel(QWidget* parent, qreal fontSize, const QColor& colour);

// A row's avatar: corners of 3, letting the pointer through to its row,
// its pictures from `source` when one is given.
TqButtonResImage* rowAvatar(QWidget* row, TqResImageSource* source);

}  // namespace tq::contacts
