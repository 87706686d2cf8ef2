#include "Platform/TqUseGate.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// The gates this thread is using now, innermost last.
thread_local std::vector<const TqUseGate*> t_inUse;

}  // namespace

TqUseGate::Use::~Use() {
    if (gate_) {
        gate_->leave();
    }
}

TqUseGate::Use TqUseGate::enter() {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return {};
    }
    ++uses_;
    t_inUse.push_back(this);
    return Use(this);
}

void TqUseGate::leave() {
    if (auto it = std::find(t_inUse.rbegin(), t_inUse.rend(), this); it != t_inUse.rend()) {
        t_inUse.erase(std::next(it).base());
    }
    // Notified under the lock: once close() sees the count, the gate may go.
    std::lock_guard lock(mutex_);
    --uses_;
    ended_.notify_all();
}

void TqUseGate::close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    const auto own = std::count(t_inUse.begin(), t_inUse.end(), this);
    ended_.wait(lock, [&] { return uses_ <= own; });
}
