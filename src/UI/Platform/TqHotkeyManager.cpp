/*
 * Registers global hot keys with the X server and runs an action when one is pressed. A
 * registration turns a text or key number into a combination, takes an identifier and asks the
 * backend to grab the keys; what is accepted is kept under that identifier. A press travels the
 * other way: the X11 backend's event filter matches the native event to an identifier and calls
 * the callback the manager installed, and the manager looks up the hot key and invokes it. The X11
 * backend and the manager each keep a map by the same identifiers, so the two have to change
 * together.
 */
#include "UI/Platform/TqHotkeyManager.h"

#include <QtGui/qguiapplication_platform.h>
#include <QtCore/QAbstractNativeEventFilter>
#include <QtGui/QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "TqProtocol/Util/QrLog.h"
#include "UI/Platform/TqApplicationObjects.h"

namespace tq::hotkey {
namespace {

// The key symbol of each key number a hot-key text can name.
xcb_keysym_t keysymOf(std::uint16_t keyCode) {
    // Built once, on the first call; later calls only search it. The named keys are written last,
    // so they win over a one-character name with the same number.
    static const std::map<std::uint16_t, xcb_keysym_t> table = [] {
        std::map<std::uint16_t, xcb_keysym_t> t;
        for (const auto& [name, code] : keyNameTable()) {
            if (name.size() == 1) {
                // Letters, digits and punctuation: their Latin-1 symbol.
                t[code] = static_cast<unsigned char>(name[0]);
            }
        }
        // F1 to F15 (0xffbe on).
        for (int i = 1; i <= 15; ++i) {
            // F1 is 0xffbe and F15 is 0xffbe + 14 = 0xffcc. at() throws when a name is missing, so
            // the name table has to keep "f1" to "f15".
            t[keyNameTable().at("f" + std::to_string(i))] = 0xffbe + static_cast<unsigned>(i - 1);
        }
        t[kKeyEscape] = 0xff1b;
        t[kKeySpace] = 0x20;
        t[kKeyReturn] = 0xff0d;
        t[kKeyTab] = 0xff09;
        t[kKeyBackspace] = 0xff08;
        t[kKeyHome] = 0xff50;
        t[kKeyLeft] = 0xff51;
        t[kKeyUp] = 0xff52;
        t[kKeyRight] = 0xff53;
        t[kKeyDown] = 0xff54;
        t[kKeyPageUp] = 0xff55;
        t[kKeyPageDown] = 0xff56;
        t[kKeyEnd] = 0xff57;
        return t;
    }();
    // A number without an entry gives XCB_NO_SYMBOL, which grab() turns into a refusal.
    auto found = table.find(keyCode);
    return found == table.end() ? XCB_NO_SYMBOL : found->second;
}

// Maps modifier bits to X state bits; kCommand becomes Control, while kControl becomes Mod4.
// kCommand with kShift gives 4 | 1 = 5, and unknown bits are dropped. A modifier added here must
// also enter the mask in nativeEventFilter(), or its presses would never match.
std::uint16_t xModifiers(std::uint32_t modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & kCommand) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & kShift) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & kOption) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & kControl) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

// Refuses every registration: there is no X display to grab keys on.
class TqNullHotkeyBackend final : public TqHotkeyBackend {
public:
    bool grab(std::uint32_t, Combination) override {
        if (!logged_) {
            logged_ = true;
            TQLOG_WARN(
                "global hot keys need an X display; this session has none (Wayland or "
                "offscreen), so none is registered");
        }
        return false;
    }
    // No grab succeeded here, so there is nothing to give back.
    void ungrab(std::uint32_t) override {}

private:
    bool logged_ = false;
};

// Grabs on every root window of the application's X connection, reads the
// presses from the Qt event stream before Qt sees them.
class TqX11HotkeyBackend final : public TqHotkeyBackend, public QAbstractNativeEventFilter {
public:
    // The connection is borrowed and has to outlive this object; the symbol table is owned and
    // freed by the destructor.
    explicit TqX11HotkeyBackend(xcb_connection_t* connection)
        : connection_(connection), symbols_(xcb_key_symbols_alloc(connection)) {
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem;
             xcb_screen_next(&it)) {
            roots_.push_back(it.data->root);
        }
        // Needs symbols_, and must be known before the first grab, because lockVariants() builds
        // on it.
        numLockMask_ = modifierMaskOf(0xff7f /* Num_Lock */);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // The filter goes first, so that no event reaches an object being taken down. The application
    // object may already be gone, hence the null test.
    ~TqX11HotkeyBackend() override {
        if (auto* app = QCoreApplication::instance()) {
            app->removeNativeEventFilter(this);
        }
        for (const auto& [id, grab] : grabs_) {
            ungrabKey(grab);
        }
        // xcb only buffers the ungrab requests; the flush sends them.
        xcb_flush(connection_);
        xcb_key_symbols_free(symbols_);
    }

    bool grab(std::uint32_t id, Combination combination) override {
        const xcb_keysym_t symbol = keysymOf(combination.keyCode);
        if (symbol == XCB_NO_SYMBOL) {
            TQLOG_WARN("hot key %u: the key %u has no symbol here", id, combination.keyCode);
            return false;
        }
        // The array is allocated by xcb, ends with XCB_NO_SYMBOL and has to be freed on every
        // path. A symbol can sit on several keys; the first one is grabbed.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, symbol);
        if (codes == nullptr || codes[0] == XCB_NO_SYMBOL) {
            std::free(codes);
            TQLOG_WARN("hot key %u: the keyboard has no key for symbol 0x%x", id, symbol);
            return false;
        }
        const Grab wanted{codes[0], xModifiers(combination.modifiers)};
        std::free(codes);

        // Every variant with Caps Lock and Num Lock, so that the hot key
        // works whatever their state; any variant refused refuses the whole.
        std::vector<xcb_void_cookie_t> cookies;
        // All requests go out before any answer is awaited. One screen makes four requests, two
        // screens eight.
        for (std::uint16_t variant : lockVariants()) {
            for (xcb_window_t root : roots_) {
                // The 0 is owner_events: presses are then reported on the root window, which
                // nativeEventFilter() tests for. The asynchronous modes keep keyboard and pointer
                // events flowing during the grab.
                cookies.push_back(xcb_grab_key_checked(connection_, 0, root, wanted.mods | variant,
                                                       wanted.keycode, XCB_GRAB_MODE_ASYNC,
                                                       XCB_GRAB_MODE_ASYNC));
            }
        }
        bool refused = false;
        // No early exit: each cookie's error has to be collected and freed, also after the first
        // refusal.
        for (const auto& cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                refused = true;
                std::free(error);
            }
        }
        if (refused) {
            // Only our own grabs go; another client's stay as they were.
            ungrabKey(wanted);
            xcb_flush(connection_);
            TQLOG_WARN("hot key %u: another program holds the combination", id);
            return false;
        }
        grabs_[id] = wanted;
        return true;
    }

    void ungrab(std::uint32_t id) override {
        auto found = grabs_.find(id);
        if (found == grabs_.end()) {
            return;
        }
        // Copied and erased before the search, so that the entry cannot match itself.
        const Grab gone = found->second;
        grabs_.erase(found);
        // Another registration of the same combination keeps the grab.
        for (const auto& entry : grabs_) {
            const Grab& kept = entry.second;
            if (kept.keycode == gone.keycode && kept.mods == gone.mods) {
                return;
            }
        }
        ungrabKey(gone);
        xcb_flush(connection_);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks events sent with SendEvent, so it is stripped before comparing.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
            return false;
        }
        // Press and release share one layout, so the cast serves both.
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // Grabbed keys are reported on a root window; key events for other windows go on to Qt.
        if (std::find(roots_.begin(), roots_.end(), key->event) == roots_.end()) {
            return false;
        }
        const std::uint16_t relevant =
            XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
        // Drops Caps Lock, Num Lock and the pointer buttons. Control and Shift with Num Lock on
        // Mod2 arrive as 4 + 1 + 16 = 21 and leave 5, the value stored in the grab.
        const std::uint16_t mods = key->state & relevant;
        for (const auto& [id, grab] : grabs_) {
            if (grab.keycode == key->detail && grab.mods == mods) {
                // The release is swallowed as well but notifies no one. Returning right after the
                // call matters: the action may unregister hot keys and so change grabs_ under this
                // loop. When two identifiers share a combination, the lower one is told.
                if (type == XCB_KEY_PRESS) {
                    notifyPressed(id);
                }
                return true;
            }
        }
        return false;
    }

private:
    // mods holds only bits from xModifiers(); lock bits are added when talking to the server.
    struct Grab {
        xcb_keycode_t keycode;
        std::uint16_t mods;
    };

    // With Caps Lock as 2 and Num Lock as 16 this is 0, 2, 16 and 18. Grabbing and ungrabbing
    // share the list, so that no variant stays behind.
    std::array<std::uint16_t, 4> lockVariants() const {
        return {0, XCB_MOD_MASK_LOCK, numLockMask_,
                static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLockMask_)};
    }

    // Only queues the requests; the caller flushes.
    void ungrabKey(const Grab& grab) {
        for (std::uint16_t variant : lockVariants()) {
            for (xcb_window_t root : roots_) {
                xcb_ungrab_key(connection_, grab.keycode, root, grab.mods | variant);
            }
        }
    }

    // The modifier bit a key symbol is mapped to (Num Lock: usually Mod2).
    std::uint16_t modifierMaskOf(xcb_keysym_t symbol) {
        std::uint16_t mask = 0;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, symbol);
        if (codes == nullptr) {
            return XCB_MOD_MASK_2;
        }
        auto cookie = xcb_get_modifier_mapping(connection_);
        if (auto* reply = xcb_get_modifier_mapping_reply(connection_, cookie, nullptr)) {
            const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            // The reply is a flat table of eight rows (Shift, Lock, Control, Mod1 to Mod5), each
            // perModifier wide. With two per row, a key found at index 9 lies in row 4 and gives 1
            // << 4 = 16, which is Mod2.
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t code = map[modifier * perModifier + i];
                    // Code 0 marks an unused slot in the table and is skipped.
                    for (xcb_keycode_t* c = codes; code != 0 && *c != XCB_NO_SYMBOL; ++c) {
                        if (*c == code) {
                            mask |= static_cast<std::uint16_t>(1u << modifier);
                        }
                    }
                }
            }
            std::free(reply);
        }
        std::free(codes);
        // A failed request, or a key bound to no modifier, falls back to Mod2.
        return mask != 0 ? mask : static_cast<std::uint16_t>(XCB_MOD_MASK_2);
    }

    xcb_connection_t* connection_;
    xcb_key_symbols_t* symbols_;
    std::vector<xcb_window_t> roots_;
    std::uint16_t numLockMask_ = XCB_MOD_MASK_2;
    // The grabs in force by identifier; several entries may hold the same combination.
    std::map<std::uint32_t, Grab> grabs_;
};

}  // namespace
}  // namespace tq::hotkey

// Depends on the application object: called before a QGuiApplication exists, it gives the refusing
// backend, even on an X11 desktop.
std::unique_ptr<TqHotkeyBackend> TqHotkeyBackend::desktop() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app != nullptr) {
        if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
            if (xcb_connection_t* connection = x11->connection()) {
                return std::make_unique<tq::hotkey::TqX11HotkeyBackend>(connection);
            }
        }
    }
    return std::make_unique<tq::hotkey::TqNullHotkeyBackend>();
}

// hadTarget_ is kept apart because a QPointer is null both when no target was given and when the
// target has died; invoke() has to tell the two apart.
TqHotKey::TqHotKey(std::uint32_t keyId, std::uint32_t keyCode, std::uint32_t modifiers,
                   QObject* target, std::function<void()> action)
    : keyId_(keyId),
      keyCode_(keyCode),
      modifiers_(modifiers),
      target_(target),
      hadTarget_(target != nullptr),
      action_(std::move(action)) {}

void TqHotKey::invoke() const {
    if ((hadTarget_ && target_.isNull()) || !action_) {
        return;
    }
    action_();
}

TqHotkeyManager& TqHotkeyManager::sharedHotKeyManager() {
    // Lives as long as the application; its grabs end with it, while Qt's
    // X connection is still there.
    return tq::applicationObject<TqHotkeyManager>(
        [] { return std::make_unique<TqHotkeyManager>(TqHotkeyBackend::desktop()); });
}

TqHotkeyManager::TqHotkeyManager(std::unique_ptr<TqHotkeyBackend> backend)
    : backend_(std::move(backend)) {
    // The callback holds a bare this, which works because the manager owns the backend and cannot
    // be copied.
    backend_->setPressed([this](std::uint32_t id) { dispatchHotKey(id); });
}

// Callers may still hold hot keys after this; the cleared flag tells them the grab is gone.
TqHotkeyManager::~TqHotkeyManager() {
    for (const auto& [id, hotKey] : hotkeys_) {
        backend_->ungrab(id);
        hotKey->registered_ = false;
    }
}

std::shared_ptr<TqHotKey> TqHotkeyManager::registerHotKeyWithString(const std::string& text,
                                                                    QObject* target,
                                                                    std::function<void()> action) {
    const auto combination = tq::hotkey::parseHotkeyText(text);
    if (!combination) {
        return nullptr;
    }
    return registerHotKeyWithKeyCode(combination->keyCode, combination->modifiers, target,
                                     std::move(action));
}

std::shared_ptr<TqHotKey> TqHotkeyManager::registerHotKeyWithKeyCode(std::uint32_t keyCode,
                                                                     std::uint32_t modifiers,
                                                                     QObject* target,
                                                                     std::function<void()> action) {
    const std::uint32_t id = nextHotKeyId_++;
    const tq::hotkey::Combination combination{static_cast<std::uint16_t>(keyCode), modifiers};
    // The range test comes first, so a number cut by the cast never reaches the backend: 0x10041
    // would become 0x41, a different key.
    if (keyCode > 0xFFFF || !backend_->grab(id, combination)) {
        return nullptr;
    }
    auto hotKey = std::make_shared<TqHotKey>(id, keyCode, modifiers, target, std::move(action));
    hotkeys_[id] = hotKey;
    return hotKey;
}

void TqHotkeyManager::unregisterHotKey(const std::shared_ptr<TqHotKey>& hotKey) {
    if (!hotKey) {
        return;
    }
    // A second call for the same hot key skips the ungrab, and the erase below finds nothing.
    if (hotKey->registered_) {
        backend_->ungrab(hotKey->keyId_);
        hotKey->registered_ = false;
    }
    hotkeys_.erase(hotKey->keyId_);
}

void TqHotkeyManager::dispatchHotKey(std::uint64_t id) {
    auto found = hotkeys_.find(static_cast<std::uint32_t>(id));
    // Tests the full value because the lookup used the cut one: 0x100000001 would find identifier
    // 1.
    if (found != hotkeys_.end() && id <= 0xFFFFFFFFu) {
        // A copy: the action may unregister it.
        const auto hotKey = found->second;
        hotKey->invoke();
    }
}
