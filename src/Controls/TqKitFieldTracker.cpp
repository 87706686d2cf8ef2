/*
 * Turns pointer reports into event masks for the registered blocks and into flags from which
 * state() is computed. Flag changes that can alter the state go through changing(), which notifies
 * once per real difference. Operations that deliver must stop as soon as sendActions() answers
 * false, because the tracker's members are gone by then.
 */
#include "Controls/TqKitFieldTracker.h"

template <class Change>
void TqKitFieldTracker::changing(Change change) {
    // Compares the computed state rather than the flags: clearing hover_ while highlighted leaves
    // the state at 1, so nothing is redrawn.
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

bool TqKitFieldTracker::sendActions(TqKitEventMask mask) {
    // By index: a block may register another one; that one runs from the
    // next delivery on. A block may also destroy the tracker's widget.
    const std::weak_ptr<const char> alive = lifetime_;
    const std::size_t count = actions_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Action& action = actions_[i];
        if ((action.events & mask) != 0 && action.block) {
            // The block runs from a copy because registering another one inside it can reallocate
            // actions_ and destroy the stored function in mid-call.
            Block block = action.block;
            block(mask);
            if (alive.expired()) {
                return false;
            }
        }
    }
    return true;
}

void TqKitFieldTracker::setTracking(bool on) {
    // Hover is dropped without sending an exit event; a press highlight stays until the release.
    tracking_ = on;
    if (!on) {
        changing([this] {
            inside_ = false;
            hover_ = false;
        });
    }
}

bool TqKitFieldTracker::press(int clickCount) {
    clickCount_ = clickCount;
    down_ = true;
    // Blocks run before the highlight is set, so they still see the state from before the press.
    if (!sendActions(kTqKitEventDown | kTqKitEventMouseButton)) {
        return false;
    }
    changing([this] { pressHighlight_ = true; });
    return true;
}

bool TqKitFieldTracker::release(bool leftButton) {
    down_ = false;
    // A left double click released inside gives 0x1 | 0x2000 | 0x4000 | 0x1008 = 0x7009.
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
    if (!sendActions(mask)) {
        return false;
    }
    changing([this] { pressHighlight_ = false; });
    return true;
}

bool TqKitFieldTracker::pointerInside(bool inside) {
    if (!tracking_ || inside == inside_) {
        return true;
    }
    if (inside) {
        changing([this] {
            inside_ = true;
            hover_ = true;
        });
        if (!sendActions(kTqKitEventEntered)) {
            return false;
        }
        // Dragging back in with the button still held restores the highlight that the exit
        // removed.
        if (down_) {
            changing([this] { pressHighlight_ = true; });
        }
    } else {
        changing([this] {
            inside_ = false;
            hover_ = false;
        });
        if (!sendActions(kTqKitEventExited)) {
            return false;
        }
        changing([this] { pressHighlight_ = false; });
    }
    return true;
}

void TqKitFieldTracker::setEditing(bool editing) {
    changing([&] { editing_ = editing; });
}

void TqKitFieldTracker::setEnabled(bool enabled) {
    changing([&] { enabled_ = enabled; });
}

std::uint32_t TqKitFieldTracker::state() const {
    std::uint32_t state = kTqKitStateNormal;
    // Highlight hides hover, while disabled adds to either: hovered and disabled is 8 | 2 = 10,
    // and highlighted as well it is 1 | 2 = 3.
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
