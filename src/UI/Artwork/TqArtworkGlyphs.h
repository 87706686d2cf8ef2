#pragma once

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

// The shapes the application's flat artwork is made of. Each draws into a
// box given in logical points; the artwork program scales the painter for
// the 2x variants. Strokes have round caps and joins.
namespace tq::artwork {

// The palette of the artwork.
inline const QColor kBlue{52, 115, 214};
inline const QColor kBlueDark{36, 88, 176};
inline const QColor kBlueLight{214, 228, 250};
inline const QColor kGreen{46, 184, 114};
inline const QColor kRed{242, 65, 66};
inline const QColor kOrange{245, 146, 40};
inline const QColor kPurple{136, 98, 218};
inline const QColor kTeal{28, 168, 168};
inline const QColor kAmber{238, 172, 26};
inline const QColor kGrey{154, 163, 174};
inline const QColor kGreyDark{96, 104, 116};
inline const QColor kPale{236, 241, 247};
inline const QColor kPaleStroke{184, 196, 212};
inline const QColor kWhite{255, 255, 255};

QPen roundPen(const QColor& color, qreal width);
QRectF inset(const QRectF& box, qreal fraction);

// Filled glyphs.
void person(QPainter& p, const QRectF& box, const QColor& color);
void group(QPainter& p, const QRectF& box, const QColor& front, const QColor& back);
void bubble(QPainter& p, const QRectF& box, const QColor& color);
void gear(QPainter& p, const QRectF& box, const QColor& color);
void bell(QPainter& p, const QRectF& box, const QColor& color);
void star(QPainter& p, const QRectF& box, const QColor& color);
void cloud(QPainter& p, const QRectF& box, const QColor& color);
void grid(QPainter& p, const QRectF& box, const QColor& color);
void megaphone(QPainter& p, const QRectF& box, const QColor& color);
void flag(QPainter& p, const QRectF& box, const QColor& color);
void qrCode(QPainter& p, const QRectF& box, const QColor& color);

// Outline glyphs.
void document(QPainter& p, const QRectF& box, const QColor& color, qreal width);
void picture(QPainter& p, const QRectF& box, const QColor& color, qreal width);
void magnifier(QPainter& p, const QRectF& box, const QColor& color, qreal width);
void phone(QPainter& p, const QRectF& box, const QColor& color, qreal width);
void padlock(QPainter& p, const QRectF& box, const QColor& color, qreal width);
void building(QPainter& p, const QRectF& box, const QColor& color, qreal width);
void keyboard(QPainter& p, const QRectF& box, const QColor& color, qreal width);
void addressBook(QPainter& p, const QRectF& box, const QColor& color, qreal width);
void orgTree(QPainter& p, const QRectF& box, const QColor& color, qreal width);

// Marks.
void tick(QPainter& p, const QRectF& box, const QColor& color, qreal width);
void cross(QPainter& p, const QRectF& box, const QColor& color, qreal width);
void plus(QPainter& p, const QRectF& box, const QColor& color, qreal width);
// A chevron pointing along `direction`: 'u', 'd', 'l' or 'r'.
void chevron(QPainter& p, const QRectF& box, char direction, const QColor& color, qreal width);
// Two arrows, one going right on top and one going left below.
void swapArrows(QPainter& p, const QRectF& box, const QColor& color, qreal width);

// A rounded panel with a soft shadow around it, for nine-part bubbles;
// `arrowX` (from the left, negative for none) puts an arrow on its top edge.
void shadowPanel(QPainter& p, const QRectF& panel, qreal radius, qreal arrowX = -1);

}  // namespace tq::artwork
