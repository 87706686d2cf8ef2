#pragma once

#include <functional>
#include <utility>

// Keeps a registration (an observer, a listener) alive; destroying or
// resetting it unregisters. Move-only so that exactly one owner ends it.
class TqSubscription {
public:
    TqSubscription() = default;
    explicit TqSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    TqSubscription(TqSubscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    TqSubscription& operator=(TqSubscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    TqSubscription(const TqSubscription&) = delete;
    TqSubscription& operator=(const TqSubscription&) = delete;
    ~TqSubscription() { reset(); }

    void reset() {
        if (auto cancel = std::exchange(cancel_, {})) {
            cancel();
        }
    }
    explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};
