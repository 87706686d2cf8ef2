#include "TqProtocol/Util/TqQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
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
    auto release = std::make_shared<std::latch>(1);
    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    TqQueue::dispatchOnServiceQueue([release, finished] {
        release->wait();
        finished->set_value();
    });
    // Still running the dispatch? Then we would never get here.
    release->count_down();
    done.wait();
}

TEST(TqQueueTest, StageAndServiceQueuesAreDistinct) {
    // The inner block may well run before the outer one ends; only running on
    // the outer block's thread would make it inline. The promise is shared so
    // that it outlives a set_value still returning when the test goes on.
    auto result = std::make_shared<std::promise<bool>>();
    auto ranInline = result->get_future();
    TqQueue::dispatchOnStageQueue([result] {
        const auto outerThread = std::this_thread::get_id();
        TqQueue::dispatchOnServiceQueue([result, outerThread] {
            result->set_value(std::this_thread::get_id() == outerThread);
        });
    });
    EXPECT_FALSE(ranInline.get());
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

TEST(TqQueueTest, EmptyBlocksAreIgnored) {
    TqQueue::dispatchOnMainQueue({});
    TqQueue::dispatchOnServiceQueue({});
    TqQueue::dispatchOnPtclRespQueue({});
    TqQueue("custom").dispatchOnQueue({});
}

}  // namespace
