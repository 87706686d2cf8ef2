/*
 * Checks the path of a hotkey from a captured key press to its text, from the text to a key code
 * with modifiers, and from there to a registered action. The text tests call the free functions in
 * tq::hotkey with tables of input and expected result. The manager tests replace the system
 * backend with a fake that records grabs and releases and can refuse chosen keys. Presses are then
 * simulated either through the fake or by calling dispatchHotKey directly.
 */
#include <gtest/gtest.h>

#include <QtCore/QObject>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "UI/Platform/TqHotkeyKeys.h"
#include "UI/Platform/TqHotkeyManager.h"

namespace hk = tq::hotkey;

namespace {

// Grants every combination except those listed as held elsewhere.
class FakeBackend final : public TqHotkeyBackend {
public:
    // Lives outside the backend and is shared with the test, which can still read the calls after
    // the backend has been moved into the manager.
    struct State {
        std::vector<std::pair<std::uint32_t, hk::Combination>> grabs;
        std::vector<std::uint32_t> ungrabs;
        std::set<std::uint16_t> refusedKeys;
    };
    explicit FakeBackend(std::shared_ptr<State> state) : state_(std::move(state)) {}
    bool grab(std::uint32_t id, hk::Combination combination) override {
        // A refused combination leaves no entry in grabs, so that list holds granted grabs only.
        if (state_->refusedKeys.count(combination.keyCode)) {
            return false;
        }
        state_->grabs.emplace_back(id, combination);
        return true;
    }
    void ungrab(std::uint32_t id) override { state_->ungrabs.push_back(id); }
    // Stands in for the system reporting a press; the id is passed on unchecked, so a test can
    // also report one that was never granted.
    void press(std::uint32_t id) const { notifyPressed(id); }

private:
    std::shared_ptr<State> state_;
};

struct ManagerFixture {
    std::shared_ptr<FakeBackend::State> state = std::make_shared<FakeBackend::State>();
    FakeBackend* backend = nullptr;
    std::unique_ptr<TqHotkeyManager> manager;
    ManagerFixture() {
        auto fake = std::make_unique<FakeBackend>(state);
        // The raw pointer has to be taken before the move empties fake. It stays usable only as
        // long as the manager keeps the backend alive.
        backend = fake.get();
        manager = std::make_unique<TqHotkeyManager>(std::move(fake));
    }
};

}  // namespace

TEST(TqHotkeyTextTest, ParsesTextsToKeyAndModifiers) {
    struct Case {
        const char* text;
        std::optional<hk::Combination> expected;
    };
    const std::uint32_t cmdShift = hk::kCommand | hk::kShift;
    // Key code 0x00 is the letter A, so a text without a key must give nullopt and not a zero
    // code. Modifiers are bits joined with "or", which is why naming one twice changes nothing. In
    // "⌘+x+y" the later key replaces the earlier, leaving 0x10 for y. An unknown word gives no key
    // at all, even next to a valid modifier.
    const std::vector<Case> cases = {
        {"⌘+⇧+A", hk::Combination{0x00, cmdShift}},
        {"cmd+shift+a", hk::Combination{0x00, cmdShift}},
        {"CMD+Shift+A", hk::Combination{0x00, cmdShift}},
        {"Command+SHIFT+a", hk::Combination{0x00, cmdShift}},
        {"⌘+⌥+W", hk::Combination{0x0D, hk::kCommand | hk::kOption}},
        {"ctrl+alt+f1", hk::Combination{0x7A, hk::kControl | hk::kOption}},
        {"⌃+F1", hk::Combination{0x7A, hk::kControl}},
        {"opt+F15", hk::Combination{0x71, hk::kOption}},
        // Modifiers only: nothing.
        {"⌘+⇧", std::nullopt},
        {"", std::nullopt},
        {"⌘+unknown", std::nullopt},
        // Two keys: the later wins.
        {"⌘+x+y", hk::Combination{0x10, hk::kCommand}},
        // A modifier named twice counts once.
        {"⌘+⌘+A", hk::Combination{0x00, hk::kCommand}},
        {"cmd+⌘+shift+⇧+a", hk::Combination{0x00, cmdShift}},
        // Words of the key table.
        {"⌘+space", hk::Combination{hk::kKeySpace, hk::kCommand}},
        {"⌘+Esc", hk::Combination{hk::kKeyEscape, hk::kCommand}},
        {"⌘+bkspc", hk::Combination{hk::kKeyBackspace, hk::kCommand}},
        {"⌘+/", hk::Combination{0x2C, hk::kCommand}},
        // Every usable glyph the capture writes reads back.
        {"⌘+⎵", hk::Combination{hk::kKeySpace, hk::kCommand}},
        {"⌘+↩", hk::Combination{hk::kKeyReturn, hk::kCommand}},
        {"⌘+←", hk::Combination{hk::kKeyLeft, hk::kCommand}},
        {"⌘+→", hk::Combination{hk::kKeyRight, hk::kCommand}},
        {"⌘+↓", hk::Combination{hk::kKeyDown, hk::kCommand}},
        {"⌘+↑", hk::Combination{hk::kKeyUp, hk::kCommand}},
        {"⌘+⇞", hk::Combination{hk::kKeyPageUp, hk::kCommand}},
        {"⌘+⇟", hk::Combination{hk::kKeyPageDown, hk::kCommand}},
        {"⌘+↖", hk::Combination{hk::kKeyHome, hk::kCommand}},
        {"⌘+↘", hk::Combination{hk::kKeyEnd, hk::kCommand}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hk::parseHotkeyText(c.text), c.expected) << c.text;
    }
}

TEST(TqHotkeyTextTest, EveryLetterAndFunctionKeyInEitherCase) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    std::set<std::uint16_t> codes;
    for (char c : letters) {
        const auto lower = hk::parseHotkeyText(std::string("⌘+") + c);
        // Shifts the letter into the upper-case range: 'c' - 'a' + 'A' is 'C'.
        const auto upper = hk::parseHotkeyText(std::string("⌘+") + char(c - 'a' + 'A'));
        // Fatal, because the lines below dereference both results.
        ASSERT_TRUE(lower && upper) << c;
        EXPECT_EQ(lower->keyCode, upper->keyCode) << c;
        codes.insert(lower->keyCode);
    }
    // The set drops duplicates, so 26 entries mean that no two letters share a key code.
    EXPECT_EQ(codes.size(), 26u);
    // The codes of F1 to F15 in order. They follow no numeric pattern, so each is spelled out:
    // index 0 is F1 with 0x7A, index 14 is F15 with 0x71.
    const std::vector<std::uint16_t> functionCodes = {
        0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64, 0x65, 0x6D, 0x67, 0x6F, 0x69, 0x6B, 0x71};
    for (std::size_t i = 0; i < functionCodes.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(hk::parseHotkeyText("⌘+f" + n)->keyCode, functionCodes[i]) << n;
        EXPECT_EQ(hk::parseHotkeyText("⌘+F" + n)->keyCode, functionCodes[i]) << n;
    }
}

TEST(TqHotkeyTextTest, TextOfAKeyPress) {
    struct Case {
        std::uint16_t key;
        std::uint64_t flags;
        const char* text;
        const char* expected;
        bool valid;
    };
    // The text lists the modifiers in the fixed order ⌘, ⌃, ⌥, ⇧ and then the key, whatever the
    // order of the flags. Shift alone does not make a hotkey valid: Space with Shift reads "⇧+⎵"
    // but is refused, while Option with "a" is accepted. A key with neither a glyph nor a text,
    // such as F1 or Tab here, is left out, so only "⌘" remains. An unknown key code still works
    // when the press carries a text, as "ä" shows.
    const std::vector<Case> cases = {
        {hk::kKeySpace, hk::kFlagCommand, "", "⌘+⎵", true},
        {hk::kKeySpace, hk::kFlagShift, "", "⇧+⎵", false},
        {hk::kKeyF1, hk::kFlagCommand, "", "⌘", false},
        {hk::kKeyShift, hk::kFlagCommand | hk::kFlagShift, "", "⌘+⇧", false},
        // A right-side modifier is a modifier too, never the key.
        {hk::kKeyRightShift, hk::kFlagCommand | hk::kFlagShift, "", "⌘+⇧", false},
        {hk::kKeyRightOption, hk::kFlagOption, "", "⌥", false},
        {0x00, hk::kFlagCommand | hk::kFlagShift, "a", "⌘+⇧+a", true},
        {0x00, hk::kFlagCommand | hk::kFlagControl | hk::kFlagOption | hk::kFlagShift, "a",
         "⌘+⌃+⌥+⇧+a", true},
        {0x00, hk::kFlagOption, "a", "⌥+a", true},
        {0x00, 0, "a", "a", false},
        {hk::kKeyTab, hk::kFlagCommand, "", "⌘", false},
        {hk::kKeyUnknown, hk::kFlagCommand, "", "⌘", false},
        {hk::kKeyUnknown, hk::kFlagCommand, "ä", "⌘+ä", true},
    };
    for (const auto& c : cases) {
        const auto info = hk::hotkeyInfoFromKeyCode(c.key, c.flags, c.text);
        EXPECT_EQ(info.newHotkey, c.expected) << c.expected;
        EXPECT_EQ(info.isValid, c.valid) << c.expected;
    }
}

TEST(TqHotkeyTextTest, CapturedQtPresses) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 sym;
        const char* text;
        const char* expected;
        bool valid;
    };
    // Qt's Control becomes ⌘, Meta becomes ⌃ and Alt becomes ⌥. Pressing Control alone arrives
    // with NoModifier and still reads "⌘", so the pressed key itself has to count as a modifier.
    // With Control held, the A press carries the control character \x01 as its text, yet the
    // result must be the plain letter "a".
    const std::vector<Case> cases = {
        {Qt::Key_A, Qt::ControlModifier, 0x61, "\x01", "⌘+a", true},
        {Qt::Key_A, Qt::ShiftModifier, 0x41, "A", "⇧+a", false},
        {Qt::Key_F1, Qt::ControlModifier, 0xffbe, "", "⌘", false},
        {Qt::Key_Control, Qt::NoModifier, 0xffe3, "", "⌘", false},
        {Qt::Key_Shift, Qt::ControlModifier, 0xffe2, "", "⌘+⇧", false},
        {Qt::Key_Space, Qt::ControlModifier, 0x20, " ", "⌘+⎵", true},
        {Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, 0x77, "", "⌘+⌥+w", true},
        {Qt::Key_Left, Qt::MetaModifier, 0xff51, "", "⌃+←", true},
        {Qt::Key_PageDown, Qt::AltModifier, 0xff56, "", "⌥+⇟", true},
    };
    for (const auto& c : cases) {
        // Two steps as in a real capture: the Qt press becomes a key code, flags and text, and
        // these become the hotkey text.
        const auto key = hk::capturedKey(c.key, c.modifiers, c.sym, QString::fromUtf8(c.text));
        const auto info = hk::hotkeyInfoFromKeyCode(key.keyCode, key.flags, key.text);
        EXPECT_EQ(info.newHotkey, c.expected) << c.expected;
        EXPECT_EQ(info.isValid, c.valid) << c.expected;
        if (info.isValid) {
            // What the capture writes (upper-cased) registers.
            EXPECT_TRUE(
                hk::parseHotkeyText(QString::fromStdString(info.newHotkey).toUpper().toStdString()))
                << c.expected;
        }
    }
}

TEST(TqHotkeyManagerTest, IdentifiersAreUsedByEveryAttemptButNotByTextsWithoutAKey) {
    ManagerFixture f;
    f.state->refusedKeys.insert(0x0D);  // w
    // A text without a key fails before an identifier is taken, so the next one is still 1.
    EXPECT_EQ(f.manager->registerHotKeyWithString("⌘+⇧", nullptr, [] {}), nullptr);
    EXPECT_EQ(f.manager->nextHotKeyId(), 1u);
    // The backend refuses this one, but the attempt has used up identifier 1; the next
    // registration therefore gets 2.
    EXPECT_EQ(f.manager->registerHotKeyWithString("⌘+⌥+W", nullptr, [] {}), nullptr);
    auto second = f.manager->registerHotKeyWithString("⌘+⌥+A", nullptr, [] {});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->keyId(), 2u);
    auto third = f.manager->registerHotKeyWithString("⌘+⌥+B", nullptr, [] {});
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->keyId(), 3u);
    EXPECT_EQ(f.manager->hotkeys().size(), 2u);
    ASSERT_EQ(f.state->grabs.size(), 2u);
    // The first recorded grab belongs to A, as the refused W left none. The extra parentheses keep
    // the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(f.state->grabs[0].second, (hk::Combination{0x00, hk::kCommand | hk::kOption}));
}

TEST(TqHotkeyManagerTest, PressesRunTheActionUntilUnregistered) {
    ManagerFixture f;
    int runs = 0;
    auto hotKey = f.manager->registerHotKeyWithString("⌘+⌥+A", nullptr, [&] { ++runs; });
    ASSERT_NE(hotKey, nullptr);
    f.backend->press(hotKey->keyId());
    // No hotkey has this identifier, so the press must be ignored and runs stays at 1.
    f.backend->press(99);
    EXPECT_EQ(runs, 1);

    f.manager->unregisterHotKey(hotKey);
    EXPECT_FALSE(hotKey->isRegistered());
    EXPECT_TRUE(f.manager->hotkeys().empty());
    EXPECT_EQ(f.state->ungrabs, std::vector<std::uint32_t>{hotKey->keyId()});
    // Covers a press that arrives after the release: the test still holds hotKey and its
    // identifier, but the action must not run again.
    f.manager->dispatchHotKey(hotKey->keyId());
    EXPECT_EQ(runs, 1);
}

TEST(TqHotkeyManagerTest, AGoneTargetRunsNothing) {
    ManagerFixture f;
    int runs = 0;
    auto target = std::make_unique<QObject>();
    auto hotKey = f.manager->registerHotKeyWithString("⌘+⌥+A", target.get(), [&] { ++runs; });
    ASSERT_NE(hotKey, nullptr);
    // With the target alive the action runs, which brings runs to 1. The second dispatch comes
    // after the target's deletion and must leave it there, although the hotkey was never
    // unregistered.
    f.manager->dispatchHotKey(hotKey->keyId());
    target.reset();
    f.manager->dispatchHotKey(hotKey->keyId());
    EXPECT_EQ(runs, 1);
}
