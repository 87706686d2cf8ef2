#pragma once

class QObject;

namespace tq {

// Marks a nested event loop that a handler runs (a context menu's exec, a
// drag): while one is open, what is retired through retireLater() stays
// alive, so that the frames below the loop (the handler that opened it, its
// widget, the pane around it) still exist when the loop returns. Qt's own
// deleteLater would delete inside the nested loop when it is called from
// there. Main thread only; scopes nest.
class NestedLoopScope {
public:
    NestedLoopScope();
    ~NestedLoopScope();
    NestedLoopScope(const NestedLoopScope&) = delete;
    NestedLoopScope& operator=(const NestedLoopScope&) = delete;

    // Whether a nested loop scope is open.
    static bool isOpen();
};

// Deletes `object` later: at the event loop's next turn when no nested loop
// scope is open, else once the last one has closed. Main thread only.
void retireLater(QObject* object);

}  // namespace tq
