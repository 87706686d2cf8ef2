#include "TqProtocol/Util/TqTimer.h"

#include <gtest/gtest.h>

#include <vector>

#include "TqProtocol/Util/TqQueue.h"
#include "support/TqTestMainLoop.h"

using namespace std::chrono_literals;

namespace {

class TqTimerTest : public ::testing::Test {
protected:
    // Seconds since the test started, at each firing.
    std::function<void()> recorder() {
        return [this] { firings.push_back(elapsed()); };
    }
    double elapsed() const { return std::chrono::duration<double>(clock->now() - start).count(); }

    TqScopedVirtualClock clock;
    TqClock::TimePoint start = clock->now();
    std::shared_ptr<TqExecutor> main = TqQueue::mainQueue().nativeQueue();
    std::vector<double> firings;
};

TEST_F(TqTimerTest, OneShotFiresOnceAfterItsTimeoutAndBecomesIdle) {
    TqTimer timer(5, false, recorder(), main);
    EXPECT_FALSE(timer.isScheduled());
    timer.start();
    EXPECT_TRUE(timer.isScheduled());
    clock->advance(4999ms);
    EXPECT_TRUE(firings.empty());
    clock->advance(60s);
    EXPECT_EQ(firings, (std::vector<double>{5}));
    EXPECT_FALSE(timer.isScheduled());
}

TEST_F(TqTimerTest, RepeatingFiresEverySecondUntilInvalidated) {
    TqTimer timer(1, true, recorder(), main);
    timer.start();
    clock->advance(3500ms);
    EXPECT_EQ(firings, (std::vector<double>{1, 2, 3}));
    timer.invalidate();
    clock->advance(10s);
    EXPECT_EQ(firings.size(), 3u);
    // It can be started again.
    timer.start();
    clock->advance(1s);
    EXPECT_EQ(firings.size(), 4u);
}

TEST_F(TqTimerTest, InvalidateFromItsOwnBlockStopsARepeatingTimer) {
    std::unique_ptr<TqTimer> timer;
    timer = std::make_unique<TqTimer>(
        1, true,
        [&] {
            firings.push_back(elapsed());
            if (firings.size() == 2) {
                timer->invalidate();
            }
        },
        main);
    timer->start();
    clock->advance(10s);
    EXPECT_EQ(firings, (std::vector<double>{1, 2}));
}

TEST_F(TqTimerTest, ResetTimeoutCountsTheNewTimeoutFromTheCall) {
    TqTimer timer(5, false, recorder(), main);
    timer.start();
    clock->advance(3s);
    timer.resetTimeout(10);
    clock->advance(9s);
    EXPECT_TRUE(firings.empty());
    clock->advance(1s);
    EXPECT_EQ(firings, (std::vector<double>{13}));
    EXPECT_EQ(timer.timeout(), 10);
}

TEST_F(TqTimerTest, SecondStartLeavesExactlyOneScheduleFromTheSecondStart) {
    TqTimer timer(5, false, recorder(), main);
    timer.start();
    clock->advance(2s);
    timer.start();
    clock->advance(20s);
    EXPECT_EQ(firings, (std::vector<double>{7}));
    EXPECT_EQ(clock->pendingCount(), 0u);
}

TEST_F(TqTimerTest, DestroyedTimerNeverFiresAndMissingCompletionIsHarmless) {
    {
        TqTimer timer(1, true, recorder(), main);
        timer.start();
    }
    TqTimer silent(1, false, {}, main);
    silent.start();
    clock->advance(5s);
    EXPECT_TRUE(firings.empty());
    EXPECT_FALSE(silent.isScheduled());
}

TEST_F(TqTimerTest, FiresOnItsQueue) {
    auto queue = std::make_shared<TqSerialQueue>("timer-queue");
    std::atomic<bool> onQueue{false};
    TqTimer timer(
        2, false, [&] { onQueue = queue->isCurrent(); }, queue);
    timer.start();
    clock->advance(2s);
    EXPECT_TRUE(onQueue);
}

}  // namespace
