#include "UI/Platform/TqNestedLoop.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <utility>
#include <vector>

namespace {

struct NestedLoops {
    int depth = 0;
    // Retired while a scope was open; deleted once the last one closes.
    std::vector<QPointer<QObject>> retired;
};

NestedLoops& nestedLoops() {
    // Main thread only; never destroyed, so a scope may close during exit.
    static auto* loops = new NestedLoops;
    return *loops;
}

}  // namespace

namespace tq {

NestedLoopScope::NestedLoopScope() { ++nestedLoops().depth; }

NestedLoopScope::~NestedLoopScope() {
    NestedLoops& loops = nestedLoops();
    if (--loops.depth > 0) {
        return;
    }
    // Back in the handler that opened the outermost loop: the deletions
    // come on the loop's turn after it.
    for (const QPointer<QObject>& object : std::exchange(loops.retired, {})) {
        if (object) {
            object->deleteLater();
        }
    }
}

bool NestedLoopScope::isOpen() { return nestedLoops().depth > 0; }

void retireLater(QObject* object) {
    if (object == nullptr) {
        return;
    }
    NestedLoops& loops = nestedLoops();
    if (loops.depth > 0) {
        loops.retired.emplace_back(object);
        return;
    }
    object->deleteLater();
}

}  // namespace tq
