#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "UI/Platform/TqHotkeyManager.h"
#include "uisupport/TqUiTestLoop.h"

// The hot keys against the X display of the test rig: real grabs on the
// root window, presses typed by xdotool, and a second X client that holds a
// combination of its own.

namespace {

// Another program on the same display.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        symbols_ = xcb_key_symbols_alloc(connection_);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    // Grabs Ctrl+Alt and the key of `symbol`; false when someone holds it.
    bool grabCtrlAlt(xcb_keysym_t symbol) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, symbol);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        auto cookie =
            xcb_grab_key_checked(connection_, 0, root_, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, code,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        const bool granted = error == nullptr;
        std::free(error);
        return granted;
    }

private:
    xcb_connection_t* connection_;
    xcb_key_symbols_t* symbols_ = nullptr;
    xcb_window_t root_ = 0;
};

bool typeKeys(const QString& keys) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

}  // namespace

TEST(TqHotkeyGrabTest, TheShowAndHideDefaultRunsOncePerPress) {
    TqHotkeyManager manager(TqHotkeyBackend::desktop());
    int runs = 0;
    auto hotKey = manager.registerHotKeyWithString("⌘+⌥+W", nullptr, [&] { ++runs; });
    ASSERT_NE(hotKey, nullptr);
    // While we hold it, nobody else can take it.
    EXPECT_FALSE(OtherClient().grabCtrlAlt('w'));

    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+w")));
    ASSERT_TRUE(tqUiRunUntil([&] { return runs > 0; }));
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(runs, 1);

    // The same press with Num Lock on still arrives.
    ASSERT_TRUE(typeKeys(QStringLiteral("Num_Lock")));
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+w")));
    ASSERT_TRUE(typeKeys(QStringLiteral("Num_Lock")));
    EXPECT_TRUE(tqUiRunUntil([&] { return runs == 2; }));

    manager.unregisterHotKey(hotKey);
    tqUiDrain();
    EXPECT_TRUE(OtherClient().grabCtrlAlt('w'));
}

TEST(TqHotkeyGrabTest, ACombinationAnotherClientHoldsIsRefusedAndThePreviousStays) {
    TqHotkeyManager manager(TqHotkeyBackend::desktop());
    OtherClient other;
    ASSERT_TRUE(other.grabCtrlAlt('a'));

    int runs = 0;
    auto previous = manager.registerHotKeyWithString("⌘+⌥+W", nullptr, [&] { ++runs; });
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(manager.registerHotKeyWithString("⌘+⌥+A", nullptr, [] {}), nullptr);
    EXPECT_EQ(manager.hotkeys().size(), 1u);
    EXPECT_TRUE(previous->isRegistered());

    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+w")));
    EXPECT_TRUE(tqUiRunUntil([&] { return runs == 1; }));
    manager.unregisterHotKey(previous);
}
