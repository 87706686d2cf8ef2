/*
 * Checks timers and time readings on a virtual clock that a test steps with advance(), and on a
 * system clock that waits in real time. The virtual tests hand their callbacks to the main-thread
 * executor and drain the shared test loop before reading what the callbacks did. The system tests
 * run callbacks on a serial queue and block on a promise that a callback fulfils, so the results
 * are complete when they are read.
 */
#include "Platform/TqClock.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "support/TqTestMainLoop.h"

using namespace std::chrono_literals;

namespace {

TEST(TqVirtualClockTest, FiresDueTimersInOrderAndKeepsChainsExact) {
    TqScopedVirtualClock clock;
    auto& loop = TqTestMainLoop::shared();
    auto main = TqMainThread::executor();
    const auto start = clock->now();
    std::vector<long> firedAt;  // seconds after start

    // A chain: each firing schedules the next 30 s later, as a heartbeat does.
    std::vector<TqTimerHandle> handles;
    // A named std::function captured by reference can schedule itself again, so beat, handles and
    // firedAt must outlive the last firing.
    std::function<void()> beat = [&] {
        firedAt.push_back(
            std::chrono::duration_cast<std::chrono::seconds>(clock->now() - start).count());
        if (firedAt.size() < 5) {
            // The handle is kept because dropping it would cancel the firing. The size is tested
            // after the push, so the fifth beat schedules nothing.
            handles.push_back(clock->scheduleAfter(30s, main, beat));
        }
    };
    handles.push_back(clock->scheduleAfter(30s, main, beat));

    clock->advance(29s);
    EXPECT_TRUE(firedAt.empty());
    // A single step takes the clock from 29 s to 329 s, past all five firings. Each beat must
    // still see now() at its own due time, or firedAt would hold 329 instead of 30, 60 and so on.
    clock->advance(300s);
    loop.drain();
    EXPECT_EQ(firedAt, (std::vector<long>{30, 60, 90, 120, 150}));
    EXPECT_EQ(clock->now() - start, 329s);
}

TEST(TqVirtualClockTest, CancelledAndDestroyedHandlesNeverFire) {
    TqScopedVirtualClock clock;
    auto main = TqMainThread::executor();
    int fired = 0;
    // The increments 1, 100 and 1000 differ so that the sum tells which callbacks ran: 101 would
    // mean the cancelled one fired too.
    auto kept = clock->scheduleAfter(5s, main, [&] { ++fired; });
    auto cancelled = clock->scheduleAfter(5s, main, [&] { fired += 100; });
    cancelled.cancel();
    {
        auto dropped = clock->scheduleAfter(5s, main, [&] { fired += 1000; });
    }
    // Cancelled and dropped timers leave the count before any time passes.
    EXPECT_EQ(clock->pendingCount(), 1u);
    clock->advance(5s);
    TqTestMainLoop::shared().drain();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(kept.isScheduled());
}

TEST(TqVirtualClockTest, WallTimeMovesWithTheClock) {
    // One minute before the year ends, so the two-minute step lands at 00:01 on 1 January 2027.
    const auto start = std::chrono::sys_days{std::chrono::year{2026} / 12 / 31} + 23h + 59min;
    TqScopedVirtualClock clock(start);
    EXPECT_EQ(clock->wallNow(), start);
    clock->advance(2min);
    EXPECT_EQ(clock->wallNow(), start + 2min);
    // Code that reads through shared() gets the scoped clock's time while that clock is in place.
    EXPECT_EQ(TqClock::shared().wallMillis(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  (start + 2min).time_since_epoch())
                                                  .count());
}

// Threads that read the time (the log writer) hold the shared clock by
// reference while a test's virtual clock ends, and while the process exits.
TEST(TqVirtualClockTest, AClockStaysUsableAfterAnotherReplacesIt) {
    TqClock* replaced = nullptr;
    {
        TqScopedVirtualClock clock(TqClock::WallTime(std::chrono::milliseconds(1700000000123)));
        replaced = &TqClock::shared();
    }
    EXPECT_NE(&TqClock::shared(), replaced);
    // Reads through the pointer after the scope has ended, so the clock object must still exist
    // and keep its last wall time.
    EXPECT_EQ(replaced->wallMillis(), 1700000000123);
}

TEST(TqSystemClockTest, FiresOnTheExecutorAndCancelStopsIt) {
    TqSystemClock clock;
    auto queue = std::make_shared<TqSerialQueue>("clock-test");
    std::promise<bool> fired;
    auto handle = clock.scheduleAfter(5ms, queue, [&] { fired.set_value(queue->isCurrent()); });
    EXPECT_TRUE(fired.get_future().get());

    std::atomic<int> late{0};
    auto cancelled = clock.scheduleAfter(20ms, queue, [&] { ++late; });
    cancelled.cancel();
    // The marker is due 20 ms after the cancelled timer on the same queue, so once it has run, the
    // cancelled one has had its chance.
    std::promise<void> after;
    auto marker = clock.scheduleAfter(40ms, queue, [&] { after.set_value(); });
    after.get_future().wait();
    EXPECT_EQ(late, 0);
}

// A busy connection schedules and cancels a time-out per request: what a
// cancelled firing holds goes at once, and however many wait cancelled
// (the clock rebuilds its heap without them), the live ones fire in order.
TEST(TqSystemClockTest, ManyCancelledFiringsLetGoAtOnceAndLeaveTheOthersInOrder) {
    TqSystemClock clock;
    auto queue = std::make_shared<TqSerialQueue>("clock-test");
    auto held = std::make_shared<int>(0);
    std::vector<TqTimerHandle> live;
    std::vector<int> order;
    std::promise<void> last;
    for (int i = 0; i < 1000; ++i) {
        // Each capture copies held, so the count would reach 1001 if cancelled firings kept
        // theirs. The one-hour delay rules out a normal firing as the reason for the release.
        auto cancelled = clock.scheduleAfter(1h, queue, [held] {});
        if (i % 100 == 0) {
            const int n = i / 100;
            // For i = 0, 100, ... 900, n runs from 0 to 9 and the delays are 5, 8, ... 32 ms.
            live.push_back(clock.scheduleAfter(std::chrono::milliseconds(5 + 3 * n), queue,
                                               [&order, &last, n] {
                                                   order.push_back(n);
                                                   if (n == 9) {
                                                       last.set_value();
                                                   }
                                               }));
        }
        cancelled.cancel();
    }
    EXPECT_EQ(held.use_count(), 1);
    last.get_future().wait();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
