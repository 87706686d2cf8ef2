#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/TqExecutor.h"

// One scheduled firing. Destroying the handle cancels the firing, so a
// callback never outlives the object that keeps its handle; release() lets
// a firing go on unowned.
class TQ_EXPORT TqTimerHandle {
public:
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> fired{false};
        TqTask unschedule;  // set by the clock, called on cancel
    };

    TqTimerHandle() = default;
    explicit TqTimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    TqTimerHandle(TqTimerHandle&&) noexcept = default;
    TqTimerHandle& operator=(TqTimerHandle&& other) noexcept;
    TqTimerHandle(const TqTimerHandle&) = delete;
    TqTimerHandle& operator=(const TqTimerHandle&) = delete;
    ~TqTimerHandle() { cancel(); }

    // Stops a firing that has not started; safe from any thread.
    void cancel();
    // Lets the firing happen without an owner.
    void release() { state_.reset(); }
    bool isScheduled() const { return state_ && !state_->cancelled && !state_->fired; }

private:
    std::shared_ptr<State> state_;
};

// The one source of time. Every time rule (time-outs, resends, heartbeats,
// cache lifetimes, midnight) reads the time and schedules through the shared
// clock, so that tests can run on a virtual clock.
class TQ_EXPORT TqClock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~TqClock();

    // Monotonic time, for delays and time-outs.
    virtual TimePoint now() const = 0;
    // Calendar time, for time stamps, days and midnight.
    virtual WallTime wallNow() const = 0;

    // Posts `task` to `executor` at `due`, unless the handle is cancelled or
    // destroyed first or the executor is gone by then.
    [[nodiscard]] virtual TqTimerHandle scheduleAt(TimePoint due,
                                                   std::weak_ptr<TqExecutor> executor,
                                                   TqTask task) = 0;

    [[nodiscard]] TqTimerHandle scheduleAfter(Duration delay, std::weak_ptr<TqExecutor> executor,
                                              TqTask task) {
        return scheduleAt(now() + delay, std::move(executor), std::move(task));
    }

    // Milliseconds since 1970, the unit of every model and packet.
    std::int64_t wallMillis() const;

    // The installed clock. The reference stays valid for the life of the
    // process: a clock once installed is never destroyed, since another
    // thread may be reading it when the next one is installed.
    static TqClock& shared();
    // Replaces the shared clock; answers the one it replaced.
    static std::shared_ptr<TqClock> install(std::shared_ptr<TqClock> clock);

protected:
    // Wraps a task so that it runs only while its handle still wants it.
    static TqTask guarded(const std::shared_ptr<TqTimerHandle::State>& state, TqTask task);
};

// Real time: one thread of its own waits for the earliest firing and posts
// each to its executor.
class TQ_EXPORT TqSystemClock final : public TqClock {
public:
    TqSystemClock();
    ~TqSystemClock() override;

    TimePoint now() const override;
    WallTime wallNow() const override;
    [[nodiscard]] TqTimerHandle scheduleAt(TimePoint due, std::weak_ptr<TqExecutor> executor,
                                           TqTask task) override;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Time that moves only when a test says so. advance() fires every timer that
// falls due, in order of due time, and waits after each firing until the work
// it started has settled, so chains of timers keep their exact spacing.
class TQ_EXPORT TqVirtualClock final : public TqClock {
public:
    // The wall time starts at `wallStart`; the monotonic time at an arbitrary origin.
    explicit TqVirtualClock(WallTime wallStart = std::chrono::system_clock::now());
    ~TqVirtualClock() override;

    TimePoint now() const override;
    WallTime wallNow() const override;
    [[nodiscard]] TqTimerHandle scheduleAt(TimePoint due, std::weak_ptr<TqExecutor> executor,
                                           TqTask task) override;

    void advance(Duration by);
    void setWallTime(WallTime wall);
    // Number of firings still scheduled.
    std::size_t pendingCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Installs a virtual clock for the life of a test scope, with the
// executors counting their tasks meanwhile (TqExecutor::waitForIdle).
class TQ_EXPORT TqScopedVirtualClock {
public:
    explicit TqScopedVirtualClock(TqClock::WallTime wallStart = std::chrono::system_clock::now());
    ~TqScopedVirtualClock();
    TqScopedVirtualClock(const TqScopedVirtualClock&) = delete;
    TqScopedVirtualClock& operator=(const TqScopedVirtualClock&) = delete;

    TqVirtualClock& operator*() const { return *clock_; }
    TqVirtualClock* operator->() const { return clock_.get(); }

private:
    std::shared_ptr<TqVirtualClock> clock_;
    std::shared_ptr<TqClock> previous_;
};
