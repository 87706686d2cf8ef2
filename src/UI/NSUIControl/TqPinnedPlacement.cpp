/*
 * Keeps a child widget at its place by filtering its parent's events and working out the position
 * again at each resize; the filter is owned by the child.
 */
#include "UI/NSUIControl/TqPinnedPlacement.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

namespace {

// Lives as a child of the pinned view, so it goes with it.
class PinFilter final : public QObject {
public:
    PinFilter(QWidget* child, TqPin pin) : QObject(child), child_(child), pin_(pin) {
        child->parentWidget()->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == child_->parentWidget() && event->type() == QEvent::Resize) {
            place();
        }
        // The event is only observed, so the parent still handles its own resize.
        return false;
    }

private:
    void place() {
        const QSize outer = child_->parentWidget()->size();
        const QSize size = child_->size();
        // A parent 300 wide and a child 100 wide give x = 100; a wider child gets a negative x and
        // overhangs both sides.
        const int x = (outer.width() - size.width()) / 2;
        const int y = pin_.vertical == TqPin::Vertical::top ? pin_.topOffset
                                                            : (outer.height() - size.height()) / 2;
        child_->move(x, y);
    }

    QWidget* child_;
    TqPin pin_;
};

}  // namespace

namespace tq {

void pinToParent(QWidget* child, TqPin pin) {
    if (child == nullptr || child->parentWidget() == nullptr) {
        return;
    }
    new PinFilter(child, pin);
}

}  // namespace tq
