#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QAbstractButton;

// Titles of the platform's buttons (QAbstractButton) in a colour, font
// and alignment of the caller's choosing.
namespace tq {

// The title's colour; its text, font and alignment stay.
void setTextColor(QAbstractButton* button, const QColor& color);

// A new title in the font, colour and alignment (left, right or centred;
// a push button honours it, other buttons place their text themselves).
// Whatever title, colour and alignment the button had are replaced.
void setTitle(QAbstractButton* button, const QString& title, const QFont& font, const QColor& color,
              Qt::Alignment alignment);

}  // namespace tq
