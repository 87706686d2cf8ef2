#include "TqProtocol/Util/TqTimer.h"

#include <mutex>

struct TqTimer::State : std::enable_shared_from_this<State> {
    mutable std::mutex mutex;
    double timeout = 0;
    bool repeat = false;
    TqTask completion;
    std::shared_ptr<TqExecutor> queue;
    TqTimerHandle handle;
    TqClock::TimePoint due{};
    std::uint64_t generation = 0;  // bumped by every start and invalidate

    TqClock::Duration period() const {
        return std::chrono::duration_cast<TqClock::Duration>(
            std::chrono::duration<double>(timeout > 0 ? timeout : 0));
    }

    // Called with the mutex held.
    void schedule() {
        handle = TqClock::shared().scheduleAt(due, queue,
                                              [weak = weak_from_this(), generation = generation] {
                                                  if (auto self = weak.lock()) {
                                                      self->fire(generation);
                                                  }
                                              });
    }

    void fire(std::uint64_t firedGeneration) {
        TqTask block;
        {
            std::lock_guard lock(mutex);
            if (firedGeneration != generation) {
                return;
            }
            block = completion;
            if (repeat) {
                // Counted from the previous due time, so firings do not drift.
                due += period();
                schedule();
            } else {
                ++generation;
                handle.release();
            }
        }
        if (block) {
            block();
        }
    }
};

TqTimer::TqTimer(double timeout, bool repeat, TqTask completion, std::shared_ptr<TqExecutor> queue)
    : state_(std::make_shared<State>()) {
    state_->timeout = timeout;
    state_->repeat = repeat;
    state_->completion = std::move(completion);
    state_->queue = std::move(queue);
}

TqTimer::~TqTimer() { invalidate(); }

void TqTimer::start() {
    std::lock_guard lock(state_->mutex);
    state_->handle.cancel();
    ++state_->generation;
    if (!state_->queue) {
        return;
    }
    state_->due = TqClock::shared().now() + state_->period();
    state_->schedule();
}

void TqTimer::invalidate() {
    std::lock_guard lock(state_->mutex);
    ++state_->generation;
    state_->handle.cancel();
}

void TqTimer::resetTimeout(double timeout) {
    invalidate();
    {
        std::lock_guard lock(state_->mutex);
        state_->timeout = timeout;
    }
    start();
}

bool TqTimer::isScheduled() const {
    std::lock_guard lock(state_->mutex);
    return state_->handle.isScheduled();
}

double TqTimer::timeout() const {
    std::lock_guard lock(state_->mutex);
    return state_->timeout;
}

bool TqTimer::repeat() const {
    std::lock_guard lock(state_->mutex);
    return state_->repeat;
}

TqTask TqTimer::completion() const {
    std::lock_guard lock(state_->mutex);
    return state_->completion;
}

void TqTimer::setCompletion(TqTask completion) {
    std::lock_guard lock(state_->mutex);
    state_->completion = std::move(completion);
}

void TqTimer::setQueue(std::shared_ptr<TqExecutor> queue) {
    std::lock_guard lock(state_->mutex);
    state_->queue = std::move(queue);
}
