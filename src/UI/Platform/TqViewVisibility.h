#pragma once

class QWidget;

namespace tq {

// Whether the user can be taken to see the view now: the view and every
// ancestor are shown, its window is the active window, and the application
// is the active one.
bool isActiveVisibleView(const QWidget* view);

}  // namespace tq
