#pragma once

#include <cstdint>

// The control states and control events that every kit control, kit text
// field and pane shares. States are computed from a control's flags, never
// stored; content is kept per state value. Events form a 32-bit mask, and
// one delivery passes one mask with several bits set.

// A control state (combinations by OR; 12 is the only one a control reports).
enum TqKitControlState : std::uint32_t {
    kTqKitStateNormal = 0,
    kTqKitStateHighlighted = 1,
    kTqKitStateDisabled = 2,
    kTqKitStateSelected = 4,
    kTqKitStateHover = 8,
};

// The bits of a control-event mask.
enum TqKitControlEvent : std::uint32_t {
    kTqKitEventMouseButton = 0x1,       // every handled press and release
    kTqKitEventUpInside = 0x8,          // released with the pointer inside
    kTqKitEventDown = 0x10,             // a handled press
    kTqKitEventUpOutside = 0x20,        // released with the pointer outside
    kTqKitEventEntered = 0x40,          // the pointer came in
    kTqKitEventExited = 0x80,           // the pointer went out
    kTqKitEventClick = 0x1000,          // released inside after a press inside
    kTqKitEventRepeatedClick = 0x2000,  // the press had a click count of 2 or more
    kTqKitEventLeftClick = 0x4000,      // the left button, released inside after a press inside
    kTqKitEventRightClick = 0x8000,     // the right button, released inside while pressed
    kTqKitEventValueChanged = 0x10000,  // a pop-up button's choice
    kTqKitEventLongPress = 0x20000,     // still held inside 0.4 s after the press
};

using TqKitEventMask = std::uint32_t;
