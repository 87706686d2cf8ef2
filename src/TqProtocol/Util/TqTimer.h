#pragma once

#include <memory>

#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"

// A one-shot or repeating timer that runs a block on a queue, on the shared
// clock. start(), invalidate() and resetTimeout() belong to the thread that
// owns the timer. Destroying the timer cancels it.
class TqTimer {
public:
    // Stores the values; does not start.
    TqTimer(double timeout, bool repeat, TqTask completion, std::shared_ptr<TqExecutor> queue);
    ~TqTimer();
    TqTimer(const TqTimer&) = delete;
    TqTimer& operator=(const TqTimer&) = delete;

    // Schedules the first firing `timeout` seconds from now (dropping a
    // schedule still pending); a repeating timer then fires every `timeout`
    // seconds until invalidated, a one-shot one becomes idle after firing.
    void start();
    // Cancels the schedule; the timer can be started again.
    void invalidate();
    // invalidate(), the new timeout, start().
    void resetTimeout(double timeout);

    bool isScheduled() const;
    double timeout() const;
    bool repeat() const;
    TqTask completion() const;
    void setCompletion(TqTask completion);
    void setQueue(std::shared_ptr<TqExecutor> queue);

private:
    struct State;
    std::shared_ptr<State> state_;
};
