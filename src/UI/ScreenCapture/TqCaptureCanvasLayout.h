#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

// Where the canvas puts its tool bar and its size tip, as plain functions.
// Rectangles are a widget's (y growing downwards); the rules are stated
// with y growing upwards from the canvas's bottom edge, as the canvas is
// laid out, and turned over once inside.
namespace tq::capture {

inline constexpr QSizeF kToolBarSize{374, 42};
inline constexpr qreal kToolBarGap = 15;
inline constexpr QSizeF kSizeTipSize{78, 25};
inline constexpr qreal kSizeTipGap = 11;

// The tool bar below `selection`: its right edge on the selection's right
// edge, 15 below it; never left of the canvas nor below its bottom edge
// (a selection at the bottom gets it over its lower part).
QRectF toolBarFrame(const QRectF& selection, const QSizeF& canvas);

// The size tip 11 above `selection`; 11 below the canvas's top edge when
// it would leave the canvas there, and pulled in from the right edge so
// that it stays on the canvas.
QRectF sizeTipFrame(const QRectF& selection, const QSizeF& canvas);

// "width*height" of the selection, each truncated to a whole number.
QString sizeTipText(const QRectF& selection);

}  // namespace tq::capture
