#pragma once

#include <QtCore/QString>
#include <QtCore/Qt>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The hot-key text and the key numbers behind it.
//
// A hot-key text is tokens joined by "+": modifier glyphs first, in the
// order "⌘", "⌃", "⌥", "⇧", then one key, a glyph of the glyph table or the
// key's upper-cased character ("⌘+⌥+A"). The settings store it, the hot-key
// field shows it and the hot-key manager reads it.
//
// Keys are numbered by one fixed desktop-independent numbering (the ANSI
// keyboard's virtual key numbers: "a" 0x00, Return 36, Escape 53, …), so
// that stored texts, tables and tests mean the same everywhere. On this
// desktop the modifiers are: "⌘" Ctrl, "⌃" the Super (Meta) key, "⌥" Alt,
// "⇧" Shift. The stored texts keep the glyphs.
namespace tq::hotkey {

// Modifier bits of a registration.
inline constexpr std::uint32_t kCommand = 0x100;  // Ctrl here
inline constexpr std::uint32_t kShift = 0x200;
inline constexpr std::uint32_t kOption = 0x800;    // Alt here
inline constexpr std::uint32_t kControl = 0x1000;  // Super (Meta) here

// Modifier flags of a key press, as the capture hands them on.
inline constexpr std::uint64_t kFlagCapsLock = 0x10000;
inline constexpr std::uint64_t kFlagShift = 0x20000;
inline constexpr std::uint64_t kFlagControl = 0x40000;   // Super (Meta) here
inline constexpr std::uint64_t kFlagOption = 0x80000;    // Alt here
inline constexpr std::uint64_t kFlagCommand = 0x100000;  // Ctrl here
inline constexpr std::uint64_t kFlagFunction = 0x800000;

// Key numbers the code names.
enum Key : std::uint16_t {
    kKeyReturn = 36,
    kKeyTab = 48,
    kKeySpace = 49,
    kKeyBackspace = 51,
    kKeyEscape = 53,
    kKeyRightCommand = 54,
    kKeyCommand = 55,
    kKeyShift = 56,
    kKeyCapsLock = 57,
    kKeyOption = 58,
    kKeyControl = 59,
    kKeyRightShift = 60,
    kKeyRightOption = 61,
    kKeyRightControl = 62,
    kKeyFunction = 63,
    kKeyKeypadEnter = 76,
    kKeyF1 = 122,
    kKeyHome = 115,
    kKeyPageUp = 116,
    kKeyForwardDelete = 117,
    kKeyEnd = 119,
    kKeyPageDown = 121,
    kKeyLeft = 123,
    kKeyRight = 124,
    kKeyDown = 125,
    kKeyUp = 126,
    // A key outside the numbering (its character still names it).
    kKeyUnknown = 0xFFFF,
};

struct Glyph {
    std::string glyph;
    bool usable = false;  // may end a hot key
};

// Key number to glyph and whether it may end a hot key; built once.
const std::map<std::uint16_t, Glyph>& hotkeyKeyGlyphTable();

// Lower-case modifier names ("cmd", "⌘", …) to modifier bits.
const std::map<std::string, std::uint32_t, std::less<>>& modifierNameTable();
// Lower-case key names ("a", "f1", "space", and the glyphs the capture
// writes) to key numbers.
const std::map<std::string, std::uint16_t, std::less<>>& keyNameTable();

struct Combination {
    std::uint16_t keyCode = 0;
    std::uint32_t modifiers = 0;
    bool operator==(const Combination&) const = default;
};

// Reads a hot-key text: case does not matter, pieces are cut at "+",
// modifiers are looked up first, then keys; unknown pieces are ignored; a
// later key replaces an earlier one; a modifier named twice counts once.
// Nothing when no piece names a key.
std::optional<Combination> parseHotkeyText(std::string_view text);

struct HotkeyInfo {
    std::string newHotkey;
    bool isValid = false;
};

// The hot-key text of a key press: the glyphs of the held modifiers, then
// the key's glyph or `keyText` (the character the key gives; empty when it
// gives none). Valid when a usable key was found and Ctrl, Super or Alt is
// held (Shift alone does not count). A modifier key, left or right, is
// never taken as the key.
HotkeyInfo hotkeyInfoFromKeyCode(std::uint16_t keyCode, std::uint64_t flags,
                                 const std::string& keyText);

// A key press as the capture sees it.
struct CapturedKey {
    std::uint16_t keyCode = kKeyUnknown;
    std::uint64_t flags = 0;
    std::string text;
};

// Maps a Qt key press (its key, modifiers, the native key symbol and the
// event's text) to the key numbering and flags above. A modifier key
// pressed counts as held.
CapturedKey capturedKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey,
                        const QString& text);

// The key number is a modifier key (left or right), Caps Lock included.
bool isModifierKey(std::uint16_t keyCode);

}  // namespace tq::hotkey
