/*
 * Translates hot keys between three forms: a Qt key press, a text such as "⌘+⌥+A", and a key
 * number with modifier bits. capturedKey() turns a press into a number, flags and a character, and
 * hotkeyInfoFromKeyCode() writes these as text; parseHotkeyText() reads a text back into a number
 * and bits. The flags of a press and the bits of a combination are separate sets of values and
 * cannot be swapped. The lookup tables are built on first use and not changed afterwards, and the
 * glyph table serves both writing and reading.
 */
#include "UI/Platform/TqHotkeyKeys.h"

#include <array>
#include <cctype>
#include <utility>

namespace tq::hotkey {

namespace {

// Indexed by the letter's distance from 'a': 'c' is index 2 and gives 0x08.
constexpr std::array<std::uint16_t, 26> kLetterCodes = {
    0x00, 0x0B, 0x08, 0x02, 0x0E, 0x03, 0x05, 0x04, 0x22, 0x26, 0x28, 0x25, 0x2E,
    0x2D, 0x1F, 0x23, 0x0C, 0x0F, 0x01, 0x11, 0x20, 0x09, 0x0D, 0x07, 0x10, 0x06};
// Indexed by the digit itself, so '0' comes first with 0x1D.
constexpr std::array<std::uint16_t, 10> kDigitCodes = {0x1D, 0x12, 0x13, 0x14, 0x15,
                                                       0x17, 0x16, 0x1A, 0x1C, 0x19};
// F1 to F20.
constexpr std::array<std::uint16_t, 20> kFunctionCodes = {
    122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
// Punctuation of the ANSI keyboard: character and key number.
constexpr std::array<std::pair<char, std::uint16_t>, 11> kPunctuation = {{{',', 0x2B},
                                                                          {'.', 0x2F},
                                                                          {'/', 0x2C},
                                                                          {';', 0x29},
                                                                          {'\'', 0x27},
                                                                          {'[', 0x21},
                                                                          {']', 0x1E},
                                                                          {'\\', 0x2A},
                                                                          {'-', 0x1B},
                                                                          {'=', 0x18},
                                                                          {'`', 0x32}}};

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // The cast is needed because tolower is undefined for most negative values, and the bytes
        // of a glyph are negative where char is signed. In the C locale those bytes pass
        // unchanged, so "⌘+A" becomes "⌘+a".
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

}  // namespace

const std::map<std::uint16_t, Glyph>& hotkeyKeyGlyphTable() {
    static const std::map<std::uint16_t, Glyph> table = [] {
        std::map<std::uint16_t, Glyph> t = {
            {36, {"↩", true}},  {48, {"⇥", false}},  {49, {"⎵", true}},  {51, {"⌫", false}},
            {53, {"⎋", false}}, {55, {"⌘", true}},   {63, {"⌘", true}},  {56, {"⇧", true}},
            {60, {"⇧", true}},  {57, {"⇪", false}},  {58, {"⌥", true}},  {61, {"⌥", true}},
            {59, {"⌃", true}},  {62, {"⌃", true}},   {72, {"🔊", false}}, {73, {"🔈", false}},
            {74, {"🔇", false}}, {117, {"⌦", false}}, {115, {"↖", true}}, {119, {"↘", true}},
            {116, {"⇞", true}}, {121, {"⇟", true}},  {123, {"←", true}}, {124, {"→", true}},
            {125, {"↓", true}}, {126, {"↑", true}},
        };
        // Index 0 is number 122 and becomes "F1". All twenty are marked unusable, so a press of
        // one adds no key to the text and gives no valid hot key.
        for (std::size_t i = 0; i < kFunctionCodes.size(); ++i) {
            t[kFunctionCodes[i]] = {"F" + std::to_string(i + 1), false};
        }
        return t;
    }();
    return table;
}

const std::map<std::string, std::uint32_t, std::less<>>& modifierNameTable() {
    static const std::map<std::string, std::uint32_t, std::less<>> table = {
        {"cmd", kCommand},     {"command", kCommand}, {"apple", kCommand}, {"⌘", kCommand},
        {"shift", kShift},     {"⇧", kShift},         {"opt", kOption},    {"option", kOption},
        {"alt", kOption},      {"⌥", kOption},        {"ctrl", kControl},  {"ctl", kControl},
        {"control", kControl}, {"⌃", kControl},
    };
    return table;
}

const std::map<std::string, std::uint16_t, std::less<>>& keyNameTable() {
    static const std::map<std::string, std::uint16_t, std::less<>> table = [] {
        std::map<std::string, std::uint16_t, std::less<>> t;
        for (std::size_t i = 0; i < kLetterCodes.size(); ++i) {
            t[std::string(1, static_cast<char>('a' + i))] = kLetterCodes[i];
        }
        for (std::size_t i = 0; i < kDigitCodes.size(); ++i) {
            t[std::string(1, static_cast<char>('0' + i))] = kDigitCodes[i];
        }
        t[","] = 0x2B;
        t["."] = 0x2F;
        t["/"] = 0x2C;
        // Names stop at f15, though the number table goes on to F20.
        for (std::size_t i = 0; i < 15; ++i) {
            t["f" + std::to_string(i + 1)] = kFunctionCodes[i];
        }
        t["escape"] = t["esc"] = kKeyEscape;
        t["space"] = kKeySpace;
        t["enter"] = kKeyReturn;
        t["tab"] = kKeyTab;
        t["backspace"] = t["bkspc"] = kKeyBackspace;
        t["left"] = kKeyLeft;
        t["right"] = kKeyRight;
        t["down"] = kKeyDown;
        t["up"] = kKeyUp;
        // Every usable glyph the capture writes reads back as its key, so
        // that a captured combination can be registered.
        for (const auto& [code, glyph] : hotkeyKeyGlyphTable()) {
            // The modifier glyphs are usable too, but here they would make "⌘" a key; they are
            // left to modifierNameTable().
            if (glyph.usable && !isModifierKey(code)) {
                t[glyph.glyph] = code;
            }
        }
        return t;
    }();
    return table;
}

// Relies on the numbers 54 to 63 being modifier keys without a gap; a new key number in that range
// would count as one.
bool isModifierKey(std::uint16_t keyCode) {
    return keyCode >= kKeyRightCommand && keyCode <= kKeyFunction;
}

std::optional<Combination> parseHotkeyText(std::string_view text) {
    const std::string lower = lowerAscii(text);
    std::uint32_t modifiers = 0;
    // Optional instead of a zero default, since 0 is the number of "a".
    std::optional<std::uint16_t> key;
    std::size_t start = 0;
    // The bound is inclusive so that an empty last piece is read too: substr() at the very end is
    // allowed and gives an empty view. After the last piece start is size + 1, which ends the
    // loop. An empty text makes one pass and names no key.
    while (start <= lower.size()) {
        std::size_t end = lower.find('+', start);
        if (end == std::string::npos) {
            end = lower.size();
        }
        const std::string_view piece = std::string_view(lower).substr(start, end - start);
        const auto& modifierNames = modifierNameTable();
        const auto& keyNames = keyNameTable();
        if (auto m = modifierNames.find(piece); m != modifierNames.end()) {
            // For "⌘+⌥+A" the bits become 0x100 | 0x800 = 0x900, and the last piece, lowered to
            // "a", sets key 0x00.
            modifiers |= m->second;
        } else if (auto k = keyNames.find(piece); k != keyNames.end()) {
            key = k->second;
        }
        start = end + 1;
    }
    if (!key) {
        return std::nullopt;
    }
    return Combination{*key, modifiers};
}

HotkeyInfo hotkeyInfoFromKeyCode(std::uint16_t keyCode, std::uint64_t flags,
                                 const std::string& keyText) {
    const bool hasModifier = (flags & (kFlagCommand | kFlagControl | kFlagOption)) != 0;
    const auto& glyphs = hotkeyKeyGlyphTable();
    std::string text;
    if (flags & kFlagCommand) {
        // at() throws for a missing number, so the four modifier keys named here must keep their
        // rows in the glyph table.
        text += glyphs.at(kKeyCommand).glyph;
    }
    if (flags & kFlagControl) {
        // From here on each part brings its own "+", whether or not something precedes it, and a
        // leading one is cut off below. Alt with "d" gives "+⌥+d", then "⌥+d".
        text += "+" + glyphs.at(kKeyControl).glyph;
    }
    if (flags & kFlagOption) {
        text += "+" + glyphs.at(kKeyOption).glyph;
    }
    if (flags & kFlagShift) {
        text += "+" + glyphs.at(kKeyShift).glyph;
    }
    // A key with a glyph row is judged by that row alone: if it is unusable, keyText is not tried.
    // Ctrl with F5 therefore gives the text "⌘" and an invalid result.
    bool found = false;
    if (!isModifierKey(keyCode)) {
        if (auto g = glyphs.find(keyCode); g != glyphs.end()) {
            if (g->second.usable) {
                text += "+" + g->second.glyph;
                found = true;
            }
        } else if (!keyText.empty()) {
            text += "+" + keyText;
            found = true;
        }
    }
    if (!text.empty() && text.front() == '+') {
        text.erase(0, 1);
    }
    return {std::move(text), found && hasModifier};
}

namespace {

struct QtKeyEntry {
    std::uint16_t code;
    char text;  // 0: the key is named by its glyph
};

const std::map<int, QtKeyEntry>& qtKeyTable() {
    static const std::map<int, QtKeyEntry> table = [] {
        std::map<int, QtKeyEntry> t;
        for (int i = 0; i < 26; ++i) {
            // Relies on Qt numbering the letters, and below the digits and F keys, in unbroken
            // runs.
            t[Qt::Key_A + i] = {kLetterCodes[static_cast<std::size_t>(i)],
                                static_cast<char>('a' + i)};
        }
        for (int i = 0; i < 10; ++i) {
            t[Qt::Key_0 + i] = {kDigitCodes[static_cast<std::size_t>(i)],
                                static_cast<char>('0' + i)};
        }
        for (const auto& [c, code] : kPunctuation) {
            // For these characters Qt's key value equals the ASCII code.
            t[static_cast<unsigned char>(c)] = {code, c};
        }
        for (int i = 0; i < 20; ++i) {
            t[Qt::Key_F1 + i] = {kFunctionCodes[static_cast<std::size_t>(i)], 0};
        }
        // Qt reports Shift+Tab as Key_Backtab, so both lead to the same key. These rows carry no
        // character, and the keypad Enter has no glyph either, so it cannot end a hot key.
        const std::pair<int, std::uint16_t> named[] = {
            {Qt::Key_Return, kKeyReturn}, {Qt::Key_Enter, kKeyKeypadEnter},
            {Qt::Key_Tab, kKeyTab},       {Qt::Key_Backtab, kKeyTab},
            {Qt::Key_Space, kKeySpace},   {Qt::Key_Backspace, kKeyBackspace},
            {Qt::Key_Escape, kKeyEscape}, {Qt::Key_Delete, kKeyForwardDelete},
            {Qt::Key_Home, kKeyHome},     {Qt::Key_End, kKeyEnd},
            {Qt::Key_PageUp, kKeyPageUp}, {Qt::Key_PageDown, kKeyPageDown},
            {Qt::Key_Left, kKeyLeft},     {Qt::Key_Right, kKeyRight},
            {Qt::Key_Down, kKeyDown},     {Qt::Key_Up, kKeyUp},
            {Qt::Key_VolumeUp, 72},       {Qt::Key_VolumeDown, 73},
            {Qt::Key_VolumeMute, 74},     {Qt::Key_CapsLock, kKeyCapsLock},
        };
        for (const auto& [key, code] : named) {
            t[key] = {code, 0};
        }
        return t;
    }();
    return table;
}

// The native key symbols of the right-hand modifier keys.
constexpr quint32 kSymShiftR = 0xffe2, kSymControlR = 0xffe4, kSymMetaR = 0xffe8, kSymAltR = 0xffea,
                  kSymSuperR = 0xffec;

// A modifier key: its number (left or right) and the flag it holds.
std::optional<std::pair<std::uint16_t, std::uint64_t>> modifierKey(int qtKey, quint32 sym) {
    // Qt::Key_Control and Qt::Key_Shift do not tell left from right, so the native symbol decides,
    // and an unknown symbol counts as left. AltGr and Key_Super_R count as right whatever the
    // symbol is.
    switch (qtKey) {
        case Qt::Key_Control:
            return std::pair{sym == kSymControlR ? kKeyRightCommand : kKeyCommand, kFlagCommand};
        case Qt::Key_Shift:
            return std::pair{sym == kSymShiftR ? kKeyRightShift : kKeyShift, kFlagShift};
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return std::pair{
                sym == kSymAltR || qtKey == Qt::Key_AltGr ? kKeyRightOption : kKeyOption,
                kFlagOption};
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return std::pair{(sym == kSymSuperR || sym == kSymMetaR || qtKey == Qt::Key_Super_R)
                                 ? kKeyRightControl
                                 : kKeyControl,
                             kFlagControl};
        default:
            return std::nullopt;
    }
}

}  // namespace

// Ctrl+Alt+A gives flags 0x100000 | 0x80000 = 0x180000, key 0x00 and text "a".
CapturedKey capturedKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey,
                        const QString& text) {
    CapturedKey captured;
    if (modifiers & Qt::ControlModifier) {
        captured.flags |= kFlagCommand;
    }
    if (modifiers & Qt::MetaModifier) {
        captured.flags |= kFlagControl;
    }
    if (modifiers & Qt::AltModifier) {
        captured.flags |= kFlagOption;
    }
    if (modifiers & Qt::ShiftModifier) {
        captured.flags |= kFlagShift;
    }
    // A modifier's own press can arrive without its bit in the modifiers argument, so its flag is
    // added here. The text stays empty, and the hot-key text then shows the held modifiers only.
    if (auto modifier = modifierKey(qtKey, nativeVirtualKey)) {
        captured.keyCode = modifier->first;
        captured.flags |= modifier->second;
        return captured;
    }
    const auto& table = qtKeyTable();
    if (auto entry = table.find(qtKey); entry != table.end()) {
        captured.keyCode = entry->second.code;
        // The character comes from the table because with Ctrl held the event's text is typically
        // a control character.
        if (entry->second.text != 0) {
            captured.text = std::string(1, entry->second.text);
        }
        return captured;
    }
    // Another key: named by the character it gives, when it gives one.
    if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace()) {
        // The key number stays kKeyUnknown, which has no glyph row, so the hot-key text takes this
        // character.
        captured.text = text.toStdString();
    }
    return captured;
}

}  // namespace tq::hotkey
