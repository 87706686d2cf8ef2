#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Controls/TqKitTypes.h"

// The pointer and state machinery that the kit's text fields and labels
// share, apart from any widget: it turns presses, releases, entries and
// exits into the kit's event masks, runs the block actions registered for
// them, and computes the control state.
//
// Masks: every press sends 0x11. A release sends 0x1, with 0x2000 when the
// press was a repeated click, 0x4000 (left) or 0x8000 (right) while the
// pointer is inside, and 0x1008 inside or 0x20 outside. Entering sends
// 0x40, leaving 0x80. There is no long press and no one-click mode, and the
// release mask does not depend on where the press began.
//
// Hover is tracked only once a block is registered: until then the pointer
// never counts as inside, so the field never hovers and every release is
// reported as outside.
//
// A block may destroy the widget the tracker belongs to (and with it the
// tracker): the delivery then stops, and every operation that delivers
// answers false, after which its caller touches nothing of the widget.
class TqKitFieldTracker {
public:
    using Block = std::function<void(TqKitEventMask)>;

    TqKitFieldTracker() = default;
    TqKitFieldTracker(const TqKitFieldTracker&) = delete;
    TqKitFieldTracker& operator=(const TqKitFieldTracker&) = delete;

    // Appends a block for `events` and turns tracking on.
    void addBlock(Block block, TqKitEventMask events);
    // Runs, in order of registration, every block whose events share a bit
    // with `mask`, passing the mask; false once a block destroyed the
    // tracker.
    bool sendActions(TqKitEventMask mask);

    bool isTracking() const { return tracking_; }
    // Off forgets that the pointer is inside.
    void setTracking(bool on);

    // A press (left or right) with its click count. False: a block
    // destroyed the tracker.
    bool press(int clickCount);
    // A further press of the same click sequence (a double click).
    void setClickCount(int clickCount) { clickCount_ = clickCount; }
    bool release(bool leftButton);
    // Where the pointer is now; sends entry or exit when that changed and
    // tracking is on.
    bool pointerInside(bool inside);

    // Being edited highlights a field as a press does; the press's
    // highlight ends with its release or exit, the editing one with the edit.
    void setEditing(bool editing);
    void setEnabled(bool enabled);

    bool isHighlighted() const { return pressHighlight_ || editing_; }
    bool isHovered() const { return hover_; }
    bool isMouseInside() const { return inside_; }
    bool isMouseDown() const { return down_; }
    bool isEnabled() const { return enabled_; }
    int clickCount() const { return clickCount_; }

    // Highlighted 1, disabled 2, hover 8 (only when not highlighted).
    std::uint32_t state() const;
    // Called after every change of state().
    void setStateChanged(std::function<void()> changed) { stateChanged_ = std::move(changed); }

private:
    struct Action {
        Block block;
        TqKitEventMask events;
    };

    template <class Change>
    void changing(Change change);

    // Expires with the tracker: a delivery holds it weakly.
    std::shared_ptr<const char> lifetime_ = std::make_shared<const char>(0);
    std::vector<Action> actions_;
    std::function<void()> stateChanged_;
    bool tracking_ = false;
    bool inside_ = false;
    bool hover_ = false;
    bool down_ = false;
    bool pressHighlight_ = false;
    bool editing_ = false;
    bool enabled_ = true;
    int clickCount_ = 0;
};
