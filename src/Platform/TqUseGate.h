#pragma once

#include <condition_variable>
#include <mutex>
#include <utility>

#include "Platform/TqExport.h"

// Lets work on other threads use something until its owner shuts it: a
// use holds the gate open; close() refuses every later use and waits for
// the ones under way, except those of the closing thread itself (a use
// that ends up closing its own gate would otherwise wait for ever).
class TQ_EXPORT TqUseGate {
public:
    class TQ_EXPORT Use {
    public:
        Use() = default;
        Use(Use&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Use& operator=(Use&&) = delete;
        ~Use();
        explicit operator bool() const { return gate_ != nullptr; }

    private:
        friend class TqUseGate;
        explicit Use(TqUseGate* gate) : gate_(gate) {}
        TqUseGate* gate_ = nullptr;
    };

    TqUseGate() = default;
    TqUseGate(const TqUseGate&) = delete;
    TqUseGate& operator=(const TqUseGate&) = delete;

    // Empty once closed.
    Use enter();
    // Idempotent; returns once no other thread uses the gate.
    void close();

private:
    void leave();

    std::mutex mutex_;
    std::condition_variable ended_;
    int uses_ = 0;
    bool closed_ = false;
};
