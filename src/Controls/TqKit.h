#pragma once

// The kit's rules, kept in one place so that every window follows them:
//
// - Geometry: one point of a layout is one Qt device-independent pixel, and
//   a font of n points is a font of pixel size n (tq::kitFont), so texts fit
//   the geometry they were laid out for. Where a layout names a particular
//   typeface, the application's default family of that size and weight
//   stands in for it.
// - Coordinates: layouts written with y growing upwards are turned into
//   Qt's y-down once, where the frame is computed (tq::flippedRect), and
//   tests state the frames they expect after that conversion.
// - Texts: every text a user sees goes through tq::uiText, whose key is the
//   Chinese text itself and whose fall-back is the key; no translation ships.
// - Text from a server or a peer is shown as it is, never read as markup:
//   labels that show it are Qt::PlainText (the kit's TqKitLabel is), tool
//   tips take it through tq::plainToolTip, and rich text of our own escapes
//   it (QString::toHtmlEscaped). The message text view is the one place
//   that shows links, under its own rule.
// - Time: every time rule (long presses, toasts, countdowns, waits) runs on
//   TqTimer and the clock seam, so tests use the virtual clock; pure
//   visuals (fades, slides, turns) use Qt's animation classes and tests
//   check their end state.
// - Layout files do not exist: every window and view builds its widgets in
//   code.
// - Everything here runs on the GUI thread (TqQtMainExecutor makes it the
//   process's main queue).

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QFont>

#include "Platform/TqExport.h"

namespace tq {

// The text a user sees for `key`: its translation when one is loaded, else
// the key itself (UTF-8).
TQ_PROGRAM_EXPORT QString uiText(const char* key);

// A tool tip that shows `text` literally: Qt reads a tool tip that looks
// like markup as rich text, so such a text comes back escaped inside a
// paragraph that keeps its spaces and line breaks; any other text is
// returned as it is.
QString plainToolTip(const QString& text);

// The application's font at `pixelSize` pixels and `weight`.
QFont kitFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// A rectangle given with y growing upwards inside a container `height` high,
// in Qt's y-down coordinates.
inline QRectF flippedRect(const QRectF& yUp, qreal height) {
    return {yUp.x(), height - yUp.y() - yUp.height(), yUp.width(), yUp.height()};
}

}  // namespace tq
