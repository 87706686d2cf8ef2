#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "UI/Platform/TqHotkeyKeys.h"

// Where global hot keys are taken from the desktop. desktop() answers the
// X display's (the key grabbed on the root window, also with Caps Lock and
// Num Lock held) or, without an X connection (a Wayland session, an
// offscreen run), one that refuses every registration and logs why once.
// A grab takes the combination away from every other program while the
// client runs. Main thread only.
class TqHotkeyBackend {
public:
    using Pressed = std::function<void(std::uint32_t id)>;

    virtual ~TqHotkeyBackend() = default;

    // Takes the combination under `id`; false when the desktop refuses it
    // (another client holds it, or the key has no code on this keyboard).
    virtual bool grab(std::uint32_t id, tq::hotkey::Combination combination) = 0;
    virtual void ungrab(std::uint32_t id) = 0;

    // Told of every press of a grabbed combination.
    void setPressed(Pressed pressed) { pressed_ = std::move(pressed); }

    static std::unique_ptr<TqHotkeyBackend> desktop();

protected:
    void notifyPressed(std::uint32_t id) const {
        if (pressed_) {
            pressed_(id);
        }
    }

private:
    Pressed pressed_;
};

// One registered hot key: its identifier, combination and what a press
// calls. The action runs only while its target lives (a null target: always).
class TqHotKey {
public:
    TqHotKey(std::uint32_t keyId, std::uint32_t keyCode, std::uint32_t modifiers, QObject* target,
             std::function<void()> action);

    std::uint32_t keyId() const { return keyId_; }
    std::uint32_t keyCode() const { return keyCode_; }
    std::uint32_t modifiers() const { return modifiers_; }
    // Registered with the desktop (false once unregistered).
    bool isRegistered() const { return registered_; }

    void invoke() const;

private:
    friend class TqHotkeyManager;

    std::uint32_t keyId_;
    std::uint32_t keyCode_;
    std::uint32_t modifiers_;
    QPointer<QObject> target_;
    bool hadTarget_;
    std::function<void()> action_;
    bool registered_ = true;
};

// The one registry of global hot keys: registers a combination (from a
// hot-key text or a key number and modifier bits) with the backend and
// calls its action when it is pressed. Identifiers start at 1 and are used
// up by every registration attempt, refused ones included; a text that
// names no key uses none. Main thread only.
class TqHotkeyManager {
public:
    // The process's manager, over TqHotkeyBackend::desktop(); made on the
    // first call.
    static TqHotkeyManager& sharedHotKeyManager();

    explicit TqHotkeyManager(std::unique_ptr<TqHotkeyBackend> backend);
    ~TqHotkeyManager();
    TqHotkeyManager(const TqHotkeyManager&) = delete;
    TqHotkeyManager& operator=(const TqHotkeyManager&) = delete;

    // The registered hot key, or null (no key named, or refused).
    std::shared_ptr<TqHotKey> registerHotKeyWithString(const std::string& text, QObject* target,
                                                       std::function<void()> action);
    std::shared_ptr<TqHotKey> registerHotKeyWithKeyCode(std::uint32_t keyCode,
                                                        std::uint32_t modifiers, QObject* target,
                                                        std::function<void()> action);
    void unregisterHotKey(const std::shared_ptr<TqHotKey>& hotKey);

    // A press of the hot key registered under `id`; nothing for another id.
    void dispatchHotKey(std::uint64_t id);

    std::uint32_t nextHotKeyId() const { return nextHotKeyId_; }
    const std::map<std::uint32_t, std::shared_ptr<TqHotKey>>& hotkeys() const { return hotkeys_; }

private:
    std::unique_ptr<TqHotkeyBackend> backend_;
    std::map<std::uint32_t, std::shared_ptr<TqHotKey>> hotkeys_;
    std::uint32_t nextHotKeyId_ = 1;
};
