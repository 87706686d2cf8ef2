#include "TqProtocol/Util/TqQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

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
    std::latch release(1);
    std::promise<void> finished;
    TqQueue::dispatchOnServiceQueue([&] {
        release.wait();
        finished.set_value();
    });
    // Still running the dispatch? Then we would never get here.
    release.count_down();
    finished.get_future().wait();
}

TEST(TqQueueTest, StageAndServiceQueuesAreDistinct) {
    std::promise<bool> result;
    TqQueue::dispatchOnStageQueue([&] {
        bool inlineRun = false;
        TqQueue::dispatchOnServiceQueue([&] { inlineRun = true; });
        result.set_value(inlineRun);
    });
    EXPECT_FALSE(result.get_future().get());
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

TEST(TqQueueTest, EmptyBlocksAreIgnored) {
    TqQueue::dispatchOnMainQueue({});
    TqQueue::dispatchOnServiceQueue({});
    TqQueue::dispatchOnPtclRespQueue({});
    TqQueue("custom").dispatchOnQueue({});
}

}  // namespace
