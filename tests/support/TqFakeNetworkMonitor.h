#pragma once

#include <mutex>

#include "Platform/TqNetworkMonitor.h"

// A network monitor whose status the test sets.
class TqFakeNetworkMonitor final : public TqNetworkMonitor {
public:
    explicit TqFakeNetworkMonitor(TqNetworkStatus initial = {true, false, "eth0"})
        : status_(std::move(initial)) {}

    TqNetworkStatus status() const override {
        std::lock_guard lock(mutex_);
        return status_;
    }

    // Changes the status and tells the observers, on the caller's thread.
    void setStatus(const TqNetworkStatus& status) {
        {
            std::lock_guard lock(mutex_);
            status_ = status;
        }
        notify(status);
    }

private:
    mutable std::mutex mutex_;
    TqNetworkStatus status_;
};
