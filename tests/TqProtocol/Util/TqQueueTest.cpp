#include "TqProtocol/Util/TqQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "Platform/TqPlatformLog.h"
#include "support/TqTestMainLoop.h"

namespace {

TEST(TqQueueTest, MainQueueRunsInlineOnTheMainThread) {
    TqTestMainLoop::shared();
    bool ran = false;
    TqQueue::dispatchOnMainQueue([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(TqQueue::mainQueue().isMainQueue());
    EXPECT_EQ(TqQueue::mainQueue().name(), nullptr);
}

TEST(TqQueueTest, MainQueueFromABackgroundQueueRunsLaterOnTheMainThread) {
    auto& loop = TqTestMainLoop::shared();
    std::atomic<bool> onMain{false};
    TqQueue::dispatchOnServiceQueue(
        [&] { TqQueue::dispatchOnMainQueue([&] { onMain = TqMainThread::isMainThread(); }); });
    EXPECT_TRUE(loop.runUntil([&] { return onMain.load(); }));
}

TEST(TqQueueTest, ServiceQueueNestedDispatchRunsBeforeTheRestOfTheBlock) {
    std::promise<std::string> order;
    TqQueue::dispatchOnServiceQueue([&] {
        std::string seen = "a";
        TqQueue::dispatchOnServiceQueue([&] { seen += "b"; });
        seen += "c";
        order.set_value(seen);
    });
    EXPECT_EQ(order.get_future().get(), "abc");
    EXPECT_STREQ(TqQueue::serviceQueue().name(), "serviceQueue");
    EXPECT_STREQ(TqQueue::stageQueue().name(), "GlobalQueue");
}

TEST(TqQueueTest, ServiceQueueFromTheMainThreadReturnsWithoutWaiting) {
    TqTestMainLoop::shared();
    ASSERT_TRUE(TqMainThread::isMainThread());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished{false};
    std::promise<bool> onServiceQueue;
    TqQueue::dispatchOnServiceQueue([&, released] {
        onServiceQueue.set_value(TqQueue::serviceQueue().nativeQueue()->isCurrent());
        // Bounded, so that a dispatch that waits fails instead of hanging.
        released.wait_for(std::chrono::seconds(10));
        finished = true;
    });
    EXPECT_FALSE(finished) << "the dispatch waited for the block";
    release.set_value();
    EXPECT_TRUE(onServiceQueue.get_future().get());
    EXPECT_TRUE(TqTestMainLoop::shared().runUntil([&] { return finished.load(); }));
}

TEST(TqQueueTest, StageAndServiceQueuesAreDistinct) {
    // Run inline, the block would find the stage queue current, not the
    // service queue.
    std::promise<bool> onServiceQueue;
    TqQueue::dispatchOnStageQueue([&] {
        TqQueue::dispatchOnServiceQueue([&] {
            onServiceQueue.set_value(TqQueue::serviceQueue().nativeQueue()->isCurrent() &&
                                     !TqQueue::stageQueue().nativeQueue()->isCurrent());
        });
    });
    EXPECT_TRUE(onServiceQueue.get_future().get());
}

TEST(TqQueueTest, ResponseQueueNeverRunsInlineEvenFromItself) {
    // An inline run would happen on the outer block's thread before it returns.
    std::atomic<bool> ranInline{false};
    std::promise<void> innerDone;
    std::promise<void> outerDone;
    TqQueue::dispatchOnPtclRespQueue([&] {
        const auto outerThread = std::this_thread::get_id();
        std::atomic<bool> insideOuter{true};
        TqQueue::dispatchOnPtclRespQueue([&, outerThread] {
            ranInline = std::this_thread::get_id() == outerThread && insideOuter;
            innerDone.set_value();
        });
        insideOuter = false;
        outerDone.set_value();
        innerDone.get_future().wait();  // keeps insideOuter alive for the inner block
    });
    outerDone.get_future().wait();
    EXPECT_FALSE(ranInline);

    // From the main thread it runs on another thread.
    std::promise<std::thread::id> where;
    TqQueue::dispatchOnPtclRespQueue([&] { where.set_value(std::this_thread::get_id()); });
    EXPECT_NE(where.get_future().get(), std::this_thread::get_id());
}

std::atomic<int> g_errorLines{0};

TEST(TqQueueTest, EmptyBlocksAreIgnored) {
    TqTestMainLoop::shared();
    // A block that ran would throw, and the queue would log the throw.
    const auto previous =
        tq::setPlatformLogSink([](int level, const char*, int, const char*, std::string_view) {
            g_errorLines += level == tq::kLogError ? 1 : 0;
        });
    TqExecutor::setCountingTasks(true);
    TqQueue custom("custom");
    auto dispatchEmptyBlocks = [&custom] {
        TqQueue::dispatchOnMainQueue({});
        TqQueue::dispatchOnServiceQueue({});
        TqQueue::dispatchOnStageQueue({});
        TqQueue::dispatchOnPtclRespQueue({});
        custom.dispatchOnQueue({});
    };
    // From the main thread, and from inside the serial queues (where a
    // dispatch to the same queue would run inline).
    EXPECT_NO_THROW(dispatchEmptyBlocks());
    TqQueue::dispatchOnServiceQueue(dispatchEmptyBlocks);
    TqQueue::dispatchOnStageQueue(dispatchEmptyBlocks);
    custom.dispatchOnQueue(dispatchEmptyBlocks);
    EXPECT_TRUE(TqExecutor::waitForIdle(std::chrono::seconds(10)));
    TqExecutor::setCountingTasks(false);
    tq::setPlatformLogSink(previous);
    EXPECT_EQ(g_errorLines, 0);
}

}  // namespace
