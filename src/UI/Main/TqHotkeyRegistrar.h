#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What the main window asks of the system-wide hot keys: a combination
// text (modifier glyphs first, "+" between tokens, e.g. "⌘+⇧+A") registered
// with the action it runs, and taken back by the id it was given. The
// application's answers through the desktop's grabs (TqHotkeyManager),
// which refuse every text on a display without X11.
class TqHotkeyRegistrar {
public:
    using HotKeyId = std::uint64_t;

    virtual ~TqHotkeyRegistrar() = default;

    // The id of the registered hot key, or none when the text cannot be
    // registered (unknown key, taken by another program, no backend).
    // `invoked` runs on the main thread at every press.
    virtual std::optional<HotKeyId> registerHotKey(const std::string& text,
                                                   std::function<void()> invoked) = 0;
    virtual void unregisterHotKey(HotKeyId id) = 0;
};
