#pragma once

class QWidget;

// Where a child view stays in its parent while the parent resizes (what
// layout constraints to the parent's centre and top say): always centred
// horizontally; vertically either centred or at a distance from the top.
struct TqPin {
    enum class Vertical { top, centre };
    Vertical vertical = Vertical::centre;
    int topOffset = 0;  // with Vertical::top
};

namespace tq {

// Places `child` (at its current size) in its parent by `pin` now and after
// every resize of the parent, for as long as the child lives.
void pinToParent(QWidget* child, TqPin pin);

}  // namespace tq
