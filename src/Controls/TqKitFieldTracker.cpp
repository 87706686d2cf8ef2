#include "Controls/TqKitFieldTracker.h"

template <class Change>
void TqKitFieldTracker::changing(Change change) {
    const std::uint32_t before = state();
    change();
    if (state() != before && stateChanged_) {
        stateChanged_();
    }
}

void TqKitFieldTracker::addBlock(Block block, TqKitEventMask events) {
    actions_.push_back(Action{std::move(block), events});
    tracking_ = true;
}

void TqKitFieldTracker::sendActions(TqKitEventMask mask) {
    // By index: a block may register another one; that one runs from the
    // next delivery on.
    const std::size_t count = actions_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Action& action = actions_[i];
        if ((action.events & mask) != 0 && action.block) {
            Block block = action.block;
            block(mask);
        }
    }
}

void TqKitFieldTracker::setTracking(bool on) {
    tracking_ = on;
    if (!on) {
        changing([this] {
            inside_ = false;
            hover_ = false;
        });
    }
}

void TqKitFieldTracker::press(int clickCount) {
    clickCount_ = clickCount;
    down_ = true;
    sendActions(kTqKitEventDown | kTqKitEventMouseButton);
    changing([this] { pressHighlight_ = true; });
}

void TqKitFieldTracker::release(bool leftButton) {
    down_ = false;
    TqKitEventMask mask = kTqKitEventMouseButton;
    if (clickCount_ > 1) {
        mask |= kTqKitEventRepeatedClick;
    }
    if (inside_) {
        mask |= leftButton ? kTqKitEventLeftClick : kTqKitEventRightClick;
        mask |= kTqKitEventClick | kTqKitEventUpInside;
    } else {
        mask |= kTqKitEventUpOutside;
    }
    sendActions(mask);
    changing([this] { pressHighlight_ = false; });
}

void TqKitFieldTracker::pointerInside(bool inside) {
    if (!tracking_ || inside == inside_) {
        return;
    }
    if (inside) {
        changing([this] {
            inside_ = true;
            hover_ = true;
        });
        sendActions(kTqKitEventEntered);
        if (down_) {
            changing([this] { pressHighlight_ = true; });
        }
    } else {
        changing([this] {
            inside_ = false;
            hover_ = false;
        });
        sendActions(kTqKitEventExited);
        changing([this] { pressHighlight_ = false; });
    }
}

void TqKitFieldTracker::setEditing(bool editing) {
    changing([&] { editing_ = editing; });
}

void TqKitFieldTracker::setEnabled(bool enabled) {
    changing([&] { enabled_ = enabled; });
}

std::uint32_t TqKitFieldTracker::state() const {
    std::uint32_t state = kTqKitStateNormal;
    if (isHighlighted()) {
        state |= kTqKitStateHighlighted;
    } else if (hover_) {
        state |= kTqKitStateHover;
    }
    if (!enabled_) {
        state |= kTqKitStateDisabled;
    }
    return state;
}
