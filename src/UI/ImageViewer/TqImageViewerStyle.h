#pragma once

#include <QtGui/QColor>

// The image viewer's colours, shared by its window, bars and overlays.
namespace tq::imageviewer {

// The window: black at 0.8.
inline const QColor kWindowBackground(0, 0, 0, 204);
// The dark translucent fill that stands in for the blurred backgrounds of
// the title band, the tool bar and the percentage overlay.
inline const QColor kDarkMaterial(38, 38, 40, 214);
// The tool bar's separator: black at 0.1.
inline const QColor kSeparator(0, 0, 0, 26);
// The retry link: red 0, green 0.42, blue 0.82.
inline const QColor kLinkColor(0, 107, 209);
// The picture's name in the title band: white at 0.6.
inline const QColor kTitleColor(255, 255, 255, 153);

}  // namespace tq::imageviewer
