#pragma once

#include <string>

// Events the main window posts (no domain).

// A local day began (at midnight, or found at a login after the computer
// slept over it): lists redraw their day-dependent times.
struct TqTimeChangedEvent {
    static constexpr const char* kName = "NFCTimeChanged";
};

// A hot key was registered anew; `type` names which ("ScreenCapture").
struct TqShortcutModifyEvent {
    static constexpr const char* kName = "NFCShortcutModify";
    std::string type;
};
