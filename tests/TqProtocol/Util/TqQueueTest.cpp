#include "TqProtocol/Util/TqQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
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
    auto order = std::make_shared<std::promise<std::string>>();
    auto seenOrder = order->get_future();
    TqQueue::dispatchOnServiceQueue([order] {
        std::string seen = "a";
        TqQueue::dispatchOnServiceQueue([&] { seen += "b"; });
        seen += "c";
        order->set_value(seen);
    });
    EXPECT_EQ(seenOrder.get(), "abc");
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
    // service queue. The promise is shared so that it outlives a set_value
    // still returning when the test goes on.
    auto result = std::make_shared<std::promise<bool>>();
    auto onServiceQueue = result->get_future();
    TqQueue::dispatchOnStageQueue([result] {
        TqQueue::dispatchOnServiceQueue([result] {
            result->set_value(TqQueue::serviceQueue().nativeQueue()->isCurrent() &&
                              !TqQueue::stageQueue().nativeQueue()->isCurrent());
        });
    });
    EXPECT_TRUE(onServiceQueue.get());
}

TEST(TqQueueTest, ResponseQueueNeverRunsInlineEvenFromItself) {
    // An inline run would happen on the outer block's thread before it returns.
    // Everything the blocks touch is shared with them: either may still be
    // returning from set_value when the test goes on.
    struct Runs {
        std::atomic<bool> ranInline{false};
        std::atomic<bool> insideOuter{true};
        std::promise<void> innerDone;
        std::promise<void> outerDone;
    };
    auto runs = std::make_shared<Runs>();
    auto innerFinished = runs->innerDone.get_future();
    auto outerFinished = runs->outerDone.get_future();
    TqQueue::dispatchOnPtclRespQueue([runs] {
        const auto outerThread = std::this_thread::get_id();
        TqQueue::dispatchOnPtclRespQueue([runs, outerThread] {
            runs->ranInline = std::this_thread::get_id() == outerThread && runs->insideOuter;
            runs->innerDone.set_value();
        });
        runs->insideOuter = false;
        runs->outerDone.set_value();
    });
    outerFinished.wait();
    innerFinished.wait();
    EXPECT_FALSE(runs->ranInline);

    // From the main thread it runs on another thread.
    auto where = std::make_shared<std::promise<std::thread::id>>();
    auto ranOn = where->get_future();
    TqQueue::dispatchOnPtclRespQueue([where] { where->set_value(std::this_thread::get_id()); });
    EXPECT_NE(ranOn.get(), std::this_thread::get_id());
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
