#pragma once

class QWidget;

namespace tq::groupwindows {

// Centres the window on its screen the first time, then shows it in front
// as the active window.
void bringToFront(QWidget* window);

}  // namespace tq::groupwindows
