#include "Platform/TqClock.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/TqPlatformLog.h"
#include "Platform/TqThreadName.h"

TqTimerHandle& TqTimerHandle::operator=(TqTimerHandle&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void TqTimerHandle::cancel() {
    if (!state_) {
        return;
    }
    auto state = std::move(state_);
    if (!state->cancelled.exchange(true) && !state->fired && state->unschedule) {
        state->unschedule();
    }
}

// ---------------------------------------------------------------------------

namespace {

// shared() hands out a plain reference that any thread may be using when
// another installs a new clock (a test's virtual clock ending while a
// writer thread reads the time), and threads still read the time while the
// process exits. So every clock ever installed lives until the process
// ends, and so does this registry: it is never destroyed.
struct ClockRegistry {
    std::mutex mutex;
    std::shared_ptr<TqClock> current;
    std::vector<std::shared_ptr<TqClock>> retired;
};

ClockRegistry& registry() {
    static auto* clocks = new ClockRegistry();
    return *clocks;
}

std::atomic<TqClock*> g_clock{nullptr};

}  // namespace

TqClock::~TqClock() = default;

std::int64_t TqClock::wallMillis() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(wallNow().time_since_epoch())
        .count();
}

TqClock& TqClock::shared() {
    if (TqClock* clock = g_clock.load(std::memory_order_acquire)) {
        return *clock;
    }
    ClockRegistry& clocks = registry();
    std::lock_guard lock(clocks.mutex);
    if (!clocks.current) {
        clocks.current = std::make_shared<TqSystemClock>();
        g_clock.store(clocks.current.get(), std::memory_order_release);
    }
    return *clocks.current;
}

std::shared_ptr<TqClock> TqClock::install(std::shared_ptr<TqClock> clock) {
    ClockRegistry& clocks = registry();
    std::lock_guard lock(clocks.mutex);
    auto previous = std::move(clocks.current);
    if (previous &&
        std::find(clocks.retired.begin(), clocks.retired.end(), previous) == clocks.retired.end()) {
        clocks.retired.push_back(previous);
    }
    clocks.current = std::move(clock);
    g_clock.store(clocks.current.get(), std::memory_order_release);
    return previous;
}

TqTask TqClock::guarded(const std::shared_ptr<TqTimerHandle::State>& state, TqTask task) {
    return [state, task = std::move(task)] {
        // Checked on the target executor: a cancel made there before this
        // task ran still wins.
        if (state->cancelled || state->fired.exchange(true)) {
            return;
        }
        task();
    };
}

// ---------------------------------------------------------------------------

// One thread waits for the earliest due time and posts each firing to its
// executor. Scheduling wakes it only when the new firing falls before the
// time it sleeps until; cancelling never does (the firing lets go of its
// task at once and is skipped when it comes up), so that a busy
// connection, which schedules and cancels a time-out for every request,
// costs the clock's thread nothing. Each firing is one allocation, kept in
// a binary heap of pending firings.
struct TqSystemClock::Impl {
    struct Firing : TqTimerHandle::State {
        std::weak_ptr<TqExecutor> executor;
        TqTask task;
        TimePoint due;
        std::uint64_t id = 0;  // equal times keep their order
        bool queued = true;    // still in the heap; under the mutex
        bool counted = false;  // in cancelledInHeap; under the mutex
    };
    using FiringPtr = std::shared_ptr<Firing>;

    // The heap's order: the earliest firing first.
    static bool later(const FiringPtr& a, const FiringPtr& b) {
        return a->due != b->due ? a->due > b->due : a->id > b->id;
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<FiringPtr> heap;
    std::size_t cancelledInHeap = 0;
    std::uint64_t nextId = 0;
    bool stopping = false;
    // What the thread sleeps until; the earliest time while it is awake
    // (it looks at the heap again before it sleeps).
    TimePoint sleepsUntil = TimePoint::min();
    std::thread thread;

    FiringPtr popLocked() {
        std::pop_heap(heap.begin(), heap.end(), later);
        FiringPtr firing = std::move(heap.back());
        heap.pop_back();
        firing->queued = false;
        return firing;
    }

    void run() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            while (!heap.empty() && heap.front()->cancelled) {
                if (popLocked()->counted) {
                    --cancelledInHeap;
                }
            }
            if (heap.empty()) {
                sleepsUntil = TimePoint::max();
                wake.wait(lock);
                sleepsUntil = TimePoint::min();
                continue;
            }
            // A copy: the firing may go while the thread waits.
            const TimePoint due = heap.front()->due;
            if (due > std::chrono::steady_clock::now()) {
                sleepsUntil = due;
                wake.wait_until(lock, due);
                sleepsUntil = TimePoint::min();
                continue;
            }
            FiringPtr firing = popLocked();
            TqTask task = std::move(firing->task);
            lock.unlock();
            if (!firing->cancelled) {
                if (auto target = firing->executor.lock()) {
                    target->post(guarded(firing, std::move(task)));
                }
            }
            // What the task holds goes outside the lock.
            task = nullptr;
            firing.reset();
            lock.lock();
        }
    }

    void cancel(Firing& firing) {
        TqTask gone;
        std::lock_guard lock(mutex);
        gone = std::move(firing.task);
        if (!firing.queued) {
            return;
        }
        firing.counted = true;
        // Cancelled firings wait in the heap for their time; when they are
        // most of it, it is rebuilt without them.
        if (++cancelledInHeap > 64 && cancelledInHeap * 2 > heap.size()) {
            std::erase_if(heap, [](const FiringPtr& f) {
                if (f->cancelled) {
                    f->queued = false;
                    return true;
                }
                return false;
            });
            std::make_heap(heap.begin(), heap.end(), later);
            cancelledInHeap = 0;
        }
    }
};

TqSystemClock::TqSystemClock() : impl_(std::make_shared<Impl>()) {
    impl_->thread = std::thread([impl = impl_.get()] {
        tq::setCurrentThreadName("TqClock");
        impl->run();
    });
}

TqSystemClock::~TqSystemClock() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        impl_->thread.detach();
        return;
    }
    impl_->thread.join();
}

TqClock::TimePoint TqSystemClock::now() const { return std::chrono::steady_clock::now(); }

TqClock::WallTime TqSystemClock::wallNow() const { return std::chrono::system_clock::now(); }

TqTimerHandle TqSystemClock::scheduleAt(TimePoint due, std::weak_ptr<TqExecutor> executor,
                                        TqTask task) {
    auto firing = std::make_shared<Impl::Firing>();
    firing->executor = std::move(executor);
    firing->task = std::move(task);
    firing->due = due;
    // Drops the firing's task (and what it holds) now, not at its due time.
    firing->unschedule = [weak = std::weak_ptr<Impl>(impl_), raw = firing.get()] {
        if (auto impl = weak.lock()) {
            impl->cancel(*raw);
        }
    };
    bool earliest = false;
    {
        std::lock_guard lock(impl_->mutex);
        firing->id = impl_->nextId++;
        impl_->heap.push_back(firing);
        std::push_heap(impl_->heap.begin(), impl_->heap.end(), Impl::later);
        earliest = due < impl_->sleepsUntil;
    }
    if (earliest) {
        impl_->wake.notify_one();
    }
    return TqTimerHandle(std::move(firing));
}

// ---------------------------------------------------------------------------

struct TqVirtualClock::Impl {
    struct Entry {
        std::shared_ptr<TqTimerHandle::State> state;
        std::weak_ptr<TqExecutor> executor;
        TqTask task;
    };

    mutable std::mutex mutex;
    TimePoint now{std::chrono::hours(24)};
    WallTime wall;
    std::multimap<TimePoint, Entry> entries;  // equal times keep their scheduling order
};

TqVirtualClock::TqVirtualClock(WallTime wallStart) : impl_(std::make_unique<Impl>()) {
    impl_->wall = wallStart;
}

TqVirtualClock::~TqVirtualClock() = default;

TqClock::TimePoint TqVirtualClock::now() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->now;
}

TqClock::WallTime TqVirtualClock::wallNow() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->wall;
}

TqTimerHandle TqVirtualClock::scheduleAt(TimePoint due, std::weak_ptr<TqExecutor> executor,
                                         TqTask task) {
    auto state = std::make_shared<TqTimerHandle::State>();
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->entries.emplace(
        due, Impl::Entry{state, std::move(executor), guarded(state, std::move(task))});
    (void)it;
    // Cancelled entries are skipped and dropped when advance() reaches them.
    return TqTimerHandle(std::move(state));
}

void TqVirtualClock::advance(Duration by) {
    constexpr auto kSettle = std::chrono::seconds(10);
    TimePoint target;
    {
        std::lock_guard lock(impl_->mutex);
        target = impl_->now + by;
    }
    for (;;) {
        if (!TqExecutor::waitForIdle(kSettle)) {
            tq::platformLog(tq::kLogWarning, __FILE__, __LINE__, __func__,
                            "virtual clock: work did not settle; moving on");
        }
        Impl::Entry entry;
        {
            std::lock_guard lock(impl_->mutex);
            auto it = impl_->entries.begin();
            while (it != impl_->entries.end() && it->second.state->cancelled) {
                it = impl_->entries.erase(it);
            }
            if (it == impl_->entries.end() || it->first > target) {
                impl_->wall += target - impl_->now;
                impl_->now = target;
                break;
            }
            impl_->wall += it->first - impl_->now;
            impl_->now = it->first;
            entry = std::move(it->second);
            impl_->entries.erase(it);
        }
        if (auto executor = entry.executor.lock()) {
            executor->post(std::move(entry.task));
        }
    }
    TqExecutor::waitForIdle(kSettle);
}

void TqVirtualClock::setWallTime(WallTime wall) {
    std::lock_guard lock(impl_->mutex);
    impl_->wall = wall;
}

std::size_t TqVirtualClock::pendingCount() const {
    std::lock_guard lock(impl_->mutex);
    std::size_t count = 0;
    for (const auto& [due, entry] : impl_->entries) {
        count += entry.state->cancelled ? 0 : 1;
    }
    return count;
}

// ---------------------------------------------------------------------------

// While a virtual clock is in use, executors count their tasks, so that
// advance() can wait until the work a firing started has settled.
TqScopedVirtualClock::TqScopedVirtualClock(TqClock::WallTime wallStart)
    : clock_(std::make_shared<TqVirtualClock>(wallStart)), previous_(TqClock::install(clock_)) {
    TqExecutor::setCountingTasks(true);
}

TqScopedVirtualClock::~TqScopedVirtualClock() {
    TqClock::install(std::move(previous_));
    TqExecutor::setCountingTasks(false);
}
