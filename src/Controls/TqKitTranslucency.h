#pragma once

#include <optional>

// Whether this desktop blends see-through windows with what lies under
// them. On X11 that takes a compositing manager (the owner of a screen's
// "_NET_WM_CM_S<n>" selection): without one the server shows a see-through
// window's clear pixels as they are, black. Other desktops (Wayland, the
// offscreen platform) always blend. Asked afresh at each call, since a
// compositor may start or stop while the client runs; popups ask when they
// make their windows and fall back to an opaque, square-cornered frame.
namespace tq {

bool desktopBlendsWindows();

// Tests answer in place of the desktop (none: the desktop answers again).
void setDesktopBlendsWindowsForTesting(std::optional<bool> answer);

}  // namespace tq
